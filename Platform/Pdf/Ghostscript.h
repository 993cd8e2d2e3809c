#pragma once
// PDF files converted by Ghostscript's output devices (libgs, in this
// process): EPS pages. Ghostscript is run only through
// an argument list, always with -dSAFER, on files of our own private
// temporary folder; its messages are kept, never printed.

#include <QString>
#include <QStringList>

#include <functional>

// Runs Ghostscript with the device Device ("eps2write", ...) on
// the PDF file Input, writing Output (absolute paths), with further
// switches Options ("-r300"). With PageFiles, each page goes to a file of
// its own: Output's name with the page number before its extension
// ("page.eps": page1.eps, page2.eps, ...). False, with Ghostscript's own
// text in Error, when it could not convert the file or is not built in.
bool RunGhostscript(const QString& Device, const QString& Input, const QString& Output, QString& Error,
                    const QStringList& Options = {}, bool PageFiles = false);

// The arguments RunGhostscript hands to Ghostscript; a "%" of a path is
// doubled, so that only the page number's "%d" is read as a pattern.
QStringList GhostscriptArgs(const QString& Device, const QString& Input, const QString& Output,
                            const QStringList& Options, bool PageFiles);

// What runs Ghostscript with an argument list: true on success, else false
// with the reason in Error. The default calls libgs; tests put a stand-in.
using TGhostscriptProc = std::function<bool(const QStringList& Args, QString& Error)>;
TGhostscriptProc& GhostscriptProc();
