#pragma once
// The shadings of PDF pages that XPS gradient brushes can show: axial ones
// (a linear gradient) and radial ones whose inner circle is a point or
// shares its centre with the outer one, their colours sampled from their
// functions (sampled, exponential and stitching functions) as gradient
// stops. Any other shading raises EXpsInexpressible.

#include "Platform/Pdf/XpsMarkup.h"

#include <QPointF>
#include <QRectF>
#include <QRgb>

#include <qpdf/QPDFObjectHandle.hh>

#include <utility>
#include <vector>

struct TPdfGradient {
    bool Radial = false;
    QPointF Start, End;           // axial: the axis; radial: the centres
    double StartRadius = 0, EndRadius = 0;
    bool ExtendStart = false, ExtendEnd = false;
    std::vector<std::pair<double, QRgb>> Stops;  // offset 0..1 from Start to End, colour
    bool Bounded = false;
    QRectF Box;                    // the shading's own bounding box, when Bounded
};

// The gradient of the shading dictionary (or stream) Shading, in its own
// coordinates.
TPdfGradient ReadPdfGradient(QPDFObjectHandle Shading, QPDFObjectHandle Resources);

// The brush of Gradient drawn in the coordinates ToPage maps to the page
// (its Transform), at Alpha: a LinearGradientBrush or RadialGradientBrush
// element. Clip gets the geometry (in page coordinates) outside which the
// gradient paints nothing (its ends not extended, its box); empty for none.
// Page is the box of the page, for how far "everywhere" reaches.
QByteArray XpsGradientBrush(const TPdfGradient& Gradient, const QTransform& ToPage, double Alpha, const QRectF& Page,
                            QByteArray& Clip);
