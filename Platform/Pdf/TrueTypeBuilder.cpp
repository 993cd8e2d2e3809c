/*
 * Writes and reads TrueType fonts held as byte arrays. For writing, outlines drawn with MoveTo,
 * LineTo, CubicTo and Close become "glyf" entries; BuildTrueTypeFont gathers them with the metric
 * tables, and AssembleFont lays out the tables and works out the checksums. CompleteTrueTypeFont
 * and WithEmptyGlyph start from an existing font instead: ReadDirectory finds its tables, some are
 * added or replaced, and AssembleFont writes the font anew. For reading, TrueTypeGlyphCharacters
 * turns the character map around into glyph to character, and TrueTypeGlyphPath draws one glyph as
 * a painter path. A font whose directory can't be read comes back unchanged, or gives an empty
 * result.
 */
#include "Platform/Pdf/TrueTypeBuilder.h"

#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

// Big-endian writing into a growing table.
class TTable {
public:
    // Only the low eight bits are kept, so U16 and U8 take signed values as well and write them in
    // two's complement: U16(-200) gives the bytes FF 38.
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

// The sum of the data as big-endian 32-bit words, wrapping at 32 bits, as the table directory
// wants it. Data that ends inside a word counts as if filled up with zeros.
quint32 CheckSum(const QByteArray& Data)
{
    quint32 Sum = 0;
    // The outer % 4 turns a padding of 4 into 0 for data that is already aligned: 5 bytes get 3
    // zeros, 8 bytes get none.
    const QByteArray Padded = Data + QByteArray((4 - Data.size() % 4) % 4, '\0');
    for (qsizetype i = 0; i < Padded.size(); i += 4) Sum += qFromBigEndian<quint32>(Padded.constData() + i);
    return Sum;
}

// The smallest box around the points added. Empty tells a box without points from one at the
// origin, so the zeros it starts with never count as a point.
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
    // Contours of fewer than two points enclose nothing and are left out. With none remaining the
    // entry is empty and Bounds stays as the caller passed it, which BuildTrueTypeFont relies on
    // through B.Empty.
    Points = 0;
    std::vector<TTrueTypeOutline::TContour> Contours;
    for (const auto& C : Outline.Contours())
        if (C.size() >= 2) Contours.push_back(C);
    if (Contours.empty()) return QByteArray();
    // Control points off the curve count too, so the box can be larger than the visible shape but
    // never cuts it.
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
    // Each contour is described by the index of its last point, counted through the whole glyph:
    // contours of 4 and 3 points write 3 and 6.
    for (const auto& C : Contours) {
        Points += int(C.size());
        T.U16(Points - 1);
    }
    T.U16(0); // no instructions
    // Flags and the two axes are gathered apart because the format stores all flags first, then
    // all x steps, then all y steps.
    TTable Flags, Xs, Ys;
    // A step along one axis: none, a byte and its sign in the flag, or two bytes.
    auto Step = [](int Delta, int Short, int SameOrPositive, TTable& Out) {
        // The same flag bit has two meanings: with Short clear it says "no step, no bytes", with
        // Short set it says "positive". On the x axis a step of 0 returns 0x10, +10 writes one
        // byte and returns 0x12, -10 writes the same byte and returns 0x02, and 300 writes two
        // bytes and returns 0.
        if (Delta == 0) return SameOrPositive;
        if (std::abs(Delta) < 256) {
            Out.U8(std::abs(Delta));
            return Short | (Delta > 0 ? SameOrPositive : 0);
        }
        Out.U16(Delta);
        return 0;
    };
    // Steps are taken from the previous point of the glyph, also across contours, so X and Y are
    // not reset between them. The first point is a step from the origin.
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

// The names of a font of family Name (its letters, digits and dashes; Otherwise without any).
QByteArray NameTable(const QByteArray& Name, const QByteArray& Otherwise)
{
    QByteArray Family;
    for (const char C : Name)
        if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-') Family += C;
    // Otherwise is used as given, without the filter above. The cut to 60 characters leaves room
    // for the suffix "-Regular" added below.
    Family = Family.isEmpty() ? Otherwise : Family.left(60);
    const QByteArray Full = Family;
    const std::vector<std::pair<int, QByteArray>> Names{
        {1, Family}, {2, "Regular"}, {3, Family + "-Regular"}, {4, Full}, {6, Family}};
    TTable T, Strings;
    T.U16(0);
    T.U16(int(Names.size()));
    // Where the texts begin: a header of 6 bytes and 12 bytes for each name, so 66 for these five.
    // The offsets in the records count from there.
    T.U16(6 + 12 * int(Names.size()));
    for (const auto& [Id, Text] : Names) {
        // Windows, Unicode BMP, US English; UTF-16 big-endian.
        T.U16(3);
        T.U16(1);
        T.U16(0x0409);
        T.U16(Id);
        T.U16(int(Text.size() * 2));
        T.U16(int(Strings.Size()));
        // The filter left only ASCII, so each character is a single UTF-16 unit, and twice the
        // text's size is its length in bytes.
        for (const char C : Text) Strings.U16(uchar(C));
    }
    T.Bytes(Strings.Data());
    return T.Data();
}

// A cmap of Characters (code point -> glyph) for the Windows platform: a
// format 4 table of the basic plane (encoding Symbol holds the 0xF0xx
// codes of symbol fonts, Unicode the others), and a format 12 table of every
// character when some lie beyond that plane or the format 4 table can't
// hold them all. Runs of characters whose glyphs follow one another are one
// segment each.
QByteArray CmapTable(const std::map<char32_t, quint16>& Characters, bool Symbol)
{
    // Consecutive characters First to Last whose glyphs are consecutive too, starting at Glyph.
    // Both table formats store such runs directly.
    struct TRun {
        char32_t First = 0, Last = 0;
        quint16 Glyph = 0;
    };
    std::vector<TRun> Basic, All;
    for (const auto& [Code, Glyph] : Characters) {
        // Surrogates are not characters, and 0xFFFF is kept for the closing segment of the format
        // 4 table.
        if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF) || Code == 0xFFFF) continue;
        for (std::vector<TRun>* Runs : {&All, Code < 0xFFFF ? &Basic : nullptr}) {
            if (!Runs) continue;
            TRun* Last = Runs->empty() ? nullptr : &Runs->back();
            // The run grows only if both the character and its glyph are the next ones. With 0x41
            // -> 5, 0x42 -> 6 and 0x43 -> 9, the first two share a run and the third starts a new
            // one. This needs the characters in ascending order, which the map gives.
            if (Last && Code == Last->Last + 1 && Glyph == Last->Glyph + (Code - Last->First)) Last->Last = Code;
            else Runs->push_back(TRun{Code, Code, Glyph});
        }
    }
    // A format 4 table stays below 64 KB: 8 bytes a segment.
    constexpr size_t kMostSegments = 8000;
    // As 0xFFFF is skipped, no run reaches across the end of the basic plane, so the run counts
    // differ exactly when some character lies beyond it.
    const bool Long = !Symbol && (Basic.size() != All.size() || Basic.size() > kMostSegments);
    // The segments of the highest characters are dropped here. When Long is set they are still
    // found through the format 12 table, which is written from All.
    if (Basic.size() > kMostSegments) Basic.resize(kMostSegments);

    TTable Short;
    // One more than the runs, for the closing segment 0xFFFF that the format demands.
    const int Segments = int(Basic.size()) + 1;
    int Power = 1, Selector = 0;
    // Finds the largest power of two within the segment count, for the binary search fields of the
    // header. With 5 segments Power is 4 and Selector 2, and the fields become 8, 2 and 2.
    while (Power * 2 <= Segments) {
        Power *= 2;
        ++Selector;
    }
    Short.U16(4);
    // The length in bytes, a 16-bit field. With the most segments it is 16 + 8 * 8001 = 64024,
    // which still fits.
    Short.U16(16 + 8 * Segments);
    Short.U16(0);
    Short.U16(2 * Segments);
    Short.U16(2 * Power);
    Short.U16(Selector);
    Short.U16(2 * Segments - 2 * Power);
    for (const TRun& R : Basic) Short.U16(int(R.Last));
    Short.U16(0xFFFF);
    Short.U16(0);
    for (const TRun& R : Basic) Short.U16(int(R.First));
    Short.U16(0xFFFF);
    // A reader adds this number to the character, modulo 65536, to get the glyph. For a run from
    // 0x41 at glyph 5 it is 0xFFC4, and 0x42 + 0xFFC4 gives 6 in the low 16 bits.
    for (const TRun& R : Basic) Short.U16(int((R.Glyph - R.First) & 0xFFFF));
    // The closing segment's delta: 0xFFFF + 1 wraps to 0, the missing glyph.
    Short.U16(1);
    // Zero range offsets tell the reader that the delta alone gives the glyph, so no glyph array
    // follows.
    for (int i = 0; i < Segments; ++i) Short.U16(0);

    TTable T;
    T.U16(0);
    T.U16(Long ? 2 : 1);
    T.U16(3);
    T.U16(Symbol ? 0 : 1);
    // Offsets count from the start of this table: 4 bytes of header and 8 for each record, so 12
    // with one subtable and 20 with two.
    T.U32(Long ? 20 : 12);
    if (Long) {
        T.U16(3);
        T.U16(10);
        T.U32(quint32(20 + Short.Size()));
    }
    T.Bytes(Short.Data());
    if (Long) {
        T.U16(12);
        T.U16(0);
        T.U32(quint32(16 + 12 * All.size()));
        T.U32(0);
        T.U32(quint32(All.size()));
        for (const TRun& R : All) {
            T.U32(R.First);
            T.U32(R.Last);
            T.U32(R.Glyph);
        }
    }
    return T.Data();
}

// A "post" table without glyph names.
QByteArray PostTable(int UnitsPerEm)
{
    // Version 3 of the table, the one that carries no names. The underline follows from the em:
    // with 1000 units it lies at -100 and is 50 thick.
    TTable Post;
    Post.U32(0x00030000);
    Post.U32(0);
    Post.U16(-UnitsPerEm / 10);
    Post.U16(UnitsPerEm / 20);
    Post.Zeros(20);
    return Post.Data();
}

// An "OS/2" table (version 4) of the metrics given; Symbol for a font of
// symbol codes, else of Latin text.
QByteArray Os2Table(int UnitsPerEm, int AverageWidth, int Ascent, int Descent, int FirstChar, int LastChar, bool Symbol)
{
    // The fields have no tags, so their order and widths are the format; version 4 takes 96 bytes
    // in all.
    TTable Os2;
    Os2.U16(4);
    Os2.U16(AverageWidth); // xAvgCharWidth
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
    Os2.U16(FirstChar);
    Os2.U16(LastChar);
    Os2.U16(Ascent);
    Os2.U16(Descent);
    Os2.U16(0);
    Os2.U16(Ascent);
    // This field counts downwards from the baseline, hence the changed sign: a Descent of -200 is
    // written as 200.
    Os2.U16(-Descent);
    Os2.U32(Symbol ? 0x80000000 : 1); // symbol character set, or Latin 1
    Os2.U32(0);
    Os2.U16(UnitsPerEm / 2); // x height
    Os2.U16(UnitsPerEm * 7 / 10);
    Os2.U16(0);
    Os2.U16(0);
    Os2.U16(0);
    return Os2.Data();
}

// The bytes of a font of Tables (by tag), with its table directory, the
// tables' checksums and the font's checksum adjustment in "head".
QByteArray AssembleFont(const std::map<QByteArray, QByteArray>& Tables)
{
    const int N = int(Tables.size());
    int Power = 1, Selector = 0;
    // The search fields again, here in directory records of 16 bytes. For the ten tables of
    // BuildTrueTypeFont Power is 8 and Selector 3, which writes 128, 3 and 32.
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
    // The first table follows the header and the N records. Offset moves on by padded sizes, so
    // each table starts on four bytes, while the directory states the size without padding.
    qsizetype Offset = 12 + 16 * N, HeadOffset = -1;
    QByteArray Body;
    // The map goes through the tags in byte order, which the directory must have for binary
    // search; capitals come first, so "OS/2" precedes "cmap".
    for (const auto& [Tag, Data] : Tables) {
        QByteArray Bytes = Data;
        // The adjustment is worked out over the whole font with it zero.
        if (Tag == "head" && Bytes.size() >= 12) {
            HeadOffset = Offset;
            qToBigEndian(quint32(0), Bytes.data() + 8);
        }
        Font.Bytes(Tag);
        Font.U32(CheckSum(Bytes));
        Font.U32(quint32(Offset));
        Font.U32(quint32(Bytes.size()));
        const QByteArray Padded = Bytes + QByteArray((4 - Bytes.size() % 4) % 4, '\0');
        Body += Padded;
        Offset += Padded.size();
    }
    QByteArray Bytes = Font.Data() + Body;
    if (HeadOffset >= 0) {
        // Chosen so that the finished font sums to the constant, modulo 2^32. It has to come last,
        // since it depends on every other byte, the directory's checksums included.
        const quint32 Adjustment = 0xB1B0AFBA - CheckSum(Bytes);
        qToBigEndian(Adjustment, Bytes.data() + HeadOffset + 8);
    }
    return Bytes;
}

// Where the tables of a TrueType font lie (offset and length, by tag);
// false when its directory can't be read or a table lies beyond its end.
bool ReadDirectory(const QByteArray& Font, std::map<QByteArray, std::pair<qsizetype, qsizetype>>& Tables)
{
    // These two lambdas don't check their position. The size tests below, for the header and then
    // for all records, must come before the reads they cover.
    auto U16 = [&](qsizetype At) { return int(uchar(Font[At])) << 8 | uchar(Font[At + 1]); };
    auto U32 = [&](qsizetype At) { return quint32(U16(At)) << 16 | quint32(U16(At + 2)); };
    if (Font.size() < 12) return false;
    const quint32 Version = U32(0);
    if (Version != 0x00010000 && Version != 0x74727565) return false; // TrueType outlines, "true"
    const int Count = U16(4);
    if (12 + 16 * qsizetype(Count) > Font.size()) return false;
    for (int i = 0; i < Count; ++i) {
        const qsizetype Record = 12 + 16 * qsizetype(i);
        const qsizetype Offset = U32(Record + 8), Length = U32(Record + 12);
        // Offset is tested first so that the subtraction can't go below zero; comparing Length
        // with the rest avoids adding two numbers from the font.
        if (Offset > Font.size() || Length > Font.size() - Offset) return false;
        // A tag that occurs twice keeps its last place. When a later record fails, the entries
        // made so far remain in Tables, so callers must not use them after false.
        Tables[Font.mid(Record, 4)] = {Offset, Length};
    }
    return true;
}

} // namespace

// Rounds a point to whole units and appends it to the last contour, which must exist; MoveTo
// creates it. A point that is not finite or lies too far out is left out and clears FFits, which
// nothing here sets again.
void TTrueTypeOutline::Add(double X, double Y, bool OnCurve)
{
    // Within 16000 either way, two points differ by 32000 at most, so each step written by
    // GlyphData fits a signed 16-bit number. Infinities and NaN must be caught before lround.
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

// Close comes before the new contour is added because it trims the last one in the list, and
// before FX and FY are set because it moves them.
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
    // After Close the current point is the start of the closed contour, so drawing on without
    // MoveTo begins a new contour there.
    if (!FOpen) MoveTo(FX, FY);
    Add(X, Y, true);
    // The position is kept unrounded, so rounding errors don't build up from one segment to the
    // next.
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
    // For example, an error of 5 units gives the cube root of 50, about 3.7, so 4 parts with an
    // error of 5 / 64, about 0.08, each. The upper limit of 32 bounds the points a single huge
    // curve can add.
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
        // A quadratic with control Q equals the cubic whose controls lie two thirds of the way
        // from each end to Q. Solving their sum for Q gives this line. On a straight part from 0
        // over 10 and 20 to 30 it yields (90 - 30) / 4 = 15, the middle.
        const double Qx = (3 * (C1x + C2x) - (Ax + Bx)) / 4, Qy = (3 * (C1y + C2y) - (Ay + By)) / 4;
        Add(Qx, Qy, false);
        Add(Bx, By, true);
    }
    FX = X3;
    FY = Y3;
}

// Ends the open contour and moves the current point back to its start, in rounded units. Without
// an open contour it does nothing, so calling it twice is harmless.
void TTrueTypeOutline::Close()
{
    if (!FOpen) return;
    FOpen = false;
    TContour& C = FContours.back();
    // The contour closes itself: a last point on the first adds nothing.
    if (C.size() > 1 && C.back().OnCurve && C.back().X == C.front().X && C.back().Y == C.front().Y) C.pop_back();
    // The contour is empty when none of its points fitted; the current point then stays where it
    // was.
    if (!C.empty()) {
        FX = C.front().X;
        FY = C.front().Y;
    }
}

// Glyph g of the font is Glyphs[g], with glyph 0 as the one for missing characters; an empty list
// still gives a font with one empty glyph. One pass writes outlines, offsets and advances side by
// side and gathers the extremes that the header tables need, so those are built after it.
QByteArray BuildTrueTypeFont(const std::vector<TTrueTypeGlyph>& Glyphs, int UnitsPerEm, const QByteArray& FamilyName)
{
    const int Count = std::max<int>(1, int(Glyphs.size()));
    TTable Glyf, Loca, Hmtx;
    TBounds All;
    int MaxPoints = 0, MaxContours = 0, MaxAdvance = 0, MinLsb = INT_MAX, MinRsb = INT_MAX, MaxExtent = INT_MIN;
    for (int g = 0; g < Count; ++g) {
        // Each glyph's start is also the end of the one before, and the offset written after the
        // loop ends the last. A glyph without contours shows as two equal offsets.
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
    // No glyph has an outline, so the three extremes still hold their starting values, which would
    // not fit 16-bit fields.
    if (MinLsb == INT_MAX) MinLsb = MinRsb = MaxExtent = 0;
    // The line is at least 0.8 em high and 0.2 em deep, and grows with the outlines: with 1000
    // units and a top at 950, Ascent is 950.
    const int Ascent = std::max(All.YMax, UnitsPerEm * 8 / 10), Descent = std::min(All.YMin, -UnitsPerEm * 2 / 10);

    // 54 bytes in fixed order. The readers below depend on the units per em at byte 18 and the
    // kind of "loca" offsets at byte 50.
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
    // The number of full records in "hmtx". It equals the glyph count because the loop wrote an
    // advance and a bearing for each glyph.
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

    // Symbol codes 0xF000 + i -> glyph i + 1.
    std::map<char32_t, quint16> Symbols;
    // Glyph 0 gets no code. The limit makes 0xFFFE the last code, for glyph 0xFFF; glyphs after it
    // are in the font but can be reached by number only.
    for (int g = 1; g < Count && g <= 0xFFF; ++g) Symbols[char32_t(0xF000 + g - 1)] = quint16(g);

    return AssembleFont({{"OS/2", Os2Table(UnitsPerEm, MaxAdvance / 2, Ascent, Descent, 0xF000,
                                            0xF000 + std::min(Count - 1, 0xFFE), true)},
                         {"cmap", CmapTable(Symbols, true)},
                         {"glyf", Glyf.Data()},
                         {"head", Head.Data()},
                         {"hhea", Hhea.Data()},
                         {"hmtx", Hmtx.Data()},
                         {"loca", Loca.Data()},
                         {"maxp", Maxp.Data()},
                         {"name", NameTable(FamilyName, "Glyphs")},
                         {"post", PostTable(UnitsPerEm)}});
}

// Adds only those of "cmap", "name", "OS/2" and "post" that are absent; tables already there keep
// their contents. The program comes back unchanged if all four exist, if its directory can't be
// read, or if "head" or "hhea", which supply the metrics, is absent or too short.
QByteArray CompleteTrueTypeFont(const QByteArray& Program, const std::map<char32_t, quint16>& Characters,
                                const QByteArray& FamilyName)
{
    std::map<QByteArray, std::pair<qsizetype, qsizetype>> Directory;
    if (!ReadDirectory(Program, Directory)) return Program;
    const bool Complete = Directory.count("cmap") && Directory.count("name") && Directory.count("OS/2") && Directory.count("post");
    if (Complete || !Directory.count("head") || !Directory.count("hhea")) return Program;
    std::map<QByteArray, QByteArray> Tables;
    for (const auto& [Tag, Place] : Directory) Tables[Tag] = Program.mid(Place.first, Place.second);
    // References into the map stay valid while tables are added below, as a std::map doesn't move
    // its entries.
    const QByteArray &Head = Tables["head"], &Hhea = Tables["hhea"];
    if (Head.size() < 54 || Hhea.size() < 36) return Program;
    auto I16 = [](const QByteArray& Table, int At) { return int(qint16(qFromBigEndian<quint16>(Table.constData() + At))); };
    const int UnitsPerEm = std::max(16, int(qFromBigEndian<quint16>(Head.constData() + 18)));
    const int Ascent = I16(Hhea, 4), Descent = I16(Hhea, 6);
    if (!Tables.count("cmap")) Tables["cmap"] = CmapTable(Characters, false);
    if (!Tables.count("post")) Tables["post"] = PostTable(UnitsPerEm);
    if (!Tables.count("name")) Tables["name"] = NameTable(FamilyName, "Font");
    if (!Tables.count("OS/2")) {
        // The map is sorted, so its ends are the lowest and highest character. The fields have 16
        // bits, so a character such as 0x1F600 is stated as 0xFFFF.
        const int First = Characters.empty() ? 0x20 : int(std::min<char32_t>(Characters.begin()->first, 0xFFFF));
        const int Last = Characters.empty() ? 0x20 : int(std::min<char32_t>(Characters.rbegin()->first, 0xFFFF));
        Tables["OS/2"] = Os2Table(UnitsPerEm, UnitsPerEm / 2, Ascent, Descent, First, Last, false);
    }
    return AssembleFont(Tables);
}

// Finds a glyph that draws nothing and takes no width, or appends one, and gives its number in
// Glyph. The font returned is changed only if a glyph was appended. Glyph 0 means that there is
// none and none could be added, so callers must check it before use.
QByteArray WithEmptyGlyph(const QByteArray& Font, quint16& Glyph)
{
    Glyph = 0;
    std::map<QByteArray, std::pair<qsizetype, qsizetype>> Directory;
    if (!ReadDirectory(Font, Directory)) return Font;
    for (const char* Tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"})
        if (!Directory.count(Tag)) return Font;
    std::map<QByteArray, QByteArray> Tables;
    for (const auto& [Tag, Place] : Directory) Tables[Tag] = Font.mid(Place.first, Place.second);
    const QByteArray &Head = Tables["head"], &Hhea = Tables["hhea"], &Maxp = Tables["maxp"], &Hmtx = Tables["hmtx"],
                     &Loca = Tables["loca"];
    // Reads past the end of a table give 0, so a short table can't lead outside it.
    auto U16 = [](const QByteArray& T, qsizetype At) { return At + 2 <= T.size() ? quint32(qFromBigEndian<quint16>(T.constData() + At)) : 0u; };
    auto U32 = [&](const QByteArray& T, qsizetype At) { return U16(T, At) << 16 | U16(T, At + 2); };
    if (Head.size() < 54 || Hhea.size() < 36 || Maxp.size() < 6) return Font;
    const quint32 Count = U16(Maxp, 4), Metrics = U16(Hhea, 34);
    const bool Long = U16(Head, 50) != 0;
    const qsizetype Entry = Long ? 4 : 2;
    // At least one full metric record is needed for Advance, and "loca" needs one entry more than
    // there are glyphs. The "hmtx" size is that of Metrics full records followed by bare bearings
    // for the other glyphs.
    if (Count == 0 || Metrics == 0 || Metrics > Count || Loca.size() < qsizetype(Count + 1) * Entry
        || Hmtx.size() < qsizetype(Metrics) * 4 + qsizetype(Count - Metrics) * 2)
        return Font;
    // Short entries hold half the offset, so they are doubled here and halved again when written.
    auto Offset = [&](quint32 G) { return Long ? U32(Loca, 4 * qsizetype(G)) : 2 * U16(Loca, 2 * qsizetype(G)); };
    // Glyphs past the last metric have its advance.
    auto Advance = [&](quint32 G) { return U16(Hmtx, 4 * qsizetype(std::min(G, Metrics - 1))); };
    auto Bearing = [&](quint32 G) {
        // With 3 full records, the bearing of glyph 5 lies at byte 4 * 3 + 2 * 2 = 16, and its
        // advance comes from record 2.
        return G < Metrics ? U16(Hmtx, 4 * qsizetype(G) + 2) : U16(Hmtx, 4 * qsizetype(Metrics) + 2 * qsizetype(G - Metrics));
    };
    // Starts at 1, as glyph 0 stands for missing characters and is also the answer for failure.
    for (quint32 G = 1; G < Count; ++G) {
        if (Offset(G) == Offset(G + 1) && Advance(G) == 0) {
            Glyph = quint16(G);
            return Font;
        }
    }
    // Glyph variations count the glyphs too.
    if (Count >= 0xFFFF || Tables.count("gvar")) return Font;
    TTable NewLoca, NewHmtx;
    // Cut to the entries in use, so that the one appended lands right after them even if the table
    // is longer. Repeating the end offset makes the new glyph empty, and "glyf" stays as it is.
    NewLoca.Bytes(Loca.left(qsizetype(Count + 1) * Entry));
    if (Long) NewLoca.U32(Offset(Count));
    else NewLoca.U16(int(Offset(Count) / 2));
    // Every glyph gets a full record, also those that shared the last advance. Otherwise the new
    // glyph would have to share it too and could not have an advance of zero.
    for (quint32 G = 0; G < Count; ++G) {
        NewHmtx.U16(int(Advance(G)));
        NewHmtx.U16(int(Bearing(G)));
    }
    NewHmtx.Zeros(4);
    QByteArray NewMaxp = Maxp, NewHhea = Hhea;
    qToBigEndian(quint16(Count + 1), NewMaxp.data() + 4);
    qToBigEndian(quint16(Count + 1), NewHhea.data() + 34);
    const int UnitsPerEm = std::max(16, int(U16(Head, 18)));
    // From here on Loca, Hmtx, Maxp and Hhea refer to the new tables, so all that is read from the
    // old ones must be read before.
    Tables["loca"] = NewLoca.Data();
    Tables["hmtx"] = NewHmtx.Data();
    Tables["maxp"] = NewMaxp;
    Tables["hhea"] = NewHhea;
    // These optional tables are dropped rather than extended: device widths, linearity thresholds
    // and vertical metrics hold entries by glyph and would no longer match the new count.
    for (const char* Tag : {"hdmx", "LTSH", "vhea", "vmtx", "VORG"}) Tables.erase(Tag);
    // Version 2 lists a name for each glyph, so it would be one short; the version without names
    // takes its place.
    if (Tables.count("post") && U32(Tables["post"], 0) == 0x00020000) Tables["post"] = PostTable(UnitsPerEm);
    Glyph = quint16(Count);
    return AssembleFont(Tables);
}

// Turns the font's character map around. Where several characters share a glyph the lowest code
// wins, whatever order the map is read in. Glyph 0 is left out, as it stands for missing
// characters. Without a usable Unicode subtable the result is empty.
std::unordered_map<quint16, char32_t> TrueTypeGlyphCharacters(const QByteArray& Font)
{
    std::unordered_map<quint16, char32_t> Characters;
    std::map<QByteArray, std::pair<qsizetype, qsizetype>> Directory;
    if (!ReadDirectory(Font, Directory) || !Directory.count("cmap")) return Characters;
    const auto [Start, Length] = Directory["cmap"];
    const QByteArray Cmap = Font.mid(Start, Length);
    const qsizetype Size = Cmap.size();
    // Positions come from the font itself, so each read is checked; past the end it gives 0.
    auto U16 = [&](qsizetype At) { return At >= 0 && At + 2 <= Size ? quint32(uchar(Cmap[At])) << 8 | uchar(Cmap[At + 1]) : 0u; };
    auto U32 = [&](qsizetype At) { return U16(At) << 16 | U16(At + 2); };
    auto Add = [&](char32_t Code, quint32 Glyph) {
        if (Glyph == 0 || Glyph > 0xFFFF) return;
        const auto It = Characters.find(quint16(Glyph));
        if (It == Characters.end() || Code < It->second) Characters[quint16(Glyph)] = Code;
    };
    // The subtable of every character (format 12) before that of the basic
    // plane (format 4); Unicode encodings only.
    qsizetype Long = -1, Short = -1;
    const quint32 Count = U16(2);
    for (quint32 i = 0; i < Count; ++i) {
        const qsizetype Record = 4 + 8 * qsizetype(i);
        const quint32 Platform = U16(Record), Encoding = U16(Record + 2), Offset = U32(Record + 4);
        if (!(Platform == 0 || (Platform == 3 && (Encoding == 1 || Encoding == 10)))) continue;
        const quint32 Format = U16(Offset);
        if (Format == 12 && Long < 0) Long = Offset;
        else if (Format == 4 && Short < 0) Short = Offset;
    }
    if (Long >= 0) {
        // Groups of characters that map to consecutive glyphs; at most the
        // code points there are.
        const quint32 Groups = std::min<quint32>(U32(Long + 12), quint32((Size - Long) / 12));
        quint64 Mapped = 0;
        for (quint32 g = 0; g < Groups; ++g) {
            const qsizetype At = Long + 16 + 12 * qsizetype(g);
            // Last is limited to the highest code point, which also keeps ++C from wrapping round
            // and never ending. Mapped counts over all groups, so overlapping ones can't multiply
            // the work.
            const quint32 First = U32(At), Last = std::min<quint32>(U32(At + 4), 0x10FFFF), Glyph = U32(At + 8);
            for (quint32 C = First; C <= Last && Mapped < 0x110000; ++C, ++Mapped) Add(C, Glyph + (C - First));
        }
    } else if (Short >= 0) {
        const quint32 Segments = U16(Short + 6) / 2;
        // Four arrays of 16-bit numbers follow the header of 14 bytes; the extra 2 skips the
        // padding between the ends and the starts.
        const qsizetype Ends = Short + 14, Starts = Ends + 2 * Segments + 2, Deltas = Starts + 2 * Segments,
                        Ranges = Deltas + 2 * Segments;
        // Segments that overlap are read no further than the plane's size.
        quint32 Mapped = 0;
        for (quint32 i = 0; i < Segments; ++i) {
            const quint32 Last = U16(Ends + 2 * i), First = U16(Starts + 2 * i), Delta = U16(Deltas + 2 * i),
                          Range = U16(Ranges + 2 * i);
            // 0xFFFF is left out, as it belongs to the closing segment only.
            for (quint32 C = First; C <= Last && C < 0xFFFF && Mapped < 0x10000; ++C, ++Mapped) {
                quint32 Glyph = 0;
                if (Range == 0) {
                    Glyph = (C + Delta) & 0xFFFF;
                } else {
                    // The range offset counts from its own place in the array. For segment 1 with
                    // offset 4, the third character is read at Ranges + 2 + 4 + 4. A 0 found there
                    // means no glyph, so the delta must not be added to it.
                    Glyph = U16(Ranges + 2 * i + Range + 2 * (C - First));
                    if (Glyph != 0) Glyph = (Glyph + Delta) & 0xFFFF;
                }
                Add(C, Glyph);
            }
        }
    }
    return Characters;
}

namespace {

// Reads glyph outlines of one font; every read is checked against the font's end.
class TGlyphReader {
public:
    // Keeps a reference to Font, which must outlive the reader. FValid stays false if a needed
    // table is absent or the units per em are 0, and then Add draws nothing.
    explicit TGlyphReader(const QByteArray& Font) : FFont(Font)
    {
        std::map<QByteArray, std::pair<qsizetype, qsizetype>> Directory;
        if (!ReadDirectory(Font, Directory) || !Directory.count("head") || !Directory.count("loca") || !Directory.count("glyf")
            || !Directory.count("maxp"))
            return;
        const qsizetype Head = Directory["head"].first;
        FUnitsPerEm = int(U16(Head + 18));
        FLongOffsets = I16(Head + 50) != 0;
        FGlyphs = int(U16(Directory["maxp"].first + 4));
        std::tie(FLoca, FLocaLength) = Directory["loca"];
        std::tie(FGlyf, FGlyfLength) = Directory["glyf"];
        FValid = FUnitsPerEm > 0;
    }

    int UnitsPerEm() const { return FValid ? FUnitsPerEm : 0; }

    // Adds the outline of Glyph, through M, to Path; components nest at most Depth deep.
    void Add(quint16 Glyph, const QTransform& M, QPainterPath& Path, int Depth = 0) const
    {
        // Depth is the level reached, 0 for the glyph asked for. The limit ends glyphs that
        // contain themselves, directly or through others.
        if (!FValid || Glyph >= FGlyphs || Depth > 8) return;
        const qsizetype Entry = FLongOffsets ? 4 : 2;
        // Both the glyph's own entry and the next one, which gives its end, must lie in the table.
        if ((qsizetype(Glyph) + 2) * Entry > FLocaLength) return;
        auto Offset = [&](qsizetype i) { return FLongOffsets ? qsizetype(U32(FLoca + 4 * i)) : 2 * qsizetype(U16(FLoca + 2 * i)); };
        const qsizetype Start = Offset(Glyph), End = Offset(Glyph + 1);
        // Equal offsets are a glyph without outline, such as a space. Anything drawn has at least
        // the 10 bytes of contour count and bounding box.
        if (End <= Start || End > FGlyfLength || End - Start < 10) return;
        const qsizetype At = FGlyf + Start, Limit = FGlyf + End;
        const int Contours = I16(At);
        // A negative contour count marks a glyph put together from others.
        if (Contours >= 0) AddSimple(At, Limit, Contours, M, Path);
        else AddComposite(At + 10, Limit, M, Path, Depth);
    }

private:
    // All other reads go through here, so a position outside the font gives 0 instead of a read
    // out of range.
    quint32 U8(qsizetype At) const { return At >= 0 && At < FFont.size() ? uchar(FFont[At]) : 0; }
    quint32 U16(qsizetype At) const { return U8(At) << 8 | U8(At + 1); }
    quint32 U32(qsizetype At) const { return U16(At) << 16 | U16(At + 2); }
    int I16(qsizetype At) const { return int(qint16(quint16(U16(At)))); }

    void AddSimple(qsizetype At, qsizetype Limit, int Contours, const QTransform& M, QPainterPath& Path) const
    {
        if (Contours == 0) return;
        std::vector<int> Ends;
        for (int c = 0; c < Contours; ++c) Ends.push_back(int(U16(At + 10 + 2 * c)));
        // The ends are indices through the whole glyph, so the last one gives the number of
        // points: ends 3 and 6 mean 7 points.
        const int Points = Ends.back() + 1;
        qsizetype P = At + 10 + 2 * Contours;
        P += 2 + qsizetype(U16(P));  // instructions
        // A point takes at least a byte of flags: no more points than bytes left.
        if (P >= Limit || Points > Limit - P) return;
        std::vector<quint8> Flags;
        Flags.reserve(size_t(Points));
        while (int(Flags.size()) < Points && P < Limit) {
            const quint8 F = quint8(U8(P++));
            Flags.push_back(F);
            // With this bit set, the next byte says how many more points have the same flag. The
            // count is cut at Points.
            if (F & 0x08) {
                for (quint32 r = U8(P++); r > 0 && int(Flags.size()) < Points; --r) Flags.push_back(F);
            }
        }
        if (int(Flags.size()) < Points) return;
        std::vector<QPointF> Coords(static_cast<size_t>(Points));
        // All x steps come before all y steps, so P runs on from the first pass into the second,
        // while V starts again at 0.
        for (const bool X : {true, false}) {
            const quint8 Short = X ? 0x02 : 0x04, Same = X ? 0x10 : 0x20;
            int V = 0;
            for (int i = 0; i < Points; ++i) {
                const quint8 F = Flags[size_t(i)];
                // The reverse of the steps written by GlyphData: flag 0x12 with byte 10 moves x by
                // +10, flag 0x02 with the same byte by -10, flag 0x10 alone leaves x as it was,
                // and with neither bit a signed 16-bit step follows.
                if (F & Short) {
                    const int D = int(U8(P++));
                    V += (F & Same) ? D : -D;
                } else if (!(F & Same)) {
                    V += I16(P);
                    P += 2;
                }
                if (X) Coords[size_t(i)].setX(V);
                else Coords[size_t(i)].setY(V);
            }
        }
        // Tested before anything is drawn, so a glyph whose coordinates run past its end adds
        // nothing to Path.
        if (P > Limit) return;
        int First = 0;
        for (const int Last : Ends) {
            // The ends must rise and stay among the points, or AddContour would index outside the
            // arrays. Contours before a bad end remain drawn.
            if (Last < First || Last >= Points) return;
            AddContour(Coords, Flags, First, Last, M, Path);
            First = Last + 1;
        }
    }

    // One closed contour of on- and off-curve points (quadratic curves made cubic).
    static void AddContour(const std::vector<QPointF>& Coords, const std::vector<quint8>& Flags, int First, int Last,
                           const QTransform& M, QPainterPath& Path)
    {
        const int N = Last - First + 1;
        // Indices wrap round the contour, so the points after the last are the first ones again.
        auto Point = [&](int i) { return Coords[size_t(First + (i % N + N) % N)]; };
        auto On = [&](int i) { return (Flags[size_t(First + (i % N + N) % N)] & 0x01) != 0; };
        // Start on the curve: at an on-curve point, else between the first two.
        int Start = 0;
        while (Start < N && !On(Start)) ++Start;
        // Between two control points in a row the curve passes through their middle, so without
        // any on-curve point that middle is a true point of the contour.
        QPointF Current = Start < N ? Point(Start) : (Point(0) + Point(1)) / 2;
        if (Start == N) Start = 0;
        Path.moveTo(M.map(Current));
        // N steps lead from the point after the start back to the start. In a contour of control
        // points only, the start lies between points 0 and 1, so controls 1, 2 and on to 0 are
        // used in turn and the last curve ends at the start.
        for (int k = 1; k <= N; ++k) {
            const int i = Start + k;
            if (On(i)) {
                Current = Point(i);
                Path.lineTo(M.map(Current));
                continue;
            }
            const QPointF Control = Point(i);
            const QPointF To = On(i + 1) ? Point(i + 1) : (Control + Point(i + 1)) / 2;
            // That on-curve point is already the end of this curve; taking it again would add a
            // line of no length.
            if (On(i + 1)) ++k;
            // The exact cubic for a quadratic has its controls two thirds of the way from each end
            // to Control: ends 0 and 60 with control 30 give 20 and 40. Mapping the points is
            // enough, as an affine M maps the whole curve with them.
            Path.cubicTo(M.map(Current + (Control - Current) * 2 / 3), M.map(To + (Control - To) * 2 / 3), M.map(To));
            Current = To;
        }
        Path.closeSubpath();
    }

    void AddComposite(qsizetype P, qsizetype Limit, const QTransform& M, QPainterPath& Path, int Depth) const
    {
        // Each record is flags, a glyph number, two arguments and an optional scale whose size
        // depends on the flags. P must move past exactly those bytes to reach the next record.
        for (int Component = 0; Component < 64 && P + 4 <= Limit; ++Component) {
            const quint32 Flags = U16(P), Glyph = U16(P + 2);
            P += 4;
            double Dx = 0, Dy = 0;
            if (Flags & 0x0001) {
                Dx = I16(P);
                Dy = I16(P + 2);
                P += 4;
            } else {
                Dx = qint8(U8(P));
                Dy = qint8(U8(P + 1));
                P += 2;
            }
            if (!(Flags & 0x0002)) Dx = Dy = 0;  // points matched, not offsets
            // Signed numbers with 14 binary places: 0x4000 is 1, 0x2000 is 0.5 and 0xC000 is -1.
            auto F2Dot14 = [&](qsizetype At) { return I16(At) / 16384.0; };
            double A = 1, B = 0, C = 0, D = 1;
            if (Flags & 0x0008) {
                A = D = F2Dot14(P);
                P += 2;
            } else if (Flags & 0x0040) {
                A = F2Dot14(P);
                D = F2Dot14(P + 2);
                P += 4;
            } else if (Flags & 0x0080) {
                A = F2Dot14(P);
                B = F2Dot14(P + 2);
                C = F2Dot14(P + 4);
                D = F2Dot14(P + 6);
                P += 8;
            }
            if (P > Limit) return;
            // In Qt's order the left matrix applies first: the component is scaled and shifted
            // within its parent, then goes through the parent's M. Add handles components that are
            // composite themselves, one level deeper.
            Add(quint16(Glyph), QTransform(A, B, C, D, Dx, Dy) * M, Path, Depth + 1);
            if (!(Flags & 0x0020)) return;  // no more components
        }
    }

    // A reference, not a copy; see the constructor for how long it has to live.
    const QByteArray& FFont;
    bool FValid = false, FLongOffsets = false;
    int FUnitsPerEm = 0;
    quint32 FGlyphs = 0;
    qsizetype FLoca = 0, FLocaLength = 0, FGlyf = 0, FGlyfLength = 0;
};

} // namespace

// The glyph's outline in ems, with y upwards as in the font: x = 500 in a font of 1000 units
// becomes 0.5. The path is empty for a font or glyph that can't be read, and also for a glyph
// without contours.
QPainterPath TrueTypeGlyphPath(const QByteArray& Font, quint16 Glyph)
{
    const TGlyphReader Reader(Font);
    QPainterPath Path;
    // TrueType fills by winding number, so overlapping contours of the same direction stay filled;
    // the odd-even rule, Qt's default, would leave holes there.
    Path.setFillRule(Qt::WindingFill);
    if (Reader.UnitsPerEm() <= 0) return Path;
    const double S = 1.0 / Reader.UnitsPerEm();
    Reader.Add(Glyph, QTransform::fromScale(S, S), Path);
    return Path;
}
