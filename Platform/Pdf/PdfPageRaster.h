#pragma once
// Pages of a PDF held in memory drawn as pictures straight in the colour
// depth they are kept in (black and white, grey or colour), over poppler's
// renderer, and the pages of one document drawn by several threads at once
// and handed over in page order.

#include "Platform/Pdf/PdfEditor.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <memory>

// How a page picture is kept.
enum class TPageDepth {
    Mono, // Format_Mono, bit 1 black: drawn in grey without anti-aliasing, then error-diffused
    Gray, // Format_Grayscale8, anti-aliased
    Rgb,  // Format_RGB888, anti-aliased
};

class TPdfPageRaster {
public:
    // Raises EPdfError when Pdf can't be read.
    explicit TPdfPageRaster(const QByteArray& Pdf);
    // Pdf, its pages taken over from DrawAhead when it was given these very
    // bytes; else read as the constructor reads it.
    static std::unique_ptr<TPdfPageRaster> Take(const QByteArray& Pdf);
    ~TPdfPageRaster();
    TPdfPageRaster(const TPdfPageRaster&) = delete;
    TPdfPageRaster& operator=(const TPdfPageRaster&) = delete;

    int PageCount() const;
    // The size of Page (from 0) in points, as it is shown.
    QSizeF PageSize(int Page) const;
    // Page drawn to fill Size pixels, on white. Raises EPdfError when it
    // can't be drawn.
    QImage Render(int Page, const QSize& Size, TPageDepth Depth) const;

    // The size in pixels of a page (from 0).
    using TSizeOf = std::function<QSize(int Page)>;
    // Takes page Page; true asks to stop.
    using TTake = std::function<bool(int Page, QImage& Picture)>;
    // Draws every page on up to Threads threads (0: one per core, four at
    // most), each with its own reading of the document, and gives them to
    // Take one by one in page order on the calling thread; only a few pages
    // are held ahead of Take. True when Take asked to stop. A page that can't be
    // drawn raises EPdfError once the pages before it were taken; an
    // exception from Take stops the drawing and passes on. WhileWaiting,
    // when given, runs every few milliseconds while a page is waited for.
    bool RenderAll(const TSizeOf& SizeOf, TPageDepth Depth, const TTake& Take, int Threads = 0,
                   const std::function<void()>& WhileWaiting = {}) const;

    // The size in pixels of a page from its size in points.
    using TPixelsOf = std::function<QSize(const QSizeF& Points)>;
    // A turn for a document to be drawn ahead: turns are given in the order
    // the documents will be taken.
    static quint64 AheadTurn();
    // Starts drawing the pages of Pdf on threads of their own, before the
    // document's turn comes, for a RenderAll of Take(Pdf) with the same
    // sizes and depth; pages not drawn yet when it comes are drawn then.
    // Returns at once: the documents of the next few turns are read and
    // drawn on threads of their own, the others wait as their bytes; taking
    // a document lets go of those of the turns before it. A document that
    // can't be read is left to its turn.
    static void DrawAhead(quint64 Turn, const QByteArray& Pdf, const TPixelsOf& PixelsOf, TPageDepth Depth);
    // Lets go of every document drawn ahead and not taken.
    static void DropAhead();
    // How many documents drawn ahead are held, not taken yet.
    static int HeldAhead();

private:
    // Starts drawing the first documents held ahead that wait for a place.
    static void StartAhead();

    struct TImpl;
    std::unique_ptr<TImpl> D;
};
