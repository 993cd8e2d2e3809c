#pragma once
// Ctrl+C (SIGINT) and SIGTERM as a request to stop a run without a window.
// While a TStopSignals lives, the first of them is only remembered: the run
// reads StopSignal where it checks for a cancel and ends as a cancel does,
// its store closed, its logs written and its temporary files removed. The
// system's own action is back after the first, so a second one ends the
// process at once. A signal the process was started ignoring (a background
// job of a shell ignores SIGINT) stays ignored.

#include <QString>

#include <csignal>

class TStopSignals {
public:
    TStopSignals();
    // The actions the process had before are back.
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    struct sigaction FOldInt{};
    struct sigaction FOldTerm{};
    bool FInt = false;
    bool FTerm = false;
};

// The signal that asked the run to stop (SIGINT or SIGTERM), 0 while none did.
int StopSignal();
// "SIGINT", "SIGTERM"; the number for another signal.
QString StopSignalName(int Signal);
