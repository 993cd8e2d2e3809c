/*
 * Supplies the filter that accepts every source and never has enough pages, and holds the
 * process-wide pointer to the filter in use.
 */
#include "Converter/HTML/GlobalFilters.h"

namespace {
void FreeInfo(TFilterFileInfo* FileInfo)
{
    // All three filter calls come through here, so with FAutoFree set the caller must not use
    // FileInfo afterwards.
    if (FileInfo && FileInfo->FAutoFree) delete FileInfo;
}
} // namespace

bool TEmptyGlobalFilter::Accept(TFilterFileInfo* FileInfo, const QString&)
{
    FreeInfo(FileInfo);
    return true;
}

bool TEmptyGlobalFilter::Enough(TFilterFileInfo* FileInfo, int)
{
    FreeInfo(FileInfo);
    return false;
}

void TEmptyGlobalFilter::Rendered(TFilterFileInfo* FileInfo, int)
{
    FreeInfo(FileInfo);
}

IGlobalFilterPtr& GlobalFilter()
{
    static IGlobalFilterPtr Filter;
    return Filter;
}

void RegisterGlobalFilter()
{
    GlobalFilter() = std::make_shared<TEmptyGlobalFilter>();
}
