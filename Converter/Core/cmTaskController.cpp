/*
 * Answers a converter's questions without asking anyone: the handlers put their verdict in
 * CheckResult, and message texts go to the converter's log when there is one.
 */
#include "Converter/Core/cmTaskController.h"

#include "Converter/Core/cmProp.h"

void TCustomTaskController::AskOverwrite(TObject* Sender, QString& FileName, TConvertResult& CheckResult)
{
    CheckResult = FForceSkip ? crSkip : crOK;
}

void TCustomTaskController::FileNotFound(TObject* Sender, QString& FileName, TConvertResult& CheckResult)
{
    CheckResult = crCancel;
}

void TCustomTaskController::CustomEvent(TObject* Sender, int GUIObjectType, void* Data, TConvertResult& CheckResult)
{
    if (GUIObjectType != guiMessage || !Data) return;
    const auto* M = static_cast<const TGUIMessageData*>(Data);
    QString Text = M->Message;
    // CRLF goes first so that it ends as one space: "a\r\nb\rc" becomes "a b c". Replacing lone
    // CRs first would leave two spaces.
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    TCustomProperties* P = FConverter ? FConverter->Properties() : nullptr;
    if (M->MessageType == mtError) {
        if (P) P->AddLog(liError, M->FileName, Text);
    } else {
        CheckResult = crSkip;
        if (P) P->AddLog(liMessage, M->FileName, Text);
    }
}
