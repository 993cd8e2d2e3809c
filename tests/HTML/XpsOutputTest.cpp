// XPS runs beside PDF runs of the same messages: the XPS pages carry the
// text (read back by another program through xpstopdf), look as the PDF
// pages do (both drawn by poppler and compared pixel by pixel), and take
// no more than twice the bytes; what a page draws that the markup can't
// express is a picture of its area, the page's text stays text, and the
// run's log names it.

#include "HtmlFixtures.h"
#include "PdfRun.h"

#include "Common/xLogFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

using namespace mailfakes;

namespace {

QString DataUri(const QImage& Picture, const char* Format, const char* Type)
{
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    Picture.save(&B, Format);
    return QStringLiteral("data:%1;base64,%2").arg(QLatin1String(Type), QString::fromLatin1(Bytes.toBase64()));
}

// A picture of colour bands, and one of a disc whose edge fades out.
QImage Bands(int W, int H)
{
    QImage I(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) I.setPixel(x, y, qRgb(x * 255 / W, (y * 8 / H) % 2 ? 200 : 40, 120));
    return I;
}

QImage SoftDisc(int Size)
{
    QImage I(Size, Size, QImage::Format_ARGB32);
    I.fill(Qt::transparent);
    QPainter P(&I);
    QRadialGradient G(Size / 2.0, Size / 2.0, Size / 2.0);
    G.setColorAt(0, QColor(200, 30, 30, 255));
    G.setColorAt(0.6, QColor(200, 30, 30, 200));
    G.setColorAt(1, QColor(200, 30, 30, 0));
    P.fillRect(I.rect(), G);
    return I;
}

struct TMessage {
    const char* Subject;
    QString Html;
};

QList<TMessage> Messages()
{
    const QString Cell = QStringLiteral("<td style=\"background:%1;border:1px solid #333;padding:4px\">%2</td>");
    QString Table = QStringLiteral("<table style=\"border-collapse:collapse\">");
    const char* const Colours[] = {"#FFD966", "#9DC3E6", "#A9D18E", "#F4B183"};
    for (int r = 0; r < 6; ++r) {
        Table += QStringLiteral("<tr>");
        for (int c = 0; c < 4; ++c)
            Table += Cell.arg(QLatin1String(Colours[(r + c) % 4]), QStringLiteral("Berth %1 tide %2").arg(r + 1).arg(c * 3 + 1));
        Table += QStringLiteral("</tr>");
    }
    Table += QStringLiteral("</table>");
    const QString Pictures =
        QStringLiteral("<p>The new lantern and the harbour map:</p><img src=\"%1\" width=\"160\" height=\"100\">"
                       "<img src=\"%2\" width=\"120\" height=\"120\"><img src=\"%3\" width=\"90\" height=\"60\">"
                       "<p>Pictures of the quay, kept for the archive.</p>")
            .arg(DataUri(Bands(160, 100), "PNG", "image/png"), DataUri(SoftDisc(120), "PNG", "image/png"),
                 DataUri(Bands(90, 60), "JPG", "image/jpeg"));
    const QString Transparency = QStringLiteral(
        "<div style=\"background:rgba(0,90,200,0.35);padding:12px\">Mooring fees are due by the end of May.</div>"
        "<div style=\"opacity:0.5;background:#C00000;color:white;padding:12px;margin-top:-8px\">"
        "Overdue fees double after thirty days.</div>"
        "<p style=\"color:rgba(0,0,0,0.6)\">Pale notes of the harbour master.</p>"
        "<div style=\"height:60px;background:linear-gradient(to right, #1F4E79, #9DC3E6)\">Dusk</div>"
        "<div style=\"width:120px;height:120px;border-radius:60px;"
        "background:radial-gradient(circle, #FFE699, #C55A11)\">Lamp</div>");
    const QString Scripts = QStringLiteral(
        "<p>Το δρομολόγιο του πλοίου αλλάζει τον Ιούνιο.</p>"
        "<p>Расписание парома меняется в июне.</p>"
        "<p dir=\"rtl\">يتغير جدول العبارة في يونيو.</p>"
        "<p>夏季渡轮时刻表从六月开始。</p>"
        "<p>港の時刻表は六月に変わります。</p>");
    return {{"Table", QStringLiteral("<p>Berths and tides for the week:</p>") + Table},
            {"Pictures", Pictures},
            {"Transparency", Transparency},
            {"Scripts", Scripts},
            {"Long", TextLines(70)}};
}

qint64 Bytes(const PdfRun& R, const QStringList& Names)
{
    qint64 N = 0;
    for (const QString& Name : Names) N += QFileInfo(R.File(Name)).size();
    return N;
}

} // namespace

// Each message through both runs, with a header on every page: the words
// poppler finds in the PDF are found in the XPS, each page looks the same,
// and the XPS files take at most twice the bytes of the PDF files.
TEST(XpsOutput, PagesCarryThePdfTextAndLookAsItsPages)
{
    PdfRun Pdf(mctPDF), Xps(mctXPS);
    for (PdfRun* R : {&Pdf, &Xps}) {
        R->P->Title()->Header().SetText(QStringLiteral("Harbour office — page [page]"));
        for (const TMessage& M : Messages()) R->Add(Mail(QString::fromUtf8(M.Subject), M.Html));
        ASSERT_TRUE(R->Execute());
    }
    QStringList PdfNames, XpsNames;
    for (const TMessage& M : Messages()) {
        const QString Name = QString::fromUtf8(M.Subject);
        PdfNames << Name + QStringLiteral(".pdf");
        XpsNames << Name + QStringLiteral(".xps");
        const QString PdfFile = Pdf.File(PdfNames.back()), XpsFile = Xps.File(XpsNames.back());
        ASSERT_TRUE(QFileInfo::exists(PdfFile) && QFileInfo::exists(XpsFile)) << M.Subject;

        const QStringList Expected = Words(PdfText(PdfFile));
        const QStringList FoundList = Words(XpsText(XpsFile));
        const QSet<QString> Found(FoundList.begin(), FoundList.end());
        int Shown = 0;
        QStringList Missing;
        for (const QString& W : Expected) {
            if (Found.contains(W)) ++Shown;
            else Missing << W;
        }
        ASSERT_FALSE(Expected.isEmpty()) << M.Subject;
        EXPECT_GE(Shown, 0.9 * Expected.size()) << M.Subject << " misses " << Missing.join(QLatin1Char(' ')).toStdString();

        const QString Back = Xps.File(Name + QStringLiteral(".back.pdf"));
        ASSERT_TRUE(RunTool(QStringLiteral("xpstopdf"), {XpsFile, Back}).Ok) << M.Subject;
        const QList<QImage> Want = PdfPagePictures(PdfFile), Got = PdfPagePictures(Back);
        ASSERT_EQ(Got.size(), Want.size()) << M.Subject;
        for (int p = 0; p < Want.size(); ++p)
            EXPECT_LE(PageDifference(Want[p], Got[p]), 0.005) << M.Subject << " page " << p + 1;
        // Shapes and text, no page made a picture.
        for (const QString& Page : XpsPageShapes(XpsFile)) {
            const QStringList Counts = Page.split(QLatin1Char(' '));
            EXPECT_GT(Counts.value(0).toInt(), Counts.value(1).toInt() + 1) << M.Subject;
        }
    }
    EXPECT_LE(Bytes(Xps, XpsNames), 2 * Bytes(Pdf, PdfNames));
}

// What a page draws that the markup has no form for (a blend mode) is a
// picture of its area; the page's text and the pages before and after it
// stay text and shapes, and the log names the page and what, in single and
// combined runs.
TEST(XpsOutput, WhatTheMarkupCannotShowIsAPictureOfItsAreaAndTheLogNamesIt)
{
    const QString Blend = QStringLiteral(
        "<div style=\"background:#9DC3E6;padding:20px\"><div style=\"mix-blend-mode:multiply;background:#FFD966\">"
        "Sunset over the quay</div></div>");
    for (const bool Combine : {false, true}) {
        PdfRun R(mctXPS);
        R.P->SetCombineFiles(Combine);
        R.P->SetLogFileName(R.File(QStringLiteral("run.log")));
        R.Add(Mail(QStringLiteral("Plain"), QStringLiteral("<p>ONE PAGE OF TEXT</p>")));
        // The blend on the second of three pages.
        R.Add(Mail(QStringLiteral("Blend"), TextLines(60) + Blend + TextLines(60)));
        if (Combine) R.P->SetDestination(R.File(QStringLiteral("all.xps")));
        ASSERT_TRUE(R.MailRun::Execute());
        const QString Name = Combine ? QStringLiteral("all.xps") : QStringLiteral("Blend.xps");
        // The blend's page: after the plain message's page when combined.
        const int PicturePage = Combine ? 3 : 2;
        const QStringList Pages = XpsPageShapes(R.File(Name));
        ASSERT_GE(Pages.size(), PicturePage + 1) << Combine;
        for (int p = 0; p < Pages.size(); ++p) {
            const QStringList Counts = Pages[p].split(QLatin1Char(' '));
            EXPECT_GT(Counts.value(0).toInt(), Counts.value(1).toInt() + 1) << Combine << " page " << p + 1;
            EXPECT_EQ(Counts.value(1).toInt() > 0, p + 1 == PicturePage) << Combine << " page " << p + 1;
        }
        EXPECT_TRUE(XpsText(R.File(Name)).contains(QStringLiteral("Line 59"))) << Combine;
        // The blended text stays text beneath the picture, for both readers.
        EXPECT_TRUE(XpsText(R.File(Name)).contains(QStringLiteral("Sunset over the quay"))) << Combine;
        EXPECT_TRUE(XpsTextByMuPdf(R.File(Name)).contains(QStringLiteral("Sunset over the quay"))) << Combine;
        QFile LogFile(R.File(QStringLiteral("run.log")));
        ASSERT_TRUE(LogFile.open(QIODevice::ReadOnly));
        const QString Log = QString::fromUtf8(LogFile.readAll());
        QStringList Warned;
        for (const TLogLine& L : TxLogFile::SplitEntries(Log))
            if (L.Kind == QStringLiteral("warning"))
                Warned << QFileInfo(L.FileName).fileName() + QStringLiteral(": ") + L.Msg;
        ASSERT_EQ(Warned.size(), 1) << Log.toStdString();
        EXPECT_EQ(Warned[0], Name + QStringLiteral(": Page %1 of the XPS document shows the blend mode Multiply as a picture "
                                                   "of its area")
                                 .arg(PicturePage));
    }
}

// Shadows (of boxes and of text) and blend modes, which newsletters use
// widely, are pictures of their areas: both readers of XPS, libgxps and
// MuPDF, find every word of the page, its header too, and the words of a
// blended span.
TEST(XpsOutput, ShadowsAndBlendsLeaveThePagesTextText)
{
    const struct {
        const char* Name;
        QString Html;
        const char* Inside; // words inside the effect, or none
    } Cases[] = {
        {"Box shadow", QStringLiteral("<div style=\"box-shadow:4px 4px 8px #888;padding:10px\">Boxed ferry times</div>"),
         "Boxed ferry times"},
        {"Text shadow", QStringLiteral("<p style=\"text-shadow:2px 2px 3px #aaa\">Shadowed ferry times</p>"), nullptr},
        {"Blend", QStringLiteral("<div style=\"background:#9DC3E6\">The <span style=\"mix-blend-mode:multiply;"
                                 "background:#FFD966\">blended harbour lights</span> shine.</div>"),
         "blended harbour lights"},
    };
    PdfRun R(mctXPS);
    for (const auto& C : Cases)
        R.Add(Mail(QString::fromUtf8(C.Name), QStringLiteral("<p>Timetable before the box.</p>") + C.Html
                                                 + QStringLiteral("<p>Timetable after the box.</p>")));
    ASSERT_TRUE(R.Execute());
    for (const auto& C : Cases) {
        const QString File = R.File(QString::fromUtf8(C.Name) + QStringLiteral(".xps"));
        for (const QString& Text : {XpsText(File), XpsTextByMuPdf(File)})
            for (const char* Want : {"Subject", "Odile Ferrand", C.Name, "Timetable before the box", "Timetable after the box", C.Inside})
                if (Want) EXPECT_TRUE(Text.simplified().contains(QString::fromUtf8(Want))) << C.Name << ": " << Want << "\n" << Text.toStdString();
    }
}
