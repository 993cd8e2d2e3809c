#pragma once
// Enhanced metafiles (EMF) drawn record by record over libuemf, as a
// printer into a metafile draws them: text as text records (a font named by
// its family, each character's advance given, so that a line keeps its
// place whatever font a reader puts in), shapes as paths filled with
// brushes and stroked with pens, clips as clip paths, pictures as
// device-independent bitmaps at their own resolution, saved states as
// saved device contexts.
//
// Coordinates are logical units of a hundredth of a millimetre (2540 to
// the inch) from the page's top left corner; the reference device has that
// resolution, so a unit is a device pixel and the frame (in the same
// hundredths of a millimetre) is the page.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

// Logical units of a metafile page to the inch.
constexpr double kEmfUnitsPerInch = 2540;

struct TEmfPen {
    QColor Color;
    double Width = 0;  // 0: the thinnest line the device draws
    Qt::PenCapStyle Cap = Qt::FlatCap;
    Qt::PenJoinStyle Join = Qt::MiterJoin;
    double Miter = 10;
    std::vector<double> Dash;  // lengths of dashes and gaps, from a dash
};

struct TEmfFont {
    QString Family;
    int Weight = 400;     // 100 thin ... 400 regular, 700 bold ... 900
    bool Italic = false;
    double Size = 0;      // the em, in units
    double Angle = 0;     // of the baseline, degrees counterclockwise
    bool operator==(const TEmfFont& O) const = default;
};

// Picture's pixels as the bits of a bottom-up device-independent bitmap:
// 24 bits (blue, green, red; rows padded to four bytes), or with Alpha 32
// bits of premultiplied alpha. Raises ECanNotConvert for a picture that
// does not fit a record.
QByteArray EmfBitmapBits(const QImage& Picture, bool Alpha);

class TEmfWriter {
public:
    // A page of Size units.
    explicit TEmfWriter(const QSizeF& Size);
    ~TEmfWriter();
    TEmfWriter(const TEmfWriter&) = delete;
    TEmfWriter& operator=(const TEmfWriter&) = delete;

    // The clip, the colours and objects drawn with, kept and taken back.
    void Save();
    void Restore();
    // Drawing from here on is inside Path (by its fill rule) too.
    void Clip(const QPainterPath& Path);
    // Path filled by its fill rule; a colour not opaque is laid over what
    // is below it at its alpha.
    void Fill(const QPainterPath& Path, const QColor& Color);
    void Stroke(const QPainterPath& Path, const TEmfPen& Pen);
    // Text (in reading order) with its baseline starting at Origin; Advances
    // holds one advance per UTF-16 unit of Text (units along the baseline),
    // the last included. RightToLeft: Text reads from right to left, Origin
    // is the left end of what it covers.
    void Text(const TEmfFont& Font, const QColor& Color, const QPointF& Origin, const QString& Text,
              const std::vector<double>& Advances, bool RightToLeft = false);
    // Picture's pixels mapped onto the page by ToPage (pixel (0, 0) is its
    // top left corner); its alpha channel, when it has one, is kept.
    void Picture(const QImage& Picture, const QTransform& ToPage);

    // The bytes of the metafile drawn so far, ended.
    QByteArray Finish();
    // Bytes of records so far.
    qsizetype Size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
