#pragma once
// Windows code pages of mail data (RTF charsets, MSG string properties,
// HTML charset declarations) converted through ICU.

#include <QByteArray>
#include <QString>

namespace MailCodePage {
// The ICU converter name of a code page; empty when ICU has none.
QByteArray Name(int CodePage);
// The code page of a charset name such as "windows-1251" or "koi8-r"; 0 when
// unknown.
int FromCharsetName(const QString& Charset);
// Bytes in the code page as text. Ok (when given) is false when the code
// page cannot be had; the text is then empty.
QString Decode(const QByteArray& Bytes, int CodePage, bool* Ok = nullptr);
// Text as bytes in the code page; unmappable characters become "?".
QByteArray Encode(const QString& Text, int CodePage, bool* Ok = nullptr);
// The same, failing (Ok false, nothing returned) at the first byte sequence
// or character that the code page has no mapping for.
QString DecodeStrict(const QByteArray& Bytes, int CodePage, bool* Ok);
QByteArray EncodeStrict(const QString& Text, int CodePage, bool* Ok);
// The code page that the charset detector finds most likely for the bytes;
// 0 when it finds none.
int Detect(const QByteArray& Bytes);
// The same for bytes of 8-bit text, with the detector's confidence (0 to
// 100): UTF-16 and UTF-32, which such text is not, are passed over.
int DetectText(const QByteArray& Bytes, int* Confidence);
// Every character of code 128 or above, a character outside the basic plane
// included, as one "&#" + code + ";".
QString EncodeNonAscii(const QString& Text);
}
