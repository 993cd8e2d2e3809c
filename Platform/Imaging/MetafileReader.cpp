/*
 * Reads EMF and placeable WMF metafiles, plain or gzip-compressed, and paints them into a picture.
 * Data is first unpacked, then Parse works out the size, resolution and frame from the header, and
 * Render plays the records through a player onto a QPainter, drawing small pictures enlarged and
 * smoothing them down. The two players share one drawing state and its painting helpers, and
 * differ in record layout, object numbering and coordinate mapping. Record fields are read through
 * a bounds-checked reader, so a short record yields zeros. The Qt handler and plug-in at the end
 * wrap the same functions for QImageReader.
 */
#include "Platform/Imaging/MetafileReader.h"

#include "Platform/Imaging/MetafilePlugin.h"

#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>
#include <QtPlugin>
#include <QTransform>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Largest embedded bitmap drawn, in pixels.
constexpr qint64 kMaxBitmapPixels = 64LL * 1024 * 1024;
// Most records played; a metafile of more is cut there.
constexpr int kMaxRecords = 4 * 1024 * 1024;
// Most objects of a WMF object table.
constexpr int kMaxWmfObjects = 65535;

constexpr quint32 kEmfSignature = 0x464D4520;
constexpr quint32 kWmfPlaceableKey = 0x9AC6CDD7;

// Little-endian reads within a block of bytes; a read outside it gives 0
// and marks the reader failed, so no record reaches past its end.
class TBytes {
public:
    // Keeps a pointer and copies nothing, so the data must outlive the reader.
    TBytes(const char* Data, qint64 Size) : FData(reinterpret_cast<const uchar*>(Data)), FSize(Size) {}
    // Compares Len with what is left after Pos instead of adding the two, so a huge length from a
    // damaged record can't overflow the sum.
    bool Has(qint64 Pos, qint64 Len) const { return Pos >= 0 && Len >= 0 && Pos <= FSize && Len <= FSize - Pos; }
    quint32 U32(qint64 Pos) const
    {
        if (!Check(Pos, 4)) return 0;
        return quint32(FData[Pos]) | quint32(FData[Pos + 1]) << 8 | quint32(FData[Pos + 2]) << 16 | quint32(FData[Pos + 3]) << 24;
    }
    qint32 I32(qint64 Pos) const { return qint32(U32(Pos)); }
    quint16 U16(qint64 Pos) const
    {
        if (!Check(Pos, 2)) return 0;
        return quint16(FData[Pos] | FData[Pos + 1] << 8);
    }
    qint16 I16(qint64 Pos) const { return qint16(U16(Pos)); }
    quint8 U8(qint64 Pos) const { return Check(Pos, 1) ? FData[Pos] : 0; }
    float F32(qint64 Pos) const
    {
        // Goes through U32, so the bounds check and byte order are shared. NaN and infinity become
        // 0, which keeps them out of the world transforms built from these values.
        const quint32 V = U32(Pos);
        float F;
        std::memcpy(&F, &V, 4);
        return std::isfinite(F) ? F : 0.0f;
    }
    // Does no bounds check of its own: call Has for the whole range before reading through the
    // pointer.
    const uchar* Ptr(qint64 Pos) const { return FData + Pos; }
    qint64 Size() const { return FSize; }
    bool Failed() const { return FFailed; }

private:
    bool Check(qint64 Pos, qint64 Len) const
    {
        if (Has(Pos, Len)) return true;
        FFailed = true;
        return false;
    }
    const uchar* FData;
    qint64 FSize;
    // Mutable because the reads are const, yet have to record that one of them missed.
    mutable bool FFailed = false;
};

QColor ColorRef(quint32 C)
{
    // Red is in the lowest byte: 0x000000FF is pure red and 0x00FF0000 pure blue.
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// A device-independent bitmap (header, colour table, pixels), or a null
// picture when it can't be read.
QImage ReadDib(const TBytes& B, qint64 OffBmi, qint64 CbBmi, qint64 OffBits, qint64 CbBits)
{
    // Both ranges are checked here once, so the header reads below and the raw row pointers later
    // stay inside the block.
    if (!B.Has(OffBmi, CbBmi) || !B.Has(OffBits, CbBits) || CbBmi < 40) return QImage();
    const quint32 HeaderSize = B.U32(OffBmi);
    const qint32 W = B.I32(OffBmi + 4), H0 = B.I32(OffBmi + 8);
    const int Bits = B.U16(OffBmi + 14);
    const quint32 Compression = B.U32(OffBmi + 16);
    quint32 ClrUsed = B.U32(OffBmi + 32);
    // A negative height is legal and means the rows run from the top down. Compressed bitmaps give
    // a null picture.
    if (HeaderSize < 40 || HeaderSize > CbBmi || W <= 0 || H0 == 0 || H0 == INT_MIN || Compression != 0) return QImage();
    const qint64 H = std::abs(qint64(H0));
    // Multiplied in 64 bits, since two large 32-bit sides would overflow an int before the limit
    // could catch them.
    if (qint64(W) * H > kMaxBitmapPixels) return QImage();
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24 && Bits != 32) return QImage();
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
    // 12 bytes.
    const qint64 Stride = ((qint64(W) * Bits + 31) / 32) * 4;
    if (CbBits < Stride * H) return QImage();

    QList<QRgb> Palette;
    if (Bits <= 8) {
        const quint32 Max = 1u << Bits;
        // A count of 0 means a full table, 256 colours at 8 bits; a larger count than the depth
        // can address is cut to the same.
        if (ClrUsed == 0 || ClrUsed > Max) ClrUsed = Max;
        for (quint32 i = 0; i < ClrUsed; ++i) {
            const qint64 P = OffBmi + HeaderSize + 4 * qint64(i);
            // A table cut short keeps the entries read so far; pixels that point past them take
            // the first colour below. An entirely missing table gives a null picture, so
            // Palette[0] exists.
            if (P + 4 > OffBmi + CbBmi) break;
            Palette << qRgb(B.U8(P + 2), B.U8(P + 1), B.U8(P));
        }
        if (Palette.isEmpty()) return QImage();
    }
    QImage Img(W, int(H), QImage::Format_RGB32);
    if (Img.isNull()) return QImage();
    for (qint64 y = 0; y < H; ++y) {
        // With a positive height the bottom row is stored first: of 3 rows, picture row 0 comes
        // from stored row 2.
        const uchar* Row = B.Ptr(OffBits + Stride * (H0 > 0 ? H - 1 - y : y));
        auto* Out = reinterpret_cast<QRgb*>(Img.scanLine(int(y)));
        for (qint32 x = 0; x < W; ++x) {
            switch (Bits) {
            // The leftmost pixel is in the highest bit: x = 9 is byte 1 shifted right by 6. At 4
            // bits the left pixel of a pair is the high half.
            case 1: Out[x] = Palette.value((Row[x / 8] >> (7 - x % 8)) & 1, Palette[0]); break;
            case 4: Out[x] = Palette.value((Row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF, Palette[0]); break;
            case 8: Out[x] = Palette.value(Row[x], Palette[0]); break;
            case 24: Out[x] = qRgb(Row[3 * x + 2], Row[3 * x + 1], Row[3 * x]); break;
            // The fourth byte of a 32-bit pixel is skipped, so the picture is opaque.
            default: Out[x] = qRgb(Row[4 * x + 2], Row[4 * x + 1], Row[4 * x]); break;
            }
        }
    }
    return Img;
}

// The drawing state shared by both players: objects, colours, the mapping
// from logical units to the picture and the current position.
struct TGdiState {
    // Width 0 is turned into a cosmetic pen by Apply.
    QPen Pen{Qt::black, 0};
    QBrush Brush{Qt::white};
    QFont Font;
    // The sign is dropped when text is drawn; the font's pixel size is set from this value and not
    // from Font.
    double FontHeight = 12; // logical units
    double FontAngle = 0;   // tenths of degrees
    QColor TextColor{Qt::black};
    QColor BkColor{Qt::white};
    // Whether text gets a rectangle of BkColor behind it.
    bool Opaque = true;
    // Bit flags that Text turns into an offset from the reference point.
    quint32 TextAlign = 0;
    int MapMode = 1; // MM_TEXT
    QPointF WinOrg, VpOrg;
    // Start at 1 so that the scale is defined before a record sets the extents.
    QSizeF WinExt{1, 1}, VpExt{1, 1};
    // Applied to logical points before the window-to-viewport mapping.
    QTransform World;
    // Where the next line starts; a line record moves it to the line's end.
    QPointF Position;
};

// Base of both players: keeps the current and saved states and does the painting. A derived player
// decodes its records into FState and supplies LogicalToDevice; FDevice then takes device units to
// picture pixels.
class TGdiPlayer {
public:
    TGdiPlayer(QPainter& P, const QTransform& DeviceToPicture) : FPainter(P), FDevice(DeviceToPicture) {}

protected:
    // Logical units to device units for the map modes; DevPerMM: device
    // pixels per millimetre.
    QTransform Mapping(double DevPerMMX, double DevPerMMY) const
    {
        const TGdiState& S = FState;
        double SX = 1, SY = 1;
        switch (S.MapMode) {
        // In the metric and English modes Y grows upwards, hence the negative SY. At 4 device
        // pixels per millimetre, 100 units of a tenth of a millimetre become 40 pixels.
        case 2: SX = DevPerMMX * 0.1, SY = -DevPerMMY * 0.1; break;   // MM_LOMETRIC
        case 3: SX = DevPerMMX * 0.01, SY = -DevPerMMY * 0.01; break; // MM_HIMETRIC
        // Modes 4 and 5 count hundredths and thousandths of an inch, mode 6 twentieths of a point
        // (1440 to the inch), each converted through 25.4 mm to the inch.
        case 4: SX = DevPerMMX * 0.254, SY = -DevPerMMY * 0.254; break;
        case 5: SX = DevPerMMX * 0.0254, SY = -DevPerMMY * 0.0254; break;
        case 6: SX = DevPerMMX * 25.4 / 1440, SY = -DevPerMMY * 25.4 / 1440; break;
        case 7:
        case 8:
            // A zero window extent would divide by zero; the scale then stays 1.
            if (S.WinExt.width() != 0 && S.WinExt.height() != 0) {
                SX = S.VpExt.width() / S.WinExt.width();
                SY = S.VpExt.height() / S.WinExt.height();
                if (S.MapMode == 7) { // MM_ISOTROPIC keeps the aspect
                    // The smaller scale serves both axes, while each keeps its own sign: 2 and -3
                    // become 2 and -2, so a flipped axis stays flipped.
                    const double M = std::min(std::abs(SX), std::abs(SY));
                    SX = std::copysign(M, SX);
                    SY = std::copysign(M, SY);
                }
            }
            break;
        default: break;
        }
        QTransform T;
        // QTransform puts each new step in front of the earlier ones, so a point has WinOrg taken
        // off, is scaled, then gets VpOrg added. With WinOrg 100, scale 2 and VpOrg 10, 150 maps
        // to (150 - 100) * 2 + 10 = 110.
        T.translate(S.VpOrg.x(), S.VpOrg.y());
        T.scale(SX, SY);
        T.translate(-S.WinOrg.x(), -S.WinOrg.y());
        return S.World * T;
    }
    // Called for each drawing operation and not cached, because records may change the mapping
    // between two shapes.
    virtual QTransform LogicalToDevice() const = 0;

    void Apply()
    {
        // To be called before a shape is drawn: it brings the painter in line with FState, as the
        // records that change state don't touch the painter themselves.
        FPainter.setTransform(LogicalToDevice() * FDevice);
        QPen Pen = FState.Pen;
        // A pen without width would vanish or scale with the mapping; a cosmetic one stays a pixel
        // wide at any scale. The change is made on a copy, so FState keeps the pen as selected.
        if (Pen.style() != Qt::NoPen && Pen.widthF() <= 0) Pen.setCosmetic(true);
        FPainter.setPen(Pen);
        FPainter.setBrush(FState.Brush);
    }
    void Text(const QPointF& Ref, const QString& Text)
    {
        if (Text.isEmpty()) return;
        const QTransform T = LogicalToDevice() * FDevice;
        // The anchor is mapped with the full transform, after which the painter's own is reset, so
        // that a mapping with Y upwards doesn't mirror the letters.
        const QPointF At = T.map(Ref);
        // Text is drawn upright in picture pixels, at the font's mapped height.
        const double Height = std::abs(FState.FontHeight) * std::hypot(T.m21(), T.m22());
        // Text under half a pixel can't be seen, and a height far beyond the largest picture comes
        // from a bad scale or font; both are left out.
        if (Height < 0.5 || Height > 4 * kMaxImageEMFSize) return;
        QFont F = FState.Font;
        F.setPixelSize(std::max(1, int(std::lround(Height))));
        // Pairs with the restore at the end, which brings back the transform, font and pen. The
        // early returns above come before it, so the pair stays balanced.
        FPainter.save();
        FPainter.resetTransform();
        FPainter.setFont(F);
        FPainter.setPen(FState.TextColor);
        const QFontMetricsF M(F);
        const double W = M.horizontalAdvance(Text);
        double X = 0, Y = 0;
        const quint32 A = FState.TextAlign;
        // Centre (6) contains the bit of right (2), and baseline (24) that of bottom (8), so the
        // combined values are tested first. X and Y give the start of the baseline relative to the
        // reference point: for text 80 wide, centring makes X -40, and top alignment puts the
        // baseline one ascent below the point.
        if ((A & 6) == 6) X = -W / 2;
        else if (A & 2) X = -W;
        if ((A & 24) == 24) Y = 0;
        else if (A & 8) Y = -M.descent();
        else Y = M.ascent();
        FPainter.translate(At);
        // The angle is in tenths of a degree counterclockwise, while QPainter turns clockwise, so
        // 900 becomes a rotation by -90. Turning around the reference point comes before the
        // offsets are used, so the alignment turns with the text.
        if (FState.FontAngle != 0) FPainter.rotate(-FState.FontAngle / 10.0);
        // Painted before the text, which would otherwise be covered.
        if (FState.Opaque) FPainter.fillRect(QRectF(X, Y - M.ascent(), W, M.height()), FState.BkColor);
        FPainter.drawText(QPointF(X, Y), Text);
        FPainter.restore();
    }
    void Bitmap(const QRectF& Dest, const QImage& Img, const QRectF& Src)
    {
        // ReadDib gives a null picture for a bitmap it can't read; the rest of the metafile is
        // still drawn.
        if (Img.isNull()) return;
        FPainter.setTransform(LogicalToDevice() * FDevice);
        // A source rectangle without area stands for the whole bitmap.
        FPainter.drawImage(Dest, Img, Src.isEmpty() ? QRectF(Img.rect()) : Src);
    }
    static QFont LogFont(int Weight, bool Italic, bool Underline, bool StrikeOut, const QString& Face)
    {
        // No size is set here; Text derives it from FontHeight under the mapping in force at that
        // moment.
        QFont F(Face.isEmpty() ? QStringLiteral("Liberation Sans") : Face);
        // Weights come down to two: 600 and above is bold, anything lower normal.
        F.setWeight(Weight >= 600 ? QFont::Bold : QFont::Normal);
        F.setItalic(Italic);
        F.setUnderline(Underline);
        F.setStrikeOut(StrikeOut);
        return F;
    }
    static QPen PenOf(quint32 Style, double Width, quint32 Color)
    {
        static const Qt::PenStyle Styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
        QPen P(ColorRef(Color), Width);
        // The low four bits pick the line style; 5 draws nothing, and values from 6 up share the
        // last entry, a solid line. Width stays in logical units and scales with the transform.
        P.setStyle(Styles[std::min<quint32>(Style & 0xF, 6)]);
        return P;
    }
    static QBrush BrushOf(quint32 Style, quint32 Color)
    {
        if (Style == 1) return Qt::NoBrush; // BS_NULL
        // Hatched brushes share one diagonal cross pattern; styles other than null and hatched
        // become a solid fill of the colour.
        if (Style == 2) return QBrush(ColorRef(Color), Qt::DiagCrossPattern);
        return QBrush(ColorRef(Color));
    }

    QPainter& FPainter;
    QTransform FDevice;
    TGdiState FState;
    std::vector<TGdiState> FSaved;
};

// The objects a metafile creates, by handle.
struct TGdiObject {
    // KNone marks an object that takes up a place but draws nothing; selecting it leaves the state
    // as it was.
    enum { KNone, KPen, KBrush, KFont } Kind = KNone;
    QPen Pen;
    QBrush Brush;
    QFont Font;
    double FontHeight = 0;
    double FontAngle = 0;

    static TGdiObject OfPen(const QPen& P)
    {
        TGdiObject O;
        O.Kind = KPen;
        O.Pen = P;
        return O;
    }
    static TGdiObject OfBrush(const QBrush& B)
    {
        TGdiObject O;
        O.Kind = KBrush;
        O.Brush = B;
        return O;
    }
};

// Plays EMF records. Objects are found by the handle given in their creating record, and the
// mapping follows the map mode, extents and world transform, using the device's pixels per
// millimetre.
class TEmfPlayer : public TGdiPlayer {
public:
    TEmfPlayer(QPainter& P, const QTransform& D, double PerMMX, double PerMMY)
        : TGdiPlayer(P, D), FPerMMX(PerMMX), FPerMMY(PerMMY)
    {
    }

    void Play(const TBytes& Data)
    {
        qint64 Pos = 0;
        for (int Count = 0; Count < kMaxRecords && Data.Has(Pos, 8); ++Count) {
            const quint32 Type = Data.U32(Pos), Size = Data.U32(Pos + 4);
            // A size under 8 wouldn't get past the record's own type and size, so the walk could
            // stand still. At the first bad size playing stops, and what was drawn until then is
            // kept.
            if (Size < 8 || Size % 4 != 0 || !Data.Has(Pos, Size)) break;
            // Each record gets its own reader, so offsets count from the record's start and no
            // read runs into the next one.
            const TBytes R(reinterpret_cast<const char*>(Data.Ptr(Pos)), Size);
            if (Type == 14) break; // EOF
            Record(Type, R);
            Pos += Size;
        }
    }

protected:
    QTransform LogicalToDevice() const override { return Mapping(FPerMMX, FPerMMY); }

private:
    // The count at CountAt, then the points from At, of 16-bit or (Wide)
    // 32-bit coordinates.
    static QPolygonF Points(const TBytes& R, qint64 CountAt, qint64 At, bool Wide)
    {
        const quint32 N = R.U32(CountAt);
        const int Step = Wide ? 8 : 4;
        QPolygonF P;
        // Checked before reserving, so a damaged count can't ask for more memory than the record
        // could fill. The result is then an empty polygon.
        if (!R.Has(At, qint64(N) * Step)) return P;
        P.reserve(N);
        for (qint64 i = 0, Pos = At; i < N; ++i, Pos += Step)
            P << (Wide ? QPointF(R.I32(Pos), R.I32(Pos + 4)) : QPointF(R.I16(Pos), R.I16(Pos + 2)));
        return P;
    }
    static QRectF Box(const TBytes& R, qint64 At)
    {
        // Normalized, since a mapping with Y upwards may store the corners the other way round.
        return QRectF(QPointF(R.I32(At), R.I32(At + 4)), QPointF(R.I32(At + 8), R.I32(At + 12))).normalized();
    }
    void Select(quint32 H)
    {
        // The top bit marks a stock object, which needs no creating record and isn't in FObjects.
        // Stock numbers not listed leave the state alone.
        if (H & 0x80000000) { // stock objects
            switch (H & 0x7FFFFFFF) {
            case 0: FState.Brush = QBrush(Qt::white); break;
            case 1: FState.Brush = QBrush(QColor(192, 192, 192)); break;
            case 2: FState.Brush = QBrush(QColor(128, 128, 128)); break;
            case 3: FState.Brush = QBrush(QColor(64, 64, 64)); break;
            case 4: FState.Brush = QBrush(Qt::black); break;
            case 5: FState.Brush = Qt::NoBrush; break;
            case 6: FState.Pen = QPen(Qt::white, 0); break;
            case 7: FState.Pen = QPen(Qt::black, 0); break;
            case 8: FState.Pen = Qt::NoPen; break;
            default: break;
            }
            return;
        }
        const auto It = FObjects.constFind(H);
        // An unknown handle is ignored, and the previous object stays selected.
        if (It == FObjects.constEnd()) return;
        switch (It->Kind) {
        case TGdiObject::KPen: FState.Pen = It->Pen; break;
        case TGdiObject::KBrush: FState.Brush = It->Brush; break;
        case TGdiObject::KFont:
            FState.Font = It->Font;
            FState.FontHeight = It->FontHeight;
            FState.FontAngle = It->FontAngle;
            break;
        default: break;
        }
    }
    void Record(quint32 Type, const TBytes& R)
    {
        // Fields start at offset 8, after the type and size. Types without a case, the header
        // record among them, are passed over.
        switch (Type) {
        case 9: FState.WinExt = QSizeF(R.I32(8), R.I32(12)); break;
        case 10: FState.WinOrg = QPointF(R.I32(8), R.I32(12)); break;
        case 11: FState.VpExt = QSizeF(R.I32(8), R.I32(12)); break;
        case 12: FState.VpOrg = QPointF(R.I32(8), R.I32(12)); break;
        case 17: FState.MapMode = int(R.U32(8)); break;
        case 18: FState.Opaque = R.U32(8) == 2; break;
        case 22: FState.TextAlign = R.U32(8); break;
        case 24: FState.TextColor = ColorRef(R.U32(8)); break;
        case 25: FState.BkColor = ColorRef(R.U32(8)); break;
        case 27: FState.Position = QPointF(R.I32(8), R.I32(12)); break;
        case 54: { // LINETO
            const QPointF To(R.I32(8), R.I32(12));
            Apply();
            FPainter.drawLine(FState.Position, To);
            FState.Position = To;
            break;
        }
        case 33:
            // The limit keeps a metafile full of saves from using up memory.
            if (FSaved.size() < 1024) FSaved.push_back(FState);
            break;
        case 34: { // RESTOREDC, relative to the last saved
            const qint32 N = R.I32(8);
            // Counted back from the newest: with 3 states saved, -2 takes back index 1 and leaves
            // only index 0, dropping the newer one as well. Counts reaching past the oldest state
            // are ignored.
            if (N < 0 && qint64(FSaved.size()) >= -qint64(N)) {
                FState = FSaved[FSaved.size() + N];
                FSaved.resize(FSaved.size() + N);
            }
            break;
        }
        case 35: FState.World = XForm(R, 8); break;
        case 36: {
            const QTransform X = XForm(R, 8);
            // The matrix takes six floats, 24 bytes from offset 8, so the mode is at 32.
            switch (R.U32(32)) {
            case 1: FState.World = QTransform(); break;
            // In a QTransform product the left factor acts first: mode 2 applies X before the
            // current world transform, mode 3 after it.
            case 2: FState.World = X * FState.World; break;
            case 3: FState.World = FState.World * X; break;
            case 4: FState.World = X; break;
            default: break;
            }
            break;
        }
        case 37: Select(R.U32(8)); break;
        // The pen width is stored as a point whose second half, at 20, is skipped, so the colour
        // is at 24.
        case 38: FObjects.insert(R.U32(8), TGdiObject::OfPen(PenOf(R.U32(12), R.I32(16), R.U32(24)))); break;
        // The extended pen has four fields for a bitmap before its style, which moves the style to
        // 28; between width and colour is a brush style that isn't used.
        case 95: FObjects.insert(R.U32(8), TGdiObject::OfPen(PenOf(R.U32(28), R.U32(32), R.U32(40)))); break;
        case 39: FObjects.insert(R.U32(8), TGdiObject::OfBrush(BrushOf(R.U32(12), R.U32(16)))); break;
        case 82: { // EXTCREATEFONTINDIRECTW
            TGdiObject O;
            O.Kind = TGdiObject::KFont;
            QString Face;
            // The face name is at most 32 UTF-16 units and ends at the first zero, though it may
            // fill the field without one.
            for (int i = 0; i < 32 && R.Has(40 + 2 * i, 2); ++i) {
                const quint16 C = R.U16(40 + 2 * i);
                if (!C) break;
                Face += QChar(C);
            }
            O.FontHeight = R.I32(12);
            O.FontAngle = R.I32(20);
            O.Font = LogFont(R.I32(28), R.U8(32), R.U8(33), R.U8(34), Face);
            FObjects.insert(R.U32(8), O);
            break;
        }
        // Select copied the object into FState, so deleting a handle doesn't affect a pen, brush
        // or font in use.
        case 40: FObjects.remove(R.U32(8)); break;
        case 42: Apply(); FPainter.drawEllipse(Box(R, 8)); break;
        case 43: Apply(); FPainter.drawRect(Box(R, 8)); break;
        // The record holds the full width and height of the corner ellipse and Qt wants radii: 40
        // becomes 20.
        case 44: Apply(); FPainter.drawRoundedRect(Box(R, 8), R.I32(24) / 2.0, R.I32(28) / 2.0); break;
        // The bounding box at 8 to 23 isn't needed; the point count is at 24 and the points start
        // at 28, in the 32-bit and the 16-bit forms alike.
        case 3: Apply(); FPainter.drawPolygon(Points(R, 24, 28, true)); break;
        case 4: Apply(); FPainter.drawPolyline(Points(R, 24, 28, true)); break;
        case 86: Apply(); FPainter.drawPolygon(Points(R, 24, 28, false)); break;
        case 87: Apply(); FPainter.drawPolyline(Points(R, 24, 28, false)); break;
        case 91: { // POLYPOLYGON16
            const quint32 Polys = R.U32(24), Total = R.U32(28);
            // Covers the counts and the points together, so the loops below may trust At to stay
            // in the record as long as Used doesn't exceed Total.
            if (!R.Has(32, qint64(Polys) * 4 + qint64(Total) * 4)) break;
            qint64 At = 32 + qint64(Polys) * 4;
            quint64 Used = 0;
            QPainterPath Path;
            // Odd-even filling leaves holes where polygons overlap, which is why they go into one
            // path and aren't drawn one by one.
            Path.setFillRule(Qt::OddEvenFill);
            for (quint32 p = 0; p < Polys; ++p) {
                const quint32 N = R.U32(32 + 4 * p);
                // Used is 64 bits wide, so a huge N can't wrap the sum round to a small number.
                if (Used + N > Total) break;
                QPolygonF Poly;
                for (quint32 i = 0; i < N; ++i, At += 4) Poly << QPointF(R.I16(At), R.I16(At + 2));
                Used += N;
                Path.addPolygon(Poly);
                Path.closeSubpath();
            }
            Apply();
            FPainter.drawPath(Path);
            break;
        }
        case 84: { // EXTTEXTOUTW
            // The text offset counts from the record's start, which is also where R begins.
            const quint32 N = R.U32(44), Off = R.U32(48);
            if (N > 65536 || !R.Has(Off, qint64(N) * 2)) break;
            QString S;
            S.reserve(N);
            for (quint32 i = 0; i < N; ++i) S += QChar(R.U16(Off + 2 * i));
            Text(QPointF(R.I32(36), R.I32(40)), S);
            break;
        }
        case 81: // STRETCHDIBITS
            // The target's size is at the far end of the fixed part, at 72 and 76, after the
            // source rectangle and the bitmap's offsets.
            Bitmap(QRectF(R.I32(24), R.I32(28), R.I32(72), R.I32(76)),
                   ReadDib(R, R.U32(48), R.U32(52), R.U32(56), R.U32(60)),
                   QRectF(R.I32(32), R.I32(36), R.I32(40), R.I32(44)));
            break;
        case 80: // SETDIBITSTODEVICE
            // This record has no target size of its own, so the source size serves for both and a
            // bitmap pixel covers one logical unit.
            Bitmap(QRectF(R.I32(24), R.I32(28), R.I32(40), R.I32(44)),
                   ReadDib(R, R.U32(48), R.U32(52), R.U32(56), R.U32(60)),
                   QRectF(R.I32(32), R.I32(36), R.I32(40), R.I32(44)));
            break;
        case 76: // BITBLT
        case 77: { // STRETCHBLT
            const QRectF Dest(R.I32(24), R.I32(28), R.I32(32), R.I32(36));
            if (R.U32(88) == 0) { // no source bitmap: a fill with the brush
                Apply();
                FPainter.fillRect(Dest, FState.Brush);
                break;
            }
            const QImage Img = ReadDib(R, R.U32(84), R.U32(88), R.U32(92), R.U32(96));
            // The plain copy has no source size and takes the target's; the stretching one adds it
            // at 100 and 104.
            const QSizeF Src = Type == 77 ? QSizeF(R.I32(100), R.I32(104)) : Dest.size();
            Bitmap(Dest, Img, QRectF(QPointF(R.I32(44), R.I32(48)), Src));
            break;
        }
        default: break;
        }
    }
    static QTransform XForm(const TBytes& R, qint64 At)
    {
        return QTransform(R.F32(At), R.F32(At + 4), R.F32(At + 8), R.F32(At + 12), R.F32(At + 16), R.F32(At + 20));
    }

    double FPerMMX, FPerMMY;
    // Keyed by the handle from the record; creating an object under a handle in use replaces the
    // old one.
    QHash<quint32, TGdiObject> FObjects;
};

// Plays WMF records, whose sizes are in 16-bit words and whose parameters are mostly stored last
// first, so Y comes before X. Objects carry no handle: their number is the table slot they landed
// in.
class TWmfPlayer : public TGdiPlayer {
public:
    TWmfPlayer(QPainter& P, const QTransform& D, const QRectF& Box) : TGdiPlayer(P, D), FBox(Box)
    {
        // Until a record sets the window, it equals the box, and logical units map straight onto
        // the box.
        FState.MapMode = 8;
        FState.WinOrg = Box.topLeft();
        FState.WinExt = Box.size();
    }

    void Play(const TBytes& Data, qint64 Pos, int Objects)
    {
        // Empty slots up to the count in the header; the table doesn't grow while playing.
        FObjects.assign(std::min(Objects, kMaxWmfObjects), std::nullopt);
        for (int Count = 0; Count < kMaxRecords && Data.Has(Pos, 6); ++Count) {
            // A record of the least size is 3 words, 6 bytes: the size and the function number.
            // Function 0 ends the metafile.
            const qint64 Size = qint64(Data.U32(Pos)) * 2;
            const quint16 Fn = Data.U16(Pos + 4);
            if (Size < 6 || !Data.Has(Pos, Size) || Fn == 0) break;
            Record(Fn, TBytes(reinterpret_cast<const char*>(Data.Ptr(Pos)), Size));
            Pos += Size;
        }
    }

protected:
    // The window maps onto the placeable header's box, which fills the picture.
    QTransform LogicalToDevice() const override
    {
        QTransform T;
        // With a zero extent the identity is returned, as the scale below would divide by zero.
        if (FState.WinExt.width() == 0 || FState.WinExt.height() == 0) return T;
        T.translate(FBox.left(), FBox.top());
        // A box 1000 wide and a window 500 wide give a scale of 2; a negative extent flips the
        // axis.
        T.scale(FBox.width() / FState.WinExt.width(), FBox.height() / FState.WinExt.height());
        T.translate(-FState.WinOrg.x(), -FState.WinOrg.y());
        return T;
    }

private:
    void Add(const TGdiObject& O)
    {
        // Has to take the lowest free slot, because later select and delete records name objects
        // by that position. With the table full the object is dropped.
        for (auto& Slot : FObjects)
            if (!Slot) {
                Slot = O;
                return;
            }
    }
    static QRectF Box(const TBytes& R)
    {
        // Stored as bottom, right, top, left from offset 6.
        return QRectF(QPointF(R.I16(12), R.I16(10)), QPointF(R.I16(8), R.I16(6))).normalized();
    }
    QPolygonF Points(const TBytes& R, qint64 At, int N) const
    {
        QPolygonF P;
        if (N < 0 || !R.Has(At, qint64(N) * 4)) return P;
        // Unlike the parameters, points in an array have X first.
        for (int i = 0; i < N; ++i) P << QPointF(R.I16(At + 4 * i), R.I16(At + 4 * i + 2));
        return P;
    }
    static QString Ansi(const TBytes& R, qint64 At, int N)
    {
        if (N <= 0 || !R.Has(At, N)) return QString();
        return QString::fromLatin1(reinterpret_cast<const char*>(R.Ptr(At)), N);
    }
    void Record(quint16 Fn, const TBytes& R)
    {
        // Fields start at offset 6, after the size and function number.
        switch (Fn) {
        case 0x020B: FState.WinOrg = QPointF(R.I16(8), R.I16(6)); break;
        case 0x020C: FState.WinExt = QSizeF(R.I16(8), R.I16(6)); break;
        case 0x0201: FState.BkColor = ColorRef(R.U32(6)); break;
        case 0x0209: FState.TextColor = ColorRef(R.U32(6)); break;
        case 0x0102: FState.Opaque = R.U16(6) == 2; break;
        case 0x012E: FState.TextAlign = R.U16(6); break;
        case 0x001E:
            if (FSaved.size() < 1024) FSaved.push_back(FState);
            break;
        case 0x0127:
            if (!FSaved.empty()) {
                FState = FSaved.back();
                FSaved.pop_back();
            }
            break;
        case 0x02FA: Add(TGdiObject::OfPen(PenOf(R.U16(6), R.I16(8), R.U32(12)))); break;
        case 0x02FC: Add(TGdiObject::OfBrush(BrushOf(R.U16(6), R.U32(8)))); break;
        case 0x02FB: { // CREATEFONTINDIRECT
            TGdiObject O;
            O.Kind = TGdiObject::KFont;
            O.FontHeight = R.I16(6);
            O.FontAngle = R.I16(10);
            QString Face;
            // One byte per character, taken as Latin-1, up to the first zero or 32 characters.
            for (int i = 0; i < 32 && R.Has(24 + i, 1) && R.U8(24 + i); ++i) Face += QChar(R.U8(24 + i));
            O.Font = LogFont(R.I16(14), R.U8(16), R.U8(17), R.U8(18), Face);
            Add(O);
            break;
        }
        case 0x00F7: // palette, pattern brushes and regions take a slot
        case 0x01F9:
        case 0x0142:
        // If such an object were skipped, those created after it would land one slot too low and
        // the wrong ones would be selected.
        case 0x06FF: Add(TGdiObject()); break;
        case 0x012D: { // SELECTOBJECT
            const quint16 I = R.U16(6);
            // Numbers outside the table and freed slots are ignored.
            if (I < FObjects.size() && FObjects[I]) {
                const TGdiObject& O = *FObjects[I];
                if (O.Kind == TGdiObject::KPen) FState.Pen = O.Pen;
                else if (O.Kind == TGdiObject::KBrush) FState.Brush = O.Brush;
                else if (O.Kind == TGdiObject::KFont) {
                    FState.Font = O.Font;
                    FState.FontHeight = O.FontHeight;
                    FState.FontAngle = O.FontAngle;
                }
            }
            break;
        }
        case 0x01F0: {
            const quint16 I = R.U16(6);
            // The emptied slot is the one Add may fill next.
            if (I < FObjects.size()) FObjects[I].reset();
            break;
        }
        case 0x0214: FState.Position = QPointF(R.I16(8), R.I16(6)); break;
        case 0x0213: {
            const QPointF To(R.I16(8), R.I16(6));
            Apply();
            FPainter.drawLine(FState.Position, To);
            FState.Position = To;
            break;
        }
        case 0x041B: Apply(); FPainter.drawRect(Box(R)); break;
        case 0x0418: Apply(); FPainter.drawEllipse(Box(R)); break;
        case 0x0324: Apply(); FPainter.drawPolygon(Points(R, 8, R.I16(6))); break;
        case 0x0325: Apply(); FPainter.drawPolyline(Points(R, 8, R.I16(6))); break;
        case 0x0538: { // POLYPOLYGON
            const int Polys = R.U16(6);
            // The point lists follow the table of counts: for 2 polygons the counts are at 8 and
            // 10 and the points start at 12.
            qint64 At = 8 + 2 * qint64(Polys);
            QPainterPath Path;
            Path.setFillRule(Qt::OddEvenFill);
            for (int p = 0; p < Polys; ++p) {
                const int N = R.U16(8 + 2 * p);
                const QPolygonF Poly = Points(R, At, N);
                // Empty for a count of 0 or when the points reach past the record; the polygons
                // before it are still drawn.
                if (Poly.isEmpty()) break;
                Path.addPolygon(Poly);
                Path.closeSubpath();
                At += 4 * qint64(N);
            }
            Apply();
            FPainter.drawPath(Path);
            break;
        }
        case 0x0521: { // TEXTOUT
            const int N = R.I16(6);
            // The text is padded to an even length and the position follows it: 5 characters take
            // 6 bytes, so Y is at 14 and X at 16.
            const qint64 After = 8 + ((qint64(std::max(N, 0)) + 1) & ~1);
            Text(QPointF(R.I16(After + 2), R.I16(After)), Ansi(R, 8, N));
            break;
        }
        case 0x0A32: { // EXTTEXTOUT
            const int N = R.I16(10);
            const quint16 Opts = R.U16(12);
            // Either of these two option bits means an 8-byte rectangle stands before the text,
            // which then starts at 22 instead of 14.
            const qint64 At = 14 + ((Opts & 6) ? 8 : 0);
            Text(QPointF(R.I16(8), R.I16(6)), Ansi(R, At, N));
            break;
        }
        case 0x0F43: { // STRETCHDIB
            const qint64 Dib = 28;
            // Target and source are each stored as height, width, Y, X, hence the falling offsets.
            Bitmap(QRectF(R.I16(26), R.I16(24), R.I16(22), R.I16(20)), DibAt(R, Dib),
                   QRectF(R.I16(18), R.I16(16), R.I16(14), R.I16(12)));
            break;
        }
        case 0x0B41: { // DIBSTRETCHBLT with a bitmap
            // A record that ends with the fixed part has no bitmap to draw.
            if (R.Size() <= 26) break;
            Bitmap(QRectF(R.I16(24), R.I16(22), R.I16(20), R.I16(18)), DibAt(R, 26),
                   QRectF(R.I16(16), R.I16(14), R.I16(12), R.I16(10)));
            break;
        }
        default: break;
        }
    }
    // A packed bitmap from At to the end of the record.
    static QImage DibAt(const TBytes& R, qint64 At)
    {
        const quint32 HeaderSize = R.U32(At);
        const int Bits = R.U16(At + 14);
        quint32 Colors = R.U32(At + 32);
        // Must follow the same rule as ReadDib, as the pixels start right after the colour table:
        // an 8-bit bitmap with count 0 and a 40-byte header has them at 40 + 4 * 256 = 1064.
        if (Bits <= 8 && (Colors == 0 || Colors > (1u << Bits))) Colors = 1u << Bits;
        if (Bits > 8) Colors = 0;
        const qint64 Bmi = qint64(HeaderSize) + 4 * qint64(Colors);
        if (HeaderSize < 40 || !R.Has(At, Bmi)) return QImage();
        return ReadDib(R, At, Bmi, At + Bmi, R.Size() - At - Bmi);
    }

    QRectF FBox;
    // A slot without a value is free.
    std::vector<std::optional<TGdiObject>> FObjects;
};

QByteArray Gunzip(const QByteArray& Data)
{
    z_stream Z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (inflateInit2(&Z, 16 + MAX_WBITS) != Z_OK) throw EMetafileError(QStringLiteral("Can not decompress the metafile"));
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    // The cast relies on Uncompressed having limited the size first.
    Z.avail_in = uInt(Data.size());
    QByteArray Out;
    char Block[65536];
    int Rc = Z_OK;
    while (Rc != Z_STREAM_END) {
        Z.next_out = reinterpret_cast<Bytef*>(Block);
        Z.avail_out = sizeof(Block);
        Rc = inflate(&Z, Z_NO_FLUSH);
        if (Rc != Z_OK && Rc != Z_STREAM_END) break;
        Out.append(Block, qsizetype(sizeof(Block) - Z.avail_out));
        // Checked after each block, so a small file that unpacks to an enormous one is stopped at
        // most one block past the limit.
        if (Out.size() > kMaxMetafileBytes) {
            inflateEnd(&Z);
            throw EMetafileError(QStringLiteral("The metafile is too large"));
        }
        // The input is used up with room left in the block, so no more output can come: the stream
        // was cut short, and the check after the loop raises the error.
        if (Rc == Z_OK && Z.avail_in == 0 && Z.avail_out != 0) break;
    }
    inflateEnd(&Z);
    if (Rc != Z_STREAM_END) throw EMetafileError(QStringLiteral("The compressed metafile is damaged"));
    return Out;
}

bool IsGzip(const QByteArray& Data)
{
    // Ten bytes is the length of the fixed gzip header; the third byte, 8, names the deflate
    // method.
    return Data.size() >= 10 && uchar(Data[0]) == 0x1F && uchar(Data[1]) == 0x8B && uchar(Data[2]) == 0x08;
}

bool IsEmf(const TBytes& B)
{
    // More than 108 bytes are required, which is why the callers that peek ask for 109.
    return B.Size() > 108 && B.U32(0) == 1 && B.U32(40) == kEmfSignature;
}

bool IsPlaceableWmf(const TBytes& B)
{
    if (B.Size() < 22 || B.U32(0) != kWmfPlaceableKey) return false;
    quint16 Sum = 0;
    // The header's last word is the exclusive or of the ten before it, which tells a real header
    // from data that happens to begin with the key.
    for (int i = 0; i < 10; ++i) Sum ^= B.U16(2 * i);
    return Sum == B.U16(20);
}

// A metafile parsed: its kind, picture size and resolution.
struct TParsed {
    bool Emf = false;
    // In pixels at DpiX and DpiY.
    QSize Size;
    double DpiX = 96, DpiY = 96;
    QRectF DeviceRect; // EMF: the frame in device units; WMF: the box
    double PerMMX = 1, PerMMY = 1;
    // Where the first WMF record begins, past both headers. EMF playing starts at 0, because the
    // header is a record too.
    qint64 Start = 0;
    int Objects = 0;
};

TParsed Parse(const QByteArray& Data)
{
    const TBytes B(Data.constData(), Data.size());
    TParsed P;
    if (IsEmf(B)) {
        P.Emf = true;
        const double DevW = B.I32(72), DevH = B.I32(76);
        double MMW = B.I32(80), MMH = B.I32(84);
        // A newer header gives the device's size in micrometres as well.
        if (B.U32(4) >= 108 && B.I32(100) > 0 && B.I32(104) > 0) {
            MMW = B.I32(100) / 1000.0;
            MMH = B.I32(104) / 1000.0;
        }
        if (DevW <= 0 || DevH <= 0 || MMW <= 0 || MMH <= 0) throw EMetafileError(QStringLiteral("The metafile header is damaged"));
        // A device 1920 pixels and 480 mm wide has 4 pixels per millimetre, which is 101.6 dpi.
        P.PerMMX = DevW / MMW;
        P.PerMMY = DevH / MMH;
        P.DpiX = P.PerMMX * 25.4;
        P.DpiY = P.PerMMY * 25.4;
        // The frame is in hundredths of a millimetre with its right and bottom edges included,
        // hence the added 1: 0 to 9999 is 100 mm, or 400 pixels at 4 per millimetre.
        const QRectF Frame(QPointF(B.I32(24), B.I32(28)), QPointF(B.I32(32) + 1.0, B.I32(36) + 1.0));
        P.DeviceRect = QRectF(Frame.left() / 100 * P.PerMMX, Frame.top() / 100 * P.PerMMY,
                              Frame.width() / 100 * P.PerMMX, Frame.height() / 100 * P.PerMMY).normalized();
        if (P.DeviceRect.isEmpty()) // no frame: the bounds
            P.DeviceRect = QRectF(QPointF(B.I32(8), B.I32(12)), QPointF(B.I32(16) + 1.0, B.I32(20) + 1.0)).normalized();
        P.Size = QSize(int(std::lround(P.DeviceRect.width())), int(std::lround(P.DeviceRect.height())));
    } else if (IsPlaceableWmf(B)) {
        const double Inch = B.U16(14);
        P.DeviceRect = QRectF(QPointF(B.I16(6), B.I16(8)), QPointF(B.I16(10), B.I16(12))).normalized();
        if (Inch <= 0 || P.DeviceRect.isEmpty()) throw EMetafileError(QStringLiteral("The metafile header is damaged"));
        // Inch is the number of units to the inch, and the picture is sized for 96 dpi: 2880 units
        // at 1440 to the inch give 192 pixels.
        P.Size = QSize(int(std::lround(P.DeviceRect.width() * 96 / Inch)), int(std::lround(P.DeviceRect.height() * 96 / Inch)));
        // The standard header follows: its size in words, then the object count at byte 10.
        const qint64 Header = 22;
        const qint64 HeaderWords = B.U16(Header + 2);
        // Nine words is the length of the standard header, so the object count read next lies
        // within it.
        if (HeaderWords < 9 || !B.Has(Header, HeaderWords * 2)) throw EMetafileError(QStringLiteral("The metafile header is damaged"));
        P.Objects = B.U16(Header + 10);
        P.Start = Header + HeaderWords * 2;
    } else {
        throw EMetafileError(QStringLiteral("Not a metafile"));
    }
    if (P.Size.width() < 1 || P.Size.height() < 1) throw EMetafileError(QStringLiteral("The metafile is empty"));
    return P;
}

// Size scaled down proportionally to fit Box (kept when it fits).
QSize FitInside(const QSize& Size, const QSize& Box)
{
    if (Size.width() <= Box.width() && Size.height() <= Box.height()) return Size;
    // A long, thin picture could round to a side of 0, so each side is kept at 1 or more.
    return Size.scaled(Box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage Draw(const QByteArray& Data, const TParsed& P, const QSize& Size)
{
    QImage Img(Size, QImage::Format_ARGB32_Premultiplied);
    if (Img.isNull()) throw EMetafileError(QStringLiteral("Can not draw the metafile at %1 x %2").arg(Size.width()).arg(Size.height()));
    // The page is white, since a metafile draws only its marks; it also makes the picture opaque,
    // so the conversion to RGB32 at the end loses no transparency.
    Img.fill(Qt::white);
    QPainter Painter(&Img);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.setRenderHint(QPainter::TextAntialiasing);
    Painter.setClipRect(Img.rect());
    QTransform ToPicture;
    // A point is first moved by the frame's corner, then scaled, so the frame's top left lands on
    // pixel (0, 0) and its far corner on Size.
    ToPicture.scale(Size.width() / P.DeviceRect.width(), Size.height() / P.DeviceRect.height());
    ToPicture.translate(-P.DeviceRect.left(), -P.DeviceRect.top());
    const TBytes B(Data.constData(), Data.size());
    if (P.Emf) TEmfPlayer(Painter, ToPicture, P.PerMMX, P.PerMMY).Play(B);
    else TWmfPlayer(Painter, ToPicture, P.DeviceRect).Play(B, P.Start, P.Objects);
    // The painter has to let go of the picture before it is converted.
    Painter.end();
    return Img.convertToFormat(QImage::Format_RGB32);
}

// Draws at Width x Height at most (within the limit); small pictures at
// four times their size, scaled down for smooth edges.
QImage Render(const QByteArray& Data, const TParsed& P, const QSize& Wanted)
{
    const QSize S = FitInside(Wanted, QSize(kMaxImageEMFSize, kMaxImageEMFSize));
    bool Direct = S.width() > kMaxImageEMFSize / 2 || S.height() > kMaxImageEMFSize / 2;
    const QSize Four = S * 4;
    // The enlarged drawing is made only if both its sides stay within kMaxImageEMFSize, so for
    // pictures up to a quarter of it; others are drawn once at their final size.
    if (!Direct && (Four.width() > kMaxImageEMFSize || Four.height() > kMaxImageEMFSize)) Direct = true;
    if (Direct) return Draw(Data, P, S);
    return Draw(Data, P, Four).scaled(S, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray Uncompressed(const QByteArray& Data)
{
    // Applies to the stored bytes; Gunzip checks the unpacked ones against the same limit.
    if (Data.size() > kMaxMetafileBytes) throw EMetafileError(QStringLiteral("The metafile is too large"));
    return IsGzip(Data) ? Gunzip(Data) : Data;
}

// Adapts the reader to QImageReader; errors raised while reading turn into a false or empty result
// here, as Qt's interface reports failure that way.
class TMetafileHandler : public QImageIOHandler {
public:
    bool canRead() const override
    {
        if (!device()) return false;
        // Peeking leaves the device where it was for read.
        const QByteArray Head = device()->peek(108 + 1);
        if (TryMetafile(Head)) {
            // An EMF starts with record type 1, low byte first, while the WMF key starts with
            // another byte.
            setFormat(Head.startsWith("\x01") ? "emf" : "wmf");
            return true;
        }
        // Compressed ones are known by their name.
        if (IsGzip(Head) && (format() == "emz" || format() == "wmz")) return true;
        return false;
    }
    bool read(QImage* Image) override
    {
        try {
            TMetafileInfo Info;
            *Image = ReadMetafile(device()->read(kMaxMetafileBytes + 1), Info);
            // Qt stores resolution per metre: 96 dpi / 0.0254 gives 3780.
            const int PerMeterX = int(std::lround(Info.DpiX / 0.0254)), PerMeterY = int(std::lround(Info.DpiY / 0.0254));
            Image->setDotsPerMeterX(PerMeterX);
            Image->setDotsPerMeterY(PerMeterY);
            return !Image->isNull();
        } catch (const Exception&) {
            return false;
        }
    }
    QVariant option(ImageOption Option) const override
    {
        // Finding the size consumes the data and has to seek back, which a sequential device can't
        // do.
        if (Option != Size || !device() || device()->isSequential()) return QVariant();
        try {
            const qint64 Pos = device()->pos();
            const QByteArray Data = device()->read(kMaxMetafileBytes + 1);
            // Put back before parsing, so the position is right for a later read even if parsing
            // throws.
            device()->seek(Pos);
            TMetafileInfo Info;
            ReadMetafile(Data, Info, true);
            return Info.Size;
        } catch (const Exception&) {
            return QVariant();
        }
    }
    bool supportsOption(ImageOption Option) const override { return Option == Size; }
};

} // namespace

bool TryMetafile(const QByteArray& Data)
{
    const TBytes B(Data.constData(), Data.size());
    return IsEmf(B) || IsPlaceableWmf(B);
}

QImage ReadMetafile(const QByteArray& Data, TMetafileInfo& Info, bool Preview)
{
    const QByteArray Plain = Uncompressed(Data);
    const TParsed P = Parse(Plain);
    // Info is filled before the preview returns, so a caller wanting just the size gets it with a
    // null picture and no drawing.
    Info.Size = P.Size;
    Info.DpiX = int(std::lround(P.DpiX));
    Info.DpiY = int(std::lround(P.DpiY));
    if (Preview) return QImage();
    return Render(Plain, P, P.Size);
}

QImage RenderMetafileStream(const QByteArray& Data, int Width, int Height)
{
    const QByteArray Plain = Uncompressed(Data);
    const TParsed P = Parse(Plain);
    // Width and Height are limits, not a target: the proportions are kept and a smaller metafile
    // isn't enlarged. Values under 1 count as 1.
    return Render(Plain, P, FitInside(P.Size, QSize(std::max(1, Width), std::max(1, Height))));
}

QImageIOPlugin::Capabilities TMetafilePlugin::capabilities(QIODevice* Device, const QByteArray& Format) const
{
    // A known format name is accepted without looking at the data; without a name the header
    // decides, so compressed metafiles need the name.
    if (Format == "emf" || Format == "wmf" || Format == "emz" || Format == "wmz") return CanRead;
    if (!Format.isEmpty() || !Device || !Device->isOpen()) return {};
    return TryMetafile(Device->peek(109)) ? CanRead : Capabilities();
}

QImageIOHandler* TMetafilePlugin::create(QIODevice* Device, const QByteArray& Format) const
{
    // The handler passes to the caller, which deletes it; the device isn't owned by the handler.
    auto* H = new TMetafileHandler;
    H->setDevice(Device);
    H->setFormat(Format);
    return H;
}

// Made by moc for the plug-in of a static library.
const QStaticPlugin qt_static_plugin_TMetafilePlugin();

void RegisterMetafileFileType()
{
    // The initializer of a local static runs once, even with several threads calling, so repeated
    // calls don't register the plug-in again.
    static const bool Done = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_TMetafilePlugin());
        return true;
    }();
    Q_UNUSED(Done);
}
