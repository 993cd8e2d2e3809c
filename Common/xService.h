#pragma once
// Was this process started by the system's service manager? The Office text
// converters refuse to run in a service; the answer comes from a snapshot of
// the running processes read from /proc.

#include "Common/TObject.h"
#include "Common/xHash.h"

#include <QString>

// One process of a snapshot.
struct TProcessEntry {
    quint32 ProcessID = 0;
    quint32 ParentProcessID = 0;
    qint32 Threads = 0;
    qint32 BasePriority = 0;
    quint32 Flags = 0;
    // The login session's user id, or -1 when the process belongs to none
    // (system services and kernel threads).
    qint64 LoginUid = -1;
    QString ExeFile;  // the process's command name
};

class TProcessList : public TObject {
public:
    TProcessList();
    ~TProcessList() override;
    TProcessList(const TProcessList&) = delete;
    TProcessList& operator=(const TProcessList&) = delete;

    // Reads every process under ProcRoot (the system's /proc by default) and
    // keeps a copy of each under its id; the first entry of an id stays. A
    // snapshot that cannot be read leaves the table empty.
    void CreateSnapshot(const QString& ProcRoot = QStringLiteral("/proc"));
    // The entry of the id, null when it is not in the snapshot.
    const TProcessEntry* FindProcess(quint32 ProcessId) const;

    TIntegerPointerHash ProcessIdHashTable;  // id -> TProcessEntry*, owned
};

// The service test on a snapshot for the process ProcessId: its parent is the
// system's service manager (process 1, "systemd" or "init", with nothing above
// it) and the process belongs to no login session. Names ignore letter case.
bool IsServiceProcess(const TProcessList& List, quint32 ProcessId);
// IsServiceProcess for the current process on a fresh snapshot.
bool IsRunningAsService();
