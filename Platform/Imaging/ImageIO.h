#pragma once
// The picture writer of a rendered document: the form its pages are stored
// in, and the multi-page file being filled.

#include "Platform/Imaging/TiffFile.h"

#include <QImage>
#include <QString>

#include <memory>

class TImageIO {
public:
    TImageIO();
    ~TImageIO();

    // How the pages are stored.
    TTiffPageFormat TIFFFormat;

    // Writes Bitmap as a new one-page TIFF file.
    void SaveTIFF(const QImage& Bitmap, const QString& FileName);
    // Page Index of the multi-page TIFF file FileName: page 0 starts the
    // file, the others are added after it.
    void InsertTIFF(const QImage& Bitmap, const QString& FileName, int Index);
    // Completes the multi-page file (nothing of it is seen before).
    void Commit();

private:
    std::unique_ptr<TTiffWriter> FFile;
};
