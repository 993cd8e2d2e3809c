/*
 * Makes a whole metafile out of one bitmap: a header, one stretched 24-bit picture record and an
 * end record built by hand. The records are counted as they are appended, and the header's totals
 * are filled in last, once they are known. Saving builds all the bytes before it opens the file,
 * so a picture that is refused raises without touching the disk.
 */
#include "Platform/Imaging/EmfFile.h"

#include "Platform/Imaging/EmfWriter.h"
#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"

#include <uemf.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// libuemf gives records it allocated with malloc.
struct TFree {
    void operator()(void* P) const { std::free(P); }
};
using TRecord = std::unique_ptr<char, TFree>;

constexpr qint64 kMaxRecordBytes = 1LL << 30;

// Copies as many bytes as the record itself states in nSize. A null record raises, so that none is
// silently left out of the file.
void Append(QByteArray& Out, const TRecord& Rec, int& Records)
{
    if (!Rec) throw ECanNotConvert(QStringLiteral("The metafile record could not be made"));
    const auto* E = reinterpret_cast<const U_EMR*>(Rec.get());
    Out.append(Rec.get(), qsizetype(E->nSize));
    ++Records;
}

} // namespace

QByteArray EmfFromPicture(const QImage& Picture, const QSizeF& FrameMM)
{
    const QImage Rgb = Picture.convertToFormat(QImage::Format_RGB888);
    const int W = Rgb.width(), H = Rgb.height();
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
    const qint64 Stride = (qint64(W) * 3 + 3) & ~qint64(3);
    if (W < 1 || H < 1 || Stride * H > kMaxRecordBytes)
        throw ECanNotConvert(QStringLiteral("A picture of %1 x %2 pixels does not fit a metafile").arg(W).arg(H));

    // The frame counts hundredths of a millimetre and includes its last unit: 210 x 297 mm gives
    // 0..20999 by 0..29699.
    const int FrameW = int(std::lround(FrameMM.width() * 100)), FrameH = int(std::lround(FrameMM.height() * 100));
    const U_RECTL Bounds = rectl_set(point32_set(0, 0), point32_set(W - 1, H - 1));
    const U_RECTL Frame = rectl_set(point32_set(0, 0), point32_set(FrameW - 1, FrameH - 1));
    const int MM_W = std::max(1, int(std::lround(FrameMM.width()))), MM_H = std::max(1, int(std::lround(FrameMM.height())));

    QByteArray Out;
    int Records = 0;
    Append(Out, TRecord(U_EMRHEADER_set(Bounds, Frame, nullptr, 0, nullptr, sizel_set(W, H), sizel_set(MM_W, MM_H), 0)),
           Records);

    QByteArray Pixels = EmfBitmapBits(Rgb, false);
    // Without a resolution of its own the picture gets the one that fills the frame: 2480 pixels
    // over 210 mm make 11810 per metre.
    const int PerMeter = Rgb.dotsPerMeterX() > 0 ? Rgb.dotsPerMeterX() : int(std::lround(W * 1000.0 / MM_W));
    const U_BITMAPINFOHEADER Header =
        bitmapinfoheader_set(W, H, 1, 24, U_BI_RGB, uint32_t(Pixels.size()), PerMeter, PerMeter, 0, 0);
    std::unique_ptr<U_BITMAPINFO, TFree> Info(bitmapinfo_set(Header, nullptr));
    Append(Out,
           TRecord(U_EMRSTRETCHDIBITS_set(Bounds, point32_set(0, 0), point32_set(W, H), point32_set(0, 0),
                                          point32_set(W, H), U_DIB_RGB_COLORS, U_SRCCOPY, Info.get(),
                                          uint32_t(Pixels.size()), Pixels.data())),
           Records);

    // The end record, without palette.
    U_EMREOF Eof{};
    Eof.emr.iType = U_EMR_EOF;
    // The record's size stands again in its last four bytes, and nSize counts those too.
    Eof.emr.nSize = sizeof(U_EMREOF) + sizeof(uint32_t);
    Eof.cbPalEntries = 0;
    Eof.offPalEntries = sizeof(U_EMREOF);
    Out.append(reinterpret_cast<const char*>(&Eof), sizeof(U_EMREOF));
    const uint32_t SizeLast = Eof.emr.nSize;
    Out.append(reinterpret_cast<const char*>(&SizeLast), sizeof(SizeLast));
    ++Records;

    // Taken only after the last append, as an append may move the buffer.
    auto* Head = reinterpret_cast<U_EMRHEADER*>(Out.data());
    Head->nBytes = uint32_t(Out.size());
    Head->nRecords = uint32_t(Records);
    Head->nHandles = 1; // handle 0 is reserved
    // The exact size of the reference device, for readers that take it.
    Head->szlMicrometers = sizel_set(int(std::lround(FrameMM.width() * 1000)), int(std::lround(FrameMM.height() * 1000)));
    return Out;
}

void SaveEmfPicture(const QImage& Picture, const QSizeF& FrameMM, const QString& FileName)
{
    const QByteArray Bytes = EmfFromPicture(Picture, FrameMM);
    TOutputFile F(FileName);
    // The order matters: Commit is reached only when every byte was written.
    if (!F.Open() || F.write(Bytes) != Bytes.size() || !F.Commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
}
