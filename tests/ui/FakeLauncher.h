#pragma once
// A desktop launcher ("xdg-open") of the test's own, first on PATH while it
// lives: it notes each path it is given and ends with the status it was
// made with. 3, with "no method available" on its error output, is a
// desktop where nothing opens the path; 0 one where something did.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

class TFakeLauncher {
public:
    explicit TFakeLauncher(int Status) : FPath(qgetenv("PATH"))
    {
        QFile Script(FDir.filePath(QStringLiteral("xdg-open")));
        if (Script.open(QIODevice::WriteOnly)) {
            Script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(Log()) + "'\n");
            if (Status != 0)
                Script.write("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit "
                             + QByteArray::number(Status) + "\n");
            Script.close();
            Script.setPermissions(Script.permissions() | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(FDir.path()) + ':' + FPath);
    }
    ~TFakeLauncher() { qputenv("PATH", FPath); }
    TFakeLauncher(const TFakeLauncher&) = delete;
    TFakeLauncher& operator=(const TFakeLauncher&) = delete;

    // The paths the launcher was given, in order.
    QStringList Opened() const
    {
        QFile F(Log());
        if (!F.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Runs the events until every launcher the program started has ended
    // and the program has heard of it; false when one is still running
    // after a long while.
    static bool WaitForLaunchers()
    {
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (QCoreApplication::instance()->findChildren<QProcess*>(QStringLiteral("DesktopLauncher"), Qt::FindDirectChildrenOnly).isEmpty())
                return true;
        }
        return false;
    }

private:
    QString Log() const { return FDir.filePath(QStringLiteral("opened.txt")); }
    QTemporaryDir FDir;
    QByteArray FPath;
};

// Asks Open twice, once with a launcher that opens what it is given and
// once with one that fails: the launcher is given Path both times; the user
// (Told: what the user has been told so far) is told nothing the first time
// and, the second time, one text naming Named.
inline void ExpectToldOnlyWhenNothingOpens(const std::function<void()>& Open, const std::function<QStringList()>& Told,
                                           const QString& Path, const QString& Named)
{
    for (const int Status : {0, 3}) {
        SCOPED_TRACE(Status);
        const TFakeLauncher Launcher(Status);
        const qsizetype Before = Told().size();
        Open();
        ASSERT_TRUE(TFakeLauncher::WaitForLaunchers());
        EXPECT_EQ(Launcher.Opened(), QStringList{Path});
        const QStringList New = Told().mid(Before);
        if (Status == 0) {
            EXPECT_TRUE(New.isEmpty()) << New.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(New.size(), 1);
            EXPECT_TRUE(New.front().contains(Named)) << New.front().toStdString();
        }
    }
}
