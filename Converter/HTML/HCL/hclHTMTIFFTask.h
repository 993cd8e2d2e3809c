#pragma once
// TIFF output of the layout-engine task: the pages as one multi-page file,
// or one file per page, at the resolution and in the compression and
// colours of the TIFF options.

#include "Converter/HTML/HCL/hclHTMLImageTask.h"
#include "Platform/Imaging/TiffFile.h"

class TTIFFileProperties;

class ThclHTMTIFFTask : public ThclHTMLImageTask {
public:
    using ThclHTMLImageTask::ThclHTMLImageTask;

    // The TIFF options' resolution.
    int GetImageDPI() const override;
    // Transparent pixels made white; the writer set up by the TIFF options.
    void PrepareImageIO(TImageIO& IO, QImage& Bitmap) override;
    // Multi-page: page 0 starts the file, the others follow it. Otherwise
    // one file per page (named by PageFileName). Never asks to stop.
    bool SaveImagePage(TImageIO& IO, QImage& Bitmap, int PageIndex, const QString& FileName) override;
    // Black-and-white pages are drawn in grey without anti-aliasing, then
    // reduced to 1 bit; grey pages in grey; the others in colour.
    TPageDepth PageDepth() const override;

    // The stored form of the pages that the TIFF options ask for.
    static TTiffPageFormat TIFFFormat(const TTIFFileProperties& Options);
};
