// The metafile writer: a page of hundredths of a millimetre; text records
// whose advances add up to the positions given however they round; objects
// made once and used again; clips as rectangles or paths; translucent
// colours and pictures with alpha laid over what is below; saved states
// balanced at the end; the whole read back record by record.

#include "HtmlFixtures.h"

#include "Platform/Imaging/EmfWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// EMR_ record types.
enum : int {
    kSaveDc = 33, kRestoreDc = 34, kCreateBrush = 39, kClipRect = 30, kClipPath = 67, kFillPath = 62, kStrokePath = 64,
    kFont = 82, kText = 84, kStretchDib = 81, kAlphaBlend = 114, kPen = 95,
};

TEmfContent Read(const QByteArray& Emf)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("page.emf"));
    WriteTestFile(File, Emf);
    return ReadEmfContent(File);
}

// The advances of the first text record of Emf, in units.
std::vector<qint32> Advances(const QByteArray& Emf)
{
    std::vector<qint32> Out;
    for (qsizetype At = 0; At + 8 <= Emf.size();) {
        const quint32 Type = qFromLittleEndian<quint32>(Emf.constData() + At);
        const quint32 Size = qFromLittleEndian<quint32>(Emf.constData() + At + 4);
        if (Type == kText) {
            const quint32 Count = qFromLittleEndian<quint32>(Emf.constData() + At + 44);
            // The rectangle follows the options; then the offset of the advances.
            const quint32 Dx = qFromLittleEndian<quint32>(Emf.constData() + At + 72);
            for (quint32 i = 0; i < Count; ++i) Out.push_back(qFromLittleEndian<qint32>(Emf.constData() + At + Dx + 4 * i));
            return Out;
        }
        At += Size;
    }
    return Out;
}

QPainterPath Rect(double X, double Y, double W, double H)
{
    QPainterPath P;
    P.addRect(X, Y, W, H);
    return P;
}

} // namespace

TEST(EmfWriter, APageOfTextWhoseAdvancesNeverDrift)
{
    TEmfWriter Out(QSizeF(21000, 29700));
    TEmfFont Font;
    Font.Family = QStringLiteral("Liberation Serif");
    Font.Size = 423.3;
    // Thirty advances of a third of a unit more than a whole.
    const QString Text = QStringLiteral("The ferry leaves at seven each");
    Out.Text(Font, Qt::black, QPointF(2000.4, 3000.6), Text, std::vector<double>(size_t(Text.size()), 100.0 + 1.0 / 3));
    Out.Text(Font, Qt::blue, QPointF(2000, 3600), QStringLiteral("Second line"), std::vector<double>(11, 90));
    const QByteArray Emf = Out.Finish();
    const TEmfContent C = Read(Emf);
    ASSERT_TRUE(C.Ok);
    EXPECT_NEAR(C.Frame.width(), 210, 0.02);
    EXPECT_NEAR(C.Frame.height(), 297, 0.02);
    ASSERT_EQ(C.Texts.size(), 2);
    EXPECT_EQ(C.Texts[0].Text, Text);
    EXPECT_NEAR(C.Texts[0].At.x(), 20.00, 0.01);
    EXPECT_NEAR(C.Texts[0].At.y(), 30.01, 0.01);
    // One font for both lines: made once.
    EXPECT_EQ(C.Records.value(kFont), 1);
    const std::vector<qint32> Dx = Advances(Emf);
    ASSERT_EQ(Dx.size(), size_t(Text.size()));
    qint64 Sum = 0;
    for (const qint32 D : Dx) {
        EXPECT_TRUE(D == 100 || D == 101) << D;
        Sum += D;
    }
    EXPECT_EQ(Sum, 3010);
}

TEST(EmfWriter, ShapesClipsAndPicturesAsTheirRecords)
{
    struct TCase {
        const char* Name;
        std::function<void(TEmfWriter&)> Draw;
        QMap<int, int> Records;  // counts that must be so
    };
    QImage Opaque(30, 20, QImage::Format_RGB32);
    Opaque.fill(Qt::darkGreen);
    QImage SeeThrough(30, 20, QImage::Format_ARGB32);
    SeeThrough.fill(QColor(200, 0, 0, 100));
    QPainterPath Disc;
    Disc.addEllipse(100, 100, 500, 500);
    const TCase Cases[] = {
        {"opaque fills share a brush",
         [](TEmfWriter& W) {
             W.Fill(Rect(0, 0, 100, 100), Qt::yellow);
             W.Fill(Rect(200, 0, 100, 100), Qt::yellow);
         },
         {{kFillPath, 2}, {kCreateBrush, 1}, {kAlphaBlend, 0}}},
        {"a translucent fill is laid over, inside its path",
         [](TEmfWriter& W) { W.Fill(Rect(0, 0, 100, 100), QColor(0, 0, 255, 128)); },
         {{kFillPath, 0}, {kAlphaBlend, 1}, {kClipRect, 1}, {kSaveDc, 1}, {kRestoreDc, 1}}},
        {"a stroke with a pen",
         [](TEmfWriter& W) {
             TEmfPen Pen;
             Pen.Color = Qt::red;
             Pen.Width = 50;
             W.Stroke(Rect(0, 0, 300, 300), Pen);
         },
         {{kStrokePath, 1}, {kPen, 1}}},
        {"a rectangle clips as one, a disc as a path",
         [&Disc](TEmfWriter& W) {
             W.Save();
             W.Clip(Rect(0, 0, 1000, 1000));
             W.Clip(Disc);
             W.Fill(Rect(0, 0, 1000, 1000), Qt::gray);
             W.Restore();
         },
         {{kClipRect, 1}, {kClipPath, 1}, {kSaveDc, 1}, {kRestoreDc, 1}}},
        {"an opaque picture is a copy of its pixels, one with alpha is laid over",
         [&](TEmfWriter& W) {
             W.Picture(Opaque, QTransform::fromScale(10, 10));
             W.Picture(SeeThrough, QTransform::fromScale(10, 10) * QTransform::fromTranslate(500, 0));
         },
         {{kStretchDib, 1}, {kAlphaBlend, 1}}},
        {"states left saved are taken back at the end",
         [](TEmfWriter& W) {
             W.Save();
             W.Save();
         },
         {{kSaveDc, 2}, {kRestoreDc, 2}}},
    };
    for (const TCase& Case : Cases) {
        TEmfWriter Out(QSizeF(5000, 5000));
        Case.Draw(Out);
        const TEmfContent C = Read(Out.Finish());
        ASSERT_TRUE(C.Ok) << Case.Name;
        for (auto It = Case.Records.begin(); It != Case.Records.end(); ++It)
            EXPECT_EQ(C.Records.value(It.key()), It.value()) << Case.Name << ": records of type " << It.key();
    }
}
