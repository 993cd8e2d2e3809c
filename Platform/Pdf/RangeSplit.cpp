/*
 * Marks pages from text such as "1-3,^0" in one flag per page and gives the marked pages back as
 * range text in groups. Analize adds to the marks already set, Inverse flips them and Generate
 * only reads them, so the order of calls decides the result.
 */
#include "Platform/Pdf/RangeSplit.h"

#include "Common/Exceptions.h"

TRangeSplit::TRangeSplit(int MaxPages) : FMaxPages(qMax(MaxPages, 0)), FA(size_t(FMaxPages), false) {}

int TRangeSplit::PageNumber(const QString& T) const
{
    const QString S = T.trimmed();
    bool Ok = false;
    if (S.startsWith(QLatin1Char('^'))) {
        const int N = S.mid(1).trimmed().toInt(&Ok);
        // Counted back from the last page: of 10 pages ^0 is 10 and ^2 is 8.
        if (Ok) return FMaxPages - N;
    } else {
        const int N = S.toInt(&Ok);
        if (Ok) return N;
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
}

void TRangeSplit::Analize(const QString& S)
{
    for (const QString& Item : S.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!Item.contains(QLatin1Char('-'))) {
            // A single page past the end becomes the last one, 15 of 10 marks 10, while a range is
            // only cut, so 12-15 marks nothing.
            const int P = qBound(1, PageNumber(Item), FMaxPages);
            if (FMaxPages > 0) FA[size_t(P - 1)] = true;
            continue;
        }
        const QStringList Ends = Item.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        int A = PageNumber(Ends.value(0)), B = PageNumber(Ends.value(1));
        if (B < A) std::swap(A, B);
        A = qMax(A, 1);
        B = qMin(B, FMaxPages);
        for (int P = A; P <= B; ++P) FA[size_t(P - 1)] = true;
    }
}

int TRangeSplit::Generate(QStringList& List, int N, int MaxPages) const
{
    List.clear();
    if (N < 1) N = 1;
    std::vector<int> Marked;
    for (int P = 1; P <= qMin(MaxPages, FMaxPages); ++P)
        if (FA[size_t(P - 1)]) Marked.push_back(P);
    // With N = 3, pages 1, 2, 3, 5 and 7 give "1-3" and "5,7"; the result counts pages, 5, not
    // groups.
    for (size_t G = 0; G < Marked.size(); G += size_t(N)) {
        const size_t End = qMin(Marked.size(), G + size_t(N));
        QString Text;
        for (size_t i = G; i < End;) {
            size_t j = i;
            while (j + 1 < End && Marked[j + 1] == Marked[j] + 1) ++j;
            if (!Text.isEmpty()) Text += QLatin1Char(',');
            Text += QString::number(Marked[i]);
            if (j > i) Text += QLatin1Char('-') + QString::number(Marked[j]);
            i = j + 1;
        }
        List << Text;
    }
    return int(Marked.size());
}

void TRangeSplit::Inverse()
{
    for (size_t i = 0; i < FA.size(); ++i) FA[i] = !FA[i];
}
