// The PDF the layout-engine task writes: links, document information,
// compression or PDF/A, viewer settings, the global filter's page limit.
#include "Common/xFileUtil.h"
#include "Converter/HTML/GlobalFilters.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "HtmlFixtures.h"
#include "Platform/Pdf/PdfEditor.h"
#include "tests/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test fills Html and Options, calls Render() for the path of the finished PDF, and then
// judges the file three ways: by its raw bytes, through TPdfEditor, or by the text that
// PdfStructure and PdfText give for it.
class PdfWriter : public TPdfRenderTest {
protected:
    // A file that can't be opened reads as an empty array, so it shows up as missing content in
    // the expectations of the caller.
    static QByteArray Read(const QString& File)
    {
        QFile F(File);
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }
};

// Stops after a given number of pages.
class TPageLimit : public TEmptyGlobalFilter {
public:
    explicit TPageLimit(int Limit) : FLimit(Limit) {}
    // The call of the base class is there for its handling of FileInfo, which frees an object that
    // was handed over; its answer is dropped. With a limit of 2, one page gives false and two
    // pages give true.
    bool Enough(TFilterFileInfo* FileInfo, int Pages) override
    {
        TEmptyGlobalFilter::Enough(FileInfo, Pages);
        return Pages >= FLimit;
    }

private:
    int FLimit;
};

} // namespace

TEST_F(PdfWriter, LinksCarryTheAddressesAsWritten)
{
    // Three anchors must yield an address: a file path with a blank and an umlaut, a web address
    // without a scheme and with blanks around it, and a mail address. The blank href, the anchor
    // without href and the jump inside the page must yield none. The narrow paragraph breaks its
    // link over two lines, which must still count as one link.
    Html = QStringLiteral("<p><a href=\"file:///tmp/Saved attachments/Report ä.pdf\">attachment</a></p>"
                          "<p><a href=\" www.example.com/a?b=1&amp;c=2 \">web</a></p>"
                          "<p><a href=\"  \">blank</a> <a name=x>no href</a> <a href=\"#x\">inside</a></p>"
                          "<p style=\"width:150px\"><a href=\"mailto:ann@example.com\">a link long enough to "
                          "be broken over two lines</a></p>");
    const QString File = Render();
    TPdfEditor Pdf(Read(File));
    QList<QByteArray> Uris;
    // The predicate accepts every address, so nothing is filtered here. Comparing whole lists
    // checks order and number as well: a link reported once per line, or an entry for a blank
    // href, would fail.
    for (const TPdfUriLink& L : Pdf.TakeUriLinks([](const QByteArray&) { return true; })) Uris << L.Uri;
    EXPECT_EQ(Uris, (QList<QByteArray>{QStringLiteral("file:///tmp/Saved attachments/Report ä.pdf").toUtf8(),
                                       "http://www.example.com/a?b=1&c=2", "mailto:ann@example.com"}));
    // A border of three zeros draws no frame around the link. The blanks and line breaks belong to
    // the way PdfStructure prints an array, so the text has to match that layout exactly.
    EXPECT_TRUE(PdfStructure(File).contains(QStringLiteral("/Border [\n    0\n    0\n    0\n  ]")));
}

TEST_F(PdfWriter, DocumentInformationFromTheOptions)
{
    // The page has a title of its own, so the expectation on Title also shows that the one from
    // the options wins.
    Html = QStringLiteral("<title>From the page</title><p>Info</p>");
    TPDFInfoProperties& Info = Options->PDF()->Info();
    Info.Author = QStringLiteral("Jürgen");
    Info.Title = QStringLiteral("Quarterly report");
    Info.Subject = QStringLiteral("Figures");
    Info.Keywords = QStringLiteral("q3, sales");
    // An empty Creator is not written as empty: the last expectation finds the default name in its
    // place.
    Info.Creator.clear();
    TPdfEditor Pdf(Read(Render()));
    EXPECT_EQ(Pdf.Info("Author"), QStringLiteral("Jürgen"));
    EXPECT_EQ(Pdf.Info("Title"), QStringLiteral("Quarterly report"));
    EXPECT_EQ(Pdf.Info("Subject"), QStringLiteral("Figures"));
    EXPECT_EQ(Pdf.Info("Keywords"), QStringLiteral("q3, sales"));
    EXPECT_EQ(Pdf.Info("Creator"), QStringLiteral("Dunmarrow"));
}

TEST_F(PdfWriter, CompressedUnlessPdfA)
{
    Html = QStringLiteral("<p>Compressed</p>") + Lines(45);
    const QString Plain = Render();
    // Object streams exist from PDF 1.5 on, so the version in the header and the /ObjStm entry
    // belong together.
    EXPECT_TRUE(Read(Plain).startsWith("%PDF-1.5"));
    EXPECT_TRUE(Read(Plain).contains("/ObjStm"));

    // Options are read at each Render(), so the switch affects only the second document; the first
    // is already written.
    Options->PDF()->SetPDFA(true);
    Html = QStringLiteral("<p>Archived</p>");
    const QString Archive = Render();
    const QByteArray Bytes = Read(Archive);
    // PDF/A-1 builds on PDF 1.4, which knows no object streams. With no /FlateDecode in the file
    // either, the metadata stands in it as plain text, and the search for pdfaid:part in the raw
    // bytes can work.
    EXPECT_TRUE(Bytes.startsWith("%PDF-1.4"));
    EXPECT_FALSE(Bytes.contains("/FlateDecode"));
    EXPECT_FALSE(Bytes.contains("/ObjStm"));
    EXPECT_TRUE(Bytes.contains("/GTS_PDFA1"));
    EXPECT_TRUE(Bytes.contains("<pdfaid:part>1</pdfaid:part>"));
    EXPECT_TRUE(PdfText(Archive).contains(QStringLiteral("Archived")));
}

// The metadata of a PDF/A document is XML whatever the title, author and
// subject hold (a subject from an archive may hold what XML can't):
// xmllint reads it, and the rest of the text is in it.
TEST_F(PdfWriter, ArchivedMetadataIsXmlWhateverTheText)
{
    Options->PDF()->SetPDFA(true);
    TPDFInfoProperties& Info = Options->PDF()->Info();
    // U+0001, U+FFFE and U+FFFF are not allowed in XML 1.0 even as references, so they have to be
    // dropped, while & and the angle brackets have to be escaped. The title thus becomes
    // "Tidetable &amp; &lt;soundings&gt;".
    Info.Title = QStringLiteral("Tide\u0001table\uFFFE & <soundings>");
    Info.Author = QStringLiteral("Odile Marr\uFFFF");
    // The subject has no expectation of its own; a forbidden character left in it would make
    // xmllint fail.
    Info.Subject = QStringLiteral("Figures\uFFFF");
    Html = QStringLiteral("<p>Archived</p>");
    const QByteArray Bytes = Read(Render());
    const qsizetype Begin = Bytes.indexOf("<x:xmpmeta"), End = Bytes.indexOf("</x:xmpmeta>");
    // Without both marks the cut below would take the wrong bytes, so the test ends here.
    ASSERT_TRUE(Begin >= 0 && End > Begin);
    // 12 is the length of the closing tag, which has to be part of the cut for the XML to be
    // complete.
    const QByteArray Xmp = Bytes.mid(Begin, End + 12 - Begin);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("metadata.xml"));
    WriteTestFile(File, Xmp);
    const TToolRun Lint = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), File});
    EXPECT_TRUE(Lint.Ok) << Lint.Output.toStdString() << Xmp.toStdString();
    EXPECT_TRUE(Xmp.contains("Tidetable &amp; &lt;soundings&gt;")) << Xmp.toStdString();
    EXPECT_TRUE(Xmp.contains("<rdf:li>Odile Marr</rdf:li>")) << Xmp.toStdString();
}

TEST_F(PdfWriter, ViewerSettings)
{
    // Present and Absent hold regular expressions that are searched in the printed structure of
    // the PDF.
    struct TCase {
        TPDFPageLayout Layout;
        TPDFPageMode Mode;
        TPDFZoomMode Zoom;
        QStringList Present;
        QStringList Absent;
    };
    // PDF counts heights from the bottom of the page, so the top is the page height, and 150 % is
    // written as 1.5. /FitH takes only the top, as the width sets the scale. The last case expects
    // none of the three entries, not entries with default values.
    const QList<TCase> Cases{
        // The first page opens at its top (the page height) at 150 %.
        {plTwoColumnsOddLeft, ppmShowOutlines, pzm150,
         {QStringLiteral("/PageLayout /TwoColumnLeft"), QStringLiteral("/PageMode /UseOutlines"),
          QStringLiteral("/OpenAction \\[\\s+\\d+ 0 R\\s+/XYZ\\s+0\\s+841\\.\\d+\\s+1\\.5\\s+\\]")},
         {}},
        {plSinglePage, ppmFullScreen, pzmFitWidth,
         {QStringLiteral("/PageLayout /SinglePage"), QStringLiteral("/PageMode /FullScreen"),
          QStringLiteral("/OpenAction \\[\\s+\\d+ 0 R\\s+/FitH\\s+841\\.\\d+\\s+\\]")},
         {}},
        {plNoPreference, ppmShowAttachments, pzmDefault, {}, {QStringLiteral("/PageLayout"), QStringLiteral("/PageMode"), QStringLiteral("/OpenAction")}},
    };
    Html = QStringLiteral("<p>View</p>");
    // Each round sets all three values, so nothing of the case before is left in the shared
    // Options.
    for (const TCase& C : Cases) {
        TPDFViewProperties& View = Options->PDF()->View();
        View.PageLayout = C.Layout;
        View.PageMode = C.Mode;
        View.PageZoom = C.Zoom;
        const QString Structure = PdfStructure(Render());
        for (const QString& P : C.Present) EXPECT_TRUE(Structure.contains(QRegularExpression(P))) << P.toStdString();
        for (const QString& A : C.Absent) EXPECT_FALSE(Structure.contains(QRegularExpression(A))) << A.toStdString();
    }
}

TEST_F(PdfWriter, GlobalFilterEndsThePages)
{
    // The text has to fill more than two pages, or the filter would not be what ends the document.
    Html = Lines(120);
    // The filter is shared by the whole process. It is put back before the expectation, so that
    // later tests render without a limit.
    const IGlobalFilterPtr Default = GlobalFilter();
    GlobalFilter() = std::make_shared<TPageLimit>(2);
    const QString File = Render();
    GlobalFilter() = Default;
    EXPECT_EQ(PdfPages(File), 2);
}

TEST(GlobalFilters, DefaultTakesEverythingAndFreesWhatItWasGiven)
{
    TEmptyGlobalFilter Filter;
    // Objects made with true pass to the filter, which is why the test deletes none of them.
    EXPECT_TRUE(Filter.Accept(new TFilterFileInfo(QStringLiteral("a.eml"), true), QStringLiteral("x.pdf")));
    EXPECT_FALSE(Filter.Enough(new TFilterFileInfo(QStringLiteral("a.eml"), true), 1000));
    Filter.Rendered(new TFilterFileInfo(QStringLiteral("a.eml"), true), 3);
    // Without AutoFree the object stays the caller's.
    TFilterFileInfo Kept(QStringLiteral("b.eml"), false);
    // Kept lives on the stack and must not be deleted by the filter; reading its name afterwards
    // shows that it is still there.
    EXPECT_FALSE(Filter.Enough(&Kept, 1));
    EXPECT_EQ(Kept.FFileName, QStringLiteral("b.eml"));
}

// A document the disk does not take (here a file-size limit) is an output
// that can't be written, told in the system's words; the file that was
// there stays as it was.
TEST(PdfFile, ADocumentTheDiskDoesNotTakeSaysWhy)
{
    QTemporaryDir Dir;
    const QString Dest = Dir.filePath(QStringLiteral("out.pdf"));
    WriteTestFile(Dest, "previous");
    QString Error;
    try {
        // The limit lives only inside the try block, so the reading and reporting below run
        // without it. The 200 KB document can't fit into 64 KB, so the write breaks off partway.
        const TFileSizeLimit Limit(64 * 1024);
        WritePdfFile(Dest, QByteArray(200 * 1024, 'p'));
    } catch (const EOutputWriteError& E) {
        Error = E.Message();
    }
    // If nothing is thrown, Error stays empty and this fails too.
    EXPECT_TRUE(Error.endsWith(QStringLiteral("File too large"))) << Error.toStdString();
    EXPECT_EQ(ReadFileBytes(Dest, -1), QByteArray("previous"));
    // Hidden files are listed as well, so a partly written temporary file left beside the target
    // would be found.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.pdf")});
}
