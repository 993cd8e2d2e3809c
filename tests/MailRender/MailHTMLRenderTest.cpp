// HTML documents of messages opened in the browser engine: the pictures they
// show load, whether saved beside the document or carried in it, and nothing
// of the sender's runs, even with scripts on.
#include "MailHTMLFakes.h"
#include "OlmFixtures.h"

#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailHTMLTask.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <unistd.h>

using namespace MailHTMLFakes;

namespace {

// The page's pictures ("source=loaded" per line), its title, and what
// Script (run in a world of its own once it is loaded) answers.
struct TRendered {
    bool Loaded = false;
    QStringList Images;
    QString Title;
    QVariant Answer;
};

// Scripts: as the user's browser opens the file, with scripts on.
TRendered Render(const QString& FileName, bool Scripts = false, const QString& Script = QString())
{
    QWebEngineProfile Profile;
    QWebEnginePage Page(&Profile);
    Page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, Scripts);
    TRendered R;
    QEventLoop Loop;
    QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
    QObject::connect(&Page, &QWebEnginePage::loadFinished, &Loop, [&](bool Ok) {
        R.Loaded = Ok;
        Loop.quit();
    });
    Page.load(QUrl::fromLocalFile(FileName));
    Loop.exec();
    // The checks run in a world of their own: the page's scripts stay off.
    const auto Run = [&](const QString& Code) {
        QVariant Answer;
        Page.runJavaScript(Code, QWebEngineScript::ApplicationWorld, [&](const QVariant& V) {
            Answer = V;
            Loop.quit();
        });
        Loop.exec();
        return Answer;
    };
    R.Images = Run(QStringLiteral("Array.from(document.images).map(i => (i.getAttribute('src') || '').slice(0, 40) + '='"
                                  " + (i.complete && i.naturalWidth > 0)).join('\\n')"))
                   .toString()
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!Script.isEmpty()) R.Answer = Run(Script);
    R.Title = Page.title();
    return R;
}

class MailHTMLRenderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        RegisterCleverMailMsg();
        RegisterFileMailMsg();
        P.SetConvertType(mctHTML);
        P.SetFileNameTemplate(QStringLiteral("[subject]"));
        P.SetAttach({aotInfo, aotEmbedImages});
        if (GetParam()) P.SetFormatOptions({fotHTMLEmbedImages});
    }
    QTemporaryDir Dir;
    TMailProperties P;
};

} // namespace

TEST_P(MailHTMLRenderTest, PicturesShowAndNothingRuns)
{
    QFile F(OlmFixture(QStringLiteral("attachments.eml")));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const IMailMessagePtr Msg = CreateEMLMailFromStream(&F);
    ASSERT_NE(Msg, nullptr);
    // A second message whose body tries to run a script in every way a
    // message can: none of them may change the page.
    auto Hostile = std::make_shared<TFakeMessage>();
    Hostile->FSubject = QStringLiteral("Scripts");
    Hostile->FHTML = QStringLiteral("<script>document.title='ran'</script><img src=nowhere onerror=\"document.title='ran'\">"
                                    "<body onload=\"document.title='ran'\"><a href=\"javascript:document.title='ran'\">x</a>");
    ASSERT_TRUE(RunTask<TMailHTMLTask>(P, {Msg, Hostile}, Dir.path() + QLatin1Char('/')));

    const TRendered Pictures = Render(Dir.filePath(QStringLiteral("Pictures and papers.html")));
    ASSERT_TRUE(Pictures.Loaded);
    // The picture of the body and the three pages of the TIFF.
    ASSERT_EQ(Pictures.Images.size(), 4) << Pictures.Images.join(QLatin1Char(' ')).toStdString();
    for (const QString& I : Pictures.Images) {
        EXPECT_TRUE(I.endsWith(QLatin1String("=true"))) << I.toStdString();
        EXPECT_EQ(I.startsWith(QLatin1String("data:")), GetParam()) << I.toStdString();
    }

    const TRendered Scripts = Render(Dir.filePath(QStringLiteral("Scripts.html")), true);
    ASSERT_TRUE(Scripts.Loaded);
    EXPECT_NE(Scripts.Title, QStringLiteral("ran"));
}

INSTANTIATE_TEST_SUITE_P(SavedOrCarried, MailHTMLRenderTest, ::testing::Bool());

// A body wider than the page (a table of fixed width) scrolls in the
// browser with every built-in style: none hides what overflows the body's
// box, which the style keeps to the paper's width.
TEST(MailHTMLRender, AWideBodyScrollsInEveryBuiltInStyle)
{
    RegisterCleverMailMsg();
    for (const char* Style : {"MAILCSS1", "MAILCSS2", "MAILCSS3", "MAILCSS4"}) {
        QTemporaryDir Dir;
        TMailProperties P;
        P.SetConvertType(mctHTML);
        P.SetFileNameTemplate(QStringLiteral("[subject]"));
        P.SetCSSStyleName(QString::fromLatin1(Style));
        auto Wide = std::make_shared<TFakeMessage>();
        Wide->FSubject = QStringLiteral("Wide");
        Wide->FHTML = QStringLiteral("<table width=\"1800\"><tr><td>Berth A01</td><td align=right>Berth A02</td></tr></table>");
        ASSERT_TRUE(RunTask<TMailHTMLTask>(P, {Wide}, Dir.path() + QLatin1Char('/')));
        const TRendered R = Render(Dir.filePath(QStringLiteral("Wide.html")), false,
                                   QStringLiteral("(function(){var b=document.getElementById('msg_body'),s=getComputedStyle(b);"
                                                  "return [s.overflowX, b.scrollWidth > b.clientWidth + 500];})()"));
        ASSERT_TRUE(R.Loaded) << Style;
        const QVariantList A = R.Answer.toList();
        ASSERT_EQ(A.size(), 2) << Style;
        EXPECT_TRUE(A[0].toString() == QLatin1String("auto") || A[0].toString() == QLatin1String("scroll"))
            << Style << ": " << A[0].toString().toStdString();
        EXPECT_TRUE(A[1].toBool()) << Style;
    }
}

// Under the address sanitizer: the browser engine's own allocations mismatch
// their deletes and outlive the process; ours are still watched.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libfontconfig\n";
}

int main(int argc, char** argv)
{
    // The browser engine's sandbox does not start for root; headless without a display.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
