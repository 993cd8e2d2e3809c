#pragma once
// The renderer processes of the layout engine, for tests that end them as
// the out-of-memory killer would: the engine starts its zygote (and a
// helper zygote without a sandbox) as children of the process that lays
// pages out (the program's layout process, a child of the program), and the
// zygote forks one renderer for each page that shows a document. The helper zygote's children (the network service and such)
// are no renderers.

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

namespace RendererProcesses {

inline QByteArray ReadProc(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The processes whose parent is Pid.
inline QList<qint64> ChildrenOf(qint64 Pid)
{
    QList<qint64> Kids;
    for (const QString& Name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool Ok = false;
        const qint64 P = Name.toLongLong(&Ok);
        if (!Ok) continue;
        const QByteArray Stat = ReadProc(QStringLiteral("/proc/%1/stat").arg(P));
        const QList<QByteArray> F = Stat.mid(Stat.lastIndexOf(')') + 2).split(' ');
        if (F.size() > 1 && F[1].toLongLong() == Pid) Kids << P;
    }
    return Kids;
}

// The layout processes (wendlore-layout) of process Pid: the program lays
// pages out there.
inline QList<qint64> LayoutProcessesOf(qint64 Pid)
{
    QList<qint64> Found;
    for (const qint64 Kid : ChildrenOf(Pid))
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(Kid)).endsWith(QLatin1String("/wendlore-layout")))
            Found << Kid;
    return Found;
}

// The renderers of the engine that process Pid runs itself (the preview's).
inline QList<qint64> OwnRenderersOf(qint64 Pid)
{
    QList<qint64> Renderers;
    for (const qint64 Zygote : ChildrenOf(Pid)) {
        const QByteArray Command = ReadProc(QStringLiteral("/proc/%1/cmdline").arg(Zygote));
        if (!Command.contains("--type=zygote") || Command.contains("--no-zygote-sandbox")) continue;
        Renderers << ChildrenOf(Zygote);
    }
    return Renderers;
}

// The renderers that lay pages out for process Pid: those of its layout
// processes, and of an engine it runs itself.
inline QList<qint64> Of(qint64 Pid)
{
    QList<qint64> Renderers = OwnRenderersOf(Pid);
    for (const qint64 Layout : LayoutProcessesOf(Pid)) Renderers << OwnRenderersOf(Layout);
    return Renderers;
}

// Whether Pid has ended (a zombie, or gone).
inline bool Ended(qint64 Pid)
{
    const QByteArray Stat = ReadProc(QStringLiteral("/proc/%1/stat").arg(Pid));
    const qsizetype Close = Stat.lastIndexOf(')');
    return Close < 0 || Stat.mid(Close + 2, 1) == "Z" || Stat.mid(Close + 2, 1) == "X";
}

// Ends every renderer of process Pid with SIGKILL and waits (without
// running any event loop) until they have ended; their number.
inline int KillAll(qint64 Pid)
{
    const QList<qint64> Renderers = Of(Pid);
    for (const qint64 R : Renderers) ::kill(pid_t(R), SIGKILL);
    for (int i = 0; i < 5000; ++i) {
        bool All = true;
        for (const qint64 R : Renderers) All = All && Ended(R);
        if (All) break;
        ::usleep(1000);
    }
    return int(Renderers.size());
}

} // namespace RendererProcesses
