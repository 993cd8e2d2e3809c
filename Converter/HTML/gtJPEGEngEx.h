#pragma once
// A document engine that writes each page as a JPEG file: page 1 under the
// engine's file name, later pages under that name followed by the page
// number.

#include "Platform/DocEngine/DocumentEngine.h"

#include <QStringList>

class TgtJPEGEngine : public TgtCustomDocumentEngine {
public:
    int Quality = 100;
    // Pictures are drawn at DPI / 96 times the page's pixel size; 0 keeps it.
    int DPI = 300;

    // Page 1 is the file Name itself, as given ("all", "all.JPG"); page n
    // is Name with n before its extension ("all2", "all2.JPG").
    void SetDocumentName(const QString& Name);
    // The end of every page's file name: the document's extension with its
    // dot, as given; empty for a name without one.
    const QString& PageNameEnd() const { return FPageNameEnd; }

protected:
    // A page that can't be written takes the pages written before it along.
    void PlayMetafile(const TPagePicture& Page) override;

private:
    void SavePage(const TPagePicture& Page);
    QStringList FWritten; // the page files of this document
    QString FPageNameEnd = QStringLiteral(".jpg");
};

// Page pictures larger than this many pixels are refused.
constexpr qint64 kMaxPagePicturePixels = 400LL * 1000 * 1000;
// The pixel size of a page drawn at Scale, refused (ECanNotConvert) when
// empty or larger than the limit above.
QSize ScaledPageSize(const QSize& Size, double ScaleX, double ScaleY);
// Writes Bitmap to FileName through a temporary file, in Format (Qt's
// image writer name) with Quality; raises EFCreateError when the file or
// the picture can't be made, EOutputWriteError (the system's reason) when
// it can't be written.
void SavePicture(const QImage& Bitmap, const QString& FileName, const char* Format, int Quality = -1);
