#pragma once
// The command file of a job: a POSIX shell script that runs the program
// with the job's source, options and extra parameters, every argument
// single-quoted so that no name or value can change what the shell does.

#include <QString>
#include <QStringList>

// 'text', a quote inside as '\''.
QString ShellQuote(const QString& Text);
// "#!/bin/sh" and one command line.
QString BuildCommandScript(const QString& Program, const QString& Source, const QStringList& Arguments,
                           const QStringList& Params);
// Writes Script in UTF-8 without a byte-order mark, executable; only for the
// owner when it holds passwords. Raises EInOutError when it can't be written.
void WriteCommandScript(const QString& FileName, const QString& Script, bool HoldsSecrets);
