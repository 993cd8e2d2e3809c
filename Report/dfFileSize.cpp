/*
 * Writes a byte count as readable text for a report column; a null field gives empty text, not a
 * size of zero.
 */
#include "Report/dfFileSize.h"

#include "Common/xUtils.h"

void TFileSizeDataFormat::FieldGetText(TField& Sender, QString& Text, bool)
{
    Text = Sender.IsNull() ? QString() : FormatFileSize(Sender.AsLargeInt(), true, Sender.DataSet()->FormatSettings);
}

void RegisterFileSizeDataFormat()
{
    RegisterDataFormat(QStringLiteral("filesize"), DataFormatClassOf<TFileSizeDataFormat>());
}
