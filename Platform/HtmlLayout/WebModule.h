#pragma once
// What the program and its web module (the browser engine and all that only
// laying out and showing HTML needs) hand each other. The module is loaded
// the first time a page is laid out or a preview is made, so that a run
// that never lays out a page (EML, PST, ...) does not load or relocate the
// engine's libraries at start. Both sides are built from this tree at once;
// the version only guards against a stray module of another build.

#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <functional>
#include <memory>

class QWidget;

// A document as an engine keeps it; each engine has its own kind.
struct THtmlLayoutJob {
    virtual ~THtmlLayoutJob() = default;
};

namespace WebModule {

constexpr int kVersion = 1;
// The module's entry: a function of this name and type.
constexpr const char* kEntry = "WendloreWebModule";
constexpr const char* kFileName = "libwendlore-web.so";

// What the program lends the module.
struct THost {
    QByteArray (*ResourceMimeType)(const QByteArray& Data, THtmlResourceKind Kind);
};

using TJob = std::shared_ptr<THtmlLayoutJob>;

// What runs once a page was freed (THtmlLayoutDocument::SetOnPageFreed):
// after a turn of an engine's wait, never from within itself.
class TPageFreed {
public:
    void Set(std::function<void()> Then)
    {
        FThen = std::move(Then);
        FFreed = false;
    }
    void Freed() { FFreed = true; }
    // Runs it when a page was freed since it last ran.
    void AfterEvents()
    {
        if (!FFreed || !FThen || FRunning) return;
        FFreed = false;
        FRunning = true;
        struct TReset {
            bool& Running;
            ~TReset() { Running = false; }
        } Reset{FRunning};
        const std::function<void()> Then = FThen;
        Then();
    }

private:
    std::function<void()> FThen;
    bool FFreed = false; // since it last ran
    bool FRunning = false;
};

// A layout engine (see THtmlLayoutDocument): the module's, which runs the
// browser engine in its process, or the program's stand-in for the one in
// the layout process (LayoutProcess.h).
class TLayout {
public:
    virtual ~TLayout() = default;
    virtual void Serve() = 0;
    virtual void SetOnPageFreed(std::function<void()> Then) = 0;
    virtual std::unique_ptr<THtmlLayoutAhead> Anticipate(const QString& Html, const QString& DefaultFont,
                                                         bool PrintBackgrounds, IHtmlResourceProvider* Provider,
                                                         const std::function<void(THtmlLayoutPlan&)>& Plan) = 0;
    // Job is the document's: replaced by the job of Html (taken over or
    // started), whose links go to Links; raises when it did not load.
    virtual void Load(TJob& Job, const QString& Html, const QString& DefaultFont, bool PrintBackgrounds,
                      IHtmlResourceProvider* Provider, QStringList& Links) = 0;
    virtual void Drop(const TJob& Job) = 0;
    virtual QSize ContentSize(const TJob& Job, int WidthPx) = 0;
    virtual QSize NaturalSize(const TJob& Job) = 0;
    virtual QByteArray PrintToPdf(const TJob& Job, const THtmlPageSetup& Setup) = 0;
    // Keeps the document of Plan (given to a plan of Anticipate) on its page
    // after the step under way, until the function returned runs: for a plan
    // whose next steps come later from elsewhere (the program's side of the
    // layout process).
    virtual std::function<void()> HoldPlan(THtmlLayoutPlan& Plan) = 0;
};

// The preview pane's browser view (a widget of the module; see
// ui/Preview/Web/PreviewBrowser.h).
class TPreview {
public:
    virtual ~TPreview() = default;
    virtual QWidget* New(QWidget* Parent, std::function<void(const QString& Target)> OnLinkClicked,
                         std::function<void(bool Ok)> OnLoaded) = 0;
    virtual void Show(QWidget* View, const QString& Html, IHtmlResourceProvider* Provider) = 0;
    virtual void Clear(QWidget* View) = 0;
};

struct TModule {
    int Version;
    TLayout* Layout;
    TPreview* Preview;
};

using TEntry = const TModule* (*)(const THost* Host);

// The module, loaded on first use; raises EHtmlLayoutError when it cannot be.
const TModule& Get();
// Whether it has been loaded.
bool Loaded();

// Where a file of the program's own (the module, the layout program) is
// looked for: beside the program, in the folder of the installed
// libraries, and, for a program (or test) run from the build tree itself,
// where the build made it (Built); an installed program never looks into a
// build folder that may not exist on its machine.
QStringList Candidates(const QString& FileName, const QString& Built);

} // namespace WebModule
