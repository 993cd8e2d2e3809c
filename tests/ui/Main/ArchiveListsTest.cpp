// The contact and calendar lists of the window over a generated archive: a
// large address book lists its rows at once while its XML is read beside
// the window, the rows fill with their own items, folders whose XML claims a
// wrong count still list every item, a damaged one is reported, and the
// window closes while a folder is still being read.
#include "../UITestEnv.h"

#include "Converter/Mail/OLM/OLMMsg.h"
#include "ui/Browse/FileViewTree.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMBrowse.h"
#include "ui/Main/OLMMain.h"
#include "TestPaths.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString kBooks = QStringLiteral(WENDLORE_OLM_FIXTURES "/addressbook.olm");

// Holds a folder's lock on a thread of its own, as a reader of the folder
// would, until Release (or, should the window wait for it, 10 seconds).
class TFolderHolder {
public:
    explicit TFolderHolder(TOLMFolder* Folder)
        : FThread([this, Folder] {
              Folder->Lock().lock();
              std::unique_lock<std::mutex> G(FMutex);
              FHeld = true;
              FWake.notify_all();
              TimedOut = !FWake.wait_for(G, std::chrono::seconds(10), [this] { return FReleased; });
              Folder->Lock().unlock();
          })
    {
        std::unique_lock<std::mutex> G(FMutex);
        FWake.wait(G, [this] { return FHeld; });
    }
    ~TFolderHolder() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> G(FMutex);
            FReleased = true;
        }
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
    }
    std::atomic<bool> TimedOut{false};

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FHeld = false;
    bool FReleased = false;
    std::thread FThread;
};

class ArchiveListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureUIEnvironment();
        DesktopHooks().ShowMessage = [this](const QString& Text, TMsgDlgType) { Messages << Text; };
        Form = std::make_unique<TOLMMainForm>();
        Form->OpenArchive(kBooks);
    }
    void TearDown() override
    {
        Form.reset();
        DesktopHooks().ShowMessage = nullptr;
    }
    QTreeWidgetItem* Find(const QString& Caption)
    {
        for (QTreeWidgetItemIterator It(Form->Tree()); *It; ++It)
            if ((*It)->text(0) == Caption) return *It;
        return nullptr;
    }
    // Runs the window until the folder is read and every row that has an
    // item has its details; false when that never happens.
    static bool WaitFilled(TOLMBrowseFrame* Frame)
    {
        TOLMDataStore* S = Frame->OLMStore();
        auto Filled = [S] {
            if (S->Reading() || !S->Folder()) return false;
            const int Items = std::min(S->RecordCount(), S->Folder()->ItemCount());
            for (int r = 1; r <= Items; ++r)
                if (!S->IsLoaded(r)) return false;
            return true;
        };
        QElapsedTimer T;
        T.start();
        while (!Filled()) {
            if (T.elapsed() > 60000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ProcessPendingEvents();
        return true;
    }
    static int Loaded(TDataStore* S)
    {
        int N = 0;
        for (int r = 1; r <= S->RecordCount(); ++r) N += S->IsLoaded(r) ? 1 : 0;
        return N;
    }
    static int Rows(TOLMBrowseFrame* Frame)
    {
        int N = 0;
        for (PFileViewData Node : Frame->View()->Nodes()) N += Node->RecNo > 0 ? 1 : 0;
        return N;
    }
    QStringList Messages;
    std::unique_ptr<TOLMMainForm> Form;
};

TEST_F(ArchiveListsTest, LargeAddressBookListsAtOnceWhileItsXMLIsReadBesideTheWindow)
{
    QTreeWidgetItem* Node = Find(QStringLiteral("Address Book"));
    ASSERT_TRUE(Node);
    auto* Folder = dynamic_cast<TOLMContactFolder*>(TOLMMainForm::NodeFolder(Node));
    ASSERT_TRUE(Folder);
    TOLMBrowseFrame* Frame = Form->ContactFrame();
    TOLMDataStore* Store = Frame->OLMStore();
    {
        // Whoever reads the folder waits behind this lock; the window must not.
        TFolderHolder Holder(Folder);
        Form->Tree()->setCurrentItem(Node);
        EXPECT_EQ(Form->Pages()->currentIndex(), 1);
        EXPECT_FALSE(Folder->Loaded());
        EXPECT_TRUE(Store->Reading());
        // The count the XML announces, listed before the XML is read.
        EXPECT_EQ(Store->RecordCount(), 2000);
        EXPECT_EQ(Rows(Frame), 2000);
        EXPECT_EQ(Loaded(Store), 0);
        Holder.Release();
        EXPECT_FALSE(Holder.TimedOut);
    }
    ASSERT_TRUE(WaitFilled(Frame));
    EXPECT_TRUE(Folder->Loaded());
    EXPECT_EQ(Store->RecordCount(), 2000);
    EXPECT_EQ(Loaded(Store), 2000);
    // Every row holds its own contact: names and addresses carry its number.
    int Own = 0;
    for (int r = 1; r <= Store->RecordCount(); ++r) {
        const QString N = QString::number(Store->Value(r, QStringLiteral("NN")).toInt());
        Own += Store->DisplayText(r, QStringLiteral("FullName")).endsWith(QLatin1Char(' ') + N) &&
                       Store->DisplayText(r, QStringLiteral("EMail")).startsWith(QLatin1Char('c') + N + QLatin1Char('@'))
                   ? 1
                   : 0;
    }
    EXPECT_EQ(Own, 2000);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();

    // The calendar the same way, on its own page.
    QTreeWidgetItem* Calendar = Find(QStringLiteral("Calendar"));
    ASSERT_TRUE(Calendar);
    Form->Tree()->setCurrentItem(Calendar);
    EXPECT_EQ(Form->Pages()->currentIndex(), 2);
    ASSERT_TRUE(WaitFilled(Form->CalendarFrame()));
    TOLMDataStore* Appointments = Form->CalendarFrame()->OLMStore();
    ASSERT_EQ(Appointments->RecordCount(), 300);
    EXPECT_EQ(Loaded(Appointments), 300);
    EXPECT_EQ(Appointments->DisplayText(300, QStringLiteral("Subject")),
              QStringLiteral("Meeting ") + QString::number(Appointments->Value(300, QStringLiteral("NN")).toInt()));
}

TEST_F(ArchiveListsTest, CountsClaimedWronglyStillListEveryItem)
{
    struct Case {
        const char* Folder;
        int Rows;    // rows listed in the end
        int Filled;  // rows with an item of the folder
    };
    const Case Cases[] = {
        {"Claims fewer", 30, 30},  // the XML says 5
        {"Claims none", 12, 12},   // the XML says nothing
        {"Claims more", 8, 3},     // the XML says 8: the rows past the items stay empty
    };
    TOLMBrowseFrame* Frame = Form->ContactFrame();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Folder);
        QTreeWidgetItem* Node = Find(QLatin1String(C.Folder));
        ASSERT_TRUE(Node);
        Form->Tree()->setCurrentItem(Node);
        ASSERT_TRUE(WaitFilled(Frame));
        EXPECT_EQ(Frame->OLMStore()->RecordCount(), C.Rows);
        EXPECT_EQ(Rows(Frame), C.Rows);
        EXPECT_EQ(Loaded(Frame->OLMStore()), C.Filled);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ArchiveListsTest, DamagedAddressBookIsReportedOnce)
{
    QTreeWidgetItem* Node = Find(QStringLiteral("Damaged"));
    ASSERT_TRUE(Node);
    Form->Tree()->setCurrentItem(Node);
    TOLMDataStore* Store = Form->ContactFrame()->OLMStore();
    QElapsedTimer T;
    T.start();
    while (Store->Reading() && T.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ProcessPendingEvents();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("CRC"))) << Messages[0].toStdString();
    EXPECT_EQ(Loaded(Store), 0);
}

TEST_F(ArchiveListsTest, WindowClosesWhileAFolderIsRead)
{
    QTreeWidgetItem* Node = Find(QStringLiteral("Address Book"));
    ASSERT_TRUE(Node);
    TOLMFolder* Folder = TOLMMainForm::NodeFolder(Node);
    auto Holder = std::make_unique<TFolderHolder>(Folder);
    Form->Tree()->setCurrentItem(Node);
    ASSERT_TRUE(Form->ContactFrame()->OLMStore()->Reading());
    // The reader gets the folder a little later, while the window closes.
    std::thread Later([&Holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Holder->Release();
    });
    Form.reset();
    Later.join();
    EXPECT_FALSE(Holder->TimedOut);
}

} // namespace
