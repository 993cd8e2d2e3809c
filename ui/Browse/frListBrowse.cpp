/*
 * Shows the files of the current folder as rows with check boxes and turns the checked rows into a
 * conversion's file list. A folder or filter change resets the filter flags, the base class
 * refills the store, and ShowList loads the rows into the view; checks, focus and double clicks
 * come back through the view's callbacks. PopulateList walks the checked rows, and EnumFolder
 * reads checked folders to their full depth under a progress dialog that can cancel the whole run.
 * Bus messages let others step through the files, ask for the focused record and change the font
 * size.
 */
#include "ui/Browse/frListBrowse.h"
#include "ui/Browse/BrowseRegister.h"

#include "Common/FileList.h"
#include "Common/TxmlNode.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/FileEnum.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/dmProject.h"
#include "ui/Forms/AppWindow.h"
#include "ui/Forms/xInfiniteProgress.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
const QString kSearchTimer = QStringLiteral("SearchTimer");
const QString kFontSize = QStringLiteral("gui.font.size");

// The last extension with its dot, in folded case: "Photo.JPG" gives ".jpg" and "a.tar.gz" gives
// ".gz". A name without a dot gives an empty string. Only the name part is searched, so a dot in a
// folder's name does not count.
QString Ext(const QString& FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    return Dot >= 0 ? Name.mid(Dot).toCaseFolded() : QString();
}

void SortLogical(QStringList& Names)
{
    std::sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        return TFileViewTree::CompareLogical(A, B) < 0;
    });
}
} // namespace

// ---------------------------------------------------------------------------

TFilterIgnore::TFilterIgnore(const TxmlNode* Filter)
{
    if (!Filter) return;
    // The dot is put in front and the case folded to match what Ext returns: an item with ext
    // "TMP" and options "ignore" is kept as ".tmp".
    for (const TxmlNode* Item : *Filter)
        if (Item->Name().compare(QLatin1String("item"), Qt::CaseInsensitive) == 0 &&
            Item->GetValues(QStringLiteral("options")).compare(QLatin1String("ignore"), Qt::CaseInsensitive) == 0)
            FIgnoreExt.insert((QStringLiteral(".") + Item->GetValues(QStringLiteral("ext"))).toCaseFolded());
}

void TFilterIgnore::AcceptFile(const QString& FileName, bool& bAccept) const
{
    if (bAccept) bAccept = !FIgnoreExt.contains(Ext(FileName));
}

// ---------------------------------------------------------------------------

int& TEnumerateFilesProgressDialog::ShowDelay()
{
    // Returned by reference so that the delay can be set from outside. The constructor reads it,
    // so a change reaches only dialogs made afterwards.
    static int Delay = 500;
    return Delay;
}

TEnumerateFilesProgressDialog::TEnumerateFilesProgressDialog(TFileList& List, const QString& Caption, QWidget* MainForm)
    : TPumpingProgressDialog(Caption, MainForm, ShowDelay()), FList(List)
{
    auto* Row = new QHBoxLayout(this);
    pnProgress = new QWidget(this);
    pnProgress->setFixedSize(67, 67);
    Row->addWidget(pnProgress, 0, Qt::AlignTop);
    auto* L = new QVBoxLayout;
    Row->addLayout(L, 1);
    L->addWidget(new QLabel(tr("Processing..."), this));
    lbFolder = new QLabel(this);
    lbFound = new QLabel(this);
    L->addWidget(lbFolder);
    L->addWidget(lbFound);
    L->addStretch();
    L->addWidget(btnCancel, 0, Qt::AlignRight);
    resize(451, 168);
}

TEnumerateFilesProgressDialog::~TEnumerateFilesProgressDialog()
{
    if (FProgress) FProgress->SetActive(false);
}

void TEnumerateFilesProgressDialog::ShowDialog()
{
    if (isVisible()) return;
    FProgress = new TxInfiniteProgress(pnProgress);
    FProgress->setGeometry(pnProgress->rect());
    FProgress->SetInterval(120);
    FProgress->SetColors(TxInfiniteProgress::ColorActiveFinish, QColor(0, 64, 128));
    FProgress->SetActive(true);
    FProgress->show();
    TPumpingProgressDialog::ShowDialog();
}

void TEnumerateFilesProgressDialog::Open(IFileEnum& Enum)
{
    Enum.SetOnProgress([this](const QString& Folder, bool& bCancel) { ShowProgress(Folder, bCancel); });
}

void TEnumerateFilesProgressDialog::ShowProgress(const QString& Folder, bool& bCancel, int Interval)
{
    if (isVisible()) {
        lbFolder->setText(Folder);
        lbFound->setText(QLocale().toString(FList.Count()) + QLatin1Char(' ') + tr("files found"));
    }
    // Runs before the flag is read, so a cancel that arrives meanwhile takes effect in this same
    // call. It also runs while the dialog is still hidden, when the labels are left alone.
    Pump(Interval);
    bCancel = Cancelled();
}

// ---------------------------------------------------------------------------

TListBrowseFrame::TListBrowseFrame(QWidget* Parent) : TFileBrowseFrame(Parent)
{
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    FView = new TFileViewTree(this);
    FView->setFrameShape(QFrame::NoFrame);
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses arrive at the view itself and wheel events at its viewport, so eventFilter has
    // to watch both.
    FView->installEventFilter(this);
    FView->viewport()->installEventFilter(this);
    L->addWidget(FView, 1);

    tbSelect = new QToolBar(this);
    miIncludeSubfolders = tbSelect->addAction(tr("Include subfolders"));
    miIncludeSubfolders->setCheckable(true);
    miIncludeSubfolders->setChecked(true);
    // The triggered signal follows a user's click but not setChecked, so Load can set the option
    // through SetIncludeSubfolders without starting a listing.
    connect(miIncludeSubfolders, &QAction::triggered, this, [this](bool On) {
        SetIncludeSubfolders(On);
        ReloadFolder();
    });
    tbSelect->addSeparator();
    miCheck = tbSelect->addAction(tr("Check"), this, [this] { CheckSelected(true); });
    miUncheck = tbSelect->addAction(tr("Uncheck"), this, [this] { CheckSelected(false); });
    tbSelect->addSeparator();
    miCheckAll = tbSelect->addAction(tr("Check All"), this, [this] { CheckFiles(true); });
    AddFrameShortcut(miCheckAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    miUncheckAll = tbSelect->addAction(tr("Uncheck all"), this, [this] { CheckFiles(false); });
    miRestoreLast = tbSelect->addAction(tr("Restore last selection"), this, [this] { RestoreLastSelection(); });
    tbSelect->addSeparator();
    miMoveUp = tbSelect->addAction(tr("Move up"), this, [this] { FView->Move(FView->FocusedNode(), true); UpdateMoveButtons(); });
    miMoveUp->setToolTip(tr("Move up (Ctrl+Up)"));
    miMoveDown = tbSelect->addAction(tr("Move down"), this, [this] { FView->Move(FView->FocusedNode(), false); UpdateMoveButtons(); });
    miMoveDown->setToolTip(tr("Move down (Ctrl+Down)"));
    edSearch = AddSearchBox(tbSelect, [this] { Refilter(); });
    L->addWidget(tbSelect);
    pmSearch = new QMenu(this);
    // Added without text: Translate fills in the three entries by position, so their order here
    // must match the indexes there.
    pmSearch->addAction(QString(), this, [this] {
        edSearch->clear();
        FView->setFocus();
    });
    for (bool Down : {false, true})
        pmSearch->addAction(QString(), this, [this, Down] {
            FView->setFocus();
            if (PFileViewData N = FView->FocusedNode() ? FView->NextLeaf(FView->FocusedNode(), !Down) : nullptr) FView->SetFocusedNode(N);
        });
    edSearch->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edSearch, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) { pmSearch->exec(edSearch->mapToGlobal(Pos)); });

    pmOrder = new QMenu(this);
    pmOrder->addAction(miMoveUp);
    pmOrder->addAction(miMoveDown);
    pmOrder->addSeparator();
    miPmCheck = pmOrder->addAction(tr("Check"), this, [this] {
        // The whole selection gets one state, taken from its first row with a check box: if that
        // row is unchecked or partly checked, the rows are checked; if it is checked, they are
        // unchecked. With no such row the focused one decides.
        std::vector<PFileViewData> Sel = FView->SelectedNodes();
        PFileViewData N = nullptr;
        for (PFileViewData S : Sel)
            if (S->HasCheckBox) {
                N = S;
                break;
            }
        if (!N) N = FView->FocusedNode();
        if (N) CheckSelected(N->Check != Qt::Checked);
    });
    connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) { pmOrder->exec(FView->viewport()->mapToGlobal(Pos)); });

    FView->OnChecked = [this](PFileViewData N) { PublishCheck(N); };
    FView->OnFocusChanged = [this](PFileViewData N) { FocusChanged(N); };
    FView->OnDoubleClick = [this](PFileViewData N) { DoubleClick(N); };

    if (IMessageBusEx* Bus = MessageBus()) {
        Bus->Subscribe(FStore->Name() + QStringLiteral(".file.update"),
                       TMessageBusClientDataEvent(this, [this](TObject*, const QString&, void* Data) {
                           if (const auto* U = static_cast<const TFileUpdate*>(Data)) FView->UpdateRecord(U->RecNo);
                       }));
        // Builds the four stepping handlers from one body. With Move false StepFocus only answers
        // whether there is a file to go to, so the "can" subjects leave the focus alone.
        auto Step = [this](bool Next, bool Move) {
            return TMessageBusClientEvent(this, [this, Next, Move](TObject*, const QString&, const QVariant& V) {
                if (auto Out = VarToOutputValue(V)) Out->SetValue(StepFocus(Next, Move));
            });
        };
        Bus->Subscribe(QStringLiteral("file.next"), Step(true, true));
        Bus->Subscribe(QStringLiteral("file.prev"), Step(false, true));
        Bus->Subscribe(QStringLiteral("file.can.next"), Step(true, false));
        Bus->Subscribe(QStringLiteral("file.can.prev"), Step(false, false));
        // Answers -1 when no file has the focus, for instance when it is on the filter note.
        Bus->Subscribe(QStringLiteral("store.recno"), TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant& V) {
                           PFileViewData N = FView->FocusedNode();
                           if (auto Out = VarToOutputValue(V)) Out->SetValue(N && N->Role == firFile ? N->RecNo : -1);
                       }));
        Bus->Subscribe(QStringLiteral("checksite.init"), TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant&) {
                           FView->CheckFolders = false;
                       }));
        Bus->Subscribe(kFontSize, TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant& V) {
                           const int S = V.toInt();
                           if (S < 8 || S > 24) return;
                           FView->SetFontSize(S);
                           FontSizeChanged();
                       }));
    }
    if (ProjectData() && ProjectData()->SchemeXML()) DefinitionFilter = ProjectData()->SchemeXML()->FindNode(QStringLiteral("filter"));
    Translate();
}

TListBrowseFrame::~TListBrowseFrame()
{
    // The store goes with the base class; the view must not read it any more.
    FView->SetStore(nullptr);
    // The base destructor unsubscribes as well, but by then the members of this class are gone,
    // and a handler called in between would reach for them.
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
}

void TListBrowseFrame::Translate()
{
    TFileBrowseFrame::Translate();
    if (!pmSearch) return;
    miIncludeSubfolders->setText(tr("Include subfolders"));
    miCheck->setText(tr("Check"));
    miUncheck->setText(tr("Uncheck"));
    miCheckAll->setText(tr("Check All"));
    miUncheckAll->setText(tr("Uncheck all"));
    miRestoreLast->setText(tr("Restore last selection"));
    miMoveUp->setText(tr("Move up"));
    miMoveUp->setToolTip(tr("Move up (Ctrl+Up)"));
    miMoveDown->setText(tr("Move down"));
    miMoveDown->setToolTip(tr("Move down (Ctrl+Down)"));
    miPmCheck->setText(tr("Check"));
    const QList<QAction*> Search = pmSearch->actions();
    Search.at(0)->setText(tr("Clear"));
    Search.at(1)->setText(tr("Up"));
    Search.at(2)->setText(tr("Down"));
    FView->HeaderTextsChanged();
}

QMenu* TListBrowseFrame::EditSubitems()
{
    return BuildEditItems(tbSelect);
}

bool TListBrowseFrame::IncludeSubfolders() const
{
    return miIncludeSubfolders->isChecked();
}

void TListBrowseFrame::SetIncludeSubfolders(bool Value)
{
    // The action itself holds the setting, and the store has to be told separately. Nothing is
    // listed again here; the toolbar handler does that itself after this call.
    miIncludeSubfolders->setChecked(Value);
    FStore->SetAllowFolders(Value);
}

void TListBrowseFrame::Init(const TxmlNode* Node)
{
    TFileBrowseFrame::Init(Node);
    FView->SetStore(FStore);
    // The base Init has just set this field's visibility from the boOrder option, so it must run
    // first. A visible order field is what allows moving rows, by button or by dragging.
    const TField* Order = FStore->FindField(QStringLiteral("OrderID"));
    FCanReorder = Order && Order->Visible;
    for (QAction* A : {miMoveUp, miMoveDown}) A->setVisible(FCanReorder);
    FView->SetDragReorder(FCanReorder);
}

void TListBrowseFrame::ShowList()
{
    // The enumeration is over, so it is known whether the filter refused anything. The view is
    // told before LoadData builds its rows.
    FView->FilterVisible = FItemsFiltered;
    // The rows are loaded anew, so the remembered node is dropped: an old address that equals a
    // new node's would make FocusChanged ignore that node.
    FLastNode = nullptr;
    if (FView->Store() != FStore) FView->SetStore(FStore);
    FView->LoadData(0);
    TFileBrowseFrame::ShowList();
}

void TListBrowseFrame::PrepareEnum(IFileEnum& Enum)
{
    if (!FStoreFiltered) return;
    Enum.SetOnFilterItem([this](const QString&, bool& Accept) {
        if (!Accept) FItemsFiltered = true;
        PumpMessages();
    });
}

void TListBrowseFrame::FilterChanged(TFilterProperties* Filter)
{
    // Both flags are set before the base call, because that may reload at once and PrepareEnum
    // reads them. This also ends an unfiltered listing asked for through the note.
    FItemsFiltered = false;
    FStoreFiltered = true;
    TFileBrowseFrame::FilterChanged(Filter);
}

void TListBrowseFrame::FolderChanged(const QString& Folder)
{
    FItemsFiltered = false;
    FStoreFiltered = true;
    TFileBrowseFrame::FolderChanged(Folder);
    UpdateRestoreLast();
}

void TListBrowseFrame::DoubleClick(PFileViewData Node)
{
    if (!Node) return;
    // A folder row asks for that folder, a row without a path is left to ItemDblClick, and other
    // files open in the program the system has for them.
    if (Node->RecNo > 0) {
        const QVariant Path = FStore->Value(Node->RecNo, QStringLiteral("FilePath"));
        if (FStore->IsFolder(Node->RecNo)) DoFolderChanged(Path.toString());
        else if (!Path.isValid() || Path.isNull()) ItemDblClick();
        else QDesktopServices::openUrl(QUrl::fromLocalFile(Path.toString()));
    } else if (Node->Role == firFilter) {
        // The note: list the folder again without the filter.
        QMetaObject::invokeMethod(this, [this] {
            // Queued, because the reload replaces the rows while the view is still handling the
            // double click on one of them. With FStoreFiltered off, ReloadFolder attaches no
            // filter and PrepareEnum sets no callback, so FItemsFiltered stays false through the
            // new listing.
            FStoreFiltered = false;
            FItemsFiltered = false;
            ReloadFolder();
        }, Qt::QueuedConnection);
    }
}

void TListBrowseFrame::FocusChanged(PFileViewData Node)
{
    if (Node == FLastNode) return;
    FLastNode = Node;
    if (Node && Node->Role == firFile && Node->RecNo > 0)
        SetFocusedFile(FStore->Value(Node->RecNo, QStringLiteral("FilePath")).toString(), false);
    else
        SetFocusedFile(QString(), false);
    miCheck->setEnabled(Node && Node->HasCheckBox);
    miUncheck->setEnabled(Node && Node->HasCheckBox);
    UpdateMoveButtons();
}

void TListBrowseFrame::UpdateMoveButtons()
{
    const bool Manual = FView->SortField().compare(QLatin1String("OrderID"), Qt::CaseInsensitive) == 0;
    PFileViewData N = FView->FocusedNode();
    PFileViewData Next = N ? FView->NextLeaf(N, false) : nullptr;
    miMoveUp->setEnabled(Manual && N && FView->NextLeaf(N, true));
    // Going down, the next row can be the filter note instead of a file, which is why its role is
    // tested.
    miMoveDown->setEnabled(Manual && N && Next && Next->Role == firFile);
}

bool TListBrowseFrame::StepFocus(bool bNext, bool bMove)
{
    PFileViewData N = FView->FocusedNode();
    PFileViewData Leaf = N ? FView->NextLeaf(N, !bNext) : nullptr;
    if (!Leaf || Leaf->Role != firFile || Leaf->RecNo <= 0) return false;
    if (bMove) {
        // Set before the focus moves, so that FocusChanged sees no change and returns. The file is
        // then reported at once instead of after the delay.
        FLastNode = Leaf;
        FView->SetFocusedNode(Leaf);
        SetFocusedFile(FStore->Value(Leaf->RecNo, QStringLiteral("FilePath")).toString(), true);
    }
    return true;
}

void TListBrowseFrame::PublishCheck(PFileViewData Node)
{
    if (!Node || Node->RecNo <= 0) return;
    const QString Path = FStore->Value(Node->RecNo, QStringLiteral("FilePath")).toString();
    // The path serves as the UID too. A partly checked row is reported as not checked, since only
    // Qt::Checked counts.
    DoFileCheckChanged(Path, Path, Node->Check == Qt::Checked);
}

void TListBrowseFrame::SetNodeCheck(PFileViewData Node, Qt::CheckState State, bool Publish)
{
    // No change means no message, so a check that comes back from another view for a row already
    // in that state goes no further.
    if (!Node || !Node->HasCheckBox || Node->Check == State) return;
    FView->SetCheckState(Node, State);
    if (Publish) PublishCheck(Node);
}

void TListBrowseFrame::CheckSelected(bool bCheck)
{
    std::vector<PFileViewData> Nodes = FView->SelectedNodes();
    if (Nodes.empty() && FView->FocusedNode()) Nodes.push_back(FView->FocusedNode());
    for (PFileViewData N : Nodes) SetNodeCheck(N, bCheck ? Qt::Checked : Qt::Unchecked, true);
}

void TListBrowseFrame::CheckFiles(bool bCheck)
{
    for (PFileViewData N : FView->Nodes()) SetNodeCheck(N, bCheck ? Qt::Checked : Qt::Unchecked, true);
}

void TListBrowseFrame::CheckFile(const QString& FileName, bool bCheck)
{
    const int R = FStore->Locate(FileName);
    if (R <= 0) return;
    SetNodeCheck(FView->Find(R), bCheck ? Qt::Checked : Qt::Unchecked, true);
}

void TListBrowseFrame::Locate(const QString& FileName)
{
    const int R = FStore->Locate(FileName);
    if (PFileViewData N = R > 0 ? FView->Find(R) : nullptr) FView->SetFocusedNode(N);
}

bool TListBrowseFrame::MatchesSearch(int RecNo, const QString& Text)
{
    return FStore->DisplayText(RecNo, QStringLiteral("FileName")).contains(Text, Qt::CaseInsensitive);
}

void TListBrowseFrame::Refilter()
{
    const QString Text = edSearch->text();
    for (PFileViewData N : FView->Nodes()) {
        if (N->RecNo <= 0) continue;
        const bool Hide = !Text.isEmpty() && !MatchesSearch(N->RecNo, Text);
        FView->SetHidden(N, Hide);
        // A checked row that the search hides is announced again.
        if (Hide && N->HasCheckBox && N->Check != Qt::Unchecked) {
            // PublishCheck reports true only for Qt::Checked, so a partly checked row is made
            // fully checked before it is announced.
            N->Check = Qt::Checked;
            PublishCheck(N);
        }
    }
}

// Adds the files of Folder and its subfolders to List, depth first: for a folder holding file f
// and a subfolder holding file g, List gets g, then f. Visited, Ignore and Progress belong to
// PopulateList and are shared by the calls of one run, so a folder met twice under the same path
// is read once. A cancel throws EAbort, and names added until then stay in List.
void TListBrowseFrame::EnumFolder(const QString& Folder, TFileList& List, QSet<QString>& Visited,
                                  std::unique_ptr<TFilterIgnore>& Ignore, std::unique_ptr<TEnumerateFilesProgressDialog>& Progress)
{
    if (Visited.contains(Folder)) return;
    Visited.insert(Folder);
    // Made at the first folder, so a run over plain files needs neither this nor the dialog. The
    // hook on FFilter keeps a bare pointer, valid as long as PopulateList holds Ignore.
    if (!Ignore) {
        Ignore = std::make_unique<TFilterIgnore>(DefinitionFilter);
        if (!Ignore->IsNull()) {
            TFilterIgnore* I = Ignore.get();
            FFilter.SetOnCustomFilter([I](const QString& F, bool& Accept) { I->AcceptFile(F, Accept); });
        }
    }
    if (!Progress) Progress = std::make_unique<TEnumerateFilesProgressDialog>(List, tr("Enumerate files..."), window());
    QStringList Folders, Files;
    IFileEnumPtr Enum = CreateFileEnum(std::make_shared<TEnumListClient>([&](IFileEnum& E, const QString& Name, bool IsFolder) {
        if (IsFolder) Folders << Name;
        else if (FStore->AllowFile(Name)) Files << Name;
        // A long folder can be cancelled while it is read.
        bool Cancel = false;
        Progress->ShowProgress(Folder, Cancel);
        if (Cancel) E.Abort();
    }), &FFilter);
    Progress->Open(*Enum);
    Enum->EnumFiles(IncludeTrailingDelimiter(Folder));
    // Abort ends only the reading of this folder; the exception is what carries the cancel up
    // through the levels of the recursion.
    if (Enum->Canceled() || Progress->Cancelled()) throw EAbort(QStringLiteral("Enum files cancel"));
    // The files of the subfolders come before the folder's own files.
    SortLogical(Folders);
    for (const QString& Sub : Folders) EnumFolder(Sub, List, Visited, Ignore, Progress);
    SortLogical(Files);
    for (const QString& F : Files) List.Add(F);
    bool Cancel = false;
    Progress->ShowProgress(Folder, Cancel);
    if (Cancel) throw EAbort(QStringLiteral("Enum files cancel"));
}

void TListBrowseFrame::AddRow(int RecNo, TFileList& List, QSet<QString>& Visited, std::unique_ptr<TFilterIgnore>& Ignore,
                              std::unique_ptr<TEnumerateFilesProgressDialog>& Progress)
{
    const QVariant Path = FStore->Value(RecNo, QStringLiteral("FilePath"));
    if (FStore->IsFolder(RecNo)) {
        EnumFolder(Path.toString(), List, Visited, Ignore, Progress);
    } else if (Path.isValid() && !Path.isNull()) {
        const int Idx = List.Add(Path.toString());
        // The record number travels as a pointer value and must be cast back, not followed. Files
        // added by EnumFolder get no such entry.
        List.SetInfo(Idx, QStringLiteral("recno"), reinterpret_cast<void*>(qintptr(RecNo)));
    }
}

void TListBrowseFrame::PopulateList(TFileList& List)
{
    FLastSelectionFolder = FCurrentFolder;
    FHasLastSelection = true;
    FLastSelection.clear();
    List.SetTag(reinterpret_cast<qintptr>(FStore));
    QSet<QString> Visited;
    std::unique_ptr<TFilterIgnore> Ignore;
    std::unique_ptr<TEnumerateFilesProgressDialog> Progress;
    struct Cleanup {
        TAdvancedFileFilter& Filter;
        // Runs on EAbort as well. Guard is declared after Ignore and so destroyed before it, which
        // takes the hook off FFilter while the object it points to still exists.
        ~Cleanup() { Filter.SetOnCustomFilter(nullptr); }
    } Guard{FFilter};
    // Checked rows count even when the search has hidden them.
    for (PFileViewData N : FView->Nodes())
        if (N->Check == Qt::Checked && N->RecNo > 0) {
            FLastSelection.insert(FStore->Value(N->RecNo, QStringLiteral("FilePath")).toString());
            AddRow(N->RecNo, List, Visited, Ignore, Progress);
        }
    // Tests the list, not the checks: checked folders that yield no files also lead to the focused
    // row. If that row is a folder already read, Visited keeps it from being read again.
    if (List.Count() == 0)
        if (PFileViewData F = FView->FocusedNode(); F && F->RecNo > 0) AddRow(F->RecNo, List, Visited, Ignore, Progress);
    // Without an existing folder the base path is left to the list itself, so this has to follow
    // the filling of the list.
    if (!FCurrentFolder.isEmpty() && QFileInfo(FCurrentFolder).isDir()) List.SetBasePath(IncludeTrailingDelimiter(FCurrentFolder));
    else List.FindBasePath();
    UpdateRestoreLast();
}

void TListBrowseFrame::UpdateRestoreLast()
{
    // The remembered paths belong to one folder, so the command is off in others. It is also off
    // after a run that took only the focused row, since that leaves FLastSelection empty.
    miRestoreLast->setEnabled(FHasLastSelection && FLastSelectionFolder == FCurrentFolder && !FLastSelection.isEmpty());
}

void TListBrowseFrame::RestoreLastSelection()
{
    // Gives the rows their remembered state in both directions, so a row checked since then is
    // unchecked. The false at the end keeps these changes from being published.
    for (PFileViewData N : FView->Nodes())
        if (N->HasCheckBox && N->RecNo > 0)
            SetNodeCheck(N, FLastSelection.contains(FStore->Value(N->RecNo, QStringLiteral("FilePath")).toString()) ? Qt::Checked : Qt::Unchecked,
                         false);
}

void TListBrowseFrame::Save(IXMLIni& Ini)
{
    if (!Ini.OpenKey(QStringLiteral("ListBrowse"), true)) return;
    Ini.WriteBool(QStringLiteral("IncludeSubfolders"), IncludeSubfolders());
    if (!Ini.OpenKey(QStringLiteral("Desktop\\") + FStore->Name() + QStringLiteral("\\Headers"), true)) return;
    // Settings go by field name, not column number: a field "FileName" has its width under
    // "FileName" and its visibility under "FileName_visible".
    for (int c = 0; c < FView->model()->columnCount(); ++c) {
        Ini.WriteInteger(FView->ColumnField(c), FView->columnWidth(c));
        Ini.WriteBool(FView->ColumnField(c) + QStringLiteral("_visible"), !FView->isColumnHidden(c));
    }
}

void TListBrowseFrame::Load(IXMLIni& Ini)
{
    const bool Opened = Ini.OpenKey(QStringLiteral("ListBrowse"), true);
    SetIncludeSubfolders(Opened ? Ini.ReadBool(QStringLiteral("IncludeSubfolders"), true) : true);
    if (!Opened || !Ini.OpenKey(QStringLiteral("Desktop\\") + FStore->Name() + QStringLiteral("\\Headers"), false)) return;
    for (int c = 0; c < FView->model()->columnCount(); ++c) {
        const QString Field = FView->ColumnField(c);
        FView->setColumnWidth(c, Ini.ReadInteger(Field, FView->columnWidth(c)));
        const TField* F = FStore->FindField(Field);
        // A saved flag can hide a column but cannot bring up one the store keeps hidden, such as
        // OrderID without the order option. Init must therefore have run before Load.
        FView->setColumnHidden(c, !(F && IsStoreFieldVisible(*F) && Ini.ReadBool(Field + QStringLiteral("_visible"), F->Visible)));
    }
    FView->ColumnsLoaded();
}

bool TListBrowseFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FView && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        const QString T = K->text();
        static const QString Marks = QStringLiteral("@!#$%&'(),.;<=>^_|~");
        // Ctrl and Alt combinations stay with the view, as do keys whose text is not a single
        // character and characters outside the set, such as space, + and -.
        if (!(K->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && T.size() == 1 &&
            (T[0].isLetterOrNumber() || Marks.contains(T[0]))) {
            // Typing in the list starts a search.
            edSearch->setFocus();
            edSearch->setText(T);
            edSearch->setCursorPosition(1);
            return true;
        }
    }
    // The wheel only publishes the new size; the view's font changes when "gui.font.size" comes
    // back through the subscription made in the constructor.
    if (Watched == FView->viewport() && HandleZoomWheel(Event, FView->font().pointSize())) return true;
    return TFileBrowseFrame::eventFilter(Watched, Event);
}

void RegisterListBrowseFrame()
{
    // An Owner that is not a widget turns into null here, and the frame is then made without a
    // parent to delete it.
    RegisterNamedClass([](QObject* Owner) { return new TListBrowseFrame(qobject_cast<QWidget*>(Owner)); },
                       QStringLiteral("ListBrowse"));
}
