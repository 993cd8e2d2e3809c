// Printing checked messages: the preview shows the job's PDF, the settings
// chosen in the window (paper, pages) reach the PDF and the print job, and
// two messages come out as their pages in order. The printer is a PDF file.
#include "MailRun.h"

#include "App/WendloreStartup.h"
#include "Converter/Core/cmPrinters.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "Converter/Mail/dmOLM.h"
#include "ui/Print/PrintProp.h"
#include "ui/Print/fmPrint.h"
#include "ui/Print/frPrintSettings.h"
#include "tests/TestDefinitionCheck.h"
#include "tests/ui/UITestSupport.h"
#include "TestPaths.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QProcess>
#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPdfDocument>
#include <QPrintEngine>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>


namespace {

// One printer that takes A4, Letter and A5, and the options' list of printers.
class TTestPrinters : public IPrinters {
public:
    QStringList Names() const override { return {QStringLiteral("Harbour office")}; }
    int Current() const override { return 0; }
    void SetCurrent(int) override {}
};

struct TPrinterFixture : ::testing::Test {
    TPrinterSource Saved = PrinterSource();
    void SetUp() override
    {
        RegisterStartup();
        SetPrinters(std::make_shared<TTestPrinters>());
        PrinterSource().Names = [] { return QStringList{QStringLiteral("Harbour office")}; };
        PrinterSource().Fill = [](const QString&, TPrinterInfo& Info) {
            Info.Status = 0;
            for (QPageSize::PageSizeId Id : {QPageSize::A4, QPageSize::Letter, QPageSize::A5}) {
                const QPageSize S(Id);
                const QSizeF MM = S.size(QPageSize::Millimeter);
                Info.Papers.append({S.name(), int(Id), QSize(qRound(MM.width() * 10), qRound(MM.height() * 10))});
            }
            return true;
        };
    }
    void TearDown() override
    {
        PrinterSource() = Saved;
        SetPrinters(nullptr);
    }
};

// How far two pages look apart: the mean difference of their grey pictures.
double Distance(QPdfDocument& A, int PageA, QPdfDocument& B, int PageB)
{
    const QSize Size(120, 170);
    const QImage I = A.render(PageA, Size).convertToFormat(QImage::Format_Grayscale8);
    const QImage J = B.render(PageB, Size).convertToFormat(QImage::Format_Grayscale8);
    double Sum = 0;
    for (int y = 0; y < Size.height(); ++y)
        for (int x = 0; x < Size.width(); ++x) Sum += std::abs(qGray(I.pixel(x, y)) - qGray(J.pixel(x, y)));
    return Sum / (Size.width() * Size.height());
}

void SaveShot(QWidget& W, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("WENDLORE_SCREENSHOTS");
    if (!Dir.isEmpty()) W.grab().save(Dir + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

} // namespace

TEST(PrintSettings, PaperCaptionsAndPrinterStates)
{
    const bool Metric = TPaperInfo::Metric();
    const TPaperInfo Letter{QStringLiteral("Letter"), 2, QSize(2159, 2794)};
    TPaperInfo::Metric() = false;
    EXPECT_EQ(Letter.SizeCaption(), QStringLiteral("8.5 inch x 11 inch"));
    TPaperInfo::Metric() = true;
    EXPECT_EQ(Letter.SizeCaption(), QStringLiteral("21.6 cm x 27.94 cm"));
    // With the window's decimal separator: a German user reads "29,7 cm".
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ((TPaperInfo{QStringLiteral("A4"), 9, QSize(2100, 2970)}.SizeCaption()), QStringLiteral("21 cm x 29,7 cm"));
    QLocale::setDefault(QLocale::system());
    TPaperInfo::Metric() = Metric;

    const std::pair<int, const char*> States[] = {{0, "Ready"}, {1, "Paused"}, {16, "Paper out"}, {1 | 16, ""},
                                                  {4194304, "Door open"}, {3, ""}};
    for (const auto& [Status, Text] : States)
        EXPECT_EQ(TPrinterInfo::StatusCaption(Status), QString::fromLatin1(Text)) << Status;
}

// What the print system tells of a printer (its state: 3 idle, 4 printing,
// 5 stopped; and its reasons) is shown as the matching state text.
TEST(PrintSettings, CupsStatesAndReasonsGiveTheirTexts)
{
    struct TCase {
        int State;
        QStringList Reasons;
        const char* Shown;
    };
    const TCase Cases[] = {
        {3, {"none"}, "Ready"},
        {4, {}, "Printing"},
        {5, {"paused"}, "Paused"},
        {5, {}, "Paused"},
        {3, {"media-empty-error"}, "Paper out"},
        {4, {"media-needed-warning"}, "Paper out"},
        {4, {"media-jam-error"}, "Paper jam"},
        {5, {"offline-report"}, "Offline"},
        {3, {"toner-low-warning"}, "Toner low"},
        {4, {"toner-low-warning"}, "Printing"},
        {3, {"toner-low-warning", "cover-open-error"}, "Door open"},
        {3, {"door-open-report"}, "Door open"},
        {3, {"marker-supply-empty-error"}, "No toner"},
        {3, {"output-area-full-warning"}, "Bin full"},
        {3, {"cups-waiting-for-job-completed"}, "Ready"},
        {0, {}, "Error"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(TPrinterInfo::StatusCaption(CupsPrinterStatus(C.State, C.Reasons)), QString::fromLatin1(C.Shown))
            << C.State << " " << C.Reasons.join(QLatin1Char(',')).toStdString();
}

TEST(PrintSettings, PageRanges)
{
    const std::pair<const char*, QList<int>> Cases[] = {
        {"", {}},          {"2", {2}},           {"1-3, 5", {1, 2, 3, 5}}, {"4-", {4, 5}},
        {"-2", {1, 2}},    {"7, x, 0", {}},      {"3;1", {3, 1}},          {"2-9", {2, 3, 4, 5}},
    };
    for (const auto& [Text, Pages] : Cases) EXPECT_EQ(ParsePageRanges(QString::fromLatin1(Text), 5), Pages) << Text;
}

TEST_F(TPrinterFixture, TypingPagesChoosesSpecificPagesAndClearingChoosesAll)
{
    QPrinter Printer;
    Printer.setOutputFormat(QPrinter::PdfFormat);
    TPrintProperties P;
    TPrintSettingsFrame F(&Printer);
    ASSERT_TRUE(F.Open(&P));
    EXPECT_EQ(F.PrinterInfo().Papers.size(), 3);
    EXPECT_TRUE(F.btnPrinter->text().contains(QStringLiteral("Ready")));
    QTest::keyClicks(F.edtPrintPages, QStringLiteral("2-3"));
    EXPECT_EQ(F.btnPages->text(), QStringLiteral("Print specific pages"));
    EXPECT_EQ(P.Interval(), piSelectedPages);
    F.edtPrintPages->clear();
    EXPECT_EQ(F.btnPages->text(), QStringLiteral("Print all pages"));
    EXPECT_EQ(P.Interval(), piAllPages);
}

// Checked messages of the demo archive, as the browse list hands them over:
// the entries name archive items, and the project module reads them.
struct TDemoJob {
    QTemporaryDir Config;
    std::unique_ptr<TProjectData> Project;
    TOLMFile Archive{QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"))};
    MailRun Job{mctPDF};
    // Messages of the demo's inbox that each fit on one page.
    explicit TDemoJob(int Count)
    {
        static const int OnePage[] = {2, 3, 10};
        InitProjectResources();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config.filePath(QStringLiteral("config"))));
        ProductId() = QStringLiteral("RavelinWendlorePrintTest");
        ProjectName() = QStringLiteral("Wendlore");
        Project = TProjectData::Create<TWendloreProjectData>();
        TOLMFolder* Inbox = Archive.Root()->GetFolder(0);
        for (int i = 0; i < Count; ++i) {
            const int Entry = Job.P->List().Add(QStringLiteral("root\\Inbox\\") + QString::number(OnePage[i]));
            auto* Info = new TFileListInfo;
            Info->Data = CreateOLMMessageData(Inbox, OnePage[i]);
            Job.P->List().SetInfo(Entry, QStringLiteral("mail"), Info);
        }
        Job.P->List().FindBasePath();
    }
    ~TDemoJob() { Job.P.reset(); }
};

TEST_F(TPrinterFixture, TwoCheckedMessagesPrintAsTheirPagesInOrderOnThePaperChosen)
{
    TDemoJob Demo(2);
    QTemporaryDir Out;
    TPrintForm Form;
    Form.Printer().setOutputFormat(QPrinter::PdfFormat);
    Form.Printer().setOutputFileName(Out.filePath(QStringLiteral("printed.pdf")));
    QSignalSpy Rebuilt(Form.PrintPreviewFrame, &TPrintPreviewFrame::OnAdjustSettings);
    ASSERT_TRUE(Form.Prepare(Demo.Job.P.get()));
    ASSERT_EQ(Form.PrintPreviewFrame->PageCount(), 2);
    EXPECT_EQ(Rebuilt.count(), 1);
    EXPECT_EQ(Form.Properties()->Printer(), QStringLiteral("Harbour office"));
    Form.resize(1000, 700);
    Form.show();
    SaveShot(Form, QStringLiteral("print-preview"));

    // A5 from the paper menu: the PDF is made again on A5, once.
    const int A5 = 2;
    Form.PrintSettingsFrame->SelectPaper(A5);
    EXPECT_EQ(Rebuilt.count(), 2);
    ASSERT_TRUE(QFile::copy(Form.TempFileName(), Out.filePath(QStringLiteral("shown.pdf"))));
    QPdfDocument Shown;
    ASSERT_EQ(Shown.load(Out.filePath(QStringLiteral("shown.pdf"))), QPdfDocument::Error::None);
    ASSERT_EQ(Shown.pageCount(), 2);
    EXPECT_NEAR(Shown.pagePointSize(0).width(), 420, 3);
    EXPECT_NEAR(Shown.pagePointSize(0).height(), 595, 3);
    ASSERT_GT(Distance(Shown, 0, Shown, 1), 1.0); // the two messages look apart

    // The page navigation, then the current page alone.
    Form.PrintPreviewFrame->GoToPage(2);
    EXPECT_EQ(Form.PrintPreviewFrame->edPage->text(), QStringLiteral("2"));
    EXPECT_FALSE(Form.PrintPreviewFrame->miNext->isEnabled());
    Form.Properties()->SetInterval(piCurrentPage);
    EXPECT_EQ(Form.PrintPreviewFrame->PagesToPrint(*Form.Properties()), QList<int>{2});

    Form.Properties()->SetInterval(piAllPages);
    Form.PrintAndClose();
    QPdfDocument Printed;
    ASSERT_EQ(Printed.load(Out.filePath(QStringLiteral("printed.pdf"))), QPdfDocument::Error::None);
    ASSERT_EQ(Printed.pageCount(), 2);
    EXPECT_NEAR(Printed.pagePointSize(0).width(), 420, 3);
    EXPECT_NEAR(Printed.pagePointSize(0).height(), 595, 3);
    for (int i = 0; i < 2; ++i) EXPECT_LT(Distance(Printed, i, Shown, i), Distance(Printed, i, Shown, 1 - i)) << i;

    // Specific pages: the second alone.
    Form.Properties()->SetInterval(piSelectedPages);
    Form.Properties()->SetSelectedPages(QStringLiteral("2"));
    Form.Printer().setOutputFileName(Out.filePath(QStringLiteral("second.pdf")));
    Form.PrintPreviewFrame->DoPrint(*Form.Properties(), Form.Printer());
    QPdfDocument Second;
    ASSERT_EQ(Second.load(Out.filePath(QStringLiteral("second.pdf"))), QPdfDocument::Error::None);
    ASSERT_EQ(Second.pageCount(), 1);
    EXPECT_LT(Distance(Second, 0, Shown, 1), Distance(Second, 0, Shown, 0));
}

// "Page setup" opens on the form's paper and orientation; the orientation
// chosen there is the form's, the printer's and the preview's.
TEST_F(TPrinterFixture, PageSetupStartsFromTheFormsPaperAndWhatItSetsIsUsed)
{
    TDemoJob Demo(1);
    QTemporaryDir Out;
    TPrintForm Form;
    Form.Printer().setOutputFormat(QPrinter::PdfFormat);
    // The printer's own paper, before the form sets it.
    Form.Printer().setPageSize(QPageSize(QPageSize::Letter));
    ASSERT_TRUE(Form.Prepare(Demo.Job.P.get()));
    TPrintSettingsFrame& Settings = *Form.PrintSettingsFrame;
    const int A5 = 2;
    Settings.SelectPaper(A5);
    QSignalSpy Rebuilt(Form.PrintPreviewFrame, &TPrintPreviewFrame::OnAdjustSettings);
    QString Opened;
    bool OpenedPortrait = false;
    WhenModal([&](QWidget* Dialog) {
        auto* Papers = Dialog->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        auto* Portrait = Dialog->findChild<QRadioButton*>(QStringLiteral("portrait"));
        auto* Landscape = Dialog->findChild<QRadioButton*>(QStringLiteral("landscape"));
        if (Papers && Portrait && Landscape) {
            Opened = Papers->currentText();
            OpenedPortrait = Portrait->isChecked();
            Landscape->click();
        }
        static_cast<QDialog*>(Dialog)->accept();
    }, QStringLiteral("page-setup"));
    emit Settings.lblPageSetup->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(Opened, QStringLiteral("A5"));
    EXPECT_TRUE(OpenedPortrait);

    // The form shows it and the PDF is made again on it, once.
    EXPECT_EQ(Rebuilt.count(), 1);
    EXPECT_TRUE(Settings.btnPaperSize->text().startsWith(QStringLiteral("A5"))) << Settings.btnPaperSize->text().toStdString();
    EXPECT_EQ(Settings.btnPaperOrientation->text(), QStringLiteral("Landscape"));
    EXPECT_EQ(Form.Properties()->Paper()->Size(), papA5);
    EXPECT_EQ(Form.Properties()->Paper()->Orientation(), poLandscape);
    EXPECT_EQ(Form.Printer().pageLayout().orientation(), QPageLayout::Landscape);
    ASSERT_TRUE(QFile::copy(Form.TempFileName(), Out.filePath(QStringLiteral("shown.pdf"))));
    QPdfDocument Shown;
    ASSERT_EQ(Shown.load(Out.filePath(QStringLiteral("shown.pdf"))), QPdfDocument::Error::None);
    EXPECT_NEAR(Shown.pagePointSize(0).width(), 595, 3);
    EXPECT_NEAR(Shown.pagePointSize(0).height(), 420, 3);
}

// The paper chosen in "Page setup" is the form's, the printer's, the
// preview's and the printed file's, with the orientation chosen there;
// also where the print system's papers have codes of their own.
TEST_F(TPrinterFixture, PageSetupsPaperAndOrientationBecomeTheFormsAndThePreviews)
{
    struct Case {
        int From;             // the form's paper before (index of the printer's papers: A4, Letter, A5), -1: the printer's
        const char* Chosen;   // the paper chosen in the dialog
        bool Landscape;
        TPaperSize Size;
        QSizeF Points;        // the preview's page
    };
    const Case Cases[] = {
        {0, "A5", true, papA5, {595, 420}},
        {2, "Letter", false, papLetter, {612, 792}},
        {-1, "A5", true, papA5, {595, 420}},
    };
    // The print system's codes of A4, Letter and A5.
    const int OwnCodes[] = {9, 1, 11};
    const auto QtIds = PrinterSource().Fill;
    for (const bool Own : {false, true})
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Chosen);
        SCOPED_TRACE(Own ? "codes of the print system" : "Qt's ids");
        if (Own)
            PrinterSource().Fill = [&](const QString& Name, TPrinterInfo& Info) {
                const bool Filled = QtIds(Name, Info);
                for (int i = 0; i < Info.Papers.size(); ++i) Info.Papers[i].Code = OwnCodes[i];
                return Filled;
            };
        TDemoJob Demo(1);
        QTemporaryDir Out;
        TPrintForm Form;
        Form.Printer().setOutputFormat(QPrinter::PdfFormat);
        ASSERT_TRUE(Form.Prepare(Demo.Job.P.get()));
        TPrintSettingsFrame& Settings = *Form.PrintSettingsFrame;
        if (C.From >= 0) Settings.SelectPaper(C.From);
        WhenModal([&](QWidget* Dialog) {
            auto* Papers = Dialog->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            auto* Orientation = Dialog->findChild<QRadioButton*>(C.Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
            if (Papers && Orientation) {
                Papers->setCurrentIndex(Papers->findText(QLatin1String(C.Chosen), Qt::MatchStartsWith));
                Orientation->click();
            }
            static_cast<QDialog*>(Dialog)->accept();
        }, QStringLiteral("page-setup"));
        emit Settings.lblPageSetup->linkActivated(QStringLiteral("#"));

        EXPECT_TRUE(Settings.btnPaperSize->text().startsWith(QLatin1String(C.Chosen))) << Settings.btnPaperSize->text().toStdString();
        EXPECT_EQ(Form.Properties()->Paper()->Size(), C.Size);
        EXPECT_EQ(Form.Properties()->Paper()->Orientation(), C.Landscape ? poLandscape : poPortrait);
        // The preview and the printed file.
        ASSERT_TRUE(QFile::copy(Form.TempFileName(), Out.filePath(QStringLiteral("shown.pdf"))));
        Form.Printer().setOutputFileName(Out.filePath(QStringLiteral("printed.pdf")));
        Form.PrintPreviewFrame->DoPrint(*Form.Properties(), Form.Printer());
        for (const char* Name : {"shown.pdf", "printed.pdf"}) {
            QPdfDocument Pdf;
            ASSERT_EQ(Pdf.load(Out.filePath(QLatin1String(Name))), QPdfDocument::Error::None) << Name;
            EXPECT_NEAR(Pdf.pagePointSize(0).width(), C.Points.width(), 3) << Name;
            EXPECT_NEAR(Pdf.pagePointSize(0).height(), C.Points.height(), 3) << Name;
        }
    }
}

namespace {

// The words pdftotext finds on the first page, in its order, each with its
// box in points from the page's top left.
struct TWordBox {
    QString Text;
    QRectF Box;
};
QList<TWordBox> WordBoxes(const QString& Pdf)
{
    QProcess P;
    P.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), Pdf, QStringLiteral("-")});
    if (!P.waitForFinished(60000)) return {};
    const QString Html = QString::fromUtf8(P.readAllStandardOutput());
    static const QRegularExpression Re(
        QStringLiteral("<word xMin=\"([^\"]*)\" yMin=\"([^\"]*)\" xMax=\"([^\"]*)\" yMax=\"([^\"]*)\">([^<]*)</word>"));
    QList<TWordBox> Out;
    for (auto It = Re.globalMatch(Html); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        Out.append({M.captured(5), QRectF(QPointF(M.captured(1).toDouble(), M.captured(2).toDouble()),
                                          QPointF(M.captured(3).toDouble(), M.captured(4).toDouble()))});
    }
    return Out;
}

// Where pdftotext puts a word on the first page: its top and bottom in
// points from the top of the page; an empty pair when it is not there.
std::pair<double, double> WordPlace(const QString& Pdf, const QString& Word)
{
    for (const TWordBox& W : WordBoxes(Pdf))
        if (W.Text == Word) return {W.Box.top(), W.Box.bottom()};
    return {};
}

// The margins of a paper in millimetres (left, top, right, bottom), to a
// hundredth.
QList<double> MarginsOf(const PaperProp::TPaperProperties& Paper)
{
    QList<double> Out;
    for (TPaperMargin M : {pmLeft, pmTop, pmRight, pmBottom}) Out << std::round(Paper.GetMargin(M, puMM) * 100) / 100;
    return Out;
}

// Opens "Page setup" of the form with the mouse, types Typed (left, top,
// right, bottom in mm; nothing when empty) into its margin boxes and
// clicks Close. Answers the margins the dialog showed.
QList<double> PageSetup(TPrintSettingsFrame& Settings, const QList<double>& Typed, QDialogButtonBox::StandardButton Close)
{
    QList<double> Shown;
    WhenModal([&](QWidget* Dialog) {
        auto* Unit = Dialog->findChild<QComboBox*>(QStringLiteral("unitCombo"));
        EXPECT_TRUE(Unit && Unit->currentData().value<QPageLayout::Unit>() == QPageLayout::Millimeter);
        const char* const Sides[] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
        for (int i = 0; i < 4; ++i) {
            auto* Box = Dialog->findChild<QDoubleSpinBox*>(QLatin1String(Sides[i]));
            if (!Box) {
                ADD_FAILURE() << Sides[i];
                continue;
            }
            Shown << Box->value();
            if (Typed.isEmpty()) continue;
            QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(Box, Box->locale().toString(Typed[i]));
        }
        auto* Buttons = Dialog->findChild<QDialogButtonBox*>();
        if (Buttons && Buttons->button(Close)) QTest::mouseClick(Buttons->button(Close), Qt::LeftButton);
        else static_cast<QDialog*>(Dialog)->reject();
    }, QStringLiteral("page-setup-margins"));
    QTest::mouseClick(Settings.lblPageSetup, Qt::LeftButton, {}, Settings.lblPageSetup->rect().center());
    return Shown;
}

// A file's first page as poppler draws it, in grey, at Dpi.
QImage PageImage(const QString& Pdf, int Dpi)
{
    QTemporaryDir Dir;
    QProcess P;
    P.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-gray"), QStringLiteral("-png"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-singlefile"), Pdf, Dir.filePath(QStringLiteral("page"))});
    if (!P.waitForFinished(60000)) return {};
    return QImage(Dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_Grayscale8);
}

// The rows (points from the top) where the lines of ink of a file's first
// page start, the page drawn by poppler a point a pixel.
QList<int> InkLines(const QString& Pdf)
{
    const QImage I = PageImage(Pdf, 72);
    QList<int> Starts;
    bool Ink = false;
    for (int y = 0; y < I.height(); ++y) {
        const uchar* Row = I.constScanLine(y);
        const bool Now = std::any_of(Row, Row + I.width(), [](uchar G) { return G < 128; });
        if (Now && !Ink) Starts << y;
        Ink = Now;
    }
    return Starts;
}

} // namespace
// A printer of the print system that keeps the page layout and the margins
// it was made with, as the print system keeps those its device can't take
// (here a device that prints to the paper's edges).
class TEdgeToEdgePrinter {
    // A PDF printer does the work; its engine is reached through a
    // gatekeeper that refuses every other layout or margins.
    class TGate : public QPrintEngine {
    public:
        explicit TGate(QPrintEngine* Inner) : FInner(Inner) {}
        void setProperty(PrintEnginePropertyKey Key, const QVariant& Value) override
        {
            if (Key != PPK_QPageLayout && Key != PPK_QPageMargins && Key != PPK_PageMargins) FInner->setProperty(Key, Value);
        }
        QVariant property(PrintEnginePropertyKey Key) const override { return FInner->property(Key); }
        bool newPage() override { return FInner->newPage(); }
        bool abort() override { return FInner->abort(); }
        int metric(QPaintDevice::PaintDeviceMetric M) const override { return FInner->metric(M); }
        QPrinter::PrinterState printerState() const override { return FInner->printerState(); }

    private:
        QPrintEngine* FInner;
    };
    class TPrinter : public QPrinter {
    public:
        TPrinter(QPrintEngine* Print, QPaintEngine* Paint) { setEngines(Print, Paint); }
    };

public:
    TEdgeToEdgePrinter()
    {
        FInner.setOutputFormat(QPrinter::PdfFormat);
        FInner.setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    }
    QPrinter* get() { return &FPrinter; }

private:
    QPrinter FInner;
    TGate FGate{FInner.printEngine()};
    TPrinter FPrinter{&FGate, FInner.paintEngine()};
};

// "Page setup", opened with the mouse, shows the form's margins, whatever the
// printer holds; what is typed there is the form's, also when another paper
// is chosen; Cancel changes nothing. So with a PDF printer and with a printer
// of the print system that keeps margins of its own.
TEST_F(TPrinterFixture, PageSetupShowsTheFormsMarginsAndGivesBackWhatIsTyped)
{
    for (const bool OwnMargins : {false, true}) {
        SCOPED_TRACE(OwnMargins ? "a printer with margins of its own" : "a PDF printer");
        QPrinter Pdf;
        Pdf.setOutputFormat(QPrinter::PdfFormat);
        TEdgeToEdgePrinter Edges;
        TPrintProperties Properties;
        TPrintSettingsFrame Settings(OwnMargins ? Edges.get() : &Pdf);
        ASSERT_TRUE(Settings.Open(&Properties));
        Settings.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Settings));
        const QList<double> Before = MarginsOf(*Properties.Paper());
        ASSERT_EQ(Before, (QList<double>{7.62, 7.62, 7.62, 7.62}));
        EXPECT_EQ(PageSetup(Settings, {}, QDialogButtonBox::Ok), Before);
        EXPECT_EQ(MarginsOf(*Properties.Paper()), Before) << "OK without a change keeps them";
        const QList<double> Set{15, 20, 12.5, 10};
        EXPECT_EQ(PageSetup(Settings, Set, QDialogButtonBox::Ok), Before);
        EXPECT_EQ(MarginsOf(*Properties.Paper()), Set);
        EXPECT_EQ(PageSetup(Settings, {5, 5, 5, 5}, QDialogButtonBox::Cancel), Set);
        EXPECT_EQ(MarginsOf(*Properties.Paper()), Set) << "Cancel changes nothing";
        Settings.SelectPaper(1);
        Settings.SelectPaper(0);
        EXPECT_EQ(MarginsOf(*Properties.Paper()), Set) << "another paper keeps them";
        EXPECT_EQ(PageSetup(Settings, {}, QDialogButtonBox::Cancel), Set);
    }
}

// The margins typed in "Page setup" are those of the preview and of the
// printed file (the text starts below the top margin and below the page's
// header), and are kept for the next time.
TEST_F(TPrinterFixture, PageSetupsMarginsReachThePreviewThePrintAndTheSettings)
{
    TDemoJob Demo(1);
    QTemporaryDir Out;
    const QList<double> Set{15, 30, 12.5, 10};
    {
        TPrintForm Form;
        Form.Printer().setOutputFormat(QPrinter::PdfFormat);
        Form.resize(1000, 700);
        Form.show();
        ASSERT_TRUE(Form.Prepare(Demo.Job.P.get()));
        QSignalSpy Rebuilt(Form.PrintPreviewFrame, &TPrintPreviewFrame::OnAdjustSettings);
        PageSetup(*Form.PrintSettingsFrame, Set, QDialogButtonBox::Ok);
        EXPECT_EQ(Rebuilt.count(), 1);
        ASSERT_EQ(MarginsOf(*Form.Properties()->Paper()), Set);

        ASSERT_TRUE(QFile::copy(Form.TempFileName(), Out.filePath(QStringLiteral("shown.pdf"))));
        Form.Printer().setOutputFileName(Out.filePath(QStringLiteral("printed.pdf")));
        Form.PrintPreviewFrame->DoPrint(*Form.Properties(), Form.Printer());
        const QString Shown = Out.filePath(QStringLiteral("shown.pdf"));
        const auto From = WordPlace(Shown, QStringLiteral("From:"));
        ASSERT_GT(From.second, 0.0) << "the preview shows the sender";
        EXPECT_GE(From.first, 30 * 72 / 25.4 - 1);
        const auto Header = WordPlace(Shown, QStringLiteral("Page"));
        ASSERT_GT(Header.second, 0.0) << "the page's header";
        EXPECT_LT(Header.second, From.first);
        // The printed page is a picture of the preview's: its lines of text
        // start where the preview's do.
        const QString PrintedFile = Out.filePath(QStringLiteral("printed.pdf"));
        QProcess Check;
        Check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), PrintedFile});
        ASSERT_TRUE(Check.waitForFinished(60000));
        EXPECT_EQ(Check.exitCode(), 0) << Check.readAllStandardOutput().toStdString();
        const QList<int> Lines = InkLines(Shown), Printed = InkLines(PrintedFile);
        ASSERT_GE(Lines.size(), 3);
        ASSERT_EQ(Printed.size(), Lines.size());
        for (int i = 0; i < Lines.size(); ++i) EXPECT_NEAR(Printed[i], Lines[i], 2) << i;
    }
    const auto& Ini = Demo.Project->DesktopIni();
    ASSERT_TRUE(Ini->OpenKey(QStringLiteral("\\desktop\\print"), false));
    TPrintProperties Kept;
    Kept.LoadFromIni(*Ini);
    EXPECT_EQ(MarginsOf(*Kept.Paper()), Set);
}

TEST_F(TPrinterFixture, ZoomButtonsPageStepsAndSettingsKept)
{
    TDemoJob Demo(3);
    QString Temp;
    {
        TPrintForm Form;
        Form.Printer().setOutputFormat(QPrinter::PdfFormat);
        Form.resize(1000, 700);
        Form.show();
        ASSERT_TRUE(Form.Prepare(Demo.Job.P.get()));
        TPrintPreviewFrame& F = *Form.PrintPreviewFrame;
        ASSERT_EQ(F.PageCount(), 3);
        EXPECT_EQ(F.liPages->text(), QStringLiteral("/ 3"));
        const double Whole = F.View->Magnification();
        F.miZoomInClick();
        EXPECT_NEAR(F.View->Magnification(), Whole + 0.1, 1e-6);
        EXPECT_EQ(F.liZoom->text(), QString::number(qRound((Whole + 0.1) * 100)) + QLatin1Char('%'));
        F.miZoomOutClick();
        F.miZoomOutClick();
        EXPECT_NEAR(F.View->Magnification(), Whole - 0.1, 1e-6);
        F.miZoomToFitClick();
        EXPECT_NEAR(F.View->Magnification(), Whole, 1e-6);
        EXPECT_FALSE(F.miPrev->isEnabled());
        QTest::mouseClick(F.miNext, Qt::LeftButton);
        EXPECT_EQ(F.edPage->text(), QStringLiteral("2"));
        EXPECT_TRUE(F.miPrev->isEnabled());
        Form.PrintSettingsFrame->edCopies->setValue(3);
        Temp = Form.TempFileName();
        EXPECT_TRUE(QFile::exists(Temp));
    }
    // The window took its PDF with it and kept its settings.
    EXPECT_FALSE(QFile::exists(Temp));
    const auto& Ini = Demo.Project->DesktopIni();
    ASSERT_TRUE(Ini->OpenKey(QStringLiteral("\\desktop\\print"), false));
    TPrintProperties Kept;
    Kept.LoadFromIni(*Ini);
    EXPECT_EQ(Kept.Copies(), 3);
    EXPECT_EQ(Kept.Printer(), QStringLiteral("Harbour office"));
    EXPECT_EQ(Kept.Paper()->Size(), papA4);
}

TEST(PrintForm, WithoutPrintersNoWindow)
{
    SetPrinters(nullptr);
    TPrintForm Form;
    TMailProperties P;
    EXPECT_FALSE(Form.Prepare(&P));
    EXPECT_TRUE(Form.TempFileName().isEmpty());
}

// A printed page is the preview's page and nothing more: no frame around
// the box the message fills. Its header and footer lie inside the margins
// set in "Page setup", as the message does, which keeps clear of them.
TEST_F(TPrinterFixture, APrintedPageHasNoFrameAndItsHeaderAndFooterInsideTheMargins)
{
    TDemoJob Demo(1);
    QTemporaryDir Out;
    TPrintForm Form;
    Form.Printer().setOutputFormat(QPrinter::PdfFormat);
    Form.resize(1000, 700);
    Form.show();
    ASSERT_TRUE(Form.Prepare(Demo.Job.P.get()));
    const QList<double> Set{15, 30, 12.5, 25};
    PageSetup(*Form.PrintSettingsFrame, Set, QDialogButtonBox::Ok);
    ASSERT_EQ(MarginsOf(*Form.Properties()->Paper()), Set);
    const QString Shown = Out.filePath(QStringLiteral("shown.pdf"));
    const QString Printed = Out.filePath(QStringLiteral("printed.pdf"));
    ASSERT_TRUE(QFile::copy(Form.TempFileName(), Shown));
    Form.Printer().setOutputFileName(Printed);
    Form.PrintPreviewFrame->DoPrint(*Form.Properties(), Form.Printer());
    QProcess Check;
    Check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), Printed});
    ASSERT_TRUE(Check.waitForFinished(60000));
    EXPECT_EQ(Check.exitCode(), 0) << Check.readAllStandardOutput().toStdString();

    // The box inside the margins, in points.
    QPdfDocument Doc;
    ASSERT_EQ(Doc.load(Shown), QPdfDocument::Error::None);
    const QSizeF Page = Doc.pagePointSize(0);
    const auto Pt = [](double MM) { return MM * 72 / 25.4; };
    const QRectF Inside(QPointF(Pt(Set[0]), Pt(Set[1])), QPointF(Page.width() - Pt(Set[2]), Page.height() - Pt(Set[3])));
    const QList<TWordBox> Words = WordBoxes(Shown);
    ASSERT_GE(Words.size(), 5);
    // The header is the first line, the footer the last; the message between.
    const TWordBox Header = Words.front();
    const TWordBox Footer = *std::max_element(Words.begin(), Words.end(),
                                               [](const TWordBox& A, const TWordBox& B) { return A.Box.bottom() < B.Box.bottom(); });
    EXPECT_EQ(Header.Text, QStringLiteral("Page"));
    for (const TWordBox& W : Words) EXPECT_TRUE(Inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(W.Box)) << W.Text.toStdString();
    const auto From = WordPlace(Shown, QStringLiteral("From:"));
    ASSERT_GT(From.second, 0.0);
    EXPECT_GT(From.first, Header.Box.bottom());
    for (const TWordBox& W : Words)
        if (W.Box.top() > Header.Box.bottom() && W.Box.bottom() < Footer.Box.top()) EXPECT_LT(W.Box.bottom(), Footer.Box.top());

    // The printed picture: its ink inside the margins, and none where the
    // preview's page has none (a frame would be).
    const int Dpi = 100;
    const QImage P = PageImage(Printed, Dpi), S = PageImage(Shown, Dpi);
    ASSERT_FALSE(P.isNull());
    ASSERT_EQ(P.size(), S.size());
    const QRect InsidePx = QRectF(Inside.topLeft() * Dpi / 72, Inside.bottomRight() * Dpi / 72).toAlignedRect().adjusted(-1, -1, 1, 1);
    const auto Grey = [](const QImage& I, int x, int y) { return I.constScanLine(y)[x]; };
    int Outside = 0, Stray = 0;
    for (int y = 0; y < P.height(); ++y)
        for (int x = 0; x < P.width(); ++x) {
            if (Grey(P, x, y) >= 245) continue;
            if (!InsidePx.contains(x, y)) ++Outside;
            bool Near = false;
            for (int dy = -2; dy <= 2 && !Near; ++dy)
                for (int dx = -2; dx <= 2 && !Near; ++dx)
                    Near = S.valid(x + dx, y + dy) && Grey(S, x + dx, y + dy) < 250;
            if (!Near) ++Stray;
        }
    EXPECT_EQ(Outside, 0);
    EXPECT_EQ(Stray, 0);
}
