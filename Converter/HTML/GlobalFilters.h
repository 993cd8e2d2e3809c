#pragma once
// The process-wide filter that the renderers ask about sources and pages:
// whether an attachment is taken, whether enough pages were made, and which
// page was rendered. The default filter takes everything and never has
// enough; another implementation may be put in its place.

#include "Common/TObject.h"

#include <QString>

#include <memory>

// The source a question is about. With AutoFree the filter that receives
// the object frees it.
class TFilterFileInfo : public TObject {
public:
    TFilterFileInfo(const QString& FileName, bool AutoFree) : FFileName(FileName), FAutoFree(AutoFree) {}
    QString FFileName;
    bool FAutoFree;
};

class IGlobalFilter {
public:
    virtual ~IGlobalFilter() = default;
    virtual bool Accept(TFilterFileInfo* FileInfo, const QString& AttachFileName) = 0;
    virtual bool Enough(TFilterFileInfo* FileInfo, int Pages) = 0;
    virtual void Rendered(TFilterFileInfo* FileInfo, int Page) = 0;
};
using IGlobalFilterPtr = std::shared_ptr<IGlobalFilter>;

class TEmptyGlobalFilter : public IGlobalFilter {
public:
    bool Accept(TFilterFileInfo* FileInfo, const QString& AttachFileName) override;
    bool Enough(TFilterFileInfo* FileInfo, int Pages) override;
    void Rendered(TFilterFileInfo* FileInfo, int Page) override;
};

// The process-wide filter; null until the start-up creates the default one.
IGlobalFilterPtr& GlobalFilter();
// Start-up: the default filter.
void RegisterGlobalFilter();
