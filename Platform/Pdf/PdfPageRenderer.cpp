/*
 * Draws pages through one QPdfDocument that reads from a buffer over the object's own copy of the
 * bytes, so all three live as long as the renderer. Failure to load or to draw ends in EPdfError
 * rather than an empty result.
 */
#include "Platform/Pdf/PdfPageRenderer.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

TPdfPageRenderer::TPdfPageRenderer(const QByteArray& Pdf)
    : FPdf(Pdf), FBuffer(std::make_unique<QBuffer>(&FPdf)), FDocument(std::make_unique<QPdfDocument>())
{
    FBuffer->open(QIODevice::ReadOnly);
    // A buffer that holds the whole document loads at once.
    FDocument->load(FBuffer.get());
    if (FDocument->status() != QPdfDocument::Status::Ready)
        throw EPdfError(QStringLiteral("Can not read the PDF document (error %1)").arg(int(FDocument->error())));
}

TPdfPageRenderer::~TPdfPageRenderer()
{
    // The document reads from FBuffer, which reads from FPdf, so it goes before either of them.
    FDocument.reset();
}

int TPdfPageRenderer::PageCount() const
{
    return FDocument->pageCount();
}

QSizeF TPdfPageRenderer::PageSize(int Page) const
{
    return FDocument->pagePointSize(Page);
}

QImage TPdfPageRenderer::Render(int Page, const QSize& Size, bool Smooth) const
{
    QPdfDocumentRenderOptions Options;
    if (!Smooth)
        Options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::TextAliased
                               | QPdfDocumentRenderOptions::RenderFlag::PathAliased);
    QImage Image = FDocument->render(Page, Size, Options);
    // A picture of another size counts as failed too, so callers can rely on getting exactly Size.
    if (Image.isNull() || Image.size() != Size)
        throw EPdfError(QStringLiteral("Can not draw page %1 of %2 x %3 pixels").arg(Page + 1).arg(Size.width()).arg(Size.height()));
    return Image;
}
