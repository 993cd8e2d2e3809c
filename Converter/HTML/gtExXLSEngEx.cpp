#include "Converter/HTML/gtExXLSEngEx.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "Platform/Html/HtmlTags.h"
#include "Platform/Sheet/Sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// The default row height of a sheet, in pixels.
constexpr int kDefaultRowPixels = 20;
constexpr lxw_row_t kMaxRows = 1048576;
constexpr lxw_col_t kMaxColumns = 16384;

// Text of the document with its character references to characters XML
// can't hold made those characters, then escaped.
QString EscapedText(const QString& Text)
{
    static const QRegularExpression Reference(QStringLiteral("&#(?:[xX]([0-9A-Fa-f]{1,6})|([0-9]{1,7}));?"));
    QString Decoded;
    qsizetype From = 0;
    for (auto It = Reference.globalMatch(Text); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        const uint Code = M.hasCaptured(1) ? M.captured(1).toUInt(nullptr, 16) : M.captured(2).toUInt();
        const bool Escaped = (Code < 0x20 && Code != 0x09 && Code != 0x0A && Code != 0x0D) || Code == 0xFFFE || Code == 0xFFFF
                             || (Code >= 0xD800 && Code <= 0xDFFF);
        // A reference to nothing (0) is left for the parser.
        if (!Escaped || Code == 0) continue;
        Decoded += QStringView(Text).mid(From, M.capturedStart() - From);
        Decoded += QChar(char16_t(Code));
        From = M.capturedEnd();
    }
    Decoded += QStringView(Text).mid(From);
    return XlsxEscaped(Decoded);
}

} // namespace

QString TgtExcelEngineEx::EscapedDocument(const QString& Html)
{
    QString Out;
    Out.reserve(Html.size());
    qsizetype Pos = 0;
    bool Code = false; // inside a script or style element: no text shown
    auto Text = [&](qsizetype To) {
        const QString Between = Html.mid(Pos, To - Pos);
        Out += Code ? Between : EscapedText(Between);
    };
    ScanHtmlTags(Html, [&](const THtmlTag& T) {
        Text(T.Start);
        Out += QStringView(Html).mid(T.Start, T.End - T.Start);
        Pos = T.End;
        Code = !T.Closing && (T.Name == QLatin1String("script") || T.Name == QLatin1String("style"));
        return true;
    });
    Text(Html.size());
    return Out;
}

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

    const QString Target = FileName + u'.' + (FileExtension.isEmpty() ? QStringLiteral("xlsx") : FileExtension);
    MakeFolder(ExtractPathEx(Target));
    // The library writes a file of its own: aside in the run's temporary
    // folder, named as the target when whole.
    const QString Aside = GetTempFileNameEx(QStringLiteral("xlsx"));
    auto Drop = qScopeGuard([&] { QFile::remove(Aside); });
    QByteArray TempDir = QFile::encodeName(GetTempFolder());
    lxw_workbook_options Options{};
    Options.tmpdir = TempDir.data();
    lxw_workbook* Book = workbook_new_opt(QFile::encodeName(Aside).constData(), &Options);
    if (!Book) throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Aside, QString::fromLocal8Bit(std::strerror(errno))));
    auto Free = qScopeGuard([&] { lxw_workbook_free(Book); });
    lxw_worksheet* Sheet = workbook_add_worksheet(Book, nullptr);
    const QByteArray Title = XlsxText(DocInfo.Title), Author = XlsxText(DocInfo.Author), Subject = XlsxText(DocInfo.Subject),
                     Keywords = XlsxText(DocInfo.Keywords);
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
        worksheet_write_string(Sheet, Row, Column, XlsxEscapedText(I.Text).constData(), F);
    }
    // The library frees the workbook as it closes it.
    Free.dismiss();
    CloseWorkbook(Book, Aside);
    Drop.dismiss();
    PlaceWorkbook(Aside, Target);
}
