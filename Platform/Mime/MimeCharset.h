#pragma once
// Text of a MIME part or header from its bytes and declared charset.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MimeCharset {
// Bytes in the named charset as text. A missing or unknown charset reads the
// bytes as UTF-8 when they are valid UTF-8, else as Windows-1252, so text
// with a wrong or absent label still comes out readable.
QString Decode(const QByteArray& bytes, const QByteArray& charset);
// Bytes of a text without a declared charset: UTF-16 by its byte-order mark,
// else as Decode with no charset (a UTF-8 byte-order mark dropped).
QString DecodeUnlabelled(QByteArray bytes);
// The lines of such a text, split at CR LF, CR or LF; a last empty line
// (after a final line break) is not counted.
QStringList DecodeLines(const QByteArray& bytes);
// Quoted-printable text as bytes: "=" and two hexadecimal digits give a byte;
// anything else stands for itself in UTF-8.
QByteArray DecodeQuotedPrintable(const QString& text);
// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(const QByteArray& bytes);
// The 8-bit code page of formats that ask for the legacy "ANSI" one.
QByteArray LegacyCodePage();
// Text as bytes of the legacy code page; a character it lacks becomes a
// near one where the code page has a best fit, else "?".
QByteArray EncodeLegacy(const QString& text);
}
