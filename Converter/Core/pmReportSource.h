#pragma once
// The producers of a report's rows, one class per report mode, and the
// registry that maps a report mode to the class that serves it.

#include "Common/Exceptions.h"
#include "Common/TObject.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;  // the rows the report writers read (the report table)
class TPMReportProperties;

// Progress of a source in percent; the handler sets bCancel to stop it.
using TReportProgressEvent = std::function<void(TObject* Sender, int Percent, bool& bCancel)>;

class TReportSource : public TObject {
public:
    // Keeps Properties (not owned) and the source text of the rows.
    TReportSource(TPMReportProperties* Properties, const QString& Source)
        : FSource(Source), FProperties(Properties) {}

    // The rows of the report, owned by the source; null when there is
    // nothing to report (the report task then writes no file).
    virtual TDataSet* Data() = 0;

    const TReportProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(const TReportProgressEvent& Value) { FOnProgress = Value; }

protected:
    // Calls OnProgress, when set, with this source as sender.
    void DoProgress(int Percent, bool& bCancel);

    TReportProgressEvent FOnProgress;
    QString FSource;
    TPMReportProperties* FProperties;
};

// A report source class: its name and its constructor.
struct TReportSourceClass {
    QString ClassName;
    std::function<std::unique_ptr<TReportSource>(TPMReportProperties* Properties, const QString& Source)> Create;
    explicit operator bool() const { return static_cast<bool>(Create); }
};

template <typename T> TReportSourceClass ReportSourceClassOf(const QString& ClassName)
{
    return {ClassName, [](TPMReportProperties* P, const QString& S) -> std::unique_ptr<TReportSource> {
                return std::make_unique<T>(P, S);
            }};
}

class TReportSourceManager : public TObject {
public:
    // The class registered for Mode; an empty class when none was.
    TReportSourceClass GetSource(int Mode) const;
    // Registers Value for Mode, growing the table with empty entries up to
    // it. EListError for a negative Mode.
    void SetSource(int Mode, const TReportSourceClass& Value);
    // Entries of the table, registered or empty.
    int Count() const { return int(FSource.size()); }

private:
    std::vector<TReportSourceClass> FSource;
};

// The program's registry, made on first use.
TReportSourceManager& ReportSourceManager();
