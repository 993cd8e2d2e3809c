#pragma once
// What a PDF page draws, as the reading of its content stream finds it,
// handed to the writer of another page format: saved states, clips, filled
// and stroked shapes, glyphs with the characters they stand for, and
// pictures, in the page's coordinates (1/96 inch from its top left corner),
// in the order the page draws them. Drawing the writer can't be given as
// such (a blend mode, a soft mask, a shading) is named with the area it
// covers instead, the text drawn so given as glyphs before it, to lie
// beneath the picture of that area. The reading is the XPS writer's
// (PdfToXpsPage.cpp), so both formats show a page alike.

#include "Platform/Pdf/PdfFontReader.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// How a line is stroked, in the units of the space it is drawn in.
struct TPdfStrokeStyle {
    double Width = 1;    // 0: the thinnest line the device draws
    int Cap = 0;         // 0 butt, 1 round, 2 square
    int Join = 0;        // 0 miter, 1 round, 2 bevel
    double Miter = 10;
    std::vector<double> Dash;
    double DashPhase = 0;
};

// One glyph shown: its font, code and the characters it stands for (empty
// when the font does not say), where it starts and where the next glyph
// would start, its em and the turn of its upright box onto the page (no
// translation; identity for upright text).
struct TPdfGlyph {
    QPDFObjectHandle FontDict;
    const TPdfFont* Font = nullptr;
    unsigned Code = 0;
    QString Text;
    QPointF Origin, Next;
    double Em = 0;
    QTransform Turn;
    QColor Color;
};

class TPdfPageDrawing {
public:
    virtual ~TPdfPageDrawing() = default;

    // The font of the font dictionary Dict (read once per document by the
    // writer); raises EXpsInexpressible for a font that can't be read.
    virtual std::shared_ptr<const TPdfFont> Font(QPDFObjectHandle Dict) = 0;

    virtual void Save() = 0;
    virtual void Restore() = 0;
    // What is drawn from here on is inside Path (by its fill rule) too; an
    // empty path lets nothing through.
    virtual void Clip(const QPainterPath& Path) = 0;
    virtual void Fill(const QPainterPath& Path, const QColor& Color) = 0;
    // Path in the space ToPage maps onto the page; Style in that space's units.
    virtual void Stroke(const QPainterPath& Path, const QTransform& ToPage, const TPdfStrokeStyle& Style,
                        const QColor& Color) = 0;
    virtual void Glyph(const TPdfGlyph& Glyph) = 0;
    // The picture Make gives (made once per Key; empty Key: each time),
    // its pixels filling the unit square that UnitToPage maps onto the
    // page, its first row at the top; at Alpha. Make raises
    // EXpsInexpressible for a picture it can't read.
    virtual void Picture(const std::string& Key, const std::function<QImage()>& Make, const QTransform& UnitToPage,
                         double Alpha) = 0;
    // Drawing over Area (page coordinates) the writer is not given: What
    // says what it is.
    virtual void Inexpressible(const QRectF& Area, const QString& What) = 0;
};

// Reads Page's content stream into Drawing. Raises EXpsTooMuchDrawing for
// a page of more drawing than any page is made of, and what qpdf raises
// for a page it can't read.
void DrawPdfPage(QPDFPageObjectHelper& Page, TPdfPageDrawing& Drawing);
// Gives Drawing the glyphs of Page's text alone (nothing else), for beneath
// a picture of the page; text of a font that can't be given is left out.
void DrawPdfPageText(QPDFPageObjectHelper& Page, TPdfPageDrawing& Drawing);
