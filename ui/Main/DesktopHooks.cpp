#include "ui/Main/DesktopHooks.h"

#include <QApplication>
#include <QMessageBox>

TDesktopHooks& DesktopHooks()
{
    static TDesktopHooks Hooks;
    return Hooks;
}

void ShowDesktopMessage(const QString& Text, TMsgDlgType Type)
{
    if (DesktopHooks().ShowMessage) {
        DesktopHooks().ShowMessage(Text, Type);
        return;
    }
    const QMessageBox::Icon Icon = Type == mtError     ? QMessageBox::Critical
                                   : Type == mtWarning ? QMessageBox::Warning
                                                       : QMessageBox::Information;
    QMessageBox Box(Icon, QApplication::applicationName(), Text, QMessageBox::Ok, QApplication::activeWindow());
    Box.exec();
}
