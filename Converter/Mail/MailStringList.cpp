/*
 * Splits a mail source into lines kept as byte arrays. Loading from a file opens it and hands it
 * on to the stream loader, which peeks at the first bytes to choose a path: UTF-16 is read whole,
 * decoded and stored as UTF-8, while anything else is pulled line by line from a block reader.
 * That reader holds one block and a position in it, and refills when the block is used up. Both
 * paths append to the same list, so lines from an earlier load stay unless the caller clears them
 * first.
 */
#include "Converter/Mail/MailStringList.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

TAnsiTextReader::TAnsiTextReader(QIODevice& Stream) : FStream(Stream)
{
    // A sequential device has no size to compare with; -1 switches off the check for an early end
    // in Fill.
    FSrcStreamSize = Stream.isSequential() ? -1 : Stream.size();
    Fill();
}

void TAnsiTextReader::Fill()
{
    const qint64 n = FStream.read(FStreamBuffer, sizeof FStreamBuffer);
    FStreamIndex = 0;
    FStreamSize = n > 0 ? static_cast<int>(n) : 0;
    if (FStreamSize == 0 && FSrcStreamSize >= 0 && FStream.pos() < FSrcStreamSize)
        throw EFileReadError(QStringLiteral("Can not read stream"));
    // A block that comes back less than full counts as the last one, so Eof turns true once its
    // bytes are used.
    if (FStreamSize < static_cast<int>(sizeof FStreamBuffer)) FLastReadFlag = true;
}

bool TAnsiTextReader::Eof() const
{
    return FLastReadFlag && FStreamIndex >= FStreamSize;
}

QByteArray TAnsiTextReader::ReadLn()
{
    QByteArray line;
    for (;;) {
        if (FStreamIndex >= FStreamSize) {
            if (FLastReadFlag) return line;
            Fill();
            if (FStreamSize == 0) return line;
        }
        const char* start = FStreamBuffer + FStreamIndex;
        const char* end = FStreamBuffer + FStreamSize;
        const char* p = start;
        while (p < end && *p != '\n' && *p != '\r') ++p;
        line.append(start, p - start);
        FStreamIndex = static_cast<int>(p - FStreamBuffer);
        // The line runs on past this block: the loop refills and appends the rest to what is
        // gathered.
        if (p == end) continue;
        const char c = *p;
        ++FStreamIndex;
        if (c == '\r') {
            // A LF right after the CR, maybe in the next block, ends the same line.
            if (FStreamIndex >= FStreamSize && !FLastReadFlag) Fill();
            if (FStreamIndex < FStreamSize && FStreamBuffer[FStreamIndex] == '\n') ++FStreamIndex;
        }
        return line;
    }
}

bool TMailStringList::IsUnicodeStream(QIODevice& Stream)
{
    const QByteArray head = Stream.peek(3);
    if (head.size() < 3) return false;
    const auto b0 = static_cast<unsigned char>(head.at(0));
    const auto b1 = static_cast<unsigned char>(head.at(1));
    return b1 == 0 || (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE);
}

void TMailStringList::LoadFromStream(QIODevice& Stream, int MaxLines)
{
    // A MaxLines below 1 means no limit. The count includes lines already in the list before this
    // load.
    auto full = [&] { return MaxLines >= 1 && FList.size() >= MaxLines; };
    if (IsUnicodeStream(Stream)) {
        FUnicode = true;
        QByteArray bytes = Stream.readAll();
        // Without a mark the source came here by its zero second byte, as in 46 00 for "F", which
        // is little-endian.
        QStringConverter::Encoding enc = QStringConverter::Utf16LE;
        if (bytes.startsWith("\xFE\xFF")) { enc = QStringConverter::Utf16BE; bytes.remove(0, 2); }
        else if (bytes.startsWith("\xFF\xFE")) bytes.remove(0, 2);
        QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
        const QString text = dec.decode(bytes);
        qsizetype start = 0;
        const qsizetype n = text.size();
        while (start < n && !full()) {
            qsizetype end = start;
            while (end < n && text.at(end) != u'\r' && text.at(end) != u'\n') ++end;
            FList.append(text.mid(start, end - start).toUtf8());
            // Steps onto the LF of a CR LF so the pair ends one line: in "a\r\nb" end goes from 1
            // to 2 and the next line starts at 3.
            if (end < n && text.at(end) == u'\r' && end + 1 < n && text.at(end + 1) == u'\n') ++end;
            start = end + 1;
        }
        return;
    }
    TAnsiTextReader reader(Stream);
    bool first = true;
    while (!reader.Eof() && !full()) {
        QByteArray line = reader.ReadLn();
        // A UTF-8 byte-order mark is no part of the first header name.
        if (first && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
        first = false;
        FList.append(line);
    }
}

void TMailStringList::LoadFromFile(const QString& FileName, int MaxLines)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    LoadFromStream(f, MaxLines);
}

QByteArray TMailStringList::Text() const
{
    QByteArray out;
    qsizetype total = 0;
    for (const QByteArray& l : FList) total += l.size() + 1;
    out.reserve(total);
    for (const QByteArray& l : FList) {
        out.append(l);
        out.append('\n');
    }
    return out;
}
