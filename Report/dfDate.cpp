/*
 * Turns date-time fields into report text: the pattern is read once, when the format is made for a
 * column, and each value is then written with the format settings of the data set it comes from.
 */
#include "Report/dfDate.h"

#include "Common/xTemplate.h"

TDateTimeDataFormat::TDateTimeDataFormat(TReportColumn& ACol) : TDataFormat(ACol)
{
    FFormat = TReportLayout::Settings(ACol).GetStr(QStringLiteral("dateformat"));
    if (FFormat.isEmpty()) FFormat = QStringLiteral("c");
}

void TDateTimeDataFormat::FieldGetText(TField& Sender, QString& Text, bool)
{
    if (Sender.IsNull()) {
        Text.clear();
        return;
    }
    const TDateTime V = Sender.AsDateTime();
    const TFormatSettings& S = Sender.DataSet()->FormatSettings;
    // Day 2 of the count is 1900-01-01.
    Text = TMacro::FormatDateTime(V >= 2.0 ? FFormat : QStringLiteral("hh:nn:ss"), V, S);
}

void RegisterDateDataFormat()
{
    RegisterDataFormat(QStringLiteral("dateformat"), DataFormatClassOf<TDateTimeDataFormat>());
}
