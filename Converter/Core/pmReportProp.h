#pragma once
// The options of the program's report job: the output format (100 text,
// 101 Excel, 102 CSV, 103 PDF, 104 HTML; saved as "ReportType"), the output
// file "Report" with the format's extension, and the default column layout
// from the product definition or from the report column definitions.

#include "Converter/Core/ReportProp.h"

#include <memory>

class TDataStore;  // the record store behind the browse views and reports

class TPMReportProperties : public TReportProperties {
    WENDLORE_PUBLISHED()

public:
    // Prepares the report columns of the project's current report mode
    // (none without a project) and starts as PDF with the default layout.
    TPMReportProperties();

    int ConvertType() const { return FConvertType; }
    // 100 to 104 choose the format: its extension and, in the folder of the
    // destination, the output file named by the translated "Report". A value
    // below 100 is only stored; above 104 raises EConvertMethod.
    void SetConvertType(int Value);
    // Whether the wizard offers the paper (PDF output only).
    bool ShowPaperOptions() const { return FConvertType == 103; }

    // The layout of the definition's "Report\Layout" element, else every
    // column the current report mode offers.
    void InitDefaultLayout();
    // A destination is named; the file list is not asked.
    bool CanStart() const override;
    // A source of report mode 0 is registered and the report definition
    // provider is installed.
    static bool CheckReportCorrect();

    // The options' key keeps the format ("ReportType") and, below it in
    // "Layout", the layout's values and columns; nothing else.
    void SaveToIni(IXMLIni& Ini) override;
    void LoadFromIni(IXMLIni& Ini) override;
    void Assign(const TPersistent& Source) override;
    virtual void InitStore(TDataStore* Store) {}

    // The entries the report lists when the window gives them (every message
    // of its focused folder, with their archive items); null when the
    // report's source path says what to list.
    TCustomProperties* Selection() const { return FSelection.get(); }
    void SetSelection(std::unique_ptr<TCustomProperties> Value) { FSelection = std::move(Value); }

private:
    int FConvertType = 0;
    std::unique_ptr<TCustomProperties> FSelection;
};
