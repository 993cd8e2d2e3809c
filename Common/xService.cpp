#include "Common/xService.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

QByteArray ReadSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(4096);
}

// Parses "pid (comm) state ppid pgrp session tty tpgid flags ... priority
// nice num_threads ..."; the command name may hold blanks and parentheses.
bool ParseStat(const QByteArray& stat, TProcessEntry& e)
{
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) return false;
    bool ok = false;
    e.ProcessID = stat.left(open).trimmed().toUInt(&ok);
    if (!ok) return false;
    e.ExeFile = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    const QList<QByteArray> f = stat.mid(close + 1).simplified().split(' ');
    // f[0] state, f[1] ppid, f[6] flags, f[15] priority, f[17] num_threads
    if (f.size() < 2) return false;
    e.ParentProcessID = f[1].toUInt(&ok);
    if (!ok) return false;
    if (f.size() > 6) e.Flags = f[6].toUInt();
    if (f.size() > 15) e.BasePriority = f[15].toInt();
    if (f.size() > 17) e.Threads = f[17].toInt();
    return true;
}

} // namespace

TProcessList::TProcessList() = default;

TProcessList::~TProcessList()
{
    for (int i = 0; i < ProcessIdHashTable.Count(); ++i)
        delete static_cast<TProcessEntry*>(ProcessIdHashTable.Values(i));
    ProcessIdHashTable.Clear();
}

void TProcessList::CreateSnapshot(const QString& ProcRoot)
{
    const QDir root(ProcRoot);
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const quint32 pid = name.toUInt(&numeric);
        if (!numeric || ProcessIdHashTable.Exists(static_cast<qint32>(pid))) continue;
        auto* e = new TProcessEntry;
        // A process that ended while the snapshot was taken is left out.
        if (!ParseStat(ReadSmallFile(root.filePath(name + QStringLiteral("/stat"))), *e) || e->ProcessID != pid) {
            delete e;
            continue;
        }
        bool ok = false;
        const qint64 uid = ReadSmallFile(root.filePath(name + QStringLiteral("/loginuid"))).trimmed().toLongLong(&ok);
        e->LoginUid = ok && uid >= 0 && uid != 4294967295LL ? uid : -1;
        ProcessIdHashTable.Add(static_cast<qint32>(pid), e);
    }
}

const TProcessEntry* TProcessList::FindProcess(quint32 ProcessId) const
{
    return static_cast<const TProcessEntry*>(ProcessIdHashTable.Get(static_cast<qint32>(ProcessId)));
}

bool IsServiceProcess(const TProcessList& List, quint32 ProcessId)
{
    const TProcessEntry* self = List.FindProcess(ProcessId);
    if (!self) return false;
    const TProcessEntry* parent = List.FindProcess(self->ParentProcessID);
    if (!parent) return false;
    // A process of a login session (a desktop, a terminal, a job left behind
    // by a closed shell and taken over by process 1) is no service.
    if (self->LoginUid >= 0) return false;
    // The service manager is process 1, started by the kernel (parent 0).
    if (parent->ProcessID != 1 || parent->ParentProcessID != 0) return false;
    return parent->ExeFile.compare(QLatin1String("systemd"), Qt::CaseInsensitive) == 0 ||
           parent->ExeFile.compare(QLatin1String("init"), Qt::CaseInsensitive) == 0;
}

bool IsRunningAsService()
{
    TProcessList list;
    list.CreateSnapshot();
    return IsServiceProcess(list, static_cast<quint32>(::getpid()));
}
