#include "Converter/HTML/gtExXLSEngEx.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "Platform/Html/HtmlTags.h"
#include "Platform/Sheet/Sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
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

// Characters the layout draws as nothing.
bool IsInvisible(char16_t C)
{
    return C == 0xAD || (C >= 0x200B && C <= 0x200D) || C == 0x2060 || C == 0xFEFF;
}

// Controls XML holds that the layout draws as nothing: DEL and the C1
// controls.
bool IsHeldControl(char16_t C)
{
    return C >= 0x7F && C <= 0x9F;
}

// The character a browser reads for a numeric reference's number: from
// 0x80 to 0x9F the Windows-1252 character of that code, a C1 control
// where it has none.
char32_t ReferencedChar(char32_t Code)
{
    static constexpr char16_t kWindows1252[] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return Code >= 0x80 && Code <= 0x9F ? kWindows1252[Code - 0x80] : Code;
}

// The text a document shows, escaped for a workbook as the layout will
// give it: one run, whatever tags, comments or invisible characters part
// it ("_x00<b>41</b>_" is laid out as "_x0041_"), its character references
// read ("&#95;x0041&#95;" too: the mail header writes "_" so). What must
// change is noted as edits of the markup, in order.
class TShownText {
public:
    struct TEdit {
        qsizetype Start, End;
        QString Text;
    };

    // Html[From, To), text between two tags.
    void Add(const QString& Html, qsizetype From, qsizetype To)
    {
        const QString Text = Html.mid(From, To - From);
        FOffset = From;
        qsizetype Declaration = NextHtmlDeclaration(Text, 0);
        for (qsizetype i = 0; i < Text.size();) {
            if (i == Declaration) {
                // Comments and declarations show nothing.
                i = HtmlDeclarationEnd(Text, i);
                Declaration = NextHtmlDeclaration(Text, i);
                continue;
            }
            const char16_t C = Text[i].unicode();
            if (C == u'&' && Reference(Text, i)) continue;
            if (QChar::isHighSurrogate(C) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
                Shown(0xFFFD, i, i + 2);
                i += 2;
                continue;
            }
            if (!IsInvisible(C)) Shown(C, i, i + 1);
            ++i;
        }
    }

    const QList<TEdit>& Edits() const { return FEdits; }

private:
    // The character reference at i of Text, when it is one that matters to
    // an escape: a numeric one, or a name of "_". One to a character XML
    // can't hold stands for it (the layout would drop it); one to nothing
    // (0) is left for the parser.
    bool Reference(const QString& Text, qsizetype& i)
    {
        for (QStringView Name : {QStringView(u"&lowbar;"), QStringView(u"&UnderBar;")})
            if (QStringView(Text).mid(i).startsWith(Name)) {
                Shown(u'_', i, i + Name.size());
                i += Name.size();
                return true;
            }
        char32_t Code = 0;
        qsizetype End = 0;
        if (!ReadNumericReference(Text, i, Code, End)) return false;
        Code = ReferencedChar(Code);
        Shown(Code != 0 && Code < 0x10000 ? char16_t(Code) : char16_t(0xFFFD), i, End);
        i = End;
        return true;
    }

    // A character the layout shows, written at [Start, End) of the text
    // being added: a character XML can't hold is escaped, and so is a
    // control it holds that the layout would leave out (the cell keeps
    // it); so is the "_" of seven characters shown that make a literal
    // escape.
    void Shown(char16_t C, qsizetype Start, qsizetype End)
    {
        Start += FOffset;
        End += FOffset;
        // Only controls and characters from the surrogates on can be ones
        // to escape (a surrogate of a pair never comes alone here).
        if (C < 0x20 || IsHeldControl(C) || C >= 0xD800) {
            const QString Alone = IsHeldControl(C) ? XlsxEscapeOf(C) : XlsxEscapedAt(QString(QChar(C)), 0);
            if (Alone.size() > 1) {
                FEdits.append({Start, End, Alone});
                FRun.clear();
                return;
            }
        }
        if (FRun.size() == kEscapeSize) FRun.removeFirst();
        FRun.append({C, Start, End});
        if (FRun.size() < kEscapeSize || C != u'_' || FRun.front().Char != u'_') return;
        QString Seven;
        for (const TSeen& S : FRun) Seven += QChar(S.Char);
        if (const QString Escaped = XlsxEscapedAt(Seven, 0); Escaped.size() > 1)
            FEdits.append({FRun.front().Start, FRun.front().End, Escaped});
    }

    static constexpr qsizetype kEscapeSize = 7; // "_xHHHH_"
    struct TSeen {
        char16_t Char;
        qsizetype Start, End;
    };
    QList<TSeen> FRun; // the last characters shown, up to an escape's length
    QList<TEdit> FEdits;
    qsizetype FOffset = 0; // where the text being added starts
};

} // namespace

QString TgtExcelEngineEx::EscapedDocument(const QString& Html)
{
    TShownText Text;
    qsizetype Pos = 0;
    bool Code = false; // inside a script or style element: no text shown
    ScanHtmlTags(Html, [&](const THtmlTag& T) {
        if (!Code) Text.Add(Html, Pos, T.Start);
        Pos = T.End;
        Code = !T.Closing && (T.Name == QLatin1String("script") || T.Name == QLatin1String("style"));
        return true;
    });
    if (!Code) Text.Add(Html, Pos, Html.size());
    QString Out;
    Out.reserve(Html.size() + Text.Edits().size() * 8);
    Pos = 0;
    for (const TShownText::TEdit& E : Text.Edits()) {
        Out += QStringView(Html).mid(Pos, E.Start - Pos);
        Out += E.Text;
        Pos = E.End;
    }
    Out += QStringView(Html).mid(Pos);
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
