#pragma once
// Finishing rich-text outputs through the office program (Platform/Office):
// saving a document in another Word format, turning an RTF output that
// carries a DOC or DOCX name into a real Word document, and joining RTF or
// DOCX parts into one document.

#include <QString>
#include <QStringList>

class TFileList;

// Opens Source (HTML by its extension, else as its content shows) and saves
// it as Dest: DOCX for the extension "docx", else DOC. False for the
// extension "xhtml" and when the conversion fails; Dest is replaced only by
// a complete file.
bool WordConvertFile(const QString& Source, const QString& Dest);

// When FileName holds RTF ("{\rtf1"), turns it into DOCX under the same
// name; a file that is not RTF (a DOCX package, for one) is left alone.
// With RemoveFormFeeds, form feeds are taken out of the RTF first. UseWord
// is kept for callers: the office program is the only converter here.
// When the office program fails, FileName keeps its RTF and EOfficeError
// tells why.
void ConvertRTFToDocx(const QString& FileName, bool RemoveFormFeeds, bool UseWord);
// Converts the RTF file Rtf into the DOCX file Dest, which is replaced only
// by a whole document; form feeds taken out of a copy with RemoveFormFeeds.
// Raises EOfficeError when the office program fails, EInOutError when a
// file can't be written.
void ConvertRTFFileToDocx(const QString& Rtf, const QString& Dest, bool RemoveFormFeeds);

// Joins Files (RTF or DOCX) into Dest, as DOCX with AsDocx, else RTF. The
// name of file i of FileList heads part i; with NewPageEach each heading
// starts a page; with TOC the document opens with a table of contents whose
// first level are those headings. An existing Dest is kept in front. A part
// that can't be read contributes its heading only. Raises EOfficeError when
// the office program fails; Dest is then unchanged.
void MergeRTFFiles(const QStringList& Files, const QString& Dest, TFileList* FileList, bool TOC, bool NewPageEach,
                   bool AsDocx);

// The file begins with "PK", 3, 4 (a ZIP package such as DOCX).
bool IsZipPackage(const QString& FileName);
