// Pages of a PDF drawn straight into the depth they are kept in, several at
// once and handed over in page order; black-and-white pages diffused row by
// row exactly as the toolkit's own diffusion does, so pages written from
// colour keep the bits they always had.

#include "HtmlFixtures.h"

#include "Platform/Imaging/MonoDither.h"
#include "Platform/Imaging/MonoStamp.h"
#include "Platform/Imaging/TiffFile.h"
#include "Platform/Pdf/PaperFill.h"
#include "Platform/Pdf/PdfPageRaster.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QPainter>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// Shades, colours and a transparent corner: every kind of pixel diffusion meets.
QImage Shades(QImage::Format Format)
{
    QImage I(203, 61, QImage::Format_ARGB32);
    quint32 Seed = 7;
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x) {
            Seed = Seed * 1103515245 + 12345;
            const int Alpha = x < 20 && y < 20 ? int(x * 12) : 255;
            I.setPixel(x, y, x > 150 ? qRgba(int(Seed >> 8) & 255, int(Seed >> 16) & 255, int(Seed >> 24), Alpha)
                                     : qRgba(x, (x + y) & 255, y * 4, Alpha));
        }
    return I.convertToFormat(Format);
}

// Whether two black-and-white pictures show the same pixels.
bool SameBits(const QImage& A, const QImage& B)
{
    if (A.size() != B.size()) return false;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if (qGray(A.pixel(x, y)) != qGray(B.pixel(x, y))) return false;
    return true;
}

QByteArray ReadAll(const QString& File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

int DarkPixels(const QImage& Page)
{
    int N = 0;
    for (int y = 0; y < Page.height(); ++y)
        for (int x = 0; x < Page.width(); ++x) N += qGray(Page.pixel(x, y)) < 96;
    return N;
}

} // namespace

TEST(PageRaster, BlackAndWhitePagesKeepTheToolkitsDiffusion)
{
    QTemporaryDir Dir;
    const QImage::Format Formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Grayscale8,
                                      QImage::Format_RGB888};
    for (const QImage::Format Format : Formats)
        for (const bool WhiteIsZero : {true, false}) {
            SCOPED_TRACE(testing::Message() << "format " << int(Format) << (WhiteIsZero ? " white is zero" : ""));
            const QImage Page = Shades(Format);
            QImage OnWhite(Page.size(), QImage::Format_RGB32);
            OnWhite.fill(Qt::white);
            QPainter(&OnWhite).drawImage(0, 0, Page);
            const QImage Want = OnWhite.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);

            const QString F = Dir.filePath(QStringLiteral("bw.tiff"));
            TTiffPageFormat Stored;
            Stored.Compression = TTiffCompression::Group4;
            Stored.Color = TTiffColor::BlackWhite;
            Stored.WhiteIsZero = WhiteIsZero;
            TTiffWriter W(F);
            W.AddPage(Page, Stored);
            W.Commit();
            EXPECT_TRUE(SameBits(TTiffReader(F).ReadPage(0), Want));
        }

    // Grey straight from a renderer gives the same dots too.
    const QImage Grey = Shades(QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8);
    QImage Mono(Grey.size(), QImage::Format_Mono);
    Mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    TMonoDiffusion Diffusion(Grey.width());
    for (int y = 0; y < Grey.height(); ++y) Diffusion.Row(Grey.constScanLine(y), Mono.scanLine(y));
    EXPECT_TRUE(SameBits(Mono, Grey.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither)));
}

TEST(PageRaster, PagesDrawnAtOnceEqualPagesDrawnOneByOne)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("pages.pdf"));
    MakePdf(File, 5, QSizeF(300, 450), 40);
    const TPdfPageRaster Pages(ReadAll(File));
    ASSERT_EQ(Pages.PageCount(), 5);
    EXPECT_EQ(Pages.PageSize(2), QSizeF(300, 450));
    const QSize Size(625, 938); // 150 pixels per inch

    const struct {
        TPageDepth Depth;
        QImage::Format Format;
    } Cases[] = {{TPageDepth::Mono, QImage::Format_Mono},
                 {TPageDepth::Gray, QImage::Format_Grayscale8},
                 {TPageDepth::Rgb, QImage::Format_RGB888}};
    // Twelve threads cut each of the five pages into three bands.
    for (const int Threads : {4, 12})
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(C.Format) << ", threads " << Threads);
        QList<int> Order;
        QList<QImage> Drawn;
        const bool Stopped = Pages.RenderAll([&](int) { return Size; }, C.Depth,
                                             [&](int Page, QImage& Picture) {
                                                 Order << Page;
                                                 Drawn << Picture;
                                                 return false;
                                             },
                                             Threads);
        EXPECT_FALSE(Stopped);
        ASSERT_EQ(Order, (QList<int>{0, 1, 2, 3, 4}));
        for (int i = 0; i < 5; ++i) {
            const QImage One = Pages.Render(i, Size, C.Depth);
            ASSERT_EQ(One.format(), C.Format);
            ASSERT_EQ(One.size(), Size);
            EXPECT_EQ(Drawn[i], One) << "page " << i;
            // On white paper, with the text, the bar and the picture on it.
            EXPECT_EQ(qGray(One.pixel(Size.width() - 1, Size.height() - 1)), 255);
            EXPECT_GT(DarkPixels(One), 2000);
        }
    }
    EXPECT_TRUE(ImageHasColor(Pages.Render(0, Size, TPageDepth::Rgb).convertToFormat(QImage::Format_RGB32), Qt::red));
}

// poppler keeps the colour profiles it draws every page with (sRGB, XYZ)
// in variables of the whole process, made without a lock when the process
// draws its first page: threads drawing their first pages at once made
// them together and freed what another still used, and the heap was
// corrupted now and then. In a process of its own, where nothing was drawn
// yet, reading a document to draw has made them before any thread draws.
TEST(PageRaster, ThePageRenderersSharedProfilesAreMadeBeforeThreadsDraw)
{
    using TProfile = std::shared_ptr<void>;
    const auto* Srgb = static_cast<const TProfile*>(::dlsym(RTLD_DEFAULT, "_ZN8GfxState11sRGBProfileE"));
    const auto* Xyz = static_cast<const TProfile*>(::dlsym(RTLD_DEFAULT, "_ZN8GfxState10XYZProfileE"));
    if (!Srgb || !Xyz) GTEST_SKIP() << "this renderer keeps no profiles for the whole process";
    // The process of its own runs this test again up to the check, and
    // ends there: its folder goes before it ends.
    auto Dir = std::make_unique<QTemporaryDir>();
    const QString File = Dir->filePath(QStringLiteral("page.pdf"));
    MakePdf(File, 1, QSizeF(300, 450), 40);
    const QByteArray Pdf = ReadAll(File);
    Dir.reset();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool MadeBefore = *Srgb || *Xyz;
            const TPdfPageRaster Pages(Pdf);
            std::exit(MadeBefore ? 2 : *Srgb && *Xyz ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PageRaster, PagesDrawnAheadAreThePagesDrawnInTheirTurn)
{
    QTemporaryDir Dir;
    const QString A = Dir.filePath(QStringLiteral("a.pdf")), B = Dir.filePath(QStringLiteral("b.pdf")),
                  C = Dir.filePath(QStringLiteral("c.pdf"));
    MakePdf(A, 5, QSizeF(300, 450), 40);
    MakePdf(B, 1, QSizeF(300, 450), 40);
    MakePdf(C, 2, QSizeF(200, 300));
    const QByteArray PdfA = ReadAll(A), PdfB = ReadAll(B), PdfC = ReadAll(C);
    const auto PixelsOf = [](const QSizeF& Points) { return (Points * 2).toSize(); };
    const auto SizeOf = [](const TPdfPageRaster& Pages) {
        return [&Pages](int Page) { return (Pages.PageSize(Page) * 2).toSize(); };
    };
    // Every page as it comes, against the page drawn alone.
    const auto Check = [&](const QByteArray& Pdf, TPageDepth Depth) {
        const std::unique_ptr<TPdfPageRaster> Pages = TPdfPageRaster::Take(Pdf);
        const TPdfPageRaster Alone(Pdf);
        int Taken = 0;
        EXPECT_FALSE(Pages->RenderAll(SizeOf(*Pages), Depth, [&](int Page, QImage& Picture) {
            EXPECT_EQ(Picture, Alone.Render(Page, SizeOf(Alone)(Page), Depth)) << "page " << Page;
            ++Taken;
            return false;
        }));
        EXPECT_EQ(Taken, Alone.PageCount());
    };

    TPdfPageRaster::DropAhead();
    const quint64 TurnA = TPdfPageRaster::AheadTurn(), TurnB = TPdfPageRaster::AheadTurn(),
                  TurnC = TPdfPageRaster::AheadTurn();
    // Printed out of their turns; one that can't be read is left to its turn.
    const QByteArray Damaged("%PDF-1.4 not really");
    TPdfPageRaster::DrawAhead(TurnC, PdfC, PixelsOf, TPageDepth::Mono);
    TPdfPageRaster::DrawAhead(TurnB, PdfB, PixelsOf, TPageDepth::Gray);
    TPdfPageRaster::DrawAhead(TurnA, Damaged, PixelsOf, TPageDepth::Mono);
    EXPECT_EQ(TPdfPageRaster::HeldAhead(), 3);
    EXPECT_THROW(TPdfPageRaster::Take(Damaged), EPdfError);
    EXPECT_EQ(TPdfPageRaster::HeldAhead(), 2);
    // Drawn ahead in grey, asked for in colour: drawn again.
    Check(PdfB, TPageDepth::Rgb);
    EXPECT_EQ(TPdfPageRaster::HeldAhead(), 1);
    // A document not drawn ahead is read as it comes.
    Check(PdfA, TPageDepth::Mono);
    Check(PdfC, TPageDepth::Mono);
    EXPECT_EQ(TPdfPageRaster::HeldAhead(), 0);
    // Printed after its turn was passed: not held.
    TPdfPageRaster::DrawAhead(TurnA, PdfA, PixelsOf, TPageDepth::Mono);
    EXPECT_EQ(TPdfPageRaster::HeldAhead(), 0);

    const quint64 Next = TPdfPageRaster::AheadTurn();
    TPdfPageRaster::DrawAhead(Next, PdfA, PixelsOf, TPageDepth::Gray);
    TPdfPageRaster::DrawAhead(Next + 1, PdfC, PixelsOf, TPageDepth::Gray);
    // Taking a document lets go of those of the turns before it.
    Check(PdfC, TPageDepth::Gray);
    EXPECT_EQ(TPdfPageRaster::HeldAhead(), 0);
    TPdfPageRaster::DrawAhead(TPdfPageRaster::AheadTurn(), PdfA, PixelsOf, TPageDepth::Gray);
    Check(PdfA, TPageDepth::Gray);
    TPdfPageRaster::DrawAhead(TPdfPageRaster::AheadTurn(), PdfB, PixelsOf, TPageDepth::Mono);
    TPdfPageRaster::DropAhead();
    EXPECT_EQ(TPdfPageRaster::HeldAhead(), 0);
}

TEST(PageRaster, StoppingOrFailingEndsTheDrawing)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("pages.pdf"));
    MakePdf(File, 12, QSizeF(300, 200));
    const TPdfPageRaster Pages(ReadAll(File));
    const auto SizeOf = [](int) { return QSize(300, 200); };

    QList<int> Taken;
    EXPECT_TRUE(Pages.RenderAll(SizeOf, TPageDepth::Mono, [&](int Page, QImage&) {
        Taken << Page;
        return Page == 1;
    }));
    EXPECT_EQ(Taken, (QList<int>{0, 1}));

    EXPECT_THROW(Pages.RenderAll(SizeOf, TPageDepth::Gray, [](int, QImage&) -> bool { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    // A page that can't be drawn fails after the pages before it.
    Taken.clear();
    EXPECT_THROW(Pages.RenderAll([](int Page) { return Page == 3 ? QSize(0, 0) : QSize(300, 200); }, TPageDepth::Mono,
                                 [&](int Page, QImage&) {
                                     Taken << Page;
                                     return false;
                                 }),
                 EPdfError);
    EXPECT_EQ(Taken, (QList<int>{0, 1, 2}));

    EXPECT_THROW(TPdfPageRaster(QByteArray("%PDF-1.4 not really")), EPdfError);
}

namespace {

// A black-and-white page with text and a band of dots, like a rendered page.
QImage MonoPage(bool OneIsBlack)
{
    QImage Page(331, 419, QImage::Format_RGB32);
    Page.fill(Qt::white);
    QPainter P(&Page);
    P.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    for (int y = 20; y < 400; y += 30) P.drawText(10, y, QStringLiteral("Tide tables for the harbour, line %1").arg(y));
    P.fillRect(0, 200, 331, 40, QColor(128, 128, 128));
    P.end();
    QImage Mono = Page.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
    if (!OneIsBlack) {
        Mono.invertPixels();
        Mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    return Mono;
}

} // namespace

TEST(PageRaster, DrawingOnBlackAndWhiteRowsGivesWhatTheWholeColourPageGives)
{
    const struct {
        const char* Name;
        bool OneIsBlack;
        bool Smooth;
        int Rotate;
        QColor Color;
        QList<int> Tops; // where texts are drawn
    } Cases[] = {
        {"header and footer", true, false, 0, Qt::black, {2, 395}},
        {"0 is black", false, false, 0, Qt::black, {2, 395}},
        {"soft coloured text", true, true, 0, QColor(30, 60, 200, 140), {5, 380}},
        {"turned over the dots", true, true, 30, QColor(200, 20, 20), {210}},
        {"one band", true, false, 0, Qt::black, {100, 112}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QImage Mono = MonoPage(C.OneIsBlack);
        QFont Font(QStringLiteral("DejaVu Sans"));
        Font.setPixelSize(14);
        Font.setUnderline(true);
        if (!C.Smooth) Font.setStyleStrategy(QFont::NoAntialias);
        QList<QRect> Areas;
        const auto Paint = [&](QPainter& P) {
            P.setRenderHint(QPainter::Antialiasing, C.Smooth);
            P.setFont(Font);
            P.setPen(C.Color);
            for (int Top : C.Tops) {
                P.save();
                P.translate(40, Top);
                P.rotate(-C.Rotate);
                P.drawText(0, QFontMetrics(Font).ascent(), QStringLiteral("Page 1 of 3 - confidential"));
                P.restore();
            }
        };
        for (int Top : C.Tops) {
            QTransform T;
            T.translate(40, Top);
            T.rotate(-C.Rotate);
            Areas << T.mapRect(QRectF(QFontMetrics(Font).boundingRect(QStringLiteral("Page 1 of 3 - confidential")))
                                   .translated(0, QFontMetrics(Font).ascent()))
                         .toAlignedRect();
        }
        QImage Whole = Mono.convertToFormat(QImage::Format_RGB32);
        {
            QPainter P(&Whole);
            Paint(P);
        }
        const QImage Want = Whole.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
        const QImage Got = DrawOnMonoPage(Mono, Areas, Paint);
        ASSERT_FALSE(Got.isNull());
        EXPECT_TRUE(SameBits(Got, Want));
        EXPECT_FALSE(SameBits(Got, Mono.convertToFormat(QImage::Format_RGB32))) << "the text is on the page";

        // Drawing across the margins of the bands is seen: the whole page is
        // then the caller's to draw.
        QList<QRect> Lower;
        for (const QRect& A : Areas) Lower << A.translated(0, 20);
        EXPECT_TRUE(DrawOnMonoPage(Mono, Lower, Paint).isNull());
    }
}

namespace {

// A one-page PDF of 300 x 200 points whose content is Content; GS1 is an
// ExtGState of State.
QByteArray OnePagePdf(const std::string& Content, const std::string& State = "<< /ca 0.5 >>")
{
    QPDF Doc;
    Doc.emptyPDF();
    QPDFObjectHandle Page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 300 200] /Resources << /ExtGState << /GS1 " + State + " >> >> >>");
    Page.replaceKey("/Contents", QPDFObjectHandle::newStream(&Doc, Content));
    QPDFPageDocumentHelper(Doc).addPage(QPDFPageObjectHelper(Doc.makeIndirectObject(Page)), false);
    QPDFWriter Out(Doc);
    Out.setOutputMemory();
    Out.write();
    std::unique_ptr<Buffer> Bytes(Out.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(Bytes->getBuffer()), qsizetype(Bytes->getSize()));
}

// The first page's content, its words separated by single spaces.
QString PageContent(const QByteArray& Pdf)
{
    QPDF Doc;
    Doc.processMemoryFile("test", Pdf.constData(), size_t(Pdf.size()));
    Pl_Buffer Content("content");
    QPDFPageDocumentHelper(Doc).getAllPages().at(0).pipeContents(&Content);
    std::unique_ptr<Buffer> Bytes(Content.getBuffer());
    return QString::fromLatin1(reinterpret_cast<const char*>(Bytes->getBuffer()), qsizetype(Bytes->getSize())).simplified();
}

} // namespace

TEST(PageRaster, AWhitePageBackgroundIsLeftOutBeforeDrawing)
{
    const struct {
        const char* Content;
        const char* State;
        const char* Left; // what is left of the content; null: all of it
    } Cases[] = {
        {"1 1 1 rg 0 0 300 200 re f 0 0 0 rg 10 10 50 50 re f", "<< >>", "1 1 1 rg 0 0 0 rg 10 10 50 50 re f"},
        {"q 0 0 300 200 re W n 1 g /GS1 gs 0 0 300 200 re f Q", "<< /ca 0.5 >>", "q 0 0 300 200 re W n 1 g /GS1 gs Q"},
        {"1 1 1 rg q 0 0 0 rg Q 0 0 300 200 re f", "<< >>", "1 1 1 rg q 0 0 0 rg Q"},
        // Painted after something else, in a colour, through a blend mode
        // that turns white on white black, or over a path begun: kept.
        {"0 0 0 rg 10 10 50 50 re f 1 1 1 rg 0 0 300 200 re f", "<< >>", nullptr},
        {"1 0 0 rg 0 0 300 200 re f", "<< >>", nullptr},
        {"1 1 1 rg /GS1 gs 0 0 300 200 re f", "<< /BM /Difference >>", nullptr},
        {"1 1 1 rg 5 5 m 0 0 300 200 re f", "<< >>", nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Content);
        const QByteArray Pdf = OnePagePdf(C.Content, C.State);
        const QByteArray Out = WithoutPaperFill(Pdf);
        if (!C.Left) {
            EXPECT_EQ(Out, Pdf);
            continue;
        }
        EXPECT_EQ(PageContent(Out), QLatin1String(C.Left));
        // Still a document to draw.
        const TPdfPageRaster Pages(Out);
        EXPECT_EQ(Pages.PageSize(0), QSizeF(300, 200));
    }
    EXPECT_EQ(WithoutPaperFill(QByteArray("no PDF")), QByteArray("no PDF"));
}
