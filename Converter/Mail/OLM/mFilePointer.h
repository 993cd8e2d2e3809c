#pragma once
// A read-only memory view of a whole file.

#include <atomic>
#include "Common/TObject.h"

#include <QString>
#include <QtGlobal>

class TmFilePointer : public TObject {
public:
    // Maps FileName when it is not empty.
    explicit TmFilePointer(const QString& FileName = QString());
    ~TmFilePointer() override;
    TmFilePointer(const TmFilePointer&) = delete;
    TmFilePointer& operator=(const TmFilePointer&) = delete;

    // The first byte of the view; null when nothing is mapped.
    const uchar* Ptr() const { return fFilePointer; }
    // The size of the view; 0 when nothing is mapped.
    qint64 Size() const { return fFileSize; }
    const QString& FileName() const { return fFileName; }
    // Length bytes of the file from Offset into Into, read around the view
    // (no page of it is touched); false when they can't all be read.
    bool Read(qint64 Offset, qint64 Length, QByteArray& Into) const;
    // Closes the current view and maps the named file; when that fails the
    // view stays empty.
    void SetFileName(const QString& Value);
    // Tells that Bytes more of the view were read. Every few tens of
    // megabytes the pages read so far are let go, so that reading a large
    // archive does not keep all of it in the process's memory (the system
    // still caches them).
    void Consumed(qint64 Bytes) const;
    // The same for Bytes read in file order, as a directory is read: the
    // pages around them are read next, not wasted.
    void ConsumedInOrder(qint64 Bytes) const;
    // Lets go of every page read so far.
    void Release() const;

private:
    void Close();

    int fFileHandle = -1;
    const uchar* fFilePointer = nullptr;
    qint64 fFileSize = 0;
    mutable std::atomic<qint64> fConsumed{0};
    QString fFileName;
};
