#pragma once
// The plain values the PDF document object takes and gives: a rectangle on
// a page and an entry of the outline tree.

#include <QString>

#include <vector>

// Its left edge, its top edge and its size, in points.
struct TPdfRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// One entry of a document's outline tree; Page 0 when it names no page.
struct TPdfOutline {
    QString Title;
    int Page = 0;
    // Where the destination shows the page from, in the current origin.
    double Top = 0;
    std::vector<TPdfOutline> Kids;
};
