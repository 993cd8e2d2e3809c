// The HTML-viewer task: a document laid out and written as JPEG pictures,
// EMF pages or PDF, with watermark and page header, wide content fitted to
// the paper, huge documents within the memory guard; the outputs of the
// rich-text unit fail clearly; header texts, page macros, include commands
// and panels; how sources are read and named, and what the image cache
// keeps.
#include "Common/xFileUtil.h"
#include "Converter/HTML/HTMTask.h"
#include "Platform/Imaging/MetafileReader.h"
#include "Platform/Office/OfficeSession.h"
#include "HtmlFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class HTMTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterMetafileFileType();
        Options = PdfOptions();
        Task = std::make_unique<THTMTask>(Options.get());
        Task->SetOnGetStream([this](const QString&, std::unique_ptr<QIODevice>& Stream) {
            auto B = std::make_unique<QBuffer>();
            B->setData(Html.toUtf8());
            B->open(QIODevice::ReadOnly);
            Stream = std::move(B);
        });
    }
    TConvertResult Convert(THTMLConvertType Type, const QString& Name)
    {
        Options->SetConvertType(Type);
        return Task->Convert(QString(), Dir.filePath(Name), nullptr);
    }
    QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir Dir;
    std::unique_ptr<THTMLConvertProperties> Options;
    std::unique_ptr<THTMTask> Task;
    QString Html = TextLines(60);
};

} // namespace

TEST_F(HTMTaskTest, JpegPicturesOfTheSizeAskedWithTheWatermark)
{
    Options->Picture()->SetWidth(400);
    Options->Picture()->SetHeight(500);
    TWatermarkProperties& W = *Options->Watermark();
    W.SetText(QStringLiteral("DRAFT"));
    W.Font().Color = 0x0000FF; // red
    W.Font().Size = 20;
    W.SetHorizPos(whpRight);
    W.SetVertPos(wvpBottom);
    ASSERT_EQ(Convert(htJPG, QStringLiteral("m.jpg")), crOK);
    const QStringList Out = Files();
    ASSERT_GE(Out.size(), 3);
    EXPECT_EQ(Out.mid(0, 3), (QStringList{QStringLiteral("m.jpg"), QStringLiteral("m2.jpg"), QStringLiteral("m3.jpg")}));
    // Every page after the first is a destination of the task.
    EXPECT_EQ(Task->Destinations().size(), Out.size() - 1);
    EXPECT_TRUE(Task->Destinations().contains(Dir.filePath(QStringLiteral("m2.jpg"))));

    const QImage First(Dir.filePath(QStringLiteral("m.jpg")));
    EXPECT_EQ(First.size(), QSize(400, 500));
    // The watermark sits at the bottom right, 10 pixels from the edges
    // (reddish: JPEG blurs the colour of thin strokes).
    auto Reddish = [&First](const QRect& Area) {
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x) {
                const QColor C = First.pixelColor(x, y);
                if (C.red() > 180 && C.green() < 110 && C.blue() < 110) return true;
            }
        return false;
    };
    EXPECT_TRUE(Reddish(QRect(250, 440, 140, 50)));
    EXPECT_FALSE(Reddish(QRect(0, 0, 200, 200)));
    // Text of the document.
    EXPECT_TRUE(ImageHasColor(First, Qt::black, QRect(0, 0, 400, 300)));
}

TEST_F(HTMTaskTest, EmfPagesWithTheHeaderFromTheSecondPage)
{
    Options->SetPageHeader(QStringLiteral("Left&bMiddle&bPage &p of &P"));
    Options->SetHeaderFooterPrintMode(hfNotFirst);
    ASSERT_EQ(Convert(htEMF, QStringLiteral("m.emf")), crOK);
    const QStringList Out = Files();
    ASSERT_GE(Out.size(), 2);
    EXPECT_EQ(Out.mid(0, 2), (QStringList{QStringLiteral("m.Page1.emf"), QStringLiteral("m.Page2.emf")}));
    EXPECT_FALSE(Out.contains(QStringLiteral("m.emf")));
    // The "pages" of the page titles reads the process's counter: the pages drawn.
    EXPECT_EQ(ProcessPageCounter(), Out.size());

    TEmfContent Pages[2];
    for (int i = 0; i < 2; ++i) {
        Pages[i] = ReadEmfContent(Dir.filePath(Out[i]));
        ASSERT_TRUE(Pages[i].Ok) << Out[i].toStdString();
    }
    // A4, in millimetres.
    EXPECT_NEAR(Pages[0].Frame.width(), 210, 1);
    EXPECT_NEAR(Pages[0].Frame.height(), 297, 1);
    // The header prints below an inch of margin, above the text: its text
    // stands on a baseline in the band below that inch.
    auto HeaderBand = [](const TEmfContent& Page) {
        QString Text;
        for (const TEmfText& T : Page.Texts)
            if (T.At.y() > 25.4 && T.At.y() < 33) Text += T.Text;
        return Text;
    };
    EXPECT_FALSE(HeaderBand(Pages[0]).contains(QStringLiteral("Middle"))) << HeaderBand(Pages[0]).toStdString();
    EXPECT_TRUE(HeaderBand(Pages[1]).contains(QStringLiteral("Middle"))) << HeaderBand(Pages[1]).toStdString();
    EXPECT_FALSE(HeaderBand(Pages[1]).contains(QStringLiteral("Line"))) << HeaderBand(Pages[1]).toStdString();
}

TEST_F(HTMTaskTest, UnicodeTextAndTypesWithoutARoad)
{
    Html = QStringLiteral("<p>caf\u00e9 text</p>");
    ASSERT_EQ(Convert(htTXTW, QStringLiteral("m.txt")), crOK);
    QFile Text(Dir.filePath(QStringLiteral("m.txt")));
    ASSERT_TRUE(Text.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Text.readAll();
    EXPECT_TRUE(Bytes.startsWith("\xFF\xFE"));
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + 2), (Bytes.size() - 2) / 2)
                    .contains(QStringLiteral("caf\u00e9 text")));
    ASSERT_TRUE(QFile::remove(Text.fileName()));
    try {
        Convert(htGIF, QStringLiteral("m.gif"));
        ADD_FAILURE();
    } catch (const ECanNotConvert& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("The HTML viewer can not render htGIF output"));
    }
    EXPECT_EQ(Convert(htPrint, QStringLiteral("m.prn")), crOK);
    EXPECT_EQ(Task->Convert(QStringLiteral("http://"), Dir.filePath(QStringLiteral("w.jpg")), nullptr), crSkip);
    EXPECT_TRUE(Files().isEmpty());

    // A page that can't be written fails its document, not the run.
    QFile Blocker(Dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    EXPECT_EQ(Convert(htJPG, QStringLiteral("file/m.jpg")), crSkip);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("file")});
}

TEST_F(HTMTaskTest, WithoutRichTextThePagesBecomeAnRtfOfPictures)
{
    const QString Program = TOfficeSession::Program();
    TOfficeSession::SetProgram(QString());
    auto Restore = qScopeGuard([&] { TOfficeSession::SetProgram(Program); });
    Options->SetLogFileName(Dir.filePath(QStringLiteral("run.log")));
    Options->Paper()->SetOptions(TPaperOptions{});
    Html = TextLines(150);

    ASSERT_EQ(Convert(htRTF, QStringLiteral("m.rtf")), crOK);
    QFile Rtf(Dir.filePath(QStringLiteral("m.rtf")));
    ASSERT_TRUE(Rtf.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Rtf.readAll();
    EXPECT_TRUE(Bytes.startsWith("{\\rtf1"));
    EXPECT_TRUE(Bytes.trimmed().endsWith('}'));
    // One picture a page, a page break between them, on the paper's size.
    const int Pictures = int(Bytes.count("\\pngblip"));
    EXPECT_GE(Pictures, 2);
    EXPECT_EQ(Bytes.count("\\page\n"), Pictures - 1);
    EXPECT_TRUE(Bytes.contains("\\paperw11906\\paperh16838") || Bytes.contains("\\paperw11910\\paperh16845"))
        << Bytes.left(200).constData();
    // The pictures are pages: PNG, with text drawn on them.
    const qsizetype Start = Bytes.indexOf('\n', Bytes.indexOf("\\pichgoal")) + 1;
    const QImage Page = QImage::fromData(QByteArray::fromHex(Bytes.mid(Start, Bytes.indexOf('}', Start) - Start)), "PNG");
    ASSERT_FALSE(Page.isNull());
    EXPECT_TRUE(ImageHasColor(Page, Qt::black, Page.rect()));
    // Why, in the log.
    QFile Log(Options->LogFileName());
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Log.readAll().contains("not installed"));

    // A Word document can't be made of it without the office program: the
    // document fails and leaves nothing.
    EXPECT_THROW(Convert(htDOC, QStringLiteral("m.docx")), ECanNotConvert);
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("m.docx"))));
}

TEST(HTMTaskText, HeaderCellsAndMacros)
{
    auto Options = PdfOptions();
    THTMTask Task(Options.get());
    ThreadPageCount() = 7;
    struct TCase {
        const char* Text;
        const char* Expected;
    };
    for (const TCase& C : {TCase{"&&", "&"}, TCase{"&&p", "&3"}, TCase{"&p/&P", "3/7"}, TCase{"&T", ""}}) {
        SCOPED_TRACE(C.Text);
        const QString Out = Task.ExpandHeaderMacros(QString::fromLatin1(C.Text), 3);
        if (*C.Expected) EXPECT_EQ(Out, QString::fromLatin1(C.Expected));
        else EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(Out).hasMatch()) << Out.toStdString();
    }
    const QString H = Task.HeaderHTML(QStringLiteral("L&bC&bR&bX"), 1);
    EXPECT_TRUE(H.contains(QLatin1String("<td align=\"left\">L</td><td align=\"center\">C</td><td align=\"right\">R&bX</td>")));
    EXPECT_TRUE(Task.HeaderHTML(QStringLiteral("A&bB"), 1).contains(QLatin1String("<td align=\"center\"></td><td align=\"right\">B</td>")));
}

TEST(HTMTaskText, PrintModes)
{
    struct TCase {
        THeaderFooterPrintMode Mode;
        bool First, Middle, Last;
    };
    for (const TCase& C : {TCase{hfAll, true, true, true}, TCase{hfNotFirst, false, true, true},
                           TCase{hfNotLast, true, true, false}, TCase{hfFirst, true, false, false},
                           TCase{hfLast, false, false, true}}) {
        SCOPED_TRACE(int(C.Mode));
        EXPECT_EQ(THTMTask::PrintsOnPage(C.Mode, 1, false), C.First);
        EXPECT_EQ(THTMTask::PrintsOnPage(C.Mode, 2, false), C.Middle);
        EXPECT_EQ(THTMTask::PrintsOnPage(C.Mode, 3, true), C.Last);
    }
}

TEST(HTMTaskText, TitlePageMacros)
{
    EXPECT_EQ(TgtHtmlViewInterfaceEx::ExpandPageMacros(QStringLiteral("[page] of [pages]"), 2, 3, 5), QStringLiteral("002 of 5"));
    EXPECT_EQ(TgtHtmlViewInterfaceEx::ExpandPageMacros(QStringLiteral("[Page Counter] of [total pages]"), 4, 1, 9), QStringLiteral("4 of 9"));
}

TEST(HTMTaskText, PageBreakDetection)
{
    QTemporaryDir Dir;
    struct TCase {
        const char* Html;
        bool Divide;
    };
    for (const TCase& C : {TCase{"<p>a</p><page>", true}, TCase{"<DIV style=\"page-break-after:always\">x</div>", true},
                           TCase{"<p style=\"page-break-before:always\">x</p>", false}, TCase{"<p>plain</p>", false}}) {
        SCOPED_TRACE(C.Html);
        const QString F = Dir.filePath(QStringLiteral("p.html"));
        QFile Out(F);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Out.write(C.Html);
        Out.close();
        EXPECT_EQ(THTMTask::NeedsPageDivide(F), C.Divide);
    }
}

TEST_F(HTMTaskTest, TextOfEveryPageOneAfterTheOther)
{
    // Three pages of text become one text of their lines in order, without
    // page breaks, every character as written.
    Html = QStringLiteral("<table><tr><td>caf\u00e9</td><td>渡轮</td></tr></table>") + TextLines(120);
    ASSERT_EQ(Convert(htTXT, QStringLiteral("m.txt")), crOK);
    QFile Text(Dir.filePath(QStringLiteral("m.txt")));
    ASSERT_TRUE(Text.open(QIODevice::ReadOnly));
    const QString S = QString::fromUtf8(Text.readAll());
    const QString First = S.section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_TRUE(First.contains(QStringLiteral("caf\u00e9")) && First.contains(QStringLiteral("渡轮"))) << S.left(80).toStdString();
    EXPECT_FALSE(S.contains(u'\f'));
    qsizetype Last = -1;
    for (int i = 0; i < 120; i += 7) {
        const qsizetype At = S.indexOf(QStringLiteral("Line %1\r\n").arg(i));
        ASSERT_GT(At, Last) << i;
        Last = At;
    }
}

TEST_F(HTMTaskTest, ContentWiderThanThePaperIsShrunkToItsWidth)
{
    // A row nearly twice as wide as the page, a red block at its right end.
    Html = QStringLiteral("<div style=\"width:1300px;height:60px;position:relative\">wide"
                          "<div style=\"position:absolute;right:0;top:0;width:120px;height:60px;background:#ff0000\"></div>"
                          "</div><p>After the row.</p>");
    Options->Picture()->SetWidth(800);
    Options->Picture()->SetHeight(600);
    ASSERT_EQ(Convert(htJPG, QStringLiteral("fit.jpg")), crOK);
    const QImage Fit(Dir.filePath(QStringLiteral("fit.jpg")));
    ASSERT_FALSE(Fit.isNull());
    // The red block is in the picture, at the right of the text area.
    auto Reddish = [](const QImage& I, const QRect& Area) {
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x) {
                const QColor C = I.pixelColor(x, y);
                if (C.red() > 200 && C.green() < 80 && C.blue() < 80) return true;
            }
        return false;
    };
    EXPECT_TRUE(Reddish(Fit, QRect(400, 0, 400, 300)));

    // Without fitting, the row is cut at the page's edge.
    Options->Paper()->SetOptions(TPaperOptions{});
    ASSERT_EQ(Convert(htJPG, QStringLiteral("cut.jpg")), crOK);
    const QImage Cut(Dir.filePath(QStringLiteral("cut.jpg")));
    EXPECT_FALSE(Reddish(Cut, Cut.rect()));
}

namespace {

// The web links of a PDF file as "page: address" (pages from 1).
QStringList PdfLinks(const QString& File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) return {};
    TPdfEditor Pdf(F.readAll());
    QStringList Links;
    for (const TPdfUriLink& L : Pdf.TakeUriLinks([](const QByteArray&) { return true; }))
        Links << QStringLiteral("%1: %2").arg(L.Page + 1).arg(QString::fromUtf8(L.Uri));
    return Links;
}

QString PdfInfo(const QString& File, const QString& Key)
{
    const TToolRun R = RunTool(QStringLiteral("pdfinfo"), {File});
    return QRegularExpression(QStringLiteral("(?m)^%1:\\s*(.*)$").arg(Key)).match(R.Output).captured(1).trimmed();
}

} // namespace

TEST_F(HTMTaskTest, PdfPagesKeepTheirTextWithTheWatermarkAndTheLinkedPicture)
{
    // A linked picture on the last of three pages (two would be shrunk to one).
    Html = TextLines(100) + QStringLiteral("<p><a href=\"http://example.com/two\"><img src=\"data:image/png;base64,%1\" "
                                          "width=100 height=50></a></p>")
                               .arg(QString::fromLatin1(SolidPng(100, 50, Qt::green).toBase64()));
    TWatermarkProperties& W = *Options->Watermark();
    W.SetText(QStringLiteral("DRAFT"));
    W.Font().Size = 20;
    Options->PDF()->Info().Title = QStringLiteral("Ferry schedule");
    ASSERT_EQ(Convert(htPDF, QStringLiteral("m.pdf")), crOK);
    const QString F = Dir.filePath(QStringLiteral("m.pdf"));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("m.pdf")});
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok);
    ASSERT_EQ(PdfPages(F), 3);
    // The text stays text; the watermark is text on every page.
    for (int Page = 1; Page <= 3; ++Page) EXPECT_TRUE(PdfPageText(F, Page).contains(QStringLiteral("DRAFT"))) << Page;
    EXPECT_TRUE(PdfPageText(F, 1).contains(QStringLiteral("Line 0")));
    EXPECT_TRUE(PdfPageText(F, 3).contains(QStringLiteral("Line 99")));
    // The picture's link is on its page only.
    EXPECT_EQ(PdfLinks(F), QStringList{QStringLiteral("3: http://example.com/two")});
    EXPECT_EQ(PdfInfo(F, QStringLiteral("Title")), QStringLiteral("Ferry schedule"));
    EXPECT_EQ(PdfInfo(F, QStringLiteral("Producer")), QStringLiteral("Dunmarrow"));
    const QSizeF Size = PdfPageSize(F);
    EXPECT_NEAR(Size.width(), 595.3, 1.0);
    EXPECT_NEAR(Size.height(), 841.9, 1.0);

    // The page limit of the options.
    Options->SetMaxPages(1);
    ASSERT_EQ(Convert(htPDF, QStringLiteral("one.pdf")), crOK);
    EXPECT_EQ(PdfPages(Dir.filePath(QStringLiteral("one.pdf"))), 1);
    EXPECT_TRUE(PdfLinks(Dir.filePath(QStringLiteral("one.pdf"))).isEmpty());
}

TEST_F(HTMTaskTest, PdfWithoutSearchableTextIsAPictureOfEveryPage)
{
    Html = TextLines(100);
    Options->PDF()->SetOptions(TPDFOptions{poNoSearchable});
    ASSERT_EQ(Convert(htPDF, QStringLiteral("m.pdf")), crOK);
    const QString F = Dir.filePath(QStringLiteral("m.pdf"));
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok);
    ASSERT_EQ(PdfPages(F), 3);
    EXPECT_TRUE(PdfText(F).trimmed().isEmpty()) << PdfText(F).toStdString();
    // One picture a page, of the page's own size.
    const QStringList Images = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), F}).Output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Images.size(), 5) << Images.join(u'\n').toStdString();
    for (int Page = 1; Page <= 3; ++Page) {
        const QStringList Cells = Images[Page + 1].simplified().split(u' ');
        ASSERT_GE(Cells.size(), 5);
        EXPECT_EQ(Cells.mid(0, 3), (QStringList{QString::number(Page), QString::number(Page - 1), QStringLiteral("image")}));
        EXPECT_NEAR(Cells[3].toInt(), 794, 1);
        EXPECT_NEAR(Cells[4].toInt(), 1123, 1);
    }
    const QSizeF Size = PdfPageSize(F);
    EXPECT_NEAR(Size.width(), 595.3, 1.0);
    EXPECT_NEAR(Size.height(), 841.9, 1.0);
    EXPECT_EQ(PdfInfo(F, QStringLiteral("Producer")), QStringLiteral("Dunmarrow"));
    EXPECT_TRUE(PdfLinks(F).isEmpty());
}

TEST(HTMTaskText, MemoryGuardStopsAfterThePageThatPassesTheLimit)
{
    struct TCase {
        QList<qint64> Pages;
        qint64 Limit;
        int Taken;
    };
    for (const TCase& C : {TCase{{10, 10, 10}, 100, 3}, TCase{{10, 10, 10}, 20, 3}, TCase{{10, 10, 10}, 19, 2},
                           TCase{{50, 1, 1}, 10, 1}, TCase{{}, 10, 0}}) {
        SCOPED_TRACE(C.Limit);
        EXPECT_EQ(TgtHtmlViewInterfaceEx::PagesWithinMemory(C.Pages, C.Limit), C.Taken);
    }
}

TEST_F(HTMTaskTest, AHugeDocumentWritesThePagesWithinTheMemoryGuard)
{
    Html = TextLines(150);
    Options->SetLogFileName(Dir.filePath(QStringLiteral("run.log")));
    Options->Picture()->SetWidth(400);
    Options->Picture()->SetHeight(500);
    // Any page's data passes a limit of one byte: the first page only.
    Task->PageMemoryLimit = 1;
    ASSERT_EQ(Convert(htJPG, QStringLiteral("m.jpg")), crOK);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("m.jpg"), QStringLiteral("run.log")}));
    EXPECT_TRUE(Task->Destinations().isEmpty());
    QFile Log(Options->LogFileName());
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Log.readAll().contains("only its first 1 of")) << Log.fileName().toStdString();
}

TEST(HTMTaskText, IncludeCommandsReadOnlyFilesOfTheDocumentsFolder)
{
    QTemporaryDir Dir;
    const QString Folder = Dir.filePath(QStringLiteral("doc"));
    ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("/parts")));
    WriteTestFile(Folder + QStringLiteral("/parts/menu.html"), "<p>INCLUDED MENU <!--#include file=\"../main.html\"--></p>");
    WriteTestFile(Dir.filePath(QStringLiteral("secret.txt")), "OUTSIDE SECRET");
    WriteTestFile(Folder + QStringLiteral("/main.html"),
                  "<p>Start</p><!--#include file=\"parts/menu.html\" --><!-- #INCLUDE virtual=x FILE='../secret.txt'-->"
                  "<!--#include file=\"" + Dir.filePath(QStringLiteral("secret.txt")).toUtf8() + "\"--><!--#echo var=x--><p>End</p>");

    auto Options = PdfOptions();
    Options->SetConvertType(htTXT);
    THTMTask Task(Options.get());
    const QString Out = Dir.filePath(QStringLiteral("main.txt"));
    ASSERT_EQ(Task.Convert(Folder + QStringLiteral("/main.html"), Out, nullptr), crOK);
    QFile F(Out);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll()).simplified();
    // The file beside the document comes in once (its own command is not
    // carried out); files outside the folder never do.
    EXPECT_EQ(Text, QStringLiteral("Start INCLUDED MENU End")) << Text.toStdString();

    // A document of no folder (a message) reads no file.
    THTMTask Message(Options.get());
    EXPECT_EQ(Message.ExpandIncludes(QStringLiteral("a<!--#include file=\"%1\"-->b").arg(Folder + QStringLiteral("/main.html"))),
              QStringLiteral("ab"));
}

TEST(HTMTaskText, PanelsAreEmptyBoxesOfTheirSize)
{
    struct TCase {
        const char* Html;
        const char* Expected;
    };
    for (const TCase& C :
         {TCase{"a<panel name=\"Header1\" type=Header width=120 height=\"40\">b</panel>c",
                "a<span style=\"display:inline-block;border:0;margin:0;padding:0;width:120px;height:40px\"></span>bc"},
          TCase{"<PANEL WIDTH='50%'>", "<span style=\"display:inline-block;border:0;margin:0;padding:0;width:50%\"></span>"},
          TCase{"<panelist>x</panelist>", "<panelist>x</panelist>"}}) {
        SCOPED_TRACE(C.Html);
        EXPECT_EQ(THTMTask::ReplacePanels(QString::fromLatin1(C.Html)), QString::fromLatin1(C.Expected));
    }
}

TEST_F(HTMTaskTest, HeaderPrintsOnTheBackgroundColour)
{
    // The document is blue; the header prints in the margin above it, on
    // the page's background, the yellow of the options.
    Html = QStringLiteral("<html style=\"background:#0000ff\"><body style=\"background:#0000ff\">")
           + TextLines(10) + QStringLiteral("</body></html>");
    Options->SetBackgroundColor(QStringLiteral("yellow"));
    Options->SetPageHeader(QStringLiteral("Header text"));
    Options->Picture()->SetWidth(600);
    Options->Picture()->SetHeight(800);
    ASSERT_EQ(Convert(htJPG, QStringLiteral("m.jpg")), crOK);
    const QImage Page(Dir.filePath(QStringLiteral("m.jpg")));
    ASSERT_FALSE(Page.isNull());
    EXPECT_TRUE(ImageHasColor(Page, QColor(255, 255, 0), QRect(0, 96, 600, 20)));
    EXPECT_TRUE(ImageHasColor(Page, QColor(0, 0, 255), QRect(0, 300, 600, 400)));
}

TEST_F(HTMTaskTest, PaperWithoutSizeIsA4)
{
    Options->Paper()->SetSize(papCustom);
    Options->Paper()->CustomPaperSize = {0, 0};
    ASSERT_EQ(Convert(htEMF, QStringLiteral("m.emf")), crOK);
    const TEmfContent Page = ReadEmfContent(Dir.filePath(QStringLiteral("m.Page1.emf")));
    ASSERT_TRUE(Page.Ok);
    // A4, in millimetres.
    EXPECT_NEAR(Page.Frame.width(), 210, 1);
    EXPECT_NEAR(Page.Frame.height(), 297, 1);
    EXPECT_EQ(Options->Paper()->CustomPaperSize.Width, 0);
}

TEST_F(HTMTaskTest, Utf16WithoutByteOrderMarkIsReadAsUtf16ByEveryEngine)
{
    const QString Wide = QStringLiteral("<p>caf\u00e9 \u6e21\u8f6e</p>");
    const QByteArray Bytes(reinterpret_cast<const char*>(Wide.utf16()), Wide.size() * 2);
    const QString File = Dir.filePath(QStringLiteral("wide.html"));
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    F.close();
    auto ReadBack = [this](const QString& Name) {
        QFile T(Dir.filePath(Name));
        return T.open(QIODevice::ReadOnly) ? QString::fromUtf8(T.readAll()) : QString();
    };
    Options->SetConvertType(htTXT);
    for (THTMEngine Engine : {hteInternal, hteHCL, hteChrome}) {
        Options->SetEngine(Engine);
        THTMTask FromFile(Options.get());
        const QString Name = QStringLiteral("file%1.txt").arg(int(Engine));
        ASSERT_EQ(FromFile.Convert(File, Dir.filePath(Name), nullptr), crOK);
        EXPECT_TRUE(ReadBack(Name).contains(QStringLiteral("caf\u00e9 \u6e21\u8f6e"))) << ReadBack(Name).toStdString();
    }
    // The owner's stream likewise.
    Task->SetOnGetStream([&Bytes](const QString&, std::unique_ptr<QIODevice>& Stream) {
        auto B = std::make_unique<QBuffer>();
        B->setData(Bytes);
        B->open(QIODevice::ReadOnly);
        Stream = std::move(B);
    });
    ASSERT_EQ(Convert(htTXT, QStringLiteral("stream.txt")), crOK);
    EXPECT_TRUE(ReadBack(QStringLiteral("stream.txt")).contains(QStringLiteral("caf\u00e9 \u6e21\u8f6e")));
}

TEST_F(HTMTaskTest, EmptySourceStreamWritesNothing)
{
    Html.clear();
    EXPECT_EQ(Convert(htJPG, QStringLiteral("m.jpg")), crOK);
    EXPECT_EQ(Convert(htTXT, QStringLiteral("m.txt")), crOK);
    EXPECT_EQ(Convert(htEMF, QStringLiteral("m.emf")), crOK);
    EXPECT_TRUE(Files().isEmpty()) << Files().join(u' ').toStdString();
    // The next document of the task is written as usual.
    Html = QStringLiteral("<p>Back</p>");
    EXPECT_EQ(Convert(htTXT, QStringLiteral("m.txt")), crOK);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("m.txt")});
}

TEST(HTMTaskNames, ParentStepsWithBackslashesStartAtTheProgramFolder)
{
    const QString Up = NormalizePath(GetExeFolder() + QStringLiteral("../"));
    struct Case {
        QString Name, Want;
    };
    const Case Cases[] = {
        {QStringLiteral("..\\out\\m.doc"), Up + QStringLiteral("out/m.doc")},
        {QStringLiteral("pages\\..\\m.html"), GetExeFolder() + QStringLiteral("m.html")},
        {QStringLiteral("/data/in\\..\\m.html"), QStringLiteral("/data/m.html")},
        // Nothing else changes: names the system resolves itself, addresses.
        {QStringLiteral("../out/m.doc"), QStringLiteral("../out/m.doc")},
        {QStringLiteral("/data/out/m.doc"), QStringLiteral("/data/out/m.doc")},
        {QStringLiteral("http://host/a..\\b.html"), QStringLiteral("http://host/a..\\b.html")},
        {QString(), QString()},
    };
    for (const Case& C : Cases) EXPECT_EQ(THTMTask::FromProgramFolder(C.Name), C.Want) << C.Name.toStdString();
}

TEST_F(HTMTaskTest, ImagesNeverAskedForAgainLeaveAFullCache)
{
    // Pictures the task fetched itself are kept for later documents; once
    // more than 255 are kept, those no later document asked for go. (What
    // the owner serves is the current document's and is not kept.)
    TPictureServer Server(Qt::red);
    auto Images = [&Server](const QString& Folder, int Count) {
        QString S;
        for (int i = 0; i < Count; ++i)
            S += QStringLiteral("<img src=\"%1\">").arg(Server.Url(QStringLiteral("%1/%2.png").arg(Folder).arg(i)));
        return S;
    };
    // The pictures of each folder fetched by one document, each counted once
    // (the engine may ask again for one still coming).
    auto Fetched = [&Server](const QString& Folder) {
        QSet<QString> Paths;
        for (const QString& P : std::as_const(Server.Asked))
            if (P.startsWith(u'/' + Folder + u'/')) Paths.insert(P);
        return Paths.size();
    };
    Html = QStringLiteral("<p>One</p>") + Images(QStringLiteral("a"), 100);
    ASSERT_EQ(Convert(htTXT, QStringLiteral("1.txt")), crOK);
    EXPECT_EQ(Fetched(QStringLiteral("a")), 100);
    // 300 kept now: the 200 new ones were not asked for again and go.
    Server.Asked.clear();
    Html = QStringLiteral("<p>Two</p>") + Images(QStringLiteral("a"), 100) + Images(QStringLiteral("b"), 200);
    ASSERT_EQ(Convert(htTXT, QStringLiteral("2.txt")), crOK);
    EXPECT_EQ(Fetched(QStringLiteral("a")), 0);
    EXPECT_EQ(Fetched(QStringLiteral("b")), 200);
    Server.Asked.clear();
    ASSERT_EQ(Convert(htTXT, QStringLiteral("3.txt")), crOK);
    EXPECT_EQ(Fetched(QStringLiteral("a")), 0);
    EXPECT_EQ(Fetched(QStringLiteral("b")), 200);
}
