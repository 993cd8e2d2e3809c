#pragma once
// The dialogs a running conversion raises through its task controller, by
// GUI event number: 1 a message, 4 "Rename file", 10 a task dialog, 13 the
// "Mail errors" of the run's log. Answers: 0 go on, 1 cancel the run, 2 skip
// this item.

#include "Converter/Core/GUIMan.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

// A GUI object that is a dialog form. A close button chosen with
// SetCloseButton is pressed by a countdown (see TButtonTimer) once the
// dialog runs.
class TCustomGUIDialog : public QDialog, public IGUIObject {
    Q_OBJECT

public:
    explicit TCustomGUIDialog(QWidget* Parent = nullptr);
    int Execute(TObject* Sender, void* Data) override;
    void SetCloseButton(QPushButton* Button);
    bool InExecute() const { return FInExecute; }

protected:
    // Shows the dialog and answers the check result.
    virtual int ExecuteDialog(TObject* Sender, void* Data) = 0;
    // A push button that closes the dialog with Result.
    QPushButton* AddResultButton(const QString& Caption, int Result, const QString& Name);
    void FormCreate();

private:
    void StartCloseCountdown();

    QPushButton* FCloseButton = nullptr;
    bool FInExecute = false;
};

// Event 1: the message in a task dialog with OK and Cancel; OK skips the
// item and goes on (2), anything else cancels the run (1).
class TGUIMessage : public IGUIObject {
public:
    int Execute(TObject* Sender, void* Data) override;
};

// The record of event 4.
struct TGUIRenameData {
    QString Error;
    QString FileName;   // in: the proposed name; out: the name to retry with
    bool SkipAll = false;
};

// Event 4: "Rename file". Retry answers 0 with the edited name, Skip and
// Skip All answer 2 (Skip All also sets SkipAll), anything else 1.
class TGUIRenameDialog : public TCustomGUIDialog {
    Q_OBJECT

public:
    explicit TGUIRenameDialog(QWidget* Parent = nullptr);

protected:
    int ExecuteDialog(TObject* Sender, void* Data) override;

private:
    QLabel* lbError;
    QLineEdit* edFileName;
};

// Event 10: a task dialog described by TTaskDialogConfig. An answer given
// with the verification box ticked holds for that question ID for the rest
// of the run (button 1 without a dialog). Always answers 0; the pressed
// button is in the record.
class TGUITaskDialog : public IGUIObject {
public:
    int Execute(TObject* Sender, void* Data) override;
};

// One error of a run's log: its first line and its detail lines.
struct TMailErrorEntry {
    QString Error;
    QString Description; // the detail lines, joined by LF
};
// The errors of a text log: an "error" line takes the lines after it that
// begin with a TAB or a blank (empty lines between them skipped) as its
// description; the indented lines of other kinds of events are dropped.
std::vector<TMailErrorEntry> ReadMailErrors(const QStringList& Lines);
// The list as HTML, every text escaped; each error line begins with the
// word "Error" in the interface language in place of the log's kind word.
QString MailErrorsHTML(const std::vector<TMailErrorEntry>& Entries);

// Event 13: "Mail errors", the errors of the run's log; answers 1 without a
// window when the log can't be read, else 0.
class TMailErrorGUIDialog : public TCustomGUIDialog {
    Q_OBJECT

public:
    explicit TMailErrorGUIDialog(QWidget* Parent = nullptr);
    QTextBrowser* View() const { return FView; }

protected:
    int ExecuteDialog(TObject* Sender, void* Data) override;

private:
    QTextBrowser* FView;
};

// Registers the GUI objects of events 1, 4, 10 and 13 and installs the
// message dialog of the dialog-based task controller (overwrite, missing
// file). Called once at start-up.
void RegisterGUIObjects();
// Whether a person can see the program's windows: a widget application on
// a display of the desktop (X11 or Wayland), not the offscreen or minimal
// platform that a run without a display gets.
bool DisplayIsReal();
