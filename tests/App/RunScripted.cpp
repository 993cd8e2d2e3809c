#include "RunScripted.h"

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

int RunScripted(const QStringList& Args, const QString& Home, QString& Output, QString* Errors, const TScriptedRun& How)
{
    QProcess P;
    P.setProcessEnvironment(ScriptedEnvironment(Home));
    P.setProcessChannelMode(Errors ? QProcess::SeparateChannels : QProcess::MergedChannels);
    P.setStandardInputFile(QProcess::nullDevice());
    if (!How.WorkingDirectory.isEmpty()) P.setWorkingDirectory(How.WorkingDirectory);
    const QString Program = QStringLiteral(WENDLORE_BINARY);
    if (How.Through.isEmpty()) P.start(Program, Args);
    else P.start(How.Through.first(), How.Through.mid(1) + QStringList{Program} + Args);
    if (!P.waitForFinished(120000)) {
        P.kill();
        P.waitForFinished();
        return -1;
    }
    Output = QString::fromUtf8(P.readAllStandardOutput());
    if (Errors) *Errors = QString::fromUtf8(P.readAllStandardError());
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

QStringList FilesBelow(const QString& Folder)
{
    QStringList Files;
    for (QDirIterator It(Folder, QDir::Files, QDirIterator::Subdirectories); It.hasNext();) Files << It.next();
    Files.sort();
    return Files;
}
