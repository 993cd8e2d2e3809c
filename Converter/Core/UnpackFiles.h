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

#include <memory>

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

// A member of an archive unpacked into a file that has no name (made in the
// temporary folder and unlinked as it is opened): whatever ends the process,
// a second Ctrl+C too, nothing of it is left. Closed with the object.
class TUnpackedFile {
public:
    TUnpackedFile(int Handle, const QString& Name) : FHandle(Handle), FName(Name) {}
    ~TUnpackedFile();
    TUnpackedFile(const TUnpackedFile&) = delete;
    TUnpackedFile& operator=(const TUnpackedFile&) = delete;

    // A path that opens the file while the object lives ("/proc/self/fd/N");
    // for opening only: messages name the archive.
    QString Path() const;
    // The member's name in the archive ("mail.olm").
    const QString& Name() const { return FName; }

private:
    int FHandle;
    QString FName;
};

// The first file of Archive at its top level (in the archive's order) whose
// extension is Ext (without a dot), unpacked as a TUnpackedFile; null when
// there is none.
// Raises EUnpackError as UnpackArchive does.
std::unique_ptr<TUnpackedFile> UnpackMember(const QString& Archive, const QString& Ext);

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
