#pragma once
// Base64 text of contact photos.

#include <QByteArray>
#include <QString>

// The low byte of each character of S as standard base64 with "=" padding and
// no line breaks; a character above U+00FF loses its high byte.
QString EncodeBase64Str(const QString& S);
// Decodes standard base64 from the first character and stops at the first
// character outside the alphabet ("=", a line break, a blank); bits left
// over at the end are dropped.
QByteArray DecodeBase64Str(const QByteArray& S);
