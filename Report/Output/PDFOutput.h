#pragma once
// The PDF writer: a banded report (title, page footer, column header, one
// data band per row, optional group bands) filled from the layout and the
// report paper, styled by the report style, and drawn into a PDF.

#include "Platform/ReportEngine/ReportEngine.h"
#include "Report/Output/ReportOutput.h"

class TReportLayout;

// The report template and how a report's layout fills it.
class TFRXData : public TObject {
public:
    TFRXData();
    // Fills the template for Report over the rows of Qr.
    void CreateReport(TReportProperties& Report, TReportStyle* Style, TDataSet& Qr);

    TRptReport frxRep;
    TReportProperties* FReport = nullptr;

private:
    void LoadStyles(const TReportStyle& Style);
    void SetPaper(const TReportLayout& Layout);
    void SetColumnWidths(TReportLayout& Layout, TDataSet& Qr);
    void PlaceColumns(TReportLayout& Layout, TDataSet& Qr);
    void SetTitles(const TReportLayout& Layout);
    bool FHasStyles = false;
};

class TPDFOutput : public TReportOutput {
public:
    void Process(QIODevice& Stream, TReportProperties& Report, TReportStyle* Style, TDataSet& Qr) override;
};

// The style resource (RCDATA) of a style file: its name without dots, in capitals.
QString ReportStyleResource(const QString& StyleFile);
