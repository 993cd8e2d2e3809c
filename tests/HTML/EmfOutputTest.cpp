// EMF pages as drawings: each page's text in text records, read back by
// another program (LibreOffice's drawing program, made a PDF and read by
// pdftotext), at no more than three times the bytes of the PDF of the same
// messages; drawn by that program, each page looks as the laid-out page it
// was made from; what the records can't show is a picture of its area and
// the log names it; the title's header and footer are drawn on each page,
// and preview writes the first page alone.

#include "ContactRun.h"
#include "HtmlFixtures.h"
#include "PdfRun.h"

#include "Common/FormatSettings.h"
#include "Common/xLogFile.h"
#include "Converter/HTML/HTMTask.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

using namespace mailfakes;

namespace {

QString PictureUri(const QImage& Picture, const char* Format)
{
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    Picture.save(&B, Format);
    return QStringLiteral("data:image/%1;base64,%2").arg(QString::fromLatin1(Format).toLower(), QString::fromLatin1(Bytes.toBase64()));
}

// A chart of bars, and a badge whose corners are see-through.
QImage Chart()
{
    QImage I(180, 90, QImage::Format_RGB32);
    I.fill(QColor(250, 250, 240));
    QPainter P(&I);
    const QColor Bars[] = {QColor(31, 78, 121), QColor(197, 90, 17), QColor(84, 130, 53)};
    for (int i = 0; i < 9; ++i) P.fillRect(10 + i * 18, 80 - (i * 37) % 70, 12, (i * 37) % 70 + 5, Bars[i % 3]);
    return I;
}

QImage Badge()
{
    QImage I(80, 80, QImage::Format_ARGB32);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    P.setBrush(QColor(112, 48, 160));
    P.setPen(Qt::NoPen);
    P.drawEllipse(4, 4, 72, 72);
    return I;
}

struct TBody {
    const char* Name;
    QString Html;
};

// Bodies with pictures, a table in colours, text of several scripts, and
// one of two pages.
QList<TBody> Bodies()
{
    QString Table = QStringLiteral("<table style=\"border-collapse:collapse;margin:8px 0\">");
    const char* const Fills[] = {"#DDEBF7", "#FCE4D6", "#E2EFDA"};
    for (int r = 0; r < 5; ++r) {
        Table += QStringLiteral("<tr>");
        for (int c = 0; c < 3; ++c)
            Table += QStringLiteral("<td style=\"background:%1;border:1px solid #555;padding:5px;color:%2\">Quay %3 slot %4</td>")
                         .arg(QLatin1String(Fills[(r + c) % 3]), c == 2 ? QStringLiteral("#C00000") : QStringLiteral("#1F3864"))
                         .arg(r + 1)
                         .arg(c + 4);
        Table += QStringLiteral("</tr>");
    }
    Table += QStringLiteral("</table>");
    return {
        {"Pictures", QStringLiteral("<p>Bookings of the quays by month, and the club's badge:</p><img src=\"%1\" width=\"180\" "
                                    "height=\"90\"> <img src=\"%2\" width=\"80\" height=\"80\"> <img src=\"%3\" width=\"90\" "
                                    "height=\"45\"><p>The figures are those of the harbour office.</p>")
                         .arg(PictureUri(Chart(), "PNG"), PictureUri(Badge(), "PNG"), PictureUri(Chart(), "JPG"))},
        {"Colours", QStringLiteral("<h2 style=\"color:#2E75B6\">Quay slots for June</h2>") + Table
                        + QStringLiteral("<p style=\"background:#FFF2CC;border-left:6px solid #BF9000;padding:6px\">"
                                         "Slots not confirmed by Friday go to the waiting list.</p>")},
        {"Scripts", QStringLiteral("<p>Η αποβάθρα κλείνει νωρίς την Κυριακή.</p><p>Причал закрывается рано в воскресенье.</p>"
                                   "<p dir=\"rtl\">يغلق الرصيف مبكرا يوم الأحد.</p><p>码头星期日提前关闭。</p>"
                                   "<p>桟橋は日曜日に早く閉まります。</p>")},
        {"Long", TextLines(70)},
    };
}

qint64 Bytes(const MailRun& R, const QStringList& Names)
{
    qint64 N = 0;
    for (const QString& Name : Names) N += QFileInfo(R.File(Name)).size();
    return N;
}

// The PDFs (or drawings of another Format) LibreOffice made of Emfs (files
// of Run), in Folder, in order.
QStringList DrawnByOffice(const MailRun& Run, const QStringList& Emfs, const QString& Folder,
                          const QString& Format = QStringLiteral("pdf"))
{
    QStringList Files, Drawn;
    for (const QString& E : Emfs) {
        // Names of their own: the drawing program names its PDF by the file's.
        const QString Copy = QDir(Folder).filePath(QStringLiteral("page%1.emf").arg(Files.size()));
        if (!QFileInfo::exists(Copy)) {
            EXPECT_TRUE(QFile::copy(Run.File(E), Copy)) << E.toStdString();
        }
        Files << Copy;
        Drawn << QDir(Folder).filePath(QStringLiteral("page%1.%2").arg(Drawn.size()).arg(Format));
    }
    EXPECT_TRUE(DrawEmfWithOffice(Files, Folder, Format));
    return Drawn;
}

// The text of an SVG drawing: the characters of each text element (of
// its spans one after another), one element to a line.
QString SvgText(const QString& File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) return QString();
    QXmlStreamReader Xml(&F);
    QStringList Lines;
    int Depth = 0;  // inside a text element
    while (!Xml.atEnd()) {
        Xml.readNext();
        if (Xml.isStartElement() && Xml.name() == QLatin1String("text") && Depth++ == 0) Lines << QString();
        else if (Xml.isEndElement() && Xml.name() == QLatin1String("text")) --Depth;
        else if (Xml.isCharacters() && Depth > 0) Lines.back() += Xml.text();
    }
    return Lines.join(QLatin1Char('\n'));
}

// The message of ClustersHtml run to PDF and to EMF once; its EMF pages
// drawn by LibreOffice as a PDF (read by pdftotext) and as SVG drawings
// (whose text elements hold the text records' characters as they are).
struct TClusters {
    QTemporaryDir Drawn;
    QString Pdf, OfficePdf, OfficeSvg;
};

const TClusters& Clusters()
{
    static const std::unique_ptr<TClusters> Made = [] {
        auto C = std::make_unique<TClusters>();
        PdfRun Pdf(mctPDF), Emf(mctEMF);
        for (PdfRun* R : {&Pdf, &Emf}) {
            R->Add(Mail(QStringLiteral("Clusters"), ClustersHtml()));
            EXPECT_TRUE(R->Execute());
        }
        C->Pdf = PdfText(Pdf.File(QStringLiteral("Clusters.pdf")));
        const QStringList Pages = Emf.Files({QStringLiteral("Clusters.Page*.emf")});
        EXPECT_EQ(Pages.size(), 1);
        for (const QString& Back : DrawnByOffice(Emf, Pages, C->Drawn.path())) C->OfficePdf += PdfText(Back) + QLatin1Char('\n');
        for (const QString& Back : DrawnByOffice(Emf, Pages, C->Drawn.path(), QStringLiteral("svg")))
            C->OfficeSvg += SvgText(Back) + QLatin1Char('\n');
        return C;
    }();
    return *Made;
}

} // namespace

// Each message through a PDF and an EMF run: the words pdftotext finds in
// the PDF are found in the EMF pages as LibreOffice draws them; the pages
// hold text records and shapes, not one picture each; the EMF pages take at
// most three times the bytes of the PDF files.
TEST(EmfOutput, PagesAreDrawingsThatCarryThePdfTextInFewBytes)
{
    PdfRun Pdf(mctPDF), Emf(mctEMF);
    for (PdfRun* R : {&Pdf, &Emf}) {
        for (const TBody& B : Bodies()) R->Add(Mail(QString::fromUtf8(B.Name), B.Html));
        ASSERT_TRUE(R->Execute());
    }
    QStringList PdfNames, EmfNames;
    QList<QStringList> PagesOf;
    for (const TBody& B : Bodies()) {
        const QString Name = QString::fromUtf8(B.Name);
        PdfNames << Name + QStringLiteral(".pdf");
        PagesOf << Emf.Files({Name + QStringLiteral(".Page*.emf")});
        ASSERT_FALSE(PagesOf.back().isEmpty()) << B.Name;
        EmfNames << PagesOf.back();
    }
    for (const QString& Page : std::as_const(EmfNames)) {
        const TEmfContent C = ReadEmfContent(Emf.File(Page));
        ASSERT_TRUE(C.Ok) << Page.toStdString();
        EXPECT_GT(C.Records.value(84), 5) << Page.toStdString(); // text records
        EXPECT_GT(C.Records.value(62), 0) << Page.toStdString(); // filled paths (rules, cells)
    }
    EXPECT_LE(Bytes(Emf, EmfNames), 3 * Bytes(Pdf, PdfNames));

    QTemporaryDir Drawn;
    const QStringList Back = DrawnByOffice(Emf, EmfNames, Drawn.path());
    qsizetype Next = 0;
    for (qsizetype m = 0; m < PagesOf.size(); ++m) {
        QString Text;
        for (qsizetype p = 0; p < PagesOf[m].size(); ++p) Text += PdfText(Back.value(Next++)) + QLatin1Char(' ');
        const QStringList Expected = Words(PdfText(Pdf.File(PdfNames[m])));
        const QStringList FoundList = Words(Text);
        const QSet<QString> Found(FoundList.begin(), FoundList.end());
        QStringList Missing;
        for (const QString& W : Expected)
            if (!Found.contains(W)) Missing << W;
        ASSERT_FALSE(Expected.isEmpty()) << PdfNames[m].toStdString();
        EXPECT_LE(Missing.size(), 0.1 * Expected.size())
            << PdfNames[m].toStdString() << " misses " << Missing.join(QLatin1Char(' ')).toStdString();
    }
}

// Laid out by the HTML-viewer task as PDF and as EMF: each EMF page, drawn
// by LibreOffice and then by poppler at 72 dpi, looks as the PDF page (a
// few pixels apart at most), and is a drawing of text records.
TEST(EmfOutput, PagesLookAsTheLaidOutPages)
{
    QTemporaryDir Dir;
    auto Options = PdfOptions();
    THTMTask Task(Options.get());
    QString Html;
    Task.SetOnGetStream([&Html](const QString&, std::unique_ptr<QIODevice>& Stream) {
        auto B = std::make_unique<QBuffer>();
        B->setData(Html.toUtf8());
        B->open(QIODevice::ReadOnly);
        Stream = std::move(B);
    });
    struct TPage {
        QString Pdf;
        int Page;
        QString Emf;
    };
    QList<TPage> Pages;
    for (const TBody& B : Bodies()) {
        Html = QStringLiteral("<html><body>") + B.Html + QStringLiteral("</body></html>");
        const QString Name = QString::fromUtf8(B.Name);
        for (const THTMLConvertType Type : {htPDF, htEMF}) {
            Options->SetConvertType(Type);
            ASSERT_EQ(Task.Convert(QString(), Dir.filePath(Name + (Type == htPDF ? QStringLiteral(".pdf") : QStringLiteral(".emf"))), nullptr),
                      crOK)
                << B.Name;
        }
        const int Count = PdfPages(Dir.filePath(Name + QStringLiteral(".pdf")));
        ASSERT_GT(Count, 0) << B.Name;
        for (int p = 1; p <= Count; ++p) {
            const QString Emf = Dir.filePath(Name + QStringLiteral(".Page%1.emf").arg(p));
            ASSERT_TRUE(QFileInfo::exists(Emf)) << Emf.toStdString();
            Pages << TPage{Dir.filePath(Name + QStringLiteral(".pdf")), p, Emf};
        }
    }
    QStringList Emfs;
    for (const TPage& P : std::as_const(Pages)) Emfs << P.Emf;
    QTemporaryDir Drawn;
    ASSERT_TRUE(DrawEmfWithOffice(Emfs, Drawn.path()));
    for (const TPage& P : std::as_const(Pages)) {
        const TEmfContent C = ReadEmfContent(P.Emf);
        ASSERT_TRUE(C.Ok) << P.Emf.toStdString();
        EXPECT_GT(C.Records.value(84), 0) << P.Emf.toStdString();
        const QString Back = Drawn.filePath(QFileInfo(P.Emf).completeBaseName() + QStringLiteral(".pdf"));
        EXPECT_LE(OfficePageDifference(Back, C.Frame, P.Pdf, P.Page), 0.01) << P.Emf.toStdString();
    }
}

// A page that draws what the records have no form for (a blend mode) shows
// that part as a picture of its area, the text drawn so beneath it as text;
// its other text and the pages around it stay text, and the log names the
// page and what it holds.
TEST(EmfOutput, WhatTheRecordsCannotShowIsAPictureOfItsAreaAndTheLogNamesIt)
{
    const QString Blend = QStringLiteral(
        "<div style=\"background:#9DC3E6;padding:20px\"><div style=\"mix-blend-mode:multiply;background:#FFD966\">"
        "Sunset over the quay</div></div>");
    PdfRun R(mctEMF);
    R.P->SetLogFileName(R.File(QStringLiteral("run.log")));
    R.Add(Mail(QStringLiteral("Plain"), QStringLiteral("<p>ONE PAGE OF TEXT</p>")));
    // The blend on the second of three pages.
    R.Add(Mail(QStringLiteral("Blend"), TextLines(60) + Blend + TextLines(60)));
    ASSERT_TRUE(R.MailRun::Execute());
    const QStringList Pages = R.Files({QStringLiteral("Blend.Page*.emf")});
    ASSERT_EQ(Pages.size(), 3);
    for (int p = 0; p < Pages.size(); ++p) {
        const TEmfContent C = ReadEmfContent(R.File(Pages[p]));
        ASSERT_TRUE(C.Ok) << Pages[p].toStdString();
        EXPECT_GT(C.Records.value(84), 10) << Pages[p].toStdString();
        // A picture on the blend's page only, not the whole page's.
        EXPECT_EQ(C.Records.value(81) + C.Records.value(114) > 0, p == 1) << Pages[p].toStdString();
        if (p == 1) {
            EXPECT_LT(QFileInfo(R.File(Pages[p])).size(), 1 << 20);
            // The blended text stays text, beneath the picture.
            EXPECT_TRUE(C.Text().contains(QStringLiteral("Sunset over the quay"))) << C.Text().toStdString();
        }
    }
    // Another reader finds it there too.
    QTemporaryDir Drawn;
    const QStringList Back = DrawnByOffice(R, {Pages[1]}, Drawn.path());
    ASSERT_EQ(Back.size(), 1);
    EXPECT_TRUE(PdfText(Back[0]).simplified().contains(QStringLiteral("Sunset over the quay"))) << PdfText(Back[0]).toStdString();
    QFile LogFile(R.File(QStringLiteral("run.log")));
    ASSERT_TRUE(LogFile.open(QIODevice::ReadOnly));
    const QString Log = QString::fromUtf8(LogFile.readAll());
    QStringList Warned;
    for (const TLogLine& L : TxLogFile::SplitEntries(Log))
        if (L.Kind == QStringLiteral("warning")) Warned << QFileInfo(L.FileName).fileName() + QStringLiteral(": ") + L.Msg;
    ASSERT_EQ(Warned.size(), 1) << Log.toStdString();
    EXPECT_EQ(Warned[0], QStringLiteral("Blend.Page2.emf: Page 2 shows the blend mode Multiply as a picture of its area"));
}

// What the page renderer warns of counts among the run's warnings, as the
// options of the run see them: a command-line run that warned ends with
// state 9, not 0, as its XML log's "warning" says.
TEST(EmfOutput, APagesWarningCountsInTheRunsOutcome)
{
    PdfRun R(mctEMF);
    R.P->SetLogFileName(R.File(QStringLiteral("run.log")));
    R.Add(Mail(QStringLiteral("Blend"), QStringLiteral("<div style=\"background:#9DC3E6\"><div style=\"mix-blend-mode:multiply;"
                                                       "background:#FFD966\">Sunset over the quay</div></div>")));
    ASSERT_TRUE(R.MailRun::Execute());
    EXPECT_EQ(R.P->LogInfo[liWarning], 1);
    EXPECT_EQ(R.P->LogInfo[liError], 0);
    EXPECT_EQ(R.P->LogInfo[liSuccess], 1);
}

// The title's header and footer are drawn on every page as text, the page
// number advancing; in preview only the first page is written, under the
// name asked for.
TEST(EmfOutput, TitlesOnEveryPageAndPreviewWritesTheFirstPageAlone)
{
    QTemporaryDir Dir;
    auto Options = PdfOptions();
    Options->SetConvertType(htEMF);
    TPageTitle& Title = *Options->Title();
    Title.Header().SetText(QStringLiteral("Harbour log [page]"));
    Title.Footer().SetText(QStringLiteral("Kept by the quay office"));
    THTMTask Task(Options.get());
    Task.SetOnGetStream([](const QString&, std::unique_ptr<QIODevice>& Stream) {
        auto B = std::make_unique<QBuffer>();
        B->setData(TextLines(70).toUtf8());
        B->open(QIODevice::ReadOnly);
        Stream = std::move(B);
    });
    ASSERT_EQ(Task.Convert(QString(), Dir.filePath(QStringLiteral("m.emf")), nullptr), crOK);
    const QStringList Written = QDir(Dir.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(Written, (QStringList{QStringLiteral("m.Page1.emf"), QStringLiteral("m.Page2.emf")}));
    for (int p = 0; p < 2; ++p) {
        const TEmfContent C = ReadEmfContent(Dir.filePath(Written[p]));
        ASSERT_TRUE(C.Ok);
        const QString Text = C.Text().simplified();
        EXPECT_TRUE(Text.contains(QStringLiteral("Harbour log %1").arg(Title.Numeration().Start() + p))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("Kept by the quay office"))) << Text.toStdString();
    }

    QTemporaryDir Preview;
    Options->SetPreview(true);
    ASSERT_EQ(Task.Convert(QString(), Preview.filePath(QStringLiteral("p.emf")), nullptr), crOK);
    EXPECT_EQ(QDir(Preview.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.emf")});
    EXPECT_TRUE(ReadEmfContent(Preview.filePath(QStringLiteral("p.emf"))).Text().contains(QStringLiteral("Line 1")));
}

// The footer's date ("[date]", the mail runs' footer) is written on every
// EMF page as the PDF's footer shows it, in the user's form of a date
// ("12/16/2026"), not as a file's name would hold it ("12_16_2026").
TEST(EmfOutput, TheFooterDateIsWrittenAsADate)
{
    PdfRun R(mctEMF);
    R.Add(Mail(QStringLiteral("Dated"), TextLines(60)));
    ASSERT_TRUE(R.Execute());
    const QStringList Pages = R.Files({QStringLiteral("Dated.Page*.emf")});
    ASSERT_EQ(Pages.size(), 2);
    QTemporaryDir Drawn;
    const QString Today = QDate::currentDate().toString(TFormatSettings::User().ShortDateFormat);
    ASSERT_TRUE(Today.contains(u'/'));
    for (const QString& Back : DrawnByOffice(R, Pages, Drawn.path())) {
        const QString Text = PdfText(Back);
        EXPECT_TRUE(Text.contains(Today)) << Text.toStdString();
        EXPECT_FALSE(Text.contains(QString(Today).replace(u'/', u'_'))) << Text.toStdString();
    }
}

// In a combined EMF run each item keeps its own scale: the messages after
// (and before) a contact card have the size of their letters in a run
// without the card, as LibreOffice draws the pages; the card, a long
// address without a blank among its fields, fits the page itself and
// neither shrinks the document nor gives the messages its font.
TEST(EmfOutput, ACombinedRunKeepsEachItemsScaleAfterAContactCard)
{
    if (!ContactConvertHelperClass()) RegisterContactTasks();
    QRectF Before[2], After[2];
    for (const bool Card : {false, true}) {
        PdfRun R(mctEMF);
        R.P->SetCombineFiles(true);
        R.P->SetDestination(R.File(QStringLiteral("all.emf")));
        R.Add(Mail(QStringLiteral("First"), QStringLiteral("<p>HARBOURWORD before the card.</p>")));
        if (Card)
            R.Add(NewContact(QStringLiteral("Tobin"), {{cfFullName, QStringLiteral("Tobin Ashgrove")},
                                                       {cfEMail, QStringLiteral("tobin@lanternworks.example,tobin.ashgrove@"
                                                                                "home.lanternworks.example,t.ashgrove@quay.example")}}),
                  QStringLiteral("Contacts"));
        R.Add(Mail(QStringLiteral("Last"), QStringLiteral("<p>QUAYWORD after the card.</p>")));
        ASSERT_TRUE(R.MailRun::Execute()) << Card;
        const QStringList Pages = R.Files({QStringLiteral("all.Page*.emf")});
        ASSERT_FALSE(Pages.isEmpty()) << Card;
        QTemporaryDir Drawn;
        QString Text;
        for (const QString& Back : DrawnByOffice(R, Pages, Drawn.path())) {
            Text += PdfText(Back) + u' ';
            if (const QRectF B = PdfWordBox(Back, QStringLiteral("HARBOURWORD")); !B.isEmpty()) Before[Card] = B;
            if (const QRectF B = PdfWordBox(Back, QStringLiteral("QUAYWORD")); !B.isEmpty()) After[Card] = B;
        }
        if (Card) EXPECT_TRUE(Text.contains(QStringLiteral("Tobin Ashgrove"))) << Text.toStdString();
    }
    for (const QRectF* Word : {Before, After}) {
        ASSERT_FALSE(Word[0].isEmpty());
        ASSERT_FALSE(Word[1].isEmpty());
        EXPECT_NEAR(Word[1].height(), Word[0].height(), 0.02 * Word[0].height());
        EXPECT_NEAR(Word[1].width(), Word[0].width(), 0.02 * Word[0].width());
    }
}

// Thai tone marks and Devanagari vowel signs are characters of their
// letters' clusters: a mark takes no advance of its own, and a cluster's
// advance stays with its letters, each as wide as its glyph, so that
// LibreOffice draws each word whole, as the PDF has it (with the advance
// of each cluster shared evenly among its characters it drew the marks
// apart from their letters: "สวัสดีครั บ", "श्रीमा न्", "भा षा").
TEST(EmfOutput, MarksAndVowelSignsStayWithTheirLetters)
{
    const TClusters& C = Clusters();
    auto Indic = [](const QString& W) {
        return std::any_of(W.begin(), W.end(), [](QChar Ch) { return Ch.script() == QChar::Script_Thai || Ch.script() == QChar::Script_Devanagari; });
    };
    QStringList Expected, Missing;
    for (const QString& W : BlankWords(C.Pdf))
        if (Indic(W)) Expected << W;
    ASSERT_EQ(Expected.size(), 11) << C.Pdf.toStdString();
    const QStringList Drawn = BlankWords(C.OfficePdf);
    for (const QString& W : Expected)
        if (!Drawn.contains(W)) Missing << W;
    EXPECT_EQ(Missing, QStringList()) << C.OfficePdf.toStdString();
}

// Cells of a table, and words kept apart by a margin, are words of one
// line with no space drawn between them: the text records hold a space of
// that room there, so that a reader that takes the records' text (the SVG
// drawing LibreOffice makes of a page) finds them apart, as pdftotext
// finds them in the PDF; the spaces of a paragraph stay as they are drawn
// (it read "BerthVesselArrives", "Tidetable").
TEST(EmfOutput, TextRecordsHoldTheSpacesOfTheirLines)
{
    const TClusters& C = Clusters();
    const QStringList PdfWords = BlankWords(C.Pdf), Drawn = BlankWords(C.OfficeSvg);
    QStringList Missing;
    for (const QString& W : {QStringLiteral("Berth"), QStringLiteral("Vessel"), QStringLiteral("Arrives"), QStringLiteral("North"),
                             QStringLiteral("Kestrel"), QStringLiteral("Monday"), QStringLiteral("Tide"), QStringLiteral("table"),
                             QStringLiteral("several"), QStringLiteral("ways:"), QStringLiteral("office"), QStringLiteral("extension")}) {
        ASSERT_TRUE(PdfWords.contains(W)) << W.toStdString() << " in " << C.Pdf.toStdString();
        if (!Drawn.contains(W)) Missing << W;
    }
    EXPECT_EQ(Missing, QStringList()) << C.OfficeSvg.toStdString();
}
