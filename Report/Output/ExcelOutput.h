#pragma once
// The spreadsheet writers: the report as one worksheet (a name column, then
// the layout's columns, a header row and one row per data row), saved as an
// XLSX workbook, as tab-separated text or as an HTML table.

#include "Platform/Sheet/Sheet.h"
#include "Report/Output/ReportOutput.h"

#include <QPoint>

#include <memory>

class TReportLayout;

class TExcelOutput : public TReportOutput {
public:
    ~TExcelOutput() override;
    void Process(QIODevice& Stream, TReportProperties& Report, TReportStyle* Style, TDataSet& Qr) override;

    // The sheet being written; there while Process runs.
    std::unique_ptr<TSheet> XLS;

protected:
    // The sheet for Stream, in the writer's format.
    virtual std::unique_ptr<TSheet> CreateSheet(QIODevice& Stream, TReportProperties& Report);
    // Ends the sheet and puts the result into Stream.
    virtual void SaveToStream(QIODevice& Stream);

    // The box of a picture cell, in pixels.
    QPoint FDefCellSize{63, 17};
    TReportLayout* FLayout = nullptr;

private:
    QString FTempFile;
};

class TTextOutput : public TExcelOutput {
protected:
    std::unique_ptr<TSheet> CreateSheet(QIODevice& Stream, TReportProperties& Report) override;
    void SaveToStream(QIODevice& Stream) override;
};

// Writes a file stream only: the pictures go to a folder beside the file,
// named like the file without extension followed by "_Images".
class THTMLOutput : public TExcelOutput {
protected:
    std::unique_ptr<TSheet> CreateSheet(QIODevice& Stream, TReportProperties& Report) override;
    void SaveToStream(QIODevice& Stream) override;
};
