/*
 * Checks how process entries are read from a /proc folder and how IsServiceProcess judges them.
 * FakeProc writes one numbered folder per process with its stat and loginuid files, CreateSnapshot
 * reads that tree into a TProcessList, and lookups and verdicts then work on the list alone. One
 * test reads the real /proc instead and so needs a system that has it.
 */
#include "Common/xService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A made-up /proc with the processes a test needs.
class FakeProc {
public:
    FakeProc() { EXPECT_TRUE(FDir.isValid()); }

    // The default login uid is 2^32 - 1, the kernel's mark for a process without a login; the
    // snapshot reports it as -1.
    void Add(quint32 pid, const QString& name, quint32 ppid, qint64 loginUid = 4294967295LL)
    {
        const QString dir = FDir.path() + QLatin1Char('/') + QString::number(pid);
        QDir().mkpath(dir);
        // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt
        // majflt cmajflt utime stime cutime cstime priority nice num_threads ...
        Write(dir + QStringLiteral("/stat"), QStringLiteral("%1 (%2) S %3 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 3 0 5\n")
                                                 .arg(pid).arg(name).arg(ppid));
        Write(dir + QStringLiteral("/loginuid"), QString::number(loginUid));
    }
    QString Root() const { return FDir.path(); }

private:
    // Returns void because ASSERT_TRUE leaves the function with a plain return. The file is
    // flushed when f is destroyed, before a snapshot can read it.
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QTemporaryDir FDir;
};

} // namespace

TEST(ProcessList, ReadsEntriesFromTheProcFolder)
{
    FakeProc proc;
    proc.Add(1, QStringLiteral("systemd"), 0);
    // Brackets and blanks inside the name mean that stat can be split only after the last closing
    // bracket; cutting at the first one would shift the parent, priority and thread fields.
    proc.Add(42, QStringLiteral("odd) name (x"), 1, 1000);
    QDir().mkpath(proc.Root() + QStringLiteral("/self"));
    TProcessList list;
    list.CreateSnapshot(proc.Root());
    const TProcessEntry* e = list.FindProcess(42);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ExeFile.toStdString(), "odd) name (x");
    EXPECT_EQ(e->ParentProcessID, 1u);
    EXPECT_EQ(e->Threads, 3);
    EXPECT_EQ(e->BasePriority, 20);
    EXPECT_EQ(e->LoginUid, 1000);
    EXPECT_EQ(list.FindProcess(1)->LoginUid, -1);
    EXPECT_EQ(list.FindProcess(7), nullptr);
}

TEST(ProcessList, SnapshotOfThisSystemHoldsThisProcess)
{
    TProcessList list;
    list.CreateSnapshot();
    const TProcessEntry* self = list.FindProcess(static_cast<quint32>(::getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->ParentProcessID, static_cast<quint32>(::getppid()));
    EXPECT_FALSE(self->ExeFile.isEmpty());

    TProcessList none;
    // A folder that does not exist gives an empty list, not an error.
    none.CreateSnapshot(QStringLiteral("/nonexistent-proc"));
    EXPECT_EQ(none.FindProcess(static_cast<quint32>(::getpid())), nullptr);
}

TEST(IsServiceProcess, AncestryAndSession)
{
    FakeProc proc;
    // The mixed case shows that the service manager's name is compared without regard to case.
    proc.Add(1, QStringLiteral("SystemD"), 0);
    proc.Add(100, QStringLiteral("converter"), 1);                 // started by the service manager
    proc.Add(200, QStringLiteral("plasmashell"), 1, 1000);         // a desktop shell
    proc.Add(201, QStringLiteral("converter"), 200, 1000);         // started from the desktop
    proc.Add(300, QStringLiteral("converter"), 299);               // parent already gone
    proc.Add(400, QStringLiteral("converter"), 1, 1000);           // a login job taken over by process 1
    proc.Add(500, QStringLiteral("systemd"), 200, 1000);           // a user's own service manager
    proc.Add(501, QStringLiteral("converter"), 500, 1000);
    TProcessList list;
    list.CreateSnapshot(proc.Root());

    // Only 100 passes: its parent is process 1, named systemd, and it has no login uid. 400 has
    // the same parent but a login uid, and 501 hangs below a systemd that is not process 1.
    EXPECT_TRUE(IsServiceProcess(list, 100));
    EXPECT_FALSE(IsServiceProcess(list, 201));
    EXPECT_FALSE(IsServiceProcess(list, 300));
    EXPECT_FALSE(IsServiceProcess(list, 400));
    EXPECT_FALSE(IsServiceProcess(list, 501));
    EXPECT_FALSE(IsServiceProcess(list, 999));
}

TEST(IsServiceProcess, OtherFirstProcessIsNoServiceManager)
{
    FakeProc proc;
    proc.Add(1, QStringLiteral("bash"), 0);
    proc.Add(100, QStringLiteral("converter"), 1);
    TProcessList list;
    list.CreateSnapshot(proc.Root());
    EXPECT_FALSE(IsServiceProcess(list, 100));
}
