#pragma once
// The text of a metafile page: the glyphs a page draws, in whatever order it
// draws them, gathered into clusters (a letter with its marks, the glyphs
// of a span with its actual text) and into lines of one face, size and
// colour on one baseline (spaces of any font among them), each line written
// as text records: one per direction, the characters in reading order, each
// with its advance, so that a reader that lays the text out again in its
// own fonts keeps each cluster together and each line in its place.

#include "Platform/Imaging/EmfWriter.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <vector>

class TEmfTextLines {
public:
    explicit TEmfTextLines(TEmfWriter& Out) : FOut(Out) {}

    // A glyph drawn in Font and Color from Origin, the glyph after it going
    // at Next (metafile units; Font.Size is the em), standing for Text
    // (white space of control characters a space; empty: drawn for the
    // characters of the glyph before it).
    void Add(const TEmfFont& Font, const QColor& Color, const QPointF& Origin, const QPointF& Next, const QString& Text);
    // Writes what is gathered.
    void Flush();

private:
    // A cluster: its characters, where it starts and ends along the
    // baseline, and the advances of its glyphs that take one (the letters,
    // not the marks), in the order they are drawn.
    struct TCluster {
        QString Text;
        double Start = 0, End = 0;
        std::vector<double> Widths;
    };
    struct TPending {
        bool Active = false;
        bool Letter = false;  // a glyph with an advance of its own is in it
        TEmfFont Font;
        QColor Color;
        QPointF Base;  // the origin of its first letter (of its first glyph while it has none)
        TCluster Cluster;  // along the baseline from the page's origin
    };
    struct TLine {
        bool Active = false;
        TEmfFont Font;
        QColor Color;
        QPointF Origin;
        std::vector<TCluster> Clusters;  // from left to right, along the baseline from Origin
    };

    void FlushCluster();
    void FlushLine();
    static size_t PlaceOf(const TLine& L, const TCluster& C, double Em);

    TEmfWriter& FOut;
    TPending FPending;
    TLine FLine;
};
