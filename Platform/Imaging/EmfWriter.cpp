/*
 * Turns drawing calls (paths, text, pictures, clips) into metafile records, appended one after
 * another to a byte array. Beside the records it keeps a copy of the device context's state, so
 * that a pen, brush, font, text colour or fill mode already in force is not written again; Save
 * and Restore stack that copy in step with the records. Pens, brushes and fonts are kept by their
 * properties and made once for many uses. The header is written first with provisional totals, and
 * Finish fills them in on a copy of the bytes after closing the states still open.
 */
#include "Platform/Imaging/EmfWriter.h"

#include "Common/Exceptions.h"

#include <uemf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace {

// libuemf gives records it allocated with malloc.
struct TFree {
    void operator()(void* P) const { std::free(P); }
};
using TRecord = std::unique_ptr<char, TFree>;

// Objects of each kind kept made for the next use, at most; a handle
// selected in a saved state is never deleted while that state may return.
constexpr size_t kMaxKept = 32;
// Pictures larger than this are refused, as a record can't hold them.
constexpr qint64 kMaxPictureBytes = 1LL << 30;
// The text of one record, at most (a reader's limit of a string).
constexpr int kMaxTextUnits = 8192;

// Rounds to a whole unit; infinities and NaN become 0. The range is halved so that the difference
// of two results still fits 32 bits: 1073741823 - (-1073741824) is exactly the largest int. Blit
// and Text subtract such values.
int32_t Unit(double V)
{
    if (!std::isfinite(V)) return 0;
    return int32_t(std::clamp(std::lround(V), long(INT_MIN / 2), long(INT_MAX / 2)));
}

U_POINTL PointOf(const QPointF& P)
{
    return point32_set(Unit(P.x()), Unit(P.y()));
}

U_RECTL RectOf(const QRectF& R)
{
    return rectl_set(PointOf(R.topLeft()), PointOf(R.bottomRight()));
}

// Drops the alpha, for which this colour value has no place; Fill handles a translucent colour
// before it gets here.
U_COLORREF ColorOf(const QColor& C)
{
    return colorref3_set(uint8_t(C.red()), uint8_t(C.green()), uint8_t(C.blue()));
}

// A key for a pen or brush kept made.
struct TPenKey {
    QRgb Color;
    int32_t Width;
    uint32_t Style;
    std::vector<uint32_t> Dash;
    bool operator<(const TPenKey& O) const
    {
        return std::tie(Color, Width, Style, Dash) < std::tie(O.Color, O.Width, O.Style, O.Dash);
    }
};
// Height is negative and Escapement in tenths of a degree, as UseFont puts them into the font
// record.
struct TFontKey {
    QString Family;
    int32_t Height, Escapement, Weight;
    bool Italic;
    bool operator<(const TFontKey& O) const
    {
        return std::tie(Family, Height, Escapement, Weight, Italic)
               < std::tie(O.Family, O.Height, O.Escapement, O.Weight, O.Italic);
    }
};

// What the device context holds that records change; restored with a saved state.
struct TDcState {
    // Font 0 means none selected yet: handle 0 belongs to the metafile and is never given to an
    // object. TextColor starts empty so that the first text writes its colour whatever it is.
    uint32_t Pen = U_NULL_PEN, Brush = U_NULL_BRUSH, Font = 0;
    std::optional<QRgb> TextColor;
    uint32_t FillMode = 0;
};

// Path is one rectangle with sides along the axes, Box.
bool IsUprightRectangle(const QPainterPath& Path, QRectF& Box)
{
    // Four points are a rectangle left open, five one with the line back to its start. A rectangle
    // at 10,20 of 30 x 40 has the corners (10,20) (40,20) (40,60) (10,60) (10,20).
    const int N = Path.elementCount();
    if (N < 4 || N > 5 || Path.elementAt(0).type != QPainterPath::MoveToElement) return false;
    QPointF P[5];
    for (int i = 0; i < N; ++i) {
        P[i] = Path.elementAt(i);
        if (i > 0 && Path.elementAt(i).type != QPainterPath::LineToElement) return false;
    }
    if (N == 5 && P[4] != P[0]) return false;
    // Across starts with a horizontal side, Down with a vertical one; between them they cover both
    // directions of travel from any corner. The coordinates are compared exactly, so a rectangle
    // turned even slightly is treated as a general path.
    const bool Across = P[0].y() == P[1].y() && P[1].x() == P[2].x() && P[2].y() == P[3].y() && P[3].x() == P[0].x();
    const bool Down = P[0].x() == P[1].x() && P[1].y() == P[2].y() && P[2].x() == P[3].x() && P[3].y() == P[0].y();
    if (!Across && !Down) return false;
    // The first and third points are opposite corners; normalized, as the path may start at any of
    // the four. Box is left alone when the answer is false.
    Box = QRectF(P[0], P[2]).normalized();
    return true;
}

} // namespace

struct TEmfWriter::Impl {
    QSizeF Page;
    QByteArray Out;
    uint32_t Records = 0;
    // Handles in use and free; the header's count is one above the largest.
    std::vector<bool> InUse{true};  // handle 0 is the metafile's own
    TDcState Dc;
    std::vector<TDcState> Saved;
    std::map<TPenKey, uint32_t> Pens;
    std::map<QRgb, uint32_t> Brushes;
    std::map<TFontKey, uint32_t> Fonts;
    std::map<uint32_t, quint64> LastUse;  // of each object kept, to let the oldest go
    quint64 Uses = 0;

    // Takes the record over, copies the nSize bytes it states and frees it. Out may move when it
    // grows, so a pointer into it doesn't outlast the next call.
    void Append(TRecord Rec)
    {
        if (!Rec) throw ECanNotConvert(QStringLiteral("The metafile record could not be made"));
        const auto* E = reinterpret_cast<const U_EMR*>(Rec.get());
        Out.append(Rec.get(), qsizetype(E->nSize));
        ++Records;
    }

    // Gives the lowest free handle again before it makes a new one. InUse never shrinks, so its
    // size stays one above the largest handle ever given, which is the count Finish writes into
    // the header.
    uint32_t NewHandle()
    {
        for (uint32_t h = 1; h < InUse.size(); ++h)
            if (!InUse[h]) {
                InUse[h] = true;
                return h;
            }
        InUse.push_back(true);
        return uint32_t(InUse.size() - 1);
    }

    // Whether Handle is selected now or in a state that may come back.
    bool Selected(uint32_t Handle) const
    {
        auto In = [Handle](const TDcState& S) { return S.Pen == Handle || S.Brush == Handle || S.Font == Handle; };
        return In(Dc) || std::any_of(Saved.begin(), Saved.end(), In);
    }

    // Keeps the objects of one kind within kMaxKept, the least used going first.
    template <typename Map> void Trim(Map& Kept)
    {
        // Stops one below the limit, since the caller is about to add an object: 32 kept become
        // 31, then 32 again.
        while (Kept.size() >= kMaxKept) {
            auto Oldest = Kept.end();
            // Oldest goes by the time of last use, not by how often an object was used. Selected
            // ones are passed over, in saved states as well, because Restore brings those handles
            // back without a new select record.
            for (auto It = Kept.begin(); It != Kept.end(); ++It)
                if (!Selected(It->second) && (Oldest == Kept.end() || LastUse[It->second] < LastUse[Oldest->second]))
                    Oldest = It;
            // With everything selected nothing can go, and the map grows past the limit until a
            // later call finds some object free.
            if (Oldest == Kept.end()) return;
            // The record, the handle and both map entries go together; once InUse is cleared,
            // NewHandle may give the same number to an object of another kind.
            Append(TRecord(U_EMRDELETEOBJECT_set(Oldest->second)));
            InUse[Oldest->second] = false;
            LastUse.erase(Oldest->second);
            Kept.erase(Oldest);
        }
    }

    // Slot is the field of Dc for the object's kind; the select record itself names only the
    // handle. The use is noted even when nothing is written, so that an object in steady use
    // doesn't look old to Trim.
    void Select(uint32_t Handle, uint32_t& Slot)
    {
        LastUse[Handle] = ++Uses;
        if (Slot == Handle) return;
        Append(TRecord(U_EMRSELECTOBJECT_set(Handle)));
        Slot = Handle;
    }

    void UseBrush(const QColor& Color)
    {
        const QRgb Key = Color.rgb();
        auto It = Brushes.find(Key);
        if (It == Brushes.end()) {
            // Before NewHandle, so that the handle just let go can be taken again at once.
            Trim(Brushes);
            const uint32_t H = NewHandle();
            Append(TRecord(U_EMRCREATEBRUSHINDIRECT_set(H, logbrush_set(U_BS_SOLID, ColorOf(Color), 0))));
            It = Brushes.emplace(Key, H).first;
        }
        Select(It->second, Dc.Brush);
    }

    // The null brush is a stock object: it needs no create record, takes no handle and never
    // enters LastUse, so Trim doesn't see it.
    void NoBrush()
    {
        if (Dc.Brush == U_NULL_BRUSH) return;
        Append(TRecord(U_EMRSELECTOBJECT_set(U_NULL_BRUSH)));
        Dc.Brush = U_NULL_BRUSH;
    }

    void NoPen()
    {
        if (Dc.Pen == U_NULL_PEN) return;
        Append(TRecord(U_EMRSELECTOBJECT_set(U_NULL_PEN)));
        Dc.Pen = U_NULL_PEN;
    }

    // Puts the pen into the form of its record first and looks that up, so that the key and the
    // record can't differ.
    void UsePen(const TEmfPen& Pen)
    {
        TPenKey Key{Pen.Color.rgb(), std::max(0, Unit(Pen.Width)), 0, {}};
        Key.Style = U_PS_GEOMETRIC
                    | (Pen.Cap == Qt::RoundCap ? U_PS_ENDCAP_ROUND : Pen.Cap == Qt::SquareCap ? U_PS_ENDCAP_SQUARE : U_PS_ENDCAP_FLAT)
                    | (Pen.Join == Qt::RoundJoin ? U_PS_JOIN_ROUND : Pen.Join == Qt::BevelJoin ? U_PS_JOIN_BEVEL : U_PS_JOIN_MITER);
        // A line of no width is the device's thinnest: one unit.
        if (Key.Width == 0) Key.Width = 1;
        if (!Pen.Dash.empty()) {
            Key.Style |= U_PS_USERSTYLE;
            // Dashes and gaps are rounded like the width, and none falls below one unit: 0.3
            // becomes 1.
            for (const double D : Pen.Dash) Key.Dash.push_back(uint32_t(std::max(1, Unit(D))));
            if (Key.Dash.size() % 2) Key.Dash.insert(Key.Dash.end(), Key.Dash.begin(), Key.Dash.end());
            // A styled pen holds at most 16 lengths. As 16 is even, a pattern cut here still ends
            // with a gap.
            if (Key.Dash.size() > 16) Key.Dash.resize(16);
        }
        auto It = Pens.find(Key);
        if (It == Pens.end()) {
            Trim(Pens);
            const uint32_t H = NewHandle();
            std::unique_ptr<U_EXTLOGPEN, TFree> Ext(extlogpen_set(Key.Style, uint32_t(Key.Width), U_BS_SOLID,
                                                                  ColorOf(Pen.Color), 0, uint32_t(Key.Dash.size()),
                                                                  Key.Dash.empty() ? nullptr : Key.Dash.data()));
            if (!Ext) throw ECanNotConvert(QStringLiteral("The metafile record could not be made"));
            Append(TRecord(U_EMREXTCREATEPEN_set(H, nullptr, 0, nullptr, Ext.get())));
            It = Pens.emplace(std::move(Key), H).first;
        }
        if (Dc.Pen != It->second && Pen.Miter > 0)
            Append(TRecord(U_EMRSETMITERLIMIT_set(uint32_t(std::max(1L, std::lround(Pen.Miter))))));
        Select(It->second, Dc.Pen);
    }

    void UseFont(const TEmfFont& Font)
    {
        // A face name has room for 32 units with its closing zero, hence 31. The negative height
        // asks for the size of the characters rather than of the line cell. A size of 12.4 at 90
        // degrees gives height -12 and escapement 900.
        TFontKey Key{Font.Family.left(31), -std::max(1, Unit(Font.Size)), Unit(Font.Angle * 10), Font.Weight, Font.Italic};
        auto It = Fonts.find(Key);
        if (It == Fonts.end()) {
            Trim(Fonts);
            const uint32_t H = NewHandle();
            uint16_t Face[U_LF_FACESIZE] = {};
            for (int i = 0; i < Key.Family.size() && i < U_LF_FACESIZE - 1; ++i) Face[i] = Key.Family.at(i).unicode();
            // Escapement is given twice, for the line and for the characters on it, so that both
            // turn by the same angle.
            U_LOGFONT Lf = logfont_set(Key.Height, 0, Key.Escapement, Key.Escapement, Key.Weight, Key.Italic ? 1 : 0, 0, 0,
                                       U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                                       U_DEFAULT_PITCH | U_FF_DONTCARE, Face);
            Append(TRecord(U_EMREXTCREATEFONTINDIRECTW_set(H, reinterpret_cast<const char*>(&Lf), nullptr)));
            It = Fonts.emplace(std::move(Key), H).first;
        }
        Select(It->second, Dc.Font);
    }

    // Must come before the record that fills the path or clips to it, as that one takes the mode
    // in force when it is played.
    void FillMode(Qt::FillRule Rule)
    {
        const uint32_t Mode = Rule == Qt::WindingFill ? U_WINDING : U_ALTERNATE;
        if (Dc.FillMode == Mode) return;
        Append(TRecord(U_EMRSETPOLYFILLMODE_set(Mode)));
        Dc.FillMode = Mode;
    }

    // Path as the records of a path bracket, without the drawing that uses it.
    void PathRecords(const QPainterPath& Path)
    {
        Append(TRecord(U_EMRBEGINPATH_set()));
        std::vector<U_POINTL> Run;
        int RunKind = -1;  // QPainterPath::ElementType of the points in Run
        auto FlushRun = [&] {
            if (Run.empty()) return;
            // Box may use the first point freely, as an empty run has returned already. For curves
            // it takes in the control points too, which enclose the curve.
            const U_RECTL Box = Bounds(Run);
            Append(TRecord(RunKind == QPainterPath::LineToElement ? U_EMRPOLYLINETO_set(Box, uint32_t(Run.size()), Run.data())
                                                                   : U_EMRPOLYBEZIERTO_set(Box, uint32_t(Run.size()), Run.data())));
            Run.clear();
        };
        QPointF Start, Current;
        bool Open = false;
        for (int i = 0; i < Path.elementCount(); ++i) {
            const QPainterPath::Element E = Path.elementAt(i);
            switch (E.type) {
            case QPainterPath::MoveToElement:
                // The points gathered belong to the figure before, so they are written before the
                // move that starts the next one.
                FlushRun();
                // A close joins the two ends with the pen's join; without it a stroke would show
                // two caps there. The comparison uses the exact coordinates, not the rounded ones.
                if (Open && Current == Start) Append(TRecord(U_EMRCLOSEFIGURE_set()));
                Append(TRecord(U_EMRMOVETOEX_set(PointOf(E))));
                Start = Current = E;
                Open = true;
                break;
            case QPainterPath::LineToElement:
                if (RunKind != QPainterPath::LineToElement) FlushRun();
                RunKind = QPainterPath::LineToElement;
                Run.push_back(PointOf(E));
                Current = E;
                break;
            case QPainterPath::CurveToElement:
                if (RunKind != QPainterPath::CurveToElement) FlushRun();
                RunKind = QPainterPath::CurveToElement;
                // The first control point. Current stays as it is, since the curve ends only with
                // the second of the two data elements that follow.
                Run.push_back(PointOf(E));
                break;
            case QPainterPath::CurveToDataElement:
                Run.push_back(PointOf(E));
                // Set for the second control point as well, but the end point comes after it and
                // is what remains.
                Current = E;
                break;
            }
        }
        FlushRun();
        // A subpath that ends where it started is a closed figure (QPainterPath
        // closes one with a line back to its start).
        if (Open && Current == Start) Append(TRecord(U_EMRCLOSEFIGURE_set()));
        Append(TRecord(U_EMRENDPATH_set()));
    }

    // Points must not be empty: the box starts from the first one.
    static U_RECTL Bounds(const std::vector<U_POINTL>& Points)
    {
        U_RECTL R = rectl_set(Points.front(), Points.front());
        for (const U_POINTL& P : Points) {
            R.left = std::min(R.left, P.x);
            R.top = std::min(R.top, P.y);
            R.right = std::max(R.right, P.x);
            R.bottom = std::max(R.bottom, P.y);
        }
        return R;
    }

    // Picture (W x H pixels) drawn into the rectangle To of the current
    // space: a plain copy, or laid over what is below by its alpha.
    void Blit(const QImage& Picture, const QRectF& To, bool Alpha)
    {
        const int W = Picture.width(), H = Picture.height();
        const int Bits = Alpha ? 32 : 24;
        QByteArray Pixels = EmfBitmapBits(Picture, Alpha);
        const U_BITMAPINFOHEADER Header =
            bitmapinfoheader_set(W, H, 1, uint16_t(Bits), U_BI_RGB, uint32_t(Pixels.size()), 0, 0, 0, 0);
        std::unique_ptr<U_BITMAPINFO, TFree> Info(bitmapinfo_set(Header, nullptr));
        const U_RECTL Box = RectOf(To);
        const U_POINTL At = PointOf(To.topLeft());
        // The extent is the difference of the rounded edges, not the rounded width: edges at 10.4
        // and 20.6 become 10 and 21, extent 11, where the width of 10.2 would give 10. Pictures
        // that share an edge therefore meet without a gap. At least one unit, so that a very thin
        // picture doesn't vanish.
        const U_POINTL Extent = point32_set(std::max(1, Unit(To.right()) - At.x), std::max(1, Unit(To.bottom()) - At.y));
        if (!Alpha) {
            Append(TRecord(U_EMRSTRETCHDIBITS_set(Box, At, Extent, point32_set(0, 0), point32_set(W, H), U_DIB_RGB_COLORS,
                                                  U_SRCCOPY, Info.get(), uint32_t(Pixels.size()), Pixels.data())));
            return;
        }
        U_BLEND Blend{};
        Blend.Operation = 0; // source over
        // The constant alpha is full, which leaves the blending to each pixel's own alpha.
        Blend.Global = 255;
        Blend.Op = U_AC_SRC_ALPHA;
        Append(TRecord(U_EMRALPHABLEND_set(Box, At, Extent, point32_set(0, 0), point32_set(W, H),
                                           xform_set(1, 0, 0, 1, 0, 0), colorref3_set(255, 255, 255), U_DIB_RGB_COLORS,
                                           Blend, Info.get(), uint32_t(Pixels.size()), Pixels.data())));
    }
};

// Gives the rows in the order and layout of a bitmap in a metafile: the bottom row first, and
// either 32 bits with alpha or 24 bits without. The size is checked before anything is allocated.
QByteArray EmfBitmapBits(const QImage& Picture, bool Alpha)
{
    const int W = Picture.width(), H = Picture.height();
    // Rows of four-byte pixels are aligned by themselves; three-byte ones are padded, so 5 pixels
    // take 16 bytes. The padding stays zero from the fill below.
    const qint64 Stride = Alpha ? qint64(W) * 4 : (qint64(W) * 3 + 3) & ~qint64(3);
    if (Stride * H > kMaxPictureBytes)
        throw ECanNotConvert(QStringLiteral("A picture of %1 x %2 pixels does not fit a metafile").arg(W).arg(H));
    QByteArray Pixels(qsizetype(Stride * H), '\0');
    if (Alpha) {
        // Alpha blending expects colours already multiplied by their alpha: red at alpha 128 is
        // stored as 128,0,0 with 128.
        const QImage P = Picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < H; ++y)
            std::memcpy(Pixels.data() + qsizetype(Stride) * (H - 1 - y), P.constScanLine(y), size_t(W) * 4);
        return Pixels;
    }
    const QImage P = Picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < H; ++y) {
        const uchar* Src = P.constScanLine(y);
        // Row y goes to H - 1 - y: of three rows, row 0 lands at 2 and row 2 at 0.
        char* Dst = Pixels.data() + qsizetype(Stride) * (H - 1 - y);
        for (int x = 0; x < W; ++x) {
            // Red and blue change places, as the bitmap stores blue first.
            Dst[3 * x] = char(Src[3 * x + 2]);
            Dst[3 * x + 1] = char(Src[3 * x + 1]);
            Dst[3 * x + 2] = char(Src[3 * x]);
        }
    }
    return Pixels;
}

TEmfWriter::TEmfWriter(const QSizeF& Size)
    : d(std::make_unique<Impl>())
{
    // At least one unit each way, so that an empty size still gives a header with a page.
    d->Page = QSizeF(std::max(1.0, Size.width()), std::max(1.0, Size.height()));
    const int W = Unit(d->Page.width()), H = Unit(d->Page.height());
    const U_RECTL Page = rectl_set(point32_set(0, 0), point32_set(W - 1, H - 1));
    // The reference device: whole millimetres, at the units' own resolution.
    const int MM_W = (W + 99) / 100, MM_H = (H + 99) / 100;
    // One rectangle serves as both bounds (device pixels) and frame (hundredths of a millimetre),
    // because the device has 100 pixels to the millimetre. A page 21050 units wide gets a device
    // of 211 mm and 21100 pixels. The header has to be the first record, as Finish looks for it at
    // the start of the bytes.
    d->Append(TRecord(U_EMRHEADER_set(Page, Page, nullptr, 0, nullptr, sizel_set(MM_W * 100, MM_H * 100),
                                      sizel_set(MM_W, MM_H), 0)));
    auto* Head = reinterpret_cast<U_EMRHEADER*>(d->Out.data());
    Head->szlMicrometers = sizel_set(MM_W * 1000, MM_H * 1000);
    // Text is placed by its baseline and drawn over what is below it.
    d->Append(TRecord(U_EMRSETBKMODE_set(U_TRANSPARENT)));
    // Without a current position to update, each text stands where its own record says, whatever
    // was written before it.
    d->Append(TRecord(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT | U_TA_NOUPDATECP)));
    d->Append(TRecord(U_EMRSETPOLYFILLMODE_set(U_WINDING)));
    // Set by hand, as the record above didn't go through FillMode.
    d->Dc.FillMode = U_WINDING;
    // Halftone averages the pixels of a picture that is drawn smaller, instead of dropping some.
    d->Append(TRecord(U_EMRSETSTRETCHBLTMODE_set(U_STRETCH_HALFTONE)));
}

TEmfWriter::~TEmfWriter() = default;

void TEmfWriter::Save()
{
    // The record and the copy of Dc are a pair; one without the other would leave later calls
    // skipping records that are needed.
    d->Append(TRecord(U_EMRSAVEDC_set()));
    d->Saved.push_back(d->Dc);
}

void TEmfWriter::Restore()
{
    // A Restore without its Save does nothing, in the records as in the stack.
    if (d->Saved.empty()) return;
    // -1 names the state saved last. It also brings back the clip and the world transform, which
    // Dc doesn't hold.
    d->Append(TRecord(U_EMRRESTOREDC_set(-1)));
    d->Dc = d->Saved.back();
    d->Saved.pop_back();
}

// Narrows the clip in force and never widens it; a wider one comes back only through Restore.
void TEmfWriter::Clip(const QPainterPath& Path)
{
    d->FillMode(Path.fillRule());
    if (Path.isEmpty()) {
        // Nothing is let through.
        d->Append(TRecord(U_EMRINTERSECTCLIPRECT_set(rectl_set(point32_set(0, 0), point32_set(0, 0)))));
        return;
    }
    // A rectangle along the axes is the plain clip of a rectangle.
    if (QRectF Box; IsUprightRectangle(Path, Box)) {
        d->Append(TRecord(U_EMRINTERSECTCLIPRECT_set(RectOf(Box))));
        return;
    }
    d->PathRecords(Path);
    d->Append(TRecord(U_EMRSELECTCLIPPATH_set(U_RGN_AND)));
}

void TEmfWriter::Fill(const QPainterPath& Path, const QColor& Color)
{
    if (Path.isEmpty() || Color.alpha() == 0) return;
    const U_RECTL Box = RectOf(Path.controlPointRect());
    if (Color.alpha() < 255) {
        // A colour laid over at its alpha: a pixel of it stretched over
        // the path's box, inside the path. The pixel's own alpha rather than
        // the record's constant one, which readers take either way round.
        Save();
        // Clip may also change the fill mode; Restore takes back both the mode and the clip.
        Clip(Path);
        QImage Pixel(1, 1, QImage::Format_ARGB32);
        Pixel.fill(Color);
        d->Blit(Pixel, Path.controlPointRect(), true);
        Restore();
        return;
    }
    d->FillMode(Path.fillRule());
    // The pen, brush and mode are settled before the path is opened, and the fill follows it
    // directly, as that record uses up the path just recorded.
    d->NoPen();
    d->UseBrush(Color);
    d->PathRecords(Path);
    d->Append(TRecord(U_EMRFILLPATH_set(Box)));
}

// Records the path anew even when Fill has just drawn the same one, since a path is gone once it
// was used.
void TEmfWriter::Stroke(const QPainterPath& Path, const TEmfPen& Pen)
{
    if (Path.isEmpty() || Pen.Color.alpha() == 0) return;
    d->NoBrush();
    d->UsePen(Pen);
    d->PathRecords(Path);
    d->Append(TRecord(U_EMRSTROKEPATH_set(RectOf(Path.controlPointRect()))));
}

void TEmfWriter::Text(const TEmfFont& Font, const QColor& Color, const QPointF& Origin, const QString& Text,
                      const std::vector<double>& Advances, bool RightToLeft)
{
    if (Text.isEmpty() || Font.Size <= 0) return;
    // Longer text is cut at the limit, not carried on in a second record.
    const qsizetype Count = std::min<qsizetype>(Text.size(), kMaxTextUnits);
    d->UseFont(Font);
    if (d->Dc.TextColor != Color.rgb()) {
        d->Append(TRecord(U_EMRSETTEXTCOLOR_set(ColorOf(Color))));
        d->Dc.TextColor = Color.rgb();
    }
    // Each advance the difference of rounded positions, so that rounding
    // never adds up along the line.
    std::vector<uint32_t> Dx(size_t(Count), 0);
    double At = 0;
    int32_t Placed = 0;
    for (qsizetype i = 0; i < Count; ++i) {
        // Units without an advance of their own add nothing and stand at the place reached so far.
        At += i < qsizetype(Advances.size()) ? Advances[size_t(i)] : 0;
        const int32_t Next = Unit(At);
        // Three advances of 10.4 end at 10.4, 20.8 and 31.2, rounded 10, 21 and 31, which gives
        // 10, 11 and 10. Rounded singly they would add up to 30.
        Dx[size_t(i)] = uint32_t(Next - Placed);
        Placed = Next;
    }
    const double Turn = Font.Angle * M_PI / 180;
    // The page's y runs downwards while the angle turns anticlockwise, hence the minus: 100 units
    // at 90 degrees from (0,0) end at (0,-100).
    const QPointF End = Origin + QPointF(std::cos(Turn), -std::sin(Turn)) * At;
    // Only the baseline is known here, so the box is widened by the font's size on every side to
    // take in the glyphs above and below it.
    const QRectF Box = QRectF(Origin, End).normalized().adjusted(-Font.Size, -Font.Size, Font.Size, Font.Size);
    // The rectangle is there even though it neither clips nor is filled:
    // readers take it to be.
    std::unique_ptr<char, TFree> Emr(emrtext_set(PointOf(Origin), uint32_t(Count), 2,
                                                 const_cast<char16_t*>(reinterpret_cast<const char16_t*>(Text.utf16())),
                                                 RightToLeft ? U_ETO_RTLREADING : U_ETO_NONE, RectOf(Box), Dx.data()));
    if (!Emr) throw ECanNotConvert(QStringLiteral("The metafile record could not be made"));
    d->Append(TRecord(U_EMREXTTEXTOUTW_set(RectOf(Box), U_GM_COMPATIBLE, 0, 0, reinterpret_cast<PU_EMRTEXT>(Emr.get()))));
}

// Chooses among three ways: upright pictures are copied as they are, flipped or quarter-turned
// ones have their pixels rearranged first, and the rest go through a world transform.
void TEmfWriter::Picture(const QImage& Picture, const QTransform& ToPage)
{
    if (Picture.isNull()) return;
    const bool Alpha = Picture.hasAlphaChannel();
    const QRectF Pixels(0, 0, Picture.width(), Picture.height());
    // Flipped or turned by quarters: the pixels are turned, the picture
    // drawn upright.
    const bool Upright = ToPage.m12() == 0 && ToPage.m21() == 0, Across = ToPage.m11() == 0 && ToPage.m22() == 0;
    if (Upright || Across) {
        const QTransform Linear(ToPage.m11(), ToPage.m12(), ToPage.m21(), ToPage.m22(), 0, 0);
        if (Upright && ToPage.m11() > 0 && ToPage.m22() > 0) d->Blit(Picture, ToPage.mapRect(Pixels), Alpha);
        else {
            // The picture as the page shows it, at its own resolution.
            const QTransform Turn(Linear.m11() > 0 ? 1 : Linear.m11() < 0 ? -1 : 0, Linear.m12() > 0 ? 1 : Linear.m12() < 0 ? -1 : 0,
                                  Linear.m21() > 0 ? 1 : Linear.m21() < 0 ? -1 : 0, Linear.m22() > 0 ? 1 : Linear.m22() < 0 ? -1 : 0,
                                  0, 0);
            // Turn keeps only the signs of the matrix, so no pixel is resampled: a mirror at half
            // size (-0.5, 0.5) turns into (-1, 1), and the scaling is left to the target
            // rectangle. The same rectangle gives the place, as the turned image starts at its own
            // corner again.
            d->Blit(Picture.transformed(Turn), ToPage.mapRect(Pixels), Alpha);
        }
        return;
    }
    // Turned or slanted otherwise: drawn upright in a space the world
    // transform maps onto the page.
    Save();
    // Both matrices list their six numbers in the same order, so they are passed straight across.
    const U_XFORM X = xform_set(float(ToPage.m11()), float(ToPage.m12()), float(ToPage.m21()), float(ToPage.m22()),
                                float(ToPage.dx()), float(ToPage.dy()));
    d->Append(TRecord(U_EMRMODIFYWORLDTRANSFORM_set(X, U_MWT_LEFTMULTIPLY)));
    // The target is the picture's own pixel rectangle, since the transform does the placing and
    // scaling. Restore then ends the transform, so that later records are in page units again.
    d->Blit(Picture, Pixels, Alpha);
    Restore();
}

// May be called again after more drawing: the end record and the totals go into a copy, and the
// writer's own bytes stay open. States still saved are closed for good, however.
QByteArray TEmfWriter::Finish()
{
    while (!d->Saved.empty()) Restore();
    // The end record, without palette.
    U_EMREOF Eof{};
    Eof.emr.iType = U_EMR_EOF;
    // 16 bytes of fields and the size repeated in the last four, 20 in all.
    Eof.emr.nSize = sizeof(U_EMREOF) + sizeof(uint32_t);
    Eof.cbPalEntries = 0;
    Eof.offPalEntries = sizeof(U_EMREOF);
    QByteArray Out = d->Out;
    Out.append(reinterpret_cast<const char*>(&Eof), sizeof(U_EMREOF));
    const uint32_t SizeLast = Eof.emr.nSize;
    Out.append(reinterpret_cast<const char*>(&SizeLast), sizeof(SizeLast));
    auto* Head = reinterpret_cast<U_EMRHEADER*>(Out.data());
    Head->nBytes = uint32_t(Out.size());
    // The end record is counted here and not in Records, which goes on counting what is in Out.
    Head->nRecords = d->Records + 1;
    // The size includes handle 0: with one pen and one brush made it is 3. The header's field has
    // 16 bits, hence the limit.
    Head->nHandles = uint16_t(std::min<size_t>(d->InUse.size(), 0xFFFF));
    return Out;
}

// The bytes so far, header included; the end record that Finish adds is not in it.
qsizetype TEmfWriter::Size() const
{
    return d->Out.size();
}
