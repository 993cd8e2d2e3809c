// The metafile reader: EMF, WMF and their gzip forms read through Qt's
// image reader, bounded on damaged and oversized input; the EMF writer's
// pages read back.
#include "Platform/Imaging/EmfFile.h"
#include "Platform/Imaging/MetafileReader.h"
#include "HtmlFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <zlib.h>

#include <gtest/gtest.h>

namespace {

QByteArray Gzip(const QByteArray& Data)
{
    z_stream Z{};
    deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray Out(qsizetype(deflateBound(&Z, uLong(Data.size())) + 32), '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    Z.avail_in = uInt(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = uInt(Out.size());
    deflate(&Z, Z_FINISH);
    Out.resize(qsizetype(Z.total_out));
    deflateEnd(&Z);
    return Out;
}

void Put16(QByteArray& B, int V)
{
    B.append(char(V & 0xFF)).append(char((V >> 8) & 0xFF));
}

void Put32(QByteArray& B, quint32 V)
{
    Put16(B, int(V & 0xFFFF));
    Put16(B, int(V >> 16));
}

// A placeable WMF of 200 x 100 units at 100 per inch (192 x 96 pixels)
// with a red rectangle over its left half.
QByteArray RedWmf(bool RightChecksum = true)
{
    QByteArray B;
    Put32(B, 0x9AC6CDD7);
    Put16(B, 0);
    for (int V : {0, 0, 200, 100, 100}) Put16(B, V);
    Put32(B, 0);
    quint16 Sum = 0;
    for (int i = 0; i < 10; ++i) Sum ^= quint16(uchar(B[2 * i]) | uchar(B[2 * i + 1]) << 8);
    Put16(B, RightChecksum ? Sum : Sum ^ 1);
    // Standard header: type, header words, version, size, objects, largest record, unused.
    for (int V : {1, 9, 0x300}) Put16(B, V);
    Put32(B, 0);
    Put16(B, 1);
    Put32(B, 8);
    Put16(B, 0);
    auto Record = [&B](quint16 Fn, std::initializer_list<int> Words) {
        Put32(B, quint32(3 + Words.size()));
        Put16(B, Fn);
        for (int W : Words) Put16(B, W);
    };
    Record(0x020B, {0, 0});                  // window origin (y, x)
    Record(0x020C, {100, 200});              // window extent (y, x)
    Record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush: style, colour (2 words), hatch
    Record(0x012D, {0});                     // select it
    Record(0x041B, {100, 100, 0, 0});        // rectangle: bottom, right, top, left
    Record(0x0000, {});
    return B;
}

QImage ReadImage(const QByteArray& Bytes, const QByteArray& Format = QByteArray())
{
    QBuffer Buf;
    Buf.setData(Bytes);
    Buf.open(QIODevice::ReadOnly);
    QImageReader R(&Buf, Format);
    return R.read();
}

QImage TwoColours(int W, int H)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(Qt::blue);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x) I.setPixel(x, y, qRgb(255, 0, 0));
    return I;
}

class Metafile : public ::testing::Test {
protected:
    void SetUp() override { RegisterMetafileFileType(); }
};

} // namespace

TEST_F(Metafile, EmfPagesReadBackThroughTheImageReaderAlsoCompressed)
{
    const QByteArray Emf = EmfFromPicture(TwoColours(120, 60), QSizeF(120 * 25.4 / 96, 60 * 25.4 / 96));
    ASSERT_TRUE(TryMetafile(Emf));
    struct TCase {
        const char* Name;
        QByteArray Data;
        QByteArray Format;
    };
    for (const TCase& C : {TCase{"emf", Emf, ""}, TCase{"emz", Gzip(Emf), "emz"}}) {
        SCOPED_TRACE(C.Name);
        const QImage I = ReadImage(C.Data, C.Format);
        ASSERT_EQ(I.size(), QSize(120, 60));
        EXPECT_TRUE(ImageHasColor(I, Qt::red, QRect(5, 5, 40, 50)));
        EXPECT_TRUE(ImageHasColor(I, Qt::blue, QRect(70, 5, 40, 50)));
        EXPECT_FALSE(ImageHasColor(I, Qt::blue, QRect(5, 5, 40, 50)));
    }
}

TEST_F(Metafile, PlaceableWmfIsKnownByItsChecksum)
{
    EXPECT_TRUE(TryMetafile(RedWmf()));
    EXPECT_FALSE(TryMetafile(RedWmf(false)));
    const QImage I = ReadImage(RedWmf());
    ASSERT_EQ(I.size(), QSize(192, 96));
    EXPECT_TRUE(ImageHasColor(I, Qt::red, QRect(10, 10, 70, 70)));
    EXPECT_FALSE(ImageHasColor(I, Qt::red, QRect(110, 10, 70, 70)));
    // The damaged one is no picture.
    EXPECT_TRUE(ReadImage(RedWmf(false), "wmf").isNull());
}

TEST_F(Metafile, SizesAreFittedAndCapped)
{
    const QByteArray Emf = EmfFromPicture(TwoColours(400, 200), QSizeF(400 * 25.4 / 96, 200 * 25.4 / 96));
    // Scaled down to fit, never enlarged.
    EXPECT_EQ(RenderMetafileStream(Emf, 100, 100).size(), QSize(100, 50));
    EXPECT_EQ(RenderMetafileStream(Emf, 3000, 3000).size(), QSize(400, 200));

    // A frame of two metres square at 96 per inch is drawn at the limit.
    QByteArray Huge = Emf;
    const qint32 Frame = 200000; // 0.01 mm: two metres
    std::memcpy(Huge.data() + 32, &Frame, 4);
    std::memcpy(Huge.data() + 36, &Frame, 4);
    TMetafileInfo Info;
    const QImage I = ReadMetafile(Huge, Info);
    EXPECT_GT(Info.Size.width(), kMaxImageEMFSize);
    EXPECT_EQ(I.width(), kMaxImageEMFSize);
}

TEST_F(Metafile, DamagedInputGivesAnErrorOrWhatCouldBeRead)
{
    const QByteArray Emf = EmfFromPicture(TwoColours(40, 20), QSizeF(10, 5));
    TMetafileInfo Info;
    // Records cut short, a record size past the end, a bitmap offset past the
    // record: drawn as far as they go, never read beyond.
    QByteArray Cut = Emf.left(Emf.size() / 2);
    EXPECT_EQ(ReadMetafile(Cut, Info).size(), QSize(40, 20));
    QByteArray Long = Emf;
    const quint32 Big = 0x7FFFFFF0;
    const qsizetype Second = qsizetype(*reinterpret_cast<const quint32*>(Emf.constData() + 4));
    std::memcpy(Long.data() + Second + 4, &Big, 4);
    EXPECT_EQ(ReadMetafile(Long, Info).size(), QSize(40, 20));
    QByteArray Offset = Emf;
    std::memcpy(Offset.data() + Second + 56, &Big, 4);
    EXPECT_EQ(ReadMetafile(Offset, Info).size(), QSize(40, 20));

    EXPECT_THROW(ReadMetafile(QByteArray("not a metafile at all"), Info), EMetafileError);
    EXPECT_THROW(ReadMetafile(Gzip(Emf).left(30), Info), EMetafileError);
}

namespace {

// An EMF of 200 x 100 pixels drawn with records: a green triangle in
// device units, then, in a window of 1000 x 1000 mapped onto the picture, a
// blue rectangle over its right fifth and a line of text.
QByteArray VectorEmf()
{
    QImage Blank(200, 100, QImage::Format_RGB32);
    Blank.fill(Qt::white);
    const QByteArray Picture = EmfFromPicture(Blank, QSizeF(200 * 25.4 / 96, 100 * 25.4 / 96));
    QByteArray B = Picture.left(qsizetype(*reinterpret_cast<const quint32*>(Picture.constData() + 4)));
    auto Record = [&B](quint32 Type, std::initializer_list<quint32> Values) {
        Put32(B, Type);
        Put32(B, quint32(8 + 4 * Values.size()));
        for (quint32 V : Values) Put32(B, V);
    };
    Record(39, {1, 0, 0x0000FF00, 0});  // brush 1: solid green
    Record(37, {1});
    Record(37, {0x80000008});           // no pen
    // A polygon of three 16-bit points: (10,10), (90,10), (50,90).
    Record(86, {0, 0, 100, 100, 3, 10 | 10u << 16, 90 | 10u << 16, 50 | 90u << 16});
    Record(17, {8});                    // anisotropic
    Record(9, {1000, 1000});            // window extent
    Record(11, {200, 100});             // viewport extent
    Record(39, {2, 0, 0x00FF0000, 0});  // brush 2: solid blue
    Record(37, {2});
    Record(43, {800, 0, 1000, 1000});   // rectangle
    // Text "WWW" at (500, 500), 200 units high.
    QByteArray Font;
    Put32(Font, 3);
    for (quint32 V : {quint32(-200), 0u, 0u, 0u, 700u, 0u, 0u}) Put32(Font, V);
    Font.append(QByteArray(64, '\0'));
    Put32(B, 82);
    Put32(B, quint32(8 + Font.size()));
    B.append(Font);
    Record(37, {3});
    Record(18, {1});                    // transparent
    Record(84, {0, 0, 1000, 1000, 1, 0, 0, 500, 500, 3, 76, 0, 0, 0, 0, 0, 0, 'W' | 'W' << 16, 'W'});
    Record(14, {0, 16, 20});
    return B;
}

} // namespace

TEST_F(Metafile, VectorRecordsAreDrawnInTheirMapping)
{
    const QImage I = ReadImage(VectorEmf());
    ASSERT_EQ(I.size(), QSize(200, 100));
    EXPECT_TRUE(ImageHasColor(I, Qt::green, QRect(45, 15, 10, 10)));
    EXPECT_FALSE(ImageHasColor(I, Qt::green, QRect(150, 0, 50, 100)));
    EXPECT_TRUE(ImageHasColor(I, Qt::blue, QRect(165, 10, 30, 80)));
    EXPECT_FALSE(ImageHasColor(I, Qt::blue, QRect(0, 0, 155, 100)));
    // The text hangs below its reference point (top alignment).
    EXPECT_TRUE(ImageHasColor(I, Qt::black, QRect(98, 48, 60, 25)));
    EXPECT_FALSE(ImageHasColor(I, Qt::black, QRect(60, 0, 100, 45)));
}

TEST_F(Metafile, DamagedRecordsNeverReadOutside)
{
    // Every word of the records replaced by large and negative values, and
    // every cut: each reads as an error or a picture, nothing else.
    const QByteArray Emf = VectorEmf();
    const qsizetype Body = qsizetype(*reinterpret_cast<const quint32*>(Emf.constData() + 4));
    int Pictures = 0;
    for (qsizetype At = Body; At + 4 <= Emf.size(); At += 4)
        for (const quint32 V : {0xFFFFFFFFu, 0x7FFFFFF8u, 0x80000000u}) {
            QByteArray Bad = Emf;
            std::memcpy(Bad.data() + At, &V, 4);
            TMetafileInfo Info;
            try {
                Pictures += !ReadMetafile(Bad, Info).isNull();
            } catch (const EMetafileError&) {
            }
            try {
                Pictures += !ReadMetafile(Emf.left(At), Info).isNull();
            } catch (const EMetafileError&) {
            }
        }
    EXPECT_GT(Pictures, 0);
}
