#pragma once
// The folders this process made for itself alone (its temporary folder, the
// hidden folders its outputs are written in before they are named) are held
// here while they live, so that a process that ends at once (a second stop
// signal, see StopSignals.h) still removes them and leaves nothing of its
// own behind; so are the process groups it started that write into them.
// Holding costs a copy of the path; nothing more is done until
// RemoveOwnFolders.

#include <QString>

#include <sys/types.h>

// The file in a folder of the process's own (LockOwnFolder) that the
// process holds locked while it lives.
inline constexpr char kOwnFolderLock[] = ".lock";

// Locks Folder (ending in '/'), a folder the process has just made for
// itself, for as long as the process holds the answer open: a later run
// that finds the lock free knows that the process that made the folder is
// gone, however it ended (killed too), as the system lets go of the locks
// of a process that ends. The descriptor of the lock, -1 when the folder
// can't have one (it is then never taken for abandoned).
int LockOwnFolder(const QString& Folder);
// Removes the folders in Base whose names Matches that a process of this
// user locked (LockOwnFolder) and that no process holds any more. Every
// other entry (another user's, one without a lock, one a living process
// holds, a link) stays as it is.
void RemoveAbandonedFolders(const QString& Base, bool (*Matches)(const char* Name));

// Holds Folder (an absolute path) as the process's own until it is let go.
// When all places are taken (dozens), the folder is simply not held.
void HoldOwnFolder(const QString& Folder);
void ReleaseOwnFolder(const QString& Folder);

// Holds Group, a process group the process started that writes into its
// folders (the office program's), until it is let go: the folders' removal
// ends it first, or it would write on into them.
void HoldOwnProcessGroup(pid_t Group);
void ReleaseOwnProcessGroup(pid_t Group);

// Ends every process group held (SIGKILL) and removes every folder held,
// with what is in it (links are removed, never followed), and lets them go.
// Async-signal-safe: system calls only, no memory taken, no lock; for the
// process's last moment.
void RemoveOwnFolders();
