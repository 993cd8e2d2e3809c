// The help menu, the interface languages, the start card and the about box.
#include "Common/MessageBusIntf.h"
#include "Common/xFileUtil.h"
#include "Common/xUtils.h"
#include "Converter/Core/dmProject.h"
#include "ui/Help/GTLanguageList.h"
#include "ui/Help/GTLanguagesEx.h"
#include "ui/Help/UniAbout.h"
#include "ui/Help/dmHelp.h"
#include "ui/Help/fmStart.h"
#include "tests/TestDefinitionCheck.h"
#include "tests/ui/FakeLauncher.h"
#include "TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A project with its own settings folder, and a locale folder of our own.
class HelpTest : public ::testing::Test {
protected:
    // The order matters: the settings folder and the product id are in place before the project is
    // created, so its settings go to the temporary folder. The product id also names the help
    // files beside the program and ends the web address.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        InitProjectResources();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
        ProductId() = QStringLiteral("RavelinWendloreHelpTest");
        ProjectName() = QStringLiteral("Wendlore");
        Project = TProjectData::Create<TProjectData>();
        SavedFolder = LocaleFolder();
        // The slash at the end is needed, since file names are appended to the folder as they are.
        LocaleFolder() = Dir.filePath(QStringLiteral("locale/"));
        QDir().mkpath(LocaleFolder());
    }
    // English comes back first, then the real locale folder, and only then is the list read again,
    // so later tests see the languages of that folder. Guides placed beside the program are
    // removed because HelpFileName would find them in the next test.
    void TearDown() override
    {
        UseLanguage(QStringLiteral("en"));
        LocaleFolder() = SavedFolder;
        Reload();
        for (const char* Ext : {".pdf", ".chm", ".html"}) QFile::remove(GetExeFolder() + ProductId() + QLatin1String(Ext));
    }
    // Translations installed for Codes: message files that load and translate nothing.
    void Install(const QStringList& Codes)
    {
        // A message file holding no messages: the magic number alone.
        static const char Magic[] = "\x3C\xB8\x64\x18\xCA\xEF\x9C\x95\xCD\x21\x1C\xBF\x60\xA1\xBD\xDD";
        for (const QString& C : Codes) {
            QFile F(LocaleFolder() + QStringLiteral("wendlore_") + C + QStringLiteral(".qm"));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            // The length is given as 16 because the array also holds the closing zero of the
            // literal, which does not belong in the file.
            F.write(Magic, 16);
        }
        Reload();
    }
    // Switching the filter off and on again makes the list read the locale folder anew, whichever
    // way it was set before. Needed after each change to the folder.
    static void Reload()
    {
        TGTLanguageList::GetLanguageList().SetInstalledOnly(false);
        TGTLanguageList::GetLanguageList().SetInstalledOnly(true);
    }
    QTemporaryDir Dir;
    QString SavedFolder;
    // Declared after Dir, so the project is destroyed before the folder that holds its settings is
    // deleted.
    std::unique_ptr<TProjectData> Project;
};

// Counts the messages it receives, whatever they carry.
class TCounter : public IMessageBusClient {
public:
    int Count = 0;
    void Notify(const QString&, const QVariant&) override { ++Count; }
};

// The action texts in menu order, with " *" after a checked one, so that a single comparison
// covers texts, order and the tick.
QStringList Captions(const QMenu* M)
{
    QStringList L;
    for (const QAction* A : M->actions()) L << A->text() + (A->isChecked() ? QStringLiteral(" *") : QString());
    return L;
}

// Does nothing unless the environment variable names a folder for the pictures.
void SaveShot(QWidget& W, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("WENDLORE_SCREENSHOTS");
    if (!Dir.isEmpty()) W.grab().save(Dir + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

} // namespace

TEST(Languages, CodesAndNames)
{
    const TLanguagesEx& L = LanguagesEx();
    EXPECT_EQ(L.GetGNUGetTextID(QStringLiteral("xx")), 0);
    EXPECT_EQ(TLanguagesEx::LanguageName(L.GetGNUGetTextID(QStringLiteral("de"))), QStringLiteral("German"));
    const int Brazil = L.GetGNUGetTextID(QStringLiteral("pt_BR"));
    // 0 stands for an unknown language, so the lookups below would mean nothing with it and the
    // test stops here.
    ASSERT_NE(Brazil, 0);
    EXPECT_EQ(L.GetISO639NameFromID(Brazil), QStringLiteral("pt"));
    EXPECT_EQ(L.GetISO3166NameFromID(Brazil), QStringLiteral("BR"));
    EXPECT_EQ(L.GetGNUGetTextNames(Brazil), QStringLiteral("pt")); // the first code of that locale
    EXPECT_EQ(L.GetGNUGetTextNames(0), QStringLiteral("<unknown>"));
    EXPECT_EQ(L.GetIDFromISO3166Name(QStringLiteral("ZZ")), 0);
}

TEST_F(HelpTest, InstalledLanguagesAndEnglishAreListed)
{
    Install({QStringLiteral("de"), QStringLiteral("fr")});
    TGTLanguageList& List = TGTLanguageList::GetLanguageList();
    // English is listed although no file was installed for it.
    EXPECT_EQ(List.Codes(), (QStringList{"de", "fr", "en"}));
    EXPECT_EQ(List.Names(), (QStringList{"German", "French", "English"}));
    // A regional code with no entry of its own takes the name of its language; an unknown code
    // gives an empty name.
    EXPECT_EQ(List.getName(QStringLiteral("de_AT")), QStringLiteral("German"));
    EXPECT_EQ(List.getName(QStringLiteral("xx")), QString());
    EXPECT_EQ(List.getCode(QStringLiteral("French")), QStringLiteral("fr"));
    List.SetInstalledOnly(false);
    // Without the filter the list no longer depends on the files in the folder, so Swedish is
    // there too.
    EXPECT_EQ(List.Count(), 10);
    EXPECT_EQ(List.getName(QStringLiteral("sv")), QStringLiteral("Swedish"));
}

TEST_F(HelpTest, LanguageSubmenuSwitchesAndTellsTheWindows)
{
    TDataModuleHelp Help;
    // The locale folder is still empty here, which leaves English alone and nothing to choose
    // from.
    Reload();
    Help.FillLangMenu();
    EXPECT_FALSE(Help.miLang->menuAction()->isVisible()); // English alone

    Install({QStringLiteral("de"), QStringLiteral("fr")});
    auto Counter = std::make_shared<TCounter>();
    // Subscribed before UseLanguage switches to German, and the count is still 0 further down: the
    // message comes from choosing a menu item, not from UseLanguage.
    MessageBus()->Subscribe({QStringLiteral("language.change")}, Counter);
    ASSERT_TRUE(UseLanguage(QStringLiteral("de")));
    Help.FillLangMenu();
    EXPECT_TRUE(Help.miLang->menuAction()->isVisible());
    // The menu is in order of name, unlike the list, which has German first. The positions used
    // below rely on this.
    EXPECT_EQ(Captions(Help.miLang), (QStringList{"English / en", "French / fr", "German / de *"}));

    // The language in use again: nothing happens.
    Help.miLang->actions().at(2)->trigger();
    EXPECT_EQ(Counter->Count, 0);
    Help.miLang->actions().at(1)->trigger();
    EXPECT_EQ(CurrentLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(Counter->Count, 1);
    // The tick has moved to French without another call of FillLangMenu.
    EXPECT_EQ(Captions(Help.miLang), (QStringList{"English / en", "French / fr *", "German / de"}));
    MessageBus()->Unsubscribe(Counter);
}

TEST_F(HelpTest, HelpFileThePdfBeforeTheChmAndTheItemOnlyWithOne)
{
    const QString Base = GetExeFolder() + ProductId();
    EXPECT_EQ(HelpFileName(), QString());
    EXPECT_FALSE(TDataModuleHelp().miHelp->isVisible());
    // The .chm is made first, so the .pdf is not preferred merely for being there earlier. Empty
    // files will do, as only their presence counts.
    for (const char* Ext : {".chm", ".pdf"}) {
        QFile F(Base + QLatin1String(Ext));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(HelpFileName(), Base + QStringLiteral(".pdf"));
    EXPECT_TRUE(TDataModuleHelp().miHelp->isVisible());
    QFile::remove(Base + QStringLiteral(".pdf"));
    EXPECT_EQ(HelpFileName(), Base + QStringLiteral(".chm"));
}

TEST_F(HelpTest, MenuItemsReachTheMainWindowsMenu)
{
    TDataModuleHelp Help;
    QMenu Target;
    Help.FillMenu(&Target);
    QStringList Texts;
    // Hidden items are passed over; the Help item is one of them here, because no help file stands
    // beside the program.
    for (const QAction* A : Target.actions())
        if (!A->isSeparator() && A->isVisible()) Texts << A->text();
    EXPECT_EQ(Texts, (QStringList{"Contact Us", "Web Site", "Command Line Params", "About"}));
    EXPECT_EQ(TDataModuleHelp::WebSiteURL(), QStringLiteral("https://www.vantreck.example/RavelinWendloreHelpTest/"));
}

TEST_F(HelpTest, StartCardStaysAwayAfterDontShowUntilTheKeyGoes)
{
    EXPECT_TRUE(TCustomStartForm::ShowAtStart());
    // The form may delete itself when it closes. QPointer turns null then, so the checks below
    // accept a form that is gone as well as one that is hidden.
    QPointer<TCustomStartForm> F = new TCustomStartForm;
    F->show();
    SaveShot(*F, QStringLiteral("start-form"));
    QTest::mouseClick(F->lblDontShow, Qt::LeftButton);
    // Gives the event loop a turn, so that work queued by the click is done before the form is
    // looked at.
    QTest::qWait(0);
    EXPECT_TRUE(F.isNull() || !F->isVisible());
    EXPECT_FALSE(TCustomStartForm::ShowAtStart());
    EXPECT_EQ(TCustomStartForm::ShowIfWanted(nullptr), nullptr);
    // Written to the settings file, not only held in memory.
    Project->DesktopIni()->Reload();
    EXPECT_FALSE(TCustomStartForm::ShowAtStart());
    ASSERT_TRUE(Project->DesktopIni()->OpenKey(QStringLiteral("\\start"), false));
    // Deletes the key opened just above; with it goes the record of the click, and the card is
    // wanted again.
    Project->DesktopIni()->SectionDelete();
    EXPECT_TRUE(TCustomStartForm::ShowAtStart());

    // A key closes it; "Open Help file" does not.
    QPointer<TCustomStartForm> G = new TCustomStartForm;
    G->show();
    QTest::mouseClick(G->Label1, Qt::LeftButton);
    EXPECT_TRUE(G && G->isVisible());
    QTest::keyClick(G, Qt::Key_Space);
    QTest::qWait(0);
    EXPECT_TRUE(G.isNull() || !G->isVisible());
}

// The build makes the user guide beside the program; the start card and
// the Help menu open it, and a link with nowhere to go is not shown.
TEST_F(HelpTest, TheGuideIsBuiltAndTheCardAndTheMenuOpenIt)
{
    const QFileInfo Built(QStringLiteral(WENDLORE_GUIDE));
    ASSERT_TRUE(Built.isFile());
    // The built guide bears the real product id, while this test runs under another one. That is
    // why it is copied below under the name HelpFileName looks for.
    EXPECT_EQ(Built.fileName(), QStringLiteral("RavelinWendlore.html")) << "named by the program's product id";
    QFile Page(Built.filePath());
    ASSERT_TRUE(Page.open(QIODevice::ReadOnly));
    const QString Html = QString::fromUtf8(Page.readAll());
    for (const char* Part : {"<title>Wendlore user guide</title>", "<h2 id=\"getting-started\">", "Open an OLM file",
                             "<table>", "<pre>wendlore root &lt;destination&gt;"})
        EXPECT_TRUE(Html.contains(QLatin1String(Part))) << Part;

    {
        // No guide beside this program: neither link of the card shows.
        TCustomStartForm Card;
        Card.show();
        EXPECT_FALSE(Card.Label1->isVisible());
        EXPECT_FALSE(Card.lbl1->isVisible());
    }
    const QString Guide = GetExeFolder() + ProductId() + QStringLiteral(".html");
    ASSERT_TRUE(QFile::copy(Built.filePath(), Guide));
    EXPECT_EQ(HelpFileName(), Guide);
    // Made before anything is opened, since it puts itself first on PATH. Status 0 means that the
    // guide was opened.
    const TFakeLauncher Launcher(0);
    QPointer<TCustomStartForm> Card = new TCustomStartForm;
    Card->show();
    EXPECT_TRUE(Card->Label1->isVisible());
    EXPECT_FALSE(Card->lbl1->isVisible()) << "the video tutorial has no address";
    QTest::mouseClick(Card->Label1, Qt::LeftButton);
    TDataModuleHelp Help;
    EXPECT_TRUE(Help.miHelp->isVisible());
    Help.miHelp->trigger();
    // The launchers are separate processes, and their notes are complete only once they have
    // ended.
    ASSERT_TRUE(TFakeLauncher::WaitForLaunchers());
    // The same path twice: once from the link on the card and once from the menu item.
    EXPECT_EQ(Launcher.Opened(), (QStringList{Guide, Guide}));
    // If the card has already deleted itself the pointer is null, and this does nothing.
    delete Card;
}

// A desktop where nothing opens the guide (no program for it: the launcher
// says "no method available" and fails): the user is told where it is
// rather than left with a menu item, a key or a link that does nothing.
namespace {
// Global because OpenURLMessageProc is given a plain function. The list keeps growing over all the
// ways; the helper looks only at what was added since its own start.
QStringList GToldLinks;
void RecordLink(const QString& Text)
{
    GToldLinks << Text;
}
} // namespace

TEST_F(HelpTest, AGuideNothingOpensIsNamedToTheUser)
{
    const QString Guide = GetExeFolder() + ProductId() + QStringLiteral(".html");
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDLORE_GUIDE), Guide));
    const TShowMessageProc Saved = OpenURLMessageProc;
    OpenURLMessageProc = RecordLink;
    // The message procedure is shared by the whole program, so it is put back even when an ASSERT
    // leaves the test early.
    const auto Restore = qScopeGuard([Saved] { OpenURLMessageProc = Saved; });
    TDataModuleHelp Help;
    const struct {
        const char* Way;
        std::function<void()> Ask;
    } Ways[] = {
        {"Help > Help", [&Help] { Help.miHelp->trigger(); }},
        {"F1", [&Help] {
             QMenu Menu;
             Help.FillMenu(&Menu);
             QWidget Window;
             // The actions are added to the window itself, so their shortcuts work without the
             // menu being open. The window has to be active before the key is sent.
             Window.addActions(Menu.actions());
             Window.show();
             Window.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
             QTest::keyClick(&Window, Qt::Key_F1);
         }},
        {"the start card's link", [] {
             TCustomStartForm Card;
             Card.show();
             QTest::mouseClick(Card.Label1, Qt::LeftButton);
         }},
    };
    for (const auto& W : Ways) {
        SCOPED_TRACE(W.Way);
        ExpectToldOnlyWhenNothingOpens(W.Ask, [] { return GToldLinks; }, Guide, QUrl::fromLocalFile(Guide).toString());
    }
}

// Step 1 of the card's picture, "Open an OLM file", opens the file dialog
// (the card goes); elsewhere the picture only closes the card.
TEST_F(HelpTest, StepOneOfTheCardOpensAnArchive)
{
    int Opened = 0;
    // The click elsewhere comes first and must leave Opened at 0; the click on the step then
    // brings it to 1.
    for (bool StepOne : {false, true}) {
        QPointer<TCustomStartForm> Card = new TCustomStartForm;
        Card->OnOpenFile = [&Opened] { ++Opened; };
        Card->show();
        const QRect Step = Card->OpenFileStep();
        // The step is given in the coordinates of the picture, which is also what the click below
        // uses.
        ASSERT_TRUE(Card->img1->rect().contains(Step.center()));
        // Two widths to the right of the centre is one and a half widths past the edge of the
        // step.
        const QPoint At = StepOne ? Step.center() : Step.center() + QPoint(2 * Step.width(), 0);
        QTest::mouseClick(Card->img1, Qt::LeftButton, {}, At);
        QTest::qWait(0);
        EXPECT_TRUE(Card.isNull() || !Card->isVisible());
        EXPECT_EQ(Opened, StepOne ? 1 : 0);
        delete Card;
    }
}

// With a compositor the card floats with its shadow on a clear window;
// without one the window is opaque, so nothing of it shows black.
TEST(AboutBox, OpaqueWithoutACompositor)
{
    const std::function<bool()> Saved = TUniAboutDlg::ComposesProc();
    for (bool Composes : {true, false}) {
        // The dialog asks this when it is made, so the answer is set before D is constructed.
        TUniAboutDlg::ComposesProc() = [Composes] { return Composes; };
        TUniAboutDlg D;
        EXPECT_EQ(D.testAttribute(Qt::WA_TranslucentBackground), Composes);
        const QImage Shot = D.grab().toImage();
        // Two opposite corners, each two pixels in from the edge: the last column is width - 1, so
        // width - 3 mirrors 2.
        for (const QPoint& At : {QPoint(2, 2), QPoint(D.width() - 3, D.height() - 3)}) {
            const QRgb Pixel = Shot.pixel(At);
            if (Composes) {
                EXPECT_LT(qAlpha(Pixel), 255) << "the shadow's clear edge";
            } else {
                EXPECT_EQ(qAlpha(Pixel), 255);
                EXPECT_GT(qGray(Pixel), 200) << "light, not black";
            }
        }
    }
    TUniAboutDlg::ComposesProc() = Saved;
}

TEST(AboutBox, ShowsTheVersionAndAnswers)
{
    struct TCase {
        const char* Version;
        const char* Shown;
    };
    // A version of three parts is filled up to four with a zero, one of four stays as it is, and
    // an empty one is shown as a dash.
    for (const TCase& C : {TCase{"0.1.0", "0.1.0.0"}, TCase{"2.3.4.5", "2.3.4.5"}, TCase{"", "-"}}) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(C.Version));
        EXPECT_EQ(TUniAboutDlg::GetFileVersionStr(), QString::fromLatin1(C.Shown));
    }
    // The loop ended with an empty version, so a real one is set before the dialog takes it into
    // its Version field.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    TUniAboutDlg D;
    EXPECT_EQ(D.Version, QStringLiteral("0.1.0.0"));
    D.show();
    SaveShot(D, QStringLiteral("about"));
    QTest::keyClick(&D, Qt::Key_Escape);
    EXPECT_EQ(D.result(), int(TUniAboutDlg::mrClose));

    TUniAboutDlg E;
    bool Asked = false;
    E.OnContactEmail = [&] { Asked = true; };
    E.show();
    QTest::mouseClick(E.btnContact, Qt::LeftButton);
    // The contact button ends the dialog with a result of its own, different from the mrClose that
    // Escape gives.
    EXPECT_EQ(E.result(), int(TUniAboutDlg::mrYes));
}
