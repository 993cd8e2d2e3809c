#pragma once
// Text files and streams as the renderers read them: a byte-order mark
// decides the encoding (UTF-8, UTF-16, UTF-32), else the system code page
// (UTF-8).

#include <QByteArray>
#include <QString>
#include <QStringList>

QString DecodeTextBytes(const QByteArray& Bytes);
// Whether text whose first bytes are Head and whose length is Size is
// UTF-16 little endian without a byte-order mark: its second byte is 0.
bool IsBomlessUtf16(const QByteArray& Head, qint64 Size);
// An HTML document's text: UTF-16 little endian without a byte-order mark
// read as such, anything else as DecodeTextBytes reads it.
QString DecodeHtmlBytes(const QByteArray& Bytes);
// The lines of a text (CR LF, LF or CR end a line; a last empty line is
// not counted).
QStringList SplitTextLines(const QString& Text);
