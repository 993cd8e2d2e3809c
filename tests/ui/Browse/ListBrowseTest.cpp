// The file-list frame: checked folders enumerated into a conversion's file
// list (subfolders first, natural order, each folder once, ignored
// extensions left out), the focused file alone, restoring the last
// selection, and typing in the list starting a search.
#include "../UITestEnv.h"

#include "Common/FileList.h"
#include "Common/TxmlNode.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/FileEnum.h"
#include "ui/Browse/frListBrowse.h"
#include "ui/Forms/xInfiniteProgress.h"

#include <QDir>
#include <QFile>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Every test starts with its own temporary folder tree and a frame already listing the root of it,
// so a test may check, delete or add files without touching the others.
class ListBrowseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A QWidget cannot be constructed before the application object exists, so the environment
        // is set up ahead of the frame.
        EnsureUIEnvironment();
        FileStoreClass() = DataStoreClassOf<TFileStore>();
        ASSERT_TRUE(Dir.isValid());
        // The names carry the cases: B2 and B10 tell natural order from plain text order, where
        // "B10" sorts first because '1' comes before '2', and the capitals of y.TMP test the
        // filter's "tmp" against another letter case.
        for (const char* F : {"A/x.txt", "A/y.TMP", "A/B10/c.txt", "A/B2/d.txt", "A/B2/e.txt", "top.txt"}) {
            const QString Path = Dir.filePath(QString::fromLatin1(F));
            // QFile::open does not create missing folders. mkpath makes the whole chain and also
            // succeeds when the folder is already there, as it is for the second file in A.
            QDir().mkpath(QFileInfo(Path).path());
            QFile File(Path);
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write("x");
        }
        Frame = std::make_unique<TListBrowseFrame>();
        Frame->Init(nullptr);
        Frame->SetIncludeSubfolders(true);
        Frame->ActiveChanged(true);
        Frame->FolderChanged(Dir.path());
    }
    // Finds a row by its displayed name among the rows of the folder now listed, skipping those
    // without a record (RecNo not above 0). Gives nullptr when there is no match. Look a node up
    // again after FolderChanged instead of keeping the pointer.
    PFileViewData Node(const QString& Name)
    {
        for (PFileViewData N : Frame->View()->Nodes())
            if (N->RecNo > 0 && Frame->Store()->DisplayText(N->RecNo, QStringLiteral("FileName")) == Name) return N;
        return nullptr;
    }
    // Cuts the temporary folder and its slash off the listed paths, so expectations stay
    // independent of where the folder lies: with a root of "/tmp/q", 6 characters, mid(7) turns
    // "/tmp/q/A/x.txt" into "A/x.txt".
    QStringList Names(TFileList& List)
    {
        QStringList Out;
        for (int i = 0; i < List.Count(); ++i) Out << List.GetPath(i).mid(Dir.path().size() + 1);
        return Out;
    }
    QTemporaryDir Dir;
    // Declared after Dir and therefore destroyed before it, so the folder still exists while the
    // frame is torn down.
    std::unique_ptr<TListBrowseFrame> Frame;
};

TEST_F(ListBrowseTest, CheckedFolderGivesSubfoldersFirstInNaturalOrder)
{
    TxmlNode Filter(QStringLiteral("filter"));
    TxmlNode* Item = Filter.Add(QStringLiteral("item"));
    Item->SetValues(QStringLiteral("options"), QStringLiteral("ignore"));
    Item->SetValues(QStringLiteral("ext"), QStringLiteral("tmp"));
    Frame->DefinitionFilter = &Filter;
    ASSERT_TRUE(Node(QStringLiteral("A")));
    Frame->View()->SetCheckState(Node(QStringLiteral("A")), Qt::Checked);
    Frame->View()->SetCheckState(Node(QStringLiteral("top.txt")), Qt::Checked);
    TFileList List;
    Frame->PopulateList(List);
    // Inside A the subfolders come before x.txt, and B2 before B10 since 2 is less than 10.
    // A/y.TMP is dropped by the ignore item, and top.txt was checked on its own.
    EXPECT_EQ(Names(List), (QStringList{"A/B2/d.txt", "A/B2/e.txt", "A/B10/c.txt", "A/x.txt", "top.txt"}));
    EXPECT_EQ(List.BasePath(), Dir.path() + QLatin1Char('/'));
    // The list view itself still shows the ignored file of a folder it lists.
    Frame->FolderChanged(Dir.filePath(QStringLiteral("A")));
    EXPECT_TRUE(Node(QStringLiteral("y.TMP")));
    // "Restore last selection" belongs to the folder of the last conversion.
    EXPECT_FALSE(Frame->miRestoreLast->isEnabled());
    // PopulateList ran while the root was listed, so the action is enabled again on returning
    // there.
    Frame->FolderChanged(Dir.path());
    EXPECT_TRUE(Frame->miRestoreLast->isEnabled());
    Frame->RestoreLastSelection();
    EXPECT_EQ(Node(QStringLiteral("A"))->Check, Qt::Checked);
    EXPECT_EQ(Node(QStringLiteral("top.txt"))->Check, Qt::Checked);
}

TEST_F(ListBrowseTest, DeletingARowAnnouncesItsPath)
{
    QVariant Announced;
    struct TListener : TObject {};
    TListener Listener;
    MessageBus()->Subscribe(QStringLiteral("files.file.delete"),
                            TMessageBusClientEvent(&Listener, [&](TObject*, const QString&, const QVariant& V) { Announced = V; }));
    // Locate takes the full path, and a result above 0 is a usable record number, which Delete
    // then expects.
    const int R = Frame->Store()->Locate(Dir.filePath(QStringLiteral("top.txt")));
    ASSERT_GT(R, 0);
    Frame->Store()->Delete(R);
    MessageBus()->Unsubscribe(static_cast<const void*>(&Listener));
    EXPECT_EQ(Announced.toString(), Dir.filePath(QStringLiteral("top.txt")));
}

// The list shows sizes with the separators of the window's numbers.
TEST_F(ListBrowseTest, SizesShowInTheUsersForm)
{
    QFile Big(Dir.filePath(QStringLiteral("big.txt")));
    ASSERT_TRUE(Big.open(QIODevice::WriteOnly));
    // Five digits are enough to need a group separator, so the two locales below must give
    // different texts.
    Big.write(QByteArray(11003, 'x'));
    // Closing flushes the buffered bytes, so the listing that follows reads the full size from
    // disk.
    Big.close();
    Frame->FolderChanged(Dir.path());
    const PFileViewData N = Node(QStringLiteral("big.txt"));
    ASSERT_TRUE(N);
    const std::pair<const char*, const char*> Cases[] = {{"C", "11,003"}, {"de_DE", "11.003"}};
    for (const auto& [Locale, Text] : Cases) {
        // The default locale is changed after the folder was listed, so the text has to be
        // formatted when DisplayText is called, not stored at listing time.
        QLocale::setDefault(QLocale(QLatin1String(Locale)));
        EXPECT_EQ(Frame->Store()->DisplayText(N->RecNo, QStringLiteral("FileSize")), QLatin1String(Text)) << Locale;
    }
    // The default locale belongs to the whole process and would otherwise stay German for later
    // tests.
    QLocale::setDefault(QLocale::system());
}

TEST_F(ListBrowseTest, FocusedFileAloneWhenNothingIsChecked)
{
    Frame->View()->SetFocusedNode(Node(QStringLiteral("top.txt")));
    TFileList List;
    Frame->PopulateList(List);
    // An assertion that ends the test, because the next line reads entry 0 of the list.
    ASSERT_EQ(Names(List), QStringList{"top.txt"});
    // The entry's "recno" info carries the record number as a pointer-sized value, which links the
    // list entry back to its row in the view.
    EXPECT_EQ(qintptr(List.GetInfo(0, QStringLiteral("recno"))), Node(QStringLiteral("top.txt"))->RecNo);
}

TEST_F(ListBrowseTest, TypingInTheListStartsASearch)
{
    Frame->show();
    Frame->View()->setFocus();
    QTest::keyClick(Frame->View(), Qt::Key_5);
    EXPECT_EQ(Frame->SearchBox()->text(), QStringLiteral("5"));
    Frame->SearchBox()->clear();
    // A space typed in the list must not start a search, unlike the digit above.
    QTest::keyClick(Frame->View(), Qt::Key_Space);
    EXPECT_EQ(Frame->SearchBox()->text(), QString());
    Frame->SearchBox()->setText(QStringLiteral("TOP"));
    Frame->Refilter();
    int Shown = 0;
    // Filtered rows stay in Nodes() with Hidden set, so the visible ones are counted. "TOP" leaves
    // top.txt alone, whatever the letter case.
    for (PFileViewData N : Frame->View()->Nodes()) Shown += N->Hidden ? 0 : 1;
    EXPECT_EQ(Shown, 1);
}

// Ctrl+A, the key of "Check All", checks every row wherever the focus is in
// the frame, pressed as a person presses it: the list took it for its own
// select-all (every row selected, none checked).
TEST_F(ListBrowseTest, CtrlAChecksEveryRowWhereverTheFocusIsInTheFrame)
{
    Frame->resize(900, 400);
    Frame->show();
    Frame->activateWindow();
    // A widget gets keyboard focus only in an active window, so the focus wait below depends on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
    for (QWidget* Focus : {static_cast<QWidget*>(Frame->View()), static_cast<QWidget*>(Frame->SearchBox())}) {
        SCOPED_TRACE(Focus == Frame->View() ? "the list" : "the search box");
        // Clears the checks of the previous pass, which would otherwise let the search box case
        // succeed without its key press doing anything.
        Frame->CheckFiles(false);
        Focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([Focus] { return Focus->hasFocus(); }));
        QTest::keyClick(Focus, Qt::Key_A, Qt::ControlModifier);
        int Rows = 0, Checked = 0;
        for (PFileViewData N : Frame->View()->Nodes())
            if (N->RecNo > 0 && N->HasCheckBox) {
                ++Rows;
                Checked += N->Check == Qt::Checked ? 1 : 0;
            }
        // Guards the comparison below, which would also hold with no rows at all, as 0 equals 0.
        EXPECT_GT(Rows, 1);
        EXPECT_EQ(Checked, Rows);
    }
}

} // namespace

namespace {

TEST_F(ListBrowseTest, SearchMenuClearsAndStepsThroughTheList)
{
    ASSERT_TRUE(Frame->pmSearch);
    const QList<QAction*> Items = Frame->pmSearch->actions();
    ASSERT_EQ(Items.size(), 3);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Clear"));
    Frame->SearchBox()->setText(QStringLiteral("top"));
    Items[0]->trigger();
    EXPECT_TRUE(Frame->SearchBox()->text().isEmpty());
    TFileViewTree* View = Frame->View();
    PFileViewData First = View->Nodes().front();
    View->SetFocusedNode(First);
    Items[2]->trigger();  // Down
    EXPECT_EQ(View->FocusedNode(), View->NextLeaf(First, false));
    Items[1]->trigger();  // Up
    EXPECT_EQ(View->FocusedNode(), First);
    Items[1]->trigger();  // nothing above the first row
    EXPECT_EQ(View->FocusedNode(), First);
}

TEST_F(ListBrowseTest, ZoomSetsRowAndHeaderHeightsAndScalesColumns)
{
    TFileViewTree* View = Frame->View();
    // A stretched last section takes its width from the view, which could override the column
    // width set here.
    View->header()->setStretchLastSection(false);
    QFont F = View->font();
    F.setPointSize(10);
    View->setFont(F);
    View->setColumnWidth(0, 100);
    // Going from 10 to 15 points is a factor of 1.5, so the column of 100 becomes 150.
    MessageBus()->Publish(QStringLiteral("gui.font.size"), QVariant(15));
    EXPECT_EQ(View->font().pointSize(), 15);
    EXPECT_EQ(View->columnWidth(0), 150);
    // The row is the font height plus 6, but at least 22: a font height of 20 gives 26, one of 12
    // gives 22.
    EXPECT_EQ(View->DefaultNodeHeight(), std::max(22, QFontMetrics(View->font()).height() + 6));
    EXPECT_EQ(View->header()->height(), View->DefaultNodeHeight());
    MessageBus()->Publish(QStringLiteral("gui.font.size"), QVariant(25));  // out of range: stays
    EXPECT_EQ(View->font().pointSize(), 15);
}

TEST_F(ListBrowseTest, RowsDragOnlyInManualOrder)
{
    EXPECT_FALSE(Frame->View()->DragReorder());
    // A definition's browse node asking for manual order.
    TxmlNode Browse(QStringLiteral("browse"));
    Browse.SetValues(QStringLiteral("options"), QStringLiteral("order"));
    // A second Init on the same frame must apply the new options over those of the fixture's
    // Init(nullptr).
    Frame->Init(&Browse);
    EXPECT_TRUE(Frame->View()->DragReorder());
    EXPECT_TRUE(Frame->View()->dragEnabled());
    EXPECT_TRUE(Frame->miMoveUp->isVisible());
}

// The dialog of a long enumeration: a busy indicator, the main window
// waiting, and a Cancel that works while the main window is disabled and
// stops the enumerator before its next folder.
TEST(EnumerateProgress, ShowsBusyDisablesTheWindowAndCancels)
{
    EnsureUIEnvironment();
    QTemporaryDir Dir;
    QDir().mkpath(Dir.filePath(QStringLiteral("sub")));
    // ShowDelay() returns a reference to a value that outlives this dialog, so it is saved here
    // and put back at the end.
    const int Delay = TEnumerateFilesProgressDialog::ShowDelay();
    TEnumerateFilesProgressDialog::ShowDelay() = 0;
    QWidget Main;
    Main.show();
    TFileList List;
    {
        // The inner block ends the dialog's life before the last checks, since its destruction is
        // what must enable the main window again.
        TEnumerateFilesProgressDialog Dialog(List, QStringLiteral("Enumerate files..."), &Main);
        QTRY_VERIFY_WITH_TIMEOUT(Dialog.isVisible(), 2000);
        ASSERT_TRUE(Dialog.Progress());
        EXPECT_TRUE(Dialog.Progress()->Active());
        EXPECT_FALSE(Main.isEnabled());
        EXPECT_TRUE(Dialog.CancelButton()->isEnabled());
        bool Cancel = false;
        Dialog.ShowProgress(Dir.path(), Cancel);
        EXPECT_FALSE(Cancel);
        // The click itself stops nothing: the next ShowProgress call reports it through its Cancel
        // argument.
        QTest::mouseClick(Dialog.CancelButton(), Qt::LeftButton);
        Dialog.ShowProgress(Dir.path(), Cancel);
        EXPECT_TRUE(Cancel);
        // An enumerator opened on the dialog stops.
        IFileEnumPtr Enum = CreateFileEnum(std::make_shared<TEnumListClient>([](IFileEnum&, const QString&, bool) {}), nullptr);
        // The dialog is already cancelled when the enumerator is opened on it, so EnumFiles must
        // end as cancelled.
        Dialog.Open(*Enum);
        Enum->EnumFiles(IncludeTrailingDelimiter(Dir.path()));
        EXPECT_TRUE(Enum->Canceled());
    }
    EXPECT_TRUE(Main.isEnabled());
    TEnumerateFilesProgressDialog::ShowDelay() = Delay;
}

} // namespace
