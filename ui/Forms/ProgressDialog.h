#pragma once
// A progress window for work that runs on the window's thread: it shows
// after a delay (short work shows nothing), disables the main window while
// it is up, and lets the window's events run now and then so that windows
// keep painting and its Cancel can be pressed. It belongs to the main
// window, so that it stays above it (a click on the main window can't hide
// it); it stays usable while the main window is disabled. The main window
// is disabled rather than blocked by a modal dialog, so that an attempt to
// close it still reaches it (it asks whether to cancel the work).

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class QPushButton;

class TPumpingProgressDialog : public QDialog {
    Q_OBJECT
public:
    // MainForm: the window that waits while the dialog is up (the
    // application's main window when none is given).
    TPumpingProgressDialog(const QString& Caption, QWidget* MainForm, int ShowDelay);
    ~TPumpingProgressDialog() override;

    bool Cancelled() const { return FCancel; }
    // Cancels the work as the Cancel button does.
    void Cancel() { FCancel = true; }
    QPushButton* CancelButton() const { return btnCancel; }
    // Whether more than Interval ms passed since events last ran (at once
    // the first time).
    bool Due(int Interval) const { return !FLastTick.isValid() || FLastTick.elapsed() > Interval; }
    // Lets pending events run when they are due; true when they ran.
    bool Pump(int Interval);

protected:
    // Shows the dialog (once); descendants add what shows with it.
    virtual void ShowDialog();
    void closeEvent(QCloseEvent* Event) override;

    QPushButton* btnCancel;

private:
    QPointer<QWidget> FMainForm;
    bool FDisabledMainForm = false;
    bool FCancel = false;
    QTimer FShowTimer;
    QElapsedTimer FLastTick;
};
