#pragma once
// Picture output of the layout-engine task: one picture per printed page
// (on the paper of the options), or one picture of the whole document at
// its natural size. What a page is saved as is the descendants'.

#include "Converter/HTML/HCL/hclHTMTask.h"
#include "Platform/Pdf/PdfPageRaster.h"

#include <QImage>

class TImageFormatProperties;
class TImageIO;

class ThclHTMLImageTask : public ThclHTMTask {
public:
    using ThclHTMTask::ThclHTMTask;

    // Draws the pages and saves them; crCancel when a save asked to stop.
    TConvertResult RenderPages(const QString& Dest) override;
    // The resolution of the pictures (0: 96 pixels per inch).
    virtual int GetImageDPI() const { return 96; }
    // Called with each page drawn, before it is saved.
    virtual void PrepareImageIO(TImageIO& IO, QImage& Bitmap) {}
    // Saves Bitmap as page PageIndex (from 0) of the output FileName; true
    // asks to stop.
    virtual bool SaveImagePage(TImageIO& IO, QImage& Bitmap, int PageIndex, const QString& FileName) = 0;
    // The colour depth the pages are drawn in (colour, anti-aliased).
    virtual TPageDepth PageDepth() const { return TPageDepth::Rgb; }

    // No margins without pages.
    QString PageMargin() const override;
    // One picture of the whole document is measured in its turn.
    std::function<void(THtmlLayoutPlan&)> LayoutPlan() const override;
    // Its pages are drawn as soon as it is printed (TPdfPageRaster::DrawAhead).
    std::function<void(const QByteArray& Pdf)> PrintedAhead() const override;

    // The picture options of the convert type; null when it has none.
    const TImageFormatProperties* ImageFormat() const;
    // One picture per page (else one picture of the whole document).
    bool BreaksByPages() const;
    // The size in pixels of page Index (from 0) of the paged document at
    // the pictures' resolution.
    QSize PagePixels(const TPdfPageRaster& Pages, int Index) const;
    // A page of Points (as the PDF shows it) in pixels at Dpi (0: 96).
    static QSize PagePixels(const QSizeF& Points, int Dpi);

    // Called with page Page (from 0) of Count, in order, once prepared and
    // before it is saved; it may draw on the picture. Empty: none.
    using TPagePictureEvent = std::function<void(int Page, int Count, QImage& Picture)>;
    void SetOnPagePicture(TPagePictureEvent Value) { FOnPagePicture = std::move(Value); }

private:
    TPagePictureEvent FOnPagePicture;

    // The document as one page of its natural size (at most OnePageWidth
    // wide when that is above 0). Raises EHtmlLayoutError when it does not
    // make exactly one page.
    void LayOutOneImage(int OnePageWidth);
};
