#include "Platform/Imaging/MonoStamp.h"

#include "Platform/Imaging/MonoDither.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Rows kept around each area: room for what a measure of the drawing
// misses (anti-aliased edges, underlines), and where a drawing that reached
// further is seen.
constexpr int kMargin = 16;

struct TBand {
    int Top;
    int Bottom; // past the last row
};

bool Bit(const uchar* Row, int x)
{
    return (Row[x >> 3] >> (7 - (x & 7))) & 1;
}

void ExpandRow(const uchar* Row, int Width, const QRgb Colors[2], QRgb* Out)
{
    for (int x = 0; x < Width; ++x) Out[x] = Colors[Bit(Row, x)];
}

std::vector<TBand> BandsOf(const QList<QRect>& Areas, int Height)
{
    std::vector<TBand> Bands;
    for (const QRect& A : Areas) {
        if (A.isEmpty()) continue;
        const int Top = std::max(0, A.top() - kMargin), Bottom = std::min(Height, A.bottom() + 1 + kMargin);
        if (Top < Bottom) Bands.push_back({Top, Bottom});
    }
    std::sort(Bands.begin(), Bands.end(), [](const TBand& A, const TBand& B) { return A.Top < B.Top; });
    std::vector<TBand> Merged;
    for (const TBand& B : Bands) {
        if (!Merged.empty() && B.Top <= Merged.back().Bottom) Merged.back().Bottom = std::max(Merged.back().Bottom, B.Bottom);
        else Merged.push_back(B);
    }
    return Merged;
}

} // namespace

QImage DrawOnMonoPage(const QImage& Mono, const QList<QRect>& Areas, const std::function<void(QPainter&)>& Paint)
{
    const QImage Source = Mono.format() == QImage::Format_MonoLSB ? Mono.convertToFormat(QImage::Format_Mono) : Mono;
    const QList<QRgb> Table = Source.colorTable();
    if (Source.format() != QImage::Format_Mono || Table.size() != 2) return QImage();
    const QRgb Colors[2] = {Table[0] | 0xff000000, Table[1] | 0xff000000};
    const uchar Grays[2] = {uchar(qGray(Colors[0])), uchar(qGray(Colors[1]))};
    // Pure black and white carry nothing over to their neighbours.
    if ((Grays[0] != 0 && Grays[0] != 255) || Grays[0] + Grays[1] != 255) return QImage();
    const bool OneIsBlack = Grays[1] == 0;
    const int W = Source.width(), H = Source.height();
    const qsizetype RowBytes = (W + 7) / 8;

    // The bands drawn in colour.
    const std::vector<TBand> Bands = BandsOf(Areas, H);
    std::vector<QImage> Drawn;
    std::vector<QRgb> Plain(size_t(W) + 1);
    for (const TBand& B : Bands) {
        QImage Band(W, B.Bottom - B.Top, QImage::Format_RGB32);
        if (Band.isNull()) return QImage();
        for (int y = B.Top; y < B.Bottom; ++y)
            ExpandRow(Source.constScanLine(y), W, Colors, reinterpret_cast<QRgb*>(Band.scanLine(y - B.Top)));
        {
            QPainter P(&Band);
            P.translate(0, -B.Top);
            Paint(P);
        }
        // The margins must be as they were: else the drawing went on past them.
        const auto Untouched = [&](int y) {
            ExpandRow(Source.constScanLine(y), W, Colors, Plain.data());
            return std::memcmp(Plain.data(), Band.constScanLine(y - B.Top), size_t(W) * sizeof(QRgb)) == 0;
        };
        for (int i = 0; i < kMargin; ++i)
            if ((B.Top > 0 && B.Top + i < B.Bottom && !Untouched(B.Top + i))
                || (B.Bottom < H && B.Bottom - 1 - i >= B.Top && !Untouched(B.Bottom - 1 - i)))
                return QImage();
        Drawn.push_back(std::move(Band));
    }

    QImage Out(W, H, QImage::Format_Mono);
    if (Out.isNull()) return Out;
    Out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // The bits past the last pixel of a row are 0, as the diffusion leaves them.
    const uchar LastMask = uchar(0xff << ((8 - W % 8) % 8));
    TMonoDiffusion Diffusion(W);
    std::vector<uchar> Gray(static_cast<size_t>(RowBytes) * 8);
    // The grey of the eight pixels of each byte of a row.
    std::array<std::array<uchar, 8>, 256> Spread;
    for (int Byte = 0; Byte < 256; ++Byte)
        for (int i = 0; i < 8; ++i) Spread[size_t(Byte)][size_t(i)] = Grays[(Byte >> (7 - i)) & 1];
    bool Carrying = false;
    size_t b = 0;
    for (int y = 0; y < H; ++y) {
        while (b < Bands.size() && Bands[b].Bottom <= y) ++b;
        const bool InBand = b < Bands.size() && Bands[b].Top <= y;
        const uchar* Row = Source.constScanLine(y);
        uchar* Dst = Out.scanLine(y);
        if (!InBand && !Carrying) {
            // Nothing passed on from above: the diffusion gives every pixel back.
            for (qsizetype i = 0; i < RowBytes; ++i) Dst[i] = OneIsBlack ? Row[i] : uchar(~Row[i]);
            Dst[RowBytes - 1] &= LastMask;
            continue;
        }
        if (InBand) {
            const auto* Pixel = reinterpret_cast<const QRgb*>(Drawn[b].constScanLine(y - Bands[b].Top));
            for (int x = 0; x < W; ++x) Gray[size_t(x)] = uchar(qGray(Pixel[x]));
        } else {
            for (qsizetype i = 0; i < RowBytes; ++i) std::memcpy(Gray.data() + 8 * i, Spread[Row[i]].data(), 8);
        }
        Diffusion.Row(Gray.data(), Dst);
        Carrying = !Diffusion.Settled();
    }
    return Out;
}
