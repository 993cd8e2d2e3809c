/*
 * Turns bytes into text and text into lines. DecodeHtmlBytes first asks IsBomlessUtf16 and leaves
 * what it rejects to DecodeTextBytes, which goes by the byte-order mark or else takes UTF-8.
 */
#include "Converter/HTML/TextBytes.h"

#include <QStringDecoder>

QString DecodeTextBytes(const QByteArray& Bytes)
{
    const auto Encoding = QStringConverter::encodingForData(Bytes);
    QStringDecoder Decoder(Encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    // The decoder drops a byte-order mark of its own encoding.
    return Decoder.decode(Bytes);
}

bool IsBomlessUtf16(const QByteArray& Head, qint64 Size)
{
    // Size is separate from Head because a caller may have read just the first two bytes of a
    // file. The bytes 3C 00 ("<" in UTF-16) pass when more follow.
    return Head.size() >= 2 && Head[1] == '\0' && Size > 2;
}

QString DecodeHtmlBytes(const QByteArray& Bytes)
{
    if (!IsBomlessUtf16(Bytes, Bytes.size())) return DecodeTextBytes(Bytes);
    QStringDecoder Decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    return Decoder.decode(Bytes);
}

QStringList SplitTextLines(const QString& Text)
{
    QStringList Lines;
    qsizetype Start = 0;
    const qsizetype L = Text.size();
    for (qsizetype i = 0; i < L; ++i) {
        if (Text[i] != u'\r' && Text[i] != u'\n') continue;
        Lines << Text.mid(Start, i - Start);
        // Skipping the LF of a CR LF pair keeps it from ending a second, empty line.
        if (Text[i] == u'\r' && i + 1 < L && Text[i + 1] == u'\n') ++i;
        Start = i + 1;
    }
    if (Start < L) Lines << Text.mid(Start);
    return Lines;
}
