/*
 * Checks how paper sizes, margins, colour texts and watermarks are read from text, converted
 * between units and written back or painted. Many tests walk a table of cases and print the
 * failing one. Sizes are held in inches, so expected values are worked out from millimetres,
 * points or pixels. Painting is checked through a canvas that records its calls as text. The pixel
 * scale is shared by the tests, so one that changes it has to put it back.
 */
#include "OptionGroupsFixtures.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

using PaperProp::TPaperProperties;

// ---- Paper -------------------------------------------------------------------

TEST(PaperSizes, TableRowsAndWindowsCodes)
{
    struct Row {
        TPaperSize Size;
        double W, H;
        int Code;
        const char* Str;
    };
    // The Windows codes are not unique: 40 stands for both FanfoldStdGerman and Custom, and 42 for
    // both ISOB4 and A1. A code alone therefore cannot be turned back into a size.
    const Row Rows[] = {
        {papLetter, 8.5, 11.0, 1, "Letter"},   {papA4, 8.2677, 11.6929, 9, "A4"},
        {pap11X17, 11.0, 17.0, 17, "11X17"},   {papNote, 8.5, 11.0, 18, "Note"},
        {papEnv10, 4.125, 9.5, 20, "Env10"},   {papFanfoldStdGerman, 8.5, 12.0, 40, "FanfoldStdGerman"},
        {papISOB4, 9.8425, 13.8976, 42, "ISOB4"}, {papCustom, 8.2677, 11.6929, 40, "Custom"},
        {papA0, 33.1, 46.8, 41, "A0"},         {papA1, 23.4, 33.1, 42, "A1"},
        {papA2, 16.5354, 23.4, 66, "A2"},      {papAnsiB, 17.0, 11.0, 47, "AnsiB"},
    };
    for (const Row& R : Rows) {
        TPaperProperties P;
        P.SetSize(R.Size);
        P.CustomPaperSize = {R.W, R.H};
        EXPECT_DOUBLE_EQ(P.Width(puInches), R.W) << R.Str;
        EXPECT_DOUBLE_EQ(P.Height(puInches), R.H) << R.Str;
        EXPECT_EQ(P.WindowPaperSize(), R.Code) << R.Str;
        EXPECT_EQ(P.SizeStr(), QString::fromLatin1(R.Str));
    }
}

TEST(PaperSizes, FindAndInitFromSize)
{
    struct Case {
        double W, H;
        TPaperUnit U;
        TPaperSize Size;
        TPrinterOrientation O;
    };
    // Swapped sides still match, as landscape, and small errors are allowed: 8.505 x 10.995 in is
    // Letter, while 8.52 below is too far off. Points divide by 72 and pixels by 96 here, so 612
    // and 816 both give 8.5 in. Where sizes share their dimensions one has to win: 11 x 17 gives
    // papTabloid, not pap11X17.
    const Case Cases[] = {
        {297, 210, puMM, papA4, poLandscape}, {210, 297, puMM, papA4, poPortrait},
        {100, 100, puMM, papCustom, poPortrait}, {8.5, 11, puInches, papLetter, poPortrait},
        {8.505, 10.995, puInches, papLetter, poPortrait}, {612, 792, puPoints, papLetter, poPortrait},
        {11, 17, puInches, papTabloid, poPortrait}, {816, 1056, puPixels, papLetter, poPortrait},
    };
    for (const Case& C : Cases) {
        TPaperProperties P;
        P.InitFromPaperSize(C.W, C.H, C.U);
        EXPECT_EQ(P.Size(), C.Size) << C.W << "x" << C.H;
        EXPECT_EQ(P.Orientation(), C.O) << C.W << "x" << C.H;
    }
    TPaperProperties P;
    P.InitFromPaperSize(100, 100, puMM);
    EXPECT_NEAR(P.CustomPaperSize.Width, 100 / 25.4, 1e-12);
    EXPECT_EQ(TPaperProperties::FindPaperSize(8.52, 11, puInches), papCustom);
}

TEST(PaperSizes, CustomSizeTexts)
{
    struct Case {
        const char* Text;
        double W, H; // inches
    };
    // Without a unit the size of the numbers decides: 210x297 is taken as millimetres but 100 x
    // 150 as inches. A trailing i or mm settles it. A comma works as decimal point, and a lone 12
    // is the width, with 10 as the height.
    const Case Cases[] = {
        {"210x297", 210 / 25.4, 297 / 25.4}, {"8.5x11", 8.5, 11},    {"8,5 x 11", 8.5, 11},
        {"300x400i", 300, 400},              {"100x150mm", 100 / 25.4, 150 / 25.4},
        {"100 x 150", 100, 150},             {"12", 12, 10},
    };
    for (const Case& C : Cases) {
        TPaperProperties P;
        P.SetCustomPaperSizeStr(QString::fromLatin1(C.Text));
        EXPECT_EQ(P.Size(), papCustom) << C.Text;
        EXPECT_NEAR(P.CustomPaperSize.Width, C.W, 1e-9) << C.Text;
        EXPECT_NEAR(P.CustomPaperSize.Height, C.H, 1e-9) << C.Text;
        EXPECT_FALSE(P.Options().Contains(ppoAutosize));
    }
    TPaperProperties P;
    EXPECT_EQ(P.CustomPaperSizeStr(), QString());
    P.SetCustomPaperSizeStr(QStringLiteral("8.5x11"));
    EXPECT_EQ(P.CustomPaperSizeStr(), QStringLiteral("8.5x11"));
    // A missing height is accepted, but a missing width is an error.
    EXPECT_THROW(P.SetCustomPaperSizeStr(QStringLiteral("x11")), EConvertError);
}

TEST(PaperMargins, MarginTexts)
{
    struct Case {
        const char* Text;
        double Inches;
    };
    // A bare number means inches. The unit ignores case and spaces, and its first letter is
    // enough, so 25.4m is 1 in.
    const Case Cases[] = {
        {"12mm", 12 / 25.4}, {"12 mm", 12 / 25.4}, {"12 MM", 12 / 25.4}, {"0,5", 0.5},
        {"0.5", 0.5},        {" 1 ", 1},           {"25.4m", 1},         {"2", 2},
    };
    for (const Case& C : Cases) {
        TPaperProperties P;
        P.SetMarginStr(pmBottom, QString::fromLatin1(C.Text));
        EXPECT_NEAR(P.GetMarginIdx(pmBottom), C.Inches, 1e-12) << C.Text;
    }
    TPaperProperties P;
    EXPECT_THROW(P.SetMarginStr(pmTop, QStringLiteral("abc")), EConvertError);
    // The refused text leaves the default margin untouched.
    EXPECT_DOUBLE_EQ(P.GetMarginIdx(pmTop), 0.3);
    P.SetMarginStr(pmTop, QStringLiteral("12mm"));
    EXPECT_EQ(P.MarginStr(pmTop), QStringLiteral("0.4724409448818898"));
    // Display follows the injected format settings; settings never do.
    TFormatSettings German;
    German.DecimalSeparator = QLatin1Char(',');
    German.ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(P.MarginDisplayText(pmLeft, German), QStringLiteral("0,3"));
    EXPECT_EQ(P.MarginStr(pmLeft), QStringLiteral("0.3"));
    EXPECT_EQ(P.GetCommandLine(), QStringLiteral(" -ps A4 -lm 0.3 -rm 0.3 -tm 0.4724409448818898 -bm 0.3"));
}

TEST(PaperMargins, UnitsAndRealSizes)
{
    TPaperProperties P;
    // Two default margins of 0.3 in take 15.24 mm off the width. The tolerance is needed because
    // A4 is 8.2677 in wide here, which is 209.9996 mm.
    EXPECT_NEAR(P.RealWidth(puMM), 210.0 - 2 * 7.62, 0.01);
    P.SetOrientation(poLandscape);
    EXPECT_NEAR(P.Width(puMM), 297.0, 0.01);
    // Landscape makes the long side the width: 11.6929 in * 72 is 841.89, rounded to 842.
    EXPECT_EQ(P.WidthI(puPoints), 842);
    P.SetMargin({pmLeft, pmRight}, puMM, 25.4);
    EXPECT_DOUBLE_EQ(P.GetMargin(pmLeft, puPoints), 72);
    EXPECT_DOUBLE_EQ(P.GetMargin(pmTop, puInches), 0.3);
    EXPECT_EQ(P.GetCommandLine().left(24), QStringLiteral(" -ps A4 -po Landscape -l"));
}

TEST(PaperMargins, ScreenPixelsFollowTheScreenAndLayoutPixelsDoNot)
{
    // PointsToPixels() gives access to one shared factor, so it is saved here and restored below.
    // Otherwise later tests would measure puPixels at 120 dpi.
    const double Screen = PointsToPixels();
    TPaperProperties P;
    P.SetSize(papLetter);
    P.SetMargin({pmLeft}, 0.5);
    PointsToPixels() = 120.0 / 72;
    // puPixels follows the factor, giving 1020 for 8.5 in. puCSSPixels stays at 96 per inch,
    // giving 816.
    EXPECT_DOUBLE_EQ(P.Width(puPixels), 8.5 * 120);
    EXPECT_DOUBLE_EQ(P.Width(puCSSPixels), 8.5 * 96);
    EXPECT_DOUBLE_EQ(P.GetMargin(pmLeft, puCSSPixels), 48);
    EXPECT_DOUBLE_EQ(InchesFrom(96, puCSSPixels), 1);
    PointsToPixels() = Screen;
    EXPECT_DOUBLE_EQ(P.Width(puPixels), P.Width(puCSSPixels) * Screen * 72 / 96);
}

TEST(PaperOptions, SwitchesFollowTheAvailableOptions)
{
    TPaperProperties P;
    EXPECT_TRUE(P.Options().Contains(ppoAutosize));
    // The option is set but not yet available, and the getter needs both.
    EXPECT_FALSE(P.AutoSizeCmd());
    P.SetAvailableOptions({ppoFitToPage, ppoAutosize});
    EXPECT_TRUE(P.AutoSizeCmd());
    P.SetSize(papLetter);
    EXPECT_FALSE(P.AutoSizeCmd());
    P.SetAutoRotateCmd(true);
    EXPECT_FALSE(P.AutoRotateCmd());
    P.SetAvailableOptions({ppoAutoRotate});
    P.SetAutoRotateCmd(true);
    EXPECT_TRUE(P.AutoRotateCmd());
    P.SetFitToPageCmd(false);
    P.SetFitToWidthCmd(true);
    // ppoFitToWidth is held although it is not available, so availability does not limit what
    // Options() contains. ppoAutosize went when the size was set. The extra parentheses keep the
    // comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(P.Options(), (TPaperOptions{ppoFitToWidth, ppoAutoRotate}));
}

TEST(PaperOptions, WizardPageByConvertType)
{
    for (TGroupConvertType T : {gctPDF, gctDOC, gctTIFF, gctHTML}) {
        TGroupOptions O;
        O.ConvertType = T;
        EXPECT_EQ(O.Paper->ShowWizardPage(QStringLiteral("PaperSize"), &O), T == gctPDF || T == gctDOC) << T;
    }
}

// ---- Colours -----------------------------------------------------------------

TEST(ColorTexts, FromText)
{
    struct Case {
        const char* Text;
        TColor Color;
    };
    // TColor holds blue in the high byte and red in the low one, so #102030 becomes 0x302010. The
    // # is optional, names ignore case, and characters after six good digits are dropped.
    // Unreadable text gives 0, the same as black; that includes the short form #F00 and the
    // spelling lightgray.
    const Case Cases[] = {
        {"#FF0000", 0x0000FF}, {"00ff80", 0x80FF00}, {"#102030", 0x302010}, {"silver", 0xC0C0C0},
        {"SILVER", 0xC0C0C0},  {"Aqua", 0xFFFF00},   {"lightgrey", 0xD3D3D3}, {"darkslategray", 0x4F4F2F},
        {"#F00", 0},           {"lightgray", 0},     {"nosuchcolour", 0},   {"", 0},
        {"#12345G", 0},        {"#FFFFFFextra", 0xFFFFFF},
    };
    for (const Case& C : Cases) EXPECT_EQ(ColorFromText(QString::fromLatin1(C.Text)), C.Color) << C.Text;
}

TEST(ColorTexts, ToText)
{
    struct Case {
        TColor Color;
        const char* Text;
    };
    // Colours without a name are written with the bytes swapped back. A value with its top byte
    // set becomes #000000, not the name black.
    const Case Cases[] = {
        {0xFFFF00, "aqua"},     {0xFF00FF, "fuchsia"}, {0x000000, "black"},
        {0x0000FF, "red"},      {0x010203, "#030201"}, {0xABCDEF, "#EFCDAB"},
        {0xFF000005, "#000000"},
    };
    for (const Case& C : Cases) EXPECT_EQ(ColorToText(C.Color), QString::fromLatin1(C.Text)) << C.Text;
    // Every name reads back as itself or as the earlier name of the same colour.
    for (const char* N : {"aliceblue", "cyan", "magenta", "yellowgreen", "rebeccapurple"}) {
        // rebeccapurple is not a known name, so it reads as 0 and comes back as black.
        const QString Back = ColorToText(ColorFromText(QString::fromLatin1(N)));
        if (QLatin1String(N) == QLatin1String("cyan")) EXPECT_EQ(Back, QStringLiteral("aqua"));
        else if (QLatin1String(N) == QLatin1String("magenta")) EXPECT_EQ(Back, QStringLiteral("fuchsia"));
        else if (QLatin1String(N) == QLatin1String("rebeccapurple")) EXPECT_EQ(Back, QStringLiteral("black"));
        else EXPECT_EQ(Back, QString::fromLatin1(N));
    }
}

// ---- Watermark ---------------------------------------------------------------

TEST(Watermark, CaptionMacrosAndFileNameCharacters)
{
    TWatermarkProperties W;
    // Macro names ignore case, and an unknown macro leaves nothing behind. The file caption drops
    // just the last extension, giving report.final. The slash and the colon between macros turn
    // into underscores, but the colon inside the date macro introduces its format.
    W.SetText(QStringLiteral("[File Name] / [file caption]: [unknown]x [date:yyyy]"));
    const QString C = W.Caption(QStringLiteral("/in/dir/report.final.eml"));
    const QString Year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(C, QStringLiteral("report.final.eml _ report.final_ x ") + Year);
}

TEST(Watermark, VisibleNeedsSomethingToShow)
{
    QTemporaryDir Dir;
    TWatermarkProperties W;
    EXPECT_FALSE(W.Visible());
    W.SetText(QStringLiteral("  "));
    EXPECT_FALSE(W.Visible());
    W.SetImageFile(Dir.filePath(QStringLiteral("missing.png")));
    EXPECT_FALSE(W.Visible());
    // An empty file is enough: what counts is that the image file exists, not that it holds a
    // picture.
    QFile F(W.ImageFile());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    EXPECT_TRUE(W.Visible());
    W.SetVisible(false);
    EXPECT_FALSE(W.Visible());
}

TEST(Watermark, FontAndMarginTexts)
{
    TWatermarkProperties W;
    // The parts are split at commas, so the name may contain spaces. Brackets are optional on
    // input but written on output.
    W.SetFontCmd(QStringLiteral("[Liberation Sans Narrow, 24, red]"));
    EXPECT_EQ(W.Font().Name, QStringLiteral("Liberation Sans Narrow"));
    EXPECT_EQ(W.Font().Size, 24);
    EXPECT_EQ(W.FontCmd(), QStringLiteral("[Liberation Sans Narrow,24,red]"));
    // A size that is not a number keeps the previous 24, while name and colour still change.
    W.SetFontCmd(QStringLiteral("DejaVu Serif,big,#102030"));
    EXPECT_EQ(W.Font().Name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(W.Font().Size, 24);
    EXPECT_EQ(W.Font().Color, 0x302010u);

    // Missing values keep what was there, here the default 10. So does an unreadable one: the x
    // below keeps the 2 set by this call.
    W.SetMarginsCmd(QStringLiteral("[1, 2]"));
    EXPECT_EQ(W.MarginsCmd(), QStringLiteral("[1,2,10,10]"));
    W.SetMarginsCmd(QStringLiteral("5,x,7,8"));
    EXPECT_EQ(W.MarginsCmd(), QStringLiteral("[5,2,7,8]"));
    W.SetMarginStr(wmTop, QStringLiteral("1.5"));
    EXPECT_EQ(W.GetMarginIdx(wmTop), 2);
}

TEST(Watermark, WizardPageByConvertType)
{
    for (TGroupConvertType T : {gctPDF, gctTIFF, gctTIF, gctJPEG, gctJPG, gctDOC, gctHTML}) {
        TGroupOptions O;
        O.ConvertType = T;
        EXPECT_EQ(O.Watermark->ShowWizardPage(QStringLiteral("Any"), &O), T != gctDOC && T != gctHTML) << T;
    }
}

TEST(Watermark, PaintsTextPlacedAndFaded)
{
    TWatermarkProperties W;
    W.SetText(QStringLiteral("DRAFT"));
    W.Font().Size = 60;
    // Right and bottom subtract text and margin: 1210 - 100 - 10 is 1100 and 1620 - 20 - 10 is
    // 1590. Centring gives (1210 - 100) / 2 = 555 and (1620 - 20) / 2 = 800. Turned by 90 degrees
    // the text covers 20 x 100 and starts at the lower end of that box, so x is 595 and y is 760 +
    // 100 = 860.
    const TRect Page{0, 0, 1210, 1620};
    // Call ends with the font, the angle and the opacity; a transparency of 50 leaves 128 of 255.
    // A metafile keeps the font size of 60, while the other canvas gets it scaled to 119.
    struct Case {
        TWatermarkHorizontalPosition H;
        TWatermarkVerticalPosition V;
        int Rotate, Transparency;
        bool Metafile;
        const char* Call;
    };
    // Canvas text extent is 100 x 20; margins 10.
    const Case Cases[] = {
        {whpLeft, wvpTop, 0, 0, false, "TextOut 10 10 DRAFT [Tahoma 119] 0 255"},
        {whpRight, wvpBottom, 0, 50, false, "TextOut 1100 1590 DRAFT [Tahoma 119] 0 128"},
        {whpCenter, wvpCenter, 90, 0, false, "TextOut 595 860 DRAFT [Tahoma 119] 90 255"},
        {whpLeft, wvpTop, 0, 0, true, "TextOut 10 10 DRAFT [Tahoma 60] 0 255"},
        {whpRight, wvpBottom, 0, 0, true, "TextOut 1100 1590 DRAFT [Tahoma 60] 0 255"},
        {whpCenter, wvpCenter, 0, 0, true, "TextOut 555 800 DRAFT [Tahoma 60] 0 255"},
    };
    for (const Case& C : Cases) {
        TRecordingCanvas Canvas;
        Canvas.Metafile = C.Metafile;
        W.SetHorizPos(C.H);
        W.SetVertPos(C.V);
        W.SetRotate(C.Rotate);
        W.SetTransparency(C.Transparency);
        W.PaintTo(Canvas, Page, QStringLiteral("/a.eml"));
        EXPECT_EQ(Canvas.Calls, QStringList{QString::fromLatin1(C.Call)}) << C.Call;
    }
    TRecordingCanvas Canvas;
    // Full transparency skips the drawing altogether instead of painting with opacity 0.
    W.SetTransparency(100);
    W.PaintTo(Canvas, Page, QString());
    EXPECT_TRUE(Canvas.Calls.isEmpty());
}

TEST(Watermark, PaintsPictureAtItsPlace)
{
    QTemporaryDir Dir;
    TWatermarkProperties W;
    W.SetImageFile(Dir.filePath(QStringLiteral("logo.png")));
    QFile F(W.ImageFile());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    W.SetHorizPos(whpRight);
    W.SetVertPos(wvpCenter);
    TRecordingCanvas Canvas; // picture 40 x 30
    W.PaintTo(Canvas, TRect{0, 0, 200, 100}, QString());
    // 200 - 40 - 10 gives x = 150, and (100 - 30) / 2 gives y = 35.
    EXPECT_EQ(Canvas.Calls, QStringList{QStringLiteral("DrawImage 150 35 255")});
}
