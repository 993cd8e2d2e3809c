/*
 * Finds a byte pattern by comparing from its last byte backwards and shifting by a table that
 * SetPattern prepares. FindFirst sets the window to search and Next moves it past the match it
 * returns; with an empty pattern both answer -1. fOrigin, fOffset and fLength move together, while
 * fStart stays at the beginning so that the bytes around a match can be looked at.
 */
#include "Converter/Mail/OLM/xSearch.h"

#include <QChar>
#include <bitset>

namespace {

uchar Upper(uchar b)
{
    return b >= 'a' && b <= 'z' ? uchar(b - 32) : b;
}

// Every byte that, read as a character, is neither a letter nor a digit;
// the underscore is part of words.
const std::bitset<256>& Delimiters()
{
    static const std::bitset<256> set = [] {
        std::bitset<256> s;
        for (int b = 0; b < 256; ++b) {
            const QChar c(b);
            s[b] = !(c.isLetter() || c.isDigit()) && b != '_';
        }
        return s;
    }();
    return set;
}

} // namespace

TxSearch::TxSearch()
{
    Delimiters();
}

bool TxSearch::IsDelimiter(uchar b) const
{
    return Delimiters()[b];
}

void TxSearch::SetPattern(const QByteArray& Value)
{
    fPattern = Value;
    const int zero = fPattern.indexOf('\0');
    if (zero >= 0) fPattern.truncate(zero);
    // Shifts are stored as quint8, so the table could not hold those of a longer pattern.
    if (fPattern.size() > 255) fPattern.truncate(255);
    if (!fSensitive)
        for (char& c : fPattern) c = char(Upper(uchar(c)));
    const int m = int(fPattern.size());
    fTable.fill(quint8(m));
    // The last byte is left out, which keeps the shift at 1 or more. For the bytes P, K, 3, 4 the
    // shifts are 3, 2 and 1, and 4 for the byte 4 and for those not in the pattern.
    for (int i = 0; i < m - 1; ++i) fTable[uchar(fPattern[i])] = quint8(m - 1 - i);
}

bool TxSearch::Search(const uchar* Text, quint64 Length, quint64& Found) const
{
    const quint64 m = quint64(fPattern.size());
    if (m == 0 || Length < m) return false;
    const uchar* pat = reinterpret_cast<const uchar*>(fPattern.constData());
    auto fold = [this](uchar b) { return fSensitive ? b : Upper(b); };
    if (m == 1) {
        for (quint64 j = 0; j < Length; ++j)
            if (fold(Text[j]) == pat[0]) { Found = j; return true; }
        return false;
    }
    const uchar last = pat[m - 1];
    for (quint64 j = m - 1; j < Length;) {
        const uchar t = fold(Text[j]);
        if (t == last) {
            quint64 k = 1;
            while (k < m && fold(Text[j - k]) == pat[m - 1 - k]) ++k;
            if (k == m) { Found = j - m + 1; return true; }
        }
        // The shift depends on the text byte under the pattern's end, whether or not the bytes
        // before it were compared.
        j += fTable[t];
    }
    return false;
}

qint64 TxSearch::FindFirst(const uchar* NewOrigin, quint64 NewLength)
{
    fStart = NewOrigin;
    fOrigin = NewOrigin;
    fOffset = 0;
    fLength = NewOrigin ? NewLength : 0;
    return Next();
}

qint64 TxSearch::Next()
{
    const quint64 m = quint64(fPattern.size());
    // The sum stays the same as the window moves, so it marks the end of the text for the
    // whole-word test.
    const quint64 total = fOffset + fLength;
    quint64 p = 0;
    while (fLength > 0 && Search(fOrigin, fLength, p)) {
        const quint64 begin = fOffset + p;
        const quint64 end = begin + m;
        bool counts = true;
        if (fWhole)
            counts = (begin == 0 || IsDelimiter(fStart[begin - 1])) && (end == total || IsDelimiter(fStart[end]));
        fOrigin += p + m;
        fOffset += p + m;
        fLength -= p + m;
        if (counts) return qint64(fOffset - m);
    }
    return -1;
}

void TxSearch::Shift(qint64 Offset)
{
    if (Offset <= 0) return;
    const quint64 step = quint64(Offset) < fLength ? quint64(Offset) : fLength;
    fOrigin += step;
    fOffset += step;
    fLength -= step;
}
