/*
 * Maps case-folded format names to factories that build a report column's text formatter.
 */
#include "Report/DataFormat.h"

void TDataFormatManager::RegisterFormat(const QString& Format, const TDataFormatClass& DataClass)
{
    FFormats.emplace(Format.toCaseFolded(), DataClass);
}

std::unique_ptr<TDataFormat> TDataFormatManager::GetFormat(TReportColumn& ACol) const
{
    const TReportColumnDefinition* Def = TReportLayout::Definition(ACol);
    if (!Def) return nullptr;
    // Must fold exactly as RegisterFormat does, or registered names would be missed.
    const auto It = FFormats.find(Def->Format.toCaseFolded());
    return It == FFormats.end() ? nullptr : It->second(ACol);
}

TDataFormatManager& DataFormatManager()
{
    // A local static is ready even for registrations made during static initialization.
    static TDataFormatManager Manager;
    return Manager;
}

void RegisterDataFormat(const QString& Format, const TDataFormatClass& DataClass)
{
    DataFormatManager().RegisterFormat(Format, DataClass);
}
