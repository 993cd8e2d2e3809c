/*
 * Turns the TIFF options into a stored page format and writes the drawn pages in it. The options
 * report their choices to a collector through the writer-parameter interface, and the collector
 * reduces them to one colour kind, compression and resolution. That same format decides both the
 * depth pages are drawn in and how they are encoded, so the two agree. Each page is prepared
 * before it is saved, because saving relies on the format left in the image writer.
 */
#include "Converter/HTML/HCL/hclHTMTIFFTask.h"

#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/gtTIFFEngEx.h"
#include "Platform/Imaging/ImageIO.h"

#include <QPainter>

namespace {

// What preparing a TIFF writer sets, gathered into the stored form.
class TTIFFParams : public ITIFFWriterParams {
public:
    void SetCompression(TIOTIFFCompression Value) override { FCompression = Value; }
    void SetJPEGColorSpace(TIOJPEGColorspace Value) override { FColorSpace = Value; }
    void SetPhotometInterpret(TIOTIFFPhotometInterpret Value) override { FPhotometric = Value; }
    void SetDPI(int Value) override { FDPI = Value; }
    void SetBitsPerSample(int Value) override { FBits = Value; }
    void SetSamplesPerPixel(int Value) override { FSamples = Value; }
    void ConvertTo24Bit() override {}
    void ConvertToGray() override { FGray = true; }

    TTiffPageFormat Format(int JpegQuality) const
    {
        TTiffPageFormat F;
        // Set before the colour, which depends on the compression chosen here.
        F.Compression = TiffCompressionOf(FCompression);
        F.Color = Color(F.Compression);
        F.WhiteIsZero = FPhotometric != ioTIFF_BLACKISZERO;
        F.Dpi = FDPI;
        F.JpegQuality = JpegQuality;
        return F;
    }

private:
    TTiffColor Color(TTiffCompression C) const
    {
        const bool Grey = FPhotometric == ioTIFF_WHITEISZERO || FPhotometric == ioTIFF_BLACKISZERO;
        // The order of the tests matters: one bit per sample wins even when grey was asked for,
        // and a grey request wins over palettes and JPEG colour spaces.
        if (FBits == 1) return TTiffColor::BlackWhite;
        if (FGray) return TTiffColor::Gray;
        if (FSamples == 1 && FBits == 4) return TTiffColor::Palette16;
        // One 8-bit sample is grey or a 256-colour palette; only the photometric value tells them
        // apart.
        if (FSamples == 1 && FBits == 8) return Grey ? TTiffColor::Gray : TTiffColor::Palette256;
        // Under JPEG the colour space outranks the photometric value; a space not listed falls
        // through to the switch below.
        if (C == TTiffCompression::Jpeg) {
            switch (FColorSpace) {
            case ioJPEG_RGB: return TTiffColor::Rgb;
            case ioJPEG_GRAYLEV: return TTiffColor::Gray;
            case ioJPEG_CMYK: return TTiffColor::Cmyk;
            case ioJPEG_YCbCr:
            case ioJPEG_YCbCrK: return TTiffColor::YCbCr;
            }
        }
        switch (FPhotometric) {
        case ioTIFF_CMYK: return TTiffColor::Cmyk;
        case ioTIFF_RGBPALETTE: return TTiffColor::Palette256;
        default: return TTiffColor::Rgb;
        }
    }

    TIOTIFFCompression FCompression = ioTIFF_LZW;
    TIOJPEGColorspace FColorSpace = ioJPEG_YCbCr;
    TIOTIFFPhotometInterpret FPhotometric = ioTIFF_RGB;
    int FDPI = 0;
    int FBits = 0;
    int FSamples = 0;
    bool FGray = false;
};

} // namespace

TTiffPageFormat ThclHTMTIFFTask::TIFFFormat(const TTIFFileProperties& Options)
{
    TTIFFParams Params;
    Options.PrepareIO(Params);
    return Params.Format(Options.JPEGQuality());
}

int ThclHTMTIFFTask::GetImageDPI() const
{
    return HTMLProperties()->TIFF()->DPI();
}

TPageDepth ThclHTMTIFFTask::PageDepth() const
{
    // Palette, CMYK and YCbCr pages are all drawn in RGB.
    switch (TIFFFormat(*HTMLProperties()->TIFF()).Color) {
    case TTiffColor::BlackWhite: return TPageDepth::Mono;
    case TTiffColor::Gray: return TPageDepth::Gray;
    default: return TPageDepth::Rgb;
    }
}

void ThclHTMTIFFTask::PrepareImageIO(TImageIO& IO, QImage& Bitmap)
{
    if (Bitmap.hasAlphaChannel()) {
        QImage White(Bitmap.size(), QImage::Format_RGB32);
        White.fill(Qt::white);
        // The painter is a temporary, so it has finished with White before the assignment below.
        QPainter(&White).drawImage(0, 0, Bitmap);
        Bitmap = White;
    }
    const TTIFFileProperties& Options = *HTMLProperties()->TIFF();
    IO.TIFFFormat = TIFFFormat(Options);
    // Without a resolution of their own the pictures are at 96 pixels per inch.
    IO.TIFFFormat.Dpi = Options.DPI() > 0 ? Options.DPI() : 96;
}

bool ThclHTMTIFFTask::SaveImagePage(TImageIO& IO, QImage& Bitmap, int PageIndex, const QString& FileName)
{
    if (HTMLProperties()->TIFF()->Multipage()) {
        IO.InsertTIFF(Bitmap, FileName, PageIndex);
        return false;
    }
    // Page names count from 1: index 0 of 12 pages gives "Page 01". A single page keeps FileName,
    // so it is not added to FDestinations.
    const QString Name = PageFileName(FileName, PageIndex + 1);
    IO.SaveTIFF(Bitmap, Name);
    if (Name != FileName) FDestinations << Name;
    return false;
}
