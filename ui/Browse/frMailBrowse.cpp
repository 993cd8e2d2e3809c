/*
 * Shows the rows of a mail store as a checkable list, narrows them by search text and filter, and
 * turns the check marks into the file list of a conversion. The store, the tree view and the
 * message bus feed one another: the store's updates arrive over the bus and refresh single rows,
 * and check marks go out to and come in from other frames. Marks of the folder shown live on its
 * rows, and those of other folders live in FKept. KeepChecks therefore has to run before the rows
 * are replaced, and RestoreChecks after the new ones are loaded.
 */
#include "ui/Browse/frMailBrowse.h"

#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmMail.h"
#include "ui/Browse/MailFilterDlg.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

namespace {
const QString kFileChecked = QStringLiteral("file.checked");
const QString kFontSize = QStringLiteral("gui.font.size");
const QString kSearchTimer = QStringLiteral("SearchTimer");
// Lists longer than this give up their rows while a conversion runs.
constexpr int kBigList = 5000;
} // namespace

TMailBrowseFrame::TMailBrowseFrame(QWidget* Parent) : TBrowseFrame(Parent)
{
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    FView = new TFileViewTree(this);
    FView->setFrameShape(QFrame::NoFrame);
    FView->ShowIcons = false;
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    FView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse and wheel events reach the viewport, not the view itself, so eventFilter has to be
    // installed there to see them.
    FView->viewport()->installEventFilter(this);
    QFont F = FView->font();
    F.setPointSize(10);
    FView->setFont(F);
    L->addWidget(FView, 1);

    tbSelect = new QToolBar(this);
    tbSelect->setIconSize(QSize(20, 20));
    tbSelect->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tiCheck = tbSelect->addAction(tr("Check"), this, [this] { CheckSelected(true); });
    tiUncheck = tbSelect->addAction(tr("Uncheck"), this, [this] { CheckSelected(false); });
    tbSelect->addSeparator();
    tiCheckAll = tbSelect->addAction(tr("Check All"), this, [this] { CheckAll(true); });
    AddFrameShortcut(tiCheckAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    tiUncheckAll = tbSelect->addAction(tr("Uncheck all"), this, [this] { CheckAll(false); });
    miCheckRange = tbSelect->addAction(tr("Check range..."), this, [this] {
        PFileViewData Focused = FView->FocusedNode();
        // Without a focused row the range starts at the first row (number 0).
        int From = Focused && Focused->RecNo > 0 ? Focused->RecNo - 1 : 0;
        // Rows are numbered from 0: the last one is the count less one.
        int To = std::max(int(FView->Nodes().size()) - 1, 0);
        if (From > To) std::swap(From, To);
        bool Check = true;
        if (OpenCheckRange(From, To, Check, this)) CheckRange(From, To, Check);
    });
    edSearch = AddSearchBox(tbSelect, [this] { Refilter(); });
    L->addWidget(tbSelect);

    pmView = new QMenu(this);
    // The action reads FPopupNode when it is triggered, not when the menu is built, so one menu
    // serves all rows. The handler below must set the node before it opens the menu.
    QAction* ViewCheck = pmView->addAction(tr("Check"), this, [this] { CheckFromMenu(FPopupNode); });
    ViewCheck->setShortcut(QKeySequence(Qt::Key_Space));
    miCheckToHere = pmView->addAction(tr("Check to here"), this, [this] { CheckToHere(FPopupNode, FPopupFrom); });
    connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // The row menu opens only over a row.
        PFileViewData N = FView->NodeAt(FView->indexAt(Pos));
        if (!N || N->RecNo <= 0) return;
        FPopupNode = N;
        // exec returns only when the menu has closed, and a chosen action has run by then. That is
        // why FPopupFrom can be cleared right after it.
        pmView->exec(FView->viewport()->mapToGlobal(Pos));
        // Taken afresh by the next press or menu key: rows may go meanwhile.
        FPopupFrom = nullptr;
    });
    pmHeader = new QMenu(this);
    connect(FView->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        RebuildHeaderMenu();
        pmHeader->exec(FView->header()->mapToGlobal(Pos));
    });

    // PublishCheck reads the state from the node, so the view must have set the new mark before it
    // calls this.
    FView->OnChecked = [this](PFileViewData Node) { PublishCheck(Node); };
    FView->OnCheckKey = [this](PFileViewData Node) { CheckFromMenu(Node); };
    // Each focus move restarts the timer, so a quick run through the list with the arrow keys ends
    // in one FocusTimer call for the row where it stops, not in one message load per row.
    FView->OnFocusChanged = [this](PFileViewData) { tmFocus.start(); };
    // Drops the connections the timer already has to this frame, so that a timeout runs FocusTimer
    // and nothing else here. This must come before the connect below, or it would remove that one
    // too.
    disconnect(&tmFocus, nullptr, this, nullptr);
    connect(&tmFocus, &QTimer::timeout, this, &TMailBrowseFrame::FocusTimer);
    FView->OnPaintBoolean = [this](QPainter& P, const QRect& R, const QString& Field) {
        if (Field != QLatin1String("Attachments")) return;
        const QIcon Icon = QIcon::fromTheme(QStringLiteral("mail-attachment"), style()->standardIcon(QStyle::SP_FileIcon));
        Icon.paint(&P, QRect(R.center().x() - 8, R.center().y() - 8, 16, 16));
    };

    // The bus may be absent, and the list then works without news from other frames. Subscriptions
    // are made under this pointer, which the destructor uses to end them.
    if (IMessageBusEx* Bus = MessageBus()) {
        Bus->Subscribe(kFileChecked, TMessageBusClientDataEvent(this, &TMailBrowseFrame::FileCheckedHandler));
        Bus->Subscribe(kFontSize, TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant& V) {
                           SetFontSize(V.toInt());
                       }));
    }
}

TMailBrowseFrame::~TMailBrowseFrame()
{
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
    // The blocks come from GetListData, which allocates with std::malloc, so they are released
    // with std::free and not with delete.
    for (TKeptCheck& K : FKept) std::free(K.Data);
}

void TMailBrowseFrame::Translate()
{
    TBrowseFrame::Translate();
    tiCheck->setText(tr("Check"));
    tiUncheck->setText(tr("Uncheck"));
    tiCheckAll->setText(tr("Check All"));
    tiUncheckAll->setText(tr("Uncheck all"));
    miCheckRange->setText(tr("Check range..."));
    // The "Check" action has no member of its own and is reached as the first entry of the menu.
    // An action inserted before it would get its caption.
    pmView->actions().value(0)->setText(tr("Check"));
    miCheckToHere->setText(tr("Check to here"));
    FView->HeaderTextsChanged();
    RebuildHeaderMenu();
}

// The old subject must be dropped before FUpdateSubject is overwritten, since it holds the
// previous store's name. The view gets the store before RebuildHeaderMenu runs, because that reads
// the columns from the view. A null store unbinds the list and leaves the rest alone.
void TMailBrowseFrame::SetStore(TMailDataStore* Store)
{
    IMessageBusEx* Bus = MessageBus();
    if (Bus && !FUpdateSubject.isEmpty()) Bus->Unsubscribe(FUpdateSubject, static_cast<const void*>(this));
    FStore = Store;
    FView->SetStore(Store);
    if (!Store) return;
    FUpdateSubject = Store->Name() + QStringLiteral(".file.update");
    if (Bus) Bus->Subscribe(FUpdateSubject, TMessageBusClientDataEvent(this, &TMailBrowseFrame::StoreUpdateHandler));
    RebuildHeaderMenu();
}

QWidget* TMailBrowseFrame::ActiveControl()
{
    return FView;
}

QMenu* TMailBrowseFrame::EditSubitems()
{
    return BuildEditItems(tbSelect);
}

void TMailBrowseFrame::RebuildHeaderMenu()
{
    // The actions below hold a column number and a field pointer of the store bound now, so the
    // menu has to be built again whenever the store, the language or the column visibility
    // changes.
    pmHeader->clear();
    if (!FStore) return;
    for (int c = 0; c < FView->model()->columnCount(); ++c) {
        TField* F = FStore->FindField(FView->ColumnField(c));
        if (!F) continue;
        QAction* A = pmHeader->addAction(::Translate(F->DisplayName()));
        A->setCheckable(true);
        // Set before the toggled signal is connected, so that building the menu doesn't write the
        // field or touch the column.
        A->setChecked(F->Visible);
        connect(A, &QAction::toggled, this, [this, c, F](bool On) {
            F->Visible = On;
            FView->setColumnHidden(c, !On);
        });
    }
}

bool TMailBrowseFrame::MatchesSearch(int RecNo, const QString& Text)
{
    // One matching field is enough, and case doesn't count. FStore is used unchecked here, so
    // callers make sure that a store is bound.
    for (const char* Field : {"Subject", "Sender", "RecipientTo"})
        if (FStore->DisplayText(RecNo, QLatin1String(Field)).contains(Text, Qt::CaseInsensitive)) return true;
    return false;
}

// A row has to pass both the search text and the filter. The filter is asked only about rows the
// text has let through, and an empty text or filter passes everything.
void TMailBrowseFrame::Refilter()
{
    if (!FStore) return;
    const QString Text = edSearch->text();
    // Repainting is held back while the rows change, so that a long list is drawn once at the end
    // and not after each row.
    FView->setUpdatesEnabled(false);
    for (PFileViewData N : FView->Nodes()) {
        if (N->Role != firFile || N->RecNo <= 0) continue;
        bool Hide = !Text.isEmpty() && !MatchesSearch(N->RecNo, Text);
        if (!Hide && !FFilter.IsEmpty()) Hide = !FFilter.AcceptRecord(*FStore, N->RecNo);
        FView->SetHidden(N, Hide);
    }
    FView->setUpdatesEnabled(true);
    // Comes after the loop, since the choice of the first shown row needs the new Hidden state of
    // every row.
    FocusShownRow();
}

// Applies to one row the same two tests as Refilter. When FFocusLost is set, the first updated row
// that is shown takes the focus at once.
void TMailBrowseFrame::RowUpdated(int RecNo)
{
    PFileViewData N = FView->UpdateRecord(RecNo);
    if (!N) return;
    const QString Text = edSearch->text();
    bool Hide = !Text.isEmpty() && !MatchesSearch(RecNo, Text);
    if (!Hide && !FFilter.IsEmpty()) Hide = !FFilter.AcceptRecord(*FStore, RecNo);
    FView->SetHidden(N, Hide);
    // Rows arrive one by one: only a change that concerns the focus costs a walk.
    if (Hide && FView->FocusedNode() == N) {
        FocusShownRow();
    } else if (!Hide && FFocusLost) {
        FFocusLost = false;
        FView->SetFocusedNode(N);
    }
}

void TMailBrowseFrame::FocusShownRow()
{
    PFileViewData Focused = FView->FocusedNode();
    if (Focused && !Focused->Hidden) {
        FFocusLost = false;
        return;
    }
    PFileViewData First = nullptr;
    for (PFileViewData N : FView->Nodes())
        if (N->Role == firFile && N->RecNo > 0 && !N->Hidden) {
            First = N;
            break;
        }
    // Without a focused row there was nothing to take over.
    if (!Focused && !FFocusLost) return;
    // Example: a search that matches nothing leaves First null, so the focus is cleared and the
    // flag set. When the text is cleared, there is still no focused row, but the flag lets the
    // code pass the return above, and the first row gets the focus and resets the flag.
    FFocusLost = !First;
    FView->SetFocusedNode(First);
}

void TMailBrowseFrame::StoreUpdateHandler(TObject*, const QString&, void* Data)
{
    if (const auto* U = static_cast<const TFileUpdate*>(Data)) RowUpdated(U->RecNo);
}

QString TMailBrowseFrame::EntryName(int RecNo) const
{
    return PrepareFileName(FStore->MessageFileName(RecNo).trimmed(), {}, 0);
}

// Announces the row's present mark to the other frames. Rows without a record, and changes made
// while checks are being ignored, are not announced.
void TMailBrowseFrame::PublishCheck(PFileViewData Node)
{
    if (!Node || Node->RecNo <= 0 || IgnoringChecks()) return;
    IMessageBusEx* Bus = MessageBus();
    if (!Bus) return;
    QString Folder = CurrentFolder();
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('\\'))) Folder += QLatin1Char('\\');
    const QString Name = Folder + EntryName(Node->RecNo);
    const int UIDField = FStore->FieldIndex(QStringLiteral("UID"));
    // A store without a UID field identifies the message by its folder and name instead.
    const QString UID = UIDField >= 0 ? FStore->DisplayText(Node->RecNo, UIDField) : Name;
    const bool Checked = Node->Check == Qt::Checked;
    void* ListData = GetListData(Node->RecNo);
    // Publishing inside WithIgnoreCheck keeps this frame's own FileCheckedHandler from acting on
    // the message. The kind 3 is the one that handler accepts, so the two numbers must stay the
    // same.
    WithIgnoreCheck([&] { Bus->Publish(kFileChecked, TCheckFileData::Create(3, Name, UID, ListData, Checked), true); });
}

void TMailBrowseFrame::SetNodeCheck(PFileViewData Node, bool bCheck)
{
    if (!Node || !Node->HasCheckBox) return;
    const Qt::CheckState S = bCheck ? Qt::Checked : Qt::Unchecked;
    // A row already in the wanted state is skipped, so that checking a whole list sends messages
    // only for the rows that change.
    if (Node->Check == S) return;
    // The state is set first because PublishCheck sends what the node holds.
    FView->SetCheckState(Node, S);
    PublishCheck(Node);
}

// Works on the selection, or on the focused row when nothing is selected.
void TMailBrowseFrame::CheckSelected(bool bCheck)
{
    std::vector<PFileViewData> Nodes = FView->SelectedNodes();
    if (Nodes.empty() && FView->FocusedNode()) Nodes.push_back(FView->FocusedNode());
    for (PFileViewData N : Nodes)
        if (N->RecNo > 0) SetNodeCheck(N, bCheck);
}

void TMailBrowseFrame::CheckAll(bool bCheck)
{
    // Both reach the rows shown only: the checks of rows the search or the
    // filter hides stay as they are, so that checks gathered over several
    // searches add up.
    for (PFileViewData N : FView->Nodes())
        if (N->RecNo > 0 && !N->Hidden) SetNodeCheck(N, bCheck);
}

void TMailBrowseFrame::CheckToHere(PFileViewData Target)
{
    CheckToHere(Target, FView->FocusedNode());
}

void TMailBrowseFrame::CheckToHere(PFileViewData Target, PFileViewData From)
{
    if (!Target) return;
    // Only shown rows are collected, so hidden rows between the two ends keep their marks.
    std::vector<PFileViewData> Rows;
    for (PFileViewData N : FView->Nodes())
        if (N->RecNo > 0 && !N->Hidden) Rows.push_back(N);
    if (Rows.empty()) return;
    // A start that is no row shown (or none) is the first row.
    auto A = std::find(Rows.begin(), Rows.end(), From);
    if (A == Rows.end()) A = Rows.begin();
    const auto B = std::find(Rows.begin(), Rows.end(), Target);
    if (B == Rows.end()) return;
    // Works in both directions: with From at index 4 and Target at index 1, the loop runs from 1
    // to 4, both included. The return above makes sure that neither end is Rows.end().
    for (auto It = std::min(A, B); It <= std::max(A, B); ++It) SetNodeCheck(*It, true);
}

void TMailBrowseFrame::CheckFromMenu(PFileViewData Row)
{
    if (!Row) return;
    // The selection, when the row is one of it; else that row.
    std::vector<PFileViewData> Rows = FView->SelectedNodes();
    if (std::find(Rows.begin(), Rows.end(), Row) == Rows.end()) Rows = {Row};
    // Decided once, before the loop changes Row itself. In a mixed selection every row takes the
    // same state: if the clicked row is unchecked and two others are checked, all three end up
    // checked.
    const bool Check = Row->Check != Qt::Checked;
    for (PFileViewData N : Rows)
        if (N->RecNo > 0) SetNodeCheck(N, Check);
}

void TMailBrowseFrame::CheckRange(int From, int To, bool bCheck)
{
    // Record numbers start at 1 and row numbers at 0, so From 0 and To 2 reach the records 1 to 3.
    // Hidden rows in the range are included.
    for (PFileViewData N : FView->Nodes())
        if (N->RecNo > 0 && N->RecNo - 1 >= From && N->RecNo - 1 <= To) SetNodeCheck(N, bCheck);
}

void TMailBrowseFrame::DisableCheckBoxes(bool bDisable)
{
    if (FChecksDisabled == bDisable) return;
    // Remembered because RestoreChecks has to switch the boxes off again after a reload.
    // PopulateList reads the same condition from the enabled state of tiCheckAll.
    FChecksDisabled = bDisable;
    FView->SetCheckBoxes(!bDisable);
    for (QAction* A : {tiCheck, tiUncheck, tiCheckAll, tiUncheckAll}) A->setEnabled(!bDisable);
}

// Takes over a mark set in another frame. The row is found through SameListData, which matches
// nothing unless a descendant overrides it.
void TMailBrowseFrame::FileCheckedHandler(TObject*, const QString&, void* Data)
{
    const auto* R = static_cast<const TCheckFileData*>(Data);
    if (IgnoringChecks() || !R || R->FType != 3 || !FStore) return;
    for (PFileViewData N : FView->Nodes())
        if (N->RecNo > 0 && SameListData(N->RecNo, R->FData)) {
            // Goes straight to the view and not through SetNodeCheck, which would publish the
            // change again.
            FView->SetCheckState(N, R->FChecked ? Qt::Checked : Qt::Unchecked);
            break;
        }
}

void TMailBrowseFrame::AddEntry(TFileList& List, const QString& Name, void* Data)
{
    // The first entry prepares the list: the way its "mail" infos are destroyed has to be known
    // before one is attached. Without a mail project, a plain delete of the info is registered.
    if (List.Count() == 0) {
        if (TMailProjectData* Project = MailProjectData()) Project->InitFileList(List);
        else List.SetOnDestroyCustomInfo(QStringLiteral("mail"), [](void* D) { delete static_cast<TFileListInfo*>(D); });
    }
    const int Idx = List.Add(Name);
    auto* Info = new TFileListInfo;
    // The block passes to the info here, so callers must not free Data after this call.
    Info->Data = Data;
    List.SetInfo(Idx, QStringLiteral("mail"), Info);
}

int TMailBrowseFrame::AddCheckedItems(TFileList& List, const std::function<bool(const void* Data)>& Skip)
{
    if (!FStore) return 0;
    int Added = 0;
    for (const TKeptCheck& K : FKept) {
        if (Skip && Skip(K.Data)) continue;
        // FKept still owns its block, so the list gets a copy. When the frame can't copy, the
        // entry is left out and not counted.
        if (void* Copy = CopyListData(K.Data)) {
            AddEntry(List, K.Name, Copy);
            ++Added;
        }
    }
    const QString Folder = EntryFolder();
    for (PFileViewData N : FView->Nodes()) {
        // A checked row goes in whether the search or the filter shows it or not.
        if (N->RecNo <= 0 || N->Role != firFile || N->Check != Qt::Checked) continue;
        // A fresh block for each row: it is either freed here when the caller skips the message or
        // handed over to AddEntry.
        void* Data = GetListData(N->RecNo);
        if (Skip && Skip(Data)) {
            std::free(Data);
            continue;
        }
        AddEntry(List, Folder + EntryName(N->RecNo), Data);
        ++Added;
    }
    return Added;
}

void TMailBrowseFrame::PopulateList(TFileList& List)
{
    // While the tree's folder check is in force, the folders give the list.
    if (!tiCheckAll->isEnabled() || !FStore) return;
    // Marks kept from other folders count as well, so the focused message goes in only when no
    // folder gave an entry.
    if (AddCheckedItems(List) == 0) {
        // Nothing checked: the focused message, when the list shows it.
        PFileViewData F = FView->FocusedNode();
        if (F && F->RecNo > 0 && F->Role == firFile && !F->Hidden)
            AddEntry(List, EntryFolder() + EntryName(F->RecNo), GetListData(F->RecNo));
    }
    // Named with their folders, the entries keep the folders below the one
    // they share when the run keeps the folder structure.
    List.FindBasePath();
}

int TMailBrowseFrame::ListDataRecNo(const void* Data)
{
    for (PFileViewData N : FView->Nodes())
        if (N->RecNo > 0 && N->Role == firFile && SameListData(N->RecNo, Data)) return N->RecNo;
    // Records are numbered from 1, so 0 can't be mistaken for a row.
    return 0;
}

void TMailBrowseFrame::KeepChecks()
{
    if (!FStore) return;
    // The folder's earlier marks are replaced by the ones it shows now.
    std::erase_if(FKept, [this](TKeptCheck& K) {
        // Example: A and B are kept, and the list now shows A unchecked and B checked. Both old
        // entries go here, and the loop below adds B alone, so A's removed mark is not brought
        // back and B is not held twice.
        if (ListDataRecNo(K.Data) <= 0) return false;
        std::free(K.Data);
        return true;
    });
    const QString Folder = EntryFolder();
    for (PFileViewData N : FView->Nodes()) {
        if (N->RecNo <= 0 || N->Role != firFile || N->Check != Qt::Checked) continue;
        FKept.push_back({GetListData(N->RecNo), Folder + EntryName(N->RecNo)});
    }
}

// Moves marks from FKept back to the rows. An entry whose row is found is removed, because
// AddCheckedItems reads both places and would add the message twice. Entries of other folders
// stay. The marks are set without being published.
void TMailBrowseFrame::RestoreChecks()
{
    std::erase_if(FKept, [this](TKeptCheck& K) {
        const int RecNo = ListDataRecNo(K.Data);
        PFileViewData N = RecNo > 0 ? FView->Find(RecNo) : nullptr;
        if (!N) return false;
        FView->SetCheckState(N, Qt::Checked);
        std::free(K.Data);
        return true;
    });
    // A reloaded list brings the boxes back; the folder check still rules.
    if (FChecksDisabled) FView->SetCheckBoxes(false);
}

void TMailBrowseFrame::Init(const TxmlNode* Node)
{
    TBrowseFrame::Init(Node);
    // The check commands are hidden here, not disabled, so DisableCheckBoxes, which changes only
    // their enabled state, can't make them appear again.
    if (Options() & boNoCheck) {
        FView->CheckSupport = false;
        FView->SetCheckBoxes(false);
        for (QAction* A : tbSelect->actions())
            if (A->text().toLower().contains(QLatin1String("check"))) A->setVisible(false);
    }
}

void TMailBrowseFrame::Save(IXMLIni& Ini)
{
    // The key carries the store's name, so each store keeps its own column layout. A column is
    // stored under its field name, with its visibility under that name plus "_visible".
    if (!FStore || !Ini.OpenKey(QStringLiteral("\\Desktop\\") + FStore->Name() + QStringLiteral("\\Headers"), true)) return;
    for (int c = 0; c < FView->model()->columnCount(); ++c) {
        const QString Field = FView->ColumnField(c);
        Ini.WriteInteger(Field, FView->columnWidth(c));
        Ini.WriteBool(Field + QStringLiteral("_visible"), !FView->isColumnHidden(c));
    }
}

void TMailBrowseFrame::Load(IXMLIni& Ini)
{
    if (!FStore || !Ini.OpenKey(QStringLiteral("\\Desktop\\") + FStore->Name() + QStringLiteral("\\Headers"), false)) return;
    for (int c = 0; c < FView->model()->columnCount(); ++c) {
        const QString Field = FView->ColumnField(c);
        // The present width is the default, so a column with no saved value stays as it is.
        FView->setColumnWidth(c, Ini.ReadInteger(Field, FView->columnWidth(c)));
        TField* F = FStore->FindField(Field);
        // A field the store doesn't offer for display stays hidden, whatever was saved for it.
        if (F && IsStoreFieldVisible(*F)) {
            F->Visible = Ini.ReadBool(Field + QStringLiteral("_visible"), F->Visible);
            FView->setColumnHidden(c, !F->Visible);
        } else {
            FView->setColumnHidden(c, true);
        }
    }
    FView->ColumnsLoaded();
    // The menu's check marks show the visibility of the fields, which has just been read.
    RebuildHeaderMenu();
}

void TMailBrowseFrame::Notify(TConverterNotify Event)
{
    if (!FStore) return;
    // Example: with 6000 records the marks are kept, 6000 is remembered and the rows are dropped;
    // the stop event loads them again. A list of exactly 5000 keeps its rows, and FSavedRowCount
    // stays 0, so the stop event does nothing.
    if (Event == cnStartConvert && FStore->RecordCount() > kBigList) {
        // Must come before Clear, since the marks, blocks and names are read from the rows and the
        // store.
        KeepChecks();
        FSavedRowCount = FStore->RecordCount();
        FStore->Clear();
        FView->LoadData(0);
    } else if (Event == cnStopConvert && FSavedRowCount > kBigList) {
        FStore->LoadMessages(FSavedRowCount);
        FSavedRowCount = 0;
        FView->LoadData(0);
        // The reloaded rows are new: marks go back first, and Refilter then hides the rows again
        // that the search or the filter keeps out.
        RestoreChecks();
        Refilter();
    }
}

void TMailBrowseFrame::FocusTimer()
{
    // Stopped by hand so that one focus change gives one report, even if the timer repeats.
    tmFocus.stop();
    if (!OnMessageChanged) return;
    PFileViewData N = FView->FocusedNode();
    IMailMessagePtr Msg;
    // Only a row the list shows is previewed.
    if (N && N->RecNo > 0 && N->Role == firFile && !N->Hidden) {
        try {
            Msg = GetMessage(N->RecNo);
        } catch (const std::exception&) {
            // An item that cannot be read shows no preview.
        }
    }
    // Called even when Msg is null, so that the receiver learns that there is no message to show.
    OnMessageChanged(this, Msg);
}

int TMailBrowseFrame::FontSize() const
{
    return FView->font().pointSize();
}

void TMailBrowseFrame::SetFontSize(int Size)
{
    // Sizes outside 8 to 24 are ignored, not clamped: a request for 30 leaves the font as it is.
    // This also drops the 0 that a bus value gives when it is not a number.
    if (Size < 8 || Size > 24 || Size == FontSize()) return;
    FView->SetFontSize(Size);
}

bool TMailBrowseFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    // The view moves the focus to a row pressed with the right button before
    // its menu opens: "Check to here" starts at the row focused before. A
    // menu opened from the keyboard starts at the focused row.
    if (Watched == FView->viewport()) {
        // An event filter runs before the viewport handles the press, so the focused row is still
        // the old one here. Menu events caused by the mouse are left out because the press has
        // moved the focus by then and would overwrite the start row.
        if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton)
            FPopupFrom = FView->FocusedNode();
        else if (Event->type() == QEvent::ContextMenu && static_cast<QContextMenuEvent*>(Event)->reason() != QContextMenuEvent::Mouse)
            FPopupFrom = FView->FocusedNode();
    }
    // Ctrl with the wheel changes the font size of every list.
    if (Watched == FView->viewport() && HandleZoomWheel(Event, FontSize())) return true;
    return TBrowseFrame::eventFilter(Watched, Event);
}
