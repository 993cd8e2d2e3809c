// Messages read ahead on workers come out in entry order, whatever the
// workers take; what they hold waiting to be taken stays within the
// read-ahead's budget, however large each message is.
#include "Common/FileList.h"
#include "Common/xParallel.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Mail/MailLayoutAhead.h"
#include "Converter/Mail/MailReadAhead.h"
#include "MailTaskFakes.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A list of Count entries whose data blocks hold their index, read by a
// reader that makes a message with the index as subject.
struct TNumberedList {
    explicit TNumberedList(int Count)
    {
        List.SetOnDestroyCustomInfo(QStringLiteral("mail"), [](void* P) { delete static_cast<TFileListInfo*>(P); });
        for (int i = 0; i < Count; ++i) {
            List.Add(QStringLiteral("Inbox\\%1").arg(i));
            auto* Info = new TFileListInfo;
            Info->Data = std::malloc(sizeof(int));
            std::memcpy(Info->Data, &i, sizeof i);
            List.SetInfo(i, QStringLiteral("mail"), Info);
        }
        Saved = ThreadSafeMailReader();
        ThreadSafeMailReader() = [](const void* Data, IMailMessagePtr& Msg) {
            auto M = std::make_shared<mailfakes::Message>();
            int i = 0;
            std::memcpy(&i, Data, sizeof i);
            M->FSubject = QString::number(i);
            Msg = M;
            return true;
        };
    }
    ~TNumberedList() { ThreadSafeMailReader() = Saved; }
    TFileList List;
    TMailDataReader Saved;
};

// What a worker made of a message; counts itself while alive.
struct TMade : TObject {
    explicit TMade(std::atomic<int>& Alive)
        : FAlive(Alive)
    {
        ++FAlive;
    }
    ~TMade() override { --FAlive; }
    std::atomic<int>& FAlive;
};

} // namespace

TEST(MailReadAhead, MessagesComeInOrderAndWhatWaitsStaysWithinTheBudget)
{
    const struct {
        int Threads;
        qint64 Held; // what each prepared message says it holds
    } Cases[] = {{1, 0}, {4, 0}, {8, 1 << 10}, {4, TMailReadAhead::kHeldLimit / 3}, {8, TMailReadAhead::kHeldLimit}};
    constexpr int kCount = 300;
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Threads << " threads, " << C.Held << " bytes each");
        TNumberedList L(kCount);
        std::atomic<int> Alive{0};
        int Peak = 0;
        TMailReadAhead Ahead(L.List, 0, kCount, C.Threads, 16, [&](const IMailMessagePtr&, qint64& Held) {
            Held = C.Held;
            return std::make_unique<TMade>(Alive);
        });
        // The workers fill the window (or the budget) first.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int Read = 0;
        for (int i = 0; i < kCount; ++i) {
            // Now and then the run takes an entry further on: the rest follows from there.
            if (i == 100) i = 150;
            IMailMessagePtr Msg;
            std::unique_ptr<TObject> Made;
            if (!Ahead.Take(i, Msg, Made)) continue; // left to the caller
            ++Read;
            ASSERT_TRUE(Msg);
            EXPECT_EQ(Msg->Subject(), QString::number(i));
            EXPECT_TRUE(Made);
            Peak = std::max(Peak, Alive.load());
        }
        EXPECT_GT(Read, 0);
        // Waiting to be taken: what the budget allows, and what the workers
        // were making as it filled.
        if (C.Held > 0) EXPECT_LE(qint64(Peak) * C.Held, TMailReadAhead::kHeldLimit + (C.Threads + 1) * C.Held);
    }
}

TEST(MailReadAhead, ARunNeverStartsMoreThreadsThanItsBound)
{
    const int Cores = std::max(1, QThread::idealThreadCount());
    EXPECT_EQ(MostRunThreads(), 4 * Cores);
    const std::pair<int, int> Cases[] = {{0, Cores}, {1, 1}, {3, 3}, {4 * Cores, 4 * Cores}, {100000, 4 * Cores}};
    for (const auto& [Asked, Used] : Cases) EXPECT_EQ(RunThreadCount(Asked), Used) << Asked;
    // Laid out at once: no more than the renderers' memory allows.
    EXPECT_EQ(TMailLayoutAhead::DepthFor(100000), TMailProperties::MostRenderedAtOnce());
    EXPECT_EQ(TMailLayoutAhead::DepthFor(1), 1);
    EXPECT_LE(TMailLayoutAhead::DepthFor(0), 6);
}
