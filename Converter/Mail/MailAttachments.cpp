/*
 * Decides by extension whether an attachment is an archive, unpacks it into open streams through
 * libarchive, and classifies images and converts them to PNG with Qt and libtiff. Both C libraries
 * pull their input through callbacks that get a small source struct, which lives on the stack for
 * the whole read. Unpacking is all or nothing: a read error or a broken limit empties the member
 * list. Image conversion instead marks an unreadable page with an empty entry and goes on to the
 * next.
 */
#include "Converter/Mail/MailAttachments.h"

#include "Common/xFileUtil.h"
#include "Common/xImageMime.h"
#include "Converter/Core/cmPathUtil.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <tiffio.h>

#include <cstring>

bool IsArchiveExtension(const QString& FileName)
{
    // Entries must be lower case and without the dot, since the extension is lowered before the
    // lookup: "A.ZIP" is looked up as "zip".
    static const QSet<QString> Exts = {
        QStringLiteral("zip"), QStringLiteral("bz2"), QStringLiteral("bzip2"), QStringLiteral("tbz2"),
        QStringLiteral("tbz"), QStringLiteral("rar"), QStringLiteral("r00"), QStringLiteral("arj"),
        QStringLiteral("z"), QStringLiteral("taz"), QStringLiteral("lzh"), QStringLiteral("lha"),
        QStringLiteral("7z"), QStringLiteral("lzma"), QStringLiteral("lzma86"), QStringLiteral("001"),
        QStringLiteral("cpio"), QStringLiteral("tar"), QStringLiteral("gz"), QStringLiteral("gzip"),
        QStringLiteral("tgz"), QStringLiteral("tpz"), QStringLiteral("xz"), QStringLiteral("txz"),
        QStringLiteral("pmd")};
    return Exts.contains(ExtractFileExtNoDot(FileName).toLower());
}

// ---- Archives ------------------------------------------------------------------

namespace {

// libarchive reads the attachment's stream through these callbacks.
struct TArchiveSource {
    QIODevice* Device;
    // libarchive reads straight from this block after ReadCallback returns, so it must stay alive
    // until the next read and can't be a local there.
    QByteArray Buffer;
};

la_ssize_t ReadCallback(struct archive*, void* Data, const void** Out)
{
    auto* S = static_cast<TArchiveSource*>(Data);
    S->Buffer = S->Device->read(64 * 1024);
    *Out = S->Buffer.constData();
    // 0 tells libarchive that the data has ended.
    return S->Buffer.size();
}

la_int64_t SeekCallback(struct archive*, void* Data, la_int64_t Offset, int Whence)
{
    auto* S = static_cast<TArchiveSource*>(Data);
    // libarchive expects the new absolute position back, whichever origin it seeks from.
    qint64 Target = Offset;
    if (Whence == SEEK_CUR) Target += S->Device->pos();
    else if (Whence == SEEK_END) Target += S->Device->size();
    if (Target < 0 || !S->Device->seek(Target)) return ARCHIVE_FATAL;
    return Target;
}

la_int64_t SkipCallback(struct archive* A, void* Data, la_int64_t Request)
{
    auto* S = static_cast<TArchiveSource*>(Data);
    const qint64 Left = S->Device->size() - S->Device->pos();
    // Never moves past the end: with 100 bytes left, a request for 300 skips 100. When the seek
    // fails, 0 is reported and nothing counts as skipped.
    const qint64 Step = std::min<qint64>(Request, Left);
    return S->Device->seek(S->Device->pos() + Step) ? Step : 0;
}

// Frees the archive handle on every return path of UnpackArchive.
struct ArchiveRef {
    struct archive* a = archive_read_new();
    ~ArchiveRef() { archive_read_free(a); }
};

// The member's own name: the part after its last folder, made safe.
QString MemberName(const char* Path)
{
    QString Name = QString::fromUtf8(Path ? Path : "");
    // Both separators count, whatever system wrote the archive: "a/b\c.txt" gives "c.txt". Without
    // a separator both searches give -1, and the whole name is kept.
    const qsizetype Cut = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    return PrepareFileName(Name.mid(Cut + 1), {pfnTrim}, 0);
}

} // namespace

bool UnpackArchive(const IMailAttachPtr& Attach, std::vector<TUnpackedMember>& Members, const TUnpackLimits& Limits)
{
    Members.clear();
    // Checked here as well, so that the content isn't fetched for files that can't be archives.
    if (!Attach || !IsArchiveExtension(Attach->FileName())) return false;
    return UnpackArchive(Attach, Attach->Content().get(), Members, Limits);
}

bool UnpackArchive(const IMailAttachPtr& Attach, QIODevice* Content, std::vector<TUnpackedMember>& Members,
                   const TUnpackLimits& Limits)
{
    Members.clear();
    if (!Attach || !IsArchiveExtension(Attach->FileName())) return false;
    if (!Content || !Content->seek(0)) return false;
    ArchiveRef A;
    archive_read_support_filter_all(A.a);
    archive_read_support_format_all(A.a);
    // A lone compressed file (".gz", ".xz", ...) is read as one member.
    archive_read_support_format_raw(A.a);
    TArchiveSource Source{Content, {}};
    archive_read_set_read_callback(A.a, ReadCallback);
    archive_read_set_seek_callback(A.a, SeekCallback);
    archive_read_set_skip_callback(A.a, SkipCallback);
    archive_read_set_callback_data(A.a, &Source);
    // The callbacks and their data must be registered before this call, which already reads the
    // content to choose the filters.
    if (archive_read_open1(A.a) != ARCHIVE_OK) return false;

    // Total counts the bytes unpacked so far against MaxTotalBytes; InMemory counts just those
    // held in buffers against MemoryBytes.
    qint64 Total = 0;
    qint64 InMemory = 0;
    struct archive_entry* E = nullptr;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(A.a, &E)) == ARCHIVE_OK) {
        // The filter count includes libarchive's own base layer, so a ".gz" file gives 2 and plain
        // text renamed to ".zip" gives 1.
        if (archive_format(A.a) == ARCHIVE_FORMAT_RAW) {
            // Raw data that no compression wrapped is no archive.
            if (archive_filter_count(A.a) <= 1) {
                Members.clear();
                return false;
            }
        } else if (archive_entry_filetype(E) != AE_IFREG) {
            // Folders, links and the like are passed over and don't count towards MaxMembers.
            continue;
        }
        if (int(Members.size()) >= Limits.MaxMembers) {
            Members.clear();
            return false;
        }
        // A raw stream is named after the attachment with its extension dropped; other formats use
        // the member's path, in UTF-8 where libarchive can supply it.
        QString Name = archive_format(A.a) == ARCHIVE_FORMAT_RAW ? ChangeFileExt(Attach->FileName(), QString())
                                                                 : MemberName(archive_entry_pathname_utf8(E) ? archive_entry_pathname_utf8(E)
                                                                                                             : archive_entry_pathname(E));
        Name = PrepareFileName(ExtractNameEx(Name), {pfnTrim}, 0);
        std::shared_ptr<QIODevice> Data;
        // Without a declared size the member goes to a temporary file, as its need for memory
        // can't be foreseen.
        const la_int64_t Declared = archive_entry_size_is_set(E) ? archive_entry_size(E) : -1;
        // With the default 64 MiB, a 30 MiB member that follows 50 MiB in memory goes to a
        // temporary file, while a later one of 10 MiB still fits in memory.
        if (Declared >= 0 && InMemory + Declared <= Limits.MemoryBytes) {
            auto B = std::make_shared<QBuffer>();
            B->open(QIODevice::ReadWrite);
            Data = B;
        } else {
            Data = std::make_shared<TTemporaryFileStream>();
        }
        char Chunk[64 * 1024];
        la_ssize_t n = 0;
        while ((n = archive_read_data(A.a, Chunk, sizeof Chunk)) > 0) {
            Total += n;
            // The limit is checked on bytes really unpacked, before they are written, so a wrong
            // declared size can't get round it.
            if (Total > Limits.MaxTotalBytes || Data->write(Chunk, n) != n) {
                Members.clear();
                return false;
            }
        }
        if (n < 0) {
            // Damaged or encrypted data: the archive stays as it is.
            Members.clear();
            return false;
        }
        if (dynamic_cast<QBuffer*>(Data.get())) InMemory += Data->size();
        Data->seek(0);
        // Folders are gone from the names, so "a/x.txt" and "b/x.txt" can give two members of the
        // same name.
        Members.push_back({Name, std::move(Data)});
    }
    // Any status but a regular end, even a warning from the header read, discards what was
    // unpacked so far.
    if (r != ARCHIVE_EOF) {
        Members.clear();
        return false;
    }
    // An archive that holds nothing but folders counts as not unpacked.
    return !Members.empty();
}

// ---- Images --------------------------------------------------------------------

TImageKind ImageKind(QIODevice& Data)
{
    const qint64 Pos = Data.pos();
    Data.seek(0);
    TImageKind Kind = ikNone;
    switch (GetImageStreamType(&Data)) {
    case itJPEG:
    case itGIF:
    case itPNG:
    case itBMP: Kind = ikWebImage; break;
    case itTIFF: Kind = ikOtherImage; break;
    default: {
        const QByteArray Head = Data.peek(64);
        // Metafiles can't be shown by a page either; they are no documents.
        const bool Metafile = Head.startsWith(QByteArray::fromHex("d7cdc69a"))
                              || (Head.size() >= 44 && Head.mid(40, 4) == " EMF");
        QImageReader Reader(&Data);
        const QByteArray Format = Reader.format();
        Data.seek(0);
        // PDF and SVG are left as ikNone even where a Qt plugin can read them, so they aren't
        // treated as pictures.
        if (Metafile || (!Format.isEmpty() && Format != "pdf" && Format != "svg" && Format != "svgz")) Kind = ikOtherImage;
        break;
    }
    }
    Data.seek(Pos);
    return Kind;
}

namespace {

QByteArray ToPNG(const QImage& Image)
{
    // The empty array is the callers' sign for an image that couldn't be read.
    if (Image.isNull()) return QByteArray();
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    QImageWriter W(&B, "png");
    W.setQuality(90); // fast compression
    W.write(Image);
    return B.data();
}

// libtiff reads the pages from memory through these callbacks.
struct TTiffSource {
    QByteArray Bytes;
    toff_t Pos = 0;
};

tsize_t TiffRead(thandle_t H, tdata_t Buf, tsize_t Size)
{
    auto* S = static_cast<TTiffSource*>(H);
    // TiffSeek may set a position beyond the end; this test also keeps the subtraction below from
    // going negative.
    if (S->Pos >= toff_t(S->Bytes.size())) return 0;
    const tsize_t n = std::min<tsize_t>(Size, tsize_t(S->Bytes.size() - qsizetype(S->Pos)));
    std::memcpy(Buf, S->Bytes.constData() + S->Pos, size_t(n));
    S->Pos += toff_t(n);
    return n;
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t H, toff_t Off, int Whence)
{
    auto* S = static_cast<TTiffSource*>(H);
    toff_t Base = Whence == SEEK_CUR ? S->Pos : Whence == SEEK_END ? toff_t(S->Bytes.size()) : 0;
    // toff_t is unsigned, but a negative offset still works by wraparound: from 100, an offset of
    // -20 gives 80.
    S->Pos = Base + Off;
    return S->Pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t H) { return toff_t(static_cast<TTiffSource*>(H)->Bytes.size()); }
// 0 refuses memory mapping, so libtiff uses TiffRead.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}
void TiffSilent(const char*, const char*, va_list) {}

QList<QByteArray> TiffPages(QIODevice& Data, qint64 MaxPixels)
{
    // These handlers are process-wide in libtiff and stay set after the return.
    TIFFSetErrorHandler(TiffSilent);
    TIFFSetWarningHandler(TiffSilent);
    TTiffSource Src;
    Data.seek(0);
    Src.Bytes = Data.readAll();
    QList<QByteArray> Pages;
    // The handle keeps a pointer to Src, so Src must outlive it; the "m" in the mode turns off
    // mapping.
    TIFF* T = TIFFClientOpen("attachment", "rm", &Src, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
    if (!T) return Pages;
    // Pages may share their data: a small file can ask for many huge pages.
    qint64 Budget = MaxPixels;
    do {
        uint32_t W = 0, H = 0;
        TIFFGetField(T, TIFFTAG_IMAGEWIDTH, &W);
        TIFFGetField(T, TIFFTAG_IMAGELENGTH, &H);
        // A page over the remaining budget ends the loop and is left out. By default, 20 pages of
        // 100 million pixels fit and a 21st doesn't.
        if (qint64(W) * H > Budget) break;
        Budget -= qint64(W) * H;
        if (W == 0 || H == 0 || qint64(W) * H > kMaxImagePixels) {
            // The empty entry keeps later pages at their own index; "continue" in a do-while still
            // runs the condition, which moves to the next page.
            Pages << QByteArray();
            continue;
        }
        QImage Image(int(W), int(H), QImage::Format_RGBA8888);
        // libtiff fills one gapless block of 32-bit pixels, which this image format provides.
        // Top-left origin is asked for because the plain call starts at the bottom; the final 0
        // lets decoding go on past errors.
        if (Image.isNull()
            || !TIFFReadRGBAImageOriented(T, W, H, reinterpret_cast<uint32_t*>(Image.bits()), ORIENTATION_TOPLEFT, 0)) {
            Pages << QByteArray();
            continue;
        }
        Pages << ToPNG(Image);
    } while (TIFFReadDirectory(T) && Pages.size() < 10000);
    TIFFClose(T);
    return Pages;
}

} // namespace

QList<QByteArray> ImageToPNG(QIODevice& Data, qint64 MaxPixels)
{
    Data.seek(0);
    if (GetImageStreamType(&Data) == itTIFF) {
        QList<QByteArray> Pages = TiffPages(Data, MaxPixels);
        Data.seek(0);
        // No pages means that the file couldn't be opened or its first page broke the budget; one
        // empty entry stands for it.
        if (!Pages.isEmpty()) return Pages;
        return {QByteArray()};
    }
    QImageReader Reader(&Data);
    // Qt takes this limit in MiB: 400,000,000 bytes give 381.
    Reader.setAllocationLimit(int(kMaxImagePixels * 4 / (1 << 20)));
    const QSize Size = Reader.size();
    QImage Image;
    // An unknown size is still tried, with the allocation limit as the guard. One read takes just
    // the first frame of an animation.
    if (!Size.isValid() || qint64(Size.width()) * Size.height() <= kMaxImagePixels) Image = Reader.read();
    Data.seek(0);
    return {ToPNG(Image)};
}
