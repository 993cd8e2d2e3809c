#pragma once
// The program run as a script runs it: no display of any kind, settings
// below a home folder of the test's own.

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the program with Args (the program path not included) in WorkDir
// (the test's current folder when empty), with its settings below Home.
// The exit code, or -1 when it did not end within two minutes; what it
// printed on standard output and on standard error, in Output and Errors,
// or both in Output when Errors is null.
inline int RunScripted(const QStringList& Args, const QString& Home, QString& Output, QString* Errors = nullptr,
                       const QString& WorkDir = QString())
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* V : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) Env.remove(QString::fromLatin1(V));
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/config"));
    Env.insert(QStringLiteral("XDG_DATA_HOME"), Home + QStringLiteral("/data"));
    QProcess P;
    P.setProcessEnvironment(Env);
    P.setProcessChannelMode(Errors ? QProcess::SeparateChannels : QProcess::MergedChannels);
    P.setStandardInputFile(QProcess::nullDevice());
    if (!WorkDir.isEmpty()) P.setWorkingDirectory(WorkDir);
    P.start(QStringLiteral(WENDLORE_BINARY), Args);
    if (!P.waitForFinished(120000)) {
        P.kill();
        P.waitForFinished();
        return -1;
    }
    Output = QString::fromUtf8(P.readAllStandardOutput());
    if (Errors) *Errors = QString::fromUtf8(P.readAllStandardError());
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

// The files below Folder, with their paths, sorted.
inline QStringList FilesBelow(const QString& Folder)
{
    QStringList Files;
    for (QDirIterator It(Folder, QDir::Files, QDirIterator::Subdirectories); It.hasNext();) Files << It.next();
    Files.sort();
    return Files;
}
