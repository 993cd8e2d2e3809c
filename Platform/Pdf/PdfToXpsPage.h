#pragma once
// One PDF page as the markup of an XPS fixed page: its content stream read
// operator by operator with the graphics state, text as glyph runs over the
// page's fonts (the characters from their ToUnicode maps), paths as path
// geometry, pictures as image brushes, clips and transparency groups as
// canvases. What the markup can't express raises EXpsInexpressible, and the
// page is then drawn as a picture by its caller. The same reading hands
// what a page draws to the writers of other formats (PdfPageDrawing.h).

#include "Platform/Pdf/XpsMarkup.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>

#include <qpdf/QPDFPageObjectHelper.hh>

class TXpsResources;

struct TXpsPage {
    QByteArray Markup;  // the FixedPage element
    QSizeF Size;        // in 1/96 inch
};

// The size of Page as it is shown (its crop box, turned by /Rotate), in 1/96 inch.
QSizeF XpsPageSize(QPDFPageObjectHelper& Page);

// The page's links to addresses (URI actions of its link annotations; the
// page's writer chose which links there are), each a transparent path over
// its area that leads where the link does, for above everything drawn.
QList<QByteArray> XpsPageLinks(QPDFPageObjectHelper& Page);

// Runs Make, the making of a page; when it raises, why the page could not
// be made ("it holds ..." what the format has no form for, "it could not be
// read (...)" any other failure), and Drawable false for a page of more
// drawing than any page is made of, which no picture shows either. Empty
// when the page was made.
QString PageFailure(const std::function<void()>& Make, bool& Drawable);

// Page's markup; the fonts and pictures it draws with come from Resources.
// Raises EXpsInexpressible for a page XPS markup can't show as it is.
TXpsPage TranslatePdfPage(QPDFPageObjectHelper& Page, TXpsResources& Resources);
