/*
 * Runs a mail window whose folder tree feeds the conversion: a checked folder goes in whole, and
 * messages checked in the lists of other folders are added. A mark the user sets passes through
 * TreeChecked to the node's children and parents and over the message bus; FIgnoreCheck keeps
 * marks set by code from starting that again. Before a run PrepareProperties turns the marks into
 * the file list. The tree's font size also comes over the bus, and the row height and column width
 * follow it. The destructor has to end the subscriptions the constructor made.
 */
#include "ui/Main/MailMain.h"

#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Mail/MailFolderInfo.h"
#include "Converter/Mail/dmMail.h"
#include "ui/Browse/MailFilterDlg.h"
#include "ui/Browse/frListBrowse.h"
#include "ui/Browse/frMailBrowse.h"
#include "ui/Forms/VantreckToolbar.h"
#include "ui/Main/ConvertProgressDlg.h"
#include "ui/Main/DesktopHooks.h"

#include <QHeaderView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Gives every row of the folder tree the window's row height.
class TRowHeightDelegate : public QStyledItemDelegate {
public:
    TRowHeightDelegate(QObject* Parent, std::function<int()> Height) : QStyledItemDelegate(Parent), FHeight(std::move(Height)) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // The style's width is kept and only the height is replaced. FHeight is asked at each
        // call, so a changed height counts at the next layout without a new delegate.
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), FHeight());
    }

private:
    std::function<int()> FHeight;
};

const QString kFileChecked = QStringLiteral("file.checked");
const QString kFontSize = QStringLiteral("gui.font.size");
} // namespace

TMailMainForm::TMailMainForm(QWidget* Parent) : TSubMainForm(Parent)
{
    FTree = new QTreeWidget(pnTree);
    FTree->setObjectName(QStringLiteral("Tree"));
    FTree->setHeaderHidden(true);
    FTree->setFrameShape(QFrame::NoFrame);
    // The view may then measure one row for all; the delegate below keeps that true by giving each
    // row the same height.
    FTree->setUniformRowHeights(true);
    QFont F = FTree->font();
    F.setPixelSize(ScaleToScreenDPI(14));
    FTree->setFont(F);
    // The viewport, not the tree itself, receives the wheel and resize events that eventFilter
    // looks for.
    FTree->viewport()->installEventFilter(this);
    FTree->setItemDelegate(new TRowHeightDelegate(FTree, [this] { return FDefaultNodeHeight; }));
    // Deep folders scroll sideways rather than showing cut or empty rows.
    FTree->header()->setStretchLastSection(false);
    // The width is set by FitTreeColumn alone: the header neither stretches the column nor lets
    // the user drag it.
    FTree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    FTree->setTextElideMode(Qt::ElideNone);
    FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FTree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(FTree, &QTreeWidget::itemExpanded, this, [this] { FitTreeColumn(); });
    connect(FTree, &QTreeWidget::itemCollapsed, this, [this] { FitTreeColumn(); });
    pnTree->layout()->addWidget(FTree);
    pnTree->setMinimumWidth(180);
    // A font set in pixels reports a point size of -1, so the size that stands for 100% becomes 10
    // here.
    FInitFontSize = FTree->font().pointSize() > 0 ? FTree->font().pointSize() : 10;
    FDefaultNodeHeight = std::max(22, ScaleToScreenDPI(24));
    // itemChanged also comes when code sets a check state, so without the flag each mark set by
    // TreeChecked or FileCheckedHandler would start another pass.
    connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int) {
        if (!FIgnoreCheck) TreeChecked(Item);
    });

    // Without the hook, or when it makes no panel, FInfoFrame stays null; ShowMessage, SaveDesktop
    // and LoadDesktop test it for that reason.
    if (DesktopHooks().CreateInfoFrame) {
        FInfoFrame = DesktopHooks().CreateInfoFrame(pnInfo);
        if (FInfoFrame) {
            pnInfo->layout()->addWidget(FInfoFrame);
            pnInfo->show();
            CreateInfoLayoutToolbar();
            SwitchInfoLayout(ilRight);
        }
    }
    if (IMessageBusEx* Bus = MessageBus()) {
        Bus->Subscribe(kFileChecked, TMessageBusClientDataEvent(this, &TMailMainForm::FileCheckedHandler), DisposeCheckFileData);
        Bus->Subscribe(kFontSize, TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant& V) {
                           SetTreeFontSize(V.toInt());
                       }));
    }
}

TMailMainForm::~TMailMainForm()
{
    // The handlers hold a pointer to this window; left on the bus, they would be called after it
    // is gone. The address passed is the key under which they are dropped.
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
}

TMailBrowseFrame* TMailMainForm::MailBrowseFrame()
{
    return dynamic_cast<TMailBrowseFrame*>(BrowseFrame());
}

std::vector<TMailBrowseFrame*> TMailMainForm::MailFrames()
{
    // At most one list, that of the active page; a window with several pages has to override this,
    // or checks on its other pages are missed.
    if (TMailBrowseFrame* F = MailBrowseFrame()) return {F};
    return {};
}

void TMailMainForm::ShowMessage(const IMailMessagePtr& Msg)
{
    if (FInfoFrame && DesktopHooks().ShowInInfoFrame) DesktopHooks().ShowInInfoFrame(FInfoFrame, Msg);
}

void TMailMainForm::AfterBuildConvertToolbar()
{
    // The item starts without a text; TranslateTexts supplies it and tests the pointer because it
    // can run before the toolbar is built.
    miMailFilter = new TConverterItem(QString(), this);
    miMailFilter->setObjectName(QStringLiteral("miMailFilter"));
    miMailFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(miMailFilter, &QAction::triggered, this, [this] { MailFilterClick(); });
    tbConvert->addSeparator();
    tbConvert->addAction(miMailFilter);
}

void TMailMainForm::TranslateTexts()
{
    TSubMainForm::TranslateTexts();
    if (miMailFilter) miMailFilter->setText(tr("Filter"));
}

void TMailMainForm::MailFilterClick()
{
    TMailBrowseFrame* Frame = MailBrowseFrame();
    if (!Frame || !Frame->Store()) return;
    // When the dialog returns false, neither the rows nor the button's font are touched.
    if (!TMailFilterDialog::Execute(*Frame->Store(), Frame->Filter(), this)) return;
    Frame->Refilter();
    QFont F = miMailFilter->font();
    // A bold caption shows that a filter is in force; an emptied filter turns it back to normal.
    F.setBold(!Frame->Filter().IsEmpty());
    miMailFilter->setFont(F);
}

QString TMailMainForm::FolderPath(QTreeWidgetItem* Node)
{
    QString Path;
    // Each step up puts the parent in front: from Work the path is "Work\", then "Inbox\Work\". A
    // null node gives an empty path, which FocusedPath relies on when nothing is focused.
    for (QTreeWidgetItem* N = Node; N; N = N->parent()) Path = PrepareFileName(FolderCaption(N), {pfnTrim}, 0) + QLatin1Char('\\') + Path;
    return Path;
}

QString TMailMainForm::FocusedPath()
{
    return FolderPath(FTree->currentItem());
}

bool TMailMainForm::AnyChecked() const
{
    // Partly checked nodes do not count: they only show that something below them is checked, and
    // that node is found by itself.
    for (QTreeWidgetItemIterator It(FTree); *It; ++It)
        if ((*It)->checkState(0) == Qt::Checked) return true;
    return false;
}

bool TMailMainForm::StartConversion(TxmlNode* ConvertNode, const TPropertiesClass* Class)
{
    // The folder info is cleared when the function is left, by return or by exception, so it lasts
    // through the whole run and no longer. The project data is asked for at that moment and may be
    // null.
    struct ClearCache {
        ~ClearCache()
        {
            if (TMailProjectData* P = MailProjectData())
                if (P->MailFolderInfo()) P->MailFolderInfo()->Clear();
        }
    } Guard;
    return TSubMainForm::StartConversion(ConvertNode, Class);
}

bool TMailMainForm::PrepareProperties(TCustomProperties* Properties, TxmlNode*)
{
    // With no folder checked the list is left as it came and the run may go on; false is returned
    // only for a cancel.
    if (!FUseTreeCheckboxes || !AnyChecked()) return true;
    TFileList& List = Properties->List();
    if (TMailProjectData* P = MailProjectData()) P->InitFileList(List);
    TEnumerateFilesProgressDialog Progress(List, tr("Enumerate messages"), this);
    // The folders taken whole. Their checked messages must not be added a second time, so NodeData
    // and the frame's ListDataFolder have to give the same pointer for the same folder.
    QSet<const void*> Whole;
    for (QTreeWidgetItemIterator It(FTree); *It; ++It) {
        if ((*It)->checkState(0) != Qt::Checked) continue;
        const QString Path = FolderPath(*It);
        bool Cancel = false;
        // Thousands of folders: the window's events run as often as during the run.
        Progress.ShowProgress(Path, Cancel, TConvertProgressDialog::PumpInterval);
        // Cancelling leaves the list partly filled; the false result tells the caller not to use
        // it.
        if (Cancel) return false;
        AddFolderItems(List, Path, *It);
        Whole.insert(NodeData(*It));
    }
    // Messages checked in the lists of other folders go along.
    for (TMailBrowseFrame* Frame : MailFrames())
        Frame->AddCheckedItems(List, [&](const void* Data) { return Whole.contains(Frame->ListDataFolder(Data)); });
    List.FindBasePath();
    return true;
}

void TMailMainForm::PopulateSelection(TCustomProperties* Properties)
{
    TFileList& List = Properties->List();
    for (TMailBrowseFrame* Frame : MailFrames()) Frame->AddCheckedItems(List);
    // Nothing is checked in the lists, so the base class makes the selection.
    if (List.Count() == 0) {
        TSubMainForm::PopulateSelection(Properties);
        return;
    }
    List.FindBasePath();
}

bool TMailMainForm::AddFocusedFolderItems(TFileList& List)
{
    QTreeWidgetItem* Focused = FTree->currentItem();
    // False means that no folder has the focus, and the list is then untouched.
    if (!Focused) return false;
    if (TMailProjectData* P = MailProjectData()) P->InitFileList(List);
    AddFolderItems(List, FolderPath(Focused), Focused);
    List.FindBasePath();
    return true;
}

void TMailMainForm::PublishFolderCheck(QTreeWidgetItem* Node)
{
    if (IMessageBusEx* Bus = MessageBus()) {
        const QString Path = FolderPath(Node);
        // Type 4 marks the data as a mail folder's, and FileCheckedHandler accepts no other. A
        // partly checked node is sent as not checked.
        Bus->Publish(kFileChecked, TCheckFileData::Create(4, Path, Path, NodeData(Node), Node->checkState(0) == Qt::Checked), true);
    }
}

void TMailMainForm::TreeChecked(QTreeWidgetItem* Node)
{
    // Held until all marks are set: each setCheckState below raises itemChanged, and marks
    // published meanwhile may come back to FileCheckedHandler.
    FIgnoreCheck = true;
    PublishFolderCheck(Node);
    // Downward: every child takes the parent's state.
    std::function<void(QTreeWidgetItem*)> Down = [&](QTreeWidgetItem* P) {
        for (int i = 0; i < P->childCount(); ++i) {
            QTreeWidgetItem* C = P->child(i);
            // A child without a check box is passed over together with everything below it.
            if (!(C->flags() & Qt::ItemIsUserCheckable)) continue;
            C->setCheckState(0, P->checkState(0));
            if (C->checkState(0) != Qt::PartiallyChecked) PublishFolderCheck(C);
            Down(C);
        }
    };
    Down(Node);
    // Upward: a parent takes the common state of its children, unless it
    // holds items of its own.
    for (QTreeWidgetItem* P = Node->parent(); P; P = P->parent()) {
        // Common starts as the first child's state and turns to partly checked at the first child
        // that differs: checked, checked, unchecked gives partly checked. P has at least one
        // child, as the loop climbs from one.
        Qt::CheckState Common = P->child(0)->checkState(0);
        for (int i = 1; i < P->childCount(); ++i)
            if (P->child(i)->checkState(0) != Common) Common = Qt::PartiallyChecked;
        const Qt::CheckState Own = P->checkState(0);
        // A folder with items keeps its own full mark, since its items are still wanted when a
        // child is unchecked. Unchecked, it turns partly checked once some children are checked,
        // and goes back when none is. A folder without items just mirrors its children.
        if (!FolderHasItems(P) || (Common == Qt::PartiallyChecked && Own == Qt::Unchecked) ||
            (Common == Qt::Unchecked && Own == Qt::PartiallyChecked))
            P->setCheckState(0, Common);
    }
    FIgnoreCheck = false;
    // The messages of a checked folder are all converted anyway, so single checks in the list
    // shown are switched off.
    if (TMailBrowseFrame* Frame = MailBrowseFrame())
        if (QTreeWidgetItem* Focused = FTree->currentItem()) Frame->DisableCheckBoxes(Focused->checkState(0) == Qt::Checked);
    if (miReport) miReport->setEnabled(!AnyChecked());
}

void TMailMainForm::FileCheckedHandler(TObject*, const QString&, void* Data)
{
    const auto* R = static_cast<const TCheckFileData*>(Data);
    // Marks this window is setting itself are passed over, as are other kinds of data.
    if (!R || R->FType != 4 || FIgnoreCheck) return;
    for (QTreeWidgetItemIterator It(FTree); *It; ++It)
        if (NodeData(*It) == R->FData) {
            // The flag keeps the mark on this one node: TreeChecked does not run, so children and
            // parents stay as they are.
            FIgnoreCheck = true;
            (*It)->setCheckState(0, R->FChecked ? Qt::Checked : Qt::Unchecked);
            FIgnoreCheck = false;
            break;
        }
}

void TMailMainForm::FitTreeColumn()
{
    // Once per turn of the events, however many nodes change.
    if (FTreeFitPending) return;
    FTreeFitPending = true;
    // Queued, so that it runs after the layout changes under way. The flag is cleared first, so a
    // change during the fitting can ask for another turn.
    QMetaObject::invokeMethod(this, [this] {
        FTreeFitPending = false;
        FTree->resizeColumnToContents(0);
        // Captions narrower than the view would leave a strip beside the column, so the column is
        // widened to fill it.
        if (FTree->columnWidth(0) < FTree->viewport()->width()) FTree->setColumnWidth(0, FTree->viewport()->width());
    }, Qt::QueuedConnection);
}

void TMailMainForm::SetTreeFontSize(int Size)
{
    // The size shown already (the first font, in pixels, counts as the zoom
    // bar's 100%) is kept as it is: a start with the size saved unzoomed
    // looks as the first one did.
    if (Size < 8 || Size > 24 || Size == TreeFontSize()) return;
    QFont F = FTree->font();
    // Set before the font, because the layout that follows asks the delegate for this height. A
    // text height of 20 gives rows of 26; one of 12 gives the least, 22.
    F.setPointSize(Size);
    // Every row takes the height of the new size.
    FDefaultNodeHeight = std::max(22, QFontMetrics(F).height() + 6);
    FTree->setFont(F);
    FTree->doItemsLayout();
    FitTreeColumn();
    // Relative to the first size: 12 points over an initial 10 sets the zoom bar to 120.
    SetZoomPosition(int(std::lround(Size * 100.0 / FInitFontSize)));
}

int TMailMainForm::TreeFontSize() const
{
    // The tree starts with a font in pixels (no point size): the size shown
    // then is the one the zoom bar's 100% stands for.
    const int Points = FTree->font().pointSize();
    return Points > 0 ? Points : FInitFontSize;
}

bool TMailMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only wheel turns zoom; other events also come while the tree is being
    // destroyed, when it must not be asked anything.
    if (Event->type() == QEvent::Wheel && Watched == FTree->viewport()
        && TBrowseFrame::HandleZoomWheel(Event, TreeFontSize()))
        return true;
    // The column has a fixed width and does not follow the view by itself. The event still goes on
    // to the base class.
    if (Event->type() == QEvent::Resize && Watched == FTree->viewport()) FitTreeColumn();
    return TSubMainForm::eventFilter(Watched, Event);
}

void TMailMainForm::SaveDesktop(IXMLIni& Ini)
{
    if (Ini.OpenKey(QStringLiteral("\\Desktop"), true)) {
        if (FInfoFrame) Ini.WriteInteger(QStringLiteral("InfoWidth"), FInfoFrame->width());
        // The preview's own zoom, when it has one.
        if (const QVariant Zoom = FInfoFrame ? FInfoFrame->property("Zoom") : QVariant(); Zoom.isValid())
            Ini.WriteInteger(QStringLiteral("PreviewZoom"), Zoom.toInt());
        // In points, as the zoom shows it: the first font is in pixels.
        Ini.WriteInteger(QStringLiteral("FontSize"), TreeFontSize());
    }
    TSubMainForm::SaveDesktop(Ini);
}

void TMailMainForm::LoadDesktop(IXMLIni& Ini)
{
    // The font size first: the saved column widths were saved at that size
    // and must not be scaled by it once more.
    if (Ini.OpenKey(QStringLiteral("\\Desktop"), false)) {
        // A missing value reads as 0, which is outside 8 to 24, so the font stays as it is. A
        // valid size goes over the bus, so that every subscriber gets it and not the tree alone.
        const int Size = Ini.ReadInteger(QStringLiteral("FontSize"), 0);
        if (Size >= 8 && Size <= 24)
            if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(kFontSize, QVariant(Size));
        if (FInfoFrame && FInfoFrame->property("Zoom").isValid())
            FInfoFrame->setProperty("Zoom", Ini.ReadInteger(QStringLiteral("PreviewZoom"), 100));
    }
    TSubMainForm::LoadDesktop(Ini);
    LoadInfoLayout(Ini);
}

void TMailMainForm::showEvent(QShowEvent* Event)
{
    TSubMainForm::showEvent(Event);
    if (FStartShown || !DesktopHooks().CreateStartForm) return;
    // Set before the user's setting is read, so the question is asked once and a later show of the
    // window does not bring the start window up.
    FStartShown = true;
    // The start window follows the main window unless the user turned it off.
    if (TProjectData* P = ProjectData())
        if (P->DesktopIni()->OpenKey(QStringLiteral("\\Desktop\\start"), false) &&
            !P->DesktopIni()->ReadBool(QStringLiteral("show"), true))
            return;
    // Made in a later turn of the events, when this show event has been dealt with.
    QMetaObject::invokeMethod(this, [this] {
        if (QWidget* Start = DesktopHooks().CreateStartForm(this)) {
            SetStartForm(Start);
            Start->show();
        }
    }, Qt::QueuedConnection);
}
