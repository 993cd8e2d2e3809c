#include "Platform/Pdf/EmfTextLines.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Room between two clusters of a line, beyond the least room between two
// of its letters, that readers take for a blank, in ems (poppler takes a
// tenth, MuPDF 0.15).
constexpr double kBlankRoom = 0.15;
// The least room between the letters of a line is letter spacing up to
// half an em; more is room between words or cells.
constexpr double kMaxLetterSpacing = 0.5;
// How far a glyph of a cluster may lie above or below its letter, in ems.
constexpr double kMaxMarkShift = 0.75;

double Dot(const QPointF& A, const QPointF& B)
{
    return A.x() * B.x() + A.y() * B.y();
}

// The direction of a baseline turned Angle degrees counterclockwise.
QPointF AlongOf(double Angle)
{
    const double Turn = Angle * M_PI / 180;
    return QPointF(std::cos(Turn), -std::sin(Turn));
}

bool SameFace(const TEmfFont& A, const TEmfFont& B)
{
    return A.Family == B.Family && A.Weight == B.Weight && A.Italic == B.Italic && std::abs(A.Size - B.Size) < B.Size * 1e-3
           && std::abs(A.Angle - B.Angle) < 1e-3;
}

// A character that takes no room of its own: it goes with the letter
// before it (a mark, a joiner, a variation selector, an emoji's skin tone).
bool Follower(char32_t C)
{
    switch (QChar::category(C)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return true;
    default: return C >= 0x1F3FB && C <= 0x1F3FF;
    }
}

// A character that joins the letters before and after it into one (a
// virama, a zero-width joiner).
bool Joiner(char32_t C)
{
    return C == 0x200D || QChar::combiningClass(C) == 9;
}

bool Blank(const QString& Text)
{
    return Text.trimmed().isEmpty();
}

// Text reads from right to left from this character on.
bool RightToLeft(const QString& Text)
{
    for (const QChar C : Text) {
        const QChar::Direction D = C.direction();
        if (D == QChar::DirR || D == QChar::DirAL) return true;
        if (D == QChar::DirL || D == QChar::DirEN || D == QChar::DirAN) return false;
    }
    return false;
}

bool Neutral(const QString& Text)
{
    for (const QChar C : Text) {
        const QChar::Direction D = C.direction();
        if (D != QChar::DirWS && D != QChar::DirON && D != QChar::DirCS && D != QChar::DirES && D != QChar::DirET
            && D != QChar::DirNSM && D != QChar::DirBN)
            return false;
    }
    return true;
}

// The advance of each UTF-16 unit of a cluster's Text, Advance in all: a
// character that takes no room of its own (a mark, a joiner, the second
// half of a surrogate pair) takes none, and the characters that start the
// cluster's letters (a consonant joined to the next by a virama is one
// letter with it) share Advance, each as wide as its glyph where there is a
// glyph of an advance of its own (Widths) for each letter. LibreOffice puts
// each character at the advances before it, marks and vowel signs too.
std::vector<double> ClusterAdvances(const QString& Text, double Advance, const std::vector<double>& Widths)
{
    std::vector<double> Out(size_t(Text.size()), 0);
    // Where each letter starts.
    std::vector<qsizetype> Starts;
    bool Joined = false;
    for (qsizetype i = 0; i < Text.size();) {
        const bool Pair = Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate();
        const char32_t C = Pair ? QChar::surrogateToUcs4(Text.at(i), Text.at(i + 1)) : Text.at(i).unicode();
        if (Starts.empty() || (!Follower(C) && !Joined)) Starts.push_back(i);
        Joined = Joiner(C);
        i += Pair ? 2 : 1;
    }
    if (Starts.empty()) return Out;
    const size_t Letters = Starts.size();
    double Before = 0;  // the widths of all letters but the last
    if (Widths.size() == Letters)
        for (size_t k = 0; k + 1 < Letters; ++k) Before += Widths[k];
    const bool Own = Letters > 1 && Widths.size() == Letters && Before <= Advance;
    for (size_t k = 0; k < Letters; ++k)
        Out[size_t(Starts[k])] = !Own ? Advance / double(Letters) : k + 1 < Letters ? Widths[k] : Advance - Before;
    return Out;
}

} // namespace

void TEmfTextLines::Add(const TEmfFont& Font, const QColor& Color, const QPointF& Origin, const QPointF& Next, const QString& Text)
{
    // White space of a control character is a space; other control
    // characters are no text.
    QString Clean;
    for (const QChar C : Text) {
        if (C == u'\t' || C == u'\n' || C == u'\r') Clean += u' ';
        else if (C.unicode() >= 0x20 && C.unicode() != 0x7F) Clean += C;
    }
    const QPointF Along = AlongOf(Font.Angle), Across(-Along.y(), Along.x());
    const double From = Dot(Origin, Along), To = Dot(Next, Along), Em = Font.Size;
    const bool Letter = To - From > 0.01 * Em;
    // A glyph drawn for the characters of the one before it, or for marks
    // alone, goes with the cluster before it, wherever it is drawn within
    // a few ems of it (marks above or below the baseline, back over their
    // letter, or drawn before it).
    const QList<uint> Points = Clean.toUcs4();
    const bool Marks = !Points.isEmpty() && std::all_of(Points.begin(), Points.end(), [](uint C) { return Follower(char32_t(C)); });
    TPending& P = FPending;
    if (P.Active && (Clean.isEmpty() || Marks) && SameFace(P.Font, Font) && P.Color == Color
        && std::abs(Dot(Origin - P.Base, Across)) < kMaxMarkShift * Em && From > P.Cluster.Start - 3 * Em
        && From < P.Cluster.End + 3 * Em) {
        TCluster& C = P.Cluster;
        C.Text += Clean;
        if (Letter && !P.Letter) {
            P.Letter = true;
            P.Base = Origin;
            C.Start = From;
            C.End = To;
        } else if (Letter || !P.Letter) {
            C.Start = std::min(C.Start, From);
            C.End = std::max(C.End, std::max(From, To));
        }
        if (Letter) C.Widths.push_back(To - From);
        return;
    }
    FlushCluster();
    if (Clean.isEmpty()) return;
    P.Active = true;
    P.Letter = Letter;
    P.Font = Font;
    P.Color = Color;
    P.Base = Origin;
    P.Cluster = TCluster{Clean, From, std::max(From, To), {}};
    if (Letter) P.Cluster.Widths.push_back(To - From);
}

void TEmfTextLines::Flush()
{
    FlushCluster();
    FlushLine();
}

// Clusters of one face, size and colour on one baseline make a line; a
// space shows nothing, and joins a line of any of them (a line of spaces
// alone takes the face of the first cluster that shows).
void TEmfTextLines::FlushCluster()
{
    TPending& P = FPending;
    if (!P.Active) return;
    P.Active = false;
    TLine& L = FLine;
    const QPointF Along = AlongOf(P.Font.Angle), Across(-Along.y(), Along.x());
    const bool Blank = ::Blank(P.Cluster.Text);
    const bool Spaces = std::all_of(L.Clusters.begin(), L.Clusters.end(), [](const TCluster& C) { return ::Blank(C.Text); });
    const bool Joins = L.Active && std::abs(L.Font.Angle - P.Font.Angle) < 1e-3 && std::abs(Dot(P.Base - L.Origin, Across)) < 0.01
                       && (Blank || Spaces || (SameFace(L.Font, P.Font) && L.Color == P.Color));
    // Along the baseline from the line's origin.
    auto From = [&](const QPointF& Origin) {
        TCluster C = P.Cluster;
        C.Start -= Dot(Origin, Along);
        C.End -= Dot(Origin, Along);
        return C;
    };
    const TCluster C = From(L.Origin);
    const size_t Place = Joins ? PlaceOf(L, C, P.Font.Size) : size_t(-1);
    if (Place == size_t(-1)) {
        FlushLine();
        L.Active = true;
        L.Font = P.Font;
        L.Color = P.Color;
        L.Origin = P.Base;
        L.Clusters.push_back(From(P.Base));
        return;
    }
    if (Spaces && !Blank) {
        L.Font = P.Font;
        L.Color = P.Color;
    }
    L.Clusters.insert(L.Clusters.begin() + qsizetype(Place), C);
}

// Where cluster C goes among the clusters of L (kept from left to right),
// kerned a little into those beside it at most: after the last (or before
// the first, as words of right-to-left text come) within a gap of a few
// ems, or into a gap between two. -1 when it goes over clusters of the
// line, or too far from them.
size_t TEmfTextLines::PlaceOf(const TLine& L, const TCluster& C, double Em)
{
    const double Kern = Em / 2, Gap = 3 * Em, At = C.Start, Width = C.End - C.Start;
    const std::vector<TCluster>& Cs = L.Clusters;
    const auto After = std::upper_bound(Cs.begin(), Cs.end(), At, [](double A, const TCluster& G) { return A < G.Start; });
    const size_t i = size_t(After - Cs.begin());
    if (i > 0) {
        const TCluster& Before = Cs[i - 1];
        if (At < Before.Start + 0.01 || At < Before.End - Kern) return size_t(-1);
        if (i == Cs.size() && At > Before.End + Gap) return size_t(-1);
    }
    if (i < Cs.size()) {
        const TCluster& Next = Cs[i];
        if (At + Width > Next.Start + Kern) return size_t(-1);
        if (i == 0 && At + Width < Next.Start - Gap) return size_t(-1);
    }
    return i;
}

// Writes the line gathered: pieces of one direction each, the characters
// of each cluster with the advances ClusterAdvances gives them. Where
// more room lies between two clusters than between the letters of the line
// (cells of a table, a margin) and no space is drawn there, the line holds
// a space of that room: readers that take the records' text find the words
// apart, as readers of the page find them.
void TEmfTextLines::FlushLine()
{
    TLine& L = FLine;
    if (!L.Active) return;
    L.Active = false;
    std::vector<TCluster> Cs;
    Cs.swap(L.Clusters);
    if (std::all_of(Cs.begin(), Cs.end(), [](const TCluster& C) { return Blank(C.Text); })) return;
    const double Em = L.Font.Size;
    double Least = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < Cs.size(); ++i)
        if (!Blank(Cs[i].Text) && !Blank(Cs[i + 1].Text)) Least = std::min(Least, Cs[i + 1].Start - Cs[i].End);
    const double Spacing = Least > 0 && Least <= kMaxLetterSpacing * Em ? Least : 0;
    struct TItem {
        QString Text;
        double At;
        std::vector<double> Advances;
    };
    std::vector<TItem> Items;
    for (size_t i = 0; i < Cs.size(); ++i) {
        const TCluster& C = Cs[i];
        const double Next = i + 1 < Cs.size() ? Cs[i + 1].Start : C.End, Room = Next - C.End;
        const bool Space = i + 1 < Cs.size() && Room > Spacing + kBlankRoom * Em && !C.Text.back().isSpace()
                           && !Cs[i + 1].Text.front().isSpace();
        Items.push_back({C.Text, C.Start, ClusterAdvances(C.Text, std::max(0.0, (Space ? C.End : Next) - C.Start), C.Widths)});
        if (Space) Items.push_back({QStringLiteral(" "), C.End, {Room}});
    }
    // Directions: a neutral item between two of right-to-left text reads with them.
    std::vector<bool> Rtl(Items.size(), false);
    for (size_t i = 0; i < Items.size(); ++i) Rtl[i] = RightToLeft(Items[i].Text);
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Rtl[i] || !Neutral(Items[i].Text)) continue;
        size_t j = i;
        while (j < Items.size() && !Rtl[j] && Neutral(Items[j].Text)) ++j;
        if (i > 0 && Rtl[i - 1] && j < Items.size() && Rtl[j])
            for (size_t k = i; k < j; ++k) Rtl[k] = true;
        i = j > i ? j - 1 : i;
    }
    const QPointF Along = AlongOf(L.Font.Angle);
    for (size_t From = 0; From < Items.size();) {
        size_t To = From;
        while (To < Items.size() && Rtl[To] == Rtl[From]) ++To;
        QString Text;
        std::vector<double> Advances;
        auto Add = [&](const TItem& I) {
            Text += I.Text;
            Advances.insert(Advances.end(), I.Advances.begin(), I.Advances.end());
        };
        if (Rtl[From])
            for (size_t i = To; i-- > From;) Add(Items[i]);
        else
            for (size_t i = From; i < To; ++i) Add(Items[i]);
        FOut.Text(L.Font, L.Color, L.Origin + Along * Items[From].At, Text, Advances, Rtl[From]);
        From = To;
    }
}
