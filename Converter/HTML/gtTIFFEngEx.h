#pragma once
// A document engine that writes the pages as TIFF: all into one file
// (MultiPage), or one file per page.

#include "Converter/Core/TIFFileProp.h"
#include "Platform/DocEngine/DocumentEngine.h"
#include "Platform/Imaging/TiffFile.h"

#include <memory>

// The file's compression for a compression of the TIFF options; unknown
// values give LZW, the options' default.
TTiffCompression TiffCompressionOf(TIOTIFFCompression Compression);

class TgtTIFFEngine : public TgtCustomDocumentEngine {
public:
    TgtTIFFEngine() { FileExtension = QStringLiteral("tif"); }
    ~TgtTIFFEngine() override;

    bool Grayscale = false;
    bool MultiPage = true;
    TIOTIFFCompression CompressionType = ioTIFF_LZW;
    TIOJPEGColorspace JPEGColorSpace = ioJPEG_YCbCr;
    // Pages narrower than 1200 pixels are drawn at DPI / 96 times their
    // size when FixDPI is on; DPIX and DPIY, when above 0, are the
    // resolutions recorded instead of DPI.
    int DPI = 0;
    int DPIX = 0;
    int DPIY = 0;
    bool FixDPI = true;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    // Pages written to the current file(s).
    int ImageCount() const { return FImageCount; }

    // The stored form of a page for a compression and colour space.
    static TTiffPageFormat PageFormat(TIOTIFFCompression Compression, TIOJPEGColorspace ColorSpace, int Dpi);

protected:
    void Start() override;
    void PlayMetafile(const TPagePicture& Page) override;
    void Finish() override;

private:
    QString OutputName(int Page);

    int FImageCount = 0;
    QString FFileName;
    std::unique_ptr<TTiffWriter> FWriter;
};
