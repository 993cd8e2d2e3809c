#include "ui/Desktop/DesktopSession.h"

#include "Converter/Core/dmProject.h"
#include "ui/Desktop/DesktopStartup.h"
#include "ui/Forms/AppWindow.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMMain.h"

#include <QApplication>

#include <memory>

int RunMainWindow()
{
    InstallDesktop();
    std::unique_ptr<TOLMMainForm> Form;
    try {
        Form = std::make_unique<TOLMMainForm>();
    } catch (const std::exception& E) {
        // A window that can't be set up ends the program with its reason.
        ShowDesktopMessage(QString::fromUtf8(E.what()), mtError);
        return 4;
    }
    SetApplicationMainForm(Form.get(), false);
    Form->show();
    // The runner's state says only that no job ran (1); closing the window
    // is a normal end.
    const int Result = QApplication::exec();
    Form.reset();
    return Result;
}
