#include "ui/Wizard/CmdFile.h"

#include "Common/Exceptions.h"

#include <QSaveFile>

QString ShellQuote(const QString& Text)
{
    QString S = Text;
    S.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + S + QLatin1Char('\'');
}

QString BuildCommandScript(const QString& Program, const QString& Source, const QStringList& Arguments,
                           const QStringList& Params)
{
    QStringList Line{ShellQuote(Program), ShellQuote(Source)};
    for (const QString& A : Arguments) Line << ShellQuote(A);
    for (const QString& A : Params) Line << ShellQuote(A);
    return QStringLiteral("#!/bin/sh\n") + Line.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

void WriteCommandScript(const QString& FileName, const QString& Script, bool HoldsSecrets)
{
    QSaveFile F(FileName);
    const QFileDevice::Permissions Owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther;
    // The temporary file gets its mode before anything is written.
    if (!F.open(QIODevice::WriteOnly) || !F.setPermissions(HoldsSecrets ? Owner : Owner | Others) ||
        F.write(Script.toUtf8()) < 0 || !F.commit())
        throw EInOutError(QStringLiteral("Can not write file ") + FileName);
}
