#pragma once
// libarchive writing into a device of ours (a TOutputFile, a temporary
// file). A write the device refuses (a full disk) is noted with the
// device's reason and the rest of the archive is let go: libarchive itself
// never sees the failure, since after one it keeps (and loses) the buffers
// of the archive being written. The writer checks Failed after each step.

#include <QString>

struct archive;
class QIODevice;

struct TArchiveSink {
    explicit TArchiveSink(QIODevice* Device) : Device(Device) {}
    QIODevice* Device;
    bool Failed = false;
    QString Error; // the device's reason for the first write that failed
};

// Opens Zip (made by archive_write_new, its format set) to write into
// Sink's device; libarchive's result (ARCHIVE_OK when it worked).
int OpenArchiveOn(archive* Zip, TArchiveSink& Sink);
