#pragma once
// The program run as a script or a cron job runs it: no display of any
// kind, settings below Home.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TScriptedRun {
    // The folder the program starts in; the test's own when empty.
    QString WorkingDirectory;
    // A command the program is started through (setpriv ... to run it as
    // another user), its arguments first; none when empty.
    QStringList Through;
};

// The environment of a scripted run with settings below Home: no display.
QProcessEnvironment ScriptedEnvironment(const QString& Home);

// The exit code, or -1 when the program did not end within two minutes;
// what it printed on standard output and on standard error, in Output and
// Errors, or both in Output when Errors is null.
int RunScripted(const QStringList& Args, const QString& Home, QString& Output, QString* Errors = nullptr,
                const TScriptedRun& How = {});

// The files below Folder, with their paths, sorted.
QStringList FilesBelow(const QString& Folder);
