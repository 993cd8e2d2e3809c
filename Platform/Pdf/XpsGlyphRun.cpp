#include "Platform/Pdf/XpsGlyphRun.h"

#include "Platform/Pdf/XpsMarkup.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// Advances and offsets closer than this to what readers take anyway are
// not written, in 1/100 em.
constexpr double kTolerance = 0.05;
// How much closer than their advances the letters of a right-to-left word
// are drawn, in 1/100 em: more than a width rounded to 1/1000 em is off.
constexpr double kRightToLeftTightening = 0.1;
// The room between characters that the empty glyph stands for, at the end
// of their cluster, in ems: they are told apart from the glyph before them
// (MuPDF drops a character drawn where the one before it ended if it is
// the same, as a letter drawn twice over for bold).
constexpr double kEmptyStep = 0.01;

// The characters of a run and the glyphs drawn for them, in drawing order.
struct TCluster {
    QList<uint> Points;
    std::vector<size_t> Glyphs;  // the first one has the characters
    int Direction = 0;  // 1 right to left, -1 left to right, 0 neither (blanks, punctuation)
};

// The direction of a cluster's text: that of its first letter; numbers run
// left to right in any text.
int DirectionOf(const QList<uint>& Points)
{
    for (const uint P : Points) {
        switch (QChar::direction(char32_t(P))) {
        case QChar::DirR:
        case QChar::DirAL: return 1;
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirAN: return -1;
        default: break;
        }
    }
    return 0;
}

// One glyph as it is written: its id, the characters it stands for, where
// it is drawn and its own advance (run coordinates), the font's own advance
// in 1/100 em (negative when unknown).
struct TEntry {
    quint16 Id = 0;
    QString Text;
    QPointF At;
    double Own = 0;
    double FontAdvance = -1;
};

// Glyph i's own advance in run coordinates: the font's, else the step to
// the glyph after it.
double OwnAdvance(const std::vector<TXpsRunGlyph>& Glyphs, size_t i, double End, double Em)
{
    if (Glyphs[i].Advance >= 0) return Glyphs[i].Advance * Em;
    const double Next = i + 1 < Glyphs.size() ? Glyphs[i + 1].At.x() : End;
    return std::max(0.0, Next - Glyphs[i].At.x());
}

// The glyphs the clusters [First, Last) are written with, in the order of
// the text. MuPDF gives every glyph of a cluster the last character its map
// counts, so a cluster is written as glyphs of one character each: its
// characters and glyphs pair one to one as far as they go; characters more
// (a ligature, a Devanagari conjunct, a letter and its accent drawn as one
// glyph, an emoji of several people) are each written with the font's empty
// glyph at the cluster's end; glyphs more (a Thai vowel drawn in two parts,
// a slash drawn over "=" for "≠") are drawn as their outlines, since every
// reader takes each glyph for a character. A font without an empty glyph
// writes the characters more with its last glyph ("(3:1)": MuPDF keeps the
// last of them).
std::vector<TEntry> Entries(const std::vector<TXpsRunGlyph>& Glyphs, double End, double Baseline, double Em, quint16 Empty,
                            const std::vector<TCluster>& Clusters, size_t First, size_t Last, bool RightToLeft,
                            std::vector<size_t>& Outlined)
{
    std::vector<TEntry> Out;
    for (size_t c = 0; c < Last - First; ++c) {
        const size_t Index = RightToLeft ? Last - 1 - c : First + c;
        const TCluster& C = Clusters[Index];
        std::vector<size_t> Order = C.Glyphs;
        if (RightToLeft) std::reverse(Order.begin(), Order.end());
        const size_t Characters = size_t(C.Points.size());
        // Glyphs of no advance (marks) go first where some must be drawn as
        // outlines, so that the glyphs written leave no gap where readers
        // would see a blank. Right to left they all do, and their characters
        // are written with the empty glyph at their letter's left edge:
        // poppler, reading glyphs drawn leftwards one by one, puts a mark
        // that lies within its letter's width before the letter or on a
        // line of its own, one left of it after the letter.
        const bool Marks = RightToLeft && Empty != 0;
        size_t Surplus = Order.size() > Characters ? Order.size() - Characters : 0;
        for (size_t k = 0; (Marks || Surplus > 0) && k < Order.size() && Order.size() > 1;) {
            if (OwnAdvance(Glyphs, Order[k], End, Em) <= 0.01 * Em) {
                Outlined.push_back(Order[k]);
                Order.erase(Order.begin() + qsizetype(k));
                if (Surplus > 0) --Surplus;
            } else {
                ++k;
            }
        }
        const size_t Paired = std::min(Characters, Order.size());
        for (size_t k = 0; k < Paired; ++k) {
            const size_t g = Order[k];
            const bool Rest = Empty == 0 && k + 1 == Paired;
            TEntry E;
            E.Id = Glyphs[g].Id;
            E.Text = QString::fromUcs4(reinterpret_cast<const char32_t*>(C.Points.constData() + k),
                                       Rest ? qsizetype(Characters - k) : 1);
            E.At = Glyphs[g].At;
            E.Own = OwnAdvance(Glyphs, g, End, Em);
            E.FontAdvance = Glyphs[g].Advance >= 0 ? Glyphs[g].Advance * 100 : -1;
            Out.push_back(E);
        }
        Outlined.insert(Outlined.end(), Order.begin() + qsizetype(Paired), Order.end());
        if (Empty == 0 || Characters <= Paired) continue;
        // The cluster's end in the order of the text: where what follows it
        // starts, or right to left the left edge of its glyphs written.
        double At = 0;
        if (RightToLeft) {
            At = Glyphs[Order.front()].At.x();
            for (const size_t g : Order) At = std::min(At, Glyphs[g].At.x());
        } else {
            At = Index + 1 < Clusters.size() ? Glyphs[Clusters[Index + 1].Glyphs.front()].At.x() : End;
        }
        const size_t More = Characters - Paired;
        for (size_t k = 0; k < More; ++k) {
            TEntry E;
            E.Id = Empty;
            E.Text = QString::fromUcs4(reinterpret_cast<const char32_t*>(C.Points.constData() + Paired + k), 1);
            E.At = QPointF(RightToLeft ? At - double(k) * kEmptyStep * Em : At - double(More - k) * kEmptyStep * Em, Baseline);
            E.FontAdvance = 0;
            Out.push_back(E);
        }
    }
    return Out;
}

// Appends a glyph's metrics: its advance (when written) and offsets, in
// 1/100 em.
void AppendMetrics(QByteArray& Indices, const QByteArray& Advance, double U, double V)
{
    const bool Offset = std::abs(U) >= kTolerance || std::abs(V) >= kTolerance;
    if (!Advance.isEmpty() || Offset) Indices += ',' + Advance;
    if (!Offset) return;
    Indices += ',';
    AppendXpsNumber(Indices, U);
    if (std::abs(V) >= kTolerance) {
        Indices += ',';
        AppendXpsNumber(Indices, V);
    }
}

// Writes Entries as Glyphs elements into Out. Each glyph is put in its place
// by its advance and offsets (marks drawn back over their letter, or above
// and below the baseline, included). A cluster map counts UTF-16 code units,
// as the format does; MuPDF counts characters, and would take the characters
// after a pair of surrogates for its own, so a glyph of a character beyond
// the basic plane ends its element, where there is nothing after it to take.
// Left to right, the pen moves by the advances written; right to left, by
// the glyphs' own advances, each glyph drawn its own advance left of the pen
// and put in its place by its offset (readers don't agree on the direction
// of an advance written there), the letters of a word a hair closer than
// they are (given back at the next blank): a reader that measures each
// glyph by its rounded width then finds no gap inside a word, where it
// would break it (libgxps's PDF read by poppler, which takes glyphs drawn
// leftwards one by one).
void WriteElements(const std::vector<TEntry>& Entries, double StretchEnd, double Baseline, double Em, bool RightToLeft,
                   std::vector<TXpsGlyphs>& Out)
{
    if (Entries.empty()) return;
    double Pen = RightToLeft ? Entries.front().At.x() + Entries.front().Own : Entries.front().At.x();
    double Closer = 0;
    TXpsGlyphs Element;
    Element.RightToLeft = RightToLeft;
    Element.Origin = QPointF(Pen, Baseline);
    for (size_t i = 0; i < Entries.size(); ++i) {
        const TEntry& E = Entries[i];
        if (!Element.Indices.isEmpty()) Element.Indices += ';';
        if (E.Text.size() > 1) Element.Indices += '(' + QByteArray::number(E.Text.size()) + ":1)";
        Element.Indices += QByteArray::number(E.Id);
        const double V = (Baseline - E.At.y()) / Em * 100;
        if (!RightToLeft) {
            const double Next = i + 1 < Entries.size() ? Entries[i + 1].At.x() : StretchEnd;
            const QByteArray Advance = XpsNumber(std::max(0.0, Next - Pen) / Em * 100);
            const bool Written = E.FontAdvance < 0 || std::abs(Advance.toDouble() - E.FontAdvance) >= kTolerance;
            AppendMetrics(Element.Indices, Written ? Advance : QByteArray(), (E.At.x() - Pen) / Em * 100, V);
            Pen += Written ? Advance.toDouble() / 100 * Em : E.Own;
        } else {
            // A glyph of no advance (a mark, the empty glyph) is drawn a
            // hair left of where it lies: poppler then reads its character
            // with the letter it lies over, where it would read it apart
            // from the letter inside whose width it begins.
            const bool Mark = E.Own <= 0.01 * Em;
            const double Drawn = Mark ? E.At.x() - kEmptyStep * Em : E.At.x() + Closer;
            AppendMetrics(Element.Indices, QByteArray(), (Pen - E.Own - Drawn) / Em * 100, V);
            if (!Mark) Closer = E.Text.trimmed().isEmpty() ? 0 : Closer + kRightToLeftTightening / 100 * Em;
            Pen -= E.Own;
        }
        Element.Text += E.Text;
        const bool Surrogates = std::any_of(E.Text.begin(), E.Text.end(), [](QChar C) { return C.isSurrogate(); });
        if (Surrogates && i + 1 < Entries.size()) {
            Out.push_back(Element);
            Element.Indices.clear();
            Element.Text.clear();
            Element.Origin = QPointF(Pen, Baseline);
        }
    }
    Out.push_back(Element);
}

} // namespace

TXpsRunMarkup XpsRunMarkup(const std::vector<TXpsRunGlyph>& Glyphs, double End, double Em, quint16 Empty)
{
    TXpsRunMarkup M;
    if (Glyphs.empty()) return M;
    double Baseline = Glyphs.front().At.y();
    for (size_t i = 0; i < Glyphs.size(); ++i) {
        if (OwnAdvance(Glyphs, i, End, Em) > 0.01 * Em) {
            Baseline = Glyphs[i].At.y();
            break;
        }
    }
    // Each glyph without characters of its own goes with the cluster of the
    // glyph before it; those before the first with characters (all of a run
    // without any) stand for none and are drawn as their outlines.
    std::vector<TCluster> Clusters;
    for (size_t i = 0; i < Glyphs.size(); ++i) {
        const TXpsRunGlyph& G = Glyphs[i];
        if (!G.Text.isEmpty() && !G.Joins) Clusters.push_back(TCluster{G.Text.toUcs4(), {}, 0});
        if (Clusters.empty()) M.Outlined.push_back(i);
        else Clusters.back().Glyphs.push_back(i);
    }
    // Text that runs right to left is an element of its own, with the blanks
    // and punctuation between its words.
    for (TCluster& C : Clusters) C.Direction = DirectionOf(C.Points);
    for (size_t c = 0; c < Clusters.size(); ++c) {
        if (Clusters[c].Direction != 0) continue;
        size_t Before = c, After = c;
        while (Before > 0 && Clusters[Before].Direction == 0) --Before;
        while (After + 1 < Clusters.size() && Clusters[After].Direction == 0) ++After;
        Clusters[c].Direction = Clusters[Before].Direction == 1 && Clusters[After].Direction == 1 ? 1 : -1;
    }
    for (size_t First = 0; First < Clusters.size();) {
        size_t Last = First + 1;
        while (Last < Clusters.size() && Clusters[Last].Direction == Clusters[First].Direction) ++Last;
        const bool RightToLeft = Clusters[First].Direction == 1;
        const double StretchEnd = Last < Clusters.size() ? Glyphs[Clusters[Last].Glyphs.front()].At.x() : End;
        WriteElements(Entries(Glyphs, End, Baseline, Em, Empty, Clusters, First, Last, RightToLeft, M.Outlined), StretchEnd,
                      Baseline, Em, RightToLeft, M.Elements);
        First = Last;
    }
    return M;
}
