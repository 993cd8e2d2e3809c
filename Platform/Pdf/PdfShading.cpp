/*
 * Turns the axial and radial shadings of a PDF into XPS gradient brushes. ReadPdfGradient checks
 * the shading's dictionary and evaluates its colour functions into a list of stops in a
 * TPdfGradient; XpsGradientBrush then maps that gradient to the page and writes the brush's
 * markup, with a clip path for what the brush alone can't limit. Whatever a brush can't show
 * raises EXpsInexpressible instead of being drawn approximately, and this can happen in either
 * step.
 */
#include "Platform/Pdf/PdfShading.h"

#include "Platform/Pdf/PdfColorSpace.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Stops of a gradient whose colours are not linear in its parameter.
constexpr int kSampledStops = 64;
// Functions within functions, at most.
constexpr int kMaxDepth = 8;

std::vector<double> Numbers(QPDFObjectHandle Array)
{
    // An entry that is no number becomes 0 so that the ones after it keep their places. A missing
    // or wrong key gives an empty list, which callers replace by a default or refuse.
    std::vector<double> Out;
    if (!Array.isArray()) return Out;
    for (int i = 0; i < Array.getArrayNItems(); ++i) {
        QPDFObjectHandle V = Array.getArrayItem(i);
        Out.push_back(V.isNumber() ? V.getNumericValue() : 0);
    }
    return Out;
}

// A function of one input, as shadings use them.
class TFunction {
public:
    TFunction(QPDFObjectHandle F, int Depth)
    {
        // The shading's own functions have depth 0, so depth 8 is still read and depth 9 refused.
        // This also ends the recursion when a function names itself among its parts.
        if (Depth > kMaxDepth) throw EXpsInexpressible(QStringLiteral("a shading of functions within functions"));
        QPDFObjectHandle Dict = F.isStream() ? F.getDict() : F;
        if (!Dict.isDictionary()) throw EXpsInexpressible(QStringLiteral("a shading without a function"));
        // Without a whole number for its type the function gets -1, which the switch below
        // refuses.
        FType = Dict.getKey("/FunctionType").isInteger() ? Dict.getKey("/FunctionType").getIntValueAsInt() : -1;
        FDomain = Numbers(Dict.getKey("/Domain"));
        if (FDomain.size() < 2) FDomain = {0, 1};
        FRange = Numbers(Dict.getKey("/Range"));
        switch (FType) {
        case 0: ReadSampled(F, Dict); break;
        case 2: {
            FC0 = Numbers(Dict.getKey("/C0"));
            FC1 = Numbers(Dict.getKey("/C1"));
            if (FC0.empty()) FC0 = {0};
            if (FC1.empty()) FC1 = {1};
            // Eval walks both lists with one index, so they must be of one length.
            if (FC1.size() != FC0.size()) throw EXpsInexpressible(QStringLiteral("a shading of a broken function"));
            QPDFObjectHandle N = Dict.getKey("/N");
            FN = N.isNumber() ? N.getNumericValue() : 1;
            FOutputs = int(FC0.size());
            break;
        }
        case 3: {
            QPDFObjectHandle Parts = Dict.getKey("/Functions");
            if (!Parts.isArray() || Parts.getArrayNItems() == 0)
                throw EXpsInexpressible(QStringLiteral("a shading of a broken function"));
            for (int i = 0; i < Parts.getArrayNItems(); ++i)
                FParts.push_back(std::make_shared<TFunction>(Parts.getArrayItem(i), Depth + 1));
            FBounds = Numbers(Dict.getKey("/Bounds"));
            FEncode = Numbers(Dict.getKey("/Encode"));
            // Three parts need two bounds between them and six encode numbers, a pair for each
            // part. Eval indexes both lists without checking again.
            if (FBounds.size() + 1 != FParts.size() || FEncode.size() < 2 * FParts.size())
                throw EXpsInexpressible(QStringLiteral("a shading of a broken function"));
            // The first part sets the number of outputs; Eval cuts or pads with zeros the results
            // of the others to match.
            FOutputs = FParts.front()->Outputs();
            break;
        }
        default: throw EXpsInexpressible(QStringLiteral("a shading of a function of type %1").arg(FType));
        }
        // Linear in its input: two stops say it all.
        FLinear = FType == 2 && FN == 1;
    }

    int Outputs() const { return FOutputs; }
    bool Linear() const { return FLinear; }

    std::vector<double> Eval(double X) const
    {
        // Input outside the domain takes the value at its nearer end.
        X = std::clamp(X, FDomain[0], FDomain[1]);
        std::vector<double> Out(size_t(FOutputs), 0.0);
        switch (FType) {
        case 0: {
            const double Span = FDomain[1] - FDomain[0];
            // Maps X from the domain to a place among the samples. With domain 0 to 1, five
            // samples and encode 0 to 4, X = 0.6 gives E = 2.4: sample 2 and, below, 0.4 of the
            // way to sample 3.
            double E = FEncode[0] + (Span != 0 ? (X - FDomain[0]) / Span : 0) * (FEncode[1] - FEncode[0]);
            E = std::clamp(E, 0.0, double(FSize - 1));
            // Stops one short of the last sample so that I + 1 exists: of five samples, E = 4
            // gives I = 3 and F = 1, which is the last sample itself. A single sample is used
            // alone.
            const int I = std::min(int(E), FSize - 2 < 0 ? 0 : FSize - 2);
            const double F = FSize > 1 ? E - I : 0;
            const double Max = std::ldexp(1.0, FBits) - 1;
            for (int j = 0; j < FOutputs; ++j) {
                const double A = FSamples[size_t(I * FOutputs + j)];
                const double B = FSize > 1 ? FSamples[size_t((I + 1) * FOutputs + j)] : A;
                const double S = A + (B - A) * F;
                // S / Max brings the raw sample to 0 to 1 (Max is 255 for 8 bits), and the decode
                // pair of this output stretches that to its real range.
                Out[size_t(j)] = FDecode[size_t(2 * j)] + S / Max * (FDecode[size_t(2 * j + 1)] - FDecode[size_t(2 * j)]);
            }
            break;
        }
        case 2: {
            // With C0 = 0.2, C1 = 1 and N = 2, X = 0.5 gives 0.2 + 0.25 * 0.8 = 0.4.
            const double P = std::pow(X, FN);
            for (int j = 0; j < FOutputs; ++j) Out[size_t(j)] = FC0[size_t(j)] + P * (FC1[size_t(j)] - FC0[size_t(j)]);
            break;
        }
        case 3: {
            // Finds the part X falls in; a value on a bound belongs to the part after it. With
            // bounds 0.3 and 0.7, X = 0.4 is in part 1, a quarter of the way through, and an
            // encode pair of 1 and 0 hands that part 0.75.
            size_t k = 0;
            while (k < FBounds.size() && X >= FBounds[k]) ++k;
            const double Low = k == 0 ? FDomain[0] : FBounds[k - 1];
            const double High = k == FBounds.size() ? FDomain[1] : FBounds[k];
            // A part of no width, between two equal bounds, would divide by zero; it is evaluated
            // at its start.
            const double T = High > Low ? (X - Low) / (High - Low) : 0;
            Out = FParts[k]->Eval(FEncode[2 * k] + T * (FEncode[2 * k + 1] - FEncode[2 * k]));
            Out.resize(size_t(FOutputs), 0.0);
            break;
        }
        }
        // Range is optional except for sampled functions; without it the loop does nothing and the
        // values stay as computed.
        for (size_t j = 0; 2 * j + 1 < FRange.size() && j < Out.size(); ++j)
            Out[j] = std::clamp(Out[j], FRange[2 * j], FRange[2 * j + 1]);
        return Out;
    }

private:
    void ReadSampled(QPDFObjectHandle F, QPDFObjectHandle Dict)
    {
        // One size means one input, the only kind read here. The outputs are counted from the
        // range, a pair for each, so FRange must be read before this is called.
        const std::vector<double> Size = Numbers(Dict.getKey("/Size"));
        FBits = Dict.getKey("/BitsPerSample").isInteger() ? Dict.getKey("/BitsPerSample").getIntValueAsInt() : 0;
        FOutputs = int(FRange.size() / 2);
        // These limits bound the table to 65536 * 8 values, and a sample of up to 32 bits fits
        // both quint64 and double exactly.
        if (!F.isStream() || Size.size() != 1 || Size[0] < 1 || Size[0] > 65536 || FOutputs < 1 || FOutputs > 8
            || (FBits != 1 && FBits != 2 && FBits != 4 && FBits != 8 && FBits != 12 && FBits != 16 && FBits != 24 && FBits != 32))
            throw EXpsInexpressible(QStringLiteral("a shading of a sampled function it can't read"));
        FSize = int(Size[0]);
        FEncode = Numbers(Dict.getKey("/Encode"));
        // By default the domain spans the whole table, from the first sample to the last.
        if (FEncode.size() < 2) FEncode = {0, double(FSize - 1)};
        FDecode = Numbers(Dict.getKey("/Decode"));
        if (FDecode.size() < FRange.size()) FDecode = FRange;
        const std::shared_ptr<Buffer> Data = F.getStreamData(qpdf_dl_generalized);
        const unsigned char* Bytes = Data->getBuffer();
        const size_t Length = Data->getSize();
        const size_t Count = size_t(FSize) * size_t(FOutputs);
        FSamples.reserve(Count);
        // Samples are packed without gaps, highest bit first, so one may begin inside a byte: at
        // 12 bits the bytes AB CD EF hold ABC and DEF. Bits past the end of the data read as 0, so
        // a short stream still fills the table.
        size_t Bit = 0;
        for (size_t i = 0; i < Count; ++i) {
            quint64 V = 0;
            for (int b = 0; b < FBits; ++b, ++Bit) {
                const size_t Byte = Bit / 8;
                const int On = Byte < Length ? (Bytes[Byte] >> (7 - Bit % 8)) & 1 : 0;
                V = V << 1 | quint64(On);
            }
            FSamples.push_back(double(V));
        }
    }

    int FType = -1;
    int FOutputs = 1;
    bool FLinear = false;
    std::vector<double> FDomain, FRange;
    std::vector<double> FC0, FC1;
    double FN = 1;
    std::vector<std::shared_ptr<TFunction>> FParts;
    std::vector<double> FBounds, FEncode, FDecode;
    int FSize = 0, FBits = 0;
    // Raw whole numbers, not yet scaled: output j of sample i is at i * FOutputs + j.
    std::vector<double> FSamples;
};

QByteArray Point(const QPointF& P)
{
    return XpsNumber(P.x()) + ',' + XpsNumber(P.y());
}

// A polygon of points in page coordinates, as clip geometry.
QByteArray Polygon(const std::vector<QPointF>& Points)
{
    TXpsGeometry G;
    for (size_t i = 0; i < Points.size(); ++i) {
        if (i == 0) G.MoveTo(Points[i]);
        else G.LineTo(Points[i]);
    }
    G.Close();
    // The data begins with three characters that callers cut off before using it as a clip.
    return G.Data(true);
}

// The convex polygon Subject cut to the half plane left of the edge A-B
// (for a polygon going round anticlockwise), one step of clipping a
// polygon by a convex one.
std::vector<QPointF> CutBy(const std::vector<QPointF>& Subject, const QPointF& A, const QPointF& B)
{
    // Positive left of the edge, zero on its line, negative to the right: for A (0,0) and B
    // (10,0), the point (3,2) gives 20.
    auto Side = [&](const QPointF& P) { return (B.x() - A.x()) * (P.y() - A.y()) - (B.y() - A.y()) * (P.x() - A.x()); };
    std::vector<QPointF> Out;
    for (size_t i = 0; i < Subject.size(); ++i) {
        const QPointF& P = Subject[i];
        const QPointF& Q = Subject[(i + 1) % Subject.size()];
        const double Sp = Side(P), Sq = Side(Q);
        if (Sp >= 0) Out.push_back(P);
        // The side P-Q crosses the line here, so the crossing becomes a corner: values of 20 and
        // -20 put it halfway. As the two lie on different sides, Sp - Sq can't be zero.
        if ((Sp >= 0) != (Sq >= 0)) Out.push_back(P + (Q - P) * (Sp / (Sp - Sq)));
    }
    return Out;
}

// A circle as four cubic curves, mapped to the page.
QByteArray Circle(const QPointF& C, double R, const QTransform& ToPage)
{
    // The usual distance of the control points for a quarter circle drawn as one cubic: about 55.2
    // for a radius of 100. Since the points themselves are mapped, a transform that stretches or
    // slants gives the right ellipse.
    const double K = 0.5522847498 * R;
    TXpsGeometry G;
    const QPointF E(C.x() + R, C.y()), N(C.x(), C.y() + R), W(C.x() - R, C.y()), S(C.x(), C.y() - R);
    G.MoveTo(ToPage.map(E));
    G.CubicTo(ToPage.map(E + QPointF(0, K)), ToPage.map(N + QPointF(K, 0)), ToPage.map(N));
    G.CubicTo(ToPage.map(N - QPointF(K, 0)), ToPage.map(W + QPointF(0, K)), ToPage.map(W));
    G.CubicTo(ToPage.map(W - QPointF(0, K)), ToPage.map(S - QPointF(K, 0)), ToPage.map(S));
    G.CubicTo(ToPage.map(S + QPointF(K, 0)), ToPage.map(E - QPointF(0, K)), ToPage.map(E));
    G.Close();
    // Without its first three characters, the path can be joined to another one in the same clip.
    return G.Data(true).mid(3);
}

} // namespace

TPdfGradient ReadPdfGradient(QPDFObjectHandle Shading, QPDFObjectHandle Resources)
{
    QPDFObjectHandle Dict = Shading.isStream() ? Shading.getDict() : Shading;
    if (!Dict.isDictionary()) throw EXpsInexpressible(QStringLiteral("a shading that is no dictionary"));
    const int Type = Dict.getKey("/ShadingType").isInteger() ? Dict.getKey("/ShadingType").getIntValueAsInt() : 0;
    if (Type != 2 && Type != 3) throw EXpsInexpressible(QStringLiteral("a shading of type %1").arg(Type));
    const TPdfColorSpace Space = TPdfColorSpace::Read(Dict.getKey("/ColorSpace"), Resources);
    if (Space.Kind() != TPdfColorSpace::Gray && Space.Kind() != TPdfColorSpace::Rgb && Space.Kind() != TPdfColorSpace::Cmyk)
        throw EXpsInexpressible(QStringLiteral("a shading in the colour space %1").arg(Space.Name()));
    TPdfGradient G;
    G.Radial = Type == 3;
    const std::vector<double> C = Numbers(Dict.getKey("/Coords"));
    // Radial coordinates are x, y and radius of the start circle, then of the end circle; axial
    // ones are the two end points.
    if (C.size() != (G.Radial ? 6u : 4u)) throw EXpsInexpressible(QStringLiteral("a shading without its coordinates"));
    if (G.Radial) {
        G.Start = QPointF(C[0], C[1]);
        G.StartRadius = C[2];
        G.End = QPointF(C[3], C[4]);
        G.EndRadius = C[5];
        // What a radial brush can show: from a point, or between circles of one centre.
        const bool Concentric = std::abs(C[0] - C[3]) < 1e-9 && std::abs(C[1] - C[4]) < 1e-9;
        const double Reach = std::hypot(C[3] - C[0], C[4] - C[1]);
        // A start point must lie inside the end circle: from (0,0) to a circle round (3,4) the
        // reach is 5, so radius 5 is refused and 6 accepted. Shadings that shrink towards their
        // end are refused as well.
        if (C[5] <= 0 || C[2] < 0 || C[2] > C[5] || (C[2] > 0 && !Concentric) || (C[2] == 0 && Reach >= C[5]))
            throw EXpsInexpressible(QStringLiteral("a radial shading of those circles"));
    } else {
        G.Start = QPointF(C[0], C[1]);
        G.End = QPointF(C[2], C[3]);
        if (std::hypot(C[2] - C[0], C[3] - C[1]) < 1e-9) throw EXpsInexpressible(QStringLiteral("a shading without an axis"));
    }
    std::vector<double> Domain = Numbers(Dict.getKey("/Domain"));
    if (Domain.size() < 2) Domain = {0, 1};
    QPDFObjectHandle E = Dict.getKey("/Extend");
    if (E.isArray() && E.getArrayNItems() == 2) {
        G.ExtendStart = E.getArrayItem(0).isBool() && E.getArrayItem(0).getBoolValue();
        G.ExtendEnd = E.getArrayItem(1).isBool() && E.getArrayItem(1).getBoolValue();
    }
    const std::vector<double> Box = Numbers(Dict.getKey("/BBox"));
    if (Box.size() == 4) {
        G.Bounded = true;
        // The box may name any two opposite corners, so they are sorted; the clipping in
        // XpsGradientBrush relies on that order.
        G.Box = QRectF(QPointF(std::min(Box[0], Box[2]), std::min(Box[1], Box[3])),
                       QPointF(std::max(Box[0], Box[2]), std::max(Box[1], Box[3])));
    }

    // One function of n outputs, or n functions of one.
    QPDFObjectHandle F = Dict.getKey("/Function");
    std::vector<std::shared_ptr<TFunction>> Functions;
    if (F.isArray())
        for (int i = 0; i < F.getArrayNItems(); ++i) Functions.push_back(std::make_shared<TFunction>(F.getArrayItem(i), 0));
    else
        Functions.push_back(std::make_shared<TFunction>(F, 0));
    int Outputs = 0;
    bool Linear = true;
    // The outputs of all functions together make up one colour, and a single function that isn't
    // linear makes the whole gradient sampled.
    for (const auto& Fn : Functions) {
        Outputs += Fn->Outputs();
        Linear = Linear && Fn->Linear();
    }
    if (Outputs < Space.Components()) throw EXpsInexpressible(QStringLiteral("a shading of too few colours"));
    const int Count = Linear ? 2 : kSampledStops;
    for (int i = 0; i < Count; ++i) {
        // Runs from 0 to exactly 1; Count is at least 2, so the divisor is never zero. The
        // functions take the parameter in the shading's domain instead: halfway in a domain of 2
        // to 4 they get 3.
        const double Offset = double(i) / (Count - 1);
        const double T = Domain[0] + Offset * (Domain[1] - Domain[0]);
        // Components go in the order of the functions, and values past the eighth are dropped.
        double V[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int k = 0;
        for (const auto& Fn : Functions)
            for (const double X : Fn->Eval(T))
                if (k < 8) V[k++] = X;
        double R, Gr, B;
        Space.ToRgb(V, R, Gr, B);
        G.Stops.push_back({Offset, qRgb(int(std::lround(R * 255)), int(std::lround(Gr * 255)), int(std::lround(B * 255)))});
    }
    return G;
}

QByteArray XpsGradientBrush(const TPdfGradient& G, const QTransform& ToPage, double Alpha, const QRectF& Page,
                            QByteArray& Clip)
{
    // An empty Clip tells the caller that the brush needs no limit of its own.
    Clip.clear();
    // How far "everywhere" reaches in the gradient's coordinates.
    const QTransform Back = ToPage.inverted();
    const QRectF Reach = Back.mapRect(Page);
    // Long enough to pass the page from either end of the axis. For a page of 816 x 1056 at the
    // origin, an unscaled map and an axis of 100, it is about 3805.
    const double Far = 2 * (std::hypot(Reach.width(), Reach.height()) + std::hypot(G.End.x() - G.Start.x(), G.End.y() - G.Start.y()))
                       + std::abs(Reach.center().x()) + std::abs(Reach.center().y());
    QByteArray Stops;
    // The brush's offsets count from the centre but the shading's from its inner circle, so the
    // stops are squeezed into the ring: radii 20 and 50 give First = 0.4, and the stop at 0.5
    // moves to 0.7.
    const double First = G.Radial && G.StartRadius > 0 ? G.StartRadius / G.EndRadius : 0;
    for (const auto& [Offset, Colour] : G.Stops)
        Stops += "<GradientStop Color=\"" + XpsColor(qRed(Colour) / 255.0, qGreen(Colour) / 255.0, qBlue(Colour) / 255.0, 1)
                 + "\" Offset=\"" + QByteArray::number(First + Offset * (1 - First), 'g', 6) + "\"/>";
    // In page coordinates: readers differ in how they turn a brush's own
    // transform (libgxps applies it the wrong way round).
    const QByteArray Common = " MappingMode=\"Absolute\" SpreadMethod=\"Pad\""
                              + (Alpha < 1 ? " Opacity=\"" + XpsNumber(Alpha) + '"' : QByteArray());
    if (G.Radial) {
        // Not extended past the outer circle: clipped to it; inside the
        // inner one (of the same centre), an even-odd ring.
        const bool Inner = G.StartRadius > 0 && !G.ExtendStart;
        if (!G.ExtendEnd || Inner) {
            // When the end is extended, only the inner circle has to be left out, so the outer
            // path is a square larger than the page with that circle as its hole.
            Clip = G.ExtendEnd ? Polygon({ToPage.map(G.End + QPointF(-Far, -Far)), ToPage.map(G.End + QPointF(Far, -Far)),
                                          ToPage.map(G.End + QPointF(Far, Far)), ToPage.map(G.End + QPointF(-Far, Far))})
                                       .mid(3)
                               : Circle(G.End, G.EndRadius, ToPage);
            if (Inner) Clip += ' ' + Circle(G.Start, G.StartRadius, ToPage);
        }
        if (G.Bounded) throw EXpsInexpressible(QStringLiteral("a radial shading with a bounding box"));
        // Circles stay circles only under turns and even scales.
        const double Scale = std::sqrt(std::abs(ToPage.determinant()));
        // Quarter turns and mirrored maps pass, since only absolute values are compared; a scale
        // of 2 by 3 doesn't. The tolerance grows with the scale.
        const bool Conformal = std::abs(std::abs(ToPage.m11()) - std::abs(ToPage.m22())) < 1e-6 * Scale
                               && std::abs(std::abs(ToPage.m12()) - std::abs(ToPage.m21())) < 1e-6 * Scale;
        if (!Conformal) throw EXpsInexpressible(QStringLiteral("a radial shading drawn askew"));
        // Scale is the map's one length factor: at 4/3, a radius of 30 becomes 40.
        const QByteArray R = XpsNumber(G.EndRadius * Scale);
        return "<RadialGradientBrush Center=\"" + Point(ToPage.map(G.End)) + "\" GradientOrigin=\"" + Point(ToPage.map(G.Start))
               + "\" RadiusX=\"" + R + "\" RadiusY=\"" + R + '"' + Common + "><RadialGradientBrush.GradientStops>" + Stops
               + "</RadialGradientBrush.GradientStops></RadialGradientBrush>";
    }
    // The band the gradient paints: between the lines across its ends,
    // each end open when it is extended; within the shading's box.
    if (!G.ExtendStart || !G.ExtendEnd || G.Bounded) {
        const QPointF D = G.End - G.Start;
        const double Length = std::hypot(D.x(), D.y());
        // U runs along the axis with length 1 and Across is U turned a quarter. ReadPdfGradient
        // refuses an axis of no length, so the division holds.
        const QPointF U = D / Length, Across(-U.y(), U.x());
        const QPointF A = G.Start - (G.ExtendStart ? U * Far : QPointF()), B = G.End + (G.ExtendEnd ? U * Far : QPointF());
        std::vector<QPointF> Band{A - Across * Far, B - Across * Far, B + Across * Far, A + Across * Far};
        if (G.Bounded) {
            // These corners go round with the inside of the box on the left of each edge, the side
            // CutBy keeps. Four cuts leave the part of the band within the box.
            const std::vector<QPointF> Box{G.Box.topLeft(), G.Box.topRight(), G.Box.bottomRight(), G.Box.bottomLeft()};
            for (size_t i = 0; i < Box.size() && !Band.empty(); ++i) Band = CutBy(Band, Box[i], Box[(i + 1) % Box.size()]);
        }
        for (QPointF& P : Band) P = ToPage.map(P);
        // A band that misses the box paints nothing. It gets a path without area, because an empty
        // Clip would mean no limit at all.
        Clip = Band.empty() ? QByteArrayLiteral("M 0,0 L 0,0 Z") : Polygon(Band).mid(3);
    }
    // The axis on the page: the gradient's parameter is linear there too, and
    // grows along the page's image of its gradient, not of its axis (they
    // differ where the map shears).
    const QPointF D = G.End - G.Start;
    // How fast the parameter grows per unit: along an axis of (4,0) it is (0.25,0), so it rises by
    // 1 from start to end.
    const QPointF Grad = D / (D.x() * D.x() + D.y() * D.y());
    const QTransform Linear(ToPage.m11(), ToPage.m12(), ToPage.m21(), ToPage.m22(), 0, 0);
    const QTransform Inverse = Linear.inverted();
    // The inverse's transpose carries the gradient over.
    const QPointF PageGrad(Inverse.m11() * Grad.x() + Inverse.m12() * Grad.y(), Inverse.m21() * Grad.x() + Inverse.m22() * Grad.y());
    const double Norm = PageGrad.x() * PageGrad.x() + PageGrad.y() * PageGrad.y();
    if (Norm <= 0 || !std::isfinite(Norm)) throw EXpsInexpressible(QStringLiteral("a shading drawn flat"));
    // The step along PageGrad at which the parameter reaches 1. If the map adds y to x, an axis of
    // (4,0) has the page gradient (0.25,-0.25) and the end lies at (2,-2) from the start, though
    // the axis itself maps to (4,0).
    const QPointF Start = ToPage.map(G.Start), End = Start + PageGrad / Norm;
    return "<LinearGradientBrush StartPoint=\"" + Point(Start) + "\" EndPoint=\"" + Point(End) + '"' + Common
           + "><LinearGradientBrush.GradientStops>" + Stops + "</LinearGradientBrush.GradientStops></LinearGradientBrush>";
}
