// Paper, margins, orientation, automatic landscape, the fit-in-one-page
// retry, page breaks, over-wide images and page file names.
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "HtmlFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using PageLayout = TPdfRenderTest;

} // namespace

TEST_F(PageLayout, PaperSizeAndOrientation)
{
    struct TCase {
        TPaperSize Size;
        TPrinterOrientation Orientation;
        double Width, Height; // points
    };
    Html = QStringLiteral("<p>Paper</p>");
    // A point is 1/72 inch. Landscape swaps the sides of Letter, so 11 x 8.5 inches give 792 x
    // 612; A5 stays upright, and the custom 5 x 7 inches give 360 x 504.
    for (const TCase& C : {TCase{papLetter, poLandscape, 792, 612}, TCase{papA5, poPortrait, 419.5, 595.3},
                           TCase{papCustom, poPortrait, 360, 504}}) {
        Options->Paper()->SetSize(C.Size);
        // Set in every case, though only papCustom may use it: the Letter and A5 cases also show
        // that a named size wins over leftover custom measures.
        Options->Paper()->CustomPaperSize = {5, 7};
        Options->Paper()->SetOrientation(C.Orientation);
        const QSizeF Size = PdfPageSize(Render());
        // The tolerance of 1.5 points leaves room for page sizes rounded on the way into the PDF.
        EXPECT_NEAR(Size.width(), C.Width, 1.5) << C.Size;
        EXPECT_NEAR(Size.height(), C.Height, 1.5) << C.Size;
    }
}

TEST_F(PageLayout, MarginsPlaceTheContent)
{
    // A red band across the printable width starts at the left and top
    // margins of the options, whatever page margins the message asks for.
    Options->Paper()->SetMargin(TPaperMargins{pmLeft}, puInches, 1.0);
    Options->Paper()->SetMargin(TPaperMargins{pmTop}, puInches, 0.5);
    Html = QStringLiteral("<style>@page {margin:2in} @page WordSection1 {margin:3in} div.WordSection1 {page:WordSection1}"
                          "</style><body style=\"margin:0\"><div class=WordSection1>"
                          "<div style=\"background:#ff0000;height:40px\"></div></div></body>");
    // The page is drawn at 100 pixels per inch, so margins in inches read directly as pixels: 1.0
    // inch on the left is x = 100, 0.5 inch at the top is y = 50.
    const QString Pdf = Render();
    QTemporaryDir Images;
    // With -singlefile the tool adds no page number to the name, which is why the picture is read
    // back as p.png.
    ASSERT_TRUE(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                                     QStringLiteral("-singlefile"), Pdf, Images.filePath(QStringLiteral("p"))})
                    .Ok);
    const QImage Page(Images.filePath(QStringLiteral("p.png")));
    // Both stay -1 when no red is found, which then fails the two checks at the end.
    int Left = -1, Top = -1;
    // Scanning row by row from the top makes the first red pixel the upper left corner of the
    // band. The break leaves only the inner loop; the Top < 0 condition ends the outer one.
    for (int y = 0; y < Page.height() && Top < 0; ++y)
        for (int x = 0; x < Page.width(); ++x)
            if (Page.pixelColor(x, y).red() > 200 && Page.pixelColor(x, y).green() < 60) {
                Top = y;
                Left = x;
                break;
            }
    EXPECT_NEAR(Left, 100, 3);
    EXPECT_NEAR(Top, 50, 3);
}

TEST_F(PageLayout, WideDocumentTurnsToLandscapeForItselfOnly)
{
    Options->Paper()->SetOptions(TPaperOptions{ppoAutoRotate});
    // A cell's min-width can't be wrapped away: 1400 pixels are about 14.6 inches at 96 per inch.
    Html = QStringLiteral("<table><tr><td style=\"min-width:1400px\">wide</td></tr></table>");
    const QSizeF Wide = PdfPageSize(Render());
    EXPECT_GT(Wide.width(), Wide.height());
    // The turn must not be written back to the options, or the narrow document rendered next with
    // the same options would come out in landscape too.
    EXPECT_EQ(Options->Paper()->Orientation(), poPortrait);
    Html = QStringLiteral("<p>narrow</p>");
    const QSizeF Narrow = PdfPageSize(Render());
    EXPECT_LT(Narrow.width(), Narrow.height());
    // Fitted to the page too: a line wider as written turns the paper, then
    // wraps where it is still too long, every word of it on the page, its
    // text at full size.
    Options->Paper()->SetOptions(TPaperOptions{ppoAutoRotate, ppoFitToPage});
    // Measured while Html still holds only the narrow paragraph; its word height is the full-size
    // reference for the turned page below.
    const QRectF Plain = PdfWordBox(Render(), QStringLiteral("narrow"));
    QString Line;
    // The numbers are padded to two digits, Fathom01 to Fathom40, and all forty words form one
    // line that pre would normally keep unbroken.
    for (int i = 1; i <= 40; ++i) Line += QStringLiteral("Fathom%1 ").arg(i, 2, 10, QLatin1Char('0'));
    Html = QStringLiteral("<p>narrow</p><pre>") + Line + QStringLiteral("</pre>");
    const QString Turned = Render();
    const QSizeF Lined = PdfPageSize(Turned);
    EXPECT_GT(Lined.width(), Lined.height());
    const QString Text = PdfText(Turned);
    for (const char* W : {"Fathom01", "Fathom40"}) EXPECT_TRUE(Text.contains(QLatin1String(W))) << W << " in " << Text.toStdString();
    // Shrinking the page to fit the long line would make this word lower than the reference, so
    // equal heights show that the line was wrapped instead.
    EXPECT_NEAR(PdfWordBox(Turned, QStringLiteral("narrow")).height(), Plain.height(), 0.1);
}

TEST_F(PageLayout, TwoPagesFitIntoOneWhenAsked)
{
    Html = Lines(70); // a little more than one page
    // The render without options proves that the text really needs two pages; otherwise the single
    // page below would show nothing.
    Options->Paper()->SetOptions(TPaperOptions{});
    EXPECT_EQ(PdfPages(Render()), 2);
    Options->Paper()->SetOptions(TPaperOptions{ppoFitToPage});
    const QString Fitted = Render();
    EXPECT_EQ(PdfPages(Fitted), 1);
    EXPECT_TRUE(PdfText(Fitted).contains(QStringLiteral("Line 69")));
    Html = Lines(115); // three pages are never retried
    EXPECT_EQ(PdfPages(Render()), 3);
}

TEST_F(PageLayout, PageBreaksAreKept)
{
    Html = QStringLiteral("<p>One</p><p style=\"page-break-before:always\">Two</p>");
    EXPECT_EQ(PdfPages(Render()), 2);
}

TEST_F(PageLayout, PageFileNames)
{
    // Each paragraph ends its page, and the break after the last one must not add an empty
    // thirteenth page. Twelve pages make the numbers two digits wide, so page 7 is written as 07.
    Html.clear();
    for (int i = 1; i <= 12; ++i) Html += QStringLiteral("<p style=\"page-break-after:always\">Page %1</p>").arg(i);
    Render();
    ASSERT_EQ(Task->PageCount(), 12);
    EXPECT_EQ(Task->PageFileName(QStringLiteral("/out/msg.tif"), 7), QStringLiteral("/out/msg Page 07.tif"));
    EXPECT_EQ(Task->PageFileName(QStringLiteral("/out/msg.tif"), 12), QStringLiteral("/out/msg Page 12.tif"));
    // Nothing is rendered again here: the task keeps its count of 12, and only the options change
    // between the calls.
    Options->SetConvertType(htTIFF);
    EXPECT_EQ(Task->PageFileName(QStringLiteral("/out/msg.tif"), 7), QStringLiteral("/out/msg Page 07.tif"));
    Options->TIFF()->SetImageOptions(TImageFormatOptions{});
    EXPECT_EQ(Task->PageFileName(QStringLiteral("/out/msg.tif"), 7), QStringLiteral("/out/msg.tif"));
    // The type goes back to PDF because TIFF without image options gives the plain name even for
    // twelve pages. Now only the page count of one can be the reason for it.
    Options->SetConvertType(htPDF);
    Html = Lines(1);
    Render();
    EXPECT_EQ(Task->PageFileName(QStringLiteral("/out/msg.tif"), 1), QStringLiteral("/out/msg.tif"));
}

TEST(FitImages, WideImageTagsGetThePrintableWidth)
{
    auto Options = PdfOptions();
    Options->Paper()->SetSize(papCustom);
    // 700 / 96 inches at 96 pixels per inch, with all margins zero, leave exactly 700 printable
    // pixels, the limit in the cases below.
    Options->Paper()->CustomPaperSize = {700.0 / 96, 11};
    Options->Paper()->SetMargin(TPaperMargins{pmLeft, pmTop, pmRight, pmBottom}, puInches, 0);
    ThclHTMPDFTask Task(Options.get());
    ASSERT_EQ(Task.PageWidthPixels(), 700);
    // A width over 700 becomes 700 and a numeric height shrinks in proportion, losing its
    // fraction: 101 * 700 / 1400 = 50.5 gives 50, and 3 * 700 / 1500 = 1.4 gives 1. Quotes,
    // attribute order and letter case stay as written. Percentages, a height of auto, widths in a
    // style and a width of exactly 700 are left alone.
    const QList<std::pair<QString, QString>> Cases{
        {QStringLiteral("<img width=2000 height=1000 src=a>"), QStringLiteral("<img width=700 height=350 src=a>")},
        {QStringLiteral("<IMG src=\"a\" width=\"2000\" height='1000'>"), QStringLiteral("<IMG src=\"a\" width=\"700\" height='350'>")},
        {QStringLiteral("<img height=101 width=1400>"), QStringLiteral("<img height=50 width=700>")},
        {QStringLiteral("<img width=1400 height=auto>"), QStringLiteral("<img width=700 height=auto>")},
        {QStringLiteral("<img width=100% src=a>"), QStringLiteral("<img width=100% src=a>")},
        {QStringLiteral("<img width=700 height=20>"), QStringLiteral("<img width=700 height=20>")},
        {QStringLiteral("<img style=\"width:2000px\" src=a>"), QStringLiteral("<img style=\"width:2000px\" src=a>")},
        {QStringLiteral("a <img width=1400> b <img width=1500 height=3> c"), QStringLiteral("a <img width=700> b <img width=700 height=1> c")},
    };
    for (const auto& [In, Out] : Cases) EXPECT_EQ(Task.FitImages(In), Out);
}

TEST_F(PageLayout, BackgroundsPrintUnlessTheOptionsTurnThemOff)
{
    Html = QStringLiteral("<body style=\"background:#00ff00\"><p>Green</p></body>");
    EXPECT_TRUE(PdfPageHasColor(Render(), QColor(0, 255, 0)));
    // The load options are changed in a local variable, so they take effect only once they are set
    // back.
    THTMLoadOptions Load = Options->LoadOptions();
    Load.Include(hotNoBkgnd);
    Options->SetLoadOptions(Load);
    EXPECT_FALSE(PdfPageHasColor(Render(), QColor(0, 255, 0)));
}

TEST_F(PageLayout, TextWithoutAFontAndTheFontOfEveryScriptGetTheInstalledStandIn)
{
    // "Arial Unicode MS" is not installed here: text that names it, and
    // text that names no font, are written in its stand-in, not left to
    // the engine's serif default.
    ASSERT_EQ(ThclHTMTask::DefaultFontFamily(QString()), QStringLiteral("Noto Sans"));
    // An installed family is returned under its own name.
    EXPECT_EQ(ThclHTMTask::DefaultFontFamily(QStringLiteral("Liberation Serif")), QStringLiteral("Liberation Serif"));
    Html = QStringLiteral("<p>No font named</p><p style=\"font-family:'Arial Unicode MS'\">Every script</p>"
                          "<p style=\"font-family:'Arial Unicode MS';font-weight:bold\">Bold</p>");
    const TToolRun Fonts = RunTool(QStringLiteral("pdffonts"), {Render()});
    EXPECT_TRUE(Fonts.Output.contains(QStringLiteral("NotoSans-Regular"))) << Fonts.Output.toStdString();
    EXPECT_TRUE(Fonts.Output.contains(QStringLiteral("NotoSans-Bold"))) << Fonts.Output.toStdString();
    // No font with Serif in its name may appear at all, so a single paragraph falling back to a
    // serif face fails the test even when the other two are right.
    EXPECT_FALSE(Fonts.Output.contains(QStringLiteral("Serif"))) << Fonts.Output.toStdString();
}
