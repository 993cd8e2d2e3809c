/*
 * Turns pages into TIFF images, gathered in one writer or written to a file each. With MultiPage,
 * Start settles the name, the first page creates the writer and Finish commits it, so a document
 * without pages makes no file. Otherwise PlayMetafile names, writes and commits each page itself
 * and leaves Finish nothing to do.
 */
#include "Converter/HTML/gtTIFFEngEx.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/HTML/gtJPEGEngEx.h"

TgtTIFFEngine::~TgtTIFFEngine() = default;

TTiffCompression TiffCompressionOf(TIOTIFFCompression Compression)
{
    switch (Compression) {
    case ioTIFF_UNCOMPRESSED: return TTiffCompression::None;
    case ioTIFF_CCITT1D: return TTiffCompression::CcittRle;
    case ioTIFF_G3FAX1D: return TTiffCompression::Group3;
    case ioTIFF_G3FAX2D: return TTiffCompression::Group3_2D;
    case ioTIFF_G4FAX: return TTiffCompression::Group4;
    // Old-style JPEG can't be written any more: new-style JPEG instead.
    case ioTIFF_OLDJPEG:
    case ioTIFF_JPEG: return TTiffCompression::Jpeg;
    case ioTIFF_PACKBITS: return TTiffCompression::PackBits;
    case ioTIFF_ZIP: return TTiffCompression::AdobeDeflate;
    case ioTIFF_DEFLATE: return TTiffCompression::Deflate;
    default: return TTiffCompression::Lzw;
    }
}

TTiffPageFormat TgtTIFFEngine::PageFormat(TIOTIFFCompression Compression, TIOJPEGColorspace ColorSpace, int Dpi)
{
    TTiffPageFormat F;
    F.Compression = TiffCompressionOf(Compression);
    // The fax kinds hold 1 bit per pixel; everything else 8 bits per sample,
    // three samples.
    if (Compression >= ioTIFF_CCITT1D && Compression <= ioTIFF_G4FAX) F.Color = TTiffColor::BlackWhite;
    else if (F.Compression == TTiffCompression::Jpeg && ColorSpace == ioJPEG_YCbCr) F.Color = TTiffColor::YCbCr;
    else F.Color = TTiffColor::Rgb;
    F.Dpi = Dpi;
    return F;
}

QString TgtTIFFEngine::OutputName(int Page)
{
    QString Name = MultiPage ? FileName : FileName + QString::number(Page);
    // The handler may replace the name. It is asked once per document with MultiPage, else once
    // per page.
    if (OnNeedFileName) OnNeedFileName(this, Name, Page);
    return Name;
}

void TgtTIFFEngine::Start()
{
    FImageCount = 0;
    FWriter.reset();
    if (MultiPage) FFileName = OutputName(CurrentPage());
}

void TgtTIFFEngine::PlayMetafile(const TPagePicture& Page)
{
    double SX = ScaleX, SY = ScaleY;
    // A narrow page is drawn at the resolution asked for. The scale is then
    // not applied a second time.
    if (Page.Width() < 1200 && DPI > 0 && FixDPI) SX = SY = DPI / 96.0;
    const bool Fax = CompressionType >= ioTIFF_CCITT1D && CompressionType <= ioTIFF_G4FAX;
    const QImage Bitmap = RenderPage(Page, ScaledPageSize(Page.Size(), SX, SY), !Fax);
    TTiffPageFormat Format = PageFormat(CompressionType, JPEGColorSpace, DPIX > 0 ? DPIX : DPI);
    // Gray replaces the RGB or YCbCr form but keeps the compression; fax pages stay at 1 bit per
    // pixel.
    if (Grayscale && Format.Color != TTiffColor::BlackWhite) Format.Color = TTiffColor::Gray;

    if (!MultiPage) FFileName = OutputName(CurrentPage());
    QString Name = FFileName;
    if (!MultiPage) Name = ChangeFileExt(Name, QStringLiteral("_Page%1.%2").arg(FImageCount + 1).arg(FileExtension));
    else if (ExtractFileExtNoDot(Name).compare(FileExtension, Qt::CaseInsensitive) != 0) Name += u'.' + FileExtension;

    if (!MultiPage || !FWriter) FWriter = std::make_unique<TTiffWriter>(Name);
    FWriter->AddPage(Bitmap, Format);
    if (!MultiPage) {
        // Committed here, so pages already written stay in place when a later one fails.
        FWriter->Commit();
        FWriter.reset();
    }
    ++FImageCount;
}

void TgtTIFFEngine::Finish()
{
    if (FWriter) FWriter->Commit();
    FWriter.reset();
}
