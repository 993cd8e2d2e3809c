// Documents laid out ahead in the layout engine: a finished plan gives its
// page back and keeps its results; the document that takes it over gets
// those results, and anything the plan did not run is laid out again, with
// the same answers a document laid out in its turn gets.
#include "HtmlFixtures.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/Pdf/PdfEditor.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Serves "p.png" as a picture PictureHeight pixels high, counting loads.
class TPictures : public IHtmlResourceProvider {
public:
    explicit TPictures(int PictureHeight) : FPicture(SolidPng(40, PictureHeight, QColor(30, 90, 200))) {}
    void LoadResource(const QString& Reference, THtmlResourceKind, const THtmlResourceReply& Reply) override
    {
        ++Loads;
        Reply(Reference == QLatin1String("p.png") ? FPicture : QByteArray());
    }
    int Loads = 0;

private:
    QByteArray FPicture;
};

const QString kHtml = QStringLiteral("<html><body style='margin:0'><p>Ahead</p><img src='p.png'></body></html>");

// Runs the event loop until Done holds, a minute at most.
bool WaitFor(const std::function<bool()>& Done)
{
    QElapsedTimer T;
    T.start();
    while (!Done() && T.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

THtmlPageSetup A4(double Scale = 1.0)
{
    THtmlPageSetup S;
    S.PaperMM = QSizeF(210, 297);
    S.MarginsMM = QMarginsF(10, 10, 10, 10);
    S.Scale = Scale;
    return S;
}

// The plan of a document printed once on A4.
std::function<void(THtmlLayoutPlan&)> PrintPlan(std::shared_ptr<QByteArray> Printed)
{
    return [Printed](THtmlLayoutPlan& Plan) {
        Plan.PrintToPdf(A4(), [Printed](const QByteArray& Pdf) { *Printed = Pdf; });
    };
}

// What a document laid out in its turn answers.
struct TFresh {
    QSize Size;
    int Pages = 0;
    int ShrunkPages = 0;
};

TFresh LayOutFresh(int PictureHeight)
{
    TPictures P(PictureHeight);
    THtmlLayoutDocument D(&P);
    D.Load(kHtml);
    TFresh F;
    F.Size = D.ContentSize(600);
    F.Pages = TPdfEditor(D.PrintToPdf(A4())).PageCount();
    F.ShrunkPages = TPdfEditor(D.PrintToPdf(A4(0.5))).PageCount();
    return F;
}

} // namespace

TEST(LayoutAhead, FinishedPlanFreesItsPageAndIsTakenOver)
{
    const TFresh Fresh = LayOutFresh(1500);
    ASSERT_EQ(Fresh.Pages, 2);
    ASSERT_EQ(Fresh.ShrunkPages, 1);

    int Freed = 0;
    THtmlLayoutDocument::SetOnPageFreed([&Freed] { ++Freed; });
    TPictures AheadPictures(1500);
    auto Printed = std::make_shared<QByteArray>();
    std::unique_ptr<THtmlLayoutAhead> Ahead =
        THtmlLayoutDocument::Anticipate(kHtml, QString(), true, &AheadPictures, PrintPlan(Printed));
    ASSERT_TRUE(Ahead);
    EXPECT_TRUE(Ahead->HoldsPage());

    // Another document's wait is where the freed page is announced.
    TPictures OtherPictures(10);
    THtmlLayoutDocument Other(&OtherPictures);
    Other.Load(QStringLiteral("<p>other</p>"));
    ASSERT_TRUE(WaitFor([&] { return !Ahead->HoldsPage(); }));
    Other.ContentSize(300);
    EXPECT_GE(Freed, 1);
    THtmlLayoutDocument::SetOnPageFreed(nullptr);
    ASSERT_FALSE(Printed->isEmpty());

    TPictures Own(1500);
    THtmlLayoutDocument D(&Own);
    D.Load(kHtml);
    EXPECT_EQ(Own.Loads, 1); // asked again, to compare
    // The planned print is the one made ahead...
    EXPECT_EQ(D.PrintToPdf(A4()), *Printed);
    // ...and what the plan did not run is laid out again, as in its turn.
    EXPECT_EQ(D.ContentSize(600), Fresh.Size);
    EXPECT_EQ(TPdfEditor(D.PrintToPdf(A4(0.5))).PageCount(), Fresh.ShrunkPages);
    EXPECT_EQ(Own.Loads, 2);
}

TEST(LayoutAhead, OtherBytesAreLaidOutAfresh)
{
    const TFresh Fresh = LayOutFresh(40);
    auto Printed = std::make_shared<QByteArray>();
    TPictures AheadPictures(1500); // not what the document's own provider gives
    std::unique_ptr<THtmlLayoutAhead> Ahead =
        THtmlLayoutDocument::Anticipate(kHtml, QString(), true, &AheadPictures, PrintPlan(Printed));
    ASSERT_TRUE(WaitFor([&] { return !Ahead->HoldsPage(); }));

    TPictures Own(40);
    THtmlLayoutDocument D(&Own);
    D.Load(kHtml);
    EXPECT_EQ(D.ContentSize(600), Fresh.Size);
    EXPECT_EQ(TPdfEditor(D.PrintToPdf(A4())).PageCount(), Fresh.Pages);
    EXPECT_NE(D.PrintToPdf(A4()), *Printed);
}

// Run in a process of its own by the test below: documents laid out ahead
// are let go of while they load and print, and the process ends at once.
TEST(LayoutAhead, DISABLED_EndsWhileDocumentsLoadAndPrint)
{
    TPictures Pictures(200);
    QString Html = QStringLiteral("<html><body>");
    for (int i = 0; i < 100; ++i) Html += QStringLiteral("<p>Line %1 of a long document</p><img src='p.png'>").arg(i);
    Html += QStringLiteral("</body></html>");
    // Each document is measured, then printed.
    int Measured = 0;
    const auto Plan = [&Measured](THtmlLayoutPlan& P) {
        P.ContentSize(600, [&Measured](QSize) { ++Measured; });
        P.PrintToPdf(A4(), [](const QByteArray&) {});
    };
    std::vector<std::unique_ptr<THtmlLayoutAhead>> Ahead;
    for (int i = 0; i < 6; ++i)
        Ahead.push_back(THtmlLayoutDocument::Anticipate(Html + QString(i, u' '), QString(), true, &Pictures, Plan));
    // Some print by now, the others still load.
    WaitFor([&] { return Measured >= 2; });
    Ahead.clear();
}

TEST(LayoutAhead, TheProcessEndsCleanlyWithDocumentsLeftMidWay)
{
    // A page deleted under a load or a print could bring the process down
    // at its end: the end waits for the work left on the pages.
    for (int Run = 0; Run < 4; ++Run) {
        SCOPED_TRACE(Run);
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=LayoutAhead.DISABLED_EndsWhileDocumentsLoadAndPrint")});
        // A limit for a hang, not for speed: the machine may be busy.
        ASSERT_TRUE(P.waitForFinished(15 * 60 * 1000));
        const QString Output = QString::fromUtf8(P.readAll());
        EXPECT_EQ(P.exitStatus(), QProcess::NormalExit) << Output.toStdString();
        EXPECT_EQ(P.exitCode(), 0) << Output.toStdString();
        EXPECT_TRUE(Output.contains(QLatin1String("[  PASSED  ] 1 test"))) << Output.toStdString();
    }
}
