#pragma once
// The outputs of the HTML-viewer task that no page export engine writes:
// DOC (as DOCX) and RTF from the laid-out HTML document, Unicode text from
// the HTML source, and a workbook from a plain-text source.

#include "Platform/Office/OfficeHtml.h"

#include <QByteArray>
#include <QString>

class THTMLConvertProperties;

// The picture cache of the task: the bytes of a picture reference as the
// document wrote it ("attach://2", "img/a.png", a web address the task
// downloaded); false when the task has none. Called once per distinct
// reference.
using THTMPictureLookup = TOfficePictureLookup;

// Writes HTML (the document as laid out, with its picture references) to
// Dest through the office program: DOCX for ConvertType htDOC (RTF for the
// parts of a combined run), RTF for htRTF,
// on the paper of Prop->Paper() (size, orientation, margins). Pictures come
// only from Pictures, as SelfContainedHtml carries them; a reference the
// lookup does not find is logged through Prop at debug level as "not
// found", a lookup that raises at warning level with its text; both are
// left out. Nothing outside the document is read or fetched. Raises EOfficeError
// (an ECanNotConvert) when the office program is missing or fails, and
// EFCreateError when Dest can't be written; Dest is then unchanged. The
// pictures left out because they can't be read are answered, for the
// caller to tell.
QList<TOfficePicture> HTMExportRichText(const QString& HTML, const QString& Dest, THTMLConvertProperties& Prop,
                                        const THTMPictureLookup& Pictures);

// Writes the text of the HTML source SourceText (the source file's bytes,
// or the owner's stream) to Dest as UTF-16 text (little-endian with a
// byte-order mark, CR LF line ends), lines wrapped at 80 characters. The
// bytes are read as UTF-8 when they say "charset=utf-8" (any letter case),
// else by their byte-order mark or the system code page. Nothing the HTML
// refers to is loaded. Raises EFCreateError when Dest can't be written.
void HTMExportUnicodeText(const QByteArray& SourceText, const QString& Dest);

// Reads the text file Source as lines and writes Dest as an XLSX workbook of
// one sheet: line i is row i, its words (split at runs of tab, blank and
// "|") the cells of that row as text. Raises EFileNotFound for a missing
// Source, ECanNotConvert when the text does not fit a sheet or the workbook
// can't be written; Dest is then unchanged.
void HTMTextToWorkbook(const QString& Source, const QString& Dest);
