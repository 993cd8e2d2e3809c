#include "ui/Wizard/CmdFile.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"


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
    // The file gets its mode before anything is written: a script that
    // holds a password is its owner's only.
    if (const QString Error = WriteWholeFile(FileName, Script.toUtf8(), HoldsSecrets ? 0700 : 0755); !Error.isEmpty())
        throw EInOutError(Error);
}
