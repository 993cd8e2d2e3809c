#include "Common/StopSignals.h"

#include <atomic>

namespace {

// Written by the handler: only a lock-free atomic may be.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Async-signal-safe: an atomic exchange, sigaction and raise only.
void OnStopSignal(int Signal)
{
    int None = 0;
    const bool First = gStopSignal.compare_exchange_strong(None, Signal);
    struct sigaction Default{};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    ::sigaction(SIGINT, &Default, nullptr);
    ::sigaction(SIGTERM, &Default, nullptr);
    // A second signal that reached another thread before the first one's
    // handler was done ends the process all the same, once this returns.
    if (!First) ::raise(Signal);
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
    FInt = Install(SIGINT, FOldInt);
    FTerm = Install(SIGTERM, FOldTerm);
}

TStopSignals::~TStopSignals()
{
    if (FInt) ::sigaction(SIGINT, &FOldInt, nullptr);
    if (FTerm) ::sigaction(SIGTERM, &FOldTerm, nullptr);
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
