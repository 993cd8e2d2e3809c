// Entry point of the wendlore program: start-up registrations, the
// project modules, then the command-line job; a start without parameters
// opens the main window.
#include "App/WendloreStartup.h"
#include "Common/StopSignals.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/dmProject.h"
#include "Converter/HTML/dmHTML.h"
#include "Converter/Mail/dmOLM.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "ui/Desktop/DesktopSession.h"
#include "ui/Forms/AppWindow.h"
#include "ui/Forms/cmForm.h"
#include "ui/Help/dmHelp.h"
#include "ui/Main/DesktopHooks.h"

#include <QApplication>
#include <QTextStream>

#include <malloc.h>


namespace {

// The project routine: the help module, the rendering engines' project
// module (it makes the bus and the timers), the product's module, the
// command line, then the main window. The result is the process exit code:
// the runner's state, or the windowed session's.
int CreateApplicationForms(bool HasDisplay)
{
    // The help module (about box, help and language menus) lives as long
    // as the application.
    new TDataModuleHelp(qApp);
    std::unique_ptr<THTMLProjectData> HTMLProject;
    std::unique_ptr<TWendloreProjectData> Project;
    try {
        HTMLProject = TProjectData::Create<THTMLProjectData>();
        Project = TProjectData::Create<TWendloreProjectData>();
    } catch (const std::exception& E) {
        QTextStream(stderr) << E.what() << Qt::endl;
        return 4;
    }
    if (ApplicationTerminated()) return 5;

    // "-olm <archive>" alone is how the desktop opens an archive (the entry
    // of the "init" run): the window opens on it, no job runs.
    const QStringList Args = ProcessArguments();
    if (Args.size() == 3 && (QString::compare(Args[1], QLatin1String("-olm"), Qt::CaseInsensitive) == 0 ||
                             QString::compare(Args[1], QLatin1String("/olm"), Qt::CaseInsensitive) == 0)) {
        Project->SetArchiveName(Args[2]);
        CmdLineRunState() = 1;
    } else {
        ExecuteCommandLine(QString());
    }
    const int State = CmdLineRunState();
    // The window follows a start without parameters and the "init" run.
    const bool Windowed = State == 1 || IsInitCommandLine(Args);
    const bool ShowWindow = Windowed && HasDisplay;
    // Messages of the project, and a log file that can't be made, show in
    // the window's message box.
    if (ShowWindow) ShowProgramMessages([](const QString& Text, TMsgDlgType Type) { ShowDesktopMessage(Text, Type); });
    const int WindowResult = ShowWindow ? RunMainWindow() : 0;
    if (!ShowWindow && State == 1) {
        QTextStream(stderr) << "wendlore: there is no display to show the window on; "
                               "give parameters to convert from the command line"
                            << Qt::endl;
        if (TConverterCommandKeys* Keys = CmdLineProject().CommandKeys ? CmdLineProject().CommandKeys() : nullptr)
            QTextStream(stdout) << Keys->GetTextHelp() << Qt::endl;
    }
    // The file list of the job goes before the archives it points into. The
    // rendering engines' module goes first and takes the bus and timers with
    // it; the product's module follows.
    Project->CommandKeys.reset();
    HTMLProject.reset();
    Project.reset();
    // A window a stop signal closed ends as a stopped run does.
    if (ShowWindow) return StopSignal() != 0 ? 4 : WindowResult;
    return CmdLineRunState();
}

} // namespace

int main(int argc, char* argv[])
{
    // Ctrl+C or SIGTERM stops a run as a cancel does, the window's too (it
    // closes once its run has stopped): the run finishes its logs and its
    // clean-up before the process ends. Kept to the very end, so that a
    // signal while the process ends still removes its temporary folder.
    static TStopSignals StopSignals;
    // What runs killed outright left in the temporary folder goes first.
    RemoveAbandonedTempFolders();
    // Without TZ the C library looks at the zone file again for every local
    // time it works out; naming the file once spares a run of thousands of
    // messages as many file-system calls.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    // A run builds and frees a message's texts, some of hundreds of
    // kilobytes, for every message: kept by the allocator for the next one
    // instead of given back to the system and taken again (with a page
    // fault for every page touched), they cost a run of thousands of
    // messages a third of its CPU time less, and its peak no more.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The HTML layout engine renders in this process: its schemes and
    // attributes go before the application object, which must be a GUI one
    // (platform "offscreen" when there is no display); the windows need a
    // QApplication.
    const bool HasDisplay = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
                            || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    PrepareHtmlLayoutApplication();
    QApplication App(argc, argv);
    // A question or a wizard on the screen when Ctrl+C or SIGTERM comes is
    // closed as cancelled: nobody waits on it, and the run stops.
    WhenStopSignal(&App, RejectModalDialogs);
    QCoreApplication::setApplicationName(QStringLiteral("Vantreck Wendlore"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WENDLORE_VERSION));

    RegisterStartup();
    if (ConverterClass().ClassName != QLatin1String("TWendloreConverter")) {
        // The unit is named as it always was in this text.
        QTextStream(stderr) << "Assertion failure (Converter/Wendlore)" << Qt::endl;
        return 4;
    }
    ProductId() = QStringLiteral("RavelinWendlore");
    return CreateApplicationForms(HasDisplay);
}
