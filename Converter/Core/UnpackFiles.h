#pragma once
// Archives given as sources: a ZIP, tar, 7z, ... file, or a single file
// packed with gzip, bzip2, xz or lzma (mail.olm.gz), is unpacked into a
// new private temporary folder, and the files at its top level stand for
// the archive. The archive library is libarchive. Members are cleaned as
// every outside name is (no absolute paths, no "..", no links or devices)
// and limited in count and in size.

#include "Common/Exceptions.h"

#include <QString>
#include <QStringList>

class TFileList;

WENDLORE_EXCEPTION(EUnpackError, Exception)

// Whether FileName is an archive to unpack: its extension is one of the
// archive extensions (zip, gz, tar, 7z, ...), or it is a ZIP file of exactly
// one member (so an OLM archive, a ZIP of many members, is not).
bool IsArchiveFile(const QString& FileName);

// Unpacks Archive into the new folder Folder (made, with mode 0700) and
// answers the files at its top level whose extension is one of Exts
// (without dots; every file when empty), in name order. Raises
// EUnpackError when the archive can't be read or breaks the limits.
QStringList UnpackArchive(const QString& Archive, const QString& Folder, const QStringList& Exts);

class TUnpackFiles {
public:
    // The files of Archive go into List, their folder with them: the
    // extraction folder is deleted with the list.
    TUnpackFiles(TFileList& List, const QString& Archive, const QStringList& Exts)
        : FList(List), FArchive(Archive), FExts(Exts) {}
    void Extract();

private:
    TFileList& FList;
    QString FArchive;
    QStringList FExts;
};
