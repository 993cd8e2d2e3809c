// The text and HTML forms of a sheet: each row is written out when the next
// one starts, cells shown as the sheet's formats show them.
#include "Platform/Sheet/Sheet.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QUrl>

#include <map>

namespace {

void WriteOut(QIODevice& Output, const QString& Text)
{
    // The written count is compared with the whole length, so a write that takes only part of the
    // text raises too.
    const QByteArray B = Text.toUtf8();
    if (Output.write(B) != B.size())
        throw EInOutError(QStringLiteral("Cannot write the report: %1").arg(Output.errorString()));
}

// The rows of a sheet kept until they are complete.
class TRowSheet : public TSheet {
public:
    // Output is held by reference and not owned: it must outlive the sheet.
    explicit TRowSheet(QIODevice& Output) : FOutput(Output) {}

    void WriteText(int Row, int Col, const QString& Text, int Format) override { Put(Row, Col, Text, Format); }
    void WriteNumber(int Row, int Col, double Value, int Format) override
    {
        // The number becomes text at once, so a change to FormatSettings touches only cells
        // written after it. Format must be an index that FFormats holds, as the look-up is not
        // checked.
        Put(Row, Col, FormatNumber(Value, FFormats[size_t(Format)].NumberFormat, FormatSettings), Format);
    }
    void WriteBoolean(int Row, int Col, bool Value, int Format) override
    {
        Put(Row, Col, Value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), Format);
    }
    void WriteBlank(int Row, int Col, int Format) override { Put(Row, Col, QString(), Format); }
    void WriteLink(int Row, int Col, const QString& Target, bool NetworkPath, const QString& Text, int Format) override
    {
        Put(Row, Col, Text, Format).Link = FileUrl(Target, NetworkPath);
    }
    void InsertImage(int, int, const QImage&, int, int, const QString&) override {}
    void SetColumnWidth(int, double) override {}
    void SetRowHeight(int, double) override {}
    void Save() override
    {
        // The last row has no next one to push it out, so it is flushed here, before the closing
        // text. Call Save once: FRow stays set, and a second call would write an empty row and the
        // ending again.
        Flush();
        End();
    }

protected:
    struct TCell {
        QString Text;
        int Format = 0;
        QString Link;
        QString Image;  // the picture's file, relative to the document
    };
    using TRow = std::map<int, TCell>;

    TCell& Put(int Row, int Col, const QString& Text, int Format)
    {
        // Goto comes first, since moving to a new row clears FCells. Writing a cell twice replaces
        // its text and format but keeps its Image, so a picture and a text can share a cell,
        // whichever comes first.
        Goto(Row);
        TCell& C = FCells[Col];
        C.Text = Text;
        C.Format = Format;
        return C;
    }
    void Goto(int Row)
    {
        // Rows before FRow are written out already. Going from row 1 to row 4 flushes row 1,
        // writes 2 and 3 empty and makes 4 the current one.
        if (Row < FRow) throw EInvalidParam(QStringLiteral("Rows of a sheet are written in order"));
        if (Row == FRow) return;
        Flush();
        // Rows never written stay empty.
        for (int r = FRow + 1; r < Row; ++r) WriteRow(r, TRow());
        FRow = Row;
    }
    void Flush()
    {
        // Still -1 when no row was ever entered, so there is nothing to write.
        if (FRow < 0) return;
        WriteRow(FRow, FCells);
        FCells.clear();
    }
    static QString FileUrl(const QString& Target, bool NetworkPath)
    {
        QString T = Target;
        if (NetworkPath) {
            // The host must stand right after the scheme, so the leading slashes go: \\srv\docs\a
            // b.txt is written as srv/docs/a%20b.txt there.
            T.replace(QLatin1Char('\\'), QLatin1Char('/'));
            while (T.startsWith(QLatin1Char('/'))) T.remove(0, 1);
            return QUrl(QStringLiteral("file://") + T).toString(QUrl::FullyEncoded);
        }
        return QUrl::fromLocalFile(T).toString(QUrl::FullyEncoded);
    }
    virtual void WriteRow(int Row, const TRow& Cells) = 0;
    virtual void End() {}

    QIODevice& FOutput;
    int FRow = -1;
    // Sorted by column, so cells may come in any order and WriteRow still walks them from left to
    // right.
    TRow FCells;
};

class TTextSheet : public TRowSheet {
public:
    using TRowSheet::TRowSheet;

protected:
    void WriteRow(int, const TRow& Cells) override
    {
        QString Line;
        int Col = 0;
        for (const auto& [c, Cell] : Cells) {
            // Col is the column the line has reached, one tab for each step: cells at 0 and 3 give
            // the first text, three tabs and the second text. Nothing follows the last cell, so
            // lines may differ in their number of tabs.
            for (; Col < c; ++Col) Line += QLatin1Char('\t');
            Line += Quote(Cell.Text);
        }
        WriteOut(FOutput, Line + QStringLiteral("\r\n"));
    }

private:
    static QString Quote(const QString& S)
    {
        // The first character that needs it has the whole cell quoted: a"b becomes "a""b".
        for (const QChar C : S)
            if (C == u'\t' || C == u'\n' || C == u'\r' || C == u'"') {
                QString Q = S;
                return QLatin1Char('"') + Q.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
            }
        return S;
    }
};

QString Html(const QString& S)
{
    QString R;
    R.reserve(S.size() + 16);
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar C = S[i];
        switch (C.unicode()) {
        case u'&': R += QLatin1String("&amp;"); break;
        case u'<': R += QLatin1String("&lt;"); break;
        case u'>': R += QLatin1String("&gt;"); break;
        case u'"': R += QLatin1String("&quot;"); break;
        case u'\r':
            // The LF of a CR LF is stepped over, so the pair gives one break, not two.
            if (i + 1 < S.size() && S[i + 1] == u'\n') ++i;
            R += QLatin1String("<br>");
            break;
        case u'\n': R += QLatin1String("<br>"); break;
        case 0: R += QChar(0xFFFD); break;
        default: R += C;
        }
    }
    return R;
}

class THtmlSheet : public TRowSheet {
public:
    THtmlSheet(QIODevice& Output, const QString& ImageFolder, const QString& Title)
        : TRowSheet(Output), FImageFolder(ImageFolder), FTitle(Title)
    {
    }

    void InsertImage(int Row, int Col, const QImage& Image, int, int, const QString& Name) override
    {
        if (Image.isNull() || FImageFolder.isEmpty()) return;
        if (!ForceFolder(FImageFolder)) return;
        const QString File = PrepareFileName(Name, {pfnTrim}, 4) + QStringLiteral(".png");
        // A picture that cannot be written is left out; one is never half there.
        QBuffer Png;
        Png.open(QIODevice::WriteOnly);
        if (!Image.save(&Png, "PNG") || !WriteWholeFile(QDir(FImageFolder).filePath(File), Png.data()).isEmpty()) return;
        // The row is entered only once the file is written, so a picture left out neither flushes
        // a row nor makes a cell.
        Goto(Row);
        FCells[Col].Image = QFileInfo(FImageFolder).fileName() + QLatin1Char('/') + File;
    }

protected:
    void WriteRow(int, const TRow& Cells) override
    {
        Begin();
        QString Line = QStringLiteral("<tr>");
        // Col is the next column to fill: with cells at 0 and 3 it stands at 1 after the first,
        // and empty cells go in for 1 and 2. Without them later cells would shift to the left.
        int Col = 0;
        for (const auto& [c, Cell] : Cells) {
            for (; Col < c; ++Col) Line += QStringLiteral("<td></td>");
            // Format 0 gets no class, as Begin writes class rules only from 1 up.
            Line += Cell.Format > 0 ? QStringLiteral("<td class=\"f%1\">").arg(Cell.Format) : QStringLiteral("<td>");
            if (!Cell.Image.isEmpty())
                Line += QStringLiteral("<img src=\"%1\" alt=\"\">")
                            .arg(Html(QString::fromLatin1(QUrl::toPercentEncoding(Cell.Image, "/"))));
            // Both values go into one arg call, so a "%2" inside the link is not taken for a place
            // to fill.
            if (!Cell.Link.isEmpty())
                Line += QStringLiteral("<a href=\"%1\">%2</a>").arg(Html(Cell.Link), Html(Cell.Text));
            else
                Line += Html(Cell.Text);
            Line += QStringLiteral("</td>");
            Col = c + 1;
        }
        WriteOut(FOutput, Line + QStringLiteral("</tr>\n"));
    }
    void End() override
    {
        // A sheet without rows has no head yet; it gets one here, so the ending closes what was
        // opened.
        Begin();
        WriteOut(FOutput, QStringLiteral("</table>\n</body>\n</html>\n"));
    }

private:
    static QString Css(const TCellFormat& F)
    {
        QString S;
        // The name stands between single quotes in the rule; one of its own would end it early.
        if (!F.FontName.isEmpty()) S += QStringLiteral("font-family:'%1';").arg(QString(F.FontName).remove(QLatin1Char('\'')));
        if (F.FontSize > 0) S += QStringLiteral("font-size:%1pt;").arg(F.FontSize);
        if (F.Bold) S += QStringLiteral("font-weight:bold;");
        if (F.FontColor.isValid()) S += QStringLiteral("color:%1;").arg(F.FontColor.name());
        if (F.Fill.isValid()) S += QStringLiteral("background-color:%1;").arg(F.Fill.name());
        if (F.Border) S += QStringLiteral("border:1px solid #000000;");
        switch (F.HAlign) {
        case TCellFormat::alLeft: S += QStringLiteral("text-align:left;"); break;
        case TCellFormat::alCenter: S += QStringLiteral("text-align:center;"); break;
        case TCellFormat::alRight: S += QStringLiteral("text-align:right;"); break;
        default: break;
        }
        if (F.VCenter) S += QStringLiteral("vertical-align:middle;");
        return S;
    }
    void Begin()
    {
        // Called as the first row is written out, not in the constructor, so that formats added up
        // to then get their rules. The rules are written once, so add every format before that.
        if (FBegun) return;
        FBegun = true;
        QString Head = QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
            "table{border-collapse:collapse;font-family:Calibri,Carlito,sans-serif;font-size:11pt}\n"
            "td{border:1px solid #d4d4d4;padding:1px 4px;vertical-align:bottom;white-space:pre-wrap}\n")
                           .arg(Html(FTitle));
        for (size_t i = 1; i < FFormats.size(); ++i) Head += QStringLiteral("td.f%1{%2}\n").arg(i).arg(Css(FFormats[i]));
        WriteOut(FOutput, Head + QStringLiteral("</style>\n</head>\n<body>\n<table>\n"));
    }

    QString FImageFolder;
    QString FTitle;
    bool FBegun = false;
};

} // namespace

std::unique_ptr<TSheet> CreateTextSheet(QIODevice& Output)
{
    return std::make_unique<TTextSheet>(Output);
}

std::unique_ptr<TSheet> CreateHtmlSheet(QIODevice& Output, const QString& ImageFolder, const QString& Title)
{
    return std::make_unique<THtmlSheet>(Output, ImageFolder, Title);
}
