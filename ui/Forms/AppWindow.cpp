/*
 * Keeps a weak pointer to the main window and switches windows between the tool type and their
 * former type; becoming the main window also runs that switch.
 */
#include "ui/Forms/AppWindow.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

QPointer<QWidget>& MainForm()
{
    static QPointer<QWidget> Form;
    return Form;
}

// The window type a window had before it lost its taskbar button.
constexpr char kFormerType[] = "wendloreFormerWindowType";

} // namespace

void SetAppWindow(QWidget* Window, bool AppWindow, bool Restore)
{
    if (!Window || !Window->isWindow()) return;
    const Qt::WindowType Type = Window->windowType();
    if ((Type != Qt::Tool) == AppWindow) return;

    // Both states are read before hide(), which clears the visibility that decides below how the
    // window comes back.
    const bool Minimized = Window->isMinimized();
    const bool Visible = Window->isVisible();
    if (Minimized || Visible) Window->hide();
    Qt::WindowType NewType = Qt::Tool;
    if (AppWindow) {
        const QVariant Former = Window->property(kFormerType);
        // A window that was a Qt::Dialog before it became a tool window gets that type back;
        // without a stored type it becomes a Qt::Window.
        NewType = Former.isValid() ? Qt::WindowType(Former.toInt()) : Qt::Window;
    } else {
        Window->setProperty(kFormerType, int(Type == Qt::Widget ? Qt::Window : Type));
    }
    Window->setWindowFlags((Window->windowFlags() & ~Qt::WindowType_Mask) | NewType);
    if (Minimized)
        Window->showMinimized();
    else if (Visible && Restore)
        Window->show();
}

void SetApplicationMainForm(QWidget* Form, bool Force)
{
    if (!Form || (MainForm() && !Force)) return;
    MainForm() = Form;
    SetAppWindow(Form, true, true);
}

QWidget* ApplicationMainForm()
{
    return MainForm().data();
}
