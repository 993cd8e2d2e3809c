#pragma once
// A set of 8-bit characters. A UTF-16 character above U+00FF is never a member.

#include <QChar>
#include <QString>
#include <bitset>
#include <initializer_list>

class CharSet {
public:
    CharSet() = default;
    CharSet(std::initializer_list<char16_t> chars) {
        for (char16_t c : chars) Include(c);
    }
    // Every character of the text (only those up to U+00FF count).
    static CharSet FromString(const QString& chars) {
        CharSet s;
        for (QChar c : chars) s.Include(c.unicode());
        return s;
    }
    // The characters from..to inclusive.
    static CharSet Range(char16_t from, char16_t to) {
        CharSet s;
        for (unsigned c = from; c <= to && c < 256; ++c) s.FBits.set(c);
        return s;
    }

    bool Contains(QChar c) const { return c.unicode() < 256 && FBits.test(c.unicode()); }
    bool Contains(char16_t c) const { return c < 256 && FBits.test(c); }
    void Include(char16_t c) { if (c < 256) FBits.set(c); }
    void Exclude(char16_t c) { if (c < 256) FBits.reset(c); }
    bool IsEmpty() const { return FBits.none(); }

    CharSet operator+(const CharSet& o) const { CharSet r; r.FBits = FBits | o.FBits; return r; }
    CharSet operator-(const CharSet& o) const { CharSet r; r.FBits = FBits & ~o.FBits; return r; }
    CharSet operator*(const CharSet& o) const { CharSet r; r.FBits = FBits & o.FBits; return r; }
    CharSet& operator+=(const CharSet& o) { FBits |= o.FBits; return *this; }
    bool operator==(const CharSet& o) const { return FBits == o.FBits; }

private:
    std::bitset<256> FBits;
};
