/*
 * Checks the options of HTML conversion and of the contents page, bookmarks and cover that go with
 * PDF output. The tests fix the names and order in which values are saved, send changed objects
 * through a save and load, and try the setters that parse text or change other properties as a
 * side effect. Printers and PDF cover tools are replaced by fakes installed through process-wide
 * setters. Those tests put null back at the end, as the URL test clears the shared default folder,
 * so that later tests start without them.
 */
#include "CoreFixtures.h"
#include "MailOptionFixtures.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/Core/PDFBookmarkProp.h"
#include "Converter/Core/cmPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(HTMLOptions, NewObjectSavesTheseNames)
{
    THTMLConvertProperties P;
    QStringList Own;
    // Values of nested groups are named "Group/Name", so a name without a slash belongs to the
    // object itself.
    for (const QString& N : SavedNames(P))
        if (!N.contains(QLatin1Char('/'))) Own << N;
    // Names saved ahead of DisableINet are left out of the check; from there on, names and order
    // must match exactly, so a renamed, moved or added property fails here.
    const qsizetype First = Own.indexOf(QStringLiteral("DisableINet"));
    ASSERT_GE(First, 0);
    EXPECT_EQ(Own.mid(First),
              QStringList({"DisableINet", "RenderItemsStr", "ConvertMethod", "ViewOptions", "TextCodePage", "TextJustify",
                           "XLSConvertMethod", "SiteUser", "SitePass", "Code", "Timeout", "OutputImageFormat", "DPIX",
                           "DPIY", "BMP_PixelFormat", "DocumentEncodingType", "InternalPrinter", "PrintHeader",
                           "PageHeader", "PageFooter", "HeaderFooterPrintMode", "HF_FontSize", "HF_FontName",
                           "DefFontName", "HeaderFileName", "FooterFileName", "MaxPages", "URL", "Engine", "OptionFile",
                           "Bookmarks", "PDFOptions", "LoadOptions", "PDFImageDPI", "Zoom"}));
    QStringList Groups;
    for (const QString& N : SavedNames(P)) {
        const QString G = N.section(QLatin1Char('/'), 0, 0);
        // Takes a group at its first appearance, which keeps the list in saving order.
        if (N.contains(QLatin1Char('/')) && !Groups.contains(G)) Groups << G;
    }
    EXPECT_EQ(Groups, QStringList({"Format", "Paper", "PDF", "TIFF", "JPEG", "Image", "Picture", "Doc", "Watermark",
                                   "Title", "TOC"}));
}

TEST(HTMLOptions, RoundTrip)
{
    THTMLConvertProperties A, B;
    // The changes touch the object's own values as well as nested groups, so a group that isn't
    // saved or loaded shows up as a difference.
    A.SetRenderItemsStr(QStringLiteral("shapes"));
    A.SetPageHeader(QStringLiteral("top"));
    A.SetHeaderFileName(QStringLiteral("/h.html"));
    A.SetEngine(hteChrome);
    A.SetPDFImageDPI(300);
    A.SetSitePass(QStringLiteral("pw"));
    A.TOC()->Font().Name = QStringLiteral("TocFont");
    A.TOC()->Visible = true;
    A.Watermark()->Font().Name = QStringLiteral("MarkFont");
    A.TIFF()->SetDPI(200);
    A.Picture()->SetWidth(640);
    RoundTrip(A, B);
    auto Saved = [](const TPersistent& O) {
        QStringList L;
        for (const QString& S : ValueSnapshot(O))
            if (!S.contains(QLatin1String(".IsSetup="))) L << S;
        return L;
    };
    EXPECT_EQ(Saved(B), Saved(A));
    EXPECT_EQ(B.TOC()->Font().Name, QStringLiteral("TocFont"));
    EXPECT_EQ(B.Watermark()->Font().Name, QStringLiteral("MarkFont"));
}

TEST(HTMLOptions, PasswordLeftOutOfTheErrorReport)
{
    THTMLConvertProperties P;
    P.SetSitePass(QStringLiteral("TopSecret42"));
    SavePropertiesForErrorReport(&P);
    QFile F(GetTempFolder() + QStringLiteral("Properties.xml"));
    // Stops here if there is no report, as a missing file would otherwise pass for one without the
    // password.
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_FALSE(F.readAll().contains("TopSecret42"));
}

TEST(HTMLOptions, InitialValues)
{
    THTMLConvertProperties P;
    // The options in force and those on offer are separate sets, and auto rotate has to be in
    // both.
    EXPECT_TRUE(P.Paper()->Options().Contains(ppoAutoRotate));
    EXPECT_TRUE(P.Paper()->AvailableOptions().Contains(ppoAutoRotate));
    EXPECT_TRUE(P.TIFF()->Multipage());
    EXPECT_EQ(P.TIFF()->Compression(), ioTIFF_G4FAX);
    EXPECT_TRUE(P.JPEG()->ImageOptions().Contains(iffBreakByPages));
    EXPECT_EQ(P.Picture()->SizeType(), pstSize);
    EXPECT_EQ(P.Picture()->Width(), 1920);
    EXPECT_EQ(P.Picture()->Height(), 1080);
    EXPECT_EQ(P.BackgroundColor(), QStringLiteral("white"));
    EXPECT_EQ(P.DefFontName(), QStringLiteral("Arial Unicode MS"));
    EXPECT_EQ(P.Timeout(), 10000);
    // potControlCombine is set at the start; the ControlCombine test shows when it goes away.
    EXPECT_EQ(P.PropertyOptions(), TPropertyOptions({potFiles, potFileDestination, potControlCombine}));
}

struct RenderCase {
    const char* Text;
    THTMRenderItems Items;
};

class RenderItemsTexts : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderItemsTexts, Parse)
{
    THTMLConvertProperties P;
    P.SetRenderItemsStr(QString::fromLatin1(GetParam().Text));
    EXPECT_EQ(P.RenderItems(), GetParam().Items);
}

// If the text has brackets, what stands outside them is ignored, so "set" and "tail" play no part.
// Case doesn't matter and unknown words are skipped. When no known item is left, as in "words,
// other" or empty text, the result is ritText alone.
INSTANTIATE_TEST_SUITE_P(Table, RenderItemsTexts,
                         ::testing::Values(RenderCase{"text,images", {ritText, ritImages}},
                                           RenderCase{"words, other", {ritText}},
                                           RenderCase{"[ images ]", {ritImages}},
                                           RenderCase{"set [Shapes, TEXT] tail", {ritText, ritShape}},
                                           RenderCase{"", {ritText}}));

TEST(HTMLOptions, Setters)
{
    THTMLConvertProperties P;
    // "NONE" in a command means no header and is stored as empty text.
    P.SetPageHeader(QStringLiteral("NONE"));
    EXPECT_EQ(P.PageHeader(), QString());
    P.SetEngine(hteChrome);
    // Naming a footer file moves the engine from Chrome back to the internal one.
    P.SetFooterFileName(QStringLiteral("/f.html"));
    EXPECT_EQ(P.Engine(), hteInternal);
    // Chrome has to be set again, because the line above changed it; an empty file name then
    // leaves the engine alone.
    P.SetEngine(hteChrome);
    P.SetFooterFileName(QString());
    EXPECT_EQ(P.Engine(), hteChrome);
    // Values outside 50 to 1200 are moved to the nearer limit, so 10 gives 50 and 5000 gives 1200.
    P.SetPDFImageDPI(10);
    EXPECT_EQ(P.PDFImageDPI(), 50);
    P.SetPDFImageDPI(5000);
    EXPECT_EQ(P.PDFImageDPI(), 1200);
    P.SetBackgroundColor(QStringLiteral("#FF0000"));
    // Red sits in the lowest byte, so "#FF0000" becomes 0x0000FF.
    EXPECT_EQ(P.BkgndColor(), 0x0000FFu);
    P.SetBackgroundImage(QStringLiteral("/b.png"));
    // Setting an image clears the background colour.
    EXPECT_EQ(P.BackgroundColor(), QString());
    P.SetConvertTypeStr(QStringLiteral("url"));
    // "url" turns on a flag of its own, while the convert type reads htDOC.
    EXPECT_TRUE(P.IsConvertURL());
    EXPECT_EQ(P.ConvertType(), htDOC);
}

// With combining on, the option holds for Chrome making PDF and goes away when either the type or
// the engine changes. Both setters therefore have to bring PropertyOptions up to date.
TEST(HTMLOptions, ControlCombine)
{
    THTMLConvertProperties P;
    P.SetEngine(hteChrome);
    P.SetCombineFiles(true);
    P.SetConvertType(htPDF);
    EXPECT_TRUE(P.PropertyOptions().Contains(potControlCombine));
    P.SetConvertType(htRTF);
    EXPECT_FALSE(P.PropertyOptions().Contains(potControlCombine));
    P.SetConvertType(htPDF);
    P.SetEngine(hteInternal);
    EXPECT_FALSE(P.PropertyOptions().Contains(potControlCombine));
}

TEST(HTMLOptions, UrlDestinationHasNoQueryCharacters)
{
    QTemporaryDir Out;
    // DefaultFolder returns a reference to a shared value, so this assignment outlasts the test
    // until it is cleared below. The checks use EXPECT, which doesn't leave the test early and
    // skip that.
    DefaultFolder() = Out.path();
    THTMLConvertProperties P;
    P.SetConvertType(htPDF);
    P.List().Add(QStringLiteral("https://example.org/docs/page.php?id=1&x=2"));
    EXPECT_TRUE(P.InitDestination());
    EXPECT_FALSE(P.Destination().contains(QLatin1Char('?')));
    EXPECT_FALSE(P.Destination().contains(QLatin1Char('&')));
    // The host becomes a folder and the slash inside the address path becomes an underscore:
    // "docs/page" gives "docs_page".
    EXPECT_TRUE(P.Destination().startsWith(Out.path() + QStringLiteral("/example.org/docs_page")));
    EXPECT_TRUE(P.Destination().endsWith(QStringLiteral(".pdf")));
    DefaultFolder().clear();
}

TEST(HTMLOptions, PaperPageOfTiffFollowsBreakByPages)
{
    struct TCase {
        const char* Type;
        bool Break;
        bool Shown;
    };
    // Image types show the paper pages when output is broken by pages; PDF shows them even with
    // the flag off.
    for (const TCase& C : {TCase{"tiff", false, false}, TCase{"tiff", true, true}, TCase{"jpg", false, false},
                           TCase{"jpg", true, true}, TCase{"pdf", false, true}}) {
        THTMLConvertProperties P;
        P.SetConvertTypeStr(QString::fromLatin1(C.Type));
        // Both image groups get the same setting, so the result doesn't depend on which one the
        // type uses. The casts give the list a single element type.
        for (TImageFormatProperties* Image : {static_cast<TImageFormatProperties*>(P.TIFF()), static_cast<TImageFormatProperties*>(P.JPEG())}) {
            Image->SetImageFeatures(TImageFormatFeatures{iffBreakByPages});
            Image->SetImageOptions(C.Break ? TImageFormatOptions{iffBreakByPages} : TImageFormatOptions{});
        }
        EXPECT_EQ(P.ShowWizardPage(QStringLiteral("PaperSize")), C.Shown) << C.Type << " break " << C.Break;
        EXPECT_EQ(P.ShowWizardPage(QStringLiteral("PaperMargins")), C.Shown) << C.Type << " break " << C.Break;
    }
    THTMLConvertProperties P;
    P.SetConvertTypeStr(QStringLiteral("tiff"));
    EXPECT_FALSE(P.ShowWizardPage(QStringLiteral("PDFCompression")));
    EXPECT_FALSE(P.ShowWizardPage(QStringLiteral("Header")));
}

namespace {
class FakePrinters : public IPrinters {
public:
    QStringList Names() const override { return {QStringLiteral("Office Laser"), QStringLiteral("Label Writer")}; }
    int Current() const override { return FCurrent; }
    void SetCurrent(int Index) override { FCurrent = Index; }
    // -1 means that no printer is selected.
    int FCurrent = -1;
};
} // namespace

TEST(HTMLOptions, PrinterName)
{
    THTMLConvertProperties P;
    // Without a printer list the name is empty; with a list but no selection it is a fixed text,
    // as checked below.
    EXPECT_EQ(P.PrinterName(), QString());
    auto F = std::make_shared<FakePrinters>();
    SetPrinters(F);
    EXPECT_EQ(P.PrinterName(), QStringLiteral("<no printer selected>"));
    // The beginning of a name is enough, in any case.
    P.SetPrinterName(QStringLiteral("label"));
    EXPECT_EQ(P.PrinterName(), QStringLiteral("Label Writer"));
    P.SetPrinterName(QStringLiteral("office laser"));
    EXPECT_EQ(F->FCurrent, 0);
    // An unknown name raises instead of leaving the old printer in place unnoticed.
    EXPECT_THROW(P.SetPrinterName(QStringLiteral("Plotter")), EInvalidPrinter);
    SetPrinters(nullptr);
}

// ---- Contents page, bookmarks, cover ---------------------------------------

TEST(ContentsPage, NewObjectSavesTheseNames)
{
    TPDFContentProperties C;
    // A key's own values come before its nested keys in the file.
    EXPECT_EQ(SavedNames(C), QStringList({"LineStyle", "LineColor", "Visible", "AddOddPage", "TopMarginStr",
                                          "BottomMarginStr", "LeftMarginStr", "RightMarginStr", "Font/Color", "Font/Name",
                                          "Font/Size", "Font/Style", "Cover/Style", "Cover/FilePath"}));
    TPDFBookmarkProperties B;
    EXPECT_EQ(SavedNames(B), QStringList({"BType", "BFile", "FileBookmarks"}));
    // This one shares the line, visibility and font values with the content properties but saves
    // no margins, odd page setting or cover.
    TPDFTOCProperties T;
    EXPECT_EQ(SavedNames(T), QStringList({"LineStyle", "LineColor", "Visible", "Font/Color", "Font/Name", "Font/Size",
                                          "Font/Style"}));
}

TEST(ContentsPage, RoundTrip)
{
    TPDFContentProperties A, B;
    // Text with "mm" is converted to inches, 25.4 mm being 1.0, while a number without a unit is
    // taken as inches already.
    A.SetMarginStr(cmLeft, QStringLiteral("25.4 mm"));
    A.SetMarginStr(cmBottom, QStringLiteral("1,5"));
    A.SetCmdFont(QStringLiteral("[Serif,14,red]"));
    A.SetLineStyle(lsSolid);
    A.SetVisible(true);
    A.SetAddOddPage(true);
    A.Cover().SetCmdFilePath(QStringLiteral("/c.pdf"));
    RoundTrip(A, B);
    EXPECT_EQ(ValueSnapshot(B), ValueSnapshot(A));
    EXPECT_DOUBLE_EQ(B.GetMarginIdx(cmLeft), 1.0);
    EXPECT_DOUBLE_EQ(B.GetMarginIdx(cmBottom), 1.5);
    TPDFBookmarkProperties C, D;
    C.SetBFile(QStringLiteral("/titles.txt"));
    C.SetFileBookmarks({fbtNoFileName});
    RoundTrip(C, D);
    EXPECT_EQ(ValueSnapshot(D), ValueSnapshot(C));
}

struct MarginCase {
    const char* Text;
    double Inches;
};

class ContentMarginTexts : public ::testing::TestWithParam<MarginCase> {};

TEST_P(ContentMarginTexts, Read)
{
    TPDFContentProperties C;
    C.SetMarginStr(cmTop, QString::fromLatin1(GetParam().Text));
    // Allows for rounding, as values in mm are converted; the second check can be exact because it
    // compares two values read from text.
    EXPECT_NEAR(C.GetMarginIdx(cmTop), GetParam().Inches, 1e-9);
    // Saved with "." whatever the locale.
    TPDFContentProperties D;
    D.SetMarginStr(cmTop, C.MarginStr(cmTop));
    EXPECT_DOUBLE_EQ(D.GetMarginIdx(cmTop), C.GetMarginIdx(cmTop));
}

// 50.8 / 25.4 = 2.0 and 12.7 / 25.4 = 0.5. Spaces around the number, a comma as decimal sign and
// the case of the unit make no difference.
INSTANTIATE_TEST_SUITE_P(Table, ContentMarginTexts,
                         ::testing::Values(MarginCase{"0.8", 0.8}, MarginCase{"1,25", 1.25}, MarginCase{" 2 ", 2.0},
                                           MarginCase{"50.8mm", 2.0}, MarginCase{"12.7 MM", 0.5}));

TEST(ContentsPage, BadMarginTextRaises)
{
    TPDFContentProperties C;
    EXPECT_THROW(C.SetMarginStr(cmTop, QStringLiteral("wide")), EConvertError);
}

TEST(ContentsPage, DisplayTextUsesTheGivenSeparator)
{
    TPDFContentProperties C;
    TFormatSettings S;
    // A local settings object, so the process-wide format stays as it is.
    S.DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(C.MarginDisplayText(cmTop, S), QStringLiteral("0,8"));
    // The saved form keeps the dot, whatever separator is used for display.
    EXPECT_EQ(C.MarginStr(cmTop), QStringLiteral("0.8"));
}

TEST(ContentsPage, CommandForms)
{
    TPDFContentProperties C;
    // Values go in by position, and positions left out keep what they had, here the initial 0.80.
    C.SetCmdMargins(QStringLiteral("[1.5, 2]"));
    EXPECT_EQ(C.CmdMargins(), QStringLiteral("[1.50,2.00,0.80,0.80]"));
    // "x" is no number and the second part is empty, so 1.50 and 2.00 stay and the third margin
    // alone changes.
    C.SetCmdMargins(QStringLiteral("x,,3"));
    EXPECT_EQ(C.CmdMargins(), QStringLiteral("[1.50,2.00,3.00,0.80]"));
    // The blank first part keeps the font name, while the size is replaced.
    C.SetCmdFont(QStringLiteral("[ ,9,blue]"));
    EXPECT_EQ(C.Font().Name, QStringLiteral("Calibri"));
    EXPECT_EQ(C.Font().Size, 9);
    TPDFContentProperties D;
    // The text that CmdFont returns has to be accepted by SetCmdFont and give the same font.
    D.SetCmdFont(C.CmdFont());
    EXPECT_EQ(D.CmdFont(), C.CmdFont());
    C.SetCmdLineColor(QStringLiteral("#00FF00"));
    EXPECT_EQ(C.LineColor(), 0x00FF00u);
}

TEST(ContentsPage, AssignLeavesTheCoverAlone)
{
    TPDFContentProperties A, B;
    A.SetVisible(true);
    A.Font().Name = QStringLiteral("X");
    // Set on the source to show that it doesn't arrive: B keeps its own style and file path while
    // the other values are copied.
    A.Cover().SetStyle(cpsFirstPage);
    B.Cover().SetFilePath(QStringLiteral("/keep.pdf"));
    B.Assign(A);
    EXPECT_TRUE(B.Visible());
    EXPECT_EQ(B.Font().Name, QStringLiteral("X"));
    EXPECT_EQ(B.Cover().Style(), cpsNone);
    EXPECT_EQ(B.Cover().FilePath(), QStringLiteral("/keep.pdf"));
}

TEST(Bookmarks, InitialAndListFile)
{
    TPDFBookmarkProperties B;
    EXPECT_EQ(B.BType(), btTitle);
    // Setting the list file switches the type to btList, even when the name is empty.
    B.SetBFile(QString());
    EXPECT_EQ(B.BType(), btList);
    // Sets the property through its table entry, by name and as text. "False" takes the folder
    // item out of the set and leaves fbtPDFBookmarks.
    SetPropText(B, *B.PropTable().Find(QStringLiteral("cmdFileBookmarkFolders")), QStringLiteral("False"));
    EXPECT_EQ(B.FileBookmarks(), TFileBookmarks({fbtPDFBookmarks}));
}

namespace {
// Logs its calls in order and really writes the output files, so a test can check both the calls
// and what is on disk. With 3 pages, the cover counts as a document whose first page must be
// extracted.
class FakeCoverTools : public IPDFCoverTools {
public:
    int Pages = 3;
    QStringList Calls;
    int PageCount(const QString& F) override
    {
        Calls << QStringLiteral("count ") + F;
        return Pages;
    }
    bool ExtractPage(const QString& S, int Page, const QString& D) override
    {
        Calls << QStringLiteral("extract %1").arg(Page);
        QFile F(D);
        return F.open(QIODevice::WriteOnly) && F.write("%PDF-1.4 cover") > 0;
    }
    bool Merge(const QStringList& Files, const QString& Dest) override
    {
        Calls << QStringLiteral("merge %1").arg(Files.size());
        QFile F(Dest);
        return F.open(QIODevice::WriteOnly) && F.write("%PDF-1.4 merged") > 0;
    }
};
} // namespace

TEST(CoverPage, ManyPagesGiveATemporaryFirstPageDeletedWithTheOptions)
{
    QTemporaryDir Dir;
    const QString Src = Dir.path() + QStringLiteral("/cover.PDF");
    // The unnamed QFile creates an empty file and closes it at the end of the statement.
    QFile(Src).open(QIODevice::WriteOnly);
    auto Tools = std::make_shared<FakeCoverTools>();
    SetPDFCoverTools(Tools);
    QString Temp;
    {
        // The scope ends the life of the cover object, whose destructor removes the temporary
        // page.
        TPDFCoverPage C;
        C.SetCmdFilePath(Src);
        // One page, although the file has 3: the cover is the first page alone.
        EXPECT_EQ(C.CoverPages(), 1);
        Temp = C.GetCoverFile();
        EXPECT_NE(Temp, Src);
        EXPECT_TRUE(QFile::exists(Temp));
        const QString Out = Dir.path() + QStringLiteral("/out.pdf");
        QFile(Out).open(QIODevice::WriteOnly);
        // Joins the cover and Out, two files, and puts the result back under the name Out.
        C.AddCover(Out);
        QFile M(Out);
        ASSERT_TRUE(M.open(QIODevice::ReadOnly));
        EXPECT_EQ(M.readAll(), QByteArray("%PDF-1.4 merged"));
    }
    EXPECT_FALSE(QFile::exists(Temp));
    // One count and one extract for all the calls above, so the page made by GetCoverFile is used
    // again by AddCover.
    EXPECT_EQ(Tools->Calls, QStringList({QStringLiteral("count ") + Src, "extract 1", "merge 2"}));
    SetPDFCoverTools(nullptr);
}

TEST(CoverPage, MissingFileGivesNoCoverButKeepsTheSetting)
{
    TPDFCoverPage C;
    C.SetCmdFilePath(QStringLiteral("/nowhere/cover.pdf"));
    // The file doesn't exist, so no page is counted, yet the path is kept as it was set.
    EXPECT_EQ(C.CoverPages(), 0);
    EXPECT_EQ(C.FilePath(), QStringLiteral("/nowhere/cover.pdf"));
    // Setting the style directly makes the cover count again, without a look at whether the file
    // exists.
    C.SetStyle(cpsFirstPage);
    EXPECT_EQ(C.CoverPages(), 1);
}
