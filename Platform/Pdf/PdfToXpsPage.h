#pragma once
// One PDF page as the markup of an XPS fixed page: its content stream read
// operator by operator with the graphics state, text as glyph runs over the
// page's fonts (the characters from their ToUnicode maps), paths as path
// geometry, pictures as image brushes, clips and transparency groups as
// canvases. Drawing the markup has no form for (a blend mode, a soft mask,
// a tiling pattern...) is that part of a picture of the page, inside its
// clip, the text drawn so written beneath it without being shown (readers
// still find it); what the page can't be read as (outlined text, a font of
// another kind) raises EXpsInexpressible, and the whole page is then drawn
// as a picture by its caller. The same reading hands what a page draws to the
// writers of other formats (PdfPageDrawing.h).

#include "Platform/Pdf/XpsMarkup.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QSizeF>
#include <QString>

#include <functional>

#include <qpdf/QPDFPageObjectHelper.hh>

class TXpsResources;

struct TXpsPage {
    QByteArray Markup;    // the FixedPage element
    QSizeF Size;          // in 1/96 inch
    QStringList Unshown;  // what parts of it are pictures of their areas show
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

// Page's markup; the fonts and pictures it draws with come from Resources,
// the pictures of the areas it can't show from PagePicture (the whole page
// drawn, asked for once at most). Raises EXpsInexpressible for a page XPS
// markup can't show as it is.
TXpsPage TranslatePdfPage(QPDFPageObjectHelper& Page, TXpsResources& Resources,
                          const std::function<QImage()>& PagePicture);
// A page of Page's text alone, not shown, over Below (the markup of a
// picture of the page, put first), with the page's links: a page made a
// picture of itself keeps its text for readers. Text of a font that can't
// be given is left out. Raises what TranslatePdfPage raises for a page that
// can't be read at all.
TXpsPage TranslatePdfPageText(QPDFPageObjectHelper& Page, TXpsResources& Resources, const QByteArray& Below);
