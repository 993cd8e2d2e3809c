// The program's window as the program puts it together: the preview panel,
// the help menu and printing plugged into the main window's hooks, a message
// of the demo archive shown in the preview.
#include "tests/ui/Desktop/DesktopProjectTest.h"
#include "tests/ui/UITestSupport.h"
#include "tests/ui/FakeLauncher.h"
#include "App/WendloreStartup.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/Wizard/WizardExec.h"
#include "Converter/Core/dmProject.h"
#include "Common/StopSignals.h"
#include "Converter/Mail/dmOLM.h"
#include "ui/Browse/frMailBrowse.h"
#include "ui/Desktop/DesktopStartup.h"
#include "ui/Help/GTLanguageList.h"
#include "ui/Help/dmHelp.h"
#include "ui/Help/fmStart.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMBrowse.h"
#include "ui/Main/OLMMain.h"
#include "ui/Preview/frOLMInfo.h"
#include "ui/Wizard/ButtonEdit.h"
#include "ui/Wizard/xWizard.h"
#include "ui/Browse/FileViewTree.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QMenuBar>
#include "ui/Forms/VantreckToolbar.h"
#include "tests/TestDefinitionCheck.h"
#include "TestPaths.h"
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));

QStringList MenuTexts(QMenu* Menu)
{
    QStringList Out;
    for (QAction* A : Menu->actions())
        if (!A->isSeparator()) Out << A->text();
    return Out;
}

} // namespace

TEST(Desktop, WindowShowsTheDemoMessageInItsPreviewWithHelpAndPrinting)
{
    QTemporaryDir Config;
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    RegisterStartup();
    ProductId() = QStringLiteral("RavelinWendlore");
    auto Project = TProjectData::Create<TWendloreProjectData>();
    InstallDesktop();
    const TDesktopHooks& H = DesktopHooks();
    ASSERT_TRUE(H.CreateInfoFrame && H.ShowInInfoFrame && H.BuildHelpMenu && H.ShowPrintForm && H.ShowOptionsDialog
                && H.CreateStartForm);
    {
        TOLMMainForm Form;
        Form.resize(1200, 800);
        Form.show();
        auto* Info = dynamic_cast<TOLMMailInfoFrame*>(Form.InfoFrame());
        ASSERT_TRUE(Info) << "the preview panel is in the window";

        QTreeWidgetItem* Inbox = nullptr;
        Form.OpenArchive(kDemo);
        for (QTreeWidgetItemIterator It(Form.Tree()); *It; ++It)
            if ((*It)->text(0) == QLatin1String("Inbox")) Inbox = *It;
        ASSERT_TRUE(Inbox);
        Form.Tree()->setCurrentItem(Inbox);
        auto* Frame = dynamic_cast<TOLMBrowseFrame*>(Form.BrowseFrame());
        ASSERT_TRUE(Frame);
        IMailMessagePtr Msg = Frame->GetMessage(1);
        ASSERT_TRUE(Msg);
        Form.ShowMessage(Msg);
        // The page loads in the browser engine; its header card is ours.
        QTRY_VERIFY_WITH_TIMEOUT(Info->grab().width() > 0, 5000);
        QTest::qWait(1500);
        const QString Subject = Msg->Subject();
        bool Seen = false;
        for (QWidget* W : Info->findChildren<QWidget*>())
            for (const char* Name : {"plainText", "text"})
                if (W->property(Name).toString().contains(Subject)) Seen = true;
        EXPECT_TRUE(Seen) << Subject.toStdString();

        // The help menu of the window holds the help module's items.
        QStringList Menus;
        for (QAction* A : Form.menuBar()->actions())
            if (A->menu()) Menus << A->menu()->title() + QLatin1Char(':') + MenuTexts(A->menu()).join(QLatin1Char('|'));
        EXPECT_TRUE(Menus.join(QLatin1Char(' ')).contains(QLatin1String("About"))) << Menus.join(QLatin1Char('\n')).toStdString();

        if (const QByteArray Shot = qgetenv("WENDLORE_SCREENSHOT"); !Shot.isEmpty()) Form.grab().save(QString::fromLocal8Bit(Shot));
    }
    Project.reset();
}

namespace {

class DesktopWindowTest : public TDesktopProjectTest {
protected:
    // While it lives, command-line runs show the real wizard, as on a display.
    struct TWizardOnDisplay {
        std::function<bool()> Shows = CmdLineProject().CanShowDialogs;
        TWizardOnDisplay()
        {
            InstallCmdLineWizard();
            CmdLineProject().CanShowDialogs = [] { return true; };
        }
        ~TWizardOnDisplay() { CmdLineProject().CanShowDialogs = Shows; }
    };
    static QMenu* MenuOf(QMainWindow& Form, int Index) { return Form.menuBar()->actions().value(Index)->menu(); }
    static QStringList Titles(QMainWindow& Form)
    {
        QStringList Out;
        for (QAction* A : Form.menuBar()->actions()) Out << A->text();
        return Out;
    }
    static QStringList Visible(QMenu* Menu)
    {
        QStringList Out;
        for (QAction* A : Menu->actions())
            if (!A->isSeparator() && A->isVisible()) Out << A->text() + (A->isChecked() ? QStringLiteral(" *") : QString());
        return Out;
    }
};

} // namespace

// Step 1 of the start card, "Open an OLM file", opens the window's dialog
// for an archive.
TEST_F(DesktopWindowTest, StartCardStepOneOpensTheArchiveDialog)
{
    TOLMMainForm Form;
    Form.show();
    ASSERT_TRUE(DesktopHooks().CreateStartForm);
    QPointer<TCustomStartForm> Card = qobject_cast<TCustomStartForm*>(DesktopHooks().CreateStartForm(&Form));
    ASSERT_TRUE(Card);
    ASSERT_TRUE(Card->OnOpenFile);
    bool FileDialog = false;
    WhenModal([&FileDialog](QWidget* D) {
        FileDialog = qobject_cast<QFileDialog*>(D) != nullptr;
        if (auto* Dlg = qobject_cast<QDialog*>(D)) Dlg->reject();
    });
    QTest::mouseClick(Card->img1, Qt::LeftButton, {}, Card->OpenFileStep().center());
    EXPECT_TRUE(FileDialog);
    QTest::qWait(0);
    EXPECT_TRUE(Card.isNull() || !Card->isVisible());
}

// The shipped German catalogue, chosen in the Language menu, turns the
// window, its lists, the preview and the help menu into German; the choice is
// kept and the next window starts in it.
TEST_F(DesktopWindowTest, LanguageMenuTurnsTheWindowGermanAndTheChoiceIsKept)
{
    TDataModuleHelp* Help = DataModuleHelp();
    ASSERT_TRUE(Help);
    {
        TOLMMainForm Form;
        Form.show();
        EXPECT_EQ(Titles(Form), (QStringList{"&File", "&Process", "&Help"}));
        ASSERT_TRUE(Help->miLang->menuAction()->isVisible()) << "a catalogue besides English is built in";
        EXPECT_EQ(Visible(Help->miLang), (QStringList{"English / en *", "German / de"}));
        QAction* German = Help->miLang->findChild<QAction*>(QStringLiteral("mide"));
        ASSERT_TRUE(German);
        German->trigger();
        EXPECT_EQ(CurrentLanguage(), QStringLiteral("de"));

        EXPECT_EQ(Titles(Form), (QStringList{"&Datei", "&Verarbeiten", "&Hilfe"}));
        EXPECT_EQ(Visible(MenuOf(Form, 0)),
                  (QStringList{"OLM-Datei öffnen...", "Favorit hinzufügen", "&Aktualisieren", "&Optionen", "&Beenden"}));
        EXPECT_EQ(Visible(MenuOf(Form, 2)), (QStringList{"Sprache", "Kontakt", "Website", "Befehlszeilenparameter", "Über"}));
        EXPECT_EQ(Visible(Help->miLang), (QStringList{"Englisch / en", "Deutsch / de *"}));
        QStringList Toolbar;
        for (QAction* A : Form.ConvertToolbar()->actions()) Toolbar << A->text();
        for (const char* T : {"Datei hinzufügen", "Drucken", "Filter"}) EXPECT_TRUE(Toolbar.contains(QString::fromUtf8(T))) << T;
        EXPECT_EQ(Form.FilterBox()->itemText(0), QStringLiteral("Alle Dateien (*.*)"));
        EXPECT_EQ(Form.Pages()->tabText(1), QStringLiteral("Kontakte"));
        auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form.BrowseFrame());
        ASSERT_TRUE(Frame);
        EXPECT_EQ(Frame->tiCheckAll->text(), QStringLiteral("Alle markieren"));
        EXPECT_EQ(Frame->SearchBox()->placeholderText(), QStringLiteral("Suchen..."));
        auto* Info = dynamic_cast<TMailInfoFrame*>(Form.InfoFrame());
        ASSERT_TRUE(Info);
        EXPECT_EQ(Info->pgMail->tabText(2), QStringLiteral("Kopfzeilen"));
        EXPECT_TRUE(Info->HeaderHTML->toPlainText().contains(QStringLiteral("Keine Nachricht zum Anzeigen")));
        Form.close();
    }
    // A new start: the saved language comes back before the window shows.
    UseLanguage(QStringLiteral("en"));
    Project->DesktopIni()->Reload();
    {
        TOLMMainForm Form;
        EXPECT_EQ(CurrentLanguage(), QStringLiteral("de"));
        EXPECT_EQ(Titles(Form), (QStringList{"&Datei", "&Verarbeiten", "&Hilfe"}));
        EXPECT_EQ(Visible(Help->miLang), (QStringList{"Englisch / en", "Deutsch / de *"}));
        // And back to English through the menu.
        Help->miLang->findChild<QAction*>(QStringLiteral("mien"))->trigger();
        EXPECT_EQ(Titles(Form), (QStringList{"&File", "&Process", "&Help"}));
        EXPECT_EQ(Form.FilterBox()->itemText(0), QStringLiteral("All files (*.*)"));
    }
}

// A start card that shows while the language is switched turns with the
// window, its picture too; it stayed English.
TEST_F(DesktopWindowTest, AnOpenStartCardTurnsGermanWithTheWindow)
{
    TDataModuleHelp* Help = DataModuleHelp();
    ASSERT_TRUE(Help);
    TOLMMainForm Form;
    Form.show();
    QPointer<TCustomStartForm> Card = qobject_cast<TCustomStartForm*>(DesktopHooks().CreateStartForm(&Form));
    ASSERT_TRUE(Card);
    EXPECT_EQ(Card->lblHowTo->text(), QStringLiteral("HOW TO START"));
    const QImage English = Card->img1->pixmap().toImage();
    for (const char* Code : {"mide", "mien"}) {
        QAction* Language = Help->miLang->findChild<QAction*>(QLatin1String(Code));
        ASSERT_TRUE(Language);
        Language->trigger();
        ASSERT_TRUE(Card);
        const bool German = CurrentLanguage() == QLatin1String("de");
        EXPECT_EQ(Card->lblHowTo->text(), German ? QStringLiteral("SO FANGEN SIE AN") : QStringLiteral("HOW TO START"));
        EXPECT_EQ(Card->lblDontShow->text(),
                  German ? QStringLiteral("Beim nächsten Mal nicht anzeigen") : QStringLiteral("Don't show next time"));
        EXPECT_EQ(Card->img1->pixmap().toImage() == English, !German);
    }
    if (Card) Card->close();
}

// The layout toolbar of the preview puts it below the lists and back; the
// place and the size are kept for the next start.
TEST_F(DesktopWindowTest, PreviewGoesBelowTheListsAndStaysThere)
{
    int Height = 0;
    {
        TOLMMainForm Form;
        Form.show();
        auto* Bar = dynamic_cast<TInfoLayoutToolbarFrame*>(Form.InfoLayoutToolbar());
        ASSERT_TRUE(Bar) << "the layout toolbar is docked in the preview";
        EXPECT_TRUE(Bar->isVisibleTo(&Form));
        EXPECT_EQ(Form.InfoLayout(), ilRight);
        EXPECT_EQ(Form.InfoSplitter()->orientation(), Qt::Horizontal);
        EXPECT_TRUE(Bar->miLayoutRight->isChecked());

        QTest::mouseClick(Bar->miLayoutBottom, Qt::LeftButton);
        EXPECT_EQ(Form.InfoLayout(), ilBottom);
        EXPECT_EQ(Form.InfoSplitter()->orientation(), Qt::Vertical);
        EXPECT_TRUE(Bar->miLayoutBottom->isChecked());
        // A third of the screen's height, as far as the window has room.
        const int Third = Form.screen()->size().height() / 3;
        Height = Form.InfoPanel()->height();
        EXPECT_NEAR(Height, std::min(Third, Form.InfoSplitter()->height() - 50), 8);
        Form.close();
    }
    Project->DesktopIni()->Reload();
    ASSERT_TRUE(Project->DesktopIni()->OpenKey(QStringLiteral("\\Desktop"), false));
    EXPECT_EQ(Project->DesktopIni()->ReadString(QStringLiteral("InfoAlign"), QString()), QStringLiteral("bottom"));
    {
        TOLMMainForm Form;
        Form.show();
        EXPECT_EQ(Form.InfoLayout(), ilBottom);
        EXPECT_EQ(Form.InfoSplitter()->orientation(), Qt::Vertical);
        EXPECT_EQ(Form.InfoLayoutToolbar()->property("Layout").toInt(), int(ilBottom));
        EXPECT_NEAR(Form.InfoPanel()->height(), Height, 8);
        auto* Bar = dynamic_cast<TInfoLayoutToolbarFrame*>(Form.InfoLayoutToolbar());
        QTest::mouseClick(Bar->miLayoutRight, Qt::LeftButton);
        EXPECT_EQ(Form.InfoSplitter()->orientation(), Qt::Horizontal);
    }
}

// Ctrl with the wheel over the preview zooms it; the zoom is kept for the
// next start, as the lists' size is (in points, also when it was never
// changed: the tree's first font is in pixels).
TEST_F(DesktopWindowTest, ThePreviewsZoomIsKeptForTheNextStart)
{
    {
        TOLMMainForm Form;
        Form.resize(1200, 800);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        auto* Info = dynamic_cast<TMailInfoFrame*>(Form.InfoFrame());
        ASSERT_TRUE(Info);
        EXPECT_EQ(Info->Zoom(), 100);
        QWidget* Over = Info->BodyHTML;
        const QPoint Middle = Over->rect().center();
        if (QWidget* Child = Over->childAt(Middle)) Over = Child;
        for (int i = 0; i < 2; ++i) {
            const QPointF At = Over->mapFrom(Info->BodyHTML, Middle);
            QWheelEvent E(At, Over->mapToGlobal(At), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
            QApplication::sendEvent(Over, &E);
        }
        EXPECT_EQ(Info->Zoom(), 120);
        Form.close();
    }
    Project->DesktopIni()->Reload();
    ASSERT_TRUE(Project->DesktopIni()->OpenKey(QStringLiteral("\\Desktop"), false));
    EXPECT_EQ(Project->DesktopIni()->ReadInteger(QStringLiteral("PreviewZoom"), 0), 120);
    EXPECT_EQ(Project->DesktopIni()->ReadInteger(QStringLiteral("FontSize"), 0), 10);
    {
        TOLMMainForm Form;
        Form.show();
        QApplication::processEvents();
        auto* Info = dynamic_cast<TMailInfoFrame*>(Form.InfoFrame());
        ASSERT_TRUE(Info);
        EXPECT_EQ(Info->Zoom(), 120);
        EXPECT_NEAR(Info->BodyHTML->property("zoomFactor").toDouble(), 1.2, 0.001);
        // The lists' size saved unzoomed leaves the tree as it first was.
        EXPECT_EQ(Form.ZoomBar()->value(), 100);
    }
}

// The web links of the window (the status bar's "E-mail" and "Facebook",
// Help > Web Site), clicked: where nothing on the desktop opens them, the
// user is told the address.
TEST_F(DesktopWindowTest, WebLinksNothingOpensAreNamedToTheUser)
{
    static QStringList Told;
    Told.clear();
    DesktopHooks().ShowMessage = [](const QString& Text, TMsgDlgType) { Told << Text; };
    const auto Restore = qScopeGuard([] { DesktopHooks().ShowMessage = nullptr; });
    TOLMMainForm Form;
    Form.resize(1200, 800);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    const auto ClickButton = [&Form](const char* Name) {
        return [&Form, Name] {
            auto* B = Form.findChild<QToolButton*>(QLatin1String(Name));
            ASSERT_TRUE(B && B->isVisible()) << Name;
            QTest::mouseClick(B, Qt::LeftButton);
        };
    };
    const auto HelpWebSite = [&Form] {
        QMenu* Help = MenuOf(Form, 2);
        ASSERT_TRUE(Help);
        QTest::mouseClick(Form.menuBar(), Qt::LeftButton, {}, Form.menuBar()->actionGeometry(Help->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([Help] { return Help->isVisible(); }, 5000));
        QAction* Site = nullptr;
        for (QAction* A : Help->actions())
            if (A->text() == QLatin1String("Web Site")) Site = A;
        ASSERT_TRUE(Site);
        QTest::mouseClick(Help, Qt::LeftButton, {}, Help->actionGeometry(Site).center());
    };
    const struct {
        const char* Link;
        std::function<void()> Click;
        QString Address;
    } Links[] = {
        {"E-mail", ClickButton("miSocialEMail"), TDataModuleHelp::SocialURL(TDataModuleHelp::slEMail)},
        {"Facebook", ClickButton("miSocialFacebook"), TDataModuleHelp::SocialURL(TDataModuleHelp::slFacebook)},
        {"Web Site", HelpWebSite, TDataModuleHelp::WebSiteURL()},
    };
    for (const auto& L : Links) {
        SCOPED_TRACE(L.Link);
        ExpectToldOnlyWhenNothingOpens(L.Click, [] { return Told; }, L.Address, L.Address);
    }
}

// A calendar item without a description, clicked in its list, shows its
// card over the body's sheet, not over the empty "Headers" sheet.
TEST_F(DesktopWindowTest, ACalendarItemWithoutABodyOpensOnTheBodysSheet)
{
    TOLMMainForm Form;
    Form.resize(1200, 800);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.OpenArchive(kDemo);
    QTreeWidgetItem* Calendar = nullptr;
    for (QTreeWidgetItemIterator It(Form.Tree()); *It; ++It)
        if ((*It)->text(0) == QLatin1String("Calendar")) Calendar = *It;
    ASSERT_TRUE(Calendar);
    Form.Tree()->scrollToItem(Calendar);
    QTest::mouseClick(Form.Tree()->viewport(), Qt::LeftButton, {}, Form.Tree()->visualItemRect(Calendar).center());
    ASSERT_EQ(Form.Tree()->currentItem(), Calendar);
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form.BrowseFrame());
    ASSERT_TRUE(Frame);
    TFileViewTree* View = Frame->View();
    auto* Info = dynamic_cast<TMailInfoFrame*>(Form.InfoFrame());
    ASSERT_TRUE(Info);
    // Each item of the demo's calendar has no description.
    for (const char* Summary : {"Harbour committee", "Lantern inspection"}) {
        SCOPED_TRACE(Summary);
        PFileViewData Row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (PFileViewData N : View->Nodes())
                if (N->RecNo > 0 && Frame->Store()->IsLoaded(N->RecNo))
                    if (const IMailMessagePtr Item = Frame->GetMessage(N->RecNo); Item && Item->Subject() == QLatin1String(Summary))
                        Row = N;
            return Row != nullptr;
        }, 30000));
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(View->IndexOf(Row, View->MainColumn())).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Info->Msg() && Info->Msg()->Subject() == QLatin1String(Summary); }, 10000));
        EXPECT_EQ(Info->pgMail->currentWidget(), Info->tsHTML);
        EXPECT_TRUE(Info->HeaderHTML->toPlainText().contains(QStringLiteral("Location"))) << Info->HeaderHTML->toPlainText().toStdString();
        // Nothing to show on the other sheets; no empty attendees' line.
        EXPECT_FALSE(Info->pgMail->isTabEnabled(Info->pgMail->indexOf(Info->tsText)));
        EXPECT_FALSE(Info->pgMail->isTabEnabled(Info->pgMail->indexOf(Info->tsHeaders)));
        EXPECT_EQ(Info->HeaderHTML->toPlainText().contains(QStringLiteral("To:")), QLatin1String(Summary) == QLatin1String("Harbour committee"));
    }
}

// "-combine" with "-wizard": the wizard's pages write a file per item, so
// the run joins nothing, and its log says that joining is off.
TEST_F(DesktopWindowTest, AWizardRunGivenCombineSaysInItsLogThatJoiningIsOff)
{
    QTemporaryDir Out;
    const TWizardOnDisplay Display;
    WhenModal([](QWidget* Dialog) {
        if (auto* Wizard = qobject_cast<TCustomWizard*>(Dialog)) Wizard->Button(wbStart)->click();
    });
    const QString Log = Out.filePath(QStringLiteral("run.log"));
    const QString Folder = Out.filePath(QStringLiteral("out")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(Folder));
    QString Error;
    ASSERT_TRUE(RunCommandLine(JoinCommandLine({QStringLiteral("wendlore"), QStringLiteral("root"), Folder, QStringLiteral("-olm"),
                                                kDemo, QStringLiteral("-wizard"), QStringLiteral("TEXT"), QStringLiteral("-combine"),
                                                QStringLiteral("-log"), Log}),
                               Error))
        << Error.toStdString();
    QFile F(Log);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    EXPECT_TRUE(Text.contains(QStringLiteral("Joining is off"))) << Text.toStdString();
    EXPECT_EQ(CmdLineRunState(), 9) << "done, with a warning";
    int Written = 0;
    for (QDirIterator It(Folder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories); It.hasNext(); It.next())
        ++Written;
    EXPECT_GT(Written, 5) << Text.toStdString();
}

// "-wizard PST" and a folder typed in the folder box that is not there yet:
// the store goes into that folder, named after the archive; it was
// written as a store file of the folder's name, without ".pst".
TEST_F(DesktopWindowTest, AWizardStoreRunPutsTheStoreIntoTheTypedFolder)
{
    QTemporaryDir Out;
    const TWizardOnDisplay Display;
    const QString Typed = Out.filePath(QStringLiteral("out/pst1"));
    WhenModal([&Typed](QWidget* Dialog) {
        auto* Wizard = qobject_cast<TCustomWizard*>(Dialog);
        if (!Wizard) return;
        if (auto* Edit = Dialog->findChild<TButtonEdit*>(QStringLiteral("edFolder"))) {
            Edit->Edit()->selectAll();
            QTest::keyClicks(Edit->Edit(), Typed);
        }
        Wizard->Button(wbStart)->click();
    });
    const QString Log = Out.filePath(QStringLiteral("run.log"));
    QString Error;
    ASSERT_TRUE(RunCommandLine(JoinCommandLine({QStringLiteral("wendlore"), QStringLiteral("root"), Out.path() + QLatin1Char('/'),
                                                QStringLiteral("-olm"), kDemo, QStringLiteral("-wizard"), QStringLiteral("PST"),
                                                QStringLiteral("-log"), Log}),
                               Error))
        << Error.toStdString();
    QFile F(Log);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    ASSERT_TRUE(QFileInfo(Typed).isDir()) << Text.toStdString();
    const QFileInfoList Stores = QDir(Typed).entryInfoList({QStringLiteral("*.pst")}, QDir::Files);
    ASSERT_EQ(Stores.size(), 1) << Text.toStdString();
    EXPECT_GT(Stores[0].size(), 0);
    // Done; the address book's contacts are no items of a store (skipped, 9).
    EXPECT_TRUE(CmdLineRunState() == 0 || CmdLineRunState() == 9) << CmdLineRunState() << Text.toStdString();
}

// Ctrl+C or SIGTERM while the wizard of a command-line run waits for its
// Start: the wizard closes, and the run ends as a cancelled one before its
// first item (state 4), both logs saying so. It used to wait for the user.
TEST_F(DesktopWindowTest, AStopSignalClosesTheWizardAndTheRunEndsCancelled)
{
    QTemporaryDir Out;
    const TWizardOnDisplay Display;
    TStopSignals Stops;
    bool Shown = false;
    WhenModal([&](QWidget* Dialog) {
        auto* Wizard = qobject_cast<TCustomWizard*>(Dialog);
        if (!Wizard) return;
        Shown = true;
        ::kill(::getpid(), SIGINT);
        // Should nothing close it, the test ends all the same.
        QTimer::singleShot(60000, Wizard, [Wizard] { Wizard->reject(); });
    });
    const QString Log = Out.filePath(QStringLiteral("run.log")), Xml = Out.filePath(QStringLiteral("run.xml"));
    const QString Folder = Out.filePath(QStringLiteral("out")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(Folder));
    QString Error;
    QElapsedTimer Took;
    Took.start();
    ASSERT_TRUE(RunCommandLine(JoinCommandLine({QStringLiteral("wendlore"), QStringLiteral("root"), Folder, QStringLiteral("-olm"),
                                                kDemo, QStringLiteral("-wizard"), QStringLiteral("TEXT"), QStringLiteral("-log"), Log,
                                                QStringLiteral("-xmllog"), Xml}),
                               Error))
        << Error.toStdString();
    EXPECT_TRUE(Shown);
    EXPECT_LT(Took.elapsed(), 60000) << "the wizard waited for the user";
    EXPECT_EQ(CmdLineRunState(), 4);
    EXPECT_EQ(Error, QStringLiteral("The run was cancelled by SIGINT"));
    QFile Text(Log), Listed(Xml);
    ASSERT_TRUE(Text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Text.readAll().contains("The run was cancelled by SIGINT"));
    ASSERT_TRUE(Listed.open(QIODevice::ReadOnly));
    const QByteArray Entries = Listed.readAll();
    EXPECT_TRUE(Entries.contains("result=\"cancel\"")) << Entries.left(400).toStdString();
    EXPECT_FALSE(Entries.contains("result=\"success\""));
    EXPECT_TRUE(QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}
