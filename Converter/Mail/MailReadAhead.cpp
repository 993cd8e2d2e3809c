#include "Converter/Mail/MailReadAhead.h"

#include "Common/FileList.h"
#include "Common/xParallel.h"

#include <QThread>

#include <algorithm>
#include <system_error>

TMailDataReader& ThreadSafeMailReader()
{
    static TMailDataReader R;
    return R;
}

int RunThreadCount(int Value)
{
    return Value > 0 ? std::min(Value, MostRunThreads()) : std::max(1, QThread::idealThreadCount());
}

TMailReadAhead::TMailReadAhead(TFileList& List, int First, int Count, int Threads, int PerWorker, TPrepare Prepare)
    : FList(List), FCount(Count), FWindow(size_t(std::clamp(Threads * PerWorker, 4, 128))), FPrepare(std::move(Prepare)),
      FNext(First)
{
    {
        std::lock_guard<std::mutex> Lock(FLock);
        Schedule();
    }
    // When the system gives no more threads, the run goes on with those it
    // has (none: the run's thread reads every entry itself).
    try {
        for (int i = 0; i < Threads; ++i) FThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
}

TMailReadAhead::~TMailReadAhead()
{
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FStop = true;
    }
    FWork.notify_all();
    for (std::thread& T : FThreads) T.join();
}

void TMailReadAhead::Schedule()
{
    // The entries' data blocks are looked up here, on the run's thread:
    // the file list is not made for several threads.
    while (FSlots.size() < FWindow && FNext < FCount) {
        auto S = std::make_shared<TSlot>();
        S->Index = FNext++;
        if (auto* Info = static_cast<TFileListInfo*>(FList.GetInfo(S->Index, QStringLiteral("mail"))); Info && !Info->Msg)
            S->Data = Info->Data;
        if (!S->Data) S->Started = S->Done = true;
        else ++FWaiting;
        FSlots.push_back(std::move(S));
    }
}

void TMailReadAhead::WakeWorkers()
{
    // One worker per slot waiting to be read, and only idle ones: waking
    // them all for each slot costs the run's thread more than it reads.
    for (int i = 0; i < std::min(FWaiting, FIdle); ++i) FWork.notify_one();
}

void TMailReadAhead::Work()
{
    const TMailDataReader Read = ThreadSafeMailReader();
    std::unique_lock<std::mutex> Lock(FLock);
    for (;;) {
        std::shared_ptr<TSlot> S;
        ++FIdle;
        FWork.wait(Lock, [&] { return FStop || (FWaiting > 0 && FHeld < kHeldLimit); });
        --FIdle;
        if (FStop) return;
        for (const auto& Slot : FSlots)
            if (!Slot->Started) {
                S = Slot;
                break;
            }
        S->Started = true;
        --FWaiting;
        std::vector<std::shared_ptr<void>> Disposed;
        Disposed.swap(FDisposed);
        Lock.unlock();
        Disposed.clear();
        IMailMessagePtr Msg;
        std::unique_ptr<TObject> Prepared;
        qint64 Held = 0;
        // What fails is left to the run's thread, which meets the same error
        // in its place.
        try {
            if (!Read || !Read(S->Data, Msg)) Msg.reset();
        } catch (...) {
            Msg.reset();
        }
        try {
            if (Msg && FPrepare) Prepared = FPrepare(Msg, Held);
        } catch (...) {
            Prepared.reset();
        }
        Lock.lock();
        S->Msg = std::move(Msg);
        S->Prepared = std::move(Prepared);
        // A slot dropped meanwhile (entries taken out of order) holds
        // nothing for long.
        if (!S->Dropped) {
            S->Held = Held;
            FHeld += Held;
        }
        S->Done = true;
        // The run's thread waits for one slot only.
        if (S->Index == FAwaited) FReady.notify_one();
    }
}

bool TMailReadAhead::Take(int Index, IMailMessagePtr& Msg, std::unique_ptr<TObject>& Prepared)
{
    std::unique_lock<std::mutex> Lock(FLock);
    // A slot leaves the window: taken, passed over or let go. One no
    // worker has started is no longer waiting for one.
    auto Drop = [this](TSlot& S) {
        if (!S.Started && !S.Dropped) --FWaiting;
        S.Dropped = true;
        FHeld -= S.Held;
        S.Held = 0;
    };
    while (!FSlots.empty() && FSlots.front()->Index < Index) {
        Drop(*FSlots.front());
        FSlots.pop_front();
    }
    if (FSlots.empty() || FSlots.front()->Index != Index) {
        // Entries taken out of order: read ahead from here on.
        for (const auto& Slot : FSlots) Drop(*Slot);
        FSlots.clear();
        FNext = Index + 1;
        Schedule();
        WakeWorkers();
        return false;
    }
    const std::shared_ptr<TSlot> S = FSlots.front();
    FSlots.pop_front();
    // No worker has come to it yet: the caller reads it sooner itself.
    if (!S->Started) Drop(*S);
    // Refilled by halves: the workers then find several slots each time
    // they are woken, and are woken less often.
    if (FSlots.size() <= FWindow / 2) {
        Schedule();
        WakeWorkers();
    }
    if (!S->Started) return false;
    FAwaited = Index;
    FReady.wait(Lock, [&] { return S->Done; });
    FAwaited = -1;
    const bool Full = FHeld >= kHeldLimit;
    Drop(*S);
    // Room again for the workers that waited for it.
    if (Full && FHeld < kHeldLimit) WakeWorkers();
    Msg = std::move(S->Msg);
    Prepared = std::move(S->Prepared);
    return Msg != nullptr;
}

IMailMessagePtr TMailReadAhead::Peek(int Index)
{
    std::lock_guard<std::mutex> Lock(FLock);
    for (const auto& S : FSlots)
        if (S->Index == Index) return S->Done ? S->Msg : nullptr;
    return nullptr;
}

void TMailReadAhead::Dispose(std::shared_ptr<void> Item)
{
    if (!Item) return;
    std::lock_guard<std::mutex> Lock(FLock);
    FDisposed.push_back(std::move(Item));
}
