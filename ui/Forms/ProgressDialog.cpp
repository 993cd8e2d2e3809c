#include "ui/Forms/ProgressDialog.h"

#include "ui/Forms/AppWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

namespace {

QWidget* OwnerOf(QWidget* MainForm)
{
    return MainForm ? MainForm->window() : ApplicationMainForm();
}

} // namespace

TPumpingProgressDialog::TPumpingProgressDialog(const QString& Caption, QWidget* MainForm, int ShowDelay)
    : QDialog(OwnerOf(MainForm)), FMainForm(OwnerOf(MainForm))
{
    setWindowTitle(Caption);
    btnCancel = new QPushButton(tr("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &TPumpingProgressDialog::Cancel);
    // Short work shows no dialog: it shows when the timer fires while the
    // work lets events run.
    FShowTimer.setSingleShot(true);
    connect(&FShowTimer, &QTimer::timeout, this, &TPumpingProgressDialog::ShowDialog);
    FShowTimer.start(ShowDelay);
}

TPumpingProgressDialog::~TPumpingProgressDialog()
{
    FShowTimer.stop();
    if (FMainForm && FDisabledMainForm) {
        FMainForm->setEnabled(true);
        FMainForm->raise();
        FMainForm->activateWindow();
    }
}

void TPumpingProgressDialog::ShowDialog()
{
    if (isVisible()) return;
    // The main window waits while the dialog is up. Disabling it disables
    // its child windows too: this one is enabled again on its own.
    if (FMainForm && FMainForm->isEnabled()) {
        FMainForm->setEnabled(false);
        FDisabledMainForm = true;
    } else if (!FMainForm) {
        // Shown before any main window: the dialog stands in for it.
        SetApplicationMainForm(this, false);
    }
    setEnabled(true);
    show();
    QApplication::processEvents();
}

bool TPumpingProgressDialog::Pump(int Interval)
{
    if (!Due(Interval)) return false;
    QApplication::processEvents();
    FLastTick.start();
    return true;
}

void TPumpingProgressDialog::closeEvent(QCloseEvent* Event)
{
    FCancel = true;
    Event->ignore();
}
