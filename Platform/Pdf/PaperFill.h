#pragma once
// The white rectangle a page's content often starts with (the layout
// engine paints every page's background so), taken out before the page is
// drawn on white paper: filling the whole page is a third of the time its
// drawing takes, and white on white changes nothing but the rounding of
// translucent pictures drawn over it later (a few pixels of a shade).

#include <QByteArray>

// Pdf with, on each page, a rectangle filled white before anything else is
// painted left out, when the fill is opaque-neutral (no blend mode other
// than Normal, no soft mask). Pdf itself when no page has one, or when it
// can't be read as PDF.
QByteArray WithoutPaperFill(const QByteArray& Pdf);
