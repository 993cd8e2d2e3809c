#include "Converter/HTML/HCL/hclHTMLImageTask.h"

#include "Converter/Core/HTMProp.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/Imaging/ImageIO.h"
#include "Platform/Pdf/PdfPageRaster.h"

#include <cmath>

namespace {

// Value × Numerator / Denominator, rounded to the nearest integer.
int MulDiv(int Value, int Numerator, int Denominator)
{
    return int(std::lround(double(Value) * Numerator / Denominator));
}

} // namespace

const TImageFormatProperties* ThclHTMLImageTask::ImageFormat() const
{
    return dynamic_cast<const TImageFormatProperties*>(HTMLProperties()->GetFormat());
}

TConvertResult ThclHTMLImageTask::RenderPages(const QString& Dest)
{
    const TImageFormatProperties* Format = ImageFormat();
    if (BreaksByPages()) ApplyPageLayout();
    else LayOutOneImage(Format ? Format->OnePageWidth() : 0);

    const std::unique_ptr<TPdfPageRaster> Drawn = TPdfPageRaster::Take(PagedDocument());
    const TPdfPageRaster& Pages = *Drawn;
    TImageIO IO;
    // The pages are drawn on several threads; they are saved here, in order,
    // while the documents that come next are laid out.
    const bool Stop = Pages.RenderAll([&](int i) { return PagePixels(Pages, i); }, PageDepth(),
                                      [&](int i, QImage& Bitmap) {
                                          // A cancel (Ctrl+C among them) ends a document of
                                          // thousands of pages between two of them.
                                          bool Cancel = false;
                                          DoProgress(i * 100 / Pages.PageCount(), Cancel);
                                          if (Cancel) return true;
                                          ServeHtmlLayoutEngine();
                                          PrepareImageIO(IO, Bitmap);
                                          if (FOnPagePicture) FOnPagePicture(i, Pages.PageCount(), Bitmap);
                                          return SaveImagePage(IO, Bitmap, i, Dest);
                                      },
                                      0, ServeHtmlLayoutEngine);
    // A cancelled document is not completed: nothing of it is seen.
    if (Stop) return crCancel;
    IO.Commit();
    return crOK;
}

bool ThclHTMLImageTask::BreaksByPages() const
{
    const TImageFormatProperties* Format = ImageFormat();
    return Format && Format->ImageOptions().Contains(iffBreakByPages);
}

QString ThclHTMLImageTask::PageMargin() const
{
    // One picture of the document has no paper and no margins.
    return BreaksByPages() ? ThclHTMTask::PageMargin() : QStringLiteral("margin: 0");
}

std::function<void(THtmlLayoutPlan&)> ThclHTMLImageTask::LayoutPlan() const
{
    return BreaksByPages() ? ThclHTMTask::LayoutPlan() : nullptr;
}

std::function<void(const QByteArray&)> ThclHTMLImageTask::PrintedAhead() const
{
    const int Dpi = GetImageDPI();
    const TPageDepth Depth = PageDepth();
    // Documents are laid out ahead in the order they are converted in.
    const quint64 Turn = TPdfPageRaster::AheadTurn();
    return [Turn, Dpi, Depth](const QByteArray& Pdf) {
        TPdfPageRaster::DrawAhead(Turn, Pdf, [Dpi](const QSizeF& Points) { return PagePixels(Points, Dpi); }, Depth);
    };
}

void ThclHTMLImageTask::LayOutOneImage(int OnePageWidth)
{
    QSize Size = HTDoc->NaturalSize();
    if (OnePageWidth > 0 && OnePageWidth < Size.width()) Size = HTDoc->ContentSize(OnePageWidth);
    if (Size.isEmpty()) throw EHtmlLayoutError(QStringLiteral("Internal error: the document has no size"));
    BeforePaging();
    // Whole millimetres, rounded up: a page a fraction narrower than the
    // document would break its longest line.
    THtmlPageSetup Setup;
    Setup.PaperMM = QSizeF(std::ceil(Size.width() * 25.4 / 96), std::ceil(Size.height() * 25.4 / 96));
    PrintDocument(Setup);
    if (PageCount() > 1) {
        // The engine cut it all the same: once more, shrunk to the page.
        BeforePaging();
        Setup.Scale = 0.98;
        PrintDocument(Setup);
    }
    if (PageCount() != 1)
        throw EHtmlLayoutError(QStringLiteral("Internal error: the document does not fit one picture"));
}

QSize ThclHTMLImageTask::PagePixels(const TPdfPageRaster& Pages, int Index) const
{
    return PagePixels(Pages.PageSize(Index), GetImageDPI());
}

QSize ThclHTMLImageTask::PagePixels(const QSizeF& Points, int DPI)
{
    // The page's size as the layout measures it (96 pixels per inch), then
    // at the pictures' resolution.
    int W = int(std::lround(Points.width() * 96 / 72));
    int H = int(std::lround(Points.height() * 96 / 72));
    if (DPI > 0) {
        W = MulDiv(DPI, W, 96);
        H = MulDiv(DPI, H, 96);
    }
    return QSize(W, H);
}
