// TIFF files written and read over libtiff: every compression and colour
// form as tiffinfo reads it, with the pixels it keeps; pages copied between
// files unchanged; nothing seen under a name before the file is complete.

#include "HtmlFixtures.h"

#include "Common/xFileUtil.h"
#include "Platform/Imaging/TiffFile.h"
#include "tests/FileSizeLimit.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QPainter>

namespace {

// Black, red and white blocks side by side, 8 pixels high per block row.
QImage Blocks()
{
    // Black covers x 0 to 31, red 32 to 63 and white 64 to 95. The edges lie on multiples of 16,
    // so no 8 x 8 JPEG block mixes two colours.
    QImage I(96, 32, QImage::Format_RGB32);
    I.fill(Qt::white);
    QPainter P(&I);
    P.fillRect(0, 0, 32, 32, Qt::black);
    P.fillRect(32, 0, 32, 32, QColor(255, 0, 0));
    return I;
}

QColor At(const QImage& I, int X, int Y)
{
    return I.pixelColor(X, Y);
}

QColor GreyOf(const QColor& C)
{
    // qGray weighs green most and blue least: pure red (255, 0, 0) gives 255 * 11 / 32 = 87.
    const int G = qGray(C.rgb());
    return QColor(G, G, G);
}

bool Near(const QColor& A, const QColor& B, int Tolerance)
{
    // Each channel is compared by itself and the tolerance is inclusive; alpha is left out.
    return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance
           && qAbs(A.blue() - B.blue()) <= Tolerance;
}

} // namespace

TEST(TiffFile, EveryFormatIsReadByTiffinfoAndKeepsItsPixels)
{
    // How the pixels read back are compared with the source: equal, near its grey, equal but for
    // the red block, or near either its colour or its grey.
    enum TKeep { Exact, Grey, BlackWhite, Close };
    const struct {
        TTiffCompression Compression;
        TTiffColor Color;
        // Scheme, Photometric and Bits are the words tiffinfo prints. It names both Group 3 forms
        // alike, so those two rows expect the same text.
        const char* Scheme;
        const char* Photometric;
        const char* Bits;
        TKeep Keep;
    } Cases[] = {
        {TTiffCompression::Group4, TTiffColor::BlackWhite, "CCITT Group 4", "min-is-white", "1", BlackWhite},
        {TTiffCompression::Group3, TTiffColor::BlackWhite, "CCITT Group 3", "min-is-white", "1", BlackWhite},
        {TTiffCompression::Group3_2D, TTiffColor::BlackWhite, "CCITT Group 3", "min-is-white", "1", BlackWhite},
        {TTiffCompression::CcittRle, TTiffColor::BlackWhite, "CCITT RLE", "min-is-white", "1", BlackWhite},
        // A fax compression keeps black and white whatever the colour asked.
        {TTiffCompression::Group4, TTiffColor::Rgb, "CCITT Group 4", "min-is-white", "1", BlackWhite},
        {TTiffCompression::Lzw, TTiffColor::Rgb, "LZW", "RGB color", "8", Exact},
        {TTiffCompression::None, TTiffColor::Rgb, "None", "RGB color", "8", Exact},
        {TTiffCompression::PackBits, TTiffColor::Gray, "PackBits", "min-is-black", "8", Grey},
        {TTiffCompression::AdobeDeflate, TTiffColor::Palette256, "AdobeDeflate", "palette color (RGB from colormap)", "8", Exact},
        {TTiffCompression::Deflate, TTiffColor::Palette16, "Deflate", "palette color (RGB from colormap)", "4", Exact},
        {TTiffCompression::Lzw, TTiffColor::Cmyk, "LZW", "separated", "8", Exact},
        {TTiffCompression::Lzw, TTiffColor::BlackWhite, "LZW", "min-is-white", "1", BlackWhite},
        {TTiffCompression::Jpeg, TTiffColor::YCbCr, "JPEG", "YCbCr", "8", Close},
        {TTiffCompression::Jpeg, TTiffColor::Rgb, "JPEG", "RGB color", "8", Close},
        // JPEG holds no single bits: grey instead.
        {TTiffCompression::Jpeg, TTiffColor::BlackWhite, "JPEG", "min-is-black", "8", Close},
    };
    QTemporaryDir Dir;
    const QImage Source = Blocks();
    int n = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Scheme) + " / " + C.Photometric);
        const QString F = Dir.filePath(QStringLiteral("f%1.tiff").arg(++n));
        TTiffPageFormat Format;
        Format.Compression = C.Compression;
        Format.Color = C.Color;
        Format.Dpi = 150;
        TTiffWriter W(F);
        W.AddPage(Source, Format);
        // The file appears under its name only with Commit, so tiffinfo and the reader below have
        // to come after it.
        W.Commit();

        const TTiffInfo Info = TiffInfo(F);
        ASSERT_TRUE(Info.Ok);
        ASSERT_EQ(Info.Pages.size(), 1);
        const QMap<QString, QString>& Page = Info.Pages[0];
        EXPECT_EQ(Page.value(QStringLiteral("Compression Scheme")), QLatin1String(C.Scheme));
        EXPECT_EQ(Page.value(QStringLiteral("Photometric Interpretation")), QLatin1String(C.Photometric));
        EXPECT_EQ(Page.value(QStringLiteral("Bits/Sample")), QLatin1String(C.Bits));
        EXPECT_EQ(Page.value(QStringLiteral("Resolution")), QStringLiteral("150, 150 pixels/inch"));
        // tiffinfo prints width and length on one line, so the value found under the first key
        // carries the second key and its number too.
        EXPECT_EQ(Page.value(QStringLiteral("Image Width")), QStringLiteral("96 Image Length: 32"));

        TTiffReader R(F);
        ASSERT_EQ(R.PageCount(), 1);
        const QImage Back = R.ReadPage(0);
        ASSERT_EQ(Back.size(), Source.size());
        // One column inside each block, 4 in black, 40 in red and 80 in white, at half the height
        // and away from every edge.
        for (int x : {4, 40, 80}) {
            const QColor Want = At(Source, x, 16), Got = At(Back, x, 16);
            switch (C.Keep) {
            case Exact: EXPECT_EQ(Got, Want) << x; break;
            // The wide tolerance leaves room for other grey weights: red is 87 by qGray but about
            // 76 with the usual 0.299 luma weight.
            case Grey: EXPECT_TRUE(Near(Got, GreyOf(Want), 50)) << x << " " << Got.name().toStdString(); break;
            // The colour rows come back near the source colour, the row that asked JPEG for black
            // and white near its grey; one rule serves both.
            case Close: EXPECT_TRUE(Near(Got, Want, 40) || Near(Got, GreyOf(Want), 50)) << x << " " << Got.name().toStdString(); break;
            case BlackWhite:
                // Red may turn black or white when reduced to one bit, so only the black and the
                // white column are compared.
                if (x != 40) EXPECT_EQ(Got, Want) << x;
                break;
            }
        }
        const TTiffPageFormat Read = R.PageFormat(0);
        EXPECT_EQ(Read.Dpi, 150);
    }
}

TEST(TiffFile, CopiedPagesKeepTheirFormAndPixels)
{
    QTemporaryDir Dir;
    const QImage Source = Blocks();
    // Every form has a compression of its own, so a page taken from the wrong file shows in its
    // scheme.
    const TTiffPageFormat Forms[] = {
        {TTiffCompression::Group4, TTiffColor::BlackWhite, true, 300, 80},
        {TTiffCompression::Jpeg, TTiffColor::YCbCr, true, 96, 60},
        {TTiffCompression::Lzw, TTiffColor::Palette16, true, 200, 80},
        {TTiffCompression::AdobeDeflate, TTiffColor::Rgb, true, 72, 80},
    };
    QStringList Files;
    for (const TTiffPageFormat& Form : Forms) {
        // The size is taken before the name is appended, so the files are in0.tiff to in3.tiff and
        // Files.last() is the one just named.
        Files << Dir.filePath(QStringLiteral("in%1.tiff").arg(Files.size()));
        TTiffWriter W(Files.last());
        W.AddPage(Source, Form);
        // Mirrored left to right, the second page runs white, red, black. The two pages of a file
        // differ, so swapped or repeated pages are noticed.
        W.AddPage(Source.mirrored(true, false), Form);
        W.Commit();
    }
    const QString Joined = Dir.filePath(QStringLiteral("joined.tiff"));
    {
        TTiffWriter W(Joined);
        for (const QString& F : Files) {
            // Each reader is gone before the next file is opened and before Commit, so CopyPage
            // has to take all it needs from the reader while it runs.
            TTiffReader R(F);
            for (int i = 0; i < R.PageCount(); ++i) W.CopyPage(R, i);
        }
        W.Commit();
    }
    const TTiffInfo Info = TiffInfo(Joined);
    ASSERT_TRUE(Info.Ok);
    ASSERT_EQ(Info.Pages.size(), 8);
    const char* Schemes[] = {"CCITT Group 4", "JPEG", "LZW", "AdobeDeflate"};
    TTiffReader Out(Joined);
    // Page i of the joined file comes from file i / 2, page i % 2: page 5 is the second page of
    // in2.tiff, in LZW.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Info.Pages[i].value(QStringLiteral("Compression Scheme")), QLatin1String(Schemes[i / 2]));
        TTiffReader In(Files[i / 2]);
        // Equality is asked of the JPEG pages too: data copied as it stands decodes to the same
        // pixels, while compressing it again could shift them.
        EXPECT_EQ(Out.ReadPage(i), In.ReadPage(i % 2));
        EXPECT_EQ(Out.PageFormat(i).Dpi, Forms[i / 2].Dpi);
    }
}

TEST(TiffFile, NothingIsSeenUnderTheNameBeforeCommit)
{
    QTemporaryDir Dir;
    const QString F = Dir.filePath(QStringLiteral("out.tiff"));
    QFile Old(F);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("previous content");
    Old.close();
    {
        TTiffWriter W(F);
        W.AddPage(Blocks(), TTiffPageFormat());
        // Checked while the writer is still open with a page added.
        EXPECT_EQ(ReadFileBytes(F, 0), QByteArray("previous content"));
        // Dropped without Commit: the old file stays, nothing else is left.
    }
    EXPECT_EQ(ReadFileBytes(F, 0), QByteArray("previous content"));
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would fail
    // the comparison.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.tiff")});
    {
        TTiffWriter W(F);
        EXPECT_THROW(W.Commit(), ETiffError) << "a file without pages";
    }
    TTiffWriter W(F);
    W.AddPage(Blocks(), TTiffPageFormat());
    W.Commit();
    // The old content was no TIFF, so one readable page shows that Commit replaced it.
    EXPECT_EQ(TTiffReader(F).PageCount(), 1);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.tiff")});
}

// A page, or the header of a new file, that the disk does not take (here a
// file-size limit) is told in the system's words, and the file that was
// there stays as it was.
TEST(TiffFile, APageTheDiskDoesNotTakeSaysWhyAndLeavesTheFileAsItWas)
{
    QImage Noise(256, 256, QImage::Format_RGB32);
    // The fixed seed gives the same noise on every run, and the unsigned product simply wraps at
    // 32 bits. Noise hardly compresses, so the pages outgrow the limit below.
    quint32 Seed = 7;
    for (int y = 0; y < Noise.height(); ++y)
        for (int x = 0; x < Noise.width(); ++x) Noise.setPixel(x, y, Seed = Seed * 1103515245 + 12345);
    // The room the disk has, and what the error then begins with.
    const struct {
        // With 65,536 bytes the header still fits and the page data runs out of room; with 0 even
        // the header fails, hence the two beginnings.
        rlim_t Room;
        const char* Begins;
    } Cases[] = {{64 * 1024, "Can not write TIFF file"}, {0, "Cannot create file"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Room);
        QTemporaryDir Dir;
        const QString F = Dir.filePath(QStringLiteral("out.tiff"));
        // Written before the limit is set, which would otherwise stop this write as well.
        WriteTestFile(F, "previous content");
        QString Error;
        try {
            // Declared before the writer, so it is destroyed after it: the writer also cleans up
            // under the limit. Both are gone before the handler and the checks below run.
            const TFileSizeLimit Limit(C.Room);
            TTiffWriter W(F);
            W.AddPage(Noise, TTiffPageFormat());
            W.AddPage(Noise, TTiffPageFormat());
            W.Commit();
        } catch (const EOutputWriteError& E) {
            Error = E.Message();
        }
        // If nothing was thrown, Error is still empty and this fails. The ending is the system's
        // text for EFBIG.
        EXPECT_TRUE(Error.startsWith(QLatin1String(C.Begins)) && Error.endsWith(QStringLiteral("File too large")))
            << Error.toStdString();
        EXPECT_EQ(ReadFileBytes(F, 0), QByteArray("previous content"));
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.tiff")});
    }
}

TEST(TiffFile, WhatIsNoTiffGivesAClearError)
{
    QTemporaryDir Dir;
    const QString F = Dir.filePath(QStringLiteral("x.tiff"));
    QFile Bad(F);
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    // The length is given because the text holds a zero byte; 33 counts the closing zero too. The
    // first four bytes are a valid little-endian header, and the next four, "garb", are then read
    // as the directory's offset, about 1.65 billion, far past the end.
    Bad.write("II*\0garbage that is no directory", 33);
    Bad.close();
    for (const QString& Name : {F, Dir.filePath(QStringLiteral("missing.tiff"))}) {
        try {
            TTiffReader R(Name);
            FAIL() << "read " << Name.toStdString();
        } catch (const ETiffError& E) {
            EXPECT_TRUE(E.Message().contains(Name)) << E.Message().toStdString();
        }
    }
    // A missing folder is told by the constructor already, before any page is added, and with
    // another exception type than unreadable content.
    EXPECT_THROW(TTiffWriter(Dir.filePath(QStringLiteral("no/such/folder/x.tiff"))), EFCreateError);
}

namespace {

// A page header of W x H pixels of Samples 8-bit samples in one strip (no
// RowsPerStrip), with 16 bytes of data: libtiff takes the strip's size from
// the header, not from the data.
QByteArray BareTiff(quint32 W, quint32 H, quint16 Samples, quint16 Photometric, quint16 Compression)
{
    QByteArray B("II*\0\x08\0\0\0", 8);
    // Low byte first, as the "II" of the header announces; U32 writes its low half first for the
    // same reason.
    const auto U16 = [&B](quint16 V) { B.append(char(V & 0xFF)).append(char(V >> 8)); };
    const auto U32 = [&](quint32 V) { U16(quint16(V & 0xFFFF)); U16(quint16(V >> 16)); };
    // 8 bytes of header, 2 for the entry count, 8 entries of 12 bytes and 4 for the next
    // directory's offset: the data starts at byte 110. Another entry changes this sum and the
    // count written below.
    const quint32 DataAt = 8 + 2 + 8 * 12 + 4;
    // TIFF wants the entries in ascending order of tag.
    const std::pair<quint16, quint32> Entries[] = {{256, W}, {257, H}, {258, 8}, {259, Compression}, {262, Photometric},
                                                   {273, DataAt}, {277, Samples}, {279, 16}};
    U16(8);
    for (const auto& [Tag, Value] : Entries) {
        const bool Long = Tag == 256 || Tag == 257 || Tag == 273 || Tag == 279;
        U16(Tag);
        // Type 4 is a 32-bit value and 3 a 16-bit one. The short value fills the first half of the
        // four-byte field and is padded with zeros, so each entry stays 12 bytes long.
        U16(Long ? 4 : 3);
        U32(1);
        if (Long) U32(Value); else { U16(quint16(Value)); U16(0); }
    }
    // No further directory follows, so the file has one page.
    U32(0);
    B.append(16, '\x80');
    return B;
}

} // namespace

TEST(TiffFile, PagesWhoseStripsWouldTakeGigabytesAreRefusedBeforeAnyAllocation)
{
    QTemporaryDir Dir;
    const QString Wide = Dir.filePath(QStringLiteral("wide.tif"));
    QFile F(Wide);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // 16384 x 16384 RGB pixels (within the pixel limit) in one LZW strip
    // that would decode into 768 MiB.
    F.write(BareTiff(16384, 16384, 3, 2, 5));
    F.close();
    // 16 x 65,528 pixels of 65,535 samples: one strip of 64 GiB. Made by
    // tests/fuzz/make_tiff_many_samples.py; the fuzz target replays it too.
    const QString Samples = QStringLiteral(WENDLORE_TEST_DATA "/../fuzz/corpus/tiff/many-samples-one-strip.tif");
    const std::pair<QString, QString> Cases[] = {{Samples, QStringLiteral("65535 samples of 8 bits")},
                                                 {Wide, QStringLiteral("strip or tile of the page is too large")}};
    for (const auto& [Name, Words] : Cases) {
        TTiffReader R(Name);
        // Opening the file and counting its pages still succeeds; the refusal is expected from
        // ReadPage.
        ASSERT_EQ(R.PageCount(), 1);
        try {
            R.ReadPage(0);
            FAIL() << "read " << Name.toStdString();
        } catch (const ETiffError& E) {
            EXPECT_TRUE(E.Message().contains(Words)) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(Name)) << E.Message().toStdString();
        }
    }
}
