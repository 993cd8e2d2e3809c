/*
 * Binds the mail window to OLM archives: a tree node carries the address of an archive folder, and
 * focusing the node lists that folder in the frame for its kind. An archive is opened either at
 * once or on a worker thread; both ways meet in AddArchive, which builds the nodes, keeps the
 * archive and focuses its root, and the focus change leads through FocusFolder to the frame's
 * Navigate. Nodes hold bare pointers into the archives, so an archive must outlive its nodes, and
 * the destructor takes the window apart with that in mind.
 */
#include "ui/Main/OLMMain.h"

#include "Common/FileList.h"
#include "Common/TxmlNode.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "Converter/Mail/MailFolderInfo.h"
#include "Converter/Mail/OLM/OLMMsg.h"
#include "Converter/Mail/dmOLM.h"
#include "ui/Forms/VantreckToolbar.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMBrowse.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>

#include <algorithm>

TOLMMainForm::TOLMMainForm(QWidget* Parent) : TMailMainForm(Parent)
{
    // The index is the page number used throughout: 0 mail, 1 contacts, 2 calendar. FocusFolder,
    // BrowseFrame and the captions in TranslateTexts rely on this order.
    for (int i = 0; i < 3; ++i) {
        TOLMBrowseFrame* Frame = i == 0 ? static_cast<TOLMBrowseFrame*>(new TOLMMailBrowseFrame(pgMain))
                                 : i == 1 ? static_cast<TOLMBrowseFrame*>(new TOLMContactBrowseFrame(pgMain))
                                          : static_cast<TOLMBrowseFrame*>(new TOLMCalendarBrowseFrame(pgMain));
        // The store comes from the virtual MakeStore, which a base constructor could not reach in
        // the derived frame, so it is made in a second step once the frame is complete.
        Frame->CreateStore();
        Frame->OnMessageChanged = [this](TMailBrowseFrame*, const IMailMessagePtr& Msg) { ShowMessage(Msg); };
        if (TProjectData* P = ProjectData(); P && P->SchemeXML())
            if (TxmlNode* Browse = P->SchemeXML()->FindNode(QStringLiteral("layout\\browse"))) Frame->Init(Browse);
        FFrames[i] = Frame;
        pgMain->addTab(Frame, QString());
    }
    // Pages change only with the kind of folder.
    pgMain->tabBar()->hide();

    miAddFile = new QAction(this);
    miAddFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(miAddFile, &QAction::triggered, this, &TOLMMainForm::AddFileClick);
    // With an empty menu value(0) is null and the action is simply appended; otherwise it goes
    // before the first entry. The separator then goes before value(1), the entry that used to be
    // first.
    miFile->insertAction(miFile->actions().value(0), miAddFile);
    miFile->insertSeparator(miFile->actions().value(1));

    // This call ends in TranslateTexts, which sets the text of miAddFile without a test, so that
    // action has to exist by now. It also fills tbConvert, whose first command is looked up below.
    FormCreate();

    // "Add file" comes before the convert commands.
    bNAddFile = new TConverterItem(tr("Add file"), this);
    bNAddFile->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    connect(bNAddFile, &QAction::triggered, this, &TOLMMainForm::AddFileClick);
    // Taken before the insertions, so both calls below place their action before the same old
    // first command: button, separator, command.
    const QList<QAction*> Items = tbConvert->actions();
    tbConvert->insertAction(Items.value(0), bNAddFile);
    tbConvert->insertSeparator(Items.value(0));

    FFolderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    FArchiveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Current) { FocusFolder(Current); });
    if (TOLMProjectData* P = OLMProjectData()) {
        // With the tree's signals blocked, no folder is navigated to while the roots are still
        // being added.
        FTree->blockSignals(true);
        try {
            for (const auto& File : P->Files()) FTree->addTopLevelItem(MakeFolderNode(File->Root(), true));
            // An archive opened for the user ("-olm"): the window shows it, not the start card.
            if (!P->Files().empty()) SkipStartForm();
        } catch (const std::exception& E) {
            ShowDesktopMessage(QString::fromUtf8(E.what()), mtError);
        }
        FTree->blockSignals(false);
        FTree->expandAll();
        FitTreeColumn();
    }
    pgMain->setCurrentIndex(0);
    // Setting an index that is already current emits no signal, so the page change is reported by
    // hand.
    ActivePageChanged(0);
}

TOLMMainForm::~TOLMMainForm()
{
    // An archive still being read is dropped when its thread ends.
    for (QThread* T : FOpening) {
        // The finished handler normally deletes the thread and adds the archive. It is cut off
        // first, so the thread has to be waited for and deleted here, and nothing is added to a
        // window that is going away.
        T->disconnect(this);
        T->wait();
        delete T;
    }
    FOpening.clear();
    // Everything that may hold an archive item (the lists, the preview)
    // goes before the archives close.
    ShowMessage(nullptr);
    for (TOLMBrowseFrame* F : FFrames)
        if (F && F->OLMStore()) F->OLMStore()->LoadFolder(nullptr);
    // Left to the base class, the frames would go only after this class's members, FArchives among
    // them, had been destroyed.
    delete takeCentralWidget();
    FInfoFrame = nullptr;
    for (TOLMBrowseFrame*& F : FFrames) F = nullptr;
}

void TOLMMainForm::TranslateTexts()
{
    TMailMainForm::TranslateTexts();
    const QString Captions[3] = {tr("Mails"), tr("Contacts"), tr("Calendar")};
    for (int i = 0; i < 3 && i < pgMain->count(); ++i) pgMain->setTabText(i, Captions[i]);
    miAddFile->setText(tr("Open OLM file..."));
    // Null during the call from FormCreate, because the button is made after it.
    if (bNAddFile) bNAddFile->setText(tr("Add file"));
}

TBrowseFrame* TOLMMainForm::BrowseFrame()
{
    const int I = pgMain->currentIndex();
    return I >= 0 && I < 3 ? FFrames[I] : nullptr;
}

std::vector<TMailBrowseFrame*> TOLMMainForm::MailFrames()
{
    return {FFrames[0], FFrames[1], FFrames[2]};
}

TOLMFolder* TOLMMainForm::NodeFolder(QTreeWidgetItem* Node)
{
    // MakeFolderNode stores the folder's address as an integer under Qt::UserRole. A null node
    // gives null, and so does a node without that data, since the missing value converts to 0.
    return Node ? reinterpret_cast<TOLMFolder*>(Node->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void* TOLMMainForm::NodeData(QTreeWidgetItem* Node)
{
    return NodeFolder(Node);
}

QString TOLMMainForm::FolderCaption(QTreeWidgetItem* Node)
{
    TOLMFolder* F = NodeFolder(Node);
    return F ? F->Caption() : QString();
}

bool TOLMMainForm::FolderHasItems(QTreeWidgetItem* Node)
{
    TOLMFolder* F = NodeFolder(Node);
    return F && F->ItemCount() > 0;
}

void TOLMMainForm::AddFolderItems(TFileList& List, const QString& FolderPath, QTreeWidgetItem* Node)
{
    TOLMFolder* F = NodeFolder(Node);
    if (!F) return;
    // The run finds the folder of each entry by its path, as it does for a
    // folder named on the command line (a PST run files sent mail as sent).
    if (TMailProjectData* P = MailProjectData(); P && P->MailFolderInfo())
        P->MailFolderInfo()->Add(FolderPath, std::make_shared<OLMMailMsg::TOLMMailFolder>(F));
    // Contact and calendar folders know their real count once read.
    if (dynamic_cast<TOLMXMLFolder*>(F)) F->Load();
    const int Count = F->ItemCount();
    for (int i = 0; i < Count; ++i) {
        auto* Info = new TFileListInfo;
        Info->Data = CreateOLMMessageData(F, i);
        // Nothing is put between path and number, so the path must bring its own delimiter: "A\"
        // with three items gives "A\0", "A\1" and "A\2".
        const int Idx = List.Add(FolderPath + QString::number(i));
        List.SetInfo(Idx, QStringLiteral("mail"), Info);
    }
}

QTreeWidgetItem* TOLMMainForm::MakeFolderNode(TOLMFolder* Folder, bool bRoot)
{
    auto* Item = new QTreeWidgetItem;
    Item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Folder)));
    QString Caption = Folder->Caption();
    // The root is labelled with the archive's file name without its folder, "/home/u/Old.olm" as
    // "Old.olm", since several archives can stand side by side in the tree.
    if (bRoot && Folder->Owner()) Caption = QFileInfo(Folder->Owner()->FileName()).fileName();
    Item->setText(0, Caption);
    Item->setToolTip(0, Caption);
    Item->setIcon(0, bRoot ? FArchiveIcon : FFolderIcon);
    if (FUseTreeCheckboxes) {
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(0, Qt::Unchecked);
    }
    QList<QTreeWidgetItem*> Children;
    Children.reserve(Folder->FolderCount());
    for (int i = 0; i < Folder->FolderCount(); ++i) Children.append(MakeFolderNode(Folder->GetFolder(i), false));
    Item->addChildren(Children);
    return Item;
}

QTreeWidgetItem* TOLMMainForm::AddArchive(std::unique_ptr<TOLMFile> File)
{
    // The archive's folders and items show where the start card stood.
    CloseStartForm();
    QTreeWidgetItem* Root = MakeFolderNode(File->Root(), true);
    FTree->blockSignals(true);
    FTree->addTopLevelItem(Root);
    FTree->blockSignals(false);
    // Moving the pointer leaves the archive object where it is, so the addresses in the nodes stay
    // valid. The root is focused only after this, with signals on again, so that FocusFolder runs
    // for an archive that is already kept.
    FArchives.push_back(std::move(File));
    FTree->setCurrentItem(Root);
    FTree->expandRecursively(FTree->model()->index(FTree->indexOfTopLevelItem(Root), 0));
    FitTreeColumn();
    return Root;
}

QTreeWidgetItem* TOLMMainForm::OpenArchive(const QString& FileName)
{
    // A failing constructor raises before AddArchive is entered, so the start card and the tree
    // stay as they were.
    return AddArchive(std::make_unique<TOLMFile>(FileName));
}

void TOLMMainForm::BeginOpenArchive(const QString& FileName, const QString& FolderPath)
{
    struct TOpened {
        std::unique_ptr<TOLMFile> File;
        QString Error;
    };
    // The worker writes this record and the window reads it after the thread has finished, so no
    // lock is needed. Both closures share it, and it goes with the last of them.
    auto Opened = std::make_shared<TOpened>();
    CloseStartForm();
    // Reading the archive's directory takes seconds on large archives: it
    // must not hold the window.
    QThread* T = QThread::create([Opened, FileName] {
        try {
            Opened->File = std::make_unique<TOLMFile>(FileName);
        } catch (const std::exception& E) {
            // What the window says, then the reader's own words.
            Opened->Error = tr("Can not open %1").arg(FileName) + QLatin1Char('\n') + QString::fromUtf8(E.what());
        } catch (...) {
            Opened->Error = tr("Can not open %1").arg(FileName);
        }
    });
    FOpening.push_back(T);
    TOLMBrowseFrame* Busy = MailFrame();
    Busy->BeginBusy();
    connect(T, &QThread::finished, this, [this, T, Opened, Busy, FolderPath] {
        FOpening.erase(std::find(FOpening.begin(), FOpening.end(), T));
        // The finished signal is emitted while the thread is still winding down; waiting lets it
        // end before its object is deleted.
        T->wait();
        delete T;
        Busy->EndBusy();
        if (!Opened->File) {
            ShowDesktopMessage(Opened->Error, mtError);
            return;
        }
        QTreeWidgetItem* Root = AddArchive(std::move(Opened->File));
        if (!FolderPath.isEmpty()) FocusFolderPath(Root, FolderPath);
    }, Qt::QueuedConnection);
    // Started last, when FOpening already holds the thread and the handler is connected, so that
    // even a very short read is noticed.
    T->start();
}

void TOLMMainForm::FocusFolderPath(QTreeWidgetItem* Root, const QString& FolderPath)
{
    std::vector<QTreeWidgetItem*> Nodes{Root};
    while (!Nodes.empty()) {
        QTreeWidgetItem* N = Nodes.back();
        Nodes.pop_back();
        if (TOLMFolder* F = NodeFolder(N); F && F->Path() == FolderPath) {
            FTree->setCurrentItem(N);
            return;
        }
        // Children go onto the stack in reverse, so the search visits the tree from top to bottom:
        // for children A and B, B is pushed first and A is taken first. The first folder with the
        // path wins.
        for (int i = N->childCount() - 1; i >= 0; --i) Nodes.push_back(N->child(i));
    }
    FTree->setCurrentItem(Root);
}

bool TOLMMainForm::FillFavorite(IXMLNode& Node)
{
    QTreeWidgetItem* Current = FTree->currentItem();
    TOLMFolder* Folder = NodeFolder(Current);
    if (!Folder || !Folder->Owner()) return false;
    const QString Archive = Folder->Owner()->FileName();
    const QString Name = QFileInfo(Archive).fileName();
    // A subfolder is captioned with its archive, as in "Inbox (Old.olm)"; a root, which has no
    // parent, with the file name alone.
    Node.SetValues(QStringLiteral("caption"), Folder->Parent() ? Folder->Caption() + QStringLiteral(" (") + Name + QLatin1Char(')') : Name);
    Node.SetValues(QStringLiteral("path"), QFileInfo(Archive).absoluteFilePath());
    Node.SetValues(QStringLiteral("folder"), Folder->Path());
    return true;
}

void TOLMMainForm::OpenFavorite(const std::shared_ptr<IXMLNode>& Node)
{
    const QString Archive = Node->GetValues(QStringLiteral("path"));
    const QString Folder = Node->GetValues(QStringLiteral("folder"));
    if (Archive.isEmpty()) return;
    // An archive open already shows the folder at once.
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* Root = FTree->topLevelItem(i);
        TOLMFolder* F = NodeFolder(Root);
        if (F && F->Owner() && QFileInfo(F->Owner()->FileName()).absoluteFilePath() == QFileInfo(Archive).absoluteFilePath()) {
            FocusFolderPath(Root, Folder);
            return;
        }
    }
    BeginOpenArchive(Archive, Folder);
}

void TOLMMainForm::AddFileClick()
{
    const QString FileName = QFileDialog::getOpenFileName(this, tr("Open OLM file"), QString(),
                                                          tr("OLM files") + QStringLiteral(" (*.olm);;") + tr("Any file") +
                                                              QStringLiteral(" (*)"));
    if (!FileName.isEmpty()) BeginOpenArchive(FileName);
}

void TOLMMainForm::FocusFolder(QTreeWidgetItem* Node)
{
    TOLMFolder* Folder = NodeFolder(Node);
    if (!Folder) return;
    // A folder that is none of the three kinds below is shown on the page that is current.
    int Page = pgMain->currentIndex();
    if (dynamic_cast<TOLMContactFolder*>(Folder)) Page = 1;
    else if (dynamic_cast<TOLMCalendarFolder*>(Folder)) Page = 2;
    else if (dynamic_cast<OLMMsg::TOLMMailFolder*>(Folder)) Page = 0;
    if (Page != pgMain->currentIndex()) pgMain->setCurrentIndex(Page);
    try {
        FFrames[Page]->Navigate(Folder);
    } catch (const std::exception& E) {
        ShowDesktopMessage(QString::fromUtf8(E.what()), mtError);
    }
    // Reached after a failed Navigate too, since the error is caught above. Node can't be null
    // here: NodeFolder would have given null and ended the method.
    FFrames[Page]->DisableCheckBoxes(Node->checkState(0) == Qt::Checked);
}
