#pragma once
// Ctrl+C (SIGINT) and SIGTERM as a request to stop a run. While a
// TStopSignals lives, the first of them is only remembered: the run reads
// StopSignal where it checks for a cancel, its long waits (a document being
// laid out) end on it with ERunStopped, and it ends as a cancel does, its
// store closed, its logs written and its temporary files removed. A second
// one ends the process at once, as the system's own action does, once the
// folders the process holds as its own (OwnFolders.h: its temporary folder,
// the hidden folders of outputs not yet named) are removed. A signal the
// process was started ignoring (a background job of a shell ignores SIGINT)
// stays ignored.

#include "Common/Exceptions.h"

#include <QString>

#include <csignal>
#include <functional>

class QObject;

class TStopSignals {
public:
    TStopSignals();
    // The actions the process had before are back, and no signal is
    // remembered any more.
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

// Runs Then on the event loop of Context's thread once a stop signal has
// come (at once, in the next round of the loop, when one came already), for
// as long as Context lives.
void WhenStopSignal(QObject* Context, const std::function<void()>& Then);

// A wait of a run that a stop signal ended: what was under way is dropped
// and the run ends as a cancelled one.
WENDLORE_EXCEPTION(ERunStopped, Exception)

// Raises ERunStopped once a stop signal has come.
void CheckStopSignal();

// Waits until Fd (a pipe opened without waiting) takes more bytes. Once a
// stop signal has come (before the wait or while it waits), it waits no
// more than a few seconds in which the reader takes nothing: false then,
// and at once for every wait after that one.
bool WaitWritable(int Fd);
