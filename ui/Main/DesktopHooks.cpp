#include "ui/Main/DesktopHooks.h"

#include "ui/Forms/AppWindow.h"
#include "ui/Forms/cmForm.h"

#include <QApplication>
#include <QMessageBox>

TDesktopHooks& DesktopHooks()
{
    static TDesktopHooks Hooks;
    return Hooks;
}

void ShowDesktopMessage(const QString& Text, TMsgDlgType Type)
{
    const QMessageBox::Icon Icon = Type == mtError     ? QMessageBox::Critical
                                   : Type == mtWarning ? QMessageBox::Warning
                                                       : QMessageBox::Information;
    // A window a stop signal closes shows nothing more: whatever it would
    // show goes to standard error.
    if (TellOnStopSignal(Icon, Text)) return;
    if (DesktopHooks().ShowMessage) {
        DesktopHooks().ShowMessage(Text, Type);
        return;
    }
    // Over the dialog that runs, else the main window; not over whatever
    // window is active: a passing one (the start card closes when it loses
    // the focus) would take the box with it.
    QWidget* Parent = QApplication::activeModalWidget();
    if (!Parent) Parent = ApplicationMainForm();
    if (!Parent) Parent = QApplication::activeWindow();
    while (Parent && Parent->windowType() == Qt::Tool && Parent->parentWidget()) Parent = Parent->parentWidget()->window();
    ShowMessageBox(Parent, Icon, Text);
}
