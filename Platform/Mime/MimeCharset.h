#pragma once
// Text of a MIME part or header from its bytes and declared charset.

#include <QByteArray>
#include <QString>

namespace MimeCharset {
// Bytes in the named charset as text. A missing or unknown charset reads the
// bytes as UTF-8 when they are valid UTF-8, else as Windows-1252, so text
// with a wrong or absent label still comes out readable.
QString Decode(const QByteArray& bytes, const QByteArray& charset);
// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(const QByteArray& bytes);
// The 8-bit code page of formats that ask for the legacy "ANSI" one.
QByteArray LegacyCodePage();
// Text as bytes of the legacy code page; a character it lacks becomes a
// near one where the code page has a best fit, else "?".
QByteArray EncodeLegacy(const QString& text);
}
