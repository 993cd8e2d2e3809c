/*
 * Chooses a renderer task by the convert type in the options and passes the source callbacks
 * through to it. The accessors go through LayoutTask, which asks the inherited GetTask for the one
 * kept task of the chosen class, so a callback set before Convert sits on the same task that
 * Convert then runs. This holds as long as the convert type stays the same, since another type can
 * select another task.
 */
#include "Converter/HTML/MailHCLTask.h"

#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "Converter/HTML/HCL/hclHTMTIFFTask.h"
#include "Converter/HTML/HTMTask.h"

TCustomTaskClass TMailHCLTask::GetTaskClass(const QString&)
{
    switch (Properties()->ConvertType()) {
    case htPDF: return TaskClassOf<ThclHTMPDFTask>(QStringLiteral("ThclHTMPDFTask"));
    case htTIFF: return TaskClassOf<ThclHTMTIFFTask>(QStringLiteral("ThclHTMTIFFTask"));
    default: return TaskClassOf<THTMTask>(QStringLiteral("THTMTask"));
    }
}

THTMLConvertProperties* TMailHCLTask::Properties() const
{
    auto* P = dynamic_cast<THTMLConvertProperties*>(FProperties);
    if (!P) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return P;
}

// The renderer task, which holds the stream and image events (the
// HTML-viewer task is built on the layout-engine task).
ThclHTMTask* TMailHCLTask::LayoutTask()
{
    // The empty source does no harm, because GetTaskClass ignores its argument. The cast gives
    // null for a task that is no ThclHTMTask; the getters then return an empty event and the
    // setters drop the value.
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

// The HTML-viewer task reads no lines.
TGetStringsEvent TMailHCLTask::OnGetStrings()
{
    ThclHTMTask* T = LayoutTask();
    return T && !dynamic_cast<THTMTask*>(T) ? T->OnGetStrings() : TGetStringsEvent();
}

void TMailHCLTask::SetOnGetStrings(const TGetStringsEvent& Value)
{
    ThclHTMTask* T = LayoutTask();
    if (T && !dynamic_cast<THTMTask*>(T)) T->SetOnGetStrings(Value);
}
