/*
 * Turns numbers, colours, text, links and paths into XPS markup and nests the elements of a page
 * in canvases. The free functions keep no state. TXpsGeometry gathers path data as text, along
 * with the bounds and corner points that answer Bounds and IsRectangle; a path starts with MoveTo.
 * TXpsPageMarkup appends elements to one body and keeps a stack of open canvases, so that
 * neighbours in the same canvases share them.
 */
#include "Platform/Pdf/XpsMarkup.h"

#include "Common/TxmlNode.h"

#include <algorithm>
#include <charconv>
#include <cmath>

void AppendXpsNumber(QByteArray& Out, double Value)
{
    if (!std::isfinite(Value)) Value = 0;
    char Buffer[64];
    const auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, 2);
    char* End = R.ptr;
    // A value too long for the 64 characters is written as 0, like infinity and NaN.
    if (R.ec != std::errc()) {
        Out += '0';
        return;
    }
    // "12.500" -> "12.5", "3.000" -> "3", "-0.000" -> "0"
    while (End > Buffer && End[-1] == '0') --End;
    if (End > Buffer && End[-1] == '.') --End;
    // A tiny negative value leaves a bare "-0": -0.004 becomes "-0.00", then "-0", and is written
    // as 0.
    if (End == Buffer || (End == Buffer + 1 && Buffer[0] == '-') || (End - Buffer == 2 && Buffer[0] == '-' && Buffer[1] == '0')) {
        Out += '0';
        return;
    }
    Out.append(Buffer, End - Buffer);
}

QByteArray XpsNumber(double Value)
{
    QByteArray Out;
    AppendXpsNumber(Out, Value);
    return Out;
}

QByteArray XpsColor(double R, double G, double B, double Alpha)
{
    // Halves round up: 0.5 gives 127.5, so 128, written 80. Alpha is compared after this rounding,
    // so 0.999 counts as opaque and gets no digits.
    auto Byte = [](double V) { return int(std::lround(std::clamp(V, 0.0, 1.0) * 255)); };
    const int A = Byte(Alpha);
    QByteArray Out = "#";
    if (A != 255) Out += QByteArray::number(A, 16).rightJustified(2, '0');
    for (const double V : {R, G, B}) Out += QByteArray::number(Byte(V), 16).rightJustified(2, '0');
    return Out.toUpper();
}

QByteArray XpsEscaped(const QString& Text)
{
    return XMLEscape(Text).toUtf8();
}

QString XpsGlyphText(const QString& Text)
{
    QString Out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t C = Text[i].unicode();
        if ((C < 0x20 && C != 0x09) || C == 0xFFFE || C == 0xFFFF) return QString();
        if (QChar::isHighSurrogate(C)) {
            if (i + 1 >= Text.size() || !QChar::isLowSurrogate(Text[i + 1].unicode())) return QString();
            Out += Text.mid(i, 2);
            ++i;
        } else if (QChar::isLowSurrogate(C)) {
            return QString();
        } else if (C >= 0xFB00 && C <= 0xFB06) {
            // Compatibility normalization spells the ligature out, U+FB01 as "fi", so the result
            // can be longer than Text.
            Out += QString(QChar(C)).normalized(QString::NormalizationForm_KC);
        } else {
            Out += QChar(C);
        }
    }
    return Out;
}

QByteArray XpsLinkAddress(const QByteArray& Uri)
{
    const QByteArray Address = Uri.trimmed();
    if (Address.isEmpty()) return QByteArray();
    // A value that starts with "{" would be read as a markup extension; the empty pair marks it as
    // plain text.
    QByteArray Out = Address.startsWith('{') ? "{}" : "";
    for (const char C : Address) {
        const uchar B = uchar(C);
        // A "%" is left as it is, so an address already percent-encoded isn't encoded twice; a
        // blank inside becomes %20.
        if (B <= 0x20 || B >= 0x7F) Out += '%' + QByteArray::number(B, 16).rightJustified(2, '0').toUpper();
        else if (C == '&') Out += "&amp;";
        else if (C == '<') Out += "&lt;";
        else if (C == '>') Out += "&gt;";
        else if (C == '"') Out += "&quot;";
        else Out += C;
    }
    return Out;
}

QByteArray XpsMatrix(const QTransform& M)
{
    QByteArray Out;
    for (const double V : {M.m11(), M.m12(), M.m21(), M.m22(), M.dx(), M.dy()}) {
        if (!Out.isEmpty()) Out += ',';
        // Matrices keep more decimals: their parts multiply.
        Out += QByteArray::number(V, 'g', 7);
    }
    return Out;
}

// ---- Geometry ------------------------------------------------------------------

void TXpsGeometry::Point(const QPointF& P)
{
    // The first point sets the box; starting from the zeros of the fields would pull the origin
    // into the bounds.
    if (!FAny) {
        FMinX = FMaxX = P.x();
        FMinY = FMaxY = P.y();
        FAny = true;
    } else {
        FMinX = std::min(FMinX, P.x());
        FMaxX = std::max(FMaxX, P.x());
        FMinY = std::min(FMinY, P.y());
        FMaxY = std::max(FMaxY, P.y());
    }
    AppendXpsNumber(FData, P.x());
    FData += ',';
    AppendXpsNumber(FData, P.y());
}

void TXpsGeometry::MoveTo(const QPointF& P)
{
    if (!FData.isEmpty()) FData += ' ';
    FData += "M ";
    FLast = 'M';
    Point(P);
    ++FSubpaths;
    if (FSubpaths == 1) FPoints.push_back(P);
}

// Two lines in a row give "M 0,0 L 10,0 10,5". MoveTo writes its own letter each time, since
// further points after an M are read as lines.
void TXpsGeometry::Command(char Letter)
{
    // A command goes on with more points without its letter again.
    if (FLast != Letter) {
        FData += ' ';
        FData += Letter;
        FLast = Letter;
    }
    FData += ' ';
}

void TXpsGeometry::LineTo(const QPointF& P)
{
    Command('L');
    Point(P);
    if (FSubpaths == 1) FPoints.push_back(P);
}

void TXpsGeometry::CubicTo(const QPointF& C1, const QPointF& C2, const QPointF& P)
{
    Command('C');
    Point(C1);
    FData += ' ';
    Point(C2);
    FData += ' ';
    Point(P);
    FCurves = true;
}

void TXpsGeometry::Close()
{
    if (FData.isEmpty()) return;
    FData += " Z";
    FLast = 'Z';
}

QByteArray TXpsGeometry::Data(bool NonZero) const
{
    return (NonZero ? QByteArrayLiteral("F1 ") : QByteArray()) + FData;
}

QRectF TXpsGeometry::Bounds() const
{
    return FAny ? QRectF(QPointF(FMinX, FMinY), QPointF(FMaxX, FMaxY)) : QRectF();
}

// Takes four corners, or five where the last repeats the first, whether or not Close was called. P
// is a copy, since the repeated corner is dropped from it.
bool TXpsGeometry::IsRectangle(QRectF* Rect) const
{
    if (FSubpaths != 1 || FCurves) return false;
    std::vector<QPointF> P = FPoints;
    if (P.size() == 5 && P.front() == P.back()) P.pop_back();
    if (P.size() != 4) return false;
    // Sides along the axes: each side keeps x or y.
    for (size_t i = 0; i < 4; ++i) {
        const QPointF& A = P[i];
        const QPointF& B = P[(i + 1) % 4];
        if (std::abs(A.x() - B.x()) > 1e-6 && std::abs(A.y() - B.y()) > 1e-6) return false;
    }
    if (Rect) *Rect = Bounds();
    return true;
}

// ---- Page --------------------------------------------------------------------------

TXpsPageMarkup::TXpsPageMarkup(double Width, double Height) : FWidth(Width), FHeight(Height) {}

// Goes from the canvases open now to those of Chain, closing and opening only where they differ:
// with A, B, C open and A, D wanted, C and B are closed and D is opened.
void TXpsPageMarkup::Enter(const TXpsCanvasChainPtr& Chain)
{
    std::vector<const TXpsCanvasChain*> Wanted;
    for (const TXpsCanvasChain* C = Chain.get(); C; C = C->Outer.get()) Wanted.push_back(C);
    std::reverse(Wanted.begin(), Wanted.end());
    size_t Same = 0;
    // Canvases match by node or by value, from the outermost in, and the first difference ends the
    // match. Group is part of the value, so two opacity groups that look alike stay apart.
    while (Same < Wanted.size() && Same < FOpen.size()
           && (FOpen[Same].get() == Wanted[Same] || FOpen[Same]->Canvas == Wanted[Same]->Canvas))
        ++Same;
    while (FOpen.size() > Same) {
        FBody += "</Canvas>";
        FOpen.pop_back();
    }
    // The chain's nodes, kept alive while their canvas is open.
    std::vector<TXpsCanvasChainPtr> Nodes;
    for (TXpsCanvasChainPtr C = Chain; C; C = C->Outer) Nodes.push_back(C);
    std::reverse(Nodes.begin(), Nodes.end());
    for (size_t i = Same; i < Nodes.size(); ++i) {
        const TXpsCanvas& C = Nodes[i]->Canvas;
        FBody += "<Canvas";
        if (!C.Clip.isEmpty()) FBody += " Clip=\"" + C.Clip + '"';
        if (C.Opacity < 1) FBody += " Opacity=\"" + XpsNumber(C.Opacity) + '"';
        FBody += '>';
        FOpen.push_back(Nodes[i]);
    }
}

void TXpsPageMarkup::Add(const TXpsCanvasChainPtr& Chain, const QByteArray& Element)
{
    Enter(Chain);
    FBody += Element;
}

QByteArray TXpsPageMarkup::Finish()
{
    // An empty chain closes whatever is open; a second call finds nothing open and adds no tags.
    Enter(nullptr);
    return "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"" + XpsNumber(FWidth) + "\" Height=\""
           + XpsNumber(FHeight) + "\" xml:lang=\"und\">" + FBody + "</FixedPage>";
}
