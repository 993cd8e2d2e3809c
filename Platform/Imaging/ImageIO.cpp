/*
 * Writes pictures as TIFF pages: a single-page file is committed at once, while a multi-page file
 * is kept in FFile from page 0 until Commit.
 */
#include "Platform/Imaging/ImageIO.h"

TImageIO::TImageIO() = default;

TImageIO::~TImageIO() = default;

void TImageIO::SaveTIFF(const QImage& Bitmap, const QString& FileName)
{
    TTiffWriter File(FileName);
    File.AddPage(Bitmap, TIFFFormat);
    File.Commit();
}

void TImageIO::InsertTIFF(const QImage& Bitmap, const QString& FileName, int Index)
{
    if (Index == 0) FFile = std::make_unique<TTiffWriter>(FileName);
    else if (!FFile || FFile->FileName() != FileName)
        throw ETiffError(QStringLiteral("Can not add a page to TIFF file \"%1\": the file was not started").arg(FileName));
    FFile->AddPage(Bitmap, TIFFFormat);
}

void TImageIO::Commit()
{
    if (!FFile) return;
    // Moved out first, so FFile is empty again even if the commit throws.
    const std::unique_ptr<TTiffWriter> File = std::move(FFile);
    File->Commit();
}
