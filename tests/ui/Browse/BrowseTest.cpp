// The browse views: the list over a record store (sorting, grouping, manual
// order, check boxes), check marks kept in step between views, the mail
// list's search, filter, check commands and the file list it gives a
// conversion, and its saved columns.
#include "../UITestEnv.h"

#include "Common/FileList.h"
#include "Common/XMLIni.h"
#include "Converter/Mail/MailIntf.h"
#include "ui/Browse/FileViewTree.h"
#include "ui/Browse/MailFilterDlg.h"
#include "ui/Browse/MailFilterProp.h"
#include "ui/Browse/frMailBrowse.h"
#include "tests/ui/UITestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QThread>
#include <QToolBar>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest/QTest>

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

// A store of names, folders and groups.
class TTestStore : public TDataStore {
public:
    using TDataStore::TDataStore;
    QString MainField() const override { return QStringLiteral("Name"); }
    TField* IDField() const override { return FindField(QStringLiteral("Name")); }
    QString GroupField() const override { return FGroup; }
    void RequestFileInfo(TFileIDList&) override {}
    std::unique_ptr<TObject> MakeFileInfo(const QVariant&, int) override { return nullptr; }
    void WriteFileInfo(TObject*, int) override {}
    QString FGroup;

    int Add(const QString& Name, const QString& Group = QString(), bool Folder = false)
    {
        return AppendRow([&] {
            SetFieldValue(QStringLiteral("Name"), Name);
            SetFieldValue(QStringLiteral("Kind"), Group);
            fieldIsFolder()->SetValue(Folder);
        });
    }

protected:
    void CreateFields() override
    {
        TDataStore::CreateFields();
        AddField(QStringLiteral("Name"), ftWideString, true, 255);
        AddField(QStringLiteral("Kind"), ftWideString, true, 64);
    }
};

// Lets a store field be a list column and shows it.
void ShowField(TField* Field)
{
    Field->Visible = true;
    SetStoreFieldVisible(*Field, true);
}

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureUIEnvironment(); }
};

QStringList Shown(const TFileViewTree& View)
{
    QStringList Out;
    for (PFileViewData N : View.Nodes())
        if (!N->Hidden) Out << View.model()->data(View.IndexOf(N, View.MainColumn())).toString();
    return Out;
}

TEST_F(BrowseTest, ListSortsNaturallyWithFoldersFirst)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t1"));
    for (const char* N : {"report 10", "report 2", "Alpha", "report 1"}) Store->Add(QString::fromLatin1(N));
    Store->Add(QStringLiteral("zeta folder"), QString(), true);
    TFileViewTree View;
    View.SetStore(Store.get());
    View.LoadData(0);
    EXPECT_FALSE(View.rootIsDecorated());  // no group field: a flat list
    EXPECT_EQ(Shown(View), (QStringList{"zeta folder", "Alpha", "report 1", "report 2", "report 10"}));
    View.SortBy(View.MainColumn(), Qt::DescendingOrder);
    EXPECT_EQ(Shown(View).first(), QStringLiteral("report 10"));
}

TEST_F(BrowseTest, GroupsLeaveFoldersAtTopAndFollowUpdates)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t2"));
    Store->FGroup = QStringLiteral("Kind");
    const int A = Store->Add(QStringLiteral("a"), QStringLiteral("work"));
    Store->Add(QStringLiteral("b"), QStringLiteral("home"));
    Store->Add(QStringLiteral("dir"), QStringLiteral("work"), true);
    Store->Add(QStringLiteral("c"), QString());
    TFileViewTree View;
    View.SetStore(Store.get());
    View.LoadData(0);
    std::vector<QString> Top;
    for (PFileViewData N : View.Nodes())
        if (N->Parent && !N->Parent->Parent) Top.push_back(N->Role == firGroup ? N->Text : Store->DisplayText(N->RecNo, QStringLiteral("Name")));
    // The folder and the row without group stay at the top level.
    EXPECT_EQ(Top, (std::vector<QString>{"dir", "c", "home", "work"}));

    // Moving the only row of "work" to "home" drops the empty group.
    Store->SetValue(A, QStringLiteral("Kind"), QStringLiteral("home"));
    PFileViewData N = View.UpdateRecord(A);
    ASSERT_TRUE(N);
    EXPECT_EQ(N->Parent->Text, QStringLiteral("home"));
    for (PFileViewData X : View.Nodes()) EXPECT_NE(X->Text, QStringLiteral("work"));
}

TEST_F(BrowseTest, ManualOrderMovesAndDrops)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t3"));
    for (const char* N : {"one", "two", "three", "four", "five"}) Store->Add(QString::fromLatin1(N));
    ShowField(Store->FindField(QStringLiteral("OrderID")));
    TFileViewTree View;
    View.FilterVisible = true;
    View.SetStore(Store.get());
    View.LoadData(0);
    auto Names = [&] {
        QStringList Out;
        for (PFileViewData N : View.Nodes())
            if (N->RecNo > 0) Out << Store->DisplayText(N->RecNo, QStringLiteral("Name"));
        return Out;
    };
    ASSERT_EQ(Names(), (QStringList{"one", "two", "three", "four", "five"}));
    View.Move(View.Find(1), true);   // first row up: nothing
    View.Move(View.Find(5), false);  // last row down, the filter note below: nothing
    EXPECT_EQ(Names(), (QStringList{"one", "two", "three", "four", "five"}));
    View.Move(View.Find(2), false);
    EXPECT_EQ(Names(), (QStringList{"one", "three", "two", "four", "five"}));
    // Dropping "one" and "five" on the third row.
    View.ProcessDragDrop({View.Find(1), View.Find(5)}, View.Nodes()[2]);
    EXPECT_EQ(Names(), (QStringList{"three", "two", "one", "five", "four"}));
    EXPECT_EQ(View.Nodes().back()->Role, firFilter);
}

// What the view's drag of some rows carries, dropped on a row of a view.
void DropRows(TFileViewTree& Source, const std::vector<PFileViewData>& Rows, TFileViewTree& Target, PFileViewData On)
{
    QModelIndexList Indexes;
    for (PFileViewData N : Rows) Indexes << Source.IndexOf(N);
    std::unique_ptr<QMimeData> Data(Source.model()->mimeData(Indexes));
    Target.DropRows(Data.get(), Target.visualRect(Target.IndexOf(On)).center());
}

TEST_F(BrowseTest, DraggedRowsLandAfterTheRowTheyAreDroppedOn)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t5"));
    for (const char* N : {"one", "two", "three", "four", "five"}) Store->Add(QString::fromLatin1(N));
    ShowField(Store->FindField(QStringLiteral("OrderID")));
    TFileViewTree View, Other;
    View.resize(400, 300);
    View.SetStore(Store.get());
    View.LoadData(0);
    Other.SetStore(Store.get());
    Other.LoadData(0);
    auto Names = [&] {
        QStringList Out;
        for (PFileViewData N : View.Nodes()) Out << Store->DisplayText(N->RecNo, QStringLiteral("Name"));
        return Out;
    };
    // Off, rows can't be picked up.
    EXPECT_FALSE(View.model()->flags(View.IndexOf(View.Find(1))) & Qt::ItemIsDragEnabled);
    View.SetDragReorder(true);
    EXPECT_TRUE(View.dragEnabled());
    EXPECT_TRUE(View.model()->flags(View.IndexOf(View.Find(1))) & Qt::ItemIsDragEnabled);
    DropRows(View, {View.Find(1), View.Find(5)}, View, View.Nodes()[2]);
    EXPECT_EQ(Names(), (QStringList{"two", "three", "one", "five", "four"}));
    // Rows dragged out of another list are not taken.
    Other.SetDragReorder(true);
    DropRows(Other, {Other.Find(2)}, View, View.Nodes()[4]);
    EXPECT_EQ(Names(), (QStringList{"two", "three", "one", "five", "four"}));
}

TEST_F(BrowseTest, FontSizeScalesColumnsAndSetsRowAndHeaderHeights)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t6"));
    Store->Add(QStringLiteral("one"), QStringLiteral("a"));
    TFileViewTree View;
    View.resize(500, 300);
    View.FilterVisible = true;
    View.SetFilterCaption(QStringLiteral("<some files are filtered,\ndouble click to show them>"));
    QFont F = View.font();
    F.setPointSize(10);
    View.setFont(F);
    View.SetStore(Store.get());
    View.LoadData(0);
    View.header()->setStretchLastSection(false);
    View.setColumnWidth(0, 100);
    View.setColumnWidth(1, 60);
    View.SetFontSize(20);
    const int Height = std::max(22, QFontMetrics(View.font()).height() + 6);
    EXPECT_EQ(View.font().pointSize(), 20);
    EXPECT_EQ(View.header()->font().pointSize(), 20);
    EXPECT_EQ(View.DefaultNodeHeight(), Height);
    EXPECT_EQ(View.header()->height(), Height);
    EXPECT_EQ(View.columnWidth(0), 200);
    EXPECT_EQ(View.columnWidth(1), 120);
    View.doItemsLayout();
    EXPECT_EQ(View.visualRect(View.IndexOf(View.Find(1))).height(), Height);
    // The note of two lines is two rows high, across the list.
    PFileViewData Note = View.Nodes().back();
    ASSERT_EQ(Note->Role, firFilter);
    EXPECT_EQ(View.visualRect(View.IndexOf(Note)).height(), 2 * Height);
    EXPECT_TRUE(View.isFirstColumnSpanned(View.IndexOf(Note).row(), QModelIndex()));
}

TEST_F(BrowseTest, HeaderCheckBoxKeepsTheMainColumnInPlace)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t7"));
    Store->Add(QStringLiteral("one"), QStringLiteral("a"));
    TFileViewTree View;
    View.resize(200, 200);
    View.SetStore(Store.get());
    View.LoadData(0);
    View.header()->setStretchLastSection(false);
    View.setColumnWidth(0, 150);
    View.setColumnWidth(1, 400);
    View.show();
    ASSERT_EQ(View.MainColumn(), 0);
    EXPECT_FALSE(View.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull()) << "a header check box";
    QTest::mouseClick(View.header()->viewport(), Qt::LeftButton, {}, QPoint(8, View.header()->height() / 2));
    EXPECT_TRUE(View.MainColumnFixed());
    // Scrolled sideways, the left edge still shows the main column.
    View.horizontalScrollBar()->setValue(120);
    ASSERT_GT(View.horizontalScrollBar()->value(), 0);
    const QModelIndex Row = View.IndexOf(View.Find(1));
    EXPECT_EQ(View.indexAt(QPoint(10, View.visualRect(Row).center().y())).column(), 0);
    EXPECT_EQ(View.visualRect(Row).left(), 0);
    View.horizontalScrollBar()->setValue(0);
    QTest::mouseClick(View.header()->viewport(), Qt::LeftButton, {}, QPoint(8, View.header()->height() / 2));
    EXPECT_FALSE(View.MainColumnFixed());
    // A click elsewhere on the caption sorts, it does not fix.
    QTest::mouseClick(View.header()->viewport(), Qt::LeftButton, {}, QPoint(100, View.header()->height() / 2));
    EXPECT_FALSE(View.MainColumnFixed());
    EXPECT_EQ(View.SortOrder(), Qt::DescendingOrder);
}

TEST_F(BrowseTest, LeftAndRightMoveTheFocusedColumnPastEmptyCells)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t8"));
    const int A = Store->Add(QStringLiteral("one"), QString());
    Store->Add(QStringLiteral("two"), QStringLiteral("b"));
    ShowField(Store->FindField(QStringLiteral("OrderID")));
    TFileViewTree View;
    View.SetStore(Store.get());
    View.LoadData(0);
    const int Name = View.ColByName(QStringLiteral("Name")), Kind = View.ColByName(QStringLiteral("Kind")),
              OrderCol = View.ColByName(QStringLiteral("OrderID"));
    // The order first, the name, then the kind (which "one" leaves empty).
    View.header()->moveSection(View.header()->visualIndex(OrderCol), 2);
    ASSERT_EQ(View.header()->logicalIndex(0), Name);
    ASSERT_EQ(View.header()->logicalIndex(1), Kind);
    ASSERT_EQ(View.header()->logicalIndex(2), OrderCol);
    View.SetFocusedNode(View.Find(A));
    EXPECT_EQ(View.FocusedColumn(), Name);
    // "one" has no kind: Right goes past it to the order.
    QTest::keyClick(&View, Qt::Key_Right);
    EXPECT_EQ(View.FocusedColumn(), OrderCol);
    QTest::keyClick(&View, Qt::Key_Right);
    EXPECT_EQ(View.FocusedColumn(), OrderCol);
    QTest::keyClick(&View, Qt::Key_Left);
    EXPECT_EQ(View.FocusedColumn(), Name);
    EXPECT_EQ(View.FocusedNode(), View.Find(A)) << "the row stays";
}

TEST_F(BrowseTest, OwnerRowGetsItsRowsAgainWhenItChanges)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t9"));
    Store->FGroup = QStringLiteral("Kind");
    const int Owner = Store->Add(QStringLiteral("letter"), QStringLiteral("mail"));
    TFileViewTree View;
    View.SetStore(Store.get());
    View.LoadData(0);
    // Rows of the owner arrive later.
    for (const char* N : {"scan.pdf", "photo.jpg"}) {
        const int R = Store->Add(QString::fromLatin1(N), QStringLiteral("mail"));
        Store->SetValue(R, QStringLiteral("OwnerID"), Owner);
    }
    Store->SetValue(Owner, QStringLiteral("IsOwner"), true);
    PFileViewData Node = View.UpdateRecord(Owner);
    ASSERT_TRUE(Node);
    QStringList Children;
    for (const auto& C : Node->Children) Children << Store->DisplayText(C->RecNo, QStringLiteral("Name"));
    Children.sort();
    EXPECT_EQ(Children, (QStringList{"photo.jpg", "scan.pdf"}));
    EXPECT_TRUE(View.isExpanded(View.IndexOf(Node)));
    // Again: the same rows, once each.
    View.UpdateRecord(Owner);
    EXPECT_EQ(View.Find(Owner)->Children.size(), 2u);
}

TEST_F(BrowseTest, FolderRowsWithoutCheckBoxesWhenAsked)
{
    auto Store = TDataStore::Create<TTestStore>(QStringLiteral("t4"));
    Store->Add(QStringLiteral("dir"), QString(), true);
    Store->Add(QStringLiteral("file"));
    TFileViewTree View;
    View.CheckFolders = false;
    View.SetStore(Store.get());
    View.LoadData(0);
    EXPECT_FALSE(View.Find(1)->HasCheckBox);
    EXPECT_TRUE(View.Find(2)->HasCheckBox);
}

// ---------------------------------------------------------------------------
// The mail list

struct TTestListData {
    int Index;
};

class TTestMailFrame : public TMailBrowseFrame {
public:
    IMailMessagePtr GetMessage(int) override { return nullptr; }
    void* GetListData(int RecNo) override
    {
        auto* D = static_cast<TTestListData*>(std::malloc(sizeof(TTestListData)));
        D->Index = FStore->Value(RecNo, QStringLiteral("NN")).toInt();
        return D;
    }
    bool SameListData(int RecNo, const void* Data) override
    {
        return Data && static_cast<const TTestListData*>(Data)->Index == FStore->Value(RecNo, QStringLiteral("NN")).toInt();
    }
    QString CurrentFolder() override { return QStringLiteral("Inbox\\"); }
};

// A mail store whose details come from a table.
class TTestMailStore : public TMailDataStore {
public:
    using TMailDataStore::TMailDataStore;
    // The worker reads Rows.
    ~TTestMailStore() override { StopUpdate(); }
    struct TRow {
        QString Sender, Subject;
        TDateTime Date;
    };
    std::vector<TRow> Rows;
    struct TInfo : TObject {
        TRow Row;
    };
    // Details made off the window's thread.
    std::atomic<int> OnWorker{0};
    std::unique_ptr<TObject> MakeFileInfo(const QVariant& ID, int) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++OnWorker;
        auto I = std::make_unique<TInfo>();
        I->Row = Rows.at(size_t(ID.toInt()));
        return I;
    }
    void WriteFileInfo(TObject* Info, int) override
    {
        const auto& R = static_cast<TInfo*>(Info)->Row;
        SetFieldValue(QStringLiteral("Sender"), R.Sender);
        SetFieldValue(QStringLiteral("Subject"), R.Subject);
        SetFieldValue(QStringLiteral("DateClientSubmit"), R.Date);
    }
    QString MessageFileName(int RecNo) override { return QStringLiteral(" ") + DisplayText(RecNo, QStringLiteral("Subject")) + QStringLiteral("/x "); }
};

class MailFrameTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        Store = TDataStore::Create<TTestMailStore>(QStringLiteral("testmail"));
        Store->Rows = {{"Ann Lee", "Budget plan", 46000.5},
                       {"Bob Stone", "lunch on friday", 46001.4},
                       {"Cid Roe", "Quarterly BUDGET", 46002.1},
                       {"dan kim", "Holiday", 46002.9}};
        Store->LoadMessages(int(Store->Rows.size()));
        for (int r = 1; r <= Store->RecordCount(); ++r) {
            Store->Locate(r);
            Store->EnsureData();
        }
        Frame = std::make_unique<TTestMailFrame>();
        Frame->SetStore(Store.get());
        Frame->View()->LoadData(0);
    }
    QStringList Visible()
    {
        QStringList Out;
        for (PFileViewData N : Frame->View()->Nodes())
            if (!N->Hidden) Out << Store->DisplayText(N->RecNo, QStringLiteral("Subject"));
        return Out;
    }
    // The frame shown, for the mouse and the keys; its rows in list order.
    void ShowFrame()
    {
        Frame->resize(900, 400);
        Frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
        Rows.clear();
        for (PFileViewData N : Frame->View()->Nodes())
            if (N->RecNo > 0) Rows.push_back(N);
        ASSERT_EQ(Rows.size(), 4u);
        // A point of a row away from its check box.
        ASSERT_NE(Frame->View()->ColByName(QStringLiteral("Sender")), Frame->View()->MainColumn());
    }
    QPoint At(int Row) const
    {
        TFileViewTree* View = Frame->View();
        return View->visualRect(View->IndexOf(Rows[size_t(Row)], View->ColByName(QStringLiteral("Sender")))).center();
    }
    void Click(int Row, Qt::KeyboardModifiers Keys = {})
    {
        QTest::mouseClick(Frame->View()->viewport(), Qt::LeftButton, Keys, At(Row));
    }
    // The rows checked, by their places in the list.
    QList<int> Checked() const
    {
        QList<int> Out;
        for (int r = 0; r < int(Rows.size()); ++r)
            if (Rows[size_t(r)]->Check == Qt::Checked) Out << r;
        return Out;
    }
    // The row menu of a row, opened by the right button, and its item chosen.
    void Menu(int Row, const char* Item)
    {
        const std::shared_ptr<QStringList> Seen = ChooseWhenMenu(QLatin1String(Item));
        RightClick(Frame->View()->viewport(), At(Row));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Seen->isEmpty(); }, 30000));
        EXPECT_TRUE(Seen->contains(QLatin1String(Item))) << Seen->join(QLatin1Char('|')).toStdString();
    }
    std::unique_ptr<TTestMailStore> Store;
    std::unique_ptr<TTestMailFrame> Frame;
    std::vector<PFileViewData> Rows;
};

TEST_F(MailFrameTest, CheckedRowsFillTheFileList)
{
    Frame->CheckRange(1, 2, true);  // rows 2 and 3 (numbers from 0)
    TFileList List;
    Frame->PopulateList(List);
    ASSERT_EQ(List.Count(), 2);
    // Trimmed readable names made safe (no "/").
    EXPECT_FALSE(List.GetFile(0).contains(QLatin1Char('/')));
    EXPECT_TRUE(List.GetFile(0).startsWith(QStringLiteral("lunch on friday")));
    EXPECT_TRUE(List.GetFile(1).startsWith(QStringLiteral("Quarterly BUDGET")));
    auto* Info = static_cast<TFileListInfo*>(List.GetInfo(1, QStringLiteral("mail")));
    ASSERT_TRUE(Info && Info->Data);
    EXPECT_EQ(static_cast<TTestListData*>(Info->Data)->Index, 2);
}

TEST_F(MailFrameTest, NothingCheckedTakesTheFocusedRowOnly)
{
    Frame->View()->SetFocusedNode(Frame->View()->Find(4));
    TFileList List;
    Frame->PopulateList(List);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_TRUE(List.GetFile(0).startsWith(QStringLiteral("Holiday")));
    Frame->View()->SetFocusedNode(nullptr);
    TFileList Empty;
    Frame->PopulateList(Empty);
    EXPECT_EQ(Empty.Count(), 0);
}

TEST_F(MailFrameTest, ChecksGatheredOverSearchesAllGoIntoTheList)
{
    auto Search = [this](const char* Text) {
        Frame->SearchBox()->setText(QLatin1String(Text));
        Frame->Refilter();
    };
    auto Listed = [this] {
        TFileList List;
        Frame->PopulateList(List);
        QStringList Names;
        for (int i = 0; i < List.Count(); ++i) Names << List.GetFile(i).chopped(2);  // named "<subject>_x"
        return Names;
    };
    // "Check All" reaches the rows shown; hidden rows keep their checks.
    Search("BUDGET");
    Frame->CheckAll(true);
    Search("lunch");
    Frame->CheckAll(true);
    EXPECT_EQ(Visible(), QStringList{"lunch on friday"});
    // Every checked row goes in, in list order, hidden or not.
    EXPECT_EQ(Listed(), (QStringList{"Budget plan", "lunch on friday", "Quarterly BUDGET"}));
    Frame->SearchBox()->clear();
    Frame->Filter().Add(QStringLiteral("Sender"), mcContains, QStringLiteral("zed, KIM"));
    Frame->Refilter();
    EXPECT_EQ(Visible(), QStringList{"Holiday"});
    Frame->CheckAll(true);
    EXPECT_EQ(Listed(), (QStringList{"Budget plan", "lunch on friday", "Quarterly BUDGET", "Holiday"}));
    // "Uncheck all" reaches the rows shown only.
    Frame->Filter().Clear();
    Search("BUDGET");
    Frame->CheckAll(false);
    EXPECT_EQ(Listed(), (QStringList{"lunch on friday", "Holiday"}));
    Search("");
    EXPECT_EQ(Listed(), (QStringList{"lunch on friday", "Holiday"}));
}

TEST_F(MailFrameTest, CheckRangeReachesTheFirstRow)
{
    // Nothing focused: the dialog proposes the first row, number 0, to the
    // last row's number, and takes them.
    Frame->View()->SetFocusedNode(nullptr);
    int Proposed = -1, ProposedTo = -1;
    QTimer::singleShot(0, [&] {
        auto* D = qobject_cast<TCheckRangeDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(D);
        Proposed = D->edFrom->value();
        ProposedTo = D->edTo->value();
        D->edFrom->setValue(0);
        D->edTo->setValue(1);
        D->accept();
    });
    Frame->miCheckRange->trigger();
    EXPECT_EQ(Proposed, 0);
    EXPECT_EQ(ProposedTo, int(Frame->View()->Nodes().size()) - 1);
    QStringList Checked;
    for (PFileViewData N : Frame->View()->Nodes())
        if (N->Check == Qt::Checked) Checked << Store->DisplayText(N->RecNo, QStringLiteral("Subject"));
    EXPECT_EQ(Checked, (QStringList{"Budget plan", "lunch on friday"}));
}

// A date column shows whole dates however it comes to its width: a column
// shown at the header's default width, a width loaded or dragged narrower,
// a larger font.
TEST_F(MailFrameTest, DateColumnsAreNeverNarrowerThanAWholeDate)
{
    TFileViewTree* View = Frame->View();
    View->resize(900, 300);
    View->show();
    const int Date = View->ColByName(QStringLiteral("DateClientSubmit"));
    ASSERT_GE(Date, 0);
    // The widest date as drawn, in bold as new rows are, with the cell's margins.
    auto Whole = [View] {
        QFont Bold = View->font();
        Bold.setBold(true);
        return QFontMetrics(Bold).horizontalAdvance(QStringLiteral("2025-12-31 23:59")) + 8;
    };
    View->setColumnHidden(Date, true);
    View->setColumnWidth(Date, View->header()->defaultSectionSize());
    View->setColumnHidden(Date, false);
    EXPECT_GE(View->columnWidth(Date), Whole()) << "shown";
    View->setColumnWidth(Date, 40);
    EXPECT_GE(View->columnWidth(Date), Whole()) << "narrowed";
    QFont Larger = View->font();
    Larger.setPointSize(Larger.pointSize() + 6);
    View->setFont(Larger);
    EXPECT_GE(View->columnWidth(Date), Whole()) << "a larger font";
    // Other columns keep the width they are given.
    const int Subject = View->ColByName(QStringLiteral("Subject"));
    View->setColumnWidth(Subject, 70);
    EXPECT_EQ(View->columnWidth(Subject), 70);
}

TEST_F(MailFrameTest, DetailsArriveFromTheWorkerAndAreFiltered)
{
    auto Arriving = TDataStore::Create<TTestMailStore>(QStringLiteral("arriving"));
    Arriving->Rows = Store->Rows;
    TTestMailFrame View;
    View.SetStore(Arriving.get());
    View.SearchBox()->setText(QStringLiteral("budget"));
    Arriving->LoadMessages(int(Arriving->Rows.size()));
    View.View()->LoadData(0);
    View.Refilter();
    auto Loaded = [&] {
        for (int r = 1; r <= Arriving->RecordCount(); ++r)
            if (!Arriving->IsLoaded(r)) return false;
        return true;
    };
    QElapsedTimer Wait;
    Wait.start();
    while (!Loaded() && Wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Arriving->OnWorker.load(), 4);
    // Each row is filtered again as its details arrive.
    QStringList Shown;
    for (PFileViewData N : View.View()->Nodes())
        if (!N->Hidden) Shown << View.View()->model()->data(View.View()->IndexOf(N, View.View()->ColByName(QStringLiteral("Subject")))).toString();
    EXPECT_EQ(Shown, (QStringList{"Budget plan", "Quarterly BUDGET"}));
    View.SetStore(nullptr);
}

TEST_F(MailFrameTest, CheckToHereFromTheFocusedRow)
{
    Frame->View()->SetFocusedNode(Frame->View()->Find(3));
    Frame->CheckToHere(Frame->View()->Find(1));  // a row above the focused one
    TFileList List;
    Frame->PopulateList(List);
    EXPECT_EQ(List.Count(), 3);
}

// The row menu as the mouse reaches it: the right press moves the focus to
// the row before the menu opens. "Check to here" still runs from the row
// focused before; "Check" acts on the selection, checking it when the row
// under the menu is unchecked, else unchecking it.
TEST_F(MailFrameTest, TheRowMenuChecksFromTheRowFocusedBeforeAndTheSelection)
{
    ShowFrame();
    // Rows 2 and 4 selected; the menu of row 4 checks both, that of row 2 unchecks both.
    Click(1);
    Click(3, Qt::ControlModifier);
    Menu(3, "Check");
    EXPECT_EQ(Checked(), (QList<int>{1, 3}));
    Menu(1, "Check");
    EXPECT_EQ(Checked(), QList<int>{});
    // A row not selected: its menu checks that row alone.
    Menu(0, "Check");
    EXPECT_EQ(Checked(), QList<int>{0});

    // Focused on row 3, then the menu of row 1 (above) or row 4 (below).
    for (const int Target : {0, 3}) {
        SCOPED_TRACE(Target);
        Frame->tiUncheckAll->trigger();
        Click(2);
        Menu(Target, "Check to here");
        EXPECT_EQ(Checked(), Target == 0 ? (QList<int>{0, 1, 2}) : (QList<int>{2, 3}));
    }
}

// A selection made with Shift or with Ctrl is checked and unchecked whole,
// whichever of its rows the row menu is opened on, by the toolbar's
// "Uncheck" and by Space, the menu's key.
TEST_F(MailFrameTest, ASelectionIsCheckedWholeFromAnyOfItsRows)
{
    ShowFrame();
    const QList<int> All{0, 1, 2, 3}, None;
    auto* UncheckButton = qobject_cast<QAbstractButton*>(Frame->findChild<QToolBar*>()->widgetForAction(Frame->tiUncheck));
    ASSERT_TRUE(UncheckButton);
    const struct {
        const char* Name;
        std::function<void()> Select;
    } Selections[] = {
        {"Shift", [&] {
             Click(0);
             Click(3, Qt::ShiftModifier);
         }},
        {"Ctrl", [&] {
             Click(0);
             for (int r = 1; r < 4; ++r) Click(r, Qt::ControlModifier);
         }},
        // Selected upwards: the row focused last is the first.
        {"Shift upwards", [&] {
             Click(3);
             Click(0, Qt::ShiftModifier);
         }},
    };
    for (const auto& Selection : Selections) {
        SCOPED_TRACE(Selection.Name);
        for (const int Target : {0, 1, 3}) {
            SCOPED_TRACE(Target);
            Selection.Select();
            Menu(Target, "Check");
            EXPECT_EQ(Checked(), All);
            Menu(Target, "Check");
            EXPECT_EQ(Checked(), None);
            Menu(Target, "Check");
            EXPECT_EQ(Checked(), All);
            QTest::mouseClick(UncheckButton, Qt::LeftButton);
            EXPECT_EQ(Checked(), None);
        }
        // Space checks the selection, and unchecks it again.
        Selection.Select();
        QTest::keyClick(Frame->View(), Qt::Key_Space);
        EXPECT_EQ(Checked(), All);
        QTest::keyClick(Frame->View(), Qt::Key_Space);
        EXPECT_EQ(Checked(), None);
    }
    // A range that starts after the first row: the rest stays unchecked.
    Click(1);
    Click(3, Qt::ShiftModifier);
    Menu(2, "Check");
    EXPECT_EQ(Checked(), (QList<int>{1, 2, 3}));
    QTest::keyClick(Frame->View(), Qt::Key_Space);
    EXPECT_EQ(Checked(), None);
}

// Ctrl+A, the key of "Check All", checks the rows shown wherever the focus
// is in the frame, pressed as a person presses it: the list took it for its
// own select-all (every row selected, none checked).
TEST_F(MailFrameTest, CtrlAChecksTheRowsShownWhereverTheFocusIsInTheFrame)
{
    ShowFrame();
    Frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
    const struct {
        const char* Where;
        const char* Search;
        QList<int> Checked;
    } Cases[] = {
        {"the list", "", {0, 1, 2, 3}},
        {"the list", "budget", {0, 2}},
        {"the search box", "budget", {0, 2}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Where) + ", searching \"" + C.Search + "\"");
        Frame->SearchBox()->clear();
        Frame->Refilter();
        Frame->CheckAll(false);
        Frame->SearchBox()->setText(QLatin1String(C.Search));
        Frame->Refilter();
        QWidget* Focus = C.Where == std::string("the list") ? static_cast<QWidget*>(Frame->View()) : Frame->SearchBox();
        Focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([Focus] { return Focus->hasFocus(); }));
        QTest::keyClick(Focus, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(Checked(), C.Checked);
    }
}

TEST_F(MailFrameTest, ChecksReachOtherViewsNotTheSender)
{
    TTestMailFrame Other;
    Other.SetStore(Store.get());
    Other.View()->LoadData(0);
    int OwnChecks = 0;
    Frame->View()->OnChecked = [&](PFileViewData) { ++OwnChecks; };
    Frame->CheckRange(2, 2, true);
    EXPECT_EQ(Other.View()->Find(3)->Check, Qt::Checked);
    EXPECT_EQ(Other.View()->Find(2)->Check, Qt::Unchecked);
    EXPECT_EQ(OwnChecks, 0);
}

TEST_F(MailFrameTest, ColumnsSurviveSaveAndLoad)
{
    TXMLIni Ini{QString()};
    TFileViewTree* V = Frame->View();
    const int Subject = V->ColByName(QStringLiteral("Subject"));
    const int CC = V->ColByName(QStringLiteral("RecipientCC"));
    V->setColumnWidth(Subject, 333);
    V->setColumnHidden(CC, true);
    Frame->Save(Ini);

    TTestMailFrame Again;
    auto Store2 = TDataStore::Create<TTestMailStore>(QStringLiteral("testmail"));
    Again.SetStore(Store2.get());
    Again.Load(Ini);
    EXPECT_EQ(Again.View()->columnWidth(Subject), 333);
    EXPECT_TRUE(Again.View()->isColumnHidden(CC));
    EXPECT_FALSE(Again.View()->isColumnHidden(Subject));
}

// Drags a header caption from one point to another with the mouse.
void DragCaption(QHeaderView* Header, QPoint From, QPoint To)
{
    QWidget* W = Header->viewport();
    QTest::mousePress(W, Qt::LeftButton, {}, From);
    for (int Step = 1; Step <= 8; ++Step) {
        const QPoint At = From + (To - From) * Step / 8;
        QMouseEvent Move(QEvent::MouseMove, At, W->mapToGlobal(At), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &Move);
    }
    QTest::mouseRelease(W, Qt::LeftButton, {}, To);
}

TEST_F(MailFrameTest, ColumnsMoveButNeverInFrontOfTheMainColumn)
{
    TFileViewTree* V = Frame->View();
    QHeaderView* H = V->header();
    Frame->resize(1400, 300);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    const int Main = V->MainColumn();
    ASSERT_EQ(V->ColumnField(Main), QStringLiteral("NN"));
    ASSERT_EQ(H->visualIndex(Main), 0);
    const int Subject = V->ColByName(QStringLiteral("Subject"));
    const int Sender = V->ColByName(QStringLiteral("Sender"));
    auto Middle = [H](int Column) { return QPoint(H->sectionViewportPosition(Column) + H->sectionSize(Column) / 2, H->height() / 2); };

    // With the mouse: the subject goes before the sender ...
    const int SenderAt = H->visualIndex(Sender);
    DragCaption(H, Middle(Subject), Middle(Sender) - QPoint(H->sectionSize(Sender) / 4, 0));
    EXPECT_EQ(H->visualIndex(Subject), SenderAt);
    EXPECT_EQ(H->visualIndex(Main), 0);
    // ... but not before the main column, which does not move itself.
    DragCaption(H, Middle(Sender), QPoint(2, H->height() / 2));
    EXPECT_EQ(H->visualIndex(Main), 0);
    EXPECT_EQ(H->visualIndex(Sender), SenderAt + 1);
    DragCaption(H, Middle(Main), Middle(Sender) + QPoint(H->sectionSize(Sender) / 4, 0));
    EXPECT_EQ(H->visualIndex(Main), 0);
    EXPECT_EQ(H->visualIndex(Sender), SenderAt + 1);

    // Moves made otherwise keep to the same rule.
    struct Case {
        int Column, To, Expected;
    };
    const int Last = H->count() - 1;
    const Case Cases[] = {{Subject, Last, Last}, {Subject, 0, Last}, {Main, 3, 0}, {Sender, 1, 1}};
    for (const Case& C : Cases) {
        H->moveSection(H->visualIndex(C.Column), C.To);
        EXPECT_EQ(H->visualIndex(C.Column), C.Expected) << V->ColumnField(C.Column).toStdString() << " to " << C.To;
        EXPECT_EQ(H->visualIndex(Main), 0);
    }
    // The rows' cells follow their columns.
    const QModelIndex Cell = V->IndexOf(V->Find(1), Subject);
    EXPECT_EQ(V->model()->data(Cell).toString(), QStringLiteral("Budget plan"));
    EXPECT_EQ(V->columnViewportPosition(Subject), H->sectionViewportPosition(Subject));
}

// ---------------------------------------------------------------------------
// Mail filter conditions

TEST(MailFilterTest, DatePeriodsAndWords)
{
    EnsureUIEnvironment();
    auto Store = TDataStore::Create<TTestMailStore>(QStringLiteral("filtered"));
    // 2026-12-14 is a Monday.
    const TDateTime Today = DateTimeUtil::FromQDateTime(QDateTime(QDate(2026, 12, 16), QTime(0, 0)));  // a Wednesday
    const TDateTime Now = Today + 0.5;
    struct Case {
        int Period;
        double Date;
        bool Accepted;
    };
    const Case Cases[] = {
        {dpToday, Today + 9.0 / 24, true},
        {dpToday, Today - 1.0 / 1440, false},
        {dpYesterday, Today - 0.5, true},
        {dpYesterday, Today, false},         // exactly midnight today
        {dpLast7Days, Today - 6.5, true},
        {dpLast7Days, Today - 7.5, false},
        {dpThisWeek, Today - 2 + 0.1, true},  // Monday morning
        {dpThisWeek, Today - 3 + 0.9, false}, // Sunday evening
        {dpLastWeek, Today - 8.5, true},
        {dpLastWeek, Today - 2 + 0.1, false},
    };
    const int R = Store->AppendRow();
    for (const Case& C : Cases) {
        Store->SetValue(R, QStringLiteral("DateClientSubmit"), C.Date);
        TMailFilter F;
        F.Add(QStringLiteral("DateClientSubmit"), mcMore, C.Period);
        EXPECT_EQ(F.AcceptRecord(*Store, R, Now), C.Accepted) << C.Period << " " << C.Date;
    }
    TMailFilter Bad;
    Bad.Add(QStringLiteral("DateClientSubmit"), mcMore, 9);
    EXPECT_THROW(Bad.AcceptRecord(*Store, R, Now), EMailFilterError);

    Store->SetValue(R, QStringLiteral("Sender"), QStringLiteral("Mary SMITH"));
    TMailFilter Words;
    Words.Add(QStringLiteral("Sender"), mcContains, QStringLiteral("jones,smith"));
    EXPECT_TRUE(Words.AcceptRecord(*Store, R, Now));
    TMailFilter Separators;
    Separators.Add(QStringLiteral("Sender"), mcContains, QStringLiteral(" ,; "));
    EXPECT_FALSE(Separators.AcceptRecord(*Store, R, Now));
    EXPECT_TRUE(TMailFilter().AcceptRecord(*Store, R, Now));
}

} // namespace
