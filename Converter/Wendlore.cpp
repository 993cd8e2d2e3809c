// Entry point of the wendlore program: start-up registrations, the
// project modules, then the command-line job; a start without parameters
// opens the main window.
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "Converter/WendloreStartup.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "ui/Desktop/DesktopStartup.h"
#include "ui/Forms/AppWindow.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMMain.h"

#include <QApplication>
#include <QTextStream>

namespace {

// Creates the project modules and runs the command line; the result is the
// process exit code.
int CreateApplicationForms(bool HasDisplay)
{
    // The HTML project module of the rendering engines is created first
    // once it exists; the product's module then finds its bus and timers.
    std::unique_ptr<TWendloreProjectData> Project;
    try {
        Project = TProjectData::Create<TWendloreProjectData>();
    } catch (const std::exception& E) {
        QTextStream(stderr) << E.what() << Qt::endl;
        return 4;
    }
    if (ApplicationTerminated()) return 5;

    ExecuteCommandLine(QString());
    const int State = CmdLineRunState();
    int Result = State;
    if (State == 1 && HasDisplay) {
        // Without parameters: the main window, until it closes. Messages of
        // the project show in the window's message box.
        SetProjectMessageProc([](const QString& Text, TMsgDlgType Type) { ShowDesktopMessage(Text, Type); });
        InstallDesktop();
        auto Form = std::make_unique<TOLMMainForm>();
        SetApplicationMainForm(Form.get(), false);
        Form->show();
        Result = QApplication::exec();
        Form.reset();
    } else if (State == 1) {
        QTextStream(stderr) << "wendlore: there is no display to show the window on; "
                               "give parameters to convert from the command line"
                            << Qt::endl;
        if (TConverterCommandKeys* Keys = CmdLineProject().CommandKeys ? CmdLineProject().CommandKeys() : nullptr)
            QTextStream(stdout) << Keys->GetTextHelp() << Qt::endl;
    }
    // The file list of the job goes before the archives it points into.
    Project->CommandKeys.reset();
    Project.reset();
    return Result;
}

} // namespace

int main(int argc, char* argv[])
{
    // Without TZ the C library looks at the zone file again for every local
    // time it works out; naming the file once spares a run of thousands of
    // messages as many file-system calls.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    // The HTML layout engine renders in this process: its schemes and
    // attributes go before the application object, which must be a GUI one
    // (platform "offscreen" when there is no display); the windows need a
    // QApplication.
    const bool HasDisplay = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
                            || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    PrepareHtmlLayoutApplication();
    QApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vantreck Wendlore"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WENDLORE_VERSION));

    RegisterStartup();
    if (ConverterClass().ClassName != QLatin1String("TWendloreConverter")) {
        QTextStream(stderr) << "Assertion failure (Converter/Wendlore)" << Qt::endl;
        return 4;
    }
    ProductId() = QStringLiteral("RavelinWendlore");
    return CreateApplicationForms(HasDisplay);
}
