/*
 * Checks that timers fire once from the Qt event loop, in the order they fall due, and that they
 * can be replaced or taken away by name, handle or owner. Each test gets a fresh TTimers, with an
 * application object under it. Handlers leave a tag in a log or count their calls, and RunUntil
 * turns the event loop until that effect is seen. Where a timer must stay silent, a later one is
 * awaited first, so that a wrong call would already show in the log.
 */
#include "Common/Timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Log is a borrowed pointer, so the list has to outlive the timers that use it. It may be null
// when the test gives its own lambda as the handler, as OnTimer is then not called.
struct Owner : TObject {
    QStringList* Log = nullptr;
    QString Tag;
    Owner(QStringList* log, QString tag) : Log(log), Tag(std::move(tag)) {}
    void OnTimer(TObject*) { Log->append(Tag); }
    // The event names this object as its owner, and DelTimers goes by that.
    TNotifyEvent Event() { return TNotifyEvent(this, &Owner::OnTimer); }
};

class TimersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A process can have one QCoreApplication at a time, so one that is there already is used
        // and FApp stays null.
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps references to argc and argv for as long as it lives, so they
            // are static and not locals of SetUp.
            static int argc = 1;
            static char name[] = "test_common";
            static char* argv[] = {name, nullptr};
            FApp = std::make_unique<QCoreApplication>(argc, argv);
        }
        FTimers = std::make_unique<TTimers>();
    }
    void TearDown() override
    {
        // The timers go while the application they run on still exists; the other order would
        // leave them without it.
        FTimers.reset();
        FApp.reset();
    }

    // Runs the event loop until Done holds. The limit only keeps a broken
    // build from hanging; no test depends on how long anything takes.
    bool RunUntil(const std::function<bool()>& Done)
    {
        QElapsedTimer limit;
        limit.start();
        while (!Done() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Asked once more, so that a condition met in the last pass counts even if the limit ran
        // out meanwhile.
        return Done();
    }

    // Fires a marker timer added now with Interval and waits for it, so that
    // every timer due before it has had its turn.
    void Drain(int Interval = 20)
    {
        bool done = false;
        Owner marker(&FDrainLog, QStringLiteral("marker"));
        // The marker's handler is the lambda, not OnTimer, so FDrainLog stays empty.
        FTimers->AddTimer(Interval, TNotifyEvent(&marker, [&done](TObject*) { done = true; }));
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }

    std::unique_ptr<QCoreApplication> FApp;
    std::unique_ptr<TTimers> FTimers;
    QStringList FDrainLog;
};

TEST_F(TimersTest, FiresOnceAndIsGoneAfterwards)
{
    QStringList log;
    Owner a(&log, QStringLiteral("a"));
    const quintptr first = FTimers->AddTimer(0, a.Event(), QStringLiteral("once"));
    ASSERT_TRUE(RunUntil([&] { return !log.isEmpty(); }));
    Drain();
    // A timer that repeated at interval 0 would have added more entries before the marker's 20 ms
    // were over.
    EXPECT_EQ(log, QStringList{QStringLiteral("a")});
    // The name is free again: a new request makes a new timer.
    const quintptr second = FTimers->AddTimer(0, a.Event(), QStringLiteral("once"));
    EXPECT_NE(second, first);
    ASSERT_TRUE(RunUntil([&] { return log.size() == 2; }));
}

TEST_F(TimersTest, FiresInOrderOfDueTime)
{
    QStringList log;
    Owner slow(&log, QStringLiteral("slow")), now(&log, QStringLiteral("now")), mid(&log, QStringLiteral("mid"));
    // Added as 100, 0, 200, so firing in the order of adding would give mid, now, slow and fail.
    FTimers->AddTimer(100, mid.Event());
    FTimers->AddTimer(0, now.Event());
    FTimers->AddTimer(200, slow.Event());
    ASSERT_TRUE(RunUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (QStringList{QStringLiteral("now"), QStringLiteral("mid"), QStringLiteral("slow")}));
}

TEST_F(TimersTest, PendingNameWithoutResetKeepsTheTimer)
{
    QStringList log;
    Owner a(&log, QStringLiteral("a")), b(&log, QStringLiteral("b"));
    const quintptr h1 = FTimers->AddTimer(10, a.Event(), QStringLiteral("refresh"));
    // The name differs in case alone, so it means the pending timer: its handle comes back, and
    // b's handler and interval 0 are dropped.
    const quintptr h2 = FTimers->AddTimer(0, b.Event(), QStringLiteral("REFRESH"));
    EXPECT_EQ(h1, h2);
    ASSERT_TRUE(RunUntil([&] { return !log.isEmpty(); }));
    Drain(40);
    EXPECT_EQ(log, QStringList{QStringLiteral("a")});
}

TEST_F(TimersTest, ResetReplacesIntervalAndHandler)
{
    QStringList log;
    Owner a(&log, QStringLiteral("a")), b(&log, QStringLiteral("b"));
    // Ten minutes is far beyond RunUntil's ten seconds, so the test passes only if the interval is
    // replaced along with the handler.
    const quintptr h1 = FTimers->AddTimer(600000, a.Event(), QStringLiteral("refresh"));
    // The argument order of the other overload: interval, name, options, event.
    const quintptr h2 = FTimers->AddTimer(0, QStringLiteral("Refresh"), toReset, b.Event());
    EXPECT_EQ(h1, h2);
    ASSERT_TRUE(RunUntil([&] { return !log.isEmpty(); }));
    EXPECT_EQ(log, QStringList{QStringLiteral("b")});
}

TEST_F(TimersTest, HandlerReArmingItselfFiresAgain)
{
    int calls = 0;
    Owner owner(nullptr, QString());
    // Declared before it is assigned, because the lambda captures it by reference to add itself
    // again.
    TNotifyEvent handler;
    handler = TNotifyEvent(&owner, [&](TObject*) {
        // Only the first call arms the timer again; without that condition it would go on for
        // ever. The name is in use by the timer now firing, and toReset makes the request count
        // all the same.
        if (++calls == 1) FTimers->AddTimer(0, handler, QStringLiteral("again"), toReset);
    });
    FTimers->AddTimer(0, handler, QStringLiteral("again"));
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    Drain();
    EXPECT_EQ(calls, 2);
}

TEST_F(TimersTest, HandlerDeletingItsOwnTimer)
{
    int calls = 0;
    Owner owner(nullptr, QString());
    FTimers->AddTimer(0, TNotifyEvent(&owner, [&](TObject*) {
        ++calls;
        // The timer is deleted while its own handler runs; that must neither disturb the call nor
        // lead to a second one.
        FTimers->DelTimer(QStringLiteral("self"));
    }), QStringLiteral("self"));
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    Drain();
    EXPECT_EQ(calls, 1);
}

TEST_F(TimersTest, DelTimerByHandleAndByName)
{
    QStringList log;
    Owner a(&log, QStringLiteral("a")), b(&log, QStringLiteral("b")), c(&log, QStringLiteral("c"));
    const quintptr ha = FTimers->AddTimer(0, a.Event());
    FTimers->AddTimer(0, b.Event(), QStringLiteral("Named"));
    // Due 1 ms later than a and b, so once c is in the log a deleted timer that still fired would
    // be there before it.
    FTimers->AddTimer(1, c.Event());
    FTimers->DelTimer(ha);
    FTimers->DelTimer(QStringLiteral("named"));
    FTimers->DelTimer(quintptr(12345));           // unknown: nothing
    FTimers->DelTimer(QStringLiteral("unknown")); // unknown: nothing
    ASSERT_TRUE(RunUntil([&] { return !log.isEmpty(); }));
    Drain();
    EXPECT_EQ(log, QStringList{QStringLiteral("c")});
}

TEST_F(TimersTest, DelTimersRemovesAllTimersOfOneObjectOnly)
{
    QStringList log;
    Owner a(&log, QStringLiteral("a")), b(&log, QStringLiteral("b"));
    FTimers->AddTimer(0, a.Event(), QStringLiteral("a1"));
    FTimers->AddTimer(0, a.Event());
    // The owner is what counts, not the method: this lambda is bound to a as well and has to go
    // with a's other timers.
    FTimers->AddTimer(0, TNotifyEvent(&a, [&log](TObject*) { log.append(QStringLiteral("a-lambda")); }));
    FTimers->AddTimer(1, b.Event());
    FTimers->DelTimers(&a);
    // b is due after every timer of a, so a's would have fired before it.
    ASSERT_TRUE(RunUntil([&] { return !log.isEmpty(); }));
    EXPECT_EQ(log, QStringList{QStringLiteral("b")});
}

TEST_F(TimersTest, FreeingTheServiceDropsPendingTimers)
{
    QStringList log;
    Owner a(&log, QStringLiteral("a"));
    FTimers->AddTimer(0, a.Event());
    FTimers.reset();
    // Drain needs a service to add its marker to. The marker is due after 20 ms, so a's timer at 0
    // would have come first had it survived.
    FTimers = std::make_unique<TTimers>();
    Drain();
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
