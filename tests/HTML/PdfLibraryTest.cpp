// The PDF library layer on PDF files made here: paper names, page ranges,
// drawing on pages, joining with outlines, encryption of every strength,
// changes appended to a file, splitting by size, pictures in place of pages,
// attached files, XPS output (text, shapes and pictures; a page of what XPS
// can't show a picture) and EPS
// output. Every PDF written passes qpdf's check.

#include "HtmlFixtures.h"

#include "Common/Exceptions.h"
#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Platform/Pdf/EmfPages.h"
#include "Platform/Pdf/EpsWriter.h"
#include "Platform/Pdf/Ghostscript.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Platform/Pdf/RangeSplit.h"
#include "Platform/Pdf/xPDF7.h"
#include "tests/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

bool Checked(const QString& File, const QString& Password = QString())
{
    QStringList Args{QStringLiteral("--check")};
    if (!Password.isEmpty()) Args << QStringLiteral("--password=") + Password;
    const TToolRun R = RunTool(QStringLiteral("qpdf"), Args << File);
    if (!R.Ok) ADD_FAILURE() << R.Output.toStdString();
    return R.Ok;
}

QByteArray ReadAll(const QString& File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

class PdfLibrary : public ::testing::Test {
protected:
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    QString Made(const QString& Name, int Pages, int Noise = 0, const QStringList& Texts = {})
    {
        MakePdf(Path(Name), Pages, QSizeF(595, 842), Noise, Texts);
        return Path(Name);
    }
    QTemporaryDir Dir;
};

} // namespace

TEST(PdfPaperName, StandardSizesEitherWayRoundElseCustom)
{
    TFormatSettings Comma;
    Comma.DecimalSeparator = QLatin1Char(',');
    const struct {
        int W, H, Units;
        const TFormatSettings& Settings;
        const char* Name;
    } Cases[] = {
        {595, 842, 0, TFormatSettings::Default(), "A4"},
        {842, 595, 0, TFormatSettings::Default(), "A4"},
        {1224, 792, 1, TFormatSettings::Default(), "Ledger"}, // Ledger comes before Tabloid
        {600, 800, 0, TFormatSettings::Default(), "Custom (211.67 x 282.22 mm)"},
        {600, 800, 1, TFormatSettings::Default(), "Custom (8.33 x 11.11 inch)"},
        {720, 720, 1, Comma, "Custom (10 x 10 inch)"},
        {600, 800, 0, Comma, "Custom (211,67 x 282,22 mm)"},
    };
    for (const auto& C : Cases) EXPECT_EQ(TxPDF::PageName(C.W, C.H, C.Units, C.Settings), QString::fromUtf8(C.Name));
}

TEST(PdfRangeSplit, RangesMarkPagesAndComeBackCompact)
{
    const struct {
        int Pages;
        const char* Ranges;
        int N;
        QStringList Texts;
    } Cases[] = {
        {10, "^2-^0", 99, {QStringLiteral("8-10")}},
        {10, "0", 99, {QStringLiteral("1")}},
        {10, "12", 99, {QStringLiteral("10")}},
        {10, "7-3", 99, {QStringLiteral("3-7")}},
        {10, "11-15", 99, {}},
        {10, " 1,,2 , 3,5 ", 99, {QStringLiteral("1-3,5")}},
        {10, "1,3-4", 99, {QStringLiteral("1,3-4")}},
        {10, "1-3,5", 2, {QStringLiteral("1-2"), QStringLiteral("3,5")}},
    };
    for (const auto& C : Cases) {
        TRangeSplit R(C.Pages);
        R.Analize(QString::fromLatin1(C.Ranges));
        QStringList Texts;
        EXPECT_EQ(R.Generate(Texts, C.N, C.Pages), [&] {
            int n = 0;
            for (int p = 1; p <= C.Pages; ++p) n += R.IsMarked(p);
            return n;
        }());
        EXPECT_EQ(Texts, C.Texts) << C.Ranges;
    }
    TRangeSplit R(5);
    R.Analize(QStringLiteral("1-3"));
    R.Inverse();
    QStringList Texts;
    R.Generate(Texts, 9, 5);
    EXPECT_EQ(Texts, QStringList{QStringLiteral("4-5")});
    for (const char* Bad : {"3-", "x", "2-y"}) EXPECT_THROW(TRangeSplit(5).Analize(QString::fromLatin1(Bad)), EConvertError) << Bad;
}

TEST_F(PdfLibrary, TextDrawnOnEveryPageIsFoundThere)
{
    const QString F = Made(QStringLiteral("in.pdf"), 3);
    TPdfDocument D;
    ASSERT_TRUE(D.LoadFromFile(F));
    ASSERT_EQ(D.PageCount(), 3);
    for (int p = 1; p <= 3; ++p) {
        ASSERT_TRUE(D.SelectPage(p));
        D.SetOrigin(1);
        D.SelectFont(D.AddTrueTypeFont(QStringLiteral("DejaVu Sans"), true, false, true));
        D.SetTextSize(10);
        D.DrawText(40, 30, QStringLiteral("Stamp %1 of 3 — Grüße 日本").arg(p));
    }
    const QString Out = Path(QStringLiteral("out.pdf"));
    ASSERT_TRUE(D.SaveToFile(Out));
    EXPECT_TRUE(Checked(Out));
    for (int p = 1; p <= 3; ++p) {
        // The writer names some CJK glyphs by their compatibility forms.
        const QString Text = PdfPageText(Out, p).normalized(QString::NormalizationForm_KC);
        EXPECT_TRUE(Text.contains(QStringLiteral("Stamp %1 of 3 — Grüße 日本").arg(p))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("Page %1").arg(p))) << Text.toStdString();
    }
}

TEST_F(PdfLibrary, JoinedFilesKeepTheirPagesInOrderAndOutlinesPointAtThem)
{
    const QStringList Files{Made(QStringLiteral("a.pdf"), 2, 0, {QStringLiteral("A1"), QStringLiteral("A2")}),
                            Path(QStringLiteral("missing.pdf")),
                            Made(QStringLiteral("b.pdf"), 3, 0, {QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3")})};
    QFile Broken(Path(QStringLiteral("broken.pdf")));
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    Broken.write("not a pdf at all");
    Broken.close();
    TPdfDocument D;
    QStringList Results;
    EXPECT_EQ(D.MergeFileList(QStringList(Files) << Broken.fileName(), Results), 2);
    ASSERT_EQ(Results.size(), 4);
    EXPECT_TRUE(Results[0].contains(QStringLiteral("successfully")));
    EXPECT_FALSE(Results[1].contains(QStringLiteral("successfully")));
    EXPECT_TRUE(Results[2].contains(QStringLiteral("successfully")));
    EXPECT_FALSE(Results[3].contains(QStringLiteral("successfully")));
    ASSERT_EQ(D.PageCount(), 5);
    TxPDFOutline A{QStringLiteral("A"), 1, 0, {}}, B{QStringLiteral("B"), 3, 0, {{QStringLiteral("B3"), 5, 0, {}}}};
    D.SetOutlines({A, B});
    D.InsertOutline(0, TxPDFOutline{QStringLiteral("First"), 2, 0, {}});
    const QString Out = Path(QStringLiteral("joined.pdf"));
    ASSERT_TRUE(D.SaveToFile(Out));
    EXPECT_TRUE(Checked(Out));
    for (int p = 1; p <= 5; ++p)
        EXPECT_TRUE(PdfPageText(Out, p).contains(QStringList{"A1", "A2", "B1", "B2", "B3"}[p - 1]));

    TPdfDocument R;
    ASSERT_TRUE(R.LoadFromFile(Out));
    const std::vector<TxPDFOutline> O = R.GetOutlines();
    ASSERT_EQ(O.size(), 3u);
    EXPECT_EQ(O[0].Title, QStringLiteral("First"));
    EXPECT_EQ(O[0].Page, 2);
    EXPECT_EQ(O[1].Title, QStringLiteral("A"));
    EXPECT_EQ(O[2].Page, 3);
    ASSERT_EQ(O[2].Kids.size(), 1u);
    EXPECT_EQ(O[2].Kids[0].Page, 5);
}

TEST_F(PdfLibrary, EveryStrengthOpensWithTheUserPasswordOnly)
{
    const QString F = Made(QStringLiteral("plain.pdf"), 1, 0, {QStringLiteral("Secret minutes")});
    const struct {
        int Strength;
        const char* Shows;
    } Cases[] = {{0, "R = 2"}, {1, "R = 3"}, {2, "R = 4"}, {3, "R = 6"}};
    for (const auto& C : Cases) {
        const QString Out = Path(QStringLiteral("enc%1.pdf").arg(C.Strength));
        TPdfDocument D;
        ASSERT_TRUE(D.EncryptFile(F, Out, QStringLiteral("owner-pw"), QStringLiteral("user-pw"), C.Strength,
                                  D.EncodePermissions(true, false, false, false, false, true, false, false)));
        EXPECT_TRUE(Checked(Out, QStringLiteral("user-pw")));
        const TToolRun Show = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"),
                                                               QStringLiteral("--password=user-pw"), Out});
        EXPECT_TRUE(Show.Output.contains(QString::fromLatin1(C.Shows))) << Show.Output.toStdString();
        EXPECT_TRUE(Show.Output.contains(QStringLiteral("extract for any purpose: not allowed"))) << Show.Output.toStdString();
        EXPECT_FALSE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Out}).Ok) << "opens without a password";
        EXPECT_TRUE(PdfPageText(Out, 1, QStringLiteral("user-pw")).contains(QStringLiteral("Secret minutes")));
        EXPECT_FALSE(ReadAll(Out).contains("Secret"));
    }
    // Without an owner password the user's protects the file just the same.
    const QString Out = Path(QStringLiteral("useronly.pdf"));
    TPdfDocument D;
    ASSERT_TRUE(D.EncryptFile(F, Out, QString(), QStringLiteral("only-user"), 3, 0));
    EXPECT_FALSE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Out}).Ok);
    EXPECT_TRUE(Checked(Out, QStringLiteral("only-user")));
}

TEST_F(PdfLibrary, DirectChangesAreAppendedAndKeepTheBytesBefore)
{
    for (bool Encrypted : {false, true}) {
        QString F = Made(QStringLiteral("da.pdf"), 2);
        if (Encrypted) {
            TPdfDocument E;
            ASSERT_TRUE(E.EncryptFile(F, Path(QStringLiteral("da-enc.pdf")), QStringLiteral("o"), QString(), 2, 4));
            F = Path(QStringLiteral("da-enc.pdf"));
        }
        const QByteArray Before = ReadAll(F);
        TPdfDocument D;
        const int H = D.DAOpenFile(F);
        ASSERT_GT(H, 0);
        EXPECT_EQ(D.DAGetPageCount(H), 2);
        D.DASetPageMode(H, 5);
        D.DASetPageLayout(H, 4);
        EXPECT_EQ(D.DASetInformation(H, QStringLiteral("Producer"), QStringLiteral("Dunmarrow Ünï")), 1);
        D.DACloseFile(H);
        const QByteArray After = ReadAll(F);
        EXPECT_TRUE(After.startsWith(Before));
        EXPECT_GT(After.size(), Before.size());
        EXPECT_TRUE(Checked(F));
        const QString Structure = PdfStructure(F);
        EXPECT_TRUE(Structure.contains(QStringLiteral("/PageMode /UseAttachments"))) << Encrypted;
        EXPECT_TRUE(Structure.contains(QStringLiteral("/PageLayout /TwoPageLeft")));
        const TToolRun Info = RunTool(QStringLiteral("pdfinfo"), {F});
        EXPECT_TRUE(Info.Output.contains(QStringLiteral("Dunmarrow Ünï"))) << Info.Output.toStdString();
    }
}

TEST_F(PdfLibrary, SplitPartsStayUnderTheLimitUnlessOnePageIsLarger)
{
    // About 50 KB a page.
    const QString F = Made(QStringLiteral("big.pdf"), 10, 200);
    ASSERT_GT(QFileInfo(F).size(), 400000);
    QString Parts;
    const qint64 Limit = 150000;
    ASSERT_TRUE(SplitPDFBySize(F, Path(QStringLiteral("out/report.pdf")), Limit, Parts));
    EXPECT_TRUE(QFileInfo::exists(F)) << "the source stays";
    QStringList Names = Parts.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(Names.size(), 3);
    int Next = 1;
    for (const QString& N : Names) {
        const QRegularExpressionMatch M = QRegularExpression(QStringLiteral("/report (\\d+)-(\\d+)\\.pdf$")).match(N);
        ASSERT_TRUE(M.hasMatch()) << N.toStdString();
        EXPECT_EQ(M.captured(1).toInt(), Next);
        EXPECT_LE(QFileInfo(N).size(), Limit) << N.toStdString();
        EXPECT_TRUE(Checked(N));
        EXPECT_EQ(PdfPages(N), M.captured(2).toInt() - Next + 1);
        EXPECT_TRUE(PdfPageText(N, 1).contains(QStringLiteral("Page %1").arg(Next)));
        Next = M.captured(2).toInt() + 1;
    }
    EXPECT_EQ(Next, 11);
    // Each part holds as many pages as fit: with the next page it would not.
    const QStringList First = QFileInfo(Names[0]).baseName().split(QLatin1Char(' ')).last().split(QLatin1Char('-'));
    EXPECT_TRUE(ExtractPDFPages(F, 1, First[1].toInt() + 1, Path(QStringLiteral("grown.pdf"))));
    EXPECT_GT(QFileInfo(Path(QStringLiteral("grown.pdf"))).size(), Limit);

    // Pages each larger than the limit: a part per page.
    ASSERT_TRUE(SplitPDFBySize(F, Path(QStringLiteral("single/x.pdf")), 20000, Parts));
    Names = Parts.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(Names.size(), 10);
    EXPECT_TRUE(Names[2].endsWith(QStringLiteral("/x 3-3.pdf")));

    // A file under the limit is only renamed.
    const QString Small = Made(QStringLiteral("small.pdf"), 1);
    ASSERT_TRUE(SplitPDFBySize(Small, Path(QStringLiteral("renamed.pdf")), 10000000, Parts));
    EXPECT_EQ(Parts, Path(QStringLiteral("renamed.pdf")));
    EXPECT_FALSE(QFileInfo::exists(Small));
}

TEST_F(PdfLibrary, NonSearchablePagesArePicturesOfTheSameSize)
{
    const QString F = Made(QStringLiteral("text.pdf"), 2, 0, {QStringLiteral("Findable words"), QStringLiteral("More words")});
    TPdfDocument D;
    ASSERT_TRUE(D.LoadFromFile(F));
    D.MakeNonSearchable();
    const QString Out = Path(QStringLiteral("pictures.pdf"));
    ASSERT_TRUE(D.SaveToFile(Out));
    EXPECT_TRUE(Checked(Out));
    EXPECT_EQ(PdfPages(Out), 2);
    EXPECT_NEAR(PdfPageSize(Out).width(), 595, 1);
    EXPECT_TRUE(PdfText(Out).isEmpty()) << PdfText(Out).toStdString();
    EXPECT_TRUE(PdfPageHasColor(Out, Qt::red));

    // Page extracts as pictures: pages 2 to 3 of 5.
    const QString Five = Made(QStringLiteral("five.pdf"), 5);
    D.ExtractFilePagesEx2(Five, QString(), QStringLiteral("2-3"), Path(QStringLiteral("two.pdf")));
    EXPECT_EQ(PdfPages(Path(QStringLiteral("two.pdf"))), 2);
    EXPECT_TRUE(Checked(Path(QStringLiteral("two.pdf"))));
}

// XPS pages carry the PDF's text as glyph runs over its fonts, its shapes as
// paths and its pictures as image parts: another reader shows every page at
// its size, with its pictures and its text. The fonts are stored
// obfuscated, and the key their part's name holds gives back the font.
// A document the disk does not take (here a file-size limit): the save and
// the XPS output fail with the system's reason, nothing is left of them, and
// a file that was there stays as it was.
TEST_F(PdfLibrary, ADocumentTheDiskDoesNotTakeSaysWhyAndLeavesNothing)
{
    TPdfDocument D;
    ASSERT_TRUE(D.LoadFromFile(Made(QStringLiteral("doc.pdf"), 3, 200)));
    const QString Pdf = Path(QStringLiteral("out.pdf")), Xps = Path(QStringLiteral("out.xps"));
    ASSERT_TRUE(D.SaveToFile(Pdf));
    ASSERT_TRUE(D.SaveToXPS(Xps));
    const QByteArray Before = ReadAll(Pdf);
    const qint64 Smaller = std::min(Before.size(), QFileInfo(Xps).size()) / 2;
    ASSERT_TRUE(QFile::remove(Xps));
    {
        const TFileSizeLimit Limit(Smaller);
        EXPECT_FALSE(D.SaveToFile(Pdf));
        EXPECT_EQ(D.LastErrorCode(), TxPDF::kPdfErrorOutput);
        EXPECT_TRUE(D.LastErrorStr().endsWith(QStringLiteral("File too large"))) << D.LastErrorStr().toStdString();
        EXPECT_FALSE(D.SaveToXPS(Xps));
        EXPECT_EQ(D.LastErrorCode(), TxPDF::kPdfErrorOutput);
        EXPECT_TRUE(D.LastErrorStr().endsWith(QStringLiteral("File too large"))) << D.LastErrorStr().toStdString();
    }
    EXPECT_EQ(ReadAll(Pdf), Before);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("doc.pdf"), QStringLiteral("out.pdf")}));
}

TEST_F(PdfLibrary, XpsPackageShowsEveryPage)
{
    const QStringList Texts{QStringLiteral("Findable words"), QStringLiteral("More words"), QStringLiteral("Last words")};
    const QString F = Made(QStringLiteral("doc.pdf"), 3, 64, Texts);
    TPdfDocument D;
    ASSERT_TRUE(D.LoadFromFile(F));
    const QString Xps = Path(QStringLiteral("doc.xps"));
    ASSERT_TRUE(D.SaveToXPS(Xps));
    const QStringList Warnings = D.TakeWarnings();
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join(QLatin1Char('\n')).toStdString();
    const QStringList Pages = XpsPageShapes(Xps);
    ASSERT_EQ(Pages.size(), 3) << Pages.join(QLatin1Char(',')).toStdString();
    for (const QString& Page : Pages) {
        // Shapes of its own (the bar, the letters), not one picture of the page.
        const QStringList Counts = Page.split(QLatin1Char(' '));
        EXPECT_GT(Counts.value(0).toInt(), Counts.value(1).toInt() + 1) << Page.toStdString();
    }
    const QString Back = Path(QStringLiteral("back.pdf"));
    const TToolRun R = RunTool(QStringLiteral("xpstopdf"), {Xps, Back});
    ASSERT_TRUE(R.Ok) << R.Output.toStdString();
    EXPECT_EQ(PdfPages(Back), 3);
    EXPECT_NEAR(PdfPageSize(Back).width(), 595, 2);
    EXPECT_NEAR(PdfPageSize(Back).height(), 842, 2);
    EXPECT_TRUE(PdfPageHasColor(Back, Qt::red));
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PdfPageText(Back, p), Texts[p - 1]);
    // Every page's picture is shown (a picture the reader can't read
    // would be missing from what it made).
    const TToolRun Images = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Back});
    EXPECT_GE(Images.Output.trimmed().split(QLatin1Char('\n')).size() - 2, 3) << Images.Output.toStdString();
    // The font parts undone with the GUID of their names, its hex digits in
    // the order written, the first 32 bytes of each part XORed with them
    // from the last: TrueType fonts.
    static const QString Fonts = QStringLiteral(
        "import re, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for n in z.namelist():\n"
        "    if not n.endswith('.odttf'): continue\n"
        "    key = bytes.fromhex(re.sub(r'[^0-9A-Fa-f]', '', n.rsplit('/', 1)[1][:-6]))\n"
        "    data = bytearray(z.read(n))\n"
        "    for i in range(32): data[i] ^= key[15 - i % 16]\n"
        "    print(data[:4].hex())\n");
    const TToolRun Parts = RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), Fonts, Xps});
    ASSERT_TRUE(Parts.Ok) << Parts.Output.toStdString();
    const QStringList Heads = Parts.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(Heads.isEmpty());
    for (const QString& Head : Heads) EXPECT_EQ(Head, QStringLiteral("00010000"));
}

// A one-page PDF as the layout engine writes transparency that shows as
// none: Content drawn with the Resources given (objects from 5 on, Objects).
namespace {
void WriteOnePagePdf(const QString& File, const QByteArray& Content, const QByteArray& Resources,
                     const QList<QByteArray>& Objects)
{
    QList<QByteArray> All{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + Resources
                              + " /Contents 4 0 R >>",
                          "<< /Length " + QByteArray::number(Content.size()) + " >>stream\n" + Content + "\nendstream"};
    All << Objects;
    const QByteArray Pdf = PdfOfObjects(All);
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly) && F.write(Pdf) == Pdf.size());
}

// A 1 x 1 picture (cyan) stretched over a box under its soft mask of one
// Alpha value, as the layout engine writes a picture with an alpha channel.
QList<QByteArray> MaskedPicture(int Alpha)
{
    return {"<< /BM /Normal /ca 1 /CA 1 >>",
            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
            "/SMask 7 0 R /Length 3 >>stream\n" + QByteArray("\x00\xff\xff", 3) + "\nendstream",
            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
            "/Length 1 >>stream\n" + QByteArray(1, char(Alpha)) + "\nendstream"};
}

// The one-page PDF File of Content (WriteOnePagePdf) saved as XPS beside it;
// the XPS file's name, and the document's warnings in Warnings.
QString OnePageXps(const QString& File, const QByteArray& Content, const QByteArray& Resources,
                   const QList<QByteArray>& Objects, QStringList& Warnings)
{
    WriteOnePagePdf(File, Content, Resources, Objects);
    TPdfDocument D;
    EXPECT_TRUE(D.LoadFromFile(File));
    const QString Xps = QString(File).replace(QStringLiteral(".pdf"), QStringLiteral(".xps"));
    EXPECT_TRUE(D.SaveToXPS(Xps));
    Warnings = D.TakeWarnings();
    return Xps;
}

// A Type 3 font whose every capital letter is a box, with the letters it
// stands for (objects Number and the two after it); Named, it names the
// font its glyphs were drawn from.
QList<QByteArray> BoxLetters(int Number, bool Named = false)
{
    QByteArray Widths, Names;
    for (int i = 0; i < 26; ++i) {
        Widths += " 600";
        Names += " /box";
    }
    const QByteArray Box = "600 0 50 0 550 700 d1 50 0 500 700 re f";
    const QByteArray Map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                           "endcodespacerange 1 beginbfrange <41> <5A> <0041> endbfrange endcmap end end";
    return {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 "
            "/LastChar 90 /Widths [" + Widths + "] /Encoding << /Type /Encoding /Differences [65" + Names
                + "] >> /CharProcs << /box " + QByteArray::number(Number + 1) + " 0 R >> /ToUnicode "
                + QByteArray::number(Number + 2) + " 0 R /Resources << >>"
                + (Named ? " /FontDescriptor << /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 >>" : "") + " >>",
            "<< /Length " + QByteArray::number(Box.size()) + " >>stream\n" + Box + "\nendstream",
            "<< /Length " + QByteArray::number(Map.size()) + " >>stream\n" + Map + "\nendstream"};
}
} // namespace

// Transparency stays as it is drawn: a picture that shows nothing (a
// spacer, a tracking pixel) is left out, one whose transparency is wholly
// opaque or partial is a picture among the page's shapes, and text drawn
// invisibly with fill alpha 0 (the layout engine's searchable copy of
// letters it drew as shapes) stays invisible and searchable; the letters of
// a font of drawn glyphs (Type 3) are text too.
TEST_F(PdfLibrary, XpsPagesWithTransparencyThatShowsAsNoneStayShapes)
{
    const QByteArray Box = " 1 0 0 rg 72 100 200 40 re f";
    const QByteArray Picture = "q 300 0 0 -300 100 500 cm /G3 gs /X6 Do Q" + Box;
    const QByteArray PictureResources = "<< /ExtGState << /G3 5 0 R >> /XObject << /X6 6 0 R >> >>";
    const QByteArray Text = "q /G1 gs 0 1 0 rg BT /F1 24 Tf 72 700 Td (HIDDEN) Tj ET /G2 gs 0 0 0 rg BT 72 650 Td (SHOWN) Tj"
                            " ET Q 0 0 1 rg BT /F1 24 Tf 72 600 Td (BLUE) Tj ET" + Box;
    const QByteArray TextResources = "<< /ExtGState << /G1 5 0 R /G2 6 0 R >> /Font << /F1 7 0 R >> >>";
    const QList<QByteArray> TextObjects = QList<QByteArray>{"<< /ca 0 >>", "<< /ca 1 >>"} + BoxLetters(7);
    const struct {
        const char* Name;
        QByteArray Content, Resources;
        QList<QByteArray> Objects;
        int Pictures;
        bool Cyan;
    } Cases[] = {
        {"spacer", Picture, PictureResources, MaskedPicture(0), 0, false},
        {"opaque", Picture, PictureResources, MaskedPicture(255), 1, true},
        {"half", Picture, PictureResources, MaskedPicture(128), 1, false},
        {"text", Text, TextResources, TextObjects, 0, false},
    };
    for (const auto& C : Cases) {
        const QString Name = QString::fromUtf8(C.Name);
        QStringList Warnings;
        const QString Xps = OnePageXps(Path(Name + QStringLiteral(".pdf")), C.Content, C.Resources, C.Objects, Warnings);
        EXPECT_TRUE(Warnings.isEmpty()) << C.Name;
        const QStringList Pages = XpsPageShapes(Xps);
        ASSERT_EQ(Pages.size(), 1) << C.Name;
        const QStringList Counts = Pages.front().split(QLatin1Char(' '));
        // Shapes of its own (the red box, letters); the visible picture the only picture.
        EXPECT_GT(Counts.value(0).toInt(), Counts.value(1).toInt()) << C.Name << " " << Pages.front().toStdString();
        EXPECT_EQ(Counts.value(1).toInt(), C.Pictures) << C.Name << " " << Pages.front().toStdString();
        const QString Back = Path(Name + QStringLiteral("-back.pdf"));
        ASSERT_TRUE(RunTool(QStringLiteral("xpstopdf"), {Xps, Back}).Ok) << C.Name;
        EXPECT_TRUE(PdfPageHasColor(Back, Qt::red)) << C.Name;
        EXPECT_EQ(PdfPageHasColor(Back, Qt::cyan), C.Cyan) << C.Name;
        if (Name == QLatin1String("text")) {
            // The invisible letters (green) stay invisible; those after them
            // are drawn as before; all are text.
            EXPECT_FALSE(PdfPageHasColor(Back, Qt::green));
            EXPECT_TRUE(PdfPageHasColor(Back, Qt::blue));
            EXPECT_TRUE(PdfPageHasColor(Back, Qt::black));
            const QString Words = PdfText(Back);
            for (const char* W : {"HIDDEN", "SHOWN", "BLUE"}) EXPECT_TRUE(Words.contains(QLatin1String(W))) << W << " in " << Words.toStdString();
        }
    }
}

// A page neither XPS markup nor EMF records can show as drawing (text in a
// font that is not embedded) is a picture of itself; the text of its other
// fonts lies beneath the picture, text for both readers of the XPS (libgxps,
// MuPDF) and in the EMF's text records.
TEST_F(PdfLibrary, PagesMadePicturesKeepTheTextOfTheirReadableFonts)
{
    const QByteArray Content = "BT /F1 24 Tf 72 720 Td (Legend) Tj ET BT /F2 24 Tf 72 650 Td (CHART) Tj 0 -40 Td (TITLE) Tj ET";
    const QByteArray Resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /F2 5 0 R >> >>";
    QStringList Warnings;
    const QString Xps = OnePageXps(Path(QStringLiteral("picture.pdf")), Content, Resources, BoxLetters(5, true), Warnings);
    ASSERT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Warnings[0].startsWith(QStringLiteral("Page 1 of the XPS document is a picture"))) << Warnings[0].toStdString();
    for (const QString& Text : {XpsText(Xps), XpsTextByMuPdf(Xps)})
        for (const char* W : {"CHART", "TITLE"}) EXPECT_TRUE(Text.contains(QLatin1String(W))) << W << " in " << Text.toStdString();

    QFile Pdf(Path(QStringLiteral("picture.pdf")));
    ASSERT_TRUE(Pdf.open(QIODevice::ReadOnly));
    QList<TEmfPage> Pages;
    MakeEmfPages(Pdf.readAll(), QByteArray(), 1, [&](int, TEmfPage& Page) {
        Pages << Page;
        return true;
    });
    ASSERT_EQ(Pages.size(), 1);
    EXPECT_TRUE(Pages[0].Warnings.value(0).startsWith(QStringLiteral("Page 1 is a picture"))) << Pages[0].Warnings.join(u'|').toStdString();
    const QString Emf = Path(QStringLiteral("picture.emf"));
    WriteTestFile(Emf, Pages[0].Bytes);
    const TEmfContent Read = ReadEmfContent(Emf);
    ASSERT_TRUE(Read.Ok);
    EXPECT_EQ(Read.Records.value(81) + Read.Records.value(114), 1); // the picture of the page
    for (const char* W : {"CHART", "TITLE"}) EXPECT_TRUE(Read.Text().contains(QLatin1String(W))) << W << " in " << Read.Text().toStdString();
}

// Shadings the markup has brushes for (axial ones, radial ones from a
// point) are gradients that look as the PDF does, painted by "sh" or as a
// pattern's fill, their ends extended or not; any other (a mesh) is a
// picture of its area, what the page draws after it a shape over it, and
// the document says which page and why.
TEST_F(PdfLibrary, XpsShadingsAreGradientsElseAPictureOfTheirArea)
{
    const QByteArray Red = "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.8 0] /N 1";
    // Red to green and back through a stitching function.
    const QByteArray There = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions [<< " + Red
                             + " >> << " + Red + " >>] >>";
    const struct {
        const char* Name;
        QByteArray Content, Resources;
        QList<QByteArray> Objects;
        const char* Warning;
    } Cases[] = {
        {"axial", "q 72 400 450 100 re W n /Sh0 sh Q", "<< /Shading << /Sh0 5 0 R >> >>",
         {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 500 0] /Function << " + Red + " >> /Extend [true true] >>"},
         nullptr},
        {"unextended", "q 0.8 0.2 0.3 0.6 50 300 cm /Pattern cs /P0 scn 0 0 500 300 re f Q", "<< /Pattern << /P0 5 0 R >> >>",
         {"<< /PatternType 2 /Matrix [1 0 0 1 60 20] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
          "/Coords [100 50 300 150] /Function " + There + " >> >>"},
         nullptr},
        {"radial", "q 72 300 450 400 re W n /Sh0 sh Q", "<< /Shading << /Sh0 5 0 R >> >>",
         {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [250 480 0 300 500 150] /Function << " + Red
          + " >> /Extend [false true] >>"},
         nullptr},
        {"mesh", "q 72 400 450 100 re W n /Sh0 sh Q 0 0 1 rg 72 700 200 40 re f", "<< /Shading << /Sh0 5 0 R >> >>",
         {"<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
          "/Decode [0 600 0 800 0 1 0 1 0 1] >>"},
         "Page 1 of the XPS document shows a shading of type 4 as a picture of its area"},
    };
    for (const auto& C : Cases) {
        const QString Name = QString::fromUtf8(C.Name);
        const QString F = Path(Name + QStringLiteral(".pdf"));
        QStringList Warnings;
        const QString Xps = OnePageXps(F, C.Content, C.Resources, C.Objects, Warnings);
        const QStringList Pages = XpsPageShapes(Xps);
        if (C.Warning) {
            EXPECT_EQ(Warnings, QStringList{QString::fromUtf8(C.Warning)});
            EXPECT_EQ(Pages, QStringList{QStringLiteral("2 1")});
        } else {
            EXPECT_TRUE(Warnings.isEmpty()) << C.Name << Warnings.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(Pages, QStringList{QStringLiteral("1 0")}) << C.Name;
        }
        const QString Back = Path(Name + QStringLiteral("-back.pdf"));
        ASSERT_TRUE(RunTool(QStringLiteral("xpstopdf"), {Xps, Back}).Ok) << C.Name;
        const QList<QImage> Want = PdfPagePictures(F), Got = PdfPagePictures(Back);
        ASSERT_EQ(Want.size(), 1);
        ASSERT_EQ(Got.size(), 1);
        EXPECT_LE(PageDifference(Want[0], Got[0]), 0.002) << C.Name;
    }
}

// A long document is made on several threads: its pages come out in their
// order with their own text, and the pages made pictures are named in
// order, each with its own page number.
TEST_F(PdfLibrary, XpsPagesOfALongDocumentKeepTheirOrder)
{
    constexpr int Count = 40;
    QStringList Texts;
    for (int p = 1; p <= Count; ++p) Texts << QStringLiteral("Leaf %1 of the log").arg(p);
    const QString Plain = Made(QStringLiteral("long-plain.pdf"), Count, 16, Texts);
    // Pages 5 and 23 draw a mesh shading, which the markup can't show.
    const QString F = Path(QStringLiteral("long.pdf"));
    {
        QPDF Doc;
        Doc.processFile(QFile::encodeName(Plain).constData());
        QPDFObjectHandle Mesh = QPDFObjectHandle::parse(
            "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
            "/Decode [0 600 0 800 0 1 0 1 0 1] >>");
        const std::vector<QPDFPageObjectHelper> Pages = QPDFPageDocumentHelper(Doc).getAllPages();
        for (const int p : {5, 23}) {
            QPDFPageObjectHelper Page = Pages[size_t(p - 1)];
            QPDFObjectHandle Resources = Page.getAttribute("/Resources", true);
            Resources.replaceKey("/Shading", QPDFObjectHandle::parse("<< >>"));
            Resources.getKey("/Shading").replaceKey("/Mesh", Mesh);
            Page.addPageContents(QPDFObjectHandle::newStream(&Doc, "q /Mesh sh Q"), false);
        }
        const QByteArray Name = QFile::encodeName(F);
        QPDFWriter W(Doc, Name.constData());
        W.write();
    }
    TPdfDocument D;
    ASSERT_TRUE(D.LoadFromFile(F));
    const QString Xps = Path(QStringLiteral("long.xps"));
    ASSERT_TRUE(D.SaveToXPS(Xps));
    EXPECT_EQ(D.TakeWarnings(),
              (QStringList{QStringLiteral("Page 5 of the XPS document shows a shading of type 4 as a picture of its area"),
                           QStringLiteral("Page 23 of the XPS document shows a shading of type 4 as a picture of its area")}));
    const QStringList Pages = XpsPageShapes(Xps);
    ASSERT_EQ(Pages.size(), Count);
    // The shading's area one picture more than the other pages hold.
    for (int p = 0; p < Count; ++p)
        EXPECT_EQ(Pages[p].split(QLatin1Char(' ')).value(1).toInt(), Pages[0].split(QLatin1Char(' ')).value(1).toInt() + (p == 4 || p == 22))
            << p + 1;
    const QString Back = Path(QStringLiteral("long-back.pdf"));
    ASSERT_TRUE(RunTool(QStringLiteral("xpstopdf"), {Xps, Back}).Ok);
    ASSERT_EQ(PdfPages(Back), Count);
    for (int p = 1; p <= Count; ++p) EXPECT_EQ(PdfPageText(Back, p), Texts[p - 1]) << p;
}

// A page of forms drawing forms ten times over, eight deep (a hundred
// million boxes from a few hundred bytes), is left empty with a warning
// that names it, in well under a second: no renderer draws it in time.
TEST_F(PdfLibrary, XpsPageOfEndlessDrawingIsLeftEmptyAndNamed)
{
    const QByteArray TenTimes = " /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do";
    QList<QByteArray> Forms;
    for (int i = 0; i < 8; ++i) {
        const bool Last = i == 7;
        const QByteArray Body = Last ? QByteArray("0 0 1 1 re f") : TenTimes;
        Forms << "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources "
                     + (Last ? QByteArray("<< >>") : "<< /XObject << /X " + QByteArray::number(6 + i) + " 0 R >> >>")
                     + " /Length " + QByteArray::number(Body.size()) + " >>stream\n" + Body + "\nendstream";
    }
    QStringList Warnings;
    const QString Xps = OnePageXps(Path(QStringLiteral("endless.pdf")), TenTimes, "<< /XObject << /X 5 0 R >> >>", Forms,
                                   Warnings);
    EXPECT_EQ(Warnings, QStringList{QStringLiteral("Page 1 of the XPS document is left empty: it holds more drawing "
                                                   "than a page is made of")});
    EXPECT_EQ(XpsPageShapes(Xps), QStringList{QStringLiteral("0 0")});
    EXPECT_TRUE(RunTool(QStringLiteral("xpstopdf"), {Xps, Path(QStringLiteral("endless-back.pdf"))}).Ok);
}

// Ghostscript is given an argument list: SAFER, its paths absolute, a "%"
// of a path doubled so that it is not read as a pattern, the input after
// "-f" so that a name is never read as an option.
TEST(PdfGhostscript, ArgumentsKeepPathsLiteral)
{
    const QStringList Fixed{QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                            QStringLiteral("-dQUIET"), QStringLiteral("-dNOPROMPT")};
    const struct {
        const char* Output;
        bool PageFiles;
        const char* OutputArg;
    } Cases[] = {
        {"/tmp/w/out.xps", false, "-sOutputFile=/tmp/w/out.xps"},
        {"/tmp/w/100% done.xps", false, "-sOutputFile=/tmp/w/100%% done.xps"},
        {"/tmp/w/page.eps", true, "-sOutputFile=/tmp/w/page%d.eps"},
        {"/tmp/%d/page", true, "-sOutputFile=/tmp/%%d/page%d"},
    };
    for (const auto& C : Cases) {
        const QStringList Args = GhostscriptArgs(QStringLiteral("eps2write"), QStringLiteral("/tmp/w/-in.pdf"),
                                                 QString::fromUtf8(C.Output), {QStringLiteral("-r300")}, C.PageFiles);
        const QStringList Want = Fixed + QStringList{QStringLiteral("-sDEVICE=eps2write"), QString::fromUtf8(C.OutputArg),
                                                     QStringLiteral("-r300"), QStringLiteral("-f"), QStringLiteral("/tmp/w/-in.pdf")};
        EXPECT_EQ(Args, Want);
    }
}

// EPS holds one page: a document of one page is one file of the name given,
// a longer one a file per page. Each is an EPS file that Ghostscript reads
// back, its bounding box on the page, its page drawn as vectors.
TEST_F(PdfLibrary, EpsFilesHoldOnePageEachAndReadBack)
{
    const struct {
        int Pages;
        const char* Name;
        QStringList Files;
    } Cases[] = {
        {1, "one.eps", {QStringLiteral("one.eps")}},
        {3, "doc.eps", {QStringLiteral("doc1.eps"), QStringLiteral("doc2.eps"), QStringLiteral("doc3.eps")}},
        {2, "page %p of doc.eps", {QStringLiteral("page 1 of doc.eps"), QStringLiteral("page 2 of doc.eps")}},
    };
    for (const auto& C : Cases) {
        const QString Name = QString::fromUtf8(C.Name);
        const QString Folder = Path(QStringLiteral("eps%1/").arg(C.Pages));
        ASSERT_TRUE(QDir().mkpath(Folder));
        TPdfDocument D;
        ASSERT_TRUE(D.LoadFromFile(Made(QStringLiteral("src%1.pdf").arg(C.Pages), C.Pages)));
        ASSERT_TRUE(D.SaveToEPS(Folder + Name)) << D.TakeWarnings().join(QLatin1Char(' ')).toStdString();
        QStringList Written = QDir(Folder).entryList(QDir::Files);
        std::sort(Written.begin(), Written.end(), [](const QString& A, const QString& B) {
            return A.size() != B.size() ? A.size() < B.size() : A < B;
        });
        ASSERT_EQ(Written, C.Files);
        for (int i = 0; i < C.Files.size(); ++i) {
            const QString Eps = Folder + C.Files[i];
            const QByteArray Bytes = ReadAll(Eps);
            EXPECT_TRUE(Bytes.startsWith("%!PS-Adobe-3.0 EPSF-3.0")) << Bytes.left(40).toStdString();
            const QRegularExpressionMatch Box =
                QRegularExpression(QStringLiteral("%%BoundingBox: (\\d+) (\\d+) (\\d+) (\\d+)")).match(QString::fromLatin1(Bytes));
            ASSERT_TRUE(Box.hasMatch()) << Eps.toStdString();
            EXPECT_LT(Box.captured(1).toInt(), Box.captured(3).toInt());
            EXPECT_LT(Box.captured(2).toInt(), Box.captured(4).toInt());
            EXPECT_LE(Box.captured(3).toInt(), 595);
            EXPECT_LE(Box.captured(4).toInt(), 842);
            const TToolRun Bbox = RunTool(QStringLiteral("gs"), {QStringLiteral("-dSAFER"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                                                QStringLiteral("-q"), QStringLiteral("-sDEVICE=bbox"), Eps});
            EXPECT_TRUE(Bbox.Ok && Bbox.Output.contains(QStringLiteral("%%BoundingBox"))) << Bbox.Output.toStdString();
            const QString Back = Path(QStringLiteral("eps-back.pdf"));
            ASSERT_TRUE(RunTool(QStringLiteral("ps2pdf"), {QStringLiteral("-dEPSCrop"), Eps, Back}).Ok) << Eps.toStdString();
            EXPECT_EQ(PdfPages(Back), 1);
            EXPECT_TRUE(PdfPageHasColor(Back, Qt::red));
            // Drawn as vectors: the page holds no picture.
            const TToolRun Images = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Back});
            EXPECT_TRUE(Images.Ok);
            EXPECT_EQ(Images.Output.trimmed().split(QLatin1Char('\n')).size(), 2) << Images.Output.toStdString();
        }
    }
}

TEST(PdfEps, PageFileNames)
{
    const struct {
        const char* Name;
        int Page;
        const char* File;
    } Cases[] = {
        {"/out/doc.eps", 2, "/out/doc2.eps"},
        {"/out/doc", 3, "/out/doc3"},
        {"/out.d/doc", 1, "/out.d/doc1"},
        {"/out/p%p-%p.eps", 4, "/out/p4-4.eps"},
        {"/out/a.b.eps", 10, "/out/a.b10.eps"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(EpsPageFileName(QString::fromUtf8(C.Name), C.Page), QString::fromUtf8(C.File)) << C.Name;
}

TEST_F(PdfLibrary, SignatureVerifiesAlsoOnEncryptedFiles)
{
    const struct {
        bool Legacy;
        int Strength; // of the encryption, -1 none
        bool InPlace;
    } Cases[] = {{false, -1, true}, {true, -1, false}, {false, 3, true}, {false, 1, true}, {false, 2, false}, {false, 0, true}};
    int n = 0;
    for (const auto& C : Cases) {
        const QString Pfx = MakePfx(Dir.path(), QStringLiteral("pfx-secret"), C.Legacy);
        QString F = Made(QStringLiteral("tosign%1.pdf").arg(++n), 2);
        const bool Encrypted = C.Strength >= 0;
        if (Encrypted) {
            TPdfDocument E;
            const QString Enc = Path(QStringLiteral("enc%1.pdf").arg(n));
            ASSERT_TRUE(E.EncryptFile(F, Enc, QStringLiteral("own"), QStringLiteral("usr"), C.Strength, 4));
            F = Enc;
        }
        const QByteArray Before = ReadAll(F);
        const QString Out = C.InPlace ? F : Path(QStringLiteral("signed%1.pdf").arg(n));
        QString Error;
        ASSERT_EQ(SignPDFFile(F, Encrypted ? QStringLiteral("own") : QString(), QStringLiteral("Approval"), Out, Pfx,
                              QStringLiteral("pfx-secret"), QStringLiteral("Archive export"), QStringLiteral("Harbour"),
                              QStringLiteral("odile@harbour.example"), &Error),
                  1)
            << Error.toStdString();
        EXPECT_TRUE(ReadAll(Out).startsWith(Before)) << "signed as an update";
        EXPECT_TRUE(Checked(Out, Encrypted ? QStringLiteral("usr") : QString()));
        QStringList Args;
        if (Encrypted) Args << QStringLiteral("-upw") << QStringLiteral("usr");
        const TToolRun Sig = RunTool(QStringLiteral("pdfsig"), Args << Out);
        EXPECT_TRUE(Sig.Output.contains(QStringLiteral("Signature is Valid"))) << Sig.Output.toStdString();
        EXPECT_TRUE(Sig.Output.contains(QStringLiteral("Wendlore Test Signer"))) << Sig.Output.toStdString();
        QStringList Json{QStringLiteral("--json"), QStringLiteral("--json-key=qpdf")};
        if (Encrypted) Json << QStringLiteral("--password=usr");
        const TToolRun Objects = RunTool(QStringLiteral("qpdf"), Json << Out);
        for (const char* Entry : {"\"/Reason\": \"u:Archive export\"", "\"/Location\": \"u:Harbour\"",
                                  "\"/ContactInfo\": \"u:odile@harbour.example\"", "\"/T\": \"u:Approval\""})
            EXPECT_TRUE(Objects.Output.contains(QString::fromLatin1(Entry))) << Entry;
        EXPECT_TRUE(Sig.Output.contains(QStringLiteral("Total document signed"))) << Sig.Output.toStdString();
    }
}

TEST_F(PdfLibrary, AFailedSignatureChangesNothingAndNamesNoPassword)
{
    const QString Pfx = MakePfx(Dir.path(), QStringLiteral("right-secret"), false);
    const QString F = Made(QStringLiteral("keep.pdf"), 1);
    const QByteArray Before = ReadAll(F);
    const struct {
        QString Pfx;
        QString Password;
    } Cases[] = {{Pfx, QStringLiteral("wrong-secret")}, {Path(QStringLiteral("none.pfx")), QStringLiteral("right-secret")}, {F, QStringLiteral("pdf-not-pfx-secret")}};
    for (const auto& C : Cases) {
        QString Error;
        EXPECT_EQ(SignPDFFile(F, QString(), QString(), F, C.Pfx, C.Password, QString(), QString(), QString(), &Error), 0);
        EXPECT_FALSE(Error.isEmpty());
        EXPECT_FALSE(Error.contains(C.Password)) << Error.toStdString();
        EXPECT_EQ(ReadAll(F), Before);
    }
    EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral(".*sign*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(PdfLibrary, EmbeddedFilesAreListedAndLinked)
{
    const QString F = Made(QStringLiteral("host.pdf"), 1);
    const QString A = Path(QStringLiteral("notes.txt")), B = Path(QStringLiteral("budget.csv"));
    for (const QString& N : {A, B}) {
        QFile X(N);
        ASSERT_TRUE(X.open(QIODevice::WriteOnly));
        X.write("content of " + N.toUtf8());
    }
    TPdfDocument D;
    ASSERT_TRUE(D.LoadFromFile(F));
    const int Id = D.AddEmbeddedFile(A, QStringLiteral("text/plain"));
    ASSERT_GT(Id, 0);
    D.SetOrigin(1);
    EXPECT_EQ(D.AddLinkToEmbeddedFile({72, 90, 100, 14}, Id, QStringLiteral("Open attached file"), QStringLiteral("notes.txt"), 0, 100), 1);
    EXPECT_EQ(D.EmbedFile(QStringLiteral("Attach 0"), B, QStringLiteral("text/csv")), 1);
    // The data is read when the document is written: the files may be gone by then.
    QFile::remove(A);
    QFile::remove(B);
    const QString Out = Path(QStringLiteral("attached.pdf"));
    ASSERT_TRUE(D.SaveToFile(Out));
    EXPECT_TRUE(Checked(Out));
    const TToolRun List = RunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), Out});
    EXPECT_TRUE(List.Output.contains(QStringLiteral("budget.csv"))) << List.Output.toStdString();
    EXPECT_TRUE(List.Output.contains(QStringLiteral("notes.txt"))) << List.Output.toStdString();
    ASSERT_TRUE(RunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-saveall"), QStringLiteral("-o"), Dir.path(), Out}).Ok);
    EXPECT_EQ(ReadAll(A), "content of " + A.toUtf8());
    EXPECT_EQ(ReadAll(B), "content of " + B.toUtf8());
    TPdfDocument R;
    ASSERT_TRUE(R.LoadFromFile(Out));
    R.SetOrigin(1);
    ASSERT_EQ(R.AnnotationCount(), 1);
    const TxPDFRect Rect = R.GetAnnotRect(0);
    EXPECT_NEAR(Rect.Left, 72, 0.01);
    EXPECT_NEAR(Rect.Top, 90, 0.01);
    EXPECT_NEAR(Rect.Height, 14, 0.01);
}

TEST_F(PdfLibrary, PageDataCountsEachPictureOnTheFirstPageThatDrawsIt)
{
    // Page 1 and page 3 draw the same picture of noise; page 2 only text.
    QImage Noise(200, 200, QImage::Format_RGB32);
    quint32 Seed = 1;
    for (int y = 0; y < Noise.height(); ++y)
        for (int x = 0; x < Noise.width(); ++x) Noise.setPixel(x, y, Seed = Seed * 1103515245u + 12345u);
    QByteArray Bytes;
    {
        TImagePdfWriter W;
        QImage Text(200, 200, QImage::Format_RGB32);
        Text.fill(Qt::white);
        W.AddPage(Noise, QSizeF(200, 200));
        W.AddPage(Text, QSizeF(200, 200));
        W.AddPage(Noise, QSizeF(200, 200));
        Bytes = W.Finish();
    }
    const QList<qint64> Sizes = TPdfEditor(Bytes).PageDataSizes();
    ASSERT_EQ(Sizes.size(), 3);
    // The noise hardly compresses: the first page holds most of the file.
    EXPECT_GT(Sizes[0], 20000);
    EXPECT_LT(Sizes[1], 5000);
    EXPECT_LT(Sizes[2], 5000);
    EXPECT_LE(Sizes[0] + Sizes[1] + Sizes[2], Bytes.size());
}
