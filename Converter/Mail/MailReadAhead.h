#pragma once
// Reads the messages of the entries that come next on worker threads, and
// lets the output format build what it will write from each, while the
// run's own thread takes them one by one, in order, and does everything
// that must stay in order: filtering, naming, asking about existing files,
// logging, writing and counting. So a run on several threads writes the
// same files under the same names with the same log as a run on one.
//
// Whatever fails on a worker is simply not handed over: the run's thread
// then reads (and builds) that entry itself and meets the error where a
// run on one thread meets it, with the same message and the same outcome.

#include "Common/TObject.h"
#include "Converter/Mail/MailIntf.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TFileList;

// Reads the message of an entry from its reader's data block (the entry's
// TFileListInfo::Data) on any thread, for different entries at once. False
// when that entry can be read on the run's thread only. Set by the archive
// module at start-up; empty when messages can't be read on workers.
using TMailDataReader = std::function<bool(const void* Data, IMailMessagePtr& Msg)>;
TMailDataReader& ThreadSafeMailReader();

// The threads a run with ThreadCount Value uses: one per core for 0, and
// never more than MostRunThreads().
int RunThreadCount(int Value);

class TMailReadAhead {
public:
    // Work a worker does on a message once it is read (may be empty); it
    // sets Held to about the bytes what it made keeps in memory.
    using TPrepare = std::function<std::unique_ptr<TObject>(const IMailMessagePtr& Msg, qint64& Held)>;

    // What is read ahead and not yet taken holds at most about this much
    // (what Prepare tells) before the workers wait: a few large messages
    // fill it, where thousands of small ones only fill the window.
    static constexpr qint64 kHeldLimit = qint64(32) << 20;

    // Reads entries First..Count-1 of List on Threads workers, at most
    // PerWorker per worker (and no more than 128) ahead of the entry last taken.
    TMailReadAhead(TFileList& List, int First, int Count, int Threads, int PerWorker, TPrepare Prepare);
    // Waits for the workers; what they read and was not taken is dropped.
    ~TMailReadAhead();
    TMailReadAhead(const TMailReadAhead&) = delete;
    TMailReadAhead& operator=(const TMailReadAhead&) = delete;

    // The message of entry Index and what Prepare made of it (null when
    // that failed). False when the entry was not read ahead or reading it
    // failed: the caller reads it itself.
    bool Take(int Index, IMailMessagePtr& Msg, std::unique_ptr<TObject>& Prepared);
    // Hands over what the run's thread is done with (a message, what was
    // built of it) to be freed by a worker: freeing takes the run's thread
    // time it needs for writing.
    void Dispose(std::shared_ptr<void> Item);
    // The message of entry Index when a worker has read it already (it
    // stays there for Take); null otherwise. Does not wait.
    IMailMessagePtr Peek(int Index);

private:
    struct TSlot {
        int Index = 0;
        const void* Data = nullptr;
        bool Started = false;
        bool Done = false;
        IMailMessagePtr Msg;
        std::unique_ptr<TObject> Prepared;
        qint64 Held = 0;     // counted in FHeld while in the window
        bool Dropped = false; // taken or let go
    };

    void Schedule();
    void WakeWorkers();
    void Work();

    TFileList& FList;
    const int FCount;
    // Entries read ahead at most: each holds its whole message and what was
    // built of it until taken.
    const size_t FWindow;
    TPrepare FPrepare;
    int FNext;
    bool FStop = false;
    int FWaiting = 0;  // slots no worker has started
    int FIdle = 0;     // workers waiting for a slot
    int FAwaited = -1; // the entry the run's thread waits for
    qint64 FHeld = 0;  // what read slots not yet taken hold
    std::mutex FLock;
    std::condition_variable FWork;  // a slot to read, or stop
    std::condition_variable FReady; // a slot read
    std::deque<std::shared_ptr<TSlot>> FSlots; // in entry order
    std::vector<std::shared_ptr<void>> FDisposed; // to be freed by a worker
    std::vector<std::thread> FThreads;
};
