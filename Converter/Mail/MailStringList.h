#pragma once
// The lines of a mail source. 8-bit sources keep their bytes unchanged;
// UTF-16 sources (with or without a byte-order mark) are decoded and kept as
// UTF-8, the system code page, so no character is lost.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

WENDLORE_EXCEPTION(EFileReadError, Exception)

// Reads 8-bit lines from a stream in blocks of 8,192 bytes.
class TAnsiTextReader {
public:
    explicit TAnsiTextReader(QIODevice& Stream);
    bool Eof() const;
    // The next line without its end (LF, CR or CR LF).
    QByteArray ReadLn();

private:
    void Fill();
    QIODevice& FStream;
    char FStreamBuffer[8192];
    int FStreamIndex = 0;
    int FStreamSize = 0;
    qint64 FSrcStreamSize = 0;
    bool FLastReadFlag = false;
};

class TMailStringList {
public:
    // Whether the stream at its position holds UTF-16 text: the second byte
    // is 0 or the first two are a UTF-16 byte-order mark, and more than two
    // bytes remain. The position is kept.
    static bool IsUnicodeStream(QIODevice& Stream);

    void LoadFromStream(QIODevice& Stream, int MaxLines = -1);
    void LoadFromFile(const QString& FileName, int MaxLines = -1);

    int Count() const { return FList.size(); }
    QString Get(int Index) const { return QString::fromUtf8(FList.at(Index)); }
    const QByteArray& Bytes(int Index) const { return FList.at(Index); }
    void Clear() { FList.clear(); FUnicode = false; }
    void Delete(int Index) { FList.removeAt(Index); }
    void Insert(int Index, const QString& S) { FList.insert(Index, S.toUtf8()); }
    // Whether the lines came from a UTF-16 source.
    bool WasUnicode() const { return FUnicode; }
    // All lines, each ended by LF.
    QByteArray Text() const;

private:
    QList<QByteArray> FList;
    bool FUnicode = false;
};
