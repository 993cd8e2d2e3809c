// The windowed session of the program: how it ends.
#include "Common/xFileUtil.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/Wizard/WizardExec.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "App/WendloreStartup.h"
#include "ui/Desktop/DesktopSession.h"
#include "ui/Desktop/DesktopStartup.h"
#include "ui/Forms/VantreckToolbar.h"
#include "ui/Help/dmHelp.h"
#include "ui/Help/fmStart.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMMain.h"
#include "tests/ui/UITestSupport.h"
#include "TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QTreeWidget>
#include <QPointer>
#include <QMenuBar>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));

// The program as it starts, with its settings in a folder of the test's own.
void StartWithSettingsIn(const QTemporaryDir& Config)
{
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    RegisterStartup();
    ProductId() = QStringLiteral("RavelinWendlore");
}

TOLMMainForm* ShownMainWindow()
{
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* F = qobject_cast<TOLMMainForm*>(W); F && F->isVisible()) return F;
    return nullptr;
}

// Once the session's window shows, closes it the way the user would.
void CloseWhenShown(const std::function<void(TOLMMainForm*)>& Close)
{
    auto* Poll = new QTimer;
    Poll->setInterval(20);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Close] {
        TOLMMainForm* Form = ShownMainWindow();
        if (!Form) return;
        Poll->stop();
        Poll->deleteLater();
        Close(Form);
    });
    Poll->start();
}

// Keeps the news that it lost the focus from a window, until released.
class TNoDeactivation : public QObject {
public:
    explicit TNoDeactivation(QWidget* Window) : FWindow(Window) { Window->installEventFilter(this); }
    ~TNoDeactivation() override { Release(); }
    void Release()
    {
        if (FWindow) FWindow->removeEventFilter(this);
        FWindow = nullptr;
    }
    bool eventFilter(QObject*, QEvent* Event) override { return Event->type() == QEvent::WindowDeactivate; }

private:
    QPointer<QWidget> FWindow;
};

} // namespace

TEST(DesktopSession, ANormalCloseEndsWithExitCodeZero)
{
    QTemporaryDir Config;
    StartWithSettingsIn(Config);
    auto Project = TProjectData::Create<TWendloreProjectData>();
    struct Case {
        const char* How;
        std::function<void(TOLMMainForm*)> Close;
    };
    const Case Cases[] = {
        {"File > Exit",
         [](TOLMMainForm* F) {
             for (QAction* A : F->FileMenu()->actions())
                 if (A->text() == QLatin1String("E&xit")) A->trigger();
         }},
        // The close button and Alt+F4 ask the window to close.
        {"close button", [](TOLMMainForm* F) { F->close(); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.How);
        // What the runner leaves for a start without parameters.
        CmdLineRunState() = 1;
        CloseWhenShown(C.Close);
        EXPECT_EQ(RunMainWindow(), 0);
        EXPECT_EQ(ShownMainWindow(), nullptr);
    }
}

namespace {

QAction* MenuItem(QMenu* Menu, const QString& Text)
{
    for (QAction* A : Menu->actions())
        if (A->text() == Text) return A;
    return nullptr;
}

// The window's File > Options: the log folder is shown, then set to Folder
// (unless empty) and confirmed.
QString SetLogFolder(TOLMMainForm& Form, const QString& Folder)
{
    QString Shown;
    WhenModal([&](QWidget* Dialog) {
        auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("LogPathCmd"));
        if (!Edit) return;
        Shown = Edit->text();
        if (!Folder.isEmpty()) Edit->setText(Folder);
        Dialog->findChild<QPushButton*>(Folder.isEmpty() ? QStringLiteral("btnCancel") : QStringLiteral("btnOk"))->click();
    });
    MenuItem(Form.FileMenu(), QStringLiteral("&Options"))->trigger();
    return Shown;
}

// Converts the focused message of the demo archive's Inbox to EML.
void ConvertFocusedMessage(TOLMMainForm& Form)
{
    Form.OpenArchive(kDemo);
    for (QTreeWidgetItemIterator It(Form.Tree()); *It; ++It)
        if ((*It)->text(0) == QLatin1String("Inbox")) {
            Form.Tree()->setCurrentItem(*It);
            break;
        }
    for (QAction* A : Form.ConvertToolbar()->actions())
        if (A->text() == QLatin1String("EML")) A->trigger();
}

} // namespace

TEST(DesktopSession, TheLogFolderChosenInOptionsIsKeptAndItsLogsStay)
{
    QTemporaryDir Config, Logs, Out;
    StartWithSettingsIn(Config);
    // The runs take the last options without a wizard and write beside the test.
    const auto Wizard = CmdLineProject().ExecuteWizard;
    CmdLineProject().ExecuteWizard = nullptr;
    DefaultFolder() = Out.path();
    const QString Folder = IncludeTrailingDelimiter(Logs.path());
    const QStringList TempLogs = QDir(GetTempFolder()).entryList({QStringLiteral("*.log")});
    // What the run has to say (where its files are) is not asked here.
    DesktopHooks().ShowMessage = [](const QString&, TMsgDlgType) {};
    auto Session = [&](const std::function<void(TOLMMainForm&)>& Body) {
        auto Project = TProjectData::Create<TWendloreProjectData>();
        InstallDesktop();
        TOLMMainForm Form;
        Form.show();
        Body(Form);
        Form.close();
    };
    auto LogsWritten = [&] { return QDir(Folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name); };

    Session([&](TOLMMainForm& Form) {
        // Opened after the window has read its own settings.
        EXPECT_EQ(SetLogFolder(Form, Folder), QString());
        ConvertFocusedMessage(Form);
    });
    ASSERT_EQ(LogsWritten().size(), 1);
    const QString First = Folder + LogsWritten().front();
    QFile FirstLog(First);
    ASSERT_TRUE(FirstLog.open(QIODevice::ReadOnly));
    const QByteArray FirstText = FirstLog.readAll();
    FirstLog.close();
    EXPECT_FALSE(FirstText.isEmpty());

    // After a restart: the folder is read back, the next run logs there too
    // and the first log stays as it was.
    QTemporaryDir Out2;
    Session([&](TOLMMainForm& Form) {
        // Another folder than the first run's (the project has read that one back).
        DefaultFolder() = Out2.path();
        ASSERT_TRUE(ProjectData()->GlobalOptions());
        EXPECT_EQ(ProjectData()->GlobalOptions()->LogPathCmd(), Folder);
        EXPECT_EQ(SetLogFolder(Form, QString()), Folder);
        ConvertFocusedMessage(Form);
    });
    EXPECT_EQ(LogsWritten().size(), 2);
    ASSERT_TRUE(FirstLog.open(QIODevice::ReadOnly));
    EXPECT_EQ(FirstLog.readAll(), FirstText);
    // Nothing went to the temporary folder.
    EXPECT_EQ(QDir(GetTempFolder()).entryList({QStringLiteral("*.log")}), TempLogs);
    CmdLineProject().ExecuteWizard = Wizard;
    DesktopHooks().ShowMessage = nullptr;
    DefaultFolder().clear();
}

TEST(DesktopSession, AMessageWhileTheStartCardHasTheFocusLeavesTheWindowsStanding)
{
    QTemporaryDir Config;
    StartWithSettingsIn(Config);
    auto Project = TProjectData::Create<TWendloreProjectData>();
    InstallDesktop();
    TOLMMainForm Form;
    Form.show();
    QPointer<TCustomStartForm> Card;
    QElapsedTimer Wait;
    Wait.start();
    while (!Card && Wait.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Card = Form.findChild<TCustomStartForm*>();
    }
    ASSERT_TRUE(Card);
    Card->activateWindow();
    QWidget* Owner = nullptr;
    WhenModal([&](QWidget* Box) {
        Owner = Box->parentWidget();
        Box->close();
    });
    // The card closes (and goes) as the box takes the focus; the box stays.
    ShowDesktopMessage(QStringLiteral("a message"), mtInformation);
    EXPECT_EQ(Owner, &Form);
    QTest::qWait(100);
    EXPECT_TRUE(Form.isVisible());
}

// A message told as the window opens (its settings file could not be read)
// holds the focus while the start card comes up: the card never has the
// focus to lose. It goes when the user opens an archive or starts a run; it
// stayed on top of the lists until it was clicked.
TEST(DesktopSession, TheStartCardGoesWhenTheUserOpensAnArchiveOrStartsARun)
{
    for (const bool Run : {false, true}) {
        SCOPED_TRACE(Run ? "a run" : "an archive opened");
        QTemporaryDir Config;
        StartWithSettingsIn(Config);
        auto Project = TProjectData::Create<TWendloreProjectData>();
        InstallDesktop();
        InstallCmdLineWizard();
        const QString Broken = Config.filePath(QStringLiteral("desktop.xml"));
        {
            QFile F(Broken);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write("<Desktop><Prop\x01erties/></Desktop>\n");
        }
        Project->DesktopIni()->SetFileName(Broken);
        QStringList Shown;
        TModalAnswerer Answer([&Shown](QWidget* Dialog) {
            Shown << QString::fromLatin1(Dialog->metaObject()->className());
            if (auto* Files = qobject_cast<QFileDialog*>(Dialog)) {
                Files->selectFile(kDemo);
                static_cast<QDialog*>(Files)->accept();
            } else if (auto* D = qobject_cast<QDialog*>(Dialog)) {
                D->reject();
            } else {
                Dialog->close();
            }
        });
        TOLMMainForm Form;
        if (Run) Form.OpenArchive(kDemo);
        Form.show();
        QPointer<TCustomStartForm> Card;
        QElapsedTimer Wait;
        Wait.start();
        while (!(Card && Card->isVisible() && Shown.contains(QStringLiteral("QMessageBox"))) && Wait.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!Card) Card = Form.findChild<TCustomStartForm*>();
        }
        ASSERT_TRUE(Card) << Shown.join(u' ').toStdString();
        // As the window system does it: the focus goes back to the window
        // the box stood over; the card never had it.
        TNoDeactivation NeverFocused(Card);
        Form.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(Form.isActiveWindow(), 5000);
        NeverFocused.Release();
        QTest::qWait(100);
        ASSERT_TRUE(Card && Card->isVisible()) << "the card stands after the message";
        EXPECT_FALSE(Card->isActiveWindow());
        if (Run) {
            QTreeWidgetItem* Inbox = nullptr;
            for (QTreeWidgetItemIterator It(Form.Tree()); *It; ++It)
                if ((*It)->text(0) == QLatin1String("Inbox")) Inbox = *It;
            ASSERT_TRUE(Inbox);
            Inbox->setCheckState(0, Qt::Checked);
            QAction* EML = nullptr;
            for (QAction* A : Form.ConvertToolbar()->actions())
                if (A->text() == QLatin1String("EML")) EML = A;
            ASSERT_TRUE(EML);
            EML->trigger();
            EXPECT_TRUE(Shown.contains(QStringLiteral("TCustomWizard"))) << Shown.join(u' ').toStdString();
        } else {
            Form.menuBar()->actions().value(0)->menu()->actions().value(0)->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(Form.Tree()->topLevelItemCount(), 1, 30000);
        }
        QTest::qWait(0);
        EXPECT_TRUE(Card.isNull() || !Card->isVisible());
        Form.close();
    }
}

TEST(DesktopSession, AnArchiveOpenedForTheUserShowsWithoutTheStartCard)
{
    QTemporaryDir Config;
    StartWithSettingsIn(Config);
    auto Project = TProjectData::Create<TWendloreProjectData>();
    // As "wendlore -olm <archive>" does.
    Project->SetArchiveName(kDemo);
    InstallDesktop();
    TOLMMainForm Form;
    Form.show();
    QTest::qWait(300);
    EXPECT_EQ(Form.findChild<TCustomStartForm*>(), nullptr);
    EXPECT_EQ(Form.Tree()->topLevelItemCount(), 1);
}

TEST(DesktopSession, CommandLineParamsOpensTheHelpOnceWhateverSessionsCameBefore)
{
    QTemporaryDir Config;
    StartWithSettingsIn(Config);
    auto Project = TProjectData::Create<TWendloreProjectData>();
    // Every session of a process plugs the desktop in again.
    for (int Session = 0; Session < 3; ++Session) InstallDesktop();
    ASSERT_TRUE(DataModuleHelp() && DataModuleHelp()->miCmdParams);
    QStringList Shown;
    {
        TModalAnswerer Answer([&Shown](QWidget* Dialog) {
            Shown << Dialog->metaObject()->className();
            Dialog->close();
        });
        DataModuleHelp()->miCmdParams->trigger();
    }
    EXPECT_EQ(Shown, QStringList{QStringLiteral("TCmdHelpDialog")});
}
