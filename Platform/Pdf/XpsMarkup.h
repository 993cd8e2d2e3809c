#pragma once
// The markup of an XPS fixed page: numbers, colours, path geometry, glyph
// runs and the canvases that clip what they hold or show it with opacity.
// Coordinates are those of the page (1/96 inch, origin top left).

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

// A number as the markup writes it: at most two decimals, no trailing zeros.
void AppendXpsNumber(QByteArray& Out, double Value);
QByteArray XpsNumber(double Value);
// "#RRGGBB", or "#AARRGGBB" when not opaque; components and alpha in 0..1.
QByteArray XpsColor(double R, double G, double B, double Alpha);
// Text for an attribute value: &, <, > and " escaped, characters XML
// can't hold left out (XMLEscape).
QByteArray XpsEscaped(const QString& Text);
// The characters a glyph run can carry for Text: ligatures of Latin letters
// written out (so that "office" is found as typed), empty when Text holds
// what XML can't (control characters, lone halves of surrogate pairs).
QString XpsGlyphText(const QString& Text);
// The address of a PDF link (the bytes of its URI) as the value of a
// NavigateUri attribute: bytes outside printable ASCII percent-encoded, the
// markup's characters escaped, and "{}" before a leading "{"; empty for an
// address of nothing but blanks.
QByteArray XpsLinkAddress(const QByteArray& Uri);
// A matrix as "m11,m12,m21,m22,dx,dy".
QByteArray XpsMatrix(const QTransform& M);

// Path geometry in the abbreviated syntax ("F1 M 1,2 L 3,4 Z").
class TXpsGeometry {
public:
    void MoveTo(const QPointF& P);
    void LineTo(const QPointF& P);
    void CubicTo(const QPointF& C1, const QPointF& C2, const QPointF& P);
    void Close();
    bool IsEmpty() const { return FData.isEmpty(); }
    // The geometry with its fill rule: non-zero or even-odd.
    QByteArray Data(bool NonZero) const;
    // The box of every point given (control points included).
    QRectF Bounds() const;
    // The geometry is one rectangle with sides along the axes.
    bool IsRectangle(QRectF* Rect = nullptr) const;

private:
    void Command(char Letter);
    void Point(const QPointF& P);
    QByteArray FData;
    char FLast = 0;  // the last command letter written
    double FMinX = 0, FMinY = 0, FMaxX = 0, FMaxY = 0;
    bool FAny = false;
    std::vector<QPointF> FPoints;  // while the path may be a rectangle
    int FSubpaths = 0;
    bool FCurves = false;
};

// What a canvas does to what it holds: clips it, or shows it with an opacity.
struct TXpsCanvas {
    QByteArray Clip;       // geometry data, empty for none
    double Opacity = 1;
    quint64 Group = 0;     // an opacity group, never merged with another
    bool operator==(const TXpsCanvas& O) const { return Clip == O.Clip && Opacity == O.Opacity && Group == O.Group; }
};
// The canvases an element is drawn in, outermost first; shared by states.
struct TXpsCanvasChain {
    std::shared_ptr<const TXpsCanvasChain> Outer;
    TXpsCanvas Canvas;
    int Depth = 1;
};
using TXpsCanvasChainPtr = std::shared_ptr<const TXpsCanvasChain>;

// The body of a fixed page. Elements are written inside the canvases they
// are given; a canvas stays open for the next element drawn in it.
class TXpsPageMarkup {
public:
    TXpsPageMarkup(double Width, double Height);
    // An element (its whole markup) drawn in Chain.
    void Add(const TXpsCanvasChainPtr& Chain, const QByteArray& Element);
    // The whole page.
    QByteArray Finish();
    qsizetype Size() const { return FBody.size(); }

private:
    void Enter(const TXpsCanvasChainPtr& Chain);

    double FWidth, FHeight;
    QByteArray FBody;
    std::vector<TXpsCanvasChainPtr> FOpen;  // the chain of each canvas open, outermost first
};

// Something a page draws that XPS markup can't show as it is (a shading, a
// blend mode, a font of a kind it has no form for); the message says what.
// Such a page is shown as a picture.
WENDLORE_EXCEPTION(EXpsInexpressible, Exception)
// A page of more drawing than any page is made of (forms drawing forms
// many times over): no renderer draws it in reasonable time, so it is left
// empty rather than made a picture.
WENDLORE_EXCEPTION(EXpsTooMuchDrawing, EXpsInexpressible)
