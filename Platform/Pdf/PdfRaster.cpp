/*
 * Goes both ways between PDF pages and pictures: one class draws pages of a file on white, the
 * other collects pictures into a PDF in memory. The writer is set up by the first AddPage, since
 * it needs that page's size, and its bytes are complete only after Finish.
 */
#include "Platform/Pdf/PdfRaster.h"

#include "Platform/Pdf/xePDF.h"

#include <QPainter>
#include <QPdfDocument>

TPdfRenderer::TPdfRenderer(const QString& FileName, const QString& Password)
    : FDocument(std::make_unique<QPdfDocument>())
{
    if (!Password.isEmpty()) FDocument->setPassword(Password);
    FDocument->load(FileName);
}

TPdfRenderer::~TPdfRenderer() = default;

bool TPdfRenderer::IsOpen() const
{
    return FDocument->status() == QPdfDocument::Status::Ready;
}

int TPdfRenderer::PageCount() const
{
    return IsOpen() ? FDocument->pageCount() : 0;
}

QSizeF TPdfRenderer::PageSize(int Index) const
{
    return FDocument->pagePointSize(Index);
}

QImage TPdfRenderer::Render(int Index, int Dpi) const
{
    const QSizeF Points = PageSize(Index);
    // Points are 1/72 inch: 595 points at 300 dpi give 2479 pixels. A tiny page still gets one
    // pixel each way.
    const QSize Pixels(qMax(1, qRound(Points.width() * Dpi / 72.0)), qMax(1, qRound(Points.height() * Dpi / 72.0)));
    QImage Page = FDocument->render(Index, Pixels);
    if (Page.isNull()) return Page;
    // The page is drawn on transparency; pictures of it go on white paper.
    QImage Paper(Page.size(), QImage::Format_RGB32);
    Paper.fill(Qt::white);
    QPainter P(&Paper);
    P.drawImage(0, 0, Page);
    P.end();
    // An inch is 0.0254 m, so 300 dpi is stored as 11811 dots per metre.
    const int DotsPerMeter = qRound(Dpi / 0.0254);
    Paper.setDotsPerMeterX(DotsPerMeter);
    Paper.setDotsPerMeterY(DotsPerMeter);
    return Paper;
}

TImagePdfWriter::TImagePdfWriter() : FBuffer(&FBytes)
{
    FBuffer.open(QIODevice::WriteOnly);
}

TImagePdfWriter::~TImagePdfWriter()
{
    if (FPainter) FPainter->end();
}

void TImagePdfWriter::AddPage(const QImage& Picture, const QSizeF& PagePoints)
{
    if (!FWriter) {
        FWriter = std::make_unique<TxePDF>(&FBuffer, 72);
        // The size is set before the painter starts, as starting it opens the first page.
        FWriter->SetPagePoints(PagePoints);
        FPainter = std::make_unique<QPainter>(FWriter.get());
    } else {
        FWriter->NewPage(PagePoints);
    }
    FPainter->drawImage(QRectF(QPointF(0, 0), PagePoints), Picture);
}

QByteArray TImagePdfWriter::Finish()
{
    if (!FPainter) return QByteArray();
    // Ending the painter completes the document, so it comes before the writer goes and the bytes
    // are returned.
    FPainter->end();
    FPainter.reset();
    FWriter.reset();
    FBuffer.close();
    return FBytes;
}
