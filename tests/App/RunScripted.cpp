/*
 * Runs the program under test as a child process without a display and collects what it prints.
 * RunScripted picks the channel mode, lets StartScripted build the environment and launch the
 * program, and leaves the waiting and reading to FinishScripted. A test that has to act while the
 * program runs calls the last two itself, and must then set the channel mode before the start,
 * since StartScripted leaves it alone. Settings and data lie below Home, so runs given the same
 * Home share them.
 */
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

QProcessEnvironment ScriptedEnvironment(const QString& Home)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* V : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) Env.remove(QString::fromLatin1(V));
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/config"));
    Env.insert(QStringLiteral("XDG_DATA_HOME"), Home + QStringLiteral("/data"));
    return Env;
}

void StartScripted(QProcess& P, const QStringList& Args, const QString& Home, const TScriptedRun& How)
{
    QProcessEnvironment Env = ScriptedEnvironment(Home);
    for (const QString& V : How.Environment) {
        // Splits at the first equals sign and keeps later ones in the value: "A=b=c" gives the
        // name A and the value "b=c".
        const QString Name = V.section(QLatin1Char('='), 0, 0), Value = V.section(QLatin1Char('='), 1);
        if (Value.isEmpty()) Env.remove(Name);
        else Env.insert(Name, Value);
    }
    P.setProcessEnvironment(Env);
    // A read from standard input meets its end at once, so a question asked there cannot hold up
    // the run.
    P.setStandardInputFile(QProcess::nullDevice());
    if (!How.WorkingDirectory.isEmpty()) P.setWorkingDirectory(How.WorkingDirectory);
    const QString Program = QStringLiteral(WENDLORE_BINARY);
    if (How.Through.isEmpty()) P.start(Program, Args);
    else P.start(How.Through.first(), How.Through.mid(1) + QStringList{Program} + Args);
}

int FinishScripted(QProcess& P, int TimeoutMs, QString& Output, QString* Errors)
{
    if (!P.waitForFinished(TimeoutMs)) {
        P.kill();
        // Collects the killed process, so that P is no longer running when its owner destroys it.
        // Output and Errors keep their earlier contents on this path.
        P.waitForFinished();
        return -1;
    }
    Output = QString::fromUtf8(P.readAllStandardOutput());
    if (Errors) *Errors = QString::fromUtf8(P.readAllStandardError());
    // The exit code of a crashed process means nothing, so a crash gives -1, the same as a
    // timeout.
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

int RunScripted(const QStringList& Args, const QString& Home, QString& Output, QString* Errors, const TScriptedRun& How)
{
    QProcess P;
    P.setProcessChannelMode(Errors ? QProcess::SeparateChannels : QProcess::MergedChannels);
    StartScripted(P, Args, Home, How);
    return FinishScripted(P, kRunLimit, Output, Errors);
}

QStringList FilesBelow(const QString& Folder)
{
    QStringList Files;
    for (QDirIterator It(Folder, QDir::Files, QDirIterator::Subdirectories); It.hasNext();) Files << It.next();
    Files.sort();
    return Files;
}
