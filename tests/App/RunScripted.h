#pragma once
// The program run as a script or a cron job runs it: no display of any
// kind, settings below Home.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How long a test waits for a run of the program before it takes it for
// hung: long enough for a run on a machine loaded many times over.
constexpr int kRunLimit = 15 * 60 * 1000;

struct TScriptedRun {
    // The folder the program starts in; the test's own when empty.
    QString WorkingDirectory;
    // A command the program is started through (setpriv ... to run it as
    // another user), its arguments first; none when empty.
    QStringList Through;
    // Variables set for the program ("LC_ALL=de_DE.UTF-8"); "NAME=" takes
    // NAME away.
    QStringList Environment;
};

// The environment of a scripted run with settings below Home: no display.
QProcessEnvironment ScriptedEnvironment(const QString& Home);

class QProcess;

// Starts the program as RunScripted does, without waiting for it.
void StartScripted(QProcess& P, const QStringList& Args, const QString& Home, const TScriptedRun& How = {});
// Waits for the program StartScripted started, as RunScripted does (ended
// when it runs past TimeoutMs), and gives back what RunScripted gives.
int FinishScripted(QProcess& P, int TimeoutMs, QString& Output, QString* Errors = nullptr);

// The exit code, or -1 when the program did not end within fifteen minutes
// (a limit for a program that hangs: a run on a busy machine takes its
// time);
// what it printed on standard output and on standard error, in Output and
// Errors, or both in Output when Errors is null.
int RunScripted(const QStringList& Args, const QString& Home, QString& Output, QString* Errors = nullptr,
                const TScriptedRun& How = {});

// The files below Folder, with their paths, sorted.
QStringList FilesBelow(const QString& Folder);
