#pragma once
// Page ranges typed by a user ("1-3,5", "^1" for the page before the last)
// as marks on the pages of a document, and marked pages back as compact
// range texts.

#include <QString>
#include <QStringList>

#include <vector>

class TRangeSplit {
public:
    explicit TRangeSplit(int MaxPages);
    // Marks the pages the range text names; marks add up over calls. Ends
    // beyond the document are brought back to its first or last page.
    // Raises EConvertError for a page text that is not a number (also an
    // open range such as "3-").
    void Analize(const QString& S);
    // Clears List and adds the marked pages among 1 to MaxPages as range
    // texts of N pages each; the number of marked pages.
    int Generate(QStringList& List, int N, int MaxPages) const;
    void Inverse();
    bool IsMarked(int Page) const { return Page >= 1 && Page <= FMaxPages && FA[size_t(Page - 1)]; }

private:
    int PageNumber(const QString& T) const;

    int FMaxPages;
    std::vector<bool> FA;
};
