#pragma once
// The dialog-based task controller: asks the user and hands GUI events to
// the GUI object registry. The windows themselves come from the desktop,
// which installs the message dialog (SetMessageDialogProc).

#include "Converter/Core/cmTaskController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Results of the message dialog.
enum TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrClose, mrHelp,
                    mrTryAgain, mrContinue, mrAll, mrNoToAll, mrYesToAll, mrAutoRename };

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// Shows Text (already translated, line breaks in place) with the buttons and
// the extra custom buttons, and answers the result of the pressed one; the
// custom button "Auto rename" answers mrAutoRename.
using TMessageDialogProc = std::function<int(const QString& Text, TMsgDlgType Type,
                                             const std::vector<TMsgDlgBtn>& Buttons,
                                             const QStringList& CustomButtons)>;

// Installs the dialog; without one every question goes unanswered (mrNone).
void SetMessageDialogProc(const TMessageDialogProc& Proc);

class TGUITaskController : public TCustomTaskController {
public:
    explicit TGUITaskController(TCustomConverter* AConverter) : TCustomTaskController(AConverter) {}

    void AskOverwrite(TObject* Sender, QString& FileName, TConvertResult& CheckResult) override;
    void FileNotFound(TObject* Sender, QString& FileName, TConvertResult& CheckResult) override;
    // Logs a message as the silent controller does, then the registered
    // dialog's answer wins (1, crCancel, when none is registered).
    void CustomEvent(TObject* Sender, int GUIObjectType, void* Data, TConvertResult& CheckResult) override;

    bool ForceOverwrite() const { return FOverwriteAll && FLastCheckResult == crOK; }
    // Any value: every later overwrite question is answered "overwrite".
    void SetForceOverwrite(bool Value);

private:
    bool FOverwriteAll = false;
    bool FAutoRename = false;
    TConvertResult FLastCheckResult = crOK;
};

// report.pdf -> report(1).pdf, report(3).pdf -> report(4).pdf, or the next
// number that names nothing.
QString MakeAutoRenameName(const QString& FileName);
