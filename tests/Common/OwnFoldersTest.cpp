// The process's own folders and the process groups writing into them, as a
// process ended at once (a second stop signal) leaves them: the folders it
// held gone with what is in them, the groups ended first; what it let go,
// and what a link in a folder points to, stay.
#include "Common/OwnFolders.h"
#include "Common/StopSignals.h"
#include "Common/xFileUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Write(const QString& Name)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("bytes");
}

} // namespace

TEST(OwnFolders, TheirRemovalTakesWhatWasHeldAndEndsTheGroupsWritingIntoThem)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Held = Dir.filePath(QStringLiteral("held")), Let = Dir.filePath(QStringLiteral("let"));
    const QString Outside = Dir.filePath(QStringLiteral("outside"));
    for (const QString& F : {Held + QStringLiteral("/a/b/c"), Held + QStringLiteral("/.hidden"), Let, Outside}) ASSERT_TRUE(QDir().mkpath(F));
    Write(Held + QStringLiteral("/a/b/c/page.jpg"));
    Write(Held + QStringLiteral("/.hidden/.x.part"));
    Write(Outside + QStringLiteral("/kept.txt"));
    Write(Let + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(QFile::link(Outside, Held + QStringLiteral("/a/link")));

    // A group of its own that makes folders below the held one for ever,
    // as the office program makes its profile.
    QProcess Writer;
    Writer.setChildProcessModifier([] { ::setsid(); });
    Writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do mkdir -p \"$0/profile/user\"; done"), Held});
    ASSERT_TRUE(Writer.waitForStarted());
    QElapsedTimer Waited;
    Waited.start();
    while (!QFileInfo::exists(Held + QStringLiteral("/profile/user")) && Waited.elapsed() < 60000) QThread::msleep(5);

    // In a process of its own, as at its last moment: this one's own
    // temporary folder stays.
    const QString OwnTemp = GetTempFolder();
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        ReleaseOwnFolder(OwnTemp);
        // The path as the temporary folder names itself, with a closing '/'.
        HoldOwnFolder(Held + QLatin1Char('/'));
        HoldOwnFolder(Let);
        ReleaseOwnFolder(Let);
        HoldOwnProcessGroup(pid_t(Writer.processId()));
        RemoveOwnFolders();
        // Let go by the removal: a later one removes nothing.
        ::mkdir(QFile::encodeName(Held).constData(), 0700);
        RemoveOwnFolders();
        ::_exit(0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);

    EXPECT_TRUE(Writer.waitForFinished(10000));
    EXPECT_EQ(Writer.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QFileInfo::exists(Held)) << "made again after the removal, and left";
    EXPECT_FALSE(QFileInfo::exists(Held + QStringLiteral("/a")));
    EXPECT_FALSE(QFileInfo::exists(Held + QStringLiteral("/profile")));
    EXPECT_TRUE(QFileInfo::exists(Let + QStringLiteral("/kept.txt")));
    EXPECT_TRUE(QFileInfo::exists(Outside + QStringLiteral("/kept.txt")));
    EXPECT_TRUE(QFileInfo::exists(OwnTemp));
}

// The first stop signal is only remembered, and told on the event loop; the
// second ends the process at once, on the signal, without the folders it
// held.
TEST(StopSignals, TheFirstIsRememberedTheSecondEndsTheProcessWithoutItsFolders)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Held = Dir.filePath(QStringLiteral("held"));
    ASSERT_TRUE(QDir().mkpath(Held + QStringLiteral("/part")));
    Write(Held + QStringLiteral("/part/half.pdf"));
    const QString OwnTemp = GetTempFolder();
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        ReleaseOwnFolder(OwnTemp);
        TStopSignals Stops;
        HoldOwnFolder(Held);
        ::raise(SIGINT);
        // Remembered: the process goes on.
        if (StopSignal() != SIGINT) ::_exit(3);
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "ended with " << WEXITSTATUS(Status);
    EXPECT_EQ(WTERMSIG(Status), SIGTERM);
    EXPECT_FALSE(QFileInfo::exists(Held));
    EXPECT_TRUE(QFileInfo::exists(OwnTemp));

    // Here: told on the event loop, and forgotten when the signals are let go.
    std::unique_ptr<QCoreApplication> App;
    if (!QCoreApplication::instance()) {
        static int Argc = 1;
        static char Name[] = "test_common";
        static char* Argv[] = {Name, nullptr};
        App = std::make_unique<QCoreApplication>(Argc, Argv);
    }
    {
        TStopSignals Stops;
        QObject Context;
        int Told = 0;
        WhenStopSignal(&Context, [&] { ++Told; });
        ::raise(SIGTERM);
        EXPECT_EQ(StopSignal(), SIGTERM);
        EXPECT_THROW(CheckStopSignal(), ERunStopped);
        QElapsedTimer Waited;
        Waited.start();
        while (Told == 0 && Waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(Told, 1);
    }
    EXPECT_EQ(StopSignal(), 0);
    EXPECT_NO_THROW(CheckStopSignal());
}
