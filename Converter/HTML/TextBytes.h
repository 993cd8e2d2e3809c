#pragma once
// Text files and streams as the renderers read them: a byte-order mark
// decides the encoding (UTF-8, UTF-16, UTF-32), else the system code page
// (UTF-8).

#include <QByteArray>
#include <QString>
#include <QStringList>

QString DecodeTextBytes(const QByteArray& Bytes);
// The lines of a text (CR LF, LF or CR end a line; a last empty line is
// not counted).
QStringList SplitTextLines(const QString& Text);
