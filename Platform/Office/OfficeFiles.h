#pragma once
// The files of the office road. What the office program writes for us is
// written in the private temporary folder, checked whole (the office
// program may report success for a file the disk cut short) and only then
// put under its name; the files we hand it are written whole or not at all.

#include <QByteArray>
#include <QString>

enum class TOfficeFormat;

// Empty when FileName holds a whole document of Format, else what is
// wrong with it. DOCX: the ZIP directory reads, every item's data matches
// its checksum and every XML part parses. RTF: the file is one group,
// every group inside it closes and nothing but blanks follows. DOC: a
// compound file of whole sectors holding every sector its header names.
QString OfficeDocumentFault(const QString& FileName, TOfficeFormat Format);

// Puts Made, a whole document in the private temporary folder, under the
// name Dest, as every output is placed: refused (EFCreateError) when Dest
// is a file the run reads or can't be made in its folder; renamed onto
// Dest on one file system, else copied beside it and renamed when whole,
// so that an earlier file of that name stays until the new one replaces
// it. A write that fails raises EOutputWriteError with the system's reason.
void PlaceOfficeOutput(const QString& Made, const QString& Dest);

// Writes Bytes to FileName (a file of our own in the private temporary
// folder) whole; EOutputWriteError with the system's reason when it can't.
void WriteOfficeFile(const QString& FileName, const QByteArray& Bytes);
