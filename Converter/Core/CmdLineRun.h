#pragma once
// The command-line runner: turns the process command line into one
// conversion job without a window and leaves a run state for the exit code.
//
//  0 help or version shown, or a run without errors and warnings
//  1 no parameters at all
//  2 the command keys refused the line
//  3 no source found (or the wizard was cancelled)
//  4 an error ended the run
//  5 the project has no command keys
//  7 preparing the destination for the wizard failed
//  8 the run logged at least one error
//  9 the run logged warnings but no error
// 10 the run converted nothing

#include "Common/xLogFile.h"

#include <QString>
#include <QStringList>

class IXMLIni;

// The run state; the program's exit code.
int& CmdLineRunState();
// The process's arguments, program path first (QCoreApplication's unless set).
void SetProcessArguments(const QStringList& Arguments);
QStringList ProcessArguments();
// The arguments as one command line: arguments with spaces, double quotes
// or inner dashes, and empty ones, in double quotes, a double quote inside
// doubled; the parser reads each back as the one value it was.
QString JoinCommandLine(const QStringList& Arguments);
// One parameter whose text after its first character is "init" (any case):
// the run that registers the program with the desktop.
bool IsInitCommandLine(const QStringList& Arguments);

// Runs the job; errors of a failed run go to standard error with the help.
// True when the command line was handled. An empty CommandLine means the
// process's own.
bool ExecuteCommandLine(const QString& CommandLine);
// True when a job was started (it may still have failed); ErrorText gets
// the text of an error that ended the run.
bool RunCommandLine(const QString& CommandLine, QString& ErrorText);
QString StripProgramName(const QString& CommandLine);
// The message of a failed run state ("Error in command line", ...).
QString CmdLineStateMessage(int State);
// An entry of a run without a log file as standard error shows it: one
// line, "Error: " or "Warning: ", the file name and ": " when there is one,
// and the message.
QString ConsoleLogLine(TLogInfo Info, const QString& FileName, const QString& Msg);
// Why the last write of a settings file was refused (the disk's words) and
// that the file is kept as it was; empty when it was written.
QString SettingsNotWrittenText(const IXMLIni* Ini);
