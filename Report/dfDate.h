#pragma once
// The data format "dateformat": a date-time by the pattern of the column's
// setting "dateformat" ("c", the locale's date and time, when empty).

#include "Report/DataFormat.h"

class TDateTimeDataFormat : public TDataFormat {
public:
    explicit TDateTimeDataFormat(TReportColumn& ACol);
    // Null gives nothing; a day from 1900-01-01 on the pattern; an earlier
    // value, a bare time, "hh:nn:ss".
    void FieldGetText(TField& Sender, QString& Text, bool DisplayText) override;
    const QString& Format() const { return FFormat; }

private:
    QString FFormat;
};

void RegisterDateDataFormat();
