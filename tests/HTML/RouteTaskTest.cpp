// The route task: one renderer per class, made on first need with the
// route's settings of that moment, freed with the route.
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "Converter/HTML/HTMTask.h"
#include "Converter/HTML/MailHCLTask.h"
#include "HtmlFixtures.h"

#include <gtest/gtest.h>

namespace {

// Counts the tasks alive, to show that the route makes just one and frees it.
int GLiveTasks = 0;

class TCountedTask : public TCustomTask {
public:
    explicit TCountedTask(TCustomProperties* P) : TCustomTask(P) { ++GLiveTasks; }
    ~TCountedTask() override { --GLiveTasks; }
    // Notes each call as "source>destination". The answer depends on the source, so a test can see
    // that the route hands back the result of its task.
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo) override
    {
        Calls << Source + u'>' + Dest;
        return Source.endsWith(QLatin1String("skip")) ? crSkip : crOK;
    }
    QStringList Calls;
};

// Sources ending in "none" have no task.
class TTestRoute : public TRouteTask {
public:
    using TRouteTask::TRouteTask;
    // Every other source gets the same class, so different sources must end up at the same task.
    TCustomTaskClass GetTaskClass(const QString& Source) override
    {
        if (Source.endsWith(QLatin1String("none"))) return TCustomTaskClass();
        return TaskClassOf<TCountedTask>(QStringLiteral("TCountedTask"));
    }
};

// Answers nothing; the tests only compare which controller object a task holds.
class TNullController : public ITaskController {
public:
    void AskOverwrite(TObject*, QString&, TConvertResult&) override {}
    void FileNotFound(TObject*, QString&, TConvertResult&) override {}
    void CustomEvent(TObject*, int, void*, TConvertResult&) override {}
};

} // namespace

TEST(RouteTask, OneTaskPerClassWithTheSettingsOfItsCreation)
{
    auto Options = PdfOptions();
    {
        // The inner scope ends the route before the options its task points to, and before the
        // final count.
        TTestRoute Route(Options.get());
        const auto First = std::make_shared<TNullController>();
        Route.SetController(First);
        Route.SetDestination(QStringLiteral("/out/a.pdf"));
        Route.SetFileIndex(3);
        // This first conversion creates the task, so the settings have to be made above it.
        EXPECT_EQ(Route.Convert(QStringLiteral("a.skip"), QStringLiteral("/out/a.pdf"), nullptr), crSkip);
        // The cast holds because GetTaskClass names no other class. Source "b" finds the task made
        // for "a.skip", and the count stays at 1.
        auto* Task = static_cast<TCountedTask*>(Route.GetTask(QStringLiteral("b")));
        EXPECT_EQ(GLiveTasks, 1);
        EXPECT_EQ(Task->Controller(), First);
        EXPECT_EQ(Task->Destination(), QStringLiteral("/out/a.pdf"));
        EXPECT_EQ(Task->FileIndex(), 3);
        EXPECT_EQ(Task->Properties(), Options.get());

        // Nothing is copied again.
        Route.SetController(std::make_shared<TNullController>());
        // The task keeps the destination of its creation, while Convert still passes on the one
        // given in the call: Destination() stays at a.pdf, yet the second call is noted with
        // b.pdf.
        Route.SetDestination(QStringLiteral("/out/b.pdf"));
        EXPECT_EQ(Route.Convert(QStringLiteral("b"), QStringLiteral("/out/b.pdf"), nullptr), crOK);
        EXPECT_EQ(Route.GetTask(QStringLiteral("c")), Task);
        EXPECT_EQ(Task->Controller(), First);
        EXPECT_EQ(Task->Destination(), QStringLiteral("/out/a.pdf"));
        EXPECT_EQ(Task->Calls, (QStringList{QStringLiteral("a.skip>/out/a.pdf"), QStringLiteral("b>/out/b.pdf")}));

        try {
            Route.Convert(QStringLiteral("x.none"), QStringLiteral("/out/x.pdf"), nullptr);
            // Reached only if Convert returns instead of throwing.
            ADD_FAILURE();
        } catch (const TRouteTaskException& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("TRouteTask: can not find task for x.none"));
        }
    }
    EXPECT_EQ(GLiveTasks, 0);
}

TEST(MailHCLTask, PdfGoesToTheLayoutEngineWithTheCallbacks)
{
    auto Options = PdfOptions();
    TMailHCLTask Route(Options.get());
    Route.SetOnGetStrings([](const QString&, QStringList& L) { L = QStringList{QStringLiteral("<p>x</p>")}; });
    auto* Renderer = dynamic_cast<ThclHTMPDFTask*>(Route.GetTask(QString()));
    ASSERT_TRUE(Renderer);
    EXPECT_TRUE(Renderer->OnGetStrings());
    EXPECT_FALSE(Renderer->OnGetImage());
    // Unlike the controller and destination of a plain route, a callback set after the renderer
    // was made still reaches it.
    Route.SetOnGetImage([](TObject*, const QString&, QIODevice*&) {});
    EXPECT_TRUE(Route.OnGetImage());
    EXPECT_TRUE(Renderer->OnGetImage());
}

TEST(MailHCLTask, OtherTypesGoToTheViewerTaskWhichReadsNoLines)
{
    auto Options = PdfOptions();
    // The convert type picks the renderer, so it is set before GetTask is called.
    Options->SetConvertType(htRTF);
    TMailHCLTask Route(Options.get());
    Route.SetOnGetStrings([](const QString&, QStringList& L) { L = QStringList{QStringLiteral("<p>x</p>")}; });
    auto* Renderer = dynamic_cast<THTMTask*>(Route.GetTask(QString()));
    ASSERT_TRUE(Renderer);
    EXPECT_FALSE(Renderer->OnGetStrings());
    // The route itself reports no line callback either, although one was set above.
    EXPECT_FALSE(Route.OnGetStrings());
    // A stream callback is passed on, even to a renderer that exists already.
    Route.SetOnGetStream([](const QString&, std::unique_ptr<QIODevice>&) {});
    EXPECT_TRUE(Renderer->OnGetStream());
}

TEST(MailHCLTask, OtherOptionsAreAnInvalidCast)
{
    TCustomProperties Plain;
    // The constructor accepts any properties; the type is checked only when Properties() is
    // called.
    TMailHCLTask Route(&Plain);
    EXPECT_THROW(Route.Properties(), EInvalidCast);
}
