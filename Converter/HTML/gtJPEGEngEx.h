#pragma once
// A document engine that writes each page as a JPEG file: page 1 under the
// engine's file name, later pages under that name followed by the page
// number.

#include "Platform/DocEngine/DocumentEngine.h"

class TgtJPEGEngine : public TgtCustomDocumentEngine {
public:
    int Quality = 100;
    // Pictures are drawn at DPI / 96 times the page's pixel size; 0 keeps it.
    int DPI = 300;

protected:
    void PlayMetafile(const TPagePicture& Page) override;
};

// Page pictures larger than this many pixels are refused.
constexpr qint64 kMaxPagePicturePixels = 400LL * 1000 * 1000;
// The pixel size of a page drawn at Scale, refused (ECanNotConvert) when
// empty or larger than the limit above.
QSize ScaledPageSize(const QSize& Size, double ScaleX, double ScaleY);
// Writes Bitmap to FileName through a temporary file, in Format (Qt's
// image writer name) with Quality; raises EFCreateError on failure.
void SavePicture(const QImage& Bitmap, const QString& FileName, const char* Format, int Quality = -1);
