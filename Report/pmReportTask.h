#pragma once
// The task of the report output types 100 to 104 (text, Excel, CSV, PDF,
// HTML): asks the report source of the project's report mode for the rows,
// turns them into the data set the writers read, writes the output with the
// writer of the format and opens it.

#include "Converter/Core/ConvMan.h"

#include <functional>
#include <memory>

class TDataSet;
class TPMReportProperties;
class TReportOutput;

class TReportTask : public TCustomTask {
public:
    // Makes the report database when none exists (and removes it again when
    // freed).
    explicit TReportTask(TCustomProperties* Properties);
    ~TReportTask() override;

    // The whole report for Source into Dest: crOK when written, crCancel
    // when the source gave nothing to report or the user cancelled while it
    // read the messages (no file is written or opened then).
    TConvertResult DoConvert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    TPMReportProperties* Properties() const;

private:
    bool FSelfDB = false;
    std::unique_ptr<TDataSet> FData;
};

// The writer of a report format (100 to 104); EConvertMethod for another.
std::unique_ptr<TReportOutput> CreateReportOutput(int ConvertType);

// How a written report is opened; the shell's default program unless a
// caller (a test, a run without desktop) puts another routine here.
using TReportOpenProc = std::function<void(const QString& FileName)>;
TReportOpenProc& ReportOpener();

// Registers TReportTask for the convert types 100 to 104.
void RegisterReportTask();
