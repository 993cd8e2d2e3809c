#pragma once
// The command-line help as a page in a dialog: opened from the help menu,
// or with an error block above the help when a command line failed. Value
// tables of the keys open and close with a click on their marker; the whole
// help, every table open, can be copied to the clipboard.

#include "ui/Dialogs/cmDialog.h"

#include <QSet>

class QPushButton;
class QTextBrowser;
class QUrl;
class TCommandKeys;

class TCmdHelpDialog : public TCommonDialog {
    Q_OBJECT

public:
    explicit TCmdHelpDialog(QWidget* Parent = nullptr);
    // Shows Message (HTML, may be empty) followed by the keys' help.
    void SetHelp(TCommandKeys* Keys, const QString& Message);
    QTextBrowser* View() const { return FView; }
    // The page as shown, with the value tables of the keys numbered in
    // Collapsed left out.
    QString PageHTML() const;
    void ToggleTable(int Number);
    void bnClipboardClick();

protected:
    void keyPressEvent(QKeyEvent* E) override;
    void showEvent(QShowEvent* E) override;

private:
    void Render();

    TCommandKeys* FCommandKeys = nullptr;
    QString FMessage;
    QSet<int> FCollapsed;
    QTextBrowser* FView;
    QPushButton* bnOk;
    QPushButton* bnClipboard;
};

// The help every value table open, without markers: what the clipboard gets.
QString CommandHelpForClipboard(TCommandKeys& Keys);

// Shows the help modally (nothing without keys); its size and place are
// kept in the desktop settings.
void ShowCommandLineHelp(TCommandKeys* Keys, const QString& Message = QString());
