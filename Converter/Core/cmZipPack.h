#pragma once
// Packing the outputs of a run into a ZIP archive.

#include "Common/StopSignals.h"

#include <QString>
#include <QStringList>

#include <functional>

// Adds Files to the ZIP archive Zip (created, or added to when it exists; a
// file replaces an entry of the same name). Entry names are the files' paths
// below Base, or below the nearest folder above Base that holds them all, so
// that no name climbs out of the archive. The archive is built in the
// process's private temporary folder and then saved in place in one step;
// the process's current folder is not touched. Raises EInOutError when
// anything fails, and whatever CheckStop raises (called between blocks and
// once more before the archive takes its name: ERunStopped on a stop),
// leaving Zip as it was.
void WriteZipArchive(const QString& Zip, const QStringList& Files, const QString& Base,
                     const std::function<void()>& CheckStop = CheckStopSignal);
