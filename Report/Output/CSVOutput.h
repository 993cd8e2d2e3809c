#pragma once
// The CSV writer: a header line of the layout's captions, then one line per
// row; fields separated by ",", quoted with '"' (quotes doubled) when they
// hold a comma, a quote or a line break; UTF-8, lines ended by CR LF.

#include "Report/Output/ReportOutput.h"

class TCSVOutput : public TReportOutput {
public:
    // Every layout column but "fileicon" and "thumbnail", in layout order.
    // A date that is 0 is written empty; other dates as the locale's short
    // date and long time.
    void Process(QIODevice& Stream, TReportProperties& Report, TReportStyle* Style, TDataSet& Qr) override;
};
