#pragma once
// Stream and number-text helpers.

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Writes the bytes of S (no length, no terminator); raises EInOutError when
// the device takes fewer bytes.
void StreamWriteString(QIODevice& Stream, const QByteArray& S);
// The decimal text of Value with "0" put in front up to Width characters
// (also in front of a minus sign); a longer text stays as it is.
QString IntToStrZeroPad(qint64 Value, int Width);
