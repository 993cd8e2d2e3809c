#pragma once
// A read-only memory view of a whole file.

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
    // Closes the current view and maps the named file; when that fails the
    // view stays empty.
    void SetFileName(const QString& Value);

private:
    void Close();

    int fFileHandle = -1;
    const uchar* fFilePointer = nullptr;
    qint64 fFileSize = 0;
    QString fFileName;
};
