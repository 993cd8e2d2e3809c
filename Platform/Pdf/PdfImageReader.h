#pragma once
// The pictures of PDF pages as XPS image parts: JPEG pictures kept as they
// are where nothing changes them, any other picture decoded (its colour
// space, bits and decode ranges, its soft mask, stencil or colour-key mask
// as transparency) and written as PNG. Both are marked 96 dpi, so that
// one unit of an image brush's view box is one pixel.

#include "Platform/Pdf/XpsMarkup.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

struct TPdfOperand;

struct TPdfPicture {
    QByteArray Bytes;      // the part's bytes
    QByteArray Extension;  // "png" or "jpg"
    int Width = 0, Height = 0;
    bool Empty = false;    // wholly transparent: nothing to draw
};

// The picture of the image stream Image (an image XObject, or an inline
// image made a stream by InlineImage); a stencil mask paints Stencil.
// Raises EXpsInexpressible for a picture it can't read (its compression,
// colour space or size).
TPdfPicture ReadPdfPicture(QPDFObjectHandle Image, QPDFObjectHandle Resources, QRgb Stencil);
// The same picture decoded, its masks as its alpha channel; a null image
// for one wholly transparent.
QImage ReadPdfImage(QPDFObjectHandle Image, QPDFObjectHandle Resources, QRgb Stencil);

// An inline image (its dictionary of abbreviated keys and its data) as a
// stream of the document Pdf, with the keys and names written out.
QPDFObjectHandle InlineImage(QPDF& Pdf, const TPdfOperand& Dict, const std::string& Data);
