// The page export engines: file names of the pages, picture sizes and
// forms, and the workbook's rows.
#include "Converter/HTML/gtExXLSEngEx.h"
#include "Converter/HTML/gtJPEGEngEx.h"
#include "Converter/HTML/gtTIFFEngEx.h"
#include "HtmlFixtures.h"
#include "Platform/Sheet/Sheet.h"
#include "tests/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

// A PDF of Pages pages of Width x Height pixels (96 per inch), each with a
// black bar and lines of text Gap pixels apart.
QByteArray MakePdf(int Pages, int Width, int Height, int Gap = 14, int FontPx = 11)
{
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    QPdfWriter W(&B);
    W.setResolution(96);
    W.setPageSize(QPageSize(QSizeF(Width * 0.75, Height * 0.75), QPageSize::Point));
    W.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter P(&W);
    QFont F(QStringLiteral("Liberation Sans"));
    F.setPixelSize(FontPx);
    P.setFont(F);
    for (int Page = 0; Page < Pages; ++Page) {
        if (Page) W.newPage();
        P.fillRect(QRect(10, 10, Width / 2, 8), Qt::black);
        for (int y = 40, n = 0; y + Gap < Height && n < 12; y += Gap, ++n) P.drawText(20, y, QStringLiteral("Row %1 page %2").arg(n).arg(Page + 1));
    }
    P.end();
    return Bytes;
}

void Play(TgtCustomDocumentEngine& E, const QByteArray& Pdf)
{
    auto Doc = std::make_shared<const TPagedDocument>(Pdf);
    E.BeginDoc();
    for (int i = 0; i < Doc->PageCount(); ++i) E.EndPage(TPagePicture(Doc, i));
    E.EndDoc();
}

QStringList Files(const QTemporaryDir& Dir)
{
    return QDir(Dir.path()).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(PageEngines, JpegPagesAreNamedAfterTheFirst)
{
    QTemporaryDir Dir;
    TgtJPEGEngine E;
    E.FileName = Dir.filePath(QStringLiteral("N"));
    E.FileExtension = QStringLiteral("jpg");
    E.DPI = 0;
    QList<int> Asked;
    E.OnNeedFileName = [&](TgtCustomDocumentEngine*, QString&, int Page) { Asked << Page; };
    Play(E, MakePdf(3, 300, 200));
    EXPECT_EQ(Files(Dir), (QStringList{QStringLiteral("N.jpg"), QStringLiteral("N2.jpg"), QStringLiteral("N3.jpg")}));
    EXPECT_EQ(Asked, (QList<int>{1, 2, 3}));
    const QImage I(Dir.filePath(QStringLiteral("N2.jpg")));
    EXPECT_EQ(I.size(), QSize(300, 200));
    EXPECT_TRUE(ImageHasColor(I, Qt::black, QRect(10, 10, 150, 8)));
    EXPECT_TRUE(ImageHasColor(I, Qt::white, QRect(200, 100, 50, 50)));

    // At 300 per inch the picture is 300 / 96 times larger.
    QTemporaryDir Dir2;
    TgtJPEGEngine E2;
    E2.FileName = Dir2.filePath(QStringLiteral("N"));
    E2.FileExtension = QStringLiteral("jpg");
    Play(E2, MakePdf(1, 96, 96));
    EXPECT_EQ(QImageReader(Dir2.filePath(QStringLiteral("N.jpg"))).size(), QSize(300, 300));
}

// A page that can't be written (the disk does not take it, here a
// file-size limit; a folder in its way) fails its document with the
// system's reason, and the pages written before it go.
TEST(PageEngines, AJpegPageThatCanNotBeWrittenTakesItsDocumentAlong)
{
    for (const bool Limited : {false, true}) {
        QTemporaryDir Dir;
        TgtJPEGEngine E;
        E.FileName = Dir.filePath(QStringLiteral("N"));
        E.FileExtension = QStringLiteral("jpg");
        E.DPI = 0;
        if (!Limited) {
            ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("N3.jpg")));
        }
        QString Error;
        try {
            std::optional<TFileSizeLimit> Limit;
            if (Limited) Limit.emplace(1024);
            Play(E, MakePdf(4, 300, 200));
        } catch (const EOutputWriteError& X) {
            Error = X.Message();
        }
        EXPECT_TRUE(Error.endsWith(Limited ? QStringLiteral("File too large") : QStringLiteral("Is a directory")))
            << Error.toStdString();
        EXPECT_EQ(Files(Dir), QStringList()) << Limited;
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << Limited;
    }
}

TEST(PageEngines, TiffPagesByCompressionAndNaming)
{
    struct TCase {
        const char* Name;
        TIOTIFFCompression Compression;
        bool MultiPage;
        QStringList Files;
        QString Bits, Samples;
    };
    const QList<TCase> Cases{
        {"fax, one file per page", ioTIFF_G4FAX, false, {QStringLiteral("N1_Page1.tif"), QStringLiteral("N2_Page2.tif")}, "1", "1"},
        {"LZW, all pages in one file", ioTIFF_LZW, true, {QStringLiteral("N.tif")}, "8", "3"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Dir;
        TgtTIFFEngine E;
        E.FileName = Dir.filePath(QStringLiteral("N"));
        E.CompressionType = C.Compression;
        E.MultiPage = C.MultiPage;
        E.DPI = 96;
        Play(E, MakePdf(2, 300, 200));
        EXPECT_EQ(Files(Dir), C.Files);
        const TTiffInfo Info = TiffInfo(Dir.filePath(C.Files[0]));
        ASSERT_TRUE(Info.Ok);
        ASSERT_EQ(Info.Pages.size(), C.MultiPage ? 2 : 1);
        EXPECT_TRUE(Info.Pages[0].value(QStringLiteral("Bits/Sample")).startsWith(C.Bits));
        EXPECT_TRUE(Info.Pages[0].value(QStringLiteral("Samples/Pixel")).startsWith(C.Samples));
        EXPECT_EQ(E.ImageCount(), 2);
    }
}

TEST(PageEngines, TiffResolutionFixesNarrowPagesOnce)
{
    struct TCase {
        int Width;
        double Scale;
        int Expected;
    };
    // A narrow page takes the resolution once, even with the task's scale;
    // a page of 1200 pixels or more keeps the scale it is given.
    for (const TCase& C : {TCase{1000, 1.0, 3125}, TCase{1000, 300 / 96.0, 3125}, TCase{1200, 1.0, 1200}}) {
        SCOPED_TRACE(C.Width);
        QTemporaryDir Dir;
        TgtTIFFEngine E;
        E.FileName = Dir.filePath(QStringLiteral("N"));
        E.DPI = 300;
        E.ScaleX = E.ScaleY = C.Scale;
        E.CompressionType = ioTIFF_G4FAX;
        Play(E, MakePdf(1, C.Width, 100));
        TTiffReader R(Dir.filePath(QStringLiteral("N.tif")));
        EXPECT_EQ(R.ReadPage(0).width(), C.Expected);
    }
}

TEST(PageEngines, RowHeightRule)
{
    auto Items = [](int Gap, int Count, double Size) {
        QList<TPageTextItem> L;
        for (int i = 0; i < Count; ++i) L << TPageTextItem{QStringLiteral("t"), QRectF(0, 100 + i * Gap, 50, 10), Size};
        return L;
    };
    struct TCase {
        int Gap;
        double Size;
        int Row;
        double NewSize;
    };
    for (const TCase& C : {TCase{14, 6, 14, 8}, TCase{12, 9, 0, 9}, TCase{20, 8, 20, 8}}) {
        SCOPED_TRACE(C.Gap);
        QList<TPageTextItem> L = Items(C.Gap, 6, C.Size);
        // A lone wide gap does not outweigh the common one.
        L << TPageTextItem{QStringLiteral("far"), QRectF(0, 900, 50, 10), C.Size};
        EXPECT_EQ(TgtExcelEngineEx::AdjustTextItemList(L), C.Row);
        EXPECT_EQ(L[0].FontSize, C.NewSize);
    }
}

// The text of a document is read from one copy of it: pages asked for in
// any order, and from two threads at once, give each its own lines.
TEST(PageEngines, PageTextInAnyOrderAndFromTwoThreads)
{
    const TPagedDocument Doc(MakePdf(3, 400, 300, 16));
    const auto FirstLine = [&](int Page) {
        const QList<TPageTextItem> Items = Doc.TextItems(Page);
        return Items.isEmpty() ? QString() : Items.first().Text;
    };
    for (int Page : {2, 0, 1, 2, 0})
        EXPECT_EQ(FirstLine(Page), QStringLiteral("Row 0 page %1").arg(Page + 1));
    EXPECT_TRUE(Doc.TextItems(3).isEmpty());
    std::vector<QString> Seen(2);
    std::vector<std::thread> Readers;
    for (int T = 0; T < 2; ++T)
        Readers.emplace_back([&, T] {
            for (int k = 0; k < 20; ++k) Seen[T] += FirstLine((k + T) % 3);
        });
    for (std::thread& R : Readers) R.join();
    QString Expected[2];
    for (int T = 0; T < 2; ++T)
        for (int k = 0; k < 20; ++k) Expected[T] += QStringLiteral("Row 0 page %1").arg((k + T) % 3 + 1);
    EXPECT_EQ(Seen[0], Expected[0]);
    EXPECT_EQ(Seen[1], Expected[1]);
}

TEST(PageEngines, WorkbookHoldsTheTextOfEveryPage)
{
    QTemporaryDir Dir;
    TgtExcelEngineEx E;
    E.FileName = Dir.filePath(QStringLiteral("book"));
    E.DocInfo.Title = QStringLiteral("Report <1>");
    Play(E, MakePdf(2, 400, 300, 16));
    const QString File = Dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(File));
    const QString Strings = ZipMember(File, QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(Strings.contains(QLatin1String("Row 0 page 1")));
    EXPECT_TRUE(Strings.contains(QLatin1String("Row 3 page 2")));
    // Lines 16 pixels apart: rows of 12 points.
    EXPECT_TRUE(ZipMember(File, QStringLiteral("xl/worksheets/sheet1.xml")).contains(QLatin1String("defaultRowHeight=\"12\"")));
    EXPECT_TRUE(ZipMember(File, QStringLiteral("docProps/core.xml")).contains(QLatin1String("Report &lt;1&gt;")));
    EXPECT_EQ(Files(Dir), QStringList{QStringLiteral("book.xlsx")});
}

// Every part of a workbook is XML a reader takes, whatever the text: the
// page text reader gives a hyphen that ends a line as U+FFFE (the lines
// joined), and a title may hold characters XML can't; xmllint reads each
// part. The hyphen stays a hyphen.
TEST(PageEngines, EveryPartOfAWorkbookIsXmlWhateverItsText)
{
    QByteArray Pdf;
    QBuffer B(&Pdf);
    B.open(QIODevice::WriteOnly);
    QPdfWriter W(&B);
    W.setResolution(96);
    W.setPageSize(QPageSize(QSizeF(300, 300), QPageSize::Point));
    W.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter P(&W);
    QFont F(QStringLiteral("Liberation Sans"));
    F.setPixelSize(12);
    P.setFont(F);
    P.drawText(20, 40, QStringLiteral("The harbour is close-"));
    P.drawText(20, 56, QStringLiteral("ly watched"));
    P.end();

    QTemporaryDir Dir;
    TgtExcelEngineEx E;
    E.FileName = Dir.filePath(QStringLiteral("book"));
    E.DocInfo.Title = QStringLiteral("Tide\uFFFFtable ") + QChar(0xD800);
    Play(E, Pdf);
    const QString File = Dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(File));
    for (const QString& Part : {QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("docProps/core.xml"),
                                QStringLiteral("xl/worksheets/sheet1.xml")}) {
        SCOPED_TRACE(Part.toStdString());
        QProcess Lint;
        Lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")});
        ASSERT_TRUE(Lint.waitForStarted());
        Lint.write(ZipMember(File, Part).toUtf8());
        Lint.closeWriteChannel();
        ASSERT_TRUE(Lint.waitForFinished());
        EXPECT_EQ(Lint.exitCode(), 0) << Lint.readAllStandardError().toStdString();
    }
    EXPECT_TRUE(ZipMember(File, QStringLiteral("xl/sharedStrings.xml")).contains(QLatin1String("close-")));
}

// Characters XML can't hold, in a document's text as they are or as
// character references, reach the workbook in its escaped form; a literal
// escape is escaped itself, so that it reads back as written. Markup,
// styles and scripts stay as they are.
TEST(PageEngines, WorkbookTextEscapesWhatXmlCanNotHold)
{
    EXPECT_EQ(XlsxEscaped(QStringLiteral("a\x01" "b\uFFFE" "c_x0041_d_x00G1_")),
              QStringLiteral("a_x0001_b_xFFFE_c_x005F_x0041_d_x00G1_"));
    // XML holds DEL and the C1 controls: a sheet keeps them as they are.
    EXPECT_EQ(XlsxEscaped(QStringLiteral("a\x7F" "b\u0096" "c")), QStringLiteral("a\x7F" "b\u0096" "c"));
    EXPECT_EQ(TgtExcelEngineEx::EscapedDocument(QStringLiteral(
                  "<p title=\"&#1;\">x&#1;y&#xFFFE;z_x0041_\x02</p><style>p{}/*_x0041_*/</style>&amp;&#65;&#0;")),
              QStringLiteral("<p title=\"&#1;\">x_x0001_y_xFFFE_z_x005F_x0041__x0002_</p><style>p{}/*_x0041_*/</style>"
                             "&amp;&#65;&#0;"));
    // The layout leaves out DEL and the C1 controls, which XML holds: they
    // are escaped for the cell to keep them. A reference from 128 to 159 is
    // the Windows-1252 character a browser shows, a C1 control where there
    // is none.
    EXPECT_EQ(TgtExcelEngineEx::EscapedDocument(QStringLiteral("<p>a\x7F" "b&#127;c\u0096" "d&#150;e&#x90;f&#x9f;</p>")),
              QStringLiteral("<p>a_x007F_b_x007F_c_x0096_d&#150;e_x0090_f&#x9f;</p>"));
    // A literal escape as the layout gives it, however the markup writes
    // or parts it: references (the mail header writes "_" so), tags,
    // comments and invisible characters within it.
    const struct {
        const char* Html;
        const char* Escaped;
    } Cases[] = {
        {"<td>&#95;x0041&#95; subj</td>", "<td>_x005F_x0041&#95; subj</td>"},
        {"&lowbar;x0041_ &#x5F;x0042&UnderBar;", "_x005F_x0041_ _x005F_x0042&UnderBar;"},
        {"_x00<b>41</b>_ _x<!-- c -->0042_", "_x005F_x00<b>41</b>_ _x005F_x<!-- c -->0042_"},
        {"_x00\u00AD41_ _x<script>s</script>0043_", "_x005F_x00\u00AD41_ _x005F_x<script>s</script>0043_"},
        {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
        {"_x00<p>4\x01" "1_ _x004G_ _X0041_", "_x00<p>4_x0001_1_ _x004G_ _X0041_"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TgtExcelEngineEx::EscapedDocument(QString::fromUtf8(C.Html)), QString::fromUtf8(C.Escaped)) << C.Html;
    // Text escaped already keeps its escapes; what it holds raw is escaped.
    EXPECT_EQ(XlsxEscapedText(QStringLiteral("a_x0001_b\x02")), QByteArray("a_x0001_b_x0002_"));
    // A cell's length counts an escape as one character and never cuts it.
    const QString Long = QString(SheetMaxCellText - 1, u'a') + QStringLiteral("_x0001_b");
    EXPECT_EQ(XlsxEscapedText(Long), (QString(SheetMaxCellText - 1, u'a') + QStringLiteral("_x0001_")).toUtf8());
}
