/*
 * Keeps the table of source classes, in which the report mode is the index, and passes a source's
 * progress on to its handler.
 */
#include "Converter/Core/pmReportSource.h"

void TReportSource::DoProgress(int Percent, bool& bCancel)
{
    if (FOnProgress) FOnProgress(this, Percent, bCancel);
}

TReportSourceClass TReportSourceManager::GetSource(int Mode) const
{
    return Mode >= 0 && Mode < Count() ? FSource[size_t(Mode)] : TReportSourceClass();
}

void TReportSourceManager::SetSource(int Mode, const TReportSourceClass& Value)
{
    if (Mode < 0) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Mode));
    // Mode 2 on an empty table makes three entries, of which 0 and 1 stay empty.
    if (Mode >= Count()) FSource.resize(size_t(Mode) + 1);
    FSource[size_t(Mode)] = Value;
}

TReportSourceManager& ReportSourceManager()
{
    static TReportSourceManager Manager;
    return Manager;
}
