#pragma once
// The base of the report writers, which turn the report's rows into an
// output file by the report's layout, and the reference to a report style.

#include "Common/TObject.h"

#include <QString>

class QIODevice;
class TDataSet;
class TReportProperties;

// The style file of a report (read by the PDF writer only).
class TReportStyle : public TObject {
public:
    explicit TReportStyle(const QString& FileName) : FFileName(FileName) {}
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
};

class TReportOutput : public TObject {
public:
    // Writes the rows of Qr (on its first row) into Stream by the layout of
    // Report. Raises when the output cannot be written.
    virtual void Process(QIODevice& Stream, TReportProperties& Report, TReportStyle* Style, TDataSet& Qr) = 0;
};
