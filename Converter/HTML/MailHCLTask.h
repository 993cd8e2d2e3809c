#pragma once
// The route task of the mail and contact roads that render HTML into other
// formats: PDF and TIFF go to the layout engine, every other type to the
// HTML-viewer task. Its owner sets the renderer's source callbacks on the
// route task itself, without knowing which renderer was chosen.

#include "Converter/HTML/HCL/hclHTMTask.h"
#include "Converter/HTML/RouteTask.h"

class THTMLConvertProperties;

class TMailHCLTask : public TRouteTask {
public:
    using TRouteTask::TRouteTask;

    QString ClassName() const override { return QStringLiteral("TMailHCLTask"); }
    // By the options' convert type; the source is not looked at.
    TCustomTaskClass GetTaskClass(const QString& Source) override;
    // The options object; raises EInvalidCast for any other class.
    THTMLConvertProperties* Properties() const;

    // Read and written on the renderer task (made by the first access).
    TGetStreamEvent OnGetStream();
    void SetOnGetStream(const TGetStreamEvent& Value);
    TGetImageEvent OnGetImage();
    void SetOnGetImage(const TGetImageEvent& Value);
    // Only a layout-engine renderer reads the document as lines.
    TGetStringsEvent OnGetStrings();
    void SetOnGetStrings(const TGetStringsEvent& Value);

    // The renderer task (made by the first access).
    ThclHTMTask* LayoutTask();
};
