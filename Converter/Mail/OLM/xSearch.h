#pragma once
// Horspool search for one byte pattern in one block of memory.

#include "Common/TObject.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>

class TxSearch : public TObject {
public:
    TxSearch();

    // Set Sensitive before Pattern: writing the pattern prepares its table.
    bool Sensitive() const { return fSensitive; }
    void SetSensitive(bool Value) { fSensitive = Value; }
    const QByteArray& Pattern() const { return fPattern; }
    void SetPattern(const QByteArray& Value);
    // Matches count only between word delimiters.
    bool Whole() const { return fWhole; }
    void SetWhole(bool Value) { fWhole = Value; }
    // A free counter for the caller; the search never touches it.
    quint32 Count() const { return fCount; }
    void SetCount(quint32 Value) { fCount = Value; }

    // Starts a search of the NewLength bytes at NewOrigin; the offset of the
    // first match from NewOrigin, or -1.
    qint64 FindFirst(const uchar* NewOrigin, quint64 NewLength);
    // The offset of the next match after the previous one, or -1. Matches
    // never overlap.
    qint64 Next();
    // Skips Offset further bytes before the next search.
    void Shift(qint64 Offset);

private:
    bool Search(const uchar* Text, quint64 Length, quint64& Found) const;
    bool IsDelimiter(uchar b) const;

    bool fSensitive = false;
    bool fWhole = false;
    quint32 fCount = 0;
    const uchar* fStart = nullptr;
    const uchar* fOrigin = nullptr;
    quint64 fOffset = 0;
    std::array<quint8, 256> fTable{};
    QByteArray fPattern;
    quint64 fLength = 0;
};
