/*
 * Holds what browse frames have in common: reporting focus, folder and check changes, showing that
 * work is going on, and the toolbar's search box. A check made in the frame goes through
 * DoFileCheckChanged to the owner's callback and the message bus; one made elsewhere comes back
 * through FileCheckedHandler to CheckFile. Both paths run under WithIgnoreCheck, which keeps a
 * change from being announced again. The bus and the timer service may be absent, and the code
 * tests for them before each use.
 */
#include "ui/Browse/frBrowse.h"

#include "Common/FileList.h"
#include "Common/TxmlNode.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "ui/Forms/xInfiniteProgress.h"

#include <QAction>
#include <QApplication>
#include <cstdlib>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <QMenu>
#include <QToolBar>

namespace {
const QString kFileChecked = QStringLiteral("file.checked");
const QString kBusyTimer = QStringLiteral("BrowseProcess");
} // namespace

// The block is on the heap because it travels over the bus as an untyped pointer;
// DisposeCheckFileData, named in the subscription, releases it. Unless the type is 4, Data must be
// null or come from malloc, as it is released with free.
TCheckFileData* TCheckFileData::Create(int iType, const QString& FileName, const QString& UID, void* Data, bool Checked)
{
    auto* R = new TCheckFileData;
    R->FType = iType;
    R->FFileName = FileName;
    R->FUID = UID;
    R->FData = Data;
    R->FChecked = Checked;
    return R;
}

void DisposeCheckFileData(void* Data)
{
    auto* R = static_cast<TCheckFileData*>(Data);
    // A message's block (type 3) belongs to the record; a folder of the
    // mail tree (type 4) is the tree's own.
    if (R->FType != 4) std::free(R->FData);
    delete R;
}

TCommonFrame::TCommonFrame(QWidget* Parent) : QWidget(Parent)
{
    if (IMessageBusEx* Bus = MessageBus()) {
        Bus->Subscribe(QStringLiteral("language.change"),
                       TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant&) { Translate(); }));
        Bus->Subscribe(QStringLiteral("frame.notify"),
                       TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant& V) {
                           Notify(TConverterNotify(V.toInt()));
                       }));
    }
}

// The handlers capture this, so a message or timer that arrived after destruction would call into
// a dead object. Both services remove by owner, which is the pointer given at registration.
TCommonFrame::~TCommonFrame()
{
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
    if (ITimers* T = Timers()) T->DelTimers(this);
}

TBrowseFrame::TBrowseFrame(QWidget* Parent) : TCommonFrame(Parent)
{
    tmFocus.setSingleShot(true);
    tmFocus.setInterval(500);
    connect(&tmFocus, &QTimer::timeout, this, [this] {
        tmFocus.stop();
        if (OnFileChange) OnFileChange(this, FFileName);
    });
    if (IMessageBusEx* Bus = MessageBus())
        Bus->Subscribe(kFileChecked, TMessageBusClientDataEvent(this, &TBrowseFrame::FileCheckedHandler), DisposeCheckFileData);
    QFont F = font();
    F.setPointSize(8);
    setFont(F);
}

TBrowseFrame::~TBrowseFrame()
{
    // The base destructor does this as well, but it runs after this class's members are gone, and
    // timer handlers use them.
    if (ITimers* T = Timers()) T->DelTimers(this);
}

void TBrowseFrame::PopulateListEx(TCustomProperties* Properties)
{
    PopulateList(Properties->List());
}

// Without a node the options stay as they were; with one they are replaced. Case and spaces don't
// matter and unknown words are ignored: "Order, nocheck" sets both boOrder and boNoCheck.
void TBrowseFrame::Init(const TxmlNode* Node)
{
    if (!Node) return;
    int Options = 0;
    const QStringList Words = Node->GetValues(QStringLiteral("options")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& W : Words) {
        if (W.trimmed().compare(QLatin1String("order"), Qt::CaseInsensitive) == 0) Options |= boOrder;
        if (W.trimmed().compare(QLatin1String("nocheck"), Qt::CaseInsensitive) == 0) Options |= boNoCheck;
    }
    FOptions = Options;
}

void TBrowseFrame::WithIgnoreCheck(const std::function<void()>& Work)
{
    // The old value is put back rather than false, so an inner call doesn't end the suppression of
    // an outer one. The catch does the same when Work throws; otherwise the frame would ignore
    // check changes from then on.
    const bool Old = FIgnoreCheck;
    FIgnoreCheck = true;
    try {
        Work();
    } catch (...) {
        FIgnoreCheck = Old;
        throw;
    }
    FIgnoreCheck = Old;
}

void TBrowseFrame::DoFileCheckChanged(const QString& FileName, const QString& UID, bool Checked)
{
    if (FIgnoreCheck) return;
    if (OnFileCheckChanged) OnFileCheckChanged(this, FileName, Checked);
    IMessageBusEx* Bus = MessageBus();
    if (!Bus) return;
    // A trailing backslash marks a folder (2), anything else is a file (1): "Mail\\" as a C++
    // literal gives 2, "a.msg" gives 1.
    const int Type = FileName.endsWith(QLatin1Char('\\')) ? 2 : 1;
    // The flag is set while publishing, so if the message comes back to this frame during the
    // call, its own handler drops it.
    WithIgnoreCheck([&] { Bus->Publish(kFileChecked, TCheckFileData::Create(Type, FileName, UID, nullptr, Checked), true); });
}

void TBrowseFrame::FileCheckedHandler(TObject*, const QString&, void* Data)
{
    const auto* R = static_cast<const TCheckFileData*>(Data);
    if (FIgnoreCheck || !R || (R->FType != 1 && R->FType != 2)) return;
    WithIgnoreCheck([&] { CheckFile(R->FFileName, R->FChecked); });
}

// Without Immediate the report waits 500 ms and each new call restarts the wait. Moving quickly
// through a list thus reports just the file where the focus comes to rest. The timer reads
// FFileName when it fires, so the name has to be stored first.
void TBrowseFrame::SetFocusedFile(const QString& FileName, bool Immediate)
{
    FFileName = FileName;
    tmFocus.stop();
    if (Immediate) {
        if (OnFileChange) OnFileChange(this, FFileName);
    } else {
        tmFocus.start();
    }
}

void TBrowseFrame::DoFolderChanged(const QString& Folder)
{
    if (!OnFolderChange) return;
    QPointer<TBrowseFrame> Self(this);
    // Queued, so the callback runs after the list's current event handler has returned and may
    // change the list freely. By then the frame may be gone or the callback cleared, hence the
    // second test.
    QMetaObject::invokeMethod(this, [Self, Folder] {
        if (Self && Self->OnFolderChange) Self->OnFolderChange(Self, Folder);
    }, Qt::QueuedConnection);
}

// Built at the first call and returned unchanged afterwards, so the toolbar must be complete by
// then. Actions without a text are left out, which covers widgets placed on the toolbar, such as
// the search box.
QMenu* TBrowseFrame::BuildEditItems(QToolBar* Toolbar)
{
    if (FEditItems) return FEditItems;
    FEditItems = new QMenu(this);
    for (QAction* A : Toolbar->actions()) {
        if (A->isSeparator()) FEditItems->addSeparator();
        else if (A->isVisible() && !A->text().isEmpty()) FEditItems->addAction(A);
    }
    return FEditItems;
}

// For long loops: events are processed at most about every 100 ms, so it can be called for each
// item. Other handlers run inside this call, and the caller must expect the frame's state to have
// changed.
void TBrowseFrame::PumpMessages()
{
    if (!FProcessTick.isValid() || FProcessTick.elapsed() > 100) {
        QApplication::processEvents();
        FProcessTick.restart();
    }
}

void TBrowseFrame::RequestCheckedFiles(const QString& Folder)
{
    IMessageBusEx* Bus = MessageBus();
    if (!Bus) return;
    TCheckListData Request;
    Request.Folder = Folder;
    // Request is a local variable read right after this call, so subscribers have to fill List
    // before Publish returns.
    Bus->Publish(QStringLiteral("file.check.request"), &Request, false);
    WithIgnoreCheck([&] {
        for (const auto& E : Request.List)
            if (E.Type == 1 || E.Type == 2) CheckFile(E.FileName, true);
    });
}

// Calls may nest, and each needs its EndBusy. The outermost one starts the timer, so work that
// ends before it fires shows no indicator.
void TBrowseFrame::BeginBusy()
{
    if (++FProcessCounter == 1) {
        FProcessTick.restart();
        if (ITimers* T = Timers()) T->AddTimer(1000, TNotifyEvent(this, [this](TObject*) { ShowBusy(); }), kBusyTimer);
    }
}

void TBrowseFrame::EndBusy()
{
    // A surplus call is ignored; going below zero would upset the count for the next BeginBusy.
    if (FProcessCounter == 0) return;
    if (--FProcessCounter == 0) {
        if (ITimers* T = Timers()) T->DelTimer(kBusyTimer);
        delete FProcess;
    }
}

void TBrowseFrame::ShowBusy()
{
    // A timer that fires after the work has ended shows nothing, and a second one doesn't stack
    // another indicator on the first.
    if (FProcessCounter == 0 || FProcess) return;
    FProcess = new TxInfiniteProgress(this);
    FProcess->SetInterval(32 * 6);
    // Centred in the frame: at a width of 800 the left edge is (800 - 128) / 2 = 336.
    FProcess->setGeometry((width() - 128) / 2, (height() - 128) / 2, 128, 128);
    FProcess->setPalette(QPalette(Qt::white));
    FProcess->SetActive(true);
    FProcess->show();
    FProcess->raise();
}

QLineEdit* TBrowseFrame::AddSearchBox(QToolBar* Toolbar, const std::function<void()>& Refilter)
{
    // The empty widget takes up the spare width and so pushes the search box to the far end of the
    // toolbar.
    auto* Spacer = new QWidget(Toolbar);
    Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Toolbar->addWidget(Spacer);
    auto* Box = new QLineEdit(Toolbar);
    FSearchBox = Box;
    Box->installEventFilter(this);
    Box->setPlaceholderText(tr("Search..."));
    Box->setClearButtonEnabled(true);
    Box->setMaximumWidth(240);
    Toolbar->addWidget(Box);
    // With a timer service the refilter waits for the search timer instead of running inside the
    // text change; without one it runs at once.
    connect(Box, &QLineEdit::textChanged, this, [this, Refilter] {
        if (ITimers* T = Timers())
            T->AddTimer(400, TNotifyEvent(this, [Refilter](TObject*) { Refilter(); }), QStringLiteral("SearchTimer"), toReset);
        else
            Refilter();
    });
    return Box;
}

void TBrowseFrame::AddFrameShortcut(QAction* Action, const QKeySequence& Keys)
{
    Action->setShortcut(Keys);
    // The frame's, not the toolbar's: the list is no child of the toolbar.
    Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Makes the frame the widget the shortcut context refers to, and puts the action into
    // actions(), where eventFilter looks for its keys.
    addAction(Action);
}

bool TBrowseFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    // The search box claims the keys of its own editing commands before any
    // shortcut is looked for; those of the frame's commands are left to them.
    if (Watched == FSearchBox && Event->type() == QEvent::ShortcutOverride) {
        const QKeySequence Pressed(static_cast<QKeyEvent*>(Event)->keyCombination());
        // Returning true keeps the event from the box, so it can't claim the key. A disabled
        // action is passed over, and its keys remain with the box.
        for (const QAction* A : actions())
            if (A->isEnabled() && A->shortcut() == Pressed) return true;
    }
    return TCommonFrame::eventFilter(Watched, Event);
}

void TBrowseFrame::Translate()
{
    if (FSearchBox) FSearchBox->setPlaceholderText(tr("Search..."));
}

// Ctrl with the wheel asks for a font size one step up or down, kept within 8 to 24: at 24 a turn
// upwards publishes 24 again. The event counts as handled even when there is no vertical movement,
// so the list doesn't scroll while Ctrl is held.
bool TBrowseFrame::HandleZoomWheel(QEvent* Event, int Current)
{
    if (Event->type() != QEvent::Wheel || !(static_cast<QWheelEvent*>(Event)->modifiers() & Qt::ControlModifier)) return false;
    const int Delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
    if (Delta != 0)
        if (IMessageBusEx* Bus = MessageBus())
            Bus->Publish(QStringLiteral("gui.font.size"), QVariant(std::clamp(Current + (Delta > 0 ? 1 : -1), 8, 24)));
    return true;
}
