// Messages converted to PDF by the mail task of the rendered outputs, as a
// run does it: one valid PDF per message with its text, the paper asked for
// and its pictures; nothing in a message reaches the network or runs unless
// the user allows remote pictures; attached messages and combined runs joined into one document;
// an attachment whose bytes can't be read is named in the log and the run goes on.

#include "HtmlFixtures.h"
#include "PdfRun.h"

#include "Common/xLogFile.h"
#include "Platform/Office/OfficeSession.h"

#include <QFile>
#include <QScopeGuard>
#include <QXmlStreamReader>

using namespace mailfakes;

TEST(MailTaskOther, EveryMessageBecomesAValidPdfWithItsText)
{
    for (TPaperSize Size : {papA4, papLetter}) {
        PdfRun R;
        R.P->Paper()->SetSize(Size);
        R.Add(Mail(QStringLiteral("Ferry schedule"), QStringLiteral("<p>Ferries leave at 07:10 and 09:40.</p>")));
        R.Add(Mail(QStringLiteral("Grüße — 日本語"), QStringLiteral("<p>Tide tables corrected: 06:12.</p>")));
        EXPECT_TRUE(R.Execute());
        EXPECT_EQ(R.Converted, 2);
        ASSERT_EQ(R.Pdfs(), (QStringList{QStringLiteral("Ferry schedule.pdf"), QStringLiteral("Grüße — 日本語.pdf")}));
        for (const QString& Name : R.Pdfs()) {
            const QString F = R.File(Name);
            EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok) << Name.toStdString();
            const QString Text = PdfText(F);
            EXPECT_TRUE(Text.contains(QStringLiteral("Odile Ferrand"))) << Text.toStdString();
            EXPECT_TRUE(Text.contains(QStringLiteral("Mira Kalden")));
            EXPECT_TRUE(Text.contains(Name.chopped(4))) << Text.toStdString();
            const QSizeF Page = PdfPageSize(F);
            const QSizeF Want = Size == papA4 ? QSizeF(595, 842) : QSizeF(612, 792);
            EXPECT_NEAR(Page.width(), Want.width(), 2) << Name.toStdString();
            EXPECT_NEAR(Page.height(), Want.height(), 2);
        }
        EXPECT_TRUE(PdfText(R.File(QStringLiteral("Ferry schedule.pdf"))).contains(QStringLiteral("07:10 and 09:40")));
    }
}

TEST(MailTaskOther, PicturesOfTheBodyAndOfTheImageTableAppear)
{
    PdfRun R;
    R.P->SetAttach(TAttachOptions{aotInfo, aotFitImages, aotEmbedImages});
    auto M = Mail(QStringLiteral("Pictures"), QStringLiteral("<p>Shown inline:</p><img src=\"cid:green@x\"><p>End.</p>"));
    M->AddAttach(QStringLiteral("green.png"), SolidPng(160, 80, Qt::green), QStringLiteral("image/png"))->ID = QStringLiteral("green@x");
    // Not named by the body: shown in the image table after it.
    M->AddAttach(QStringLiteral("blue.png"), SolidPng(160, 80, Qt::blue), QStringLiteral("image/png"));
    // A reference out of the list or not a number names no picture and stops nothing.
    M->FHTML += QStringLiteral("<img src=\"attach://7\"><img src=\"attach://x\">");
    R.Add(M);
    M.reset();
    EXPECT_TRUE(R.Execute());
    const QString F = R.File(QStringLiteral("Pictures.pdf"));
    EXPECT_TRUE(PdfPageHasColor(F, Qt::green));
    EXPECT_TRUE(PdfPageHasColor(F, Qt::blue));
}

TEST(MailTaskOther, EachMessageShowsItsOwnPictureOfARelativePath)
{
    // Two messages name "images/logo.png", each with its own attachment of
    // that content location: each page shows its own.
    for (TMailConvertType Type : {mctPDF, mctTIFF, mctJPEG}) {
        const QString Ext = MailConvertTypeExt(Type);
        SCOPED_TRACE(Ext.toStdString());
        PdfRun R(Type);
        R.P->SetFileNameTemplate(QStringLiteral("[n]"));
        // Colour pages, small.
        R.P->TIFF()->SetColors(tctTrueColor);
        R.P->TIFF()->SetCompression(ioTIFF_LZW);
        R.P->TIFF()->SetDPI(30);
        for (const QColor& Color : {QColor(Qt::green), QColor(Qt::blue)}) {
            auto M = Mail(QStringLiteral("Logo"), QStringLiteral("<p>Our logo:</p><img src=\"images/logo.png\">"));
            M->AddAttach(QStringLiteral("logo.png"), SolidPng(160, 80, Color), QStringLiteral("image/png"))->Location =
                QStringLiteral("images/logo.png");
            R.Add(M);
        }
        EXPECT_TRUE(R.Execute());
        const auto Shows = [&](int n, const QColor& Color) {
            const QString F = R.File(QString::number(n) + u'.' + Ext);
            if (Type == mctPDF) return PdfPageHasColor(F, Color);
            return ImageHasColor(Type == mctTIFF ? TTiffReader(F).ReadPage(0) : QImage(F), Color);
        };
        EXPECT_TRUE(Shows(1, Qt::green));
        EXPECT_FALSE(Shows(1, Qt::blue));
        EXPECT_TRUE(Shows(2, Qt::blue)) << R.Files().join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(Shows(2, Qt::green));
    }
}

namespace {

// The colour of the pictures the web server gives: on no page of a message
// unless it came from the server.
const QColor kRemoteColor(255, 0, 255);

// The "url" entries of an XML log file, each as its attributes.
QList<QXmlStreamAttributes> LoggedUrls(const QString& File)
{
    QFile F(File);
    QList<QXmlStreamAttributes> Urls;
    if (!F.open(QIODevice::ReadOnly)) return Urls;
    QXmlStreamReader X(&F);
    while (!X.atEnd())
        if (X.readNext() == QXmlStreamReader::StartElement && X.name() == QLatin1String("url")) Urls << X.attributes();
    return Urls;
}

} // namespace

TEST(MailTaskOther, NothingInAMessageReachesTheNetworkOrRuns)
{
    TPictureServer Server(kRemoteColor);
    PdfRun R;
    R.P->SetXMLLogFileName(R.File(QStringLiteral("run.xml")));
    const QString Picture = Server.Url(QStringLiteral("track.png"));
    R.Add(Mail(QStringLiteral("Hostile"),
               QStringLiteral("<link rel=stylesheet href=\"%1\">"
                              "<p id=p>Safe text stays.</p>"
                              "<script>document.getElementById('p').textContent='SCRIPT RAN';</script>"
                              "<img src=\"%2\"><iframe src=\"%3\"></iframe>"
                              "<div style=\"width:90px;height:60px;background:url(%4)\"></div>"
                              "<img src=\"x\" onerror=\"document.body.textContent='HANDLER RAN'\">"
                              "<meta http-equiv=refresh content=\"0; url=%5\">")
                   .arg(Server.Url(QStringLiteral("style.css")), Picture, Server.Url(QStringLiteral("frame")),
                        Server.Url(QStringLiteral("background.png")), Server.Url(QStringLiteral("away")))));
    EXPECT_TRUE(R.Execute());
    const QString F = R.File(QStringLiteral("Hostile.pdf"));
    const QString Text = PdfText(F);
    EXPECT_TRUE(Text.contains(QStringLiteral("Safe text stays."))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("RAN")));
    EXPECT_EQ(Server.Connections, 0) << "the message reached the network";
    EXPECT_FALSE(PdfPageHasColor(F, kRemoteColor));
    // The picture left out is in the XML log, with why.
    R.P->XMLLog()->Save();
    bool Logged = false;
    for (const QXmlStreamAttributes& A : LoggedUrls(R.File(QStringLiteral("run.xml"))))
        if (A.value(QLatin1String("uri")) == Picture) {
            Logged = true;
            EXPECT_EQ(A.value(QLatin1String("status")), QLatin1String("skipped"));
            EXPECT_EQ(A.value(QLatin1String("reason")), QLatin1String("access to internet disabled by user"));
        }
    EXPECT_TRUE(Logged);
}

TEST(MailTaskOther, RemotePicturesShowWhenTheUserAllowsThem)
{
    TPictureServer Server(kRemoteColor);
    PdfRun R;
    R.P->HTMLProperties()->SetDisableINet(false);
    R.Add(Mail(QStringLiteral("Remote"),
               QStringLiteral("<p>From the web:</p><img src=\"%1\">").arg(Server.Url(QStringLiteral("picture.png")))));
    EXPECT_TRUE(R.Execute());
    EXPECT_TRUE(PdfPageHasColor(R.File(QStringLiteral("Remote.pdf")), kRemoteColor));
    EXPECT_EQ(Server.Connections, 1);
}

TEST(MailTaskOther, NoRenderedOutputOfAMessageReachesTheNetwork)
{
    // Every output laid out from the message's HTML, through either renderer.
    for (TMailConvertType Type : {mctXPS, mctTIFF, mctJPEG, mctEMF, mctXLS}) {
        TPictureServer Server(kRemoteColor);
        PdfRun R(Type);
        R.Add(Mail(QStringLiteral("Tracked"), QStringLiteral("<p>Text.</p><img src=\"%1\"><link rel=stylesheet href=\"%2\">")
                                                  .arg(Server.Url(QStringLiteral("track.png")),
                                                       Server.Url(QStringLiteral("style.css")))));
        R.Execute();
        EXPECT_FALSE(R.Files().isEmpty()) << MailConvertTypeExt(Type).toStdString();
        EXPECT_EQ(Server.Connections, 0) << MailConvertTypeExt(Type).toStdString();
    }
}

TEST(MailTaskOther, AttachedMessagesJoinTheirParentsDocument)
{
    PdfRun R;
    R.P->SetAttach(TAttachOptions{aotInfo, aotConvertMsg});
    auto Inner = Mail(QStringLiteral("Forwarded"), QStringLiteral("<p>INNER BODY</p>"));
    auto M = Mail(QStringLiteral("Parent"), QStringLiteral("<p>PARENT BODY</p>"));
    M->AddAttach(QStringLiteral("forward.eml"), QByteArray(), QStringLiteral("message/rfc822"))->Message = Inner;
    R.Add(M);
    M.reset();
    Inner.reset();
    EXPECT_TRUE(R.Execute());
    // One document: the parent and, after it, its attached message.
    EXPECT_EQ(R.Pdfs(), QStringList{QStringLiteral("Parent.pdf")});
    const QString F = R.File(QStringLiteral("Parent.pdf"));
    EXPECT_EQ(PdfPages(F), 2);
    const QString Text = PdfText(F);
    EXPECT_LT(Text.indexOf(QStringLiteral("PARENT BODY")), Text.indexOf(QStringLiteral("INNER BODY")));
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok);
}

TEST(MailTaskOther, CombinedRunEndsInOneDocument)
{
    PdfRun R;
    R.P->SetCombineFiles(true);
    for (int i = 1; i <= 3; ++i)
        R.Add(Mail(QStringLiteral("Part %1").arg(i), QStringLiteral("<p>BODY OF PART %1</p>").arg(i)));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Pdfs(), QStringList{QStringLiteral("all.pdf")});
    const QString F = R.File(QStringLiteral("all.pdf"));
    EXPECT_EQ(PdfPages(F), 3);
    const QString Text = PdfText(F);
    EXPECT_LT(Text.indexOf(QStringLiteral("BODY OF PART 1")), Text.indexOf(QStringLiteral("BODY OF PART 2")));
    EXPECT_LT(Text.indexOf(QStringLiteral("BODY OF PART 2")), Text.indexOf(QStringLiteral("BODY OF PART 3")));
}

TEST(MailTaskOther, PagesOfAWideMessageShowItsWholeWidth)
{
    // A subject without a place to break runs past the paper. The mail
    // task fits pages to their content: the page is shrunk, to no less than
    // half its size, and the subject breaks where it must; the body comes
    // under it, its text half as high as a short message's at least (it
    // was shrunk to a fifth to show the subject on one line).
    PdfRun R(mctJPEG);
    R.P->SetFileNameTemplate(QStringLiteral("[n]"));
    R.Add(Mail(QStringLiteral("https://harbour.example/") + QStringLiteral("x").repeated(1200), QStringLiteral("<p>Body.</p>")));
    R.Add(Mail(QStringLiteral("Short"), QStringLiteral("<p>Body.</p>")));
    EXPECT_TRUE(R.Execute());
    ASSERT_EQ(R.Files({QStringLiteral("*.jpg")}), (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}));
    // The row of the body's text at the left of the page: its top and height.
    const auto BodyRow = [](const QImage& Page) {
        int Top = -1, Height = 0;
        for (int y = 0, Run = 0; y <= Page.height(); ++y) {
            bool Ink = false;
            for (int x = 0; y < Page.height() && x < 200 && !Ink; ++x) Ink = qGray(Page.pixel(x, y)) < 128;
            if (Ink && Run++ == 0) Top = y;
            if (!Ink && Run > 0) {
                Height = Run;
                Run = 0;
            }
        }
        return std::pair<int, int>(Top, Height);
    };
    const QImage Wide(R.File(QStringLiteral("1.jpg"))), Short(R.File(QStringLiteral("2.jpg")));
    ASSERT_EQ(Wide.size(), QSize(1920, 1080));
    const auto [WideTop, WideHeight] = BodyRow(Wide);
    const int ShortHeight = BodyRow(Short).second;
    EXPECT_GT(WideTop, 0);
    EXPECT_GT(ShortHeight, 10);
    EXPECT_GE(WideHeight, ShortHeight / 2);
}

TEST(MailTaskOther, LongWordsOfTheHeaderWrapOnThePage)
{
    // A subject of 300 characters without a blank, in a document and in
    // pictures of pages: wrapped in the header, all of it there, on a page
    // at its own scale (the engine shrank the page for it and cut what
    // still did not fit).
    const QString Subject = QStringLiteral("WindwardMW").repeated(29) + QStringLiteral("0123456789");
    for (TMailConvertType Type : {mctPDF, mctTIFF}) {
        SCOPED_TRACE(MailConvertTypeExt(Type).toStdString());
        PdfRun R(Type);
        R.P->SetFileNameTemplate(QStringLiteral("[n]"));
        R.P->SetAttach(TAttachOptions{aotInfo});
        auto LongMail = Mail(Subject, QStringLiteral("<p>Ferries leave at 07:10.</p>"));
        LongMail->AddAttach(QStringLiteral("timetable.txt"), QByteArrayLiteral("07:10"), QStringLiteral("text/plain"));
        R.Add(LongMail);
        R.Add(Mail(QStringLiteral("Short"), QStringLiteral("<p>Ferries leave at 07:10.</p>")));
        EXPECT_TRUE(R.Execute());
        if (Type == mctPDF) {
            QString Text = PdfText(R.File(QStringLiteral("1.pdf")));
            // The captions keep their words whole beside a wrapped value.
            for (const char* Caption : {"Subject:", "Attachments:"})
                EXPECT_TRUE(Text.contains(QLatin1String(Caption))) << Caption << " in " << Text.toStdString();
            Text.remove(QLatin1Char(' '));
            EXPECT_TRUE(Text.contains(Subject)) << Text.toStdString();
            const QRectF Long = PdfWordBox(R.File(QStringLiteral("1.pdf")), QStringLiteral("Ferries"));
            const QRectF Short = PdfWordBox(R.File(QStringLiteral("2.pdf")), QStringLiteral("Ferries"));
            ASSERT_FALSE(Long.isEmpty());
            EXPECT_NEAR(Long.height(), Short.height(), 0.1);
            EXPECT_NEAR(Long.left(), Short.left(), 0.1);
            continue;
        }
        // The pictures of the pages: the subject takes lines of its own
        // (it was cut at the paper's edge), at the scale of the short one.
        struct TLines {
            int Count = 0;
            int FirstHeight = 0;
        };
        const auto Lines = [](const QImage& Page) {
            TLines L;
            int Top = -1;
            for (int y = 0; y < Page.height(); ++y) {
                bool Dark = false;
                for (int x = 0; x < Page.width() && !Dark; ++x) Dark = qGray(Page.pixel(x, y)) < 128;
                if (Dark && Top < 0) Top = y;
                if (Dark || Top < 0) continue;
                if (++L.Count == 1) L.FirstHeight = y - Top;
                Top = -1;
            }
            return L;
        };
        const QImage Long(R.File(QStringLiteral("1.tiff"))), Short(R.File(QStringLiteral("2.tiff")));
        ASSERT_FALSE(Long.isNull()) << R.Files().join(QLatin1Char(',')).toStdString();
        EXPECT_GE(Lines(Long).Count, Lines(Short).Count + 2);
        EXPECT_GT(Lines(Short).FirstHeight, 10);
        EXPECT_NEAR(Lines(Long).FirstHeight, Lines(Short).FirstHeight, 1);
    }
}

TEST(MailTaskOther, IncludeCommandsOfAMessageReadNoFile)
{
    QTemporaryDir Elsewhere;
    const QString Secret = Elsewhere.filePath(QStringLiteral("secret.html"));
    WriteTestFile(Secret, "<p>SECRET TEXT</p>");
    PdfRun R(mctXLS);
    R.Add(Mail(QStringLiteral("Include"), QStringLiteral("<p>Before the command</p><!--#include file=\"%1\"-->"
                                                         "<p>After the command</p>")
                                              .arg(Secret)));
    EXPECT_TRUE(R.Execute());
    ASSERT_EQ(R.Files({QStringLiteral("*.xlsx")}), QStringList{QStringLiteral("Include.xlsx")});
    const QString Cells = ZipMember(R.File(QStringLiteral("Include.xlsx")), QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(Cells.contains(QStringLiteral("Before the command"))) << Cells.toStdString();
    EXPECT_TRUE(Cells.contains(QStringLiteral("After the command")));
    EXPECT_FALSE(Cells.contains(QStringLiteral("SECRET")));
}

TEST(MailTaskOther, AnAttachmentThatCanNotBeReadIsNamedOnceAndTheRunGoesOn)
{
    // Every way a run reads attachments: pictures the body shows (one
    // labelled as no picture), the image table, archives unpacked, files
    // saved beside the document and listed in its header.
    const struct {
        const char* Road;
        TMailConvertType Type;
        TAttachOptions Options;
        QStringList Named;
    } Cases[] = {
        {"shown by the body", mctPDF, {aotInfo}, {QStringLiteral("chart.png")}},
        {"shown by the body, as pictures", mctJPEG, {aotInfo}, {QStringLiteral("chart.png")}},
        // Each attachment is asked whether it is a picture.
        {"image table", mctPDF, {aotEmbedImages},
         {QStringLiteral("chart.png"), QStringLiteral("photo.jpg"), QStringLiteral("papers.zip")}},
        {"saved and unpacked", mctPDF, {aotSave, aotUnpack, aotInfo},
         {QStringLiteral("chart.png"), QStringLiteral("photo.jpg"), QStringLiteral("papers.zip")}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Road);
        PdfRun R(C.Type);
        R.P->SetAttach(C.Options);
        R.P->SetLogFileName(R.File(QStringLiteral("run.log")));
        auto M = Mail(QStringLiteral("Damaged"), QStringLiteral("<p>The chart:</p><img src=\"cid:chart@x\"><p>End.</p>"));
        for (const auto& [Name, Type] : {std::pair{QStringLiteral("chart.png"), QStringLiteral("application/octet-stream")},
                                         std::pair{QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg")},
                                         std::pair{QStringLiteral("papers.zip"), QStringLiteral("application/zip")}}) {
            auto A = M->AddAttach(Name, SolidPng(20, 20, Qt::red), Type);
            A->Damaged = true;
            if (Name == QLatin1String("chart.png")) A->ID = QStringLiteral("chart@x");
        }
        R.Add(M);
        R.Add(Mail(QStringLiteral("Whole"), QStringLiteral("<p>Nothing attached.</p>")));
        M.reset();
        EXPECT_TRUE(R.MailRun::Execute());
        EXPECT_EQ(R.Converted, 2);
        const QString Ext = C.Type == mctPDF ? QStringLiteral(".pdf") : QStringLiteral(".jpg");
        for (const char* Name : {"Damaged", "Whole"})
            EXPECT_TRUE(QFileInfo::exists(R.File(QLatin1String(Name) + Ext))) << Name << R.Files().join(u' ').toStdString();
        QFile LogFile(R.File(QStringLiteral("run.log")));
        ASSERT_TRUE(LogFile.open(QIODevice::ReadOnly));
        const QString Log = QString::fromUtf8(LogFile.readAll());
        QStringList Named;
        for (const TLogLine& L : TxLogFile::SplitEntries(Log))
            if (L.Kind == QStringLiteral("error") && L.Msg.contains(QStringLiteral("damaged item of the archive")))
                Named << L.Msg.section(u'"', 1, 1);
        Named.sort();
        QStringList Want = C.Named;
        Want.sort();
        EXPECT_EQ(Named, Want) << Log.toStdString();
    }
}

// Without the office program no entry of a combined RTF document fares
// better alone: the document is pictures of its pages, as it was, and every
// entry is told so.
TEST(MailTaskOther, WithoutTheOfficeProgramACombinedRtfIsPicturesOfEveryEntry)
{
    const QString Program = TOfficeSession::Program();
    TOfficeSession::SetProgram(QString());
    const auto Restore = qScopeGuard([&] { TOfficeSession::SetProgram(Program); });
    PdfRun R(mctRTF);
    R.P->SetCombineFiles(true);
    R.P->SetLogFileName(R.File(QStringLiteral("run.log")));
    for (int i = 1; i <= 2; ++i)
        R.Add(Mail(QStringLiteral("Part %1").arg(i), QStringLiteral("<p>BODY OF PART %1</p>").arg(i)));
    R.P->SetDestination(R.File(QStringLiteral("all.rtf")));
    EXPECT_TRUE(R.MailRun::Execute());
    EXPECT_EQ(R.Files(), QStringList{QStringLiteral("all.rtf")});
    QFile Rtf(R.File(QStringLiteral("all.rtf")));
    ASSERT_TRUE(Rtf.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Rtf.readAll();
    EXPECT_TRUE(Bytes.contains("\\pngblip"));
    EXPECT_FALSE(Bytes.contains("BODY OF PART"));
    QFile LogFile(R.File(QStringLiteral("run.log")));
    ASSERT_TRUE(LogFile.open(QIODevice::ReadOnly));
    const QString Log = QString::fromUtf8(LogFile.readAll());
    QStringList Told;
    for (const TLogLine& L : TxLogFile::SplitEntries(Log))
        if (L.Kind == QStringLiteral("warning") && L.Msg.startsWith(QStringLiteral("Pages written as pictures")))
            Told << L.FileName;
    EXPECT_EQ(Told, (QStringList{QStringLiteral("root\\Inbox\\0"), QStringLiteral("root\\Inbox\\1")})) << Log.toStdString();
}
