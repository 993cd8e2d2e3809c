#pragma once
// The pages of a PDF document as EMF drawings: each page's content stream
// read with its graphics state (the reading the XPS writer makes) and
// written as metafile records, text as text in the page's fonts' families,
// shapes as paths, pictures as bitmaps at their own resolution. What the
// records can't show (a blend mode, a soft mask, a shading, translucent
// text or groups) is a picture of its area; a page that can't be read as
// drawing is a picture of itself. Either adds a warning naming the page and
// what it holds.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// One page made.
struct TEmfPage {
    QByteArray Bytes;
    QStringList Warnings;
};

// Makes the EMF of each of the first Count pages of Pdf, with the same page
// of Overlay (when given: marks drawn over the pages) drawn over it, on
// threads of their own, several pages at once, and gives them to Take on the
// calling thread in page order (Index from 0); Take returns false to stop.
// WhileWaiting, when given, runs every few milliseconds while a page is
// waited for. Raises ECanNotConvert when Pdf can't be read at all.
void MakeEmfPages(const QByteArray& Pdf, const QByteArray& Overlay, int Count,
                  const std::function<bool(int Index, TEmfPage& Page)>& Take,
                  const std::function<void()>& WhileWaiting = {});
