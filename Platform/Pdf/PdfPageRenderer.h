#pragma once
// Pages of a PDF held in memory drawn as pictures, over QtPdf.

#include "Platform/Pdf/PdfEditor.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <memory>

class QBuffer;
class QPdfDocument;

class TPdfPageRenderer {
public:
    // Raises EPdfError when Pdf can't be read.
    explicit TPdfPageRenderer(const QByteArray& Pdf);
    ~TPdfPageRenderer();
    TPdfPageRenderer(const TPdfPageRenderer&) = delete;
    TPdfPageRenderer& operator=(const TPdfPageRenderer&) = delete;

    int PageCount() const;
    // The size of Page (from 0) in points.
    QSizeF PageSize(int Page) const;
    // Page drawn to fill Size pixels, on a transparent background. Without
    // Smooth, text and lines are drawn without anti-aliasing (crisp edges for
    // black-and-white output). Raises EPdfError when it can't be drawn.
    QImage Render(int Page, const QSize& Size, bool Smooth = true) const;

private:
    QByteArray FPdf;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QPdfDocument> FDocument;
};
