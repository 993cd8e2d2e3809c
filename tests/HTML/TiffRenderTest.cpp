// The layout engine's TIFF output: pages at the resolution, compression and
// colours of the TIFF options, one multi-page file or one file per page,
// transparent pixels white, and one picture of the whole document when the
// options don't break it into pages.

#include "HtmlFixtures.h"

#include "Converter/HTML/HCL/hclHTMTIFFTask.h"
#include "Platform/Imaging/TiffFile.h"

#include <QDir>

namespace {

class TiffRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options = PdfOptions();
        Options->SetConvertType(htTIFF);
        Task = std::make_unique<ThclHTMTIFFTask>(Options.get());
        Task->SetOnGetStrings([this](const QString&, QStringList& L) { L = QStringList{Html}; });
    }
    TTIFFileProperties& Tiff() { return *Options->TIFF(); }
    QString Render(const QString& Name = QStringLiteral("out.tiff"))
    {
        const QString Dest = Dir.filePath(Name);
        EXPECT_EQ(Task->Convert(QString(), Dest, nullptr), crOK);
        return Dest;
    }
    QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Lines of 16-pixel text; about 45 fill a page of A4.
    static QString Lines(int Count)
    {
        QString H;
        for (int i = 0; i < Count; ++i) H += QStringLiteral("<p style=\"margin:0;font-size:16px\">Line %1</p>").arg(i);
        return H;
    }

    QTemporaryDir Dir;
    std::unique_ptr<THTMLConvertProperties> Options;
    std::unique_ptr<ThclHTMTIFFTask> Task;
    QString Html;
};

// Black pixels in the top quarter of a page (where the text is).
int DarkPixels(const QImage& Page)
{
    int N = 0;
    for (int y = 0; y < Page.height() / 4; ++y)
        for (int x = 0; x < Page.width(); ++x) N += qGray(Page.pixel(x, y)) < 64;
    return N;
}

} // namespace

TEST_F(TiffRender, PagesHaveTheResolutionAndCompressionAsked)
{
    const struct {
        int Dpi;
        TIOTIFFCompression Compression;
        TTIFFColorType Colors;
        const char* Size;
        const char* Resolution;
        const char* Scheme;
        const char* Photometric;
    } Cases[] = {
        // The engine's A4 page is 793 x 1123 pixels at 96 pixels per inch.
        {300, ioTIFF_G4FAX, tctTrueColor, "2478 Image Length: 3509", "300, 300 pixels/inch", "CCITT Group 4", "min-is-white"},
        {100, ioTIFF_LZW, tctTrueColor, "826 Image Length: 1170", "100, 100 pixels/inch", "LZW", "RGB color"},
        {150, ioTIFF_PACKBITS, tctGrayscale, "1239 Image Length: 1755", "150, 150 pixels/inch", "PackBits", "min-is-black"},
        {72, ioTIFF_JPEG, tctTrueColor, "595 Image Length: 842", "72, 72 pixels/inch", "JPEG", "YCbCr"},
        {0, ioTIFF_ZIP, tct256, "793 Image Length: 1123", "96, 96 pixels/inch", "AdobeDeflate", "palette color (RGB from colormap)"},
    };
    Html = QStringLiteral("<h1>Harbour notice</h1>") + Lines(5);
    int n = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Scheme);
        Tiff().SetDPI(C.Dpi);
        Tiff().SetCompression(C.Compression);
        Tiff().SetColors(C.Colors);
        const QString F = Render(QStringLiteral("out%1.tiff").arg(++n));
        const TTiffInfo Info = TiffInfo(F);
        ASSERT_TRUE(Info.Ok);
        ASSERT_EQ(Info.Pages.size(), 1);
        EXPECT_EQ(Info.Pages[0].value(QStringLiteral("Image Width")), QLatin1String(C.Size));
        EXPECT_EQ(Info.Pages[0].value(QStringLiteral("Resolution")), QLatin1String(C.Resolution));
        EXPECT_EQ(Info.Pages[0].value(QStringLiteral("Compression Scheme")), QLatin1String(C.Scheme));
        EXPECT_EQ(Info.Pages[0].value(QStringLiteral("Photometric Interpretation")), QLatin1String(C.Photometric));
        // The text is on the page, the background white.
        const QImage Page = TTiffReader(F).ReadPage(0);
        EXPECT_GT(DarkPixels(Page), 100);
        EXPECT_EQ(QColor(Page.pixel(Page.width() - 2, Page.height() - 2)), QColor(Qt::white));
    }
}

TEST_F(TiffRender, PicturesKeepTheirColours)
{
    Tiff().SetCompression(ioTIFF_LZW);
    Tiff().SetColors(tctTrueColor);
    Tiff().SetDPI(96);
    Html = QStringLiteral("<p>Before</p><img src=\"data:image/png;base64,%1\"><p>After</p>")
               .arg(QString::fromLatin1(SolidPng(200, 100, QColor(20, 90, 220)).toBase64()));
    const QImage Page = TTiffReader(Render()).ReadPage(0);
    EXPECT_TRUE(ImageHasColor(Page, QColor(20, 90, 220)));
}

TEST_F(TiffRender, MultiPageFileOrOneFilePerPage)
{
    Html = Lines(120); // three pages
    Tiff().SetDPI(50);
    ASSERT_TRUE(Tiff().Multipage());
    const QString F = Render();
    EXPECT_EQ(Files(), QStringList{QStringLiteral("out.tiff")});
    EXPECT_EQ(TiffInfo(F).Pages.size(), 3);
    EXPECT_TRUE(Task->Destinations().isEmpty());
    QFile::remove(F);

    Tiff().SetMultipage(false);
    Render();
    const QStringList Pages{QStringLiteral("out Page 1.tiff"), QStringLiteral("out Page 2.tiff"),
                            QStringLiteral("out Page 3.tiff")};
    EXPECT_EQ(Files(), Pages);
    for (const QString& P : Pages) EXPECT_EQ(TiffInfo(Dir.filePath(P)).Pages.size(), 1) << P.toStdString();
    EXPECT_EQ(Task->Destinations().size(), 3);
    for (const QString& P : Pages) QFile::remove(Dir.filePath(P));

    // One page keeps the name it was given.
    Html = Lines(3);
    Render();
    EXPECT_EQ(Files(), QStringList{QStringLiteral("out.tiff")});
}

TEST_F(TiffRender, WithoutPagesTheDocumentIsOnePicture)
{
    Tiff().SetImageOptions(TImageFormatOptions());
    Tiff().SetDPI(96);
    Html = QStringLiteral("<body style=\"margin:0\">") + Lines(120) + QStringLiteral("</body>");
    const TTiffInfo Long = TiffInfo(Render(QStringLiteral("long.tiff")));
    ASSERT_EQ(Long.Pages.size(), 1);
    // 120 lines of about 18 pixels, no paper and no margins.
    const QStringList Size = Long.Pages[0].value(QStringLiteral("Image Width")).split(QLatin1Char(' '));
    ASSERT_EQ(Size.size(), 4);
    EXPECT_GT(Size[3].toInt(), 1800);
    EXPECT_LT(Size[0].toInt(), 200) << "as wide as its longest line";

    // A long paragraph is one line at its natural width, and wraps at OnePageWidth.
    Html = QStringLiteral("<body style=\"margin:0\"><p>") + QStringLiteral("Tide tables for the summer. ").repeated(40)
           + QStringLiteral("</p></body>");
    const QImage Natural = TTiffReader(Render(QStringLiteral("natural.tiff"))).ReadPage(0);
    EXPECT_GT(Natural.width(), 2000);
    Tiff().SetOnePageWidth(800);
    const QImage Narrow = TTiffReader(Render(QStringLiteral("narrow.tiff"))).ReadPage(0);
    EXPECT_NEAR(Narrow.width(), 800, 4);
    EXPECT_GT(Narrow.height(), Natural.height() * 3);
}
