#pragma once
// Operations on PDF files as a whole: pictures of all pages in place of
// the pages, pages copied out, splitting by size, signing, and the
// program's creator and producer entries.

#include <QString>

// Writes DestFile (may be SourceFile) with every page of SourceFile
// replaced by a picture of it (300 dpi). Raises EPdfError.
void RasterizePDFFile(const QString& SourceFile, const QString& DestFile);

// Writes pages First to Last of Source (an encrypted one opened with
// Password keeps its encryption) as the PDF Dest; false when Source cannot
// be read or Dest written.
bool ExtractPDFPages(const QString& Source, int First, int Last, const QString& Dest, const QString& Password = QString());

// Splits Source into parts of at most MaxSize bytes, each as many pages as
// fit (a page larger than MaxSize alone is a part of its own), named after
// Dest without its extension, a blank and the part's page range
// ("report 1-12.pdf"); Parts gets each part's name after CR LF. A source
// smaller than MaxSize is only renamed to Dest and is the one part. Source
// stays in place. False when nothing was split.
bool SplitPDFBySize(const QString& Source, const QString& Dest, qint64 MaxSize, QString& Parts,
                    const QString& Password = QString());
bool SplitPDFBySize(const QString& Source, const QString& Dest, qint64 MaxSize);

// Signs InputFile into OutputFile (the same name: in place) with the
// certificate of PFXFile; SignName names the signature field (the
// application's name when empty); OpenPassword opens an encrypted file.
// 1 when signed; otherwise 0 with the reason in Error (never a password).
int SignPDFFile(const QString& InputFile, const QString& OpenPassword, const QString& SignName, const QString& OutputFile,
                const QString& PFXFile, const QString& PFXPassword, const QString& Reason, const QString& Location,
                const QString& Contact, QString* Error = nullptr);

// Writes the program's name as "Creator" and "Dunmarrow" as "Producer" of a
// PDF file smaller than 1 MiB, in place (after 700 ms with Wait). Never
// raises: a file that cannot be changed stays as it was.
void FixPDFProducer(const QString& FileName, bool Wait);
