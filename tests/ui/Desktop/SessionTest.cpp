// The windowed session of the program: how it ends.
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "Converter/WendloreStartup.h"
#include "ui/Desktop/DesktopSession.h"
#include "ui/Main/OLMMain.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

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

} // namespace

TEST(DesktopSession, ANormalCloseEndsWithExitCodeZero)
{
    QTemporaryDir Config;
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    RegisterStartup();
    ProductId() = QStringLiteral("RavelinWendlore");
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
