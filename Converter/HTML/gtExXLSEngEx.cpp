#include "Converter/HTML/gtExXLSEngEx.h"

#include "Common/xFileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace {

// The default row height of a sheet, in pixels.
constexpr int kDefaultRowPixels = 20;
constexpr lxw_row_t kMaxRows = 1048576;
constexpr lxw_col_t kMaxColumns = 16384;

QByteArray Utf8(const QString& S)
{
    return S.toUtf8();
}

} // namespace

int TgtExcelEngineEx::AdjustTextItemList(QList<TPageTextItem>& Items)
{
    for (TPageTextItem& I : Items)
        if (I.FontSize <= 8) I.FontSize = 8;
    QMap<long, int> Rows; // position -> items at it
    for (const TPageTextItem& I : Items) ++Rows[std::lround(I.Rect.top())];
    // gap -> weight, in the order the gaps are met.
    QList<std::pair<long, int>> Gaps;
    for (auto It = Rows.constBegin(); It != Rows.constEnd() && std::next(It) != Rows.constEnd(); ++It) {
        const auto Next = std::next(It);
        const long Gap = Next.key() - It.key();
        const int Weight = std::min(It.value(), Next.value());
        auto G = std::find_if(Gaps.begin(), Gaps.end(), [Gap](const auto& P) { return P.first == Gap; });
        if (G == Gaps.end()) Gaps.append({Gap, Weight});
        else G->second += Weight;
    }
    long Best = 0;
    int BestWeight = 0;
    for (const auto& [Gap, Weight] : Gaps)
        if (Weight > BestWeight) {
            Best = Gap;
            BestWeight = Weight;
        }
    return Best > 12 ? int(Best) : 0;
}

void TgtExcelEngineEx::Start()
{
    FItems.clear();
    FTop = 0;
}

void TgtExcelEngineEx::PlayMetafile(const TPagePicture& Page)
{
    for (TPageTextItem I : Page.Document().TextItems(Page.Page())) {
        I.Rect.translate(0, FTop);
        FItems.append(I);
    }
    FTop += Page.Height();
}

void TgtExcelEngineEx::Finish()
{
    const int RowPixels = AdjustTextItemList(FItems);
    std::stable_sort(FItems.begin(), FItems.end(), [](const TPageTextItem& A, const TPageTextItem& B) {
        const long YA = std::lround(A.Rect.top()), YB = std::lround(B.Rect.top());
        return YA != YB ? YA < YB : A.Rect.left() < B.Rect.left();
    });

    const QString Target = FileName + u'.' + FileExtension;
    QDir().mkpath(QFileInfo(Target).absolutePath());
    // The library writes a file of its own: in a private folder, then copied
    // to the target through a temporary name beside it.
    QTemporaryDir Work;
    if (!Work.isValid()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, Work.errorString()));
    const QString Temp = Work.filePath(QStringLiteral("book.xlsx"));

    lxw_workbook* Book = workbook_new(QFile::encodeName(Temp).constData());
    if (!Book) throw EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(Target));
    lxw_worksheet* Sheet = workbook_add_worksheet(Book, nullptr);
    const QByteArray Title = Utf8(DocInfo.Title), Author = Utf8(DocInfo.Author), Subject = Utf8(DocInfo.Subject),
                     Keywords = Utf8(DocInfo.Keywords);
    lxw_doc_properties Props{};
    // The library only reads these texts.
    Props.title = const_cast<char*>(Title.constData());
    Props.author = const_cast<char*>(Author.constData());
    Props.subject = const_cast<char*>(Subject.constData());
    Props.keywords = const_cast<char*>(Keywords.constData());
    workbook_set_properties(Book, &Props);
    const int RowHeight = RowPixels > 0 ? RowPixels : kDefaultRowPixels;
    if (RowPixels > 0) worksheet_set_default_row(Sheet, RowPixels * 0.75, LXW_FALSE);

    QMap<int, lxw_format*> Formats; // by font size
    lxw_row_t Row = 0;
    long LastY = -1;
    lxw_col_t Column = 0;
    bool First = true;
    for (const TPageTextItem& I : FItems) {
        const long Y = std::lround(I.Rect.top());
        if (First || Y != LastY) {
            // A new line: the rows between keep the vertical gaps.
            if (!First) Row += std::max<lxw_row_t>(1, lxw_row_t(std::lround(double(Y - LastY) / RowHeight)));
            Column = 0;
            LastY = Y;
            First = false;
        } else {
            ++Column;
        }
        if (Row >= kMaxRows || Column >= kMaxColumns) break;
        const int Size = int(std::lround(I.FontSize));
        lxw_format*& F = Formats[Size];
        if (!F) {
            F = workbook_add_format(Book);
            format_set_font_size(F, Size);
        }
        worksheet_write_string(Sheet, Row, Column, Utf8(I.Text).constData(), F);
    }
    const lxw_error Error = workbook_close(Book);
    if (Error != LXW_NO_ERROR)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, QString::fromUtf8(lxw_strerror(Error))));
    QFile In(Temp);
    TOutputFile Out(Target);
    if (!In.open(QIODevice::ReadOnly) || !Out.Open() || Out.write(In.readAll()) != In.size() || !Out.Commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, Out.errorString()));
}
