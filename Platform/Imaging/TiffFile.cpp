/*
 * Reads and writes multi-page TIFF files through libtiff. A reader opens the file once and selects
 * a page before each use, then decodes it or reports its format. A writer sets a page's tags,
 * sends its rows and closes the page's directory, or moves an existing page over still compressed,
 * and has to be committed once at the end. Both keep the libtiff handle and its message text in
 * one heap object, because libtiff holds pointers into it until the handle is closed. Failures
 * come out as exceptions worded from that text or, for a failed write, from the system's error.
 */
#include "Platform/Imaging/TiffFile.h"

#include "Common/xFileUtil.h"
#include "Platform/Imaging/MonoDither.h"

#include <QFile>
#include <QPainter>

#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pages larger than this are refused rather than decoded (a 32-bit page of
// this size takes 1 GiB).
constexpr quint64 kMaxPixels = quint64(1) << 28;
// The most libtiff may ask for at once while reading, and the largest strip
// or tile we let it decode. A page's header can claim a strip of any size
// (65535 samples of a pixel, no rows per strip): without a bound, libtiff
// asks the system for all of it before it reads a byte.
constexpr quint64 kMaxTiffAlloc = quint64(256) << 20;
// The widest pixel a page may have: 16 samples of 8 bits, or 4 of 32.
constexpr quint64 kMaxBitsPerPixel = 128;

// Keeps the first message since Error was last cleared; later ones are dropped until ErrorText
// empties it. Returning 1 tells libtiff the message is dealt with, so that the process-wide
// handler isn't called as well.
int OnTiffError(TIFF*, void* User, const char* Module, const char* Format, va_list Args)
{
    char Text[512];
    std::vsnprintf(Text, sizeof Text, Format, Args);
    auto* Error = static_cast<std::string*>(User);
    if (Error->empty()) *Error = Text;
    return 1;
}

// Warnings are dropped; the 1 keeps them from the process-wide handler too.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Open options whose messages go to Error instead of the process's handlers.
TIFFOpenOptions* NewOpenOptions(std::string* Error)
{
    // The caller frees the options once the file is open. Error must outlive the TIFF handle,
    // which goes on writing its messages there.
    TIFFOpenOptions* O = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(O, OnTiffError, Error);
    TIFFOpenOptionsSetWarningHandlerExtR(O, OnTiffWarning, nullptr);
    return O;
}

// Gives the message gathered so far, or Fallback when libtiff said nothing, and empties it so that
// the next failure doesn't repeat an old message.
QString ErrorText(std::string& Error, const char* Fallback)
{
    const QString S = QString::fromLocal8Bit(Error.empty() ? Fallback : Error.c_str());
    Error.clear();
    return S;
}

// The file a writer gives libtiff: its descriptor (which stays the output
// file's), and the errno of a write that failed, which libtiff's message
// ("Write error at scanline 0") leaves out.
struct TTiffSink {
    int Fd = -1;
    // 0 while no write has failed. It is never reset, so one failed write marks the whole output.
    int WriteErrno = 0;
};

// A read broken off by a signal is tried again; other errors return -1, and a short count is
// handed on as it is.
tmsize_t SinkRead(thandle_t H, void* Data, tmsize_t Size)
{
    ssize_t n;
    do n = ::read(static_cast<TTiffSink*>(H)->Fd, Data, size_t(Size));
    while (n < 0 && errno == EINTR);
    return tmsize_t(n);
}

// Writes all of Size or fails: write may take only part, so the loop goes on from Done. If 4096 of
// 8192 bytes are taken, the next call starts at byte 4096.
tmsize_t SinkWrite(thandle_t H, void* Data, tmsize_t Size)
{
    auto* S = static_cast<TTiffSink*>(H);
    tmsize_t Done = 0;
    while (Done < Size) {
        const ssize_t n = ::write(S->Fd, static_cast<const char*>(Data) + Done, size_t(Size - Done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Only the first failure is kept. A write that takes nothing sets no errno, so it
            // counts as EIO; otherwise WriteErrno would stay 0 and the failure would not be seen
            // as one of the disk.
            if (!S->WriteErrno) S->WriteErrno = n < 0 ? errno : EIO;
            return -1;
        }
        Done += n;
    }
    return Done;
}

toff_t SinkSeek(thandle_t H, toff_t Offset, int Whence)
{
    // A failed lseek gives -1, which turns into the largest toff_t.
    return toff_t(::lseek(static_cast<TTiffSink*>(H)->Fd, off_t(Offset), Whence));
}

toff_t SinkSize(thandle_t H)
{
    struct stat St{};
    return ::fstat(static_cast<TTiffSink*>(H)->Fd, &St) == 0 ? toff_t(St.st_size) : 0;
}

// Leaves the descriptor open: it belongs to the output file, which is still to be committed after
// TIFFClose.
int SinkClose(thandle_t)
{
    return 0;
}

// 0 means that the file can't be mapped, so libtiff uses the read and seek functions instead.
int SinkMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void SinkUnmap(thandle_t, void*, toff_t) {}

// Both Group 3 kinds share one tag value; AddPage tells them apart with the Group 3 options tag.
uint16_t CompressionTag(TTiffCompression C)
{
    switch (C) {
    case TTiffCompression::None: return COMPRESSION_NONE;
    case TTiffCompression::CcittRle: return COMPRESSION_CCITTRLE;
    case TTiffCompression::Group3:
    case TTiffCompression::Group3_2D: return COMPRESSION_CCITTFAX3;
    case TTiffCompression::Group4: return COMPRESSION_CCITTFAX4;
    case TTiffCompression::Lzw: return COMPRESSION_LZW;
    case TTiffCompression::Jpeg: return COMPRESSION_JPEG;
    case TTiffCompression::PackBits: return COMPRESSION_PACKBITS;
    case TTiffCompression::AdobeDeflate: return COMPRESSION_ADOBE_DEFLATE;
    case TTiffCompression::Deflate: return COMPRESSION_DEFLATE;
    }
    return COMPRESSION_NONE;
}

bool IsCcitt(TTiffCompression C)
{
    return C == TTiffCompression::CcittRle || C == TTiffCompression::Group3 || C == TTiffCompression::Group3_2D
           || C == TTiffCompression::Group4;
}

// The colour a compression can hold nearest to the one asked for.
TTiffColor StoredColor(const TTiffPageFormat& F)
{
    // The fax codes hold one bit per pixel, whatever colour was asked for.
    if (IsCcitt(F.Compression)) return TTiffColor::BlackWhite;
    if (F.Compression == TTiffCompression::Jpeg) {
        // JPEG stores continuous tones, not single bits or palette indexes, so these go to the
        // nearest kind it can hold.
        if (F.Color == TTiffColor::BlackWhite) return TTiffColor::Gray;
        if (F.Color == TTiffColor::Palette16 || F.Color == TTiffColor::Palette256) return TTiffColor::Rgb;
        return F.Color;
    }
    // YCbCr is kept for JPEG only, as it is that codec which converts the RGB rows AddPage hands
    // over.
    return F.Color == TTiffColor::YCbCr ? TTiffColor::Rgb : F.Color;
}

// The standard sixteen colours.
QList<QRgb> SixteenColors()
{
    // A pixel is stored as its position in this list, in four bits, so there can be no more than
    // sixteen entries.
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Page on white: transparent pixels become white.
QImage Opaque(const QImage& Page)
{
    // A page without alpha comes back as it is, in its own format, so callers still have to
    // convert it.
    if (!Page.hasAlphaChannel()) return Page;
    QImage Out(Page.size(), QImage::Format_RGB32);
    Out.fill(Qt::white);
    QPainter P(&Out);
    P.drawImage(0, 0, Page);
    return Out;
}

// A black-and-white picture whose bit 1 is black (WhiteIsZero) or white.
QImage MonoBits(const QImage& Page, bool WhiteIsZero)
{
    // TIFF rows are written with the first pixel in the high bit, which is Format_Mono's order.
    QImage M = Page.format() == QImage::Format_MonoLSB ? Page.convertToFormat(QImage::Format_Mono) : Page;
    const QList<QRgb> Table = M.colorTable();
    // The darker of the two colours counts as black. Without exactly two colours, bit 1 is taken
    // as black.
    const bool OneIsBlack = Table.size() == 2 ? qGray(Table[1]) < qGray(Table[0]) : true;
    // With the colours {black, white} bit 1 is white, so for WhiteIsZero the bits are flipped and
    // the table is swapped with them, which leaves the picture looking the same. If the sense
    // already fits, the page's own colours stay, since the writer uses only the bits.
    if (OneIsBlack != WhiteIsZero) {
        // M may share its pixels with the caller's page, which must not be inverted.
        M.detach();
        M.invertPixels();
        M.setColorTable(WhiteIsZero ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                    : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    return M;
}

// Page on white in 32-bit pixels.
QImage Rgb32(const QImage& Page)
{
    const QImage O = Opaque(Page);
    return O.format() == QImage::Format_RGB32 ? O : O.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// ---- TTiffReader ---------------------------------------------------------------

struct TTiffReader::TTiff {
    TIFF* T = nullptr;
    // The open handle points here, so this object must not move; the reader holds it by
    // unique_ptr.
    std::string Error;
    ~TTiff()
    {
        // Runs before Error is destroyed, so a message raised while closing still has somewhere to
        // go.
        if (T) TIFFClose(T);
    }
};

TTiffReader::TTiffReader(const QString& FileName) : FFileName(FileName), F(std::make_unique<TTiff>())
{
    TIFFOpenOptions* O = NewOpenOptions(&F->Error);
    // Must be set before opening, since the first directory is already read then.
    TIFFOpenOptionsSetMaxSingleMemAlloc(O, tmsize_t(kMaxTiffAlloc));
    F->T = TIFFOpenExt(QFile::encodeName(FileName).constData(), "r", O);
    TIFFOpenOptionsFree(O);
    if (!F->T)
        throw ETiffError(QStringLiteral("Can not read TIFF file \"%1\": %2").arg(FileName, ErrorText(F->Error, "not a TIFF file")));
    FPageCount = int(TIFFNumberOfDirectories(F->T));
}

TTiffReader::~TTiffReader() = default;

// Makes page Index (from 0, though messages count from 1) the handle's current directory. The tag
// and pixel calls work on that directory, so each page method calls this first and pages can be
// read in any order.
void TTiffReader::Select(int Index)
{
    if (Index < 0 || Index >= FPageCount || !TIFFSetDirectory(F->T, tdir_t(Index)))
        throw ETiffError(QStringLiteral("Can not read page %1 of TIFF file \"%2\": %3")
                             .arg(Index + 1)
                             .arg(FFileName, ErrorText(F->Error, "no such page")));
}

// Checks the page's claimed sizes before a picture is allocated, then takes one of two ways: plain
// 1-bit and 8-bit grey pages are read row by row in their own depth, and the rest are turned into
// 32-bit colour by libtiff.
QImage TTiffReader::ReadPage(int Index)
{
    Select(Index);
    TIFF* T = F->T;
    uint32_t W = 0, H = 0;
    // These values stand when a tag is missing and libtiff has no default for it.
    uint16_t Bits = 1, Samples = 1, Photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(T, TIFFTAG_IMAGEWIDTH, &W);
    TIFFGetField(T, TIFFTAG_IMAGELENGTH, &H);
    TIFFGetFieldDefaulted(T, TIFFTAG_BITSPERSAMPLE, &Bits);
    TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &Samples);
    TIFFGetField(T, TIFFTAG_PHOTOMETRIC, &Photometric);
    const auto Failed = [&](const char* Fallback) {
        return ETiffError(QStringLiteral("Can not read page %1 of TIFF file \"%2\": %3")
                              .arg(Index + 1)
                              .arg(FFileName, ErrorText(F->Error, Fallback)));
    };
    // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32. With neither side 0, the
    // limit also keeps each side within an int for the casts below.
    if (W == 0 || H == 0 || quint64(W) * H > kMaxPixels) throw Failed("the page is empty or too large");
    if (Samples == 0 || Bits == 0 || quint64(Samples) * Bits > kMaxBitsPerPixel)
        throw ETiffError(QStringLiteral("Can not read page %1 of TIFF file \"%2\": %3 samples of %4 bits per pixel are not supported")
                             .arg(Index + 1)
                             .arg(FFileName)
                             .arg(Samples)
                             .arg(Bits));
    // libtiff gives 0 when the size can't be worked out or overflows, so 0 is refused like a size
    // over the limit.
    const quint64 Block = quint64(TIFFIsTiled(T) ? TIFFTileSize64(T) : TIFFStripSize64(T));
    if (Block == 0 || Block > kMaxTiffAlloc) throw Failed("a strip or tile of the page is too large");

    const bool Grey = Photometric == PHOTOMETRIC_MINISWHITE || Photometric == PHOTOMETRIC_MINISBLACK;
    QImage Page;
    // 8-bit pages with 0 as white are left to the second way, because 0 is black in
    // Format_Grayscale8. For 1-bit pages either sense will do, as the colour table expresses it
    // without touching the bits.
    if (!TIFFIsTiled(T) && Samples == 1 && Grey && (Bits == 1 || (Bits == 8 && Photometric == PHOTOMETRIC_MINISBLACK))) {
        if (Bits == 1) {
            Page = QImage(int(W), int(H), QImage::Format_Mono);
            Page.setColorTable(Photometric == PHOTOMETRIC_MINISWHITE ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                                                     : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
        } else {
            Page = QImage(int(W), int(H), QImage::Format_Grayscale8);
        }
        if (Page.isNull()) throw Failed("out of memory");
        // Rows are decoded straight into the picture, from the top down since compressed strips
        // are read in sequence. QImage pads its rows to four bytes, so they are long enough: 33
        // one-bit pixels need 5 bytes and have 8.
        for (uint32_t y = 0; y < H; ++y)
            if (TIFFReadScanline(T, Page.scanLine(int(y)), y, 0) < 0) throw Failed("damaged page data");
        return Page;
    }
    // Four bytes per pixel leave no padding between rows, so libtiff can fill the picture as one
    // block.
    Page = QImage(int(W), int(H), QImage::Format_RGBA8888);
    if (Page.isNull()) throw Failed("out of memory");
    // Top-left has to be asked for, as libtiff otherwise puts the bottom row first. The final 0
    // lets it carry on past damaged parts where it can.
    if (!TIFFReadRGBAImageOriented(T, W, H, reinterpret_cast<uint32_t*>(Page.bits()), ORIENTATION_TOPLEFT, 0))
        throw Failed("damaged page data");
    // Only renames the format in place, without a copy, so that the page no longer counts as
    // having an alpha channel.
    Page.reinterpretAsFormat(QImage::Format_RGBX8888);
    return Page;
}

// Describes a page in the terms AddPage takes, from its tags alone; no pixels are decoded.
TTiffPageFormat TTiffReader::PageFormat(int Index)
{
    Select(Index);
    TIFF* T = F->T;
    uint16_t Compression = COMPRESSION_NONE, Photometric = PHOTOMETRIC_MINISWHITE, Bits = 1, Unit = RESUNIT_INCH;
    uint32_t T4 = 0;
    float X = 0;
    TIFFGetFieldDefaulted(T, TIFFTAG_COMPRESSION, &Compression);
    TIFFGetField(T, TIFFTAG_PHOTOMETRIC, &Photometric);
    TIFFGetFieldDefaulted(T, TIFFTAG_BITSPERSAMPLE, &Bits);
    TIFFGetFieldDefaulted(T, TIFFTAG_RESOLUTIONUNIT, &Unit);
    TTiffPageFormat Format;
    switch (Compression) {
    case COMPRESSION_CCITTRLE: Format.Compression = TTiffCompression::CcittRle; break;
    case COMPRESSION_CCITTFAX3:
        TIFFGetField(T, TIFFTAG_T4OPTIONS, &T4);
        // T4 stays 0 when the tag is missing, which means one-dimensional coding.
        Format.Compression = (T4 & GROUP3OPT_2DENCODING) ? TTiffCompression::Group3_2D : TTiffCompression::Group3;
        break;
    case COMPRESSION_CCITTFAX4: Format.Compression = TTiffCompression::Group4; break;
    case COMPRESSION_LZW: Format.Compression = TTiffCompression::Lzw; break;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: Format.Compression = TTiffCompression::Jpeg; break;
    case COMPRESSION_PACKBITS: Format.Compression = TTiffCompression::PackBits; break;
    case COMPRESSION_ADOBE_DEFLATE: Format.Compression = TTiffCompression::AdobeDeflate; break;
    case COMPRESSION_DEFLATE: Format.Compression = TTiffCompression::Deflate; break;
    // A compression that has no counterpart here is reported as None.
    default: Format.Compression = TTiffCompression::None; break;
    }
    switch (Photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        Format.Color = Bits == 1 ? TTiffColor::BlackWhite : TTiffColor::Gray;
        Format.WhiteIsZero = Photometric == PHOTOMETRIC_MINISWHITE;
        break;
    // Palettes of up to 4 bits fit in sixteen colours; deeper ones count as 256.
    case PHOTOMETRIC_PALETTE: Format.Color = Bits <= 4 ? TTiffColor::Palette16 : TTiffColor::Palette256; break;
    case PHOTOMETRIC_YCBCR: Format.Color = TTiffColor::YCbCr; break;
    case PHOTOMETRIC_SEPARATED: Format.Color = TTiffColor::Cmyk; break;
    default: Format.Color = TTiffColor::Rgb; break;
    }
    // A missing or zero resolution leaves Dpi at its default. Dots per centimetre are converted:
    // 118.11 x 2.54 is 299.9994, rounded to 300.
    if (TIFFGetField(T, TIFFTAG_XRESOLUTION, &X) && X > 0)
        Format.Dpi = int(std::lround(Unit == RESUNIT_CENTIMETER ? X * 2.54 : X));
    return Format;
}

// ---- TTiffWriter ---------------------------------------------------------------

struct TTiffWriter::TOutput {
    explicit TOutput(const QString& Name) : File(Name) {}
    TOutputFile File;
    TTiffSink Sink;
    TIFF* T = nullptr;
    std::string Error;
    ~TOutput()
    {
        // Closing may still write through Sink and report to Error, so it has to happen here,
        // before the members are destroyed.
        if (T) TIFFClose(T);
    }
    // What went wrong, in the system's words when a write failed.
    QString Why(const char* Fallback)
    {
        // With a write error recorded the system's text is used, and libtiff's message is cleared
        // so that it doesn't turn up later.
        if (!Sink.WriteErrno) return ErrorText(Error, Fallback);
        Error.clear();
        return QString::fromLocal8Bit(std::strerror(Sink.WriteErrno));
    }
};

TTiffWriter::TTiffWriter(const QString& FileName, bool Big) : FFileName(FileName), F(std::make_unique<TOutput>(FileName))
{
    if (!F->File.Open(true))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F->File.errorString()));
    // Needed before the open call, which writes the TIFF header at once.
    F->Sink.Fd = F->File.handle();
    TIFFOpenOptions* O = NewOpenOptions(&F->Error);
    // "w8" makes a BigTIFF, whose 64-bit offsets allow files past 4 GiB. libtiff keeps the address
    // of Sink, which holds because F is on the heap.
    F->T = TIFFClientOpenExt(QFile::encodeName(FileName).constData(), Big ? "w8" : "w", &F->Sink, SinkRead, SinkWrite,
                             SinkSeek, SinkClose, SinkSize, SinkMap, SinkUnmap, O);
    TIFFOpenOptionsFree(O);
    if (!F->T) {
        // libtiff says only that the header could not be written; a disk
        // that refused it gives the reason.
        const QString Message = QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F->Why("TIFF error"));
        if (F->Sink.WriteErrno) throw EOutputWriteError(Message);
        throw EFCreateError(Message);
    }
}

TTiffWriter::~TTiffWriter() = default;

// Always throws; callers rely on it not returning. Once a write has failed, each later call raises
// EOutputWriteError.
void TTiffWriter::Raise(const QString& Message) const
{
    // A file the disk could not take is an output that can't be written.
    if (F->Sink.WriteErrno) throw EOutputWriteError(Message);
    throw ETiffError(Message);
}

// Writes the tags collected for the page and leaves the handle with an empty directory, so nothing
// carries over to the next page. Only pages that got this far are counted.
void TTiffWriter::EndPage()
{
    if (!TIFFWriteDirectory(F->T))
        Raise(QStringLiteral("Can not write TIFF file \"%1\": %2").arg(FFileName, F->Why("write error")));
    ++FPageCount;
}

// Picks the colour kind the compression can hold, then sets the tags, converts the page to that
// kind and writes it a row at a time. Within each case the order matters: samples first, then
// strips, whose default height depends on the row length, and only then the rows.
void TTiffWriter::AddPage(const QImage& Page, const TTiffPageFormat& Format)
{
    TIFF* T = F->T;
    const auto Failed = [&] {
        Raise(QStringLiteral("Can not write TIFF file \"%1\": %2").arg(FFileName, F->Why("write error")));
    };
    if (Page.isNull()) throw ETiffError(QStringLiteral("Can not write TIFF file \"%1\": empty page").arg(FFileName));
    const TTiffColor Color = StoredColor(Format);
    const uint16_t Compression = CompressionTag(Format.Compression);
    const uint32_t W = uint32_t(Page.width()), H = uint32_t(Page.height());

    TIFFSetField(T, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(T, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(T, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(T, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Set before the predictor, JPEG and fax option tags, which libtiff knows only once their
    // codec has been chosen.
    TIFFSetField(T, TIFFTAG_COMPRESSION, Compression);
    // Without a known resolution the tags are left out.
    if (Format.Dpi > 0) {
        TIFFSetField(T, TIFFTAG_XRESOLUTION, float(Format.Dpi));
        TIFFSetField(T, TIFFTAG_YRESOLUTION, float(Format.Dpi));
        TIFFSetField(T, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    const bool Predict = Compression == COMPRESSION_LZW || Compression == COMPRESSION_ADOBE_DEFLATE
                         || Compression == COMPRESSION_DEFLATE;
    auto SetSamples = [&](uint16_t Bits, uint16_t Samples, uint16_t Photometric) {
        TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, Bits);
        TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, Samples);
        TIFFSetField(T, TIFFTAG_PHOTOMETRIC, Photometric);
        // The predictor stores each sample as its difference from the one before in the row, which
        // packs better: 100, 101, 103 becomes 100, 1, 2. It is used for whole bytes only, so 1-bit
        // and 4-bit pages go without.
        if (Predict && Bits == 8) TIFFSetField(T, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        if (Compression == COMPRESSION_JPEG) TIFFSetField(T, TIFFTAG_JPEGQUALITY, qBound(1, Format.JpegQuality, 100));
    };
    // Fax pages are one strip; others in strips of about 8 KiB (JPEG in
    // whole blocks of 16 rows).
    auto SetStrips = [&] {
        uint32_t Rows = IsCcitt(Format.Compression) ? H : TIFFDefaultStripSize(T, 0);
        // Rounded up to a multiple of 16: 20 rows become 32. The next line cuts this back to H for
        // a short page.
        if (Compression == COMPRESSION_JPEG) Rows = std::max<uint32_t>(16, (Rows + 15) / 16 * 16);
        TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, std::min(Rows, H));
    };
    // RowBytes is the length of a row in the file, without QImage's padding: five RGB pixels take
    // 15 bytes, not 16. Each row goes through a buffer because libtiff may change the data it is
    // given, for instance when it applies the predictor.
    auto WriteRows = [&](const QImage& Image, qsizetype RowBytes, const std::function<void(const uchar*, uchar*)>& Convert) {
        std::vector<uchar> Row(size_t(RowBytes) + 8);
        // Convert is called once for each row from the top down, which the error diffusion needs.
        for (uint32_t y = 0; y < H; ++y) {
            const uchar* Src = Image.constScanLine(int(y));
            if (Convert) Convert(Src, Row.data());
            else std::memcpy(Row.data(), Src, size_t(RowBytes));
            if (TIFFWriteScanline(T, Row.data(), y, 0) < 0) Failed();
        }
    };

    switch (Color) {
    case TTiffColor::BlackWhite: {
        SetSamples(1, 1, Format.WhiteIsZero ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(T, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // Without this tag the Group 3 codec writes one-dimensional rows.
        if (Format.Compression == TTiffCompression::Group3_2D) TIFFSetField(T, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
        SetStrips();
        const qsizetype RowBytes = (W + 7) / 8;
        if (Page.format() == QImage::Format_Mono || Page.format() == QImage::Format_MonoLSB) {
            WriteRows(MonoBits(Page, Format.WhiteIsZero), RowBytes, nullptr);
            break;
        }
        // Other pages are error-diffused row by row on their way to the
        // file: no black-and-white copy of the page is made.
        TMonoDiffusion Diffusion{int(W)};
        std::vector<uchar> Gray(W);
        // Diffusion is shared by the calls, as each row takes up what the one above passed on.
        WriteRows(Rgb32(Page), RowBytes, [&](const uchar* Src, uchar* Dst) {
            const auto* Pixel = reinterpret_cast<const QRgb*>(Src);
            for (uint32_t x = 0; x < W; ++x) Gray[x] = uchar(qGray(Pixel[x]));
            Diffusion.Row(Gray.data(), Dst);
            // The diffusion gives 1 for black, so the bits are turned over when 0 is to be black.
            // The unused bits at the end of the row flip too, but lie outside the picture.
            if (!Format.WhiteIsZero)
                for (qsizetype i = 0; i < RowBytes; ++i) Dst[i] = uchar(~Dst[i]);
        });
        break;
    }
    case TTiffColor::Gray: {
        const QImage G = Page.format() == QImage::Format_Grayscale8 ? Page
                                                                    : Opaque(Page).convertToFormat(QImage::Format_Grayscale8);
        // Format_Grayscale8 has 0 as black, so WhiteIsZero plays no part here.
        SetSamples(8, 1, PHOTOMETRIC_MINISBLACK);
        SetStrips();
        WriteRows(G, W, nullptr);
        break;
    }
    case TTiffColor::Palette16:
    case TTiffColor::Palette256: {
        const bool Sixteen = Color == TTiffColor::Palette16;
        const QImage I = Sixteen ? Opaque(Page).convertToFormat(QImage::Format_Indexed8, SixteenColors(), Qt::DiffuseDither)
                                 : Opaque(Page).convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
        const int Bits = Sixteen ? 4 : 8;
        std::array<std::vector<uint16_t>, 3> Map;
        // libtiff reads 16 or 256 entries of each colour whatever the picture uses, so unused ones
        // must exist and are 0.
        for (auto& M : Map) M.assign(size_t(1) << Bits, 0);
        const QList<QRgb> Table = I.colorTable();
        for (qsizetype i = 0; i < Table.size() && i < (1 << Bits); ++i) {
            // TIFF colour maps hold 16-bit values. Multiplying by 257 spreads 0..255 over the full
            // range: 255 gives 65535 and 128 gives 32896.
            Map[0][size_t(i)] = uint16_t(qRed(Table[i]) * 257);
            Map[1][size_t(i)] = uint16_t(qGreen(Table[i]) * 257);
            Map[2][size_t(i)] = uint16_t(qBlue(Table[i]) * 257);
        }
        SetSamples(uint16_t(Bits), 1, PHOTOMETRIC_PALETTE);
        // Comes after SetSamples, because the number of entries libtiff copies depends on the bits
        // per sample.
        TIFFSetField(T, TIFFTAG_COLORMAP, Map[0].data(), Map[1].data(), Map[2].data());
        SetStrips();
        if (Sixteen)
            WriteRows(I, (W + 1) / 2, [W](const uchar* Src, uchar* Dst) {
                // Two pixels share a byte, the left one in the high half: indexes 3 and 12 give
                // 0x3C. With an odd width the last low half is 0, so 5 pixels take 3 bytes.
                for (uint32_t x = 0; x < W; x += 2)
                    Dst[x / 2] = uchar((Src[x] & 15) << 4 | (x + 1 < W ? Src[x + 1] & 15 : 0));
            });
        else WriteRows(I, W, nullptr);
        break;
    }
    case TTiffColor::Rgb:
    case TTiffColor::YCbCr: {
        const QImage R = Opaque(Page).convertToFormat(QImage::Format_RGB888);
        SetSamples(8, 3, Color == TTiffColor::YCbCr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
        // Tells the JPEG codec to take RGB rows and convert them itself, so both kinds are written
        // from the same three-byte pixels.
        if (Color == TTiffColor::YCbCr) TIFFSetField(T, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        SetStrips();
        WriteRows(R, qsizetype(W) * 3, nullptr);
        break;
    }
    case TTiffColor::Cmyk: {
        const QImage R = Opaque(Page).convertToFormat(QImage::Format_RGB888);
        SetSamples(8, 4, PHOTOMETRIC_SEPARATED);
        TIFFSetField(T, TIFFTAG_INKSET, INKSET_CMYK);
        SetStrips();
        // The length is that of the four-byte output row; the source row has three bytes per
        // pixel, which is why a converter is needed.
        WriteRows(R, qsizetype(W) * 4, [W](const uchar* Src, uchar* Dst) {
            for (uint32_t x = 0; x < W; ++x, Src += 3, Dst += 4) {
                // The brightest channel sets the black, and the other inks make up the rest. RGB
                // 200, 100, 50 gives M = 200, so the inks are 0, 100, 150 and black 55; each ink
                // plus black equals 255 less its channel.
                const uchar M = std::max({Src[0], Src[1], Src[2]});
                Dst[0] = uchar(M - Src[0]);
                Dst[1] = uchar(M - Src[1]);
                Dst[2] = uchar(M - Src[2]);
                Dst[3] = uchar(255 - M);
            }
        });
        break;
    }
    }
    EndPage();
}

// Copies a page without decoding it: first the tags that describe the data, then each strip or
// tile as raw bytes. Nothing is lost by recompression, but the tags must match the bytes exactly
// or the copy can't be decoded.
void TTiffWriter::CopyPage(TTiffReader& Source, int Index)
{
    Source.Select(Index);
    TIFF* In = Source.F->T;
    TIFF* Out = F->T;
    const auto Failed = [&](std::string& Error, const QString& File) {
        return ETiffError(QStringLiteral("Can not copy page %1 of TIFF file \"%2\": %3")
                              .arg(Index + 1)
                              .arg(File, ErrorText(Error, "damaged page data")));
    };

    // These helpers skip a tag the source page lacks. The variable's width must be that of the
    // tag, since libtiff writes through an untyped pointer.
    auto Copy16 = [&](uint32_t Tag) {
        uint16_t V = 0;
        if (TIFFGetField(In, Tag, &V)) TIFFSetField(Out, Tag, V);
    };
    auto Copy32 = [&](uint32_t Tag) {
        uint32_t V = 0;
        if (TIFFGetField(In, Tag, &V)) TIFFSetField(Out, Tag, V);
    };
    auto CopyFloat = [&](uint32_t Tag) {
        float V = 0;
        if (TIFFGetField(In, Tag, &V)) TIFFSetField(Out, Tag, double(V));
    };
    TIFFSetField(Out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    Copy32(TIFFTAG_IMAGEWIDTH);
    Copy32(TIFFTAG_IMAGELENGTH);
    Copy16(TIFFTAG_BITSPERSAMPLE);
    Copy16(TIFFTAG_SAMPLESPERPIXEL);
    Copy16(TIFFTAG_COMPRESSION);
    Copy16(TIFFTAG_PHOTOMETRIC);
    Copy16(TIFFTAG_PLANARCONFIG);
    Copy16(TIFFTAG_FILLORDER);
    Copy16(TIFFTAG_ORIENTATION);
    Copy16(TIFFTAG_SAMPLEFORMAT);
    Copy16(TIFFTAG_INKSET);
    Copy16(TIFFTAG_YCBCRPOSITIONING);
    Copy16(TIFFTAG_RESOLUTIONUNIT);
    CopyFloat(TIFFTAG_XRESOLUTION);
    CopyFloat(TIFFTAG_YRESOLUTION);
    Copy32(TIFFTAG_GROUP3OPTIONS);
    Copy32(TIFFTAG_GROUP4OPTIONS);
    uint16_t Compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(In, TIFFTAG_COMPRESSION, &Compression);
    // The predictor belongs to these codecs only, and without it their data would decode to
    // differences instead of samples.
    if (Compression == COMPRESSION_LZW || Compression == COMPRESSION_ADOBE_DEFLATE || Compression == COMPRESSION_DEFLATE)
        Copy16(TIFFTAG_PREDICTOR);
    uint16_t Sub1 = 0, Sub2 = 0;
    if (TIFFGetField(In, TIFFTAG_YCBCRSUBSAMPLING, &Sub1, &Sub2)) TIFFSetField(Out, TIFFTAG_YCBCRSUBSAMPLING, Sub1, Sub2);
    // This pointer and those fetched below belong to libtiff and stay valid only while the source
    // page is selected; they are not freed here.
    float* Reference = nullptr;
    if (TIFFGetField(In, TIFFTAG_REFERENCEBLACKWHITE, &Reference) && Reference)
        TIFFSetField(Out, TIFFTAG_REFERENCEBLACKWHITE, Reference);
    uint16_t *Red = nullptr, *Green = nullptr, *Blue = nullptr;
    // Relies on the bits per sample copied above, which give the length of the three tables.
    if (TIFFGetField(In, TIFFTAG_COLORMAP, &Red, &Green, &Blue)) TIFFSetField(Out, TIFFTAG_COLORMAP, Red, Green, Blue);
    uint16_t Extra = 0;
    uint16_t* ExtraKinds = nullptr;
    if (TIFFGetField(In, TIFFTAG_EXTRASAMPLES, &Extra, &ExtraKinds) && Extra > 0)
        TIFFSetField(Out, TIFFTAG_EXTRASAMPLES, Extra, ExtraKinds);
    uint32_t TablesSize = 0;
    void* Tables = nullptr;
    // JPEG strips may leave out their quantisation and Huffman tables and rely on this shared
    // copy.
    if (Compression == COMPRESSION_JPEG && TIFFGetField(In, TIFFTAG_JPEGTABLES, &TablesSize, &Tables) && TablesSize > 0)
        TIFFSetField(Out, TIFFTAG_JPEGTABLES, TablesSize, Tables);

    const bool Tiled = TIFFIsTiled(In);
    // The same strip or tile layout is set in the output, so part i of the source is part i of the
    // copy.
    if (Tiled) {
        Copy32(TIFFTAG_TILEWIDTH);
        Copy32(TIFFTAG_TILELENGTH);
    } else {
        Copy32(TIFFTAG_ROWSPERSTRIP);
    }
    uint64_t* Counts = nullptr;
    if (!TIFFGetField(In, Tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &Counts) || !Counts)
        throw Failed(Source.F->Error, Source.FileName());
    const uint32_t Parts = Tiled ? TIFFNumberOfTiles(In) : TIFFNumberOfStrips(In);
    std::vector<uchar> Buffer;
    for (uint32_t i = 0; i < Parts; ++i) {
        // Checked before the buffer grows, since the count comes from the file.
        if (Counts[i] > (quint64(1) << 31)) throw Failed(Source.F->Error, Source.FileName());
        Buffer.resize(size_t(Counts[i]));
        const tmsize_t Got = Tiled ? TIFFReadRawTile(In, i, Buffer.data(), tmsize_t(Buffer.size()))
                                   : TIFFReadRawStrip(In, i, Buffer.data(), tmsize_t(Buffer.size()));
        if (Got < 0) throw Failed(Source.F->Error, Source.FileName());
        const tmsize_t Put = Tiled ? TIFFWriteRawTile(Out, i, Buffer.data(), Got) : TIFFWriteRawStrip(Out, i, Buffer.data(), Got);
        // Here the output is at fault, so the message names this file and Raise tells a disk error
        // from others.
        if (Put != Got)
            Raise(QStringLiteral("Can not copy page %1 of TIFF file \"%2\": %3")
                      .arg(Index + 1)
                      .arg(FFileName, F->Why("damaged page data")));
    }
    EndPage();
}

// The last call on a writer: the TIFF handle is gone afterwards. Closing it comes before
// File.Commit, since closing may still write to the file.
void TTiffWriter::Commit()
{
    if (FPageCount == 0) throw ETiffError(QStringLiteral("Can not write TIFF file \"%1\": no pages").arg(FFileName));
    // The result is kept until the handle is closed, which happens whether or not the flush
    // worked.
    const bool Flushed = TIFFFlush(F->T) != 0;
    TIFFClose(F->T);
    // Keeps TOutput's destructor from closing the handle a second time.
    F->T = nullptr;
    if (!Flushed) Raise(QStringLiteral("Can not write TIFF file \"%1\": %2").arg(FFileName, F->Why("write error")));
    if (!F->File.Commit())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, F->File.errorString()));
}
