// The report writers on a small table of their own: what each format holds
// cell by cell, and how the PDF template follows the layout and the paper.
#include "ReportFixtures.h"

#include "Converter/Core/ReportProp.h"
#include "Platform/DataSet/DataSet.h"
#include "Report/Output/CSVOutput.h"
#include "Report/Output/ExcelOutput.h"
#include "Report/Output/PDFOutput.h"
#include "Common/xUtils.h"
#include "Converter/Core/ReportPaper.h"
#include "Report/dfDate.h"
#include "Report/dfFileSize.h"
#include "Report/pmReportTask.h"
#include "Report/xSQLite.h"

#include <QBuffer>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Runs the same three sample rows through the CSV, text, HTML, workbook and PDF writers and
// compares what ends up in the files. TWriterRun ties the pieces together: it prepares the project
// made from these column definitions, fills a layout with the columns a test names, loads the
// rows, and its Write sends one writer's output to a file. Helpers then turn that file back into
// text, with python3 and pdftotext run as outside programs. Other tests stop earlier, at the page
// template, the data formats or the report database, and read their state directly.
const QString kColumns = QStringLiteral(
    "<columns><column name=\"Subject\" format=\"nosuch\"/><column name=\"When\" type=\"datetime\" format=\"DateFormat\"/>"
    "<column name=\"duration\"/><column name=\"Size\" format=\"filesize\"/><column name=\"Flag\" type=\"boolean\"/><column name=\"fileicon\" type=\"image\"/>"
    "<column name=\"Thumbnail\" type=\"image\"/></columns>");

// Rows as the report task hands them to a writer: the synthetic columns,
// then the source's.
struct TRows {
    TMemData Data;
    TRows()
    {
        // Add sets these five to 0 in each row, while name, path and order_str are never set. That
        // is why the name column is empty in the expected sheets.
        for (const char* N : {"id", "owner_id", "line", "level", "is_folder"}) Data.AddField(QLatin1String(N), ftInteger);
        for (const char* N : {"name", "path", "order_str"}) Data.AddField(QLatin1String(N), ftWideString, 255);
        Data.AddField(QStringLiteral("Subject"), ftWideString, 255);
        Data.AddField(QStringLiteral("When"), ftDateTime);
        Data.AddField(QStringLiteral("duration"), ftDateTime);
        // The duration is a date-time field too, so 0.5 means half a day. Only the output decides
        // whether that reads as 12:00 or as noon of day 0.
        Data.AddField(QStringLiteral("Size"), ftInteger);
        Data.AddField(QStringLiteral("Flag"), ftBoolean);
        // The fields have to be declared before the table is opened, and Add can append only once
        // it is open.
        Data.Open();
    }
    // Appends and posts one row. An invalid QVariant stands for an empty value, which is not the
    // same as 0.0: the first sample row has a date of 0, the third has no date.
    void Add(const QString& Subject, const QVariant& When, const QVariant& Duration, const QVariant& Size, bool Flag)
    {
        Data.Append();
        for (const char* N : {"id", "owner_id", "line", "level", "is_folder"}) Data.FieldByName(QLatin1String(N))->SetValue(0);
        Data.FieldByName(QStringLiteral("Subject"))->SetValue(Subject);
        Data.FieldByName(QStringLiteral("When"))->SetValue(When);
        Data.FieldByName(QStringLiteral("duration"))->SetValue(Duration);
        Data.FieldByName(QStringLiteral("Size"))->SetValue(Size);
        Data.FieldByName(QStringLiteral("Flag"))->SetValue(Flag);
        Data.Post();
    }
};

// Three rows: texts a spreadsheet or a page could misread, a date of 0, a
// duration, a number, empty values.
void AddSampleRows(TRows& R)
{
    // Covers a text that starts with "=", a date that is exactly day 0, half a day as duration,
    // and a number long enough to show digit grouping.
    R.Add(QStringLiteral("=HYPERLINK(\"http://x.example\")"), 0.0, 0.5, 1234567, true);
    // The comma, the quotes and the bare line feed each call for quoting in a CSV file. The 0.25
    // added to the day is 6:00 AM.
    R.Add(QStringLiteral("a, \"b\"\nc"), DateTimeUtil::EncodeDate(2023, 3, 15) + 0.25, QVariant(), QVariant(), false);
    // Holds markup, an entity and a tab, so that escaping in HTML and quoting in tab-separated
    // text both show. The -5 is a real number with a leading minus.
    R.Add(QStringLiteral("<b>&amp;</b>\t-1"), QVariant(), QVariant(), -5, false);
}

// Everything one writer test needs. Members are built in the order they stand and destroyed in
// reverse, so the project is there before the report properties and outlives them.
struct TWriterRun {
    TReportProject Project{kColumns};
    TReportProperties Report;
    TRows Rows;

    TWriterRun(const QStringList& Columns)
    {
        // The report is prepared before any column is added to the layout; DateTexts keeps the
        // same order.
        Project.Project->PrepareReport();
        // A constructor can't use the ASSERT macros, which return from the function, so a column
        // that can't be added is reported by name and the set-up goes on.
        for (const QString& C : Columns) EXPECT_NE(Report.Layout()->Add(C), nullptr) << C.toStdString();
        AddSampleRows(Rows);
    }
    // The output of a writer into a file of the test.
    QString Write(TReportOutput& Writer, const QString& Name)
    {
        const QString File = Project.Dir.filePath(Name);
        TOutputFile Out(File);
        EXPECT_TRUE(Out.Open());
        // Filling the table or an earlier writer has moved the cursor, so it goes back to the
        // first row. This lets one test call Write several times on the same rows.
        Rows.Data.First();
        Writer.Process(Out, Report, nullptr, Rows.Data);
        // The commit comes before the path is returned, because callers read the file at once.
        EXPECT_TRUE(Out.Commit());
        return File;
    }
};

// Opens the file without text mode, so "\r\n" and a bare "\n" stay distinct in the comparisons. A
// file that can't be opened gives an empty string and fails the test there.
QString ReadText(const QString& File)
{
    QFile F(File);
    F.open(QIODevice::ReadOnly);
    return QString::fromUtf8(F.readAll());
}

// Members of a ZIP file, read by Python's zipfile.
QStringList ZipMembers(const QString& Zip, const QStringList& Members)
{
    // The members come back in the order asked for, joined by a zero byte, which can't occur in
    // XML text. If Python fails, the output is empty and the split gives one empty item, so
    // callers check the number of parts first.
    QProcess P;
    P.start(QStringLiteral("python3"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("import sys,zipfile;z=zipfile.ZipFile(sys.argv[1]);"
                                       "sys.stdout.buffer.write(b'\\0'.join(z.read(m) for m in sys.argv[2:]))"),
                        Zip} +
                Members);
    P.waitForFinished(60000);
    return QString::fromUtf8(P.readAllStandardOutput()).split(QChar(0));
}

// The "-" sends the text to standard output, and -layout keeps the cells of a row on one line. The
// tool ends each page with a form feed, which the test of the tall row counts.
QString PdfText(const QString& File)
{
    QProcess P;
    P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
    P.waitForFinished(60000);
    return QString::fromUtf8(P.readAllStandardOutput());
}

} // namespace

TEST(ReportWriter, CSVHoldsTheLayoutColumnsWithoutPictures)
{
    // The picture columns stand between the others on purpose: they must vanish from the header
    // and the rows alike, without leaving empty cells behind.
    TWriterRun R({"Subject", "fileicon", "When", "duration", "Size", "Thumbnail", "Flag"});
    // The caption replaces the column name in the header, and its comma forces quotes around it.
    R.Report.Layout()->Find(QStringLiteral("Size"))->Caption = QStringLiteral("Size, bytes");
    // Unlike the text sheet, CSV has no leading name column and writes the duration as a full
    // date: 0.5 becomes 12/30/1899 12:00:00 PM.
    TCSVOutput W;
    // A date of 0 is empty; a text that a spreadsheet would take for a
    // formula keeps a leading apostrophe, a negative number does not.
    EXPECT_EQ(ReadText(R.Write(W, QStringLiteral("r.csv"))),
              QStringLiteral("Subject,When,duration,\"Size, bytes\",Flag\r\n"
                             "\"'=HYPERLINK(\"\"http://x.example\"\")\",,12/30/1899 12:00:00 PM,1234567,True\r\n"
                             "\"a, \"\"b\"\"\nc\",3/15/2023 6:00:00 AM,,,False\r\n"
                             "<b>&amp;</b>\t-1,,,-5,False\r\n"));
}

TEST(ReportWriter, TextAndHTMLSheets)
{
    // The name column leads (empty for these rows); "fileicon" puts the
    // icons first and moves every text column one place right.
    const struct {
        QStringList Columns;
        const char* Header;
    } Cases[] = {
        {{"Subject", "When", "duration", "Size", "Flag"}, "\tSubject\tWhen\tduration\tSize\tFlag"},
        {{"fileicon", "Subject", "When", "duration", "Size", "Flag"}, "\t\tSubject\tWhen\tduration\tSize\tFlag"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Header);
        TWriterRun R(C.Columns);
        // With the icon column in front, each row starts with one more tab, just as the expected
        // header does.
        const QString Lead = C.Columns.first() == QLatin1String("fileicon") ? QStringLiteral("\t") : QString();
        TTextOutput Text;
        // Splitting at "\r\n" only keeps the second row whole, since the line feed inside its
        // subject is a bare "\n".
        const QStringList Lines = ReadText(R.Write(Text, QStringLiteral("r.txt"))).split(QStringLiteral("\r\n"));
        // The header, three rows and the empty piece after the last line end make 5. The check is
        // fatal because the lines are indexed below.
        ASSERT_EQ(Lines.size(), 5);
        EXPECT_EQ(Lines[0], QLatin1String(C.Header));
        // Dates as a spreadsheet shows the sheet's date format (the user's
        // short date and time), durations "h:mm", Booleans translated.
        EXPECT_EQ(Lines[1], Lead + QStringLiteral("\t\"=HYPERLINK(\"\"http://x.example\"\")\"\t12/30/1899 12:00 AM\t12:00\t1 234 567\tTrue"));
        // The three tabs after the time enclose two empty cells, the missing duration and the
        // missing size.
        EXPECT_EQ(Lines[2], Lead + QStringLiteral("\t\"a, \"\"b\"\"\nc\"\t3/15/2023 6:00 AM\t\t\tFalse"));
        EXPECT_EQ(Lines[3], Lead + QStringLiteral("\t\"<b>&amp;</b>\t-1\"\t\t\t-5\tFalse"));

        THTMLOutput Html;
        const QString Page = ReadText(R.Write(Html, QStringLiteral("r.html")));
        // The source text already holds "&amp;", so its ampersand has to be escaped once more, to
        // "&amp;amp;". Otherwise a browser would show a plain "&".
        EXPECT_TRUE(Page.contains(QStringLiteral("&lt;b&gt;&amp;amp;&lt;/b&gt;"))) << Page.toStdString();
        EXPECT_FALSE(Page.contains(QStringLiteral("<b>&amp;"))) << Page.toStdString();
        EXPECT_TRUE(Page.contains(QStringLiteral(">Subject</td>"))) << Page.toStdString();
    }
}

// Every report file writes a date in the user's form, as the lists show it.
TEST(ReportWriter, DatesInTheUsersForm)
{
    TWriterRun R({"Subject", "When"});
    // The form is set on the table rather than on the report or the writers, and has to be in
    // place before the first Write.
    R.Rows.Data.FormatSettings = TFormatSettings::ForLocale(QLocale(QStringLiteral("de_DE")));
    TCSVOutput Csv;
    // CSV and PDF show seconds, while the text and HTML sheets stop at the minutes.
    EXPECT_TRUE(ReadText(R.Write(Csv, QStringLiteral("r.csv"))).contains(QStringLiteral(",15.03.23 06:00:00\r\n")));
    TTextOutput Text;
    EXPECT_TRUE(ReadText(R.Write(Text, QStringLiteral("r.txt"))).contains(QStringLiteral("\t15.03.23 06:00\r\n")));
    THTMLOutput Html;
    EXPECT_TRUE(ReadText(R.Write(Html, QStringLiteral("r.html"))).contains(QStringLiteral(">15.03.23 06:00<")));
    TPDFOutput Pdf;
    // Wide columns keep the date and time on one line of the page, so that the search finds them
    // as one string.
    for (const auto& Col : *R.Report.Layout()) Col->Width = 300;
    const QString Shown = PdfText(R.Write(Pdf, QStringLiteral("r.pdf")));
    EXPECT_TRUE(Shown.contains(QStringLiteral("15.03.23 06:00:00"))) << Shown.toStdString();
}

TEST(ReportWriter, HTMLNeedsAFile)
{
    TWriterRun R({"Subject"});
    // Write would supply a TOutputFile, so this test calls Process itself with a buffer in memory.
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    THTMLOutput W;
    R.Rows.Data.First();
    try {
        W.Process(B, R.Report, nullptr, R.Rows.Data);
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Only file stream supported"));
    }
}

TEST(ReportWriter, WorkbookCellsAreTyped)
{
    // The name column takes A, so these five become B to F. Row 1 is the header and row 2 the
    // first sample row.
    TWriterRun R({"Subject", "When", "duration", "Size", "Flag"});
    TExcelOutput W;
    const QString Book = R.Write(W, QStringLiteral("r.xlsx"));
    const QStringList Members = ZipMembers(Book, {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/styles.xml")});
    ASSERT_EQ(Members.size(), 2);
    const QString& Sheet = Members[0];
    const QString& Styles = Members[1];
    // A cell's XML by its reference.
    auto Cell = [&](const char* Ref) {
        // The closing quote belongs to the pattern, so B1 doesn't match B10. A cell that isn't
        // found gives an empty string, on which the checks for contained text fail.
        const QRegularExpression Re(QStringLiteral("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(QLatin1String(Ref)));
        return Re.match(Sheet).captured(0);
    };
    // The name column A leads with an empty header; texts stay texts even
    // when they look like formulas; no formula is written at all.
    EXPECT_TRUE(Cell("B1").contains(QStringLiteral("<t>Subject</t>")));
    EXPECT_TRUE(Cell("B2").contains(QStringLiteral("t=\"inlineStr\""))) << Cell("B2").toStdString();
    // Searches the whole sheet, not just B2, so a formula in any cell would fail the test.
    EXPECT_FALSE(Sheet.contains(QStringLiteral("<f>")));
    // A date of 0 is the number 0 with the date format; a duration "h:mm".
    EXPECT_TRUE(Cell("C2").contains(QStringLiteral("<v>0</v>"))) << Cell("C2").toStdString();
    EXPECT_TRUE(Cell("D2").contains(QStringLiteral("<v>0.5</v>"))) << Cell("D2").toStdString();
    EXPECT_TRUE(Cell("E2").contains(QStringLiteral("<v>1234567</v>"))) << Cell("E2").toStdString();
    EXPECT_TRUE(Cell("F2").contains(QStringLiteral("True"))) << Cell("F2").toStdString();
    EXPECT_TRUE(Styles.contains(QStringLiteral("formatCode=\"m/d/yy h:mm\"")));
    EXPECT_TRUE(Styles.contains(QStringLiteral("formatCode=\"h:mm\"")));
    // The cell styles of the date and the duration are not the same.
    const QRegularExpression StyleOf(QStringLiteral(" s=\"(\\d+)\""));
    // The s attribute is the index of a cell's style. Both cells must have one, as two missing
    // attributes would compare as equal and fail.
    EXPECT_NE(StyleOf.match(Cell("C2")).captured(1), StyleOf.match(Cell("D2")).captured(1));
}

TEST(ReportPDF, TemplateFollowsTheLayout)
{
    const struct {
        QStringList Columns;
        TReportViewProperties View;
        bool GroupBands, HeaderShown;
    } Cases[] = {
        {{"Subject", "Size"}, {}, false, true},
        {{"Subject", "Size"}, TReportViewProperties{rstSummary}, true, true},
        {{"fileicon"}, {}, false, false},
    };
    // Each case has its own report and template, so bands from one can't show up in the next.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Columns.join(QLatin1Char(',')).toStdString());
        TWriterRun R(C.Columns);
        // The view has to be set before CreateReport, which builds the bands from the layout.
        R.Report.Layout()->SetViewProperties(C.View);
        TFRXData D;
        D.CreateReport(R.Report, nullptr, R.Rows.Data);
        EXPECT_EQ(D.frxRep.Band(bkGroupHeader) != nullptr, C.GroupBands);
        EXPECT_EQ(D.frxRep.Band(bkGroupFooter) != nullptr, C.GroupBands);
        // The header band exists in all three cases and only its visibility changes, whereas the
        // group bands are absent when not needed. A layout with nothing but icons has no header to
        // show.
        EXPECT_EQ(D.frxRep.Band(bkHeader)->Visible, C.HeaderShown);
    }
}

TEST(ReportPDF, FitToPageTurnsThePageAndShrinksTheFonts)
{
    TWriterRun R({"Subject", "When", "duration", "Size", "Flag"});
    // Five columns of 300 ask for 1500 in all, so fitting them to a portrait page takes real
    // shrinking.
    for (const auto& Col : *R.Report.Layout()) Col->Width = 300;
    ReportPaper::TPaperProperties& Paper = *R.Report.Layout()->Paper();
    Paper.SetOrientation(poPortrait);
    Paper.SetOptions({ReportPaper::ppoFitToPage});
    {
        // Without autosize the page keeps its orientation; the columns fit it.
        TFRXData D;
        D.CreateReport(R.Report, nullptr, R.Rows.Data);
        EXPECT_LT(D.frxRep.PaperWidth, D.frxRep.PaperHeight);
        double Sum = 0;
        // The sum is taken after CreateReport, which writes the fitted widths back into the
        // layout's columns.
        for (const auto& Col : *R.Report.Layout()) Sum += Col->Width;
        EXPECT_LE(Sum, D.frxRep.BandWidthAll());
    }
    // The first CreateReport has narrowed the columns, so the wide start is restored for the
    // second half.
    for (const auto& Col : *R.Report.Layout()) Col->Width = 300;
    // A caption of 200 letters without a space offers no place to wrap, which pushes autosize to
    // turn the page and reduce the font.
    R.Report.Layout()->GetColumn(0)->Caption = QString(200, QLatin1Char('W'));
    Paper.SetOptions({ReportPaper::ppoFitToPage, ReportPaper::ppoAutosize});
    TFRXData D;
    // Read before CreateReport, which changes the font of the template itself.
    const double Before = D.frxRep.PageFont.pointSizeF();
    D.CreateReport(R.Report, nullptr, R.Rows.Data);
    EXPECT_GT(D.frxRep.PaperWidth, D.frxRep.PaperHeight);
    EXPECT_LT(D.frxRep.PageFont.pointSizeF(), Before);
}

TEST(ReportPDF, HeaderAndFooterMacros)
{
    TWriterRun R({"Subject", "Size"});
    // Gives the subject room, so the texts searched for below are not broken over lines.
    R.Report.Layout()->GetColumn(0)->Width = 300;
    R.Report.SetName(QStringLiteral("Harbour mail"));
    R.Report.Vars()->SetRootFolder(QStringLiteral("Inbox\\Work"));
    ReportPaper::TPaperProperties& Paper = *R.Report.Layout()->Paper();
    // The macros are written in differing letter case, and all of them must still be replaced.
    Paper.SetColontitul(ReportPaper::pcBottomLeft, QStringLiteral("Page [PAGE] of [Pages] in [folder]"));
    Paper.SetColontitul(ReportPaper::pcTopLeft, QStringLiteral("[Report_Name]"));
    TPDFOutput W;
    const QString Text = PdfText(R.Write(W, QStringLiteral("r.pdf")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Page 1 of 1 in Inbox\\Work"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Harbour mail"))) << Text.toStdString();
    // Texts of the rows are shown as they are, tags and all.
    EXPECT_TRUE(Text.contains(QStringLiteral("<b>&amp;</b>"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("1234567"))) << Text.toStdString();
}

TEST(DataFormat, DateTexts)
{
    TReportProject Project(kColumns);
    Project.Project->PrepareReport();
    TReportLayout L;
    TReportColumn* Col = L.Add(QStringLiteral("When"));
    ASSERT_NE(Col, nullptr);
    // Only the field is needed here. It belongs to the table, so the pointer stays good while rows
    // are appended and cancelled.
    TRows Rows;
    TField* F = Rows.Data.FieldByName(QStringLiteral("When"));
    const struct {
        const char* Setting;
        QVariant Value;
        const char* Text;
    } Cases[] = {
        {"", QVariant(), ""},
        {"", 0.5, "12:00:00"},
        {"", DateTimeUtil::EncodeDate(1900, 1, 1), "1/1/1900"},
        {"", DateTimeUtil::EncodeDate(2023, 3, 15) + 0.25, "3/15/2023 6:00:00 AM"},
        {"yyyy-mm-dd", DateTimeUtil::EncodeDate(1900, 1, 1), "1900-01-01"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        // The setting is stored before the format object is made from the column.
        TReportLayout::Settings(*Col).SetValue(QStringLiteral("dateformat"), QString::fromLatin1(C.Setting));
        TDateTimeDataFormat Format(*Col);
        Rows.Data.Append();
        F->SetValue(C.Value);
        // Starts from a text that no case expects, so the empty value proves that FieldGetText
        // clears it.
        QString Text = QStringLiteral("x");
        Format.FieldGetText(*F, Text, true);
        EXPECT_EQ(Text, QLatin1String(C.Text));
        // Drops the unposted row, so each case begins with a new one.
        Rows.Data.Cancel();
    }
}

TEST(ReportTask, TheFirstTaskOwnsTheReportDatabase)
{
    // Holds only while no other task is alive in the process, so a task left over from another
    // test would stop this one here.
    ASSERT_EQ(ReportDatabase(), nullptr);
    TReportProperties P;
    // Held by pointer so that it can be destroyed in mid-test, with checks still to follow.
    auto First = std::make_unique<TReportTask>(&P);
    ASSERT_NE(ReportDatabase(), nullptr);
    // A copy of the name, needed after the database object is gone.
    const QString File = ReportDatabase()->DatabaseName();
    EXPECT_TRUE(File.endsWith(QLatin1String(".sqb")));
    EXPECT_TRUE(QFile::exists(File));
    {
        // The second task shares the first one's database, and its end at the closing brace must
        // leave the file alone.
        TReportTask Second(&P);
        EXPECT_EQ(ReportDatabase()->DatabaseName(), File);
    }
    EXPECT_TRUE(QFile::exists(File));
    First.reset();
    EXPECT_EQ(ReportDatabase(), nullptr);
    EXPECT_FALSE(QFile::exists(File));
}

TEST(DataFormat, ChosenByTheColumnDefinition)
{
    // The formats have to be registered before the manager can find them by the name in a column's
    // definition.
    RegisterDateDataFormat();
    RegisterFileSizeDataFormat();
    TWriterRun R({"Subject", "When", "Size", "Flag"});
    TReportLayout& L = *R.Report.Layout();
    // Subject names a format nobody registered and Flag names none. Both get a null pointer rather
    // than an error.
    EXPECT_EQ(DataFormatManager().GetFormat(*L.Find(QStringLiteral("Subject"))), nullptr);
    EXPECT_EQ(DataFormatManager().GetFormat(*L.Find(QStringLiteral("Flag"))), nullptr);
    const auto Date = DataFormatManager().GetFormat(*L.Find(QStringLiteral("When")));
    EXPECT_NE(dynamic_cast<TDateTimeDataFormat*>(Date.get()), nullptr);
    const auto Size = DataFormatManager().GetFormat(*L.Find(QStringLiteral("Size")));
    // Fatal, because Size is dereferenced below.
    ASSERT_NE(dynamic_cast<TFileSizeDataFormat*>(Size.get()), nullptr);
    TField* F = R.Rows.Data.FieldByName(QStringLiteral("Size"));
    R.Rows.Data.First();
    QString Text;
    Size->FieldGetText(*F, Text, true);
    EXPECT_EQ(Text, FormatFileSize(1234567, true, R.Rows.Data.FormatSettings));
    // 1234567 bytes are about 1.18 times 1024 * 1024, hence megabytes.
    EXPECT_TRUE(Text.endsWith(QLatin1String(" MB"))) << Text.toStdString();
    // The second row has no size. Text still holds the first row's result, so the call has to
    // empty it.
    R.Rows.Data.Next();
    Size->FieldGetText(*F, Text, true);
    EXPECT_EQ(Text, QString());
}

TEST(ReportPDF, ARowTallerThanAPageGoesOnOverThePages)
{
    TWriterRun R({"Subject", "Size"});
    QString Long;
    // Makes about 26,000 characters, from word0 to word2999, far more than one page holds in a
    // single cell.
    for (int i = 0; i < 3000; ++i) Long += QStringLiteral("word%1 ").arg(i);
    // Comes after the three sample rows, so the tall row doesn't start the table.
    R.Rows.Add(Long + QStringLiteral("THE-END"), QVariant(), QVariant(), 7, false);
    TPDFOutput W;
    const QString File = R.Write(W, QStringLiteral("r.pdf"));
    const QString Text = PdfText(File);
    EXPECT_TRUE(Text.contains(QStringLiteral("word2999"))) << Text.right(2000).toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("THE-END")));
    // Each page ends with one form feed, so a count above 1 means at least two pages.
    EXPECT_GT(Text.count(QChar(u'\f')), 1);
}
