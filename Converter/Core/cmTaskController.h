#pragma once
// The silent task controller: answers without any window and writes
// messages into the job's log. Command-line runs use it.

#include "Converter/Core/ConvMan.h"

class TCustomTaskController : public ITaskController {
public:
    explicit TCustomTaskController(TCustomConverter* AConverter) : FConverter(AConverter) {}

    // Overwrite (crOK), or crSkip when ForceSkip is set; FileName unchanged.
    void AskOverwrite(TObject* Sender, QString& FileName, TConvertResult& CheckResult) override;
    // Stop (crCancel).
    void FileNotFound(TObject* Sender, QString& FileName, TConvertResult& CheckResult) override;
    // Logs a message event (1) on one line: an error as liError with the
    // answer left as it came, anything else as liMessage answering crSkip.
    // Other events leave the answer unchanged.
    void CustomEvent(TObject* Sender, int GUIObjectType, void* Data, TConvertResult& CheckResult) override;

    TCustomConverter* Converter() const { return FConverter; }
    bool ForceSkip() const { return FForceSkip; }
    void SetForceSkip(bool Value) { FForceSkip = Value; }

protected:
    TCustomConverter* FConverter;
    bool FForceSkip = false;
};
