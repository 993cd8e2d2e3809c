#pragma once
// A TrueType font made from glyph outlines: what XPS pages need to show the
// letters of a PDF font that is drawn by procedures (a Type 3 font) as text.
// The font holds the tables every reader asks for (head, hhea, maxp, OS/2,
// hmtx, cmap, loca, glyf, name, post) and no hinting.

#include <QByteArray>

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
