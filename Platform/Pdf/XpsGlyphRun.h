#pragma once
// The Glyphs elements of a run of glyphs of one font, size and brush along
// one baseline. Every glyph is in the cluster of its characters, and the
// clusters are written so that readers that follow the format and MuPDF,
// which reads cluster maps its own way, both give back each character
// once, in the order of the text.

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <vector>

// One glyph of a run: its id, the font's own advance (in ems; negative when
// unknown), its origin (in run coordinates, y down) and the characters it
// stands for; Joins when it is drawn for the characters of the glyph before
// it (a later glyph of a span with its actual text).
struct TXpsRunGlyph {
    quint16 Id = 0;
    double Advance = -1;
    QPointF At;
    QString Text;
    bool Joins = false;
};

// One Glyphs element: its Indices, its UnicodeString (empty for none), its
// origin and whether its text runs right to left (BidiLevel 1).
struct TXpsGlyphs {
    QByteArray Indices;
    QString Text;
    QPointF Origin;
    bool RightToLeft = false;
};

// The markup of a run: its elements, and the glyphs drawn as their
// outlines instead (indexes into the run's glyphs).
struct TXpsRunMarkup {
    std::vector<TXpsGlyphs> Elements;
    std::vector<size_t> Outlined;
};

// The markup of Glyphs (in the order they are drawn) at Em (the element's
// FontRenderingEmSize): End is where the glyph after the last would go (x),
// Empty a glyph of the font that draws nothing and takes no advance (0:
// none). The elements' origins lie on the baseline of the first glyph that
// takes an advance (marks drawn above or below it are offset from it).
TXpsRunMarkup XpsRunMarkup(const std::vector<TXpsRunGlyph>& Glyphs, double End, double Em, quint16 Empty);
