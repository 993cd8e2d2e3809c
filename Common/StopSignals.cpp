#include "Common/StopSignals.h"

#include "Common/OwnFolders.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Written by the handler: only a lock-free atomic may be.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The pipe the first stop signal writes a byte to, so that an event loop
// learns of it at once. Made once and never closed: a handler may write to
// it at any time.
int gWake[2] = {-1, -1};

// Set once a reader has held a stopped run for a while (WaitWritable): the
// run's other waits for a pipe give up at once, as it is on its way out.
std::atomic<bool> gPatienceSpent{false};

void MakeWakePipe()
{
    static const bool Made = ::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) == 0;
    if (!Made) gWake[0] = gWake[1] = -1;
}

// Async-signal-safe: atomics, write, sigaction, the removal of the own
// folders (system calls only) and raise.
void OnStopSignal(int Signal)
{
    const int Errno = errno;
    int None = 0;
    if (gStopSignal.compare_exchange_strong(None, Signal)) {
        const char Byte = 1;
        if (gWake[1] >= 0 && ::write(gWake[1], &Byte, 1) < 0) {
            // A full pipe has told already.
        }
        errno = Errno;
        return;
    }
    // A second: the process ends as the system would end it, without
    // leaving its own folders behind. A third one meanwhile ends it at once.
    struct sigaction Default{};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    ::sigaction(SIGINT, &Default, nullptr);
    ::sigaction(SIGTERM, &Default, nullptr);
    RemoveOwnFolders();
    // Blocked while its own handler runs, it ends the process as this
    // returns; the other signal ends it here.
    ::raise(Signal);
    errno = Errno;
}

// Installs the handler for Signal unless the process ignores it; Old gets
// the action to give back. False when nothing was installed.
bool Install(int Signal, struct sigaction& Old)
{
    if (::sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler == SIG_IGN) return false;
    struct sigaction Action{};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    // Reads and writes under way go on rather than fail with EINTR.
    Action.sa_flags = SA_RESTART;
    return ::sigaction(Signal, &Action, nullptr) == 0;
}

} // namespace

TStopSignals::TStopSignals()
{
    MakeWakePipe();
    FInt = Install(SIGINT, FOldInt);
    FTerm = Install(SIGTERM, FOldTerm);
}

TStopSignals::~TStopSignals()
{
    if (FInt) ::sigaction(SIGINT, &FOldInt, nullptr);
    if (FTerm) ::sigaction(SIGTERM, &FOldTerm, nullptr);
    gStopSignal.store(0);
    gPatienceSpent.store(false);
    char Buffer[16];
    while (gWake[0] >= 0 && ::read(gWake[0], Buffer, sizeof Buffer) > 0) {
    }
}

int StopSignal()
{
    return gStopSignal.load();
}

QString StopSignalName(int Signal)
{
    switch (Signal) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
    default: return QString::number(Signal);
    }
}

void WhenStopSignal(QObject* Context, const std::function<void()>& Then)
{
    MakeWakePipe();
    if (StopSignal() != 0) {
        QTimer::singleShot(0, Context, Then);
        return;
    }
    if (gWake[0] < 0) return;
    auto* Notifier = new QSocketNotifier(gWake[0], QSocketNotifier::Read, Context);
    QObject::connect(Notifier, &QSocketNotifier::activated, Context, [Notifier, Then] {
        // The byte stays for other watchers; this one has heard.
        Notifier->setEnabled(false);
        Then();
    });
}

void CheckStopSignal()
{
    if (const int Signal = StopSignal(); Signal != 0)
        throw ERunStopped(QStringLiteral("The run was stopped by %1").arg(StopSignalName(Signal)));
}

bool WaitWritable(int Fd)
{
    // Once a stop signal has come, the pipe is waited for only while its
    // reader takes something now and then: a reader that reads on gets the
    // rest of what the stopped run writes, one that reads nothing no longer
    // holds the run.
    constexpr int kPatienceMs = 3000;
    for (;;) {
        const bool Stopped = StopSignal() != 0;
        if (Stopped && gPatienceSpent.load()) return false;
        // The wake pipe keeps its byte once a signal came: it is watched
        // only until then.
        const bool Watch = !Stopped && gWake[0] >= 0;
        pollfd Wait[2] = {{Fd, POLLOUT, 0}, {gWake[0], POLLIN, 0}};
        const int Ready = ::poll(Wait, Watch ? 2 : 1, Stopped ? kPatienceMs : -1);
        if (Ready < 0 && errno != EINTR) return false;
        if (Ready == 0) {
            gPatienceSpent.store(true);
            return false;
        }
        // The write that follows tells a reader gone or an error.
        if (Ready > 0 && Wait[0].revents != 0) return true;
    }
}
