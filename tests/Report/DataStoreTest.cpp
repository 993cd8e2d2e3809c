// Record stores: base fields, loading brackets, the info workers and their
// batches, the bus subjects, sharing by name.
#include "Report/DataStore.h"

#include "Common/DateTime.h"
#include "Common/MessageBus.h"
#include "Converter/Core/dmProject.h"
#include "ReportFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The info of a row: its name in capitals, and the thread that made it.
struct TNameInfo : TObject {
    QString Upper;
    // Kept so that WriteFileInfo can tell whether the info was made on another thread than the one
    // writing it.
    QThread* Thread = nullptr;
};

// Rows named by the test; "fail" names make MakeFileInfo raise, "none"
// names give no info.
class TNameStore : public TDataStore {
public:
    using TDataStore::TDataStore;
    // Stops the update while this class is still whole: once the base destructor runs, a virtual
    // call no longer reaches the MakeFileInfo below, and Made is gone.
    ~TNameStore() override { StopUpdate(); }

    // Called on a worker for queued rows and on demand through ValidateInfo or EnsureData, so it
    // touches only the ID, the new info and the atomic counter, not the table.
    std::unique_ptr<TObject> MakeFileInfo(const QVariant& ID, int Level) override
    {
        // Counted before the name is looked at, so names that raise or give no info count too. The
        // count also rises before the info is finished.
        ++Made;
        const QString N = ID.toString();
        if (N.startsWith(QLatin1String("fail"))) throw Exception(QStringLiteral("no info"));
        if (N.startsWith(QLatin1String("none"))) return nullptr;
        auto I = std::make_unique<TNameInfo>();
        I->Upper = N.toUpper();
        I->Thread = QThread::currentThread();
        return I;
    }
    // Writes into the table's current row, so the caller must have moved there. Info must not be
    // null; the cast holds because MakeFileInfo makes nothing but TNameInfo.
    void WriteFileInfo(TObject* Info, int) override
    {
        auto* I = static_cast<TNameInfo*>(Info);
        Data()->FieldByName(QStringLiteral("Upper"))->SetValue(I->Upper);
        // Stays true once one info came from another thread; WrittenOnMain on the next line works
        // the other way and stays false after one write off the main thread.
        WorkerMade = WorkerMade || I->Thread != QThread::currentThread();
        WrittenOnMain = WrittenOnMain && QThread::currentThread() == qApp->thread();
    }
    void CreateFields() override
    {
        // The base fields come first; BaseFieldsAreHidden checks this order.
        TDataStore::CreateFields();
        AddField(QStringLiteral("FileName"), ftWideString, true, 255);
        AddField(QStringLiteral("Upper"), ftWideString, true, 255);
    }
    QString MainField() const override { return QStringLiteral("FileName"); }
    TField* IDField() const override { return Data()->FieldByName(QStringLiteral("FileName")); }
    // Queues the current row as its record number and file name; the name comes back to
    // MakeFileInfo as ID.
    void RequestFileInfo(TFileIDList& List) override { List.Add(Data()->RecNo(), IDField()->Value()); }

    // Appends rows marked as not loaded. It opens no bracket itself: the tests call it between
    // BeginUpdate and EndUpdate.
    void AddRows(const QStringList& Names)
    {
        for (const QString& N : Names) {
            Data()->Append();
            Data()->FieldByName(QStringLiteral("FileName"))->SetValue(N);
            fieldIsLoaded()->SetValue(false);
            fieldOrderID()->SetValue(Data()->RecNo());
            Data()->Post();
        }
    }
    // Walks the whole table and leaves the cursor at its end, so a test that needs a certain row
    // must call Locate afterwards.
    QStringList Column(const QString& Name)
    {
        QStringList R;
        for (Data()->First(); !Data()->Eof(); Data()->Next()) R << Data()->FieldByName(Name)->AsString();
        return R;
    }

    // Atomic because workers raise it while WaitForMade polls it from the test's thread.
    std::atomic<int> Made{0};
    bool WorkerMade = false;
    bool WrittenOnMain = true;
};

// Waits, running the event loop, until Done or 10 s have passed.
bool WaitFor(const std::function<bool()>& Done)
{
    QElapsedTimer T;
    T.start();
    while (!Done() && T.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met by the last round of events counts even when the time is
    // up.
    return Done();
}

// Sleeps instead of running the event loop, unlike WaitFor, so that batches meant for the main
// thread stay undelivered while a test waits.
bool WaitForMade(const TNameStore& S, int Count)
{
    QElapsedTimer T;
    T.start();
    while (S.Made < Count && T.elapsed() < 10000) QThread::msleep(5);
    return S.Made >= Count;
}

class DataStoreTest : public ::testing::Test {
protected:
    // Subscribes under the fixture's address, the key the tests later pass to Unsubscribe.
    void Listen(const QString& Subject, std::function<void(const QVariant&)> Event)
    {
        Bus.Subscribe(Subject, TMessageBusClientEvent(this, [Event](TObject*, const QString&, const QVariant& V) { Event(V); }));
    }
    // Declared before Bus, since members are built in this order: MessageBus() is asked for only
    // once the project exists.
    TReportProject Project;
    IMessageBusEx& Bus = *MessageBus();
};

} // namespace

TEST_F(DataStoreTest, BaseFieldsAreHidden)
{
    auto S = TDataStore::Create<TNameStore>(QStringLiteral("files"));
    QStringList Names, Shown;
    for (const auto& F : *S->Data()) {
        Names << F->FieldName();
        if (IsStoreFieldVisible(*F)) Shown << F->FieldName();
    }
    EXPECT_EQ(Names, QStringList({"RecId", "OrderID", "IsLoaded", "Owner", "OwnerID", "Visible", "IsFolder", "IsOwner",
                                  "FileName", "Upper"}));
    EXPECT_EQ(Shown, QStringList({"FileName", "Upper"}));
    EXPECT_EQ(S->fieldOwner()->Size(), 255);
    EXPECT_EQ(S->fieldOrderID()->DisplayName(), QStringLiteral("Order"));
    // A store over a caller's table finds the base fields there.
    auto Own = TDataStore::Create<TNameStore>(QStringLiteral("a"));
    // Built over the same table, so both stores must return the very same field object.
    auto Alien = TDataStore::Create<TNameStore>(Own->Data());
    EXPECT_EQ(Alien->fieldIsLoaded(), Own->fieldIsLoaded());
    EXPECT_EQ(Alien->Data()->FieldCount(), Own->Data()->FieldCount());
    // Without them it refuses.
    TMemData Bare;
    EXPECT_THROW(TDataStore::Create<TNameStore>(&Bare), EDatabaseError);
}

TEST_F(DataStoreTest, WorkersFillNewRowsInBatchesOnTheMainThread)
{
    auto S = TDataStore::Create<TNameStore>(QStringLiteral("files"));
    QList<int> Added;
    QList<std::pair<int, int>> Updated;
    Listen(QStringLiteral("files.file.add"), [&](const QVariant& V) { Added << V.toInt(); });
    Bus.Subscribe(QStringLiteral("files.file.update"),
                  TMessageBusClientDataEvent(this, [&](TObject*, const QString&, void* D) {
                      const auto* P = static_cast<const qint32*>(D);
                      Updated << std::pair{P[0], P[1]};
                  }));

    // Nested brackets: only the outermost end queues rows and tells the views.
    S->BeginUpdate();
    S->AddRows({"alpha", "fail-1", "beta"});
    S->BeginUpdate();
    // This becomes row 4, after alpha, fail-1 and beta in rows 1 to 3.
    S->AddRows({"none-1"});
    S->EndUpdate(true);
    EXPECT_TRUE(Added.isEmpty());
    S->EndUpdate(true);
    EXPECT_EQ(Added, QList<int>{1});
    // Four rows are queued but two updates come: fail-1 raises and none-1 gives no info, so rows 2
    // and 4 stay unloaded.
    ASSERT_TRUE(WaitFor([&] { return Updated.size() == 2; }));
    EXPECT_TRUE(S->WorkerMade);
    EXPECT_TRUE(S->WrittenOnMain);
    EXPECT_EQ(S->Column(QStringLiteral("Upper")), QStringList({"ALPHA", "", "BETA", ""}));
    EXPECT_EQ(S->Column(QStringLiteral("IsLoaded")), QStringList({"True", "False", "True", "False"}));
    EXPECT_EQ(Updated, (QList<std::pair<int, int>>{{1, 0}, {3, 0}}));

    // A second load queues only the rows it added.
    const int Before = S->Made;
    S->BeginUpdate();
    S->AddRows({"gamma"});
    S->EndUpdate(true);
    // The message carries the first row added: 1 for the first load, 5 for gamma after four rows.
    EXPECT_EQ(Added, QList<int>({1, 5}));
    ASSERT_TRUE(WaitFor([&] { return Updated.size() == 3; }));
    // Rows 2 and 4 are still not loaded, yet they are not asked for again; only gamma is.
    EXPECT_EQ(S->Made - Before, 1);
    EXPECT_EQ(S->Column(QStringLiteral("Upper")).last(), QStringLiteral("GAMMA"));
    // The handlers hold references to Added and Updated, so they must go before these locals do.
    Bus.Unsubscribe(static_cast<const void*>(this));
}

TEST_F(DataStoreTest, NothingToFillStartsNoWorker)
{
    auto S = TDataStore::Create<TNameStore>(QStringLiteral("files"));
    QList<int> Added;
    Listen(QStringLiteral("files.file.add"), [&](const QVariant& V) { Added << V.toInt(); });
    S->BeginUpdate();
    S->EndUpdate(true);
    // The views are told even when the bracket added no rows.
    EXPECT_EQ(Added, QList<int>{1});
    QCoreApplication::processEvents();
    EXPECT_EQ(S->Made, 0);
    Bus.Unsubscribe(static_cast<const void*>(this));
}

TEST_F(DataStoreTest, BatchesOfClearedRowsAreDropped)
{
    auto S = TDataStore::Create<TNameStore>(QStringLiteral("files"));
    S->BeginUpdate();
    S->AddRows({"old-1", "old-2"});
    S->EndUpdate(true);
    // The worker's batch is on its way when the rows it was made for go.
    ASSERT_TRUE(WaitForMade(*S, 2));
    // Made reaches 2 before the second info is finished; the pause gives the worker time to send
    // its batch.
    QThread::msleep(50);
    S->StopUpdate();
    S->Clear();
    S->BeginUpdate();
    S->AddRows({"new-1", "new-2"});
    // Queues nothing, so any text in Upper could come only from the old batch.
    S->EndUpdate(false);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(S->Column(QStringLiteral("Upper")), QStringList({"", ""}));
}

TEST_F(DataStoreTest, RowsFilledOnDemand)
{
    auto S = TDataStore::Create<TNameStore>(QStringLiteral("files"));
    S->BeginUpdate();
    S->AddRows({"one", "none-2"});
    S->EndUpdate(false);
    // ValidateInfo marks a row loaded only with an info, EnsureData always.
    struct Case {
        int RecNo;
        bool Ensure;
        QString Upper;
        bool Loaded;
    };
    // The order matters: row 2 must first stay unloaded after ValidateInfo, before EnsureData
    // marks it loaded with an empty Upper.
    for (const Case& C : {Case{2, false, "", false}, Case{2, true, "", true}, Case{1, false, "ONE", true}}) {
        S->Locate(C.RecNo);
        if (C.Ensure) S->EnsureData();
        else S->ValidateInfo();
        // Filling a row must not move the cursor.
        EXPECT_EQ(S->Data()->RecNo(), C.RecNo);
        EXPECT_EQ(S->Data()->FieldByName(QStringLiteral("Upper"))->AsString(), C.Upper) << C.RecNo;
        EXPECT_EQ(S->fieldIsLoaded()->AsBoolean(), C.Loaded) << C.RecNo;
    }
    // A copy of the row into another table with the same fields.
    TMemData Copy;
    for (const auto& F : *S->Data())
        if (F->FieldName() != QLatin1String("RecId")) Copy.AddField(F->FieldName(), F->DataType(), F->Size());
    Copy.Open();
    Copy.Append();
    // Row 1 was loaded by the last case above, so the copy's IsLoaded is true. Copy's appended row
    // stays open until Post.
    S->Locate(1);
    S->CopyRecord(Copy);
    Copy.Post();
    EXPECT_EQ(Copy.FieldByName(QStringLiteral("FileName"))->AsString(), QStringLiteral("one"));
    EXPECT_TRUE(Copy.FieldByName(QStringLiteral("IsLoaded"))->AsBoolean());
}

TEST_F(DataStoreTest, StoresAreSharedByName)
{
    TDataStoreManager M;
    TDataStore* A = M.RequestStore(QStringLiteral("Mails"), DataStoreClassOf<TNameStore>());
    // Names match regardless of case, and the store keeps the spelling of the first request.
    TDataStore* B = M.RequestStore(QStringLiteral("MAILS"), DataStoreClassOf<TNameStore>());
    EXPECT_EQ(A, B);
    EXPECT_EQ(A->Name(), QStringLiteral("Mails"));
    M.ReleaseStore(A);
    EXPECT_EQ(M.Count(), 1);
    // Releasing null leaves the count alone; the store goes only with the second release, one for
    // each request.
    M.ReleaseStore(nullptr);
    M.ReleaseStore(B);
    EXPECT_EQ(M.Count(), 0);
}

// The lists show a date in the user's form: their table's settings.
TEST_F(DataStoreTest, ListsShowDatesInTheUsersForm)
{
    struct TDatedStore : TNameStore {
        using TNameStore::TNameStore;
        void CreateFields() override
        {
            TNameStore::CreateFields();
            AddField(QStringLiteral("When"), ftDateTime, true);
        }
    };
    auto S = TDataStore::Create<TDatedStore>(QStringLiteral("dated"));
    S->Data()->Append();
    S->Data()->FieldByName(QStringLiteral("FileName"))->SetValue(QStringLiteral("one"));
    // Days plus a fraction of a day: 5:16:39 is 18999 of 86400 seconds, about 0.22.
    S->Data()->FieldByName(QStringLiteral("When"))->SetValue(DateTimeUtil::EncodeDate(2011, 6, 22) + DateTimeUtil::EncodeTime(5, 16, 39));
    S->Data()->Post();
    const struct {
        const char* Locale;
        const char* Text;
    } Cases[] = {{"C", "6/22/2011 5:16:39 AM"}, {"de_DE", "22.06.11 05:16:39"}, {"en_GB", "22/06/2011 05:16:39"}};
    for (const auto& C : Cases) {
        // The row is written once; changing the table's settings alone changes its text.
        S->Data()->FormatSettings = TFormatSettings::ForLocale(QLocale(QLatin1String(C.Locale)));
        EXPECT_EQ(S->DisplayText(1, QStringLiteral("When")), QLatin1String(C.Text)) << C.Locale;
    }
}
