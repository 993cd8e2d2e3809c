#pragma once
// TrueType fonts as XPS pages embed them: one made from glyph outlines, to
// show the letters of a PDF font that is drawn by procedures (a Type 3 font)
// as text, and a font program made whole. Every font holds the tables every
// reader asks for (head, hhea, maxp, OS/2, hmtx, cmap, loca, glyf, name,
// post); a font made here has no hinting.

#include <QByteArray>
#include <QPainterPath>

#include <map>
#include <unordered_map>
#include <vector>

// The outline of one glyph in font units (y up), built from path segments;
// cubic curves become quadratic ones within a small fraction of a unit.
class TTrueTypeOutline {
public:
    void MoveTo(double X, double Y);
    void LineTo(double X, double Y);
    void CubicTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    void Close();
    // False when a point lies beyond what a TrueType glyph can hold.
    bool Fits() const { return FFits; }

    struct TPoint {
        int X = 0, Y = 0;
        bool OnCurve = true;
    };
    using TContour = std::vector<TPoint>;
    const std::vector<TContour>& Contours() const { return FContours; }

private:
    void Add(double X, double Y, bool OnCurve);

    std::vector<TContour> FContours;
    bool FOpen = false;
    double FX = 0, FY = 0;  // the current point
    bool FFits = true;
};

struct TTrueTypeGlyph {
    TTrueTypeOutline Outline;
    int Advance = 0;  // in font units
};

// The bytes of a TrueType font of Glyphs (glyph id = index; glyph 0 is the
// missing glyph) at UnitsPerEm units to the em. Character codes 0xF000 +
// i map to glyph i + 1, as in symbol fonts; readers are given glyph ids.
QByteArray BuildTrueTypeFont(const std::vector<TTrueTypeGlyph>& Glyphs, int UnitsPerEm, const QByteArray& FamilyName);

// Program (a TrueType font) with every table OpenType requires: a "cmap" of
// Characters (code point -> glyph), a "post" without glyph names, and a
// "name" and an "OS/2" table from its other tables are added where it has
// none (PDF writers leave out what PDF readers don't use); the tables it has
// are kept as they are. Program itself when it has them all, or when its
// table directory or "head" and "hhea" can't be read.
QByteArray CompleteTrueTypeFont(const QByteArray& Program, const std::map<char32_t, quint16>& Characters,
                                const QByteArray& FamilyName);

// The TrueType font Font with a glyph that draws nothing and takes no
// advance, and its id in Glyph: the first such glyph it has (glyph 0 aside),
// else one added at its end (its metrics made one per glyph; tables that
// count its glyphs and that it can go without, such as device metrics,
// vertical metrics and glyph names, left out). Font itself, with Glyph 0,
// when it has no room for another glyph, its tables can't be read, or it
// varies (its outlines are counted by tables that would go wrong).
QByteArray WithEmptyGlyph(const QByteArray& Font, quint16& Glyph);

// The character the Unicode cmap of the TrueType font Font maps to each of
// its glyphs (the lowest, for a glyph of several); empty without one.
std::unordered_map<quint16, char32_t> TrueTypeGlyphCharacters(const QByteArray& Font);

// The outline of glyph Glyph of the TrueType font Font, in ems (y up; its
// quadratic curves made cubic, filled non-zero); empty for a glyph without
// one or one that can't be read.
QPainterPath TrueTypeGlyphPath(const QByteArray& Font, quint16 Glyph);
