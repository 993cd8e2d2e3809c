#include "Platform/Pdf/TrueTypeBuilder.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace {

// Big-endian writing into a growing table.
class TTable {
public:
    void U8(int V) { FBytes.append(char(V & 0xFF)); }
    void U16(int V)
    {
        U8(V >> 8);
        U8(V);
    }
    void U32(quint32 V)
    {
        U16(int(V >> 16));
        U16(int(V & 0xFFFF));
    }
    void Bytes(const QByteArray& B) { FBytes.append(B); }
    void Zeros(int N) { FBytes.append(QByteArray(N, '\0')); }
    qsizetype Size() const { return FBytes.size(); }
    const QByteArray& Data() const { return FBytes; }

private:
    QByteArray FBytes;
};

quint32 CheckSum(const QByteArray& Data)
{
    quint32 Sum = 0;
    const QByteArray Padded = Data + QByteArray((4 - Data.size() % 4) % 4, '\0');
    for (qsizetype i = 0; i < Padded.size(); i += 4) Sum += qFromBigEndian<quint32>(Padded.constData() + i);
    return Sum;
}

struct TBounds {
    int XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    bool Empty = true;
    void Add(int X, int Y)
    {
        if (Empty) {
            XMin = XMax = X;
            YMin = YMax = Y;
            Empty = false;
            return;
        }
        XMin = std::min(XMin, X);
        XMax = std::max(XMax, X);
        YMin = std::min(YMin, Y);
        YMax = std::max(YMax, Y);
    }
};

// One glyph's "glyf" entry (empty for a glyph without contours).
QByteArray GlyphData(const TTrueTypeOutline& Outline, TBounds& Bounds, int& Points)
{
    Points = 0;
    std::vector<TTrueTypeOutline::TContour> Contours;
    for (const auto& C : Outline.Contours())
        if (C.size() >= 2) Contours.push_back(C);
    if (Contours.empty()) return QByteArray();
    TBounds Own;
    for (const auto& C : Contours)
        for (const auto& P : C) Own.Add(P.X, P.Y);
    Bounds = Own;
    TTable T;
    T.U16(int(Contours.size()));
    T.U16(Own.XMin);
    T.U16(Own.YMin);
    T.U16(Own.XMax);
    T.U16(Own.YMax);
    for (const auto& C : Contours) {
        Points += int(C.size());
        T.U16(Points - 1);
    }
    T.U16(0); // no instructions
    TTable Flags, Xs, Ys;
    // A step along one axis: none, a byte and its sign in the flag, or two bytes.
    auto Step = [](int Delta, int Short, int SameOrPositive, TTable& Out) {
        if (Delta == 0) return SameOrPositive;
        if (std::abs(Delta) < 256) {
            Out.U8(std::abs(Delta));
            return Short | (Delta > 0 ? SameOrPositive : 0);
        }
        Out.U16(Delta);
        return 0;
    };
    int X = 0, Y = 0;
    for (const auto& C : Contours)
        for (const auto& P : C) {
            Flags.U8((P.OnCurve ? 0x01 : 0x00) | Step(P.X - X, 0x02, 0x10, Xs) | Step(P.Y - Y, 0x04, 0x20, Ys));
            X = P.X;
            Y = P.Y;
        }
    T.Bytes(Flags.Data());
    T.Bytes(Xs.Data());
    T.Bytes(Ys.Data());
    // Entries start on four bytes.
    T.Zeros(int((4 - T.Size() % 4) % 4));
    return T.Data();
}

QByteArray NameTable(const QByteArray& Family)
{
    const QByteArray Full = Family;
    const std::vector<std::pair<int, QByteArray>> Names{
        {1, Family}, {2, "Regular"}, {3, Family + "-Regular"}, {4, Full}, {6, Family}};
    TTable T, Strings;
    T.U16(0);
    T.U16(int(Names.size()));
    T.U16(6 + 12 * int(Names.size()));
    for (const auto& [Id, Text] : Names) {
        // Windows, Unicode BMP, US English; UTF-16 big-endian.
        T.U16(3);
        T.U16(1);
        T.U16(0x0409);
        T.U16(Id);
        T.U16(int(Text.size() * 2));
        T.U16(int(Strings.Size()));
        for (const char C : Text) Strings.U16(uchar(C));
    }
    T.Bytes(Strings.Data());
    return T.Data();
}

} // namespace

void TTrueTypeOutline::Add(double X, double Y, bool OnCurve)
{
    if (!std::isfinite(X) || !std::isfinite(Y) || std::abs(X) > 16000 || std::abs(Y) > 16000) {
        FFits = false;
        return;
    }
    TContour& C = FContours.back();
    const TPoint P{int(std::lround(X)), int(std::lround(Y)), OnCurve};
    // A point on the curve at the previous one adds nothing.
    if (OnCurve && !C.empty() && C.back().OnCurve && C.back().X == P.X && C.back().Y == P.Y) return;
    C.push_back(P);
}

void TTrueTypeOutline::MoveTo(double X, double Y)
{
    Close();
    FContours.emplace_back();
    FOpen = true;
    FX = X;
    FY = Y;
    Add(X, Y, true);
}

void TTrueTypeOutline::LineTo(double X, double Y)
{
    if (!FOpen) MoveTo(FX, FY);
    Add(X, Y, true);
    FX = X;
    FY = Y;
}

void TTrueTypeOutline::CubicTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    if (!FOpen) MoveTo(FX, FY);
    const double X0 = FX, Y0 = FY;
    // A quadratic stands for a cubic within |P3 - 3 P2 + 3 P1 - P0| * sqrt(3) / 36;
    // split in N, that error shrinks by N cubed. A tenth of a unit suffices.
    const double Dx = X3 - 3 * X2 + 3 * X1 - X0, Dy = Y3 - 3 * Y2 + 3 * Y1 - Y0;
    const double Error = std::sqrt(Dx * Dx + Dy * Dy) * std::sqrt(3.0) / 36.0;
    const int N = std::clamp(int(std::ceil(std::cbrt(Error / 0.1))), 1, 32);
    auto At = [&](double T, double& X, double& Y) {
        const double U = 1 - T;
        X = U * U * U * X0 + 3 * U * U * T * X1 + 3 * U * T * T * X2 + T * T * T * X3;
        Y = U * U * U * Y0 + 3 * U * U * T * Y1 + 3 * U * T * T * Y2 + T * T * T * Y3;
    };
    auto Slope = [&](double T, double& X, double& Y) {
        const double U = 1 - T;
        X = 3 * (U * U * (X1 - X0) + 2 * U * T * (X2 - X1) + T * T * (X3 - X2));
        Y = 3 * (U * U * (Y1 - Y0) + 2 * U * T * (Y2 - Y1) + T * T * (Y3 - Y2));
    };
    for (int i = 0; i < N; ++i) {
        const double T0 = double(i) / N, T1 = double(i + 1) / N, H = T1 - T0;
        double Ax, Ay, Bx, By, Sax, Say, Sbx, Sby;
        At(T0, Ax, Ay);
        At(T1, Bx, By);
        Slope(T0, Sax, Say);
        Slope(T1, Sbx, Sby);
        // The part's cubic controls, and the quadratic control between them.
        const double C1x = Ax + Sax * H / 3, C1y = Ay + Say * H / 3;
        const double C2x = Bx - Sbx * H / 3, C2y = By - Sby * H / 3;
        const double Qx = (3 * (C1x + C2x) - (Ax + Bx)) / 4, Qy = (3 * (C1y + C2y) - (Ay + By)) / 4;
        Add(Qx, Qy, false);
        Add(Bx, By, true);
    }
    FX = X3;
    FY = Y3;
}

void TTrueTypeOutline::Close()
{
    if (!FOpen) return;
    FOpen = false;
    TContour& C = FContours.back();
    // The contour closes itself: a last point on the first adds nothing.
    if (C.size() > 1 && C.back().OnCurve && C.back().X == C.front().X && C.back().Y == C.front().Y) C.pop_back();
    if (!C.empty()) {
        FX = C.front().X;
        FY = C.front().Y;
    }
}

QByteArray BuildTrueTypeFont(const std::vector<TTrueTypeGlyph>& Glyphs, int UnitsPerEm, const QByteArray& FamilyName)
{
    const int Count = std::max<int>(1, int(Glyphs.size()));
    TTable Glyf, Loca, Hmtx;
    TBounds All;
    int MaxPoints = 0, MaxContours = 0, MaxAdvance = 0, MinLsb = INT_MAX, MinRsb = INT_MAX, MaxExtent = INT_MIN;
    for (int g = 0; g < Count; ++g) {
        Loca.U32(quint32(Glyf.Size()));
        TBounds B;
        int Points = 0;
        const TTrueTypeGlyph Empty;
        const TTrueTypeGlyph& G = g < int(Glyphs.size()) ? Glyphs[size_t(g)] : Empty;
        Glyf.Bytes(GlyphData(G.Outline, B, Points));
        const int Advance = std::clamp(G.Advance, 0, 65535);
        Hmtx.U16(Advance);
        Hmtx.U16(B.Empty ? 0 : B.XMin);
        MaxAdvance = std::max(MaxAdvance, Advance);
        if (!B.Empty) {
            All.Add(B.XMin, B.YMin);
            All.Add(B.XMax, B.YMax);
            MaxPoints = std::max(MaxPoints, Points);
            MaxContours = std::max(MaxContours, int(G.Outline.Contours().size()));
            MinLsb = std::min(MinLsb, B.XMin);
            MinRsb = std::min(MinRsb, Advance - B.XMax);
            MaxExtent = std::max(MaxExtent, B.XMax);
        }
    }
    Loca.U32(quint32(Glyf.Size()));
    if (All.Empty) All.Add(0, 0);
    if (MinLsb == INT_MAX) MinLsb = MinRsb = MaxExtent = 0;
    const int Ascent = std::max(All.YMax, UnitsPerEm * 8 / 10), Descent = std::min(All.YMin, -UnitsPerEm * 2 / 10);

    TTable Head;
    Head.U32(0x00010000);
    Head.U32(0x00010000);
    Head.U32(0); // checkSumAdjustment, set below
    Head.U32(0x5F0F3CF5);
    Head.U16(0x000B);
    Head.U16(UnitsPerEm);
    Head.Zeros(16); // created, modified
    Head.U16(All.XMin);
    Head.U16(All.YMin);
    Head.U16(All.XMax);
    Head.U16(All.YMax);
    Head.U16(0); // macStyle
    Head.U16(8); // lowestRecPPEM
    Head.U16(2); // fontDirectionHint
    Head.U16(1); // long offsets in loca
    Head.U16(0);

    TTable Hhea;
    Hhea.U32(0x00010000);
    Hhea.U16(Ascent);
    Hhea.U16(Descent);
    Hhea.U16(0);
    Hhea.U16(MaxAdvance);
    Hhea.U16(MinLsb);
    Hhea.U16(MinRsb);
    Hhea.U16(MaxExtent);
    Hhea.U16(1); // caret slope rise
    Hhea.U16(0);
    Hhea.U16(0);
    Hhea.Zeros(8);
    Hhea.U16(0);
    Hhea.U16(Count);

    TTable Maxp;
    Maxp.U32(0x00010000);
    Maxp.U16(Count);
    Maxp.U16(MaxPoints);
    Maxp.U16(MaxContours);
    Maxp.U16(0);
    Maxp.U16(0);
    Maxp.U16(2); // zones
    Maxp.Zeros(16);

    TTable Os2;
    Os2.U16(4);
    Os2.U16(MaxAdvance / 2); // xAvgCharWidth
    Os2.U16(400);
    Os2.U16(5);
    Os2.U16(0); // installable embedding
    for (int i = 0; i < 4; ++i) Os2.U16(UnitsPerEm / 2); // subscript sizes and offsets
    for (int i = 0; i < 4; ++i) Os2.U16(UnitsPerEm / 2); // superscript
    Os2.U16(UnitsPerEm / 20);                             // strikeout size
    Os2.U16(UnitsPerEm / 4);                              // strikeout position
    Os2.U16(0);                                           // family class
    Os2.Zeros(10);                                        // PANOSE
    Os2.Zeros(16);                                        // Unicode ranges
    Os2.Bytes("    ");                                    // vendor
    Os2.U16(0x0040);                                      // regular
    Os2.U16(0xF000);
    Os2.U16(0xF000 + std::min(Count - 1, 0xFFE));
    Os2.U16(Ascent);
    Os2.U16(Descent);
    Os2.U16(0);
    Os2.U16(Ascent);
    Os2.U16(-Descent);
    Os2.U32(0x80000000); // symbol character set
    Os2.U32(0);
    Os2.U16(UnitsPerEm / 2); // x height
    Os2.U16(UnitsPerEm * 7 / 10);
    Os2.U16(0);
    Os2.U16(0);
    Os2.U16(0);

    // Symbol codes 0xF000 + i -> glyph i + 1 in one segment, and the end segment.
    TTable Cmap;
    Cmap.U16(0);
    Cmap.U16(1);
    Cmap.U16(3);
    Cmap.U16(0);
    Cmap.U32(12);
    const int Last = 0xF000 + std::clamp(Count - 2, 0, 0xFFE);
    Cmap.U16(4);
    Cmap.U16(32);
    Cmap.U16(0);
    Cmap.U16(4); // two segments
    Cmap.U16(4);
    Cmap.U16(1);
    Cmap.U16(0);
    Cmap.U16(Last);
    Cmap.U16(0xFFFF);
    Cmap.U16(0);
    Cmap.U16(0xF000);
    Cmap.U16(0xFFFF);
    Cmap.U16((1 - 0xF000) & 0xFFFF);
    Cmap.U16(1);
    Cmap.U16(0);
    Cmap.U16(0);

    TTable Post;
    Post.U32(0x00030000);
    Post.U32(0);
    Post.U16(-UnitsPerEm / 10);
    Post.U16(UnitsPerEm / 20);
    Post.Zeros(20);

    QByteArray Family;
    for (const char C : FamilyName)
        if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-') Family += C;
    if (Family.isEmpty()) Family = "Glyphs";

    // Tables in tag order.
    const std::map<QByteArray, QByteArray> Tables{
        {"OS/2", Os2.Data()},  {"cmap", Cmap.Data()}, {"glyf", Glyf.Data()}, {"head", Head.Data()},
        {"hhea", Hhea.Data()}, {"hmtx", Hmtx.Data()}, {"loca", Loca.Data()}, {"maxp", Maxp.Data()},
        {"name", NameTable(Family.left(60))}, {"post", Post.Data()}};
    const int N = int(Tables.size());
    int Power = 1, Selector = 0;
    while (Power * 2 <= N) {
        Power *= 2;
        ++Selector;
    }
    TTable Font;
    Font.U32(0x00010000);
    Font.U16(N);
    Font.U16(Power * 16);
    Font.U16(Selector);
    Font.U16(N * 16 - Power * 16);
    qsizetype Offset = 12 + 16 * N, HeadOffset = 0;
    QByteArray Body;
    for (const auto& [Tag, Data] : Tables) {
        Font.Bytes(Tag);
        Font.U32(CheckSum(Data));
        Font.U32(quint32(Offset));
        Font.U32(quint32(Data.size()));
        if (Tag == "head") HeadOffset = Offset;
        const QByteArray Padded = Data + QByteArray((4 - Data.size() % 4) % 4, '\0');
        Body += Padded;
        Offset += Padded.size();
    }
    QByteArray Bytes = Font.Data() + Body;
    const quint32 Adjustment = 0xB1B0AFBA - CheckSum(Bytes);
    qToBigEndian(Adjustment, Bytes.data() + HeadOffset + 8);
    return Bytes;
}
