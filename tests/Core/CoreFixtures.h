#pragma once
// Options classes and a scripted task used by the conversion framework tests.

#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmFormatProp.h"
#include "Converter/Core/cmProp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <ostream>

enum TTestConvertType { tctTXT, tctPDF, tctHTML, tctXHTML, tctVCard };
WENDLORE_ENUM_NAMES(TTestConvertType, "tctTXT", "tctPDF", "tctHTML", "tctXHTML", "tctVCard")

enum TTestColor { tcRed, tcGreen, tcBlue };
WENDLORE_ENUM_NAMES(TTestColor, "tcRed", "tcGreen", "tcBlue")
using TTestColors = TEnumSet<TTestColor>;

// A group holding one property of every kind.
class TTestGroup : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    using TCustomFormatProperties::TCustomFormatProperties;
    int Count = 7;
    qint64 Big = 5000000000LL;
    double Ratio = 0.25;
    bool Enabled = true;
    TTestColor Color = tcGreen;
    TTestColors Colors{tcRed, tcBlue};
    QString Text = QStringLiteral("wide");
    QString Ansi = QStringLiteral("narrow");
    QChar Separator = QLatin1Char(';');
    QString Secret = QStringLiteral("not saved");
};

// A nested options object with a group of its own.
class TTestSubOptions : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TTestSubOptions() : Inner(std::make_unique<TTestGroup>(this)) {}
    int Level = 1;
    std::unique_ptr<TTestGroup> Inner;
};

class TTestProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TTestProperties();
    TTestConvertType ConvertType() const { return FConvertType; }
    void SetConvertType(TTestConvertType Value);

    std::unique_ptr<TTestGroup> PDF;
    std::unique_ptr<TTestSubOptions> Sub;
    int Quality = 75;
    QString cmdOnly = QStringLiteral("x");

private:
    TTestConvertType FConvertType = tctTXT;
};

// Writes Dest from Source; the first line of the source picks another
// outcome: "skip", "cancel", "fail" (an input-output error) or "error" (an
// unexpected error); "cancel once written" and "stop once written" write
// Dest and then ask the run to stop, as the window's Cancel does or as
// SIGTERM does (the caller holds a TStopSignals). The "PDF" combine raises
// SIGTERM once it has written a document that holds "stop once joined".
class TScriptTask : public TCustomTask {
public:
    using TCustomTask::TCustomTask;
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    // Raises an input-output error when FailAtEnd is set: the one file of
    // the run (a store) can't be finished.
    void EndRun() override;
    static bool FailAtEnd;
    static int Converted;
    // The most output names a task held when it started an entry.
    static int MostDestinations;
};

// Registers the scripted task for every test convert type and a "PDF"
// combine function that joins the parts; once per process.
void RegisterTestTasks();

QByteArray ReadAll(const QString& FileName);
void WriteAll(const QString& FileName, const QByteArray& Data);
