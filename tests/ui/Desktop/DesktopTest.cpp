// The program's window as the program puts it together: the preview panel,
// the help menu and printing plugged into the main window's hooks, a message
// of the demo archive shown in the preview.
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "Converter/WendloreStartup.h"
#include "ui/Desktop/DesktopStartup.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMBrowse.h"
#include "ui/Main/OLMMain.h"
#include "ui/Preview/frOLMInfo.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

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
