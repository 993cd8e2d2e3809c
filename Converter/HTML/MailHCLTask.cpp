#include "Converter/HTML/MailHCLTask.h"

#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "Converter/HTML/HCL/hclHTMTIFFTask.h"

TCustomTaskClass TMailHCLTask::GetTaskClass(const QString&)
{
    switch (Properties()->ConvertType()) {
    case htPDF: return TaskClassOf<ThclHTMPDFTask>(QStringLiteral("ThclHTMPDFTask"));
    case htTIFF: return TaskClassOf<ThclHTMTIFFTask>(QStringLiteral("ThclHTMTIFFTask"));
    // THTMTask, the HTML-viewer task, answers every other type when it joins.
    default: return TCustomTaskClass();
    }
}

THTMLConvertProperties* TMailHCLTask::Properties() const
{
    auto* P = dynamic_cast<THTMLConvertProperties*>(FProperties);
    if (!P) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return P;
}

// The renderer when it is a layout-engine task; null for the HTML-viewer
// task (whose stream and image events are set here once it joins).
ThclHTMTask* TMailHCLTask::LayoutTask()
{
    return dynamic_cast<ThclHTMTask*>(GetTask(QString()));
}

TGetStreamEvent TMailHCLTask::OnGetStream()
{
    ThclHTMTask* T = LayoutTask();
    return T ? T->OnGetStream() : TGetStreamEvent();
}

void TMailHCLTask::SetOnGetStream(const TGetStreamEvent& Value)
{
    if (ThclHTMTask* T = LayoutTask()) T->SetOnGetStream(Value);
}

TGetImageEvent TMailHCLTask::OnGetImage()
{
    ThclHTMTask* T = LayoutTask();
    return T ? T->OnGetImage() : TGetImageEvent();
}

void TMailHCLTask::SetOnGetImage(const TGetImageEvent& Value)
{
    if (ThclHTMTask* T = LayoutTask()) T->SetOnGetImage(Value);
}

TGetStringsEvent TMailHCLTask::OnGetStrings()
{
    ThclHTMTask* T = LayoutTask();
    return T ? T->OnGetStrings() : TGetStringsEvent();
}

void TMailHCLTask::SetOnGetStrings(const TGetStringsEvent& Value)
{
    if (ThclHTMTask* T = LayoutTask()) T->SetOnGetStrings(Value);
}
