#pragma once
// The program's main window as the application knows it, and whether a
// window has a taskbar button of its own. Qt has no main form of its own: the
// first window that asks becomes it, and dialogs shown while there is none
// (such as a progress dialog before the main window exists) take its place.

class QWidget;

// Gives Window a taskbar button (AppWindow) or takes it away: a window of
// tool type has none. Nothing happens when the window is already as asked.
// Otherwise a visible or minimised window is hidden while its type changes
// and shown again: minimised when it was minimised, else when it was visible
// and Restore is set.
void SetAppWindow(QWidget* Window, bool AppWindow, bool Restore);

// Makes Form the application's main window when there is none yet (or the
// last one has gone) or Force is set, and gives it its taskbar button.
void SetApplicationMainForm(QWidget* Form, bool Force);

// The application's main window; null when there is none.
QWidget* ApplicationMainForm();
