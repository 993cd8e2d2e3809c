// The layout engine of the web module: the browser engine of Qt WebEngine
// running in this process (see Platform/HtmlLayout/HtmlLayoutEngine.h).

#include "Platform/HtmlLayout/WebModule.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace {

// Documents and their resources live under "wendlore://doc/<number>/";
// "<number>/index.html" is the document, "<number>/r/<i>" resource i of
// its markup, "<number>/c/<id>" a content-id part. Each document has its own
// number, so the engine's memory cache never hands one document's images to
// the next, while the origin stays the same (a new origin would cost a new
// renderer process per document).
const QByteArray kDocScheme = "wendlore";
const QString kDocHost = QStringLiteral("doc");
const QByteArray kCidScheme = "cid";

// Load and print take some tens of milliseconds; these limits only end a
// hang: a wait fails once the page's renderer has neither answered nor
// worked (used processor time) for that long. A renderer that keeps working
// on a large document is waited for up to the limit and kWorkPerMegabyteMs
// more for each megabyte (begun) of its markup: a 5 MB body takes minutes
// to print on a busy machine.
constexpr int kLoadTimeoutMs = 60000;
constexpr int kScriptTimeoutMs = 30000;
constexpr int kPrintTimeoutMs = 120000;
constexpr qint64 kWorkPerMegabyteMs = 240000;
// How often a wait looks at what the renderer has done.
constexpr int kWorkCheckMs = 1000;
// How long the engine's end waits for the work left on its pages.
constexpr int kShutdownTimeoutMs = 30000;
// The engine answers what was under way on a page whose renderer was lost
// (a print, with nothing) a moment later, through the page: the page must
// live that long.
constexpr int kLostRendererGraceMs = 1000;

const QString kLoadLate = QStringLiteral("The HTML layout engine did not finish loading the document in time");
const QString kRendererLost = QStringLiteral("The HTML layout engine stopped while laying out the document");

// How long a wait on the engine may last: it fails after IdleMs without a
// sign of work, and after MostMs in any case.
struct TWaitLimit {
    qint64 IdleMs = 0;
    qint64 MostMs = 0;
};

// The limit of a step that normally ends within BaseMs, for a document of
// Bytes bytes of markup. WENDLORE_LAYOUT_TIME_LIMIT_MS (for tests) gives
// every step that limit instead without a sign of work, and twice that,
// counted from its start, whatever the renderer does.
TWaitLimit StepLimit(int BaseMs, qsizetype Bytes)
{
    static const int Fixed = qEnvironmentVariableIntValue("WENDLORE_LAYOUT_TIME_LIMIT_MS");
    if (Fixed > 0) return {Fixed, 2 * qint64(Fixed)};
    const qint64 Megabytes = (qint64(Bytes) + (1 << 20) - 1) >> 20;
    return {BaseMs, BaseMs + Megabytes * kWorkPerMegabyteMs};
}

// What /proc/<Pid>/stat says after the program's name (the state, then
// the other fields), or nothing when there is no such process.
std::optional<std::string> ProcessStatus(qint64 Pid)
{
    if (Pid <= 0) return std::nullopt;
    char Path[64];
    std::snprintf(Path, sizeof Path, "/proc/%lld/stat", static_cast<long long>(Pid));
    std::FILE* F = std::fopen(Path, "re");
    if (!F) return std::nullopt;
    char Buffer[1024];
    const size_t N = std::fread(Buffer, 1, sizeof Buffer - 1, F);
    std::fclose(F);
    Buffer[N] = 0;
    // The program's name, in parentheses, may hold anything.
    const char* P = std::strrchr(Buffer, ')');
    if (!P) return std::nullopt;
    return std::string(P + 1);
}

// The processor time process Pid has used (clock ticks), or -1 when it is
// not known.
qint64 ProcessTicks(qint64 Pid)
{
    const std::optional<std::string> Status = ProcessStatus(Pid);
    if (!Status) return -1;
    // The state and ten more fields, then the user and system times.
    unsigned long long User = 0, System = 0;
    if (std::sscanf(Status->c_str(), " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &User, &System) != 2)
        return -1;
    return qint64(User + System);
}

// Whether process Pid runs: it is there and has not ended (an ended
// process stays as a zombie until its parent collects it).
bool ProcessRuns(qint64 Pid)
{
    const std::optional<std::string> Status = ProcessStatus(Pid);
    char State = 0;
    return Status && std::sscanf(Status->c_str(), " %c", &State) == 1 && State != 'Z' && State != 'X';
}

QString DocumentPrefix(int Number)
{
    return QStringLiteral("wendlore://doc/") + QString::number(Number) + QLatin1Char('/');
}

// The number of the document an address of ours names ("wendlore://doc/<n>/..."), or 0.
int DocumentNumber(const QUrl& Url)
{
    if (Url.scheme().toLatin1() != kDocScheme || Url.host() != kDocHost) return 0;
    const QString Path = Url.path(QUrl::FullyEncoded);
    const qsizetype Slash = Path.indexOf(QLatin1Char('/'), 1);
    if (!Path.startsWith(QLatin1Char('/')) || Slash < 0) return 0;
    bool Ok = false;
    const int N = Path.mid(1, Slash - 1).toInt(&Ok);
    return Ok && N > 0 ? N : 0;
}

// What a step on a page gave.
struct TStepResult {
    bool Ok = false;
    QVariant Value;
};

// The keys under which the steps of a document are kept: a step asked for
// again (ahead, then by the document) is answered by the first run.
QString SizeKey(int WidthPx)
{
    return QStringLiteral("size:") + QString::number(WidthPx);
}

QString PrintKey(const THtmlPageSetup& S)
{
    auto N = [](double V) { return QString::number(V, 'g', 17); };
    return QStringLiteral("print:%1,%2;%3,%4,%5,%6;%7")
        .arg(N(S.PaperMM.width()), N(S.PaperMM.height()), N(S.MarginsMM.left()), N(S.MarginsMM.top()),
             N(S.MarginsMM.right()), N(S.MarginsMM.bottom()), N(S.Scale));
}

QSize SizeOf(const QVariant& V)
{
    const QVariantList L = V.toList();
    if (L.size() != 2) return QSize();
    return QSize(L[0].toInt(), L[1].toInt());
}

} // namespace

namespace {
const WebModule::THost* GHost = nullptr;
}

// The program's own, lent to the module (it needs the program's picture
// sniffing).
QByteArray HtmlResourceMimeType(const QByteArray& Data, THtmlResourceKind Kind)
{
    return GHost->ResourceMimeType(Data, Kind);
}

// ---------------------------------------------------------------------------

class TLayoutPage;

// One document on one page of the engine: its markup and resources, where
// its loads go, and the steps run on it in turn (sizes, prints), kept by
// key once done.
struct TWebJob : THtmlLayoutJob {
    using TStep = std::function<void(TLayoutPage* Page, const std::function<void(TStepResult)>& Done)>;
    struct TQueued {
        QString Key;
        TStep Run;
    };
    // A load the document made while laid out ahead, and what it got.
    struct TServed {
        QString Reference;
        THtmlResourceKind Kind;
        QByteArray Data;
    };
    enum TState { Loading, Loaded, Failed };

    int Number = 0;
    TLayoutPage* Page = nullptr;
    QUrl Url;
    QByteArray Html;
    QStringList Links;
    QList<THtmlReference> Resources;
    QString DefaultFont;
    bool PrintBackgrounds = true;
    IHtmlResourceProvider* Provider = nullptr;
    TState State = Loading;
    // The page has begun loading it: the end of the load will be told.
    bool Started = false;
    // Why the engine failed it: its renderer was lost, or it took too long.
    QString Error;
    // Its renderer did nothing for as long as a step may take: what stalled
    // it (a busy machine, an engine that hung) is not the document's.
    bool Stalled = false;
    // Laid out ahead, not yet taken over: what Load must be given to take
    // it, and the loads answered so far (Pending: asked, not yet answered).
    bool Ahead = false;
    QString Key;
    QList<TServed> Served;
    int Pending = 0;
    // Its plan's next steps may still come from elsewhere (see
    // WebModule::TLayout::HoldPlan): the page is kept until then.
    int Holds = 0;
    std::function<void()> OnLoaded;
    std::shared_ptr<THtmlLayoutPlan> Plan;
    // Let go of: its page is free once nothing runs on it any more.
    bool Dropped = false;
    std::deque<TQueued> Queue;
    QString Running; // key of the step under way
    QHash<QString, TStepResult> Results;
};

namespace {
// Raises why the engine failed the document, if it did.
void RaiseFailure(const TWebJob& Job)
{
    if (Job.Error.isEmpty()) return;
    if (Job.Stalled) throw EHtmlLayoutStalled(Job.Error);
    if (Job.Error == kRendererLost) throw EHtmlRendererLost(Job.Error);
    throw EHtmlLayoutError(Job.Error);
}
} // namespace

class TLayoutPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl Expected;
    std::shared_ptr<TWebJob> Job;
    // Never given a document again: its renderer was lost, or was ended
    // because its document took too long (Killed: not yet reported gone).
    bool Retired = false;
    bool Killed = false;

protected:
    // Only our own load of the document: no links, refreshes (also to the
    // document itself), forms or frames.
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override
    {
        return IsMainFrame && Type == NavigationTypeTyped && Url == Expected;
    }
};

class TDocumentSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit TDocumentSchemeHandler(class THtmlLayoutEngine* Engine) : FEngine(Engine) {}
    void requestStarted(QWebEngineUrlRequestJob* Job) override;

private:
    THtmlLayoutEngine* FEngine;
};

// Lets through the loads of our own scheme; a content-id address goes to its
// document's "c/" address; every other load (web, file, ftp, ...) is refused.
class TRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    explicit TRequestFilter(THtmlLayoutEngine* Engine) : FEngine(Engine) {}
    void interceptRequest(QWebEngineUrlRequestInfo& Info) override;

private:
    THtmlLayoutEngine* FEngine;
};

using TJobPtr = std::shared_ptr<TWebJob>;

class THtmlLayoutEngine : public QObject {
public:
    static THtmlLayoutEngine& Instance();

    // A new job for Html on a free page, loading.
    TJobPtr Start(const QString& Html, const QString& DefaultFont, bool PrintBackgrounds,
                  IHtmlResourceProvider* Provider);
    // The job laid out ahead under Key, taken over by Provider when every
    // load it made gives the same bytes from Provider; else null.
    TJobPtr TakeOver(const QString& Key, IHtmlResourceProvider* Provider);
    // Waits for the job's load; raises when it failed.
    void WaitLoaded(const TJobPtr& Job);
    // Queues a step under Key unless it is done or queued already.
    void Queue(const TJobPtr& Job, const QString& Key, TWebJob::TStep Run);
    // A job laid out ahead whose plan has run to its end gives its page
    // back, keeping what the steps gave.
    void Settle(const TJobPtr& Job);
    // Queues the step when needed and waits for its result.
    QVariant Run(const TJobPtr& Job, const QString& Key, TWebJob::TStep Run, int TimeoutMs,
                 const QString& Late);
    // The job is let go of: its page goes back to the free pages when idle.
    void Drop(const TJobPtr& Job);
    void Serve(QWebEngineUrlRequestJob* Request);
    // The number of the document the page of FirstParty shows (0: none).
    int LiveNumber(const QUrl& FirstParty) const;
    // The page's renderer is gone (told by the engine, or found ended).
    void RendererGone(TLayoutPage* Page);
    // Whether the page's renderer still runs. One that has ended (a zombie
    // or no process, which the engine may not have told yet) is reported
    // gone now: every step on a page (a load, a script, a print) asks this
    // first, as one begun there can bring the engine down.
    bool RendererRuns(TLayoutPage* Page);

    // See ServeHtmlLayoutEngine.
    void Serve();
    // See THtmlLayoutDocument::SetOnPageFreed.
    void SetOnPageFreed(std::function<void()> Then)
    {
        FPageFreed.Set(std::move(Then));
    }

    QList<TJobPtr> FAhead; // laid out ahead, waiting to be taken over

private:
    THtmlLayoutEngine();
    ~THtmlLayoutEngine() override;
    static void Shutdown();
    TLayoutPage* FreePage();
    // Loads the job's document on a free page.
    void Attach(const TJobPtr& Job);
    void Recycle(TLayoutPage* Page);
    void LoadingChanged(TLayoutPage* Page, const QWebEngineLoadingInfo& Info);
    // The page is given no document any more.
    void Retire(TLayoutPage* Page);
    // The job took too long: it fails with Error, its page is retired and
    // its renderer ended.
    void Abandon(const TJobPtr& Job, const QString& Error);
    void Pump(const TJobPtr& Job);
    // Stops what the pages still do and waits until it has ended.
    void FinishPages();
    // Runs the event loop until Done holds (true) or the wait is over
    // (false): after Limit.IdleMs without Work() changing (then Idle, if
    // given, is set), or Limit.MostMs.
    bool WaitUntil(const std::function<bool()>& Done, TWaitLimit Limit, const std::function<qint64()>& Work = {},
                   bool* Idle = nullptr);
    bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) { return WaitUntil(Done, {TimeoutMs, TimeoutMs}); }
    // Waits for Done while Job's renderer answers or works, within the
    // limit of a step that normally ends within BaseMs.
    bool WaitForJob(const TJobPtr& Job, const std::function<bool()>& Done, int BaseMs);
    // Something a wait may be waiting for happened.
    void Wake()
    {
        if (!FLoops.empty()) FLoops.back()->quit();
    }

    QWebEngineProfile* FProfile = nullptr;
    QList<TLayoutPage*> FPages; // all, owned here
    QList<TLayoutPage*> FFree;
    TDocumentSchemeHandler FHandler{this};
    TRequestFilter FFilter{this};
    QHash<int, std::weak_ptr<TWebJob>> FJobs;
    std::vector<QEventLoop*> FLoops;
    int FCounter = 0;
    WebModule::TPageFreed FPageFreed;
    QElapsedTimer FLastLoss; // since a renderer was last lost or ended
};

namespace {
THtmlLayoutEngine* GEngine = nullptr;
}

THtmlLayoutEngine& THtmlLayoutEngine::Instance()
{
    if (!GEngine) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw EHtmlLayoutError(QStringLiteral("The HTML layout engine needs a GUI application object"));
        GEngine = new THtmlLayoutEngine();
        // Registered after the engine's own clean-up (made with the first
        // profile), so it runs before it: the pages and profile must go first.
        qAddPostRoutine(&THtmlLayoutEngine::Shutdown);
    }
    return *GEngine;
}

void THtmlLayoutEngine::Shutdown()
{
    delete GEngine;
    GEngine = nullptr;
}

THtmlLayoutEngine::THtmlLayoutEngine()
{
    // No storage name: an off-the-record profile that keeps nothing on disk.
    FProfile = new QWebEngineProfile(this);
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    FProfile->setSpellCheckEnabled(false);
    FProfile->installUrlSchemeHandler(kDocScheme, &FHandler);
    FProfile->installUrlSchemeHandler(kCidScheme, &FHandler);
    FProfile->setUrlRequestInterceptor(&FFilter);

    QWebEngineSettings* S = FProfile->settings();
    using W = QWebEngineSettings;
    S->setAttribute(W::JavascriptEnabled, false);
    S->setAttribute(W::JavascriptCanOpenWindows, false);
    S->setAttribute(W::JavascriptCanAccessClipboard, false);
    S->setAttribute(W::LocalStorageEnabled, false);
    S->setAttribute(W::LocalContentCanAccessRemoteUrls, false);
    S->setAttribute(W::LocalContentCanAccessFileUrls, false);
    S->setAttribute(W::XSSAuditingEnabled, false);
    S->setAttribute(W::HyperlinkAuditingEnabled, false);
    S->setAttribute(W::ErrorPageEnabled, false);
    S->setAttribute(W::PluginsEnabled, false);
    S->setAttribute(W::PdfViewerEnabled, false);
    S->setAttribute(W::WebGLEnabled, false);
    S->setAttribute(W::Accelerated2dCanvasEnabled, false);
    S->setAttribute(W::AutoLoadIconsForPage, false);
    S->setAttribute(W::TouchIconsEnabled, false);
    S->setAttribute(W::DnsPrefetchEnabled, false);
    S->setAttribute(W::AllowRunningInsecureContent, false);
    S->setAttribute(W::NavigateOnDropEnabled, false);
    S->setAttribute(W::PrintElementBackgrounds, true);
    S->setAttribute(W::AutoLoadImages, true);
    S->setUnknownUrlSchemePolicy(W::DisallowUnknownUrlSchemes);
}

THtmlLayoutEngine::~THtmlLayoutEngine()
{
    FinishPages();
    for (TLayoutPage* Page : std::as_const(FPages)) {
        Page->Job.reset();
        delete Page;
    }
    FPages.clear();
    FFree.clear();
    FAhead.clear();
    delete FProfile;
    FProfile = nullptr;
}

TLayoutPage* THtmlLayoutEngine::FreePage()
{
    // A free page keeps the renderer of its last document; one whose
    // renderer ended while it waited is retired here.
    while (!FFree.isEmpty()) {
        TLayoutPage* Page = FFree.takeLast();
        if (RendererRuns(Page)) return Page;
    }
    auto* Page = new TLayoutPage(FProfile, this);
    // A page without a view gets no rendering updates, and an object or
    // embed element waits for one before the document counts as loaded (it
    // never would when a style sheet held up the parser): a layout asked for
    // once the document is parsed gives it that update.
    QWebEngineScript Layout;
    Layout.setName(QStringLiteral("layout"));
    Layout.setInjectionPoint(QWebEngineScript::DocumentReady);
    Layout.setWorldId(QWebEngineScript::ApplicationWorld);
    Layout.setSourceCode(QStringLiteral("document.documentElement.offsetHeight;"));
    Page->scripts().insert(Layout);
    connect(Page, &QWebEnginePage::loadingChanged, this,
            [this, Page](const QWebEngineLoadingInfo& Info) { LoadingChanged(Page, Info); });
    connect(Page, &QWebEnginePage::renderProcessTerminated, this, [this, Page] { RendererGone(Page); });
    FPages << Page;
    return Page;
}

void THtmlLayoutEngine::FinishPages()
{
    // A run that ended early (an error) leaves documents it laid out ahead
    // loading or printing on their pages; a page deleted under a load or a
    // print brings the whole process down. Loads are stopped, prints end by
    // themselves, renderers that were ended are reported gone; only then do
    // the pages go, the last lost renderer's answers given.
    FPageFreed.Set(nullptr);
    auto Busy = [](const TLayoutPage* Page) {
        const TWebJob* J = Page->Job.get();
        return Page->Killed || (J && ((J->State == TWebJob::Loading && J->Started) || !J->Running.isEmpty()));
    };
    for (TLayoutPage* Page : std::as_const(FPages))
        if (Page->Job && Page->Job->State == TWebJob::Loading) Page->triggerAction(QWebEnginePage::Stop);
    WaitUntil([&] { return std::none_of(FPages.cbegin(), FPages.cend(), Busy); }, kShutdownTimeoutMs);
    if (FLastLoss.isValid() && FLastLoss.elapsed() < kLostRendererGraceMs)
        WaitUntil([] { return false; }, int(kLostRendererGraceMs - FLastLoss.elapsed()));
}

void THtmlLayoutEngine::Recycle(TLayoutPage* Page)
{
    if (Page->Job) FJobs.remove(Page->Job->Number);
    Page->Job.reset();
    Page->Expected = QUrl();
    if (!Page->Retired && !FFree.contains(Page)) FFree << Page;
    // A wait may be for a page to come free.
    Wake();
}

void THtmlLayoutEngine::Retire(TLayoutPage* Page)
{
    // A page whose renderer was lost is not loaded again: the engine keeps
    // state of the lost renderer's work on it. It stays until the engine
    // ends; the next document gets a new page.
    Page->Retired = true;
    FFree.removeOne(Page);
}

TJobPtr THtmlLayoutEngine::Start(const QString& Html, const QString& DefaultFont, bool PrintBackgrounds,
                                 IHtmlResourceProvider* Provider)
{
    auto J = std::make_shared<TWebJob>();
    J->Number = ++FCounter;
    J->Provider = Provider;
    J->DefaultFont = DefaultFont;
    J->PrintBackgrounds = PrintBackgrounds;
    const QString Prefix = DocumentPrefix(J->Number);
    THtmlReferences R = ExtractHtmlReferences(
        Html, [&Prefix](int i) { return Prefix + QStringLiteral("r/") + QString::number(i); },
        [](int i) { return QString::fromLatin1(HtmlLinkPlaceholder(i)); });
    // The byte-order mark settles the encoding before any meta element can.
    J->Html = QByteArray("\xEF\xBB\xBF") + R.Html.toUtf8();
    J->Links = std::move(R.Links);
    J->Resources = std::move(R.Resources);
    J->Url = QUrl(Prefix + QStringLiteral("index.html"));
    Attach(J);
    return J;
}

void THtmlLayoutEngine::Attach(const TJobPtr& Job)
{
    TLayoutPage* Page = FreePage();
    Job->Page = Page;
    Job->State = TWebJob::Loading;
    Page->Job = Job;
    FJobs.insert(Job->Number, Job);
    QWebEngineSettings* S = Page->settings();
    S->setAttribute(QWebEngineSettings::PrintElementBackgrounds, Job->PrintBackgrounds);
    if (Job->DefaultFont.isEmpty()) S->resetFontFamily(QWebEngineSettings::StandardFont);
    else S->setFontFamily(QWebEngineSettings::StandardFont, Job->DefaultFont);
    Page->Expected = Job->Url;
    Page->load(Job->Url);
}

void THtmlLayoutEngine::LoadingChanged(TLayoutPage* Page, const QWebEngineLoadingInfo& Info)
{
    const TJobPtr J = Page->Job;
    if (!J || Info.url() != J->Url || J->State != TWebJob::Loading) return;
    if (Info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        J->Started = true;
        return;
    }
    Page->Expected = QUrl();
    J->State = Info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ? TWebJob::Loaded
                                                                            : TWebJob::Failed;
    if (J->Dropped) {
        Recycle(Page);
        return;
    }
    if (J->State == TWebJob::Loaded && J->OnLoaded) std::exchange(J->OnLoaded, nullptr)();
    Pump(J);
    Settle(J);
    Wake();
}

void THtmlLayoutEngine::RendererGone(TLayoutPage* Page)
{
    // Its document fails (unless it had failed already); other documents go
    // on, each on a page and renderer of its own.
    Page->Killed = false;
    Retire(Page);
    FLastLoss.start();
    // A wait may be for this.
    Wake();
    const TJobPtr J = Page->Job;
    if (!J) return;
    if (J->Error.isEmpty()) J->Error = kRendererLost;
    J->State = TWebJob::Failed;
    J->Queue.clear();
    // A step under way gets no answer any more.
    J->Running.clear();
    if (J->Dropped) Recycle(Page);
}

bool THtmlLayoutEngine::RendererRuns(TLayoutPage* Page)
{
    if (Page->Retired) return false;
    if (ProcessRuns(Page->renderProcessPid())) return true;
    RendererGone(Page);
    return false;
}

void THtmlLayoutEngine::Abandon(const TJobPtr& Job, const QString& Error)
{
    Job->Error = Error;
    Job->State = TWebJob::Failed;
    Job->Queue.clear();
    Job->Running.clear();
    TLayoutPage* Page = Job->Page;
    if (!Page || Page->Job != Job || Page->Retired) return;
    Retire(Page);
    // Ending the renderer stops whatever it is busy with (a document can
    // keep it busy for many minutes), which nothing else would.
    const qint64 Pid = Page->renderProcessPid();
    if (Pid > 1 && Pid != qint64(::getpid()) && ::kill(pid_t(Pid), SIGKILL) == 0) {
        Page->Killed = true;
        FLastLoss.start();
    } else {
        Page->triggerAction(QWebEnginePage::Stop);
    }
}

void THtmlLayoutEngine::Queue(const TJobPtr& Job, const QString& Key, TWebJob::TStep Run)
{
    if (Job->Results.contains(Key) || Job->Running == Key) return;
    for (const TWebJob::TQueued& Q : Job->Queue)
        if (Q.Key == Key) return;
    Job->Queue.push_back({Key, std::move(Run)});
    Pump(Job);
}

void THtmlLayoutEngine::Settle(const TJobPtr& Job)
{
    if (!Job->Ahead || !Job->Plan || Job->Dropped || Job->State != TWebJob::Loaded || Job->Pending > 0
        || Job->Holds > 0 || !Job->Running.isEmpty() || !Job->Queue.empty() || !Job->Page || Job->Page->Job != Job)
        return;
    Recycle(Job->Page);
    Job->Page = nullptr;
    FPageFreed.Freed();
    Wake();
}

void THtmlLayoutEngine::Pump(const TJobPtr& Job)
{
    if (!Job->Running.isEmpty() || Job->Queue.empty() || Job->State != TWebJob::Loaded || Job->Dropped) return;
    // A step the plan did not run ahead needs the document on a page again.
    if (!Job->Page) return Attach(Job);
    // A step begun on a page whose renderer has ended (the engine has not
    // told so yet) can bring the engine down: the document fails now.
    if (!RendererRuns(Job->Page)) return;
    TWebJob::TQueued Q = std::move(Job->Queue.front());
    Job->Queue.pop_front();
    Job->Running = Q.Key;
    std::weak_ptr<TWebJob> Weak = Job;
    Q.Run(Job->Page, [this, Weak, Key = Q.Key](TStepResult Result) {
        const TJobPtr J = Weak.lock();
        if (!J || J->Running != Key) return;
        J->Running.clear();
        J->Results.insert(Key, std::move(Result));
        if (J->Dropped) {
            if (J->Page && J->Page->Job == J) Recycle(J->Page);
            return;
        }
        Pump(J);
        Wake();
    });
}

bool THtmlLayoutEngine::WaitUntil(const std::function<bool()>& Done, TWaitLimit Limit,
                                  const std::function<qint64()>& Work, bool* Idle)
{
    QElapsedTimer Timer;
    Timer.start();
    qint64 Seen = Work ? Work() : -1;
    qint64 LastWork = 0; // when Work last changed
    while (!Done()) {
        const qint64 Now = Timer.elapsed();
        if (Work) {
            const qint64 W = Work();
            if (W != Seen) {
                Seen = W;
                LastWork = Now;
            }
        }
        const qint64 End = std::min(LastWork + Limit.IdleMs, Limit.MostMs);
        if (Now >= End) {
            if (Idle) *Idle = Work && Now >= LastWork + Limit.IdleMs;
            return false;
        }
        const qint64 Left = Work ? std::min<qint64>(End - Now, kWorkCheckMs) : End - Now;
        QEventLoop Loop;
        FLoops.push_back(&Loop);
        QTimer::singleShot(int(Left), &Loop, &QEventLoop::quit);
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
        FLoops.pop_back();
        FPageFreed.AfterEvents();
    }
    return true;
}

bool THtmlLayoutEngine::WaitForJob(const TJobPtr& Job, const std::function<bool()>& Done, int BaseMs)
{
    // The job may move to another page meanwhile (a step it did not run
    // ahead loads it again): its page's renderer is looked at each time.
    TWebJob* J = Job.get();
    return WaitUntil(Done, StepLimit(BaseMs, J->Html.size()),
                     [J] { return J->Page ? ProcessTicks(J->Page->renderProcessPid()) : -1; }, &J->Stalled);
}

void THtmlLayoutEngine::Serve()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FPageFreed.AfterEvents();
}

void THtmlLayoutEngine::WaitLoaded(const TJobPtr& Job)
{
    if (!WaitForJob(Job, [&] { return Job->State != TWebJob::Loading; }, kLoadTimeoutMs))
        Abandon(Job, kLoadLate);
    RaiseFailure(*Job);
    if (Job->State != TWebJob::Loaded) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine could not load the document"));
}

QVariant THtmlLayoutEngine::Run(const TJobPtr& Job, const QString& Key, TWebJob::TStep Step, int TimeoutMs,
                                const QString& Late)
{
    Queue(Job, Key, std::move(Step));
    if (!WaitForJob(Job, [&] { return Job->Results.contains(Key) || Job->State == TWebJob::Failed; }, TimeoutMs))
        Abandon(Job, Late);
    RaiseFailure(*Job);
    return Job->Results.value(Key).Value;
}

void THtmlLayoutEngine::Drop(const TJobPtr& Job)
{
    if (!Job || Job->Dropped) return;
    Job->Dropped = true;
    Job->Queue.clear();
    FAhead.removeOne(Job);
    TLayoutPage* Page = Job->Page;
    if (!Page || Page->Job != Job) return;
    if (Job->State == TWebJob::Loading) {
        // Its page comes back once the engine has stopped the load; a load
        // stopped before it began ends without a word, and its page is free.
        Page->triggerAction(QWebEnginePage::Stop);
        if (Job->Started) return;
    }
    if (Job->Running.isEmpty()) Recycle(Page);
}

TJobPtr THtmlLayoutEngine::TakeOver(const QString& Key, IHtmlResourceProvider* Provider)
{
    TJobPtr J;
    for (const TJobPtr& A : std::as_const(FAhead))
        if (A->Key == Key) {
            J = A;
            break;
        }
    if (!J) return nullptr;
    FAhead.removeOne(J);
    // The page must have finished loading, with every load it made
    // answered, before they can be compared. A load that did not end in
    // time fails the document as its own load would have.
    WaitForJob(J, [&] { return J->State != TWebJob::Loading && J->Pending == 0; }, kLoadTimeoutMs);
    if (J->State == TWebJob::Loading) {
        Abandon(J, kLoadLate);
        Drop(J);
        RaiseFailure(*J);
    }
    bool Same = J->State == TWebJob::Loaded && J->Pending == 0;
    // This document's own provider answers every load again, in the order
    // the page made them: it then does what a load of its own would have
    // made it do, and the bytes must be those the page got.
    const QList<TWebJob::TServed> Served = std::exchange(J->Served, {});
    J->Ahead = false;
    for (const TWebJob::TServed& S : Served) {
        if (!Same) break;
        auto Answer = std::make_shared<std::optional<QByteArray>>();
        Provider->LoadResource(S.Reference, S.Kind, [this, Answer](const QByteArray& Data) {
            *Answer = Data;
            Wake();
        });
        Same = WaitUntil([&] { return Answer->has_value(); }, kLoadTimeoutMs) && **Answer == S.Data;
    }
    if (!Same) {
        Drop(J);
        return nullptr;
    }
    J->Provider = Provider;
    return J;
}

int THtmlLayoutEngine::LiveNumber(const QUrl& FirstParty) const
{
    const int N = DocumentNumber(FirstParty);
    const auto It = FJobs.constFind(N);
    return It != FJobs.constEnd() && !It->expired() ? N : 0;
}

void THtmlLayoutEngine::Serve(QWebEngineUrlRequestJob* Request)
{
    const QUrl Url = Request->requestUrl();
    const int Number = DocumentNumber(Url);
    const TJobPtr Doc = FJobs.value(Number).lock();
    if (!Doc || Doc->Dropped) {
        Request->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString Prefix = QLatin1Char('/') + QString::number(Number) + QLatin1Char('/');
    const QString Path = Url.path(QUrl::FullyEncoded);
    const QString Rest = Path.mid(Prefix.size());
    if (Rest == QLatin1String("index.html")) {
        auto* B = new QBuffer(Request);
        B->setData(Doc->Html);
        B->open(QIODevice::ReadOnly);
        Request->reply("text/html", B);
        return;
    }

    QString Reference;
    THtmlResourceKind Kind = THtmlResourceKind::Other;
    if (Rest.startsWith(QLatin1String("r/"))) {
        bool Ok = false;
        const int Index = Rest.mid(2).toInt(&Ok);
        if (!Ok || Index < 0 || Index >= Doc->Resources.size()
            || Doc->Resources[Index].Kind == THtmlReferenceKind::Inert) {
            Request->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const THtmlReference& R = Doc->Resources[Index];
        Reference = R.Text;
        Kind = R.Kind == THtmlReferenceKind::StyleSheet ? THtmlResourceKind::StyleSheet : THtmlResourceKind::Image;
    } else if (Rest.startsWith(QLatin1String("c/"))) {
        Reference = QStringLiteral("cid:") + QUrl::fromPercentEncoding(Rest.mid(2).toUtf8());
        Kind = THtmlResourceKind::Image;
    } else {
        QString Query = Url.query(QUrl::FullyDecoded);
        Reference = QUrl::fromPercentEncoding(Rest.toUtf8()) + (Query.isEmpty() ? QString() : QLatin1Char('?') + Query);
    }

    QPointer<QWebEngineUrlRequestJob> Guard(Request);
    std::weak_ptr<TWebJob> Weak = Doc;
    const bool Ahead = Doc->Ahead;
    if (Ahead) ++Doc->Pending;
    Doc->Provider->LoadResource(Reference, Kind, [this, Guard, Weak, Kind, Ahead, Reference](const QByteArray& Data) {
        const TJobPtr J = Weak.lock();
        if (J && Ahead) {
            --J->Pending;
            if (J->Ahead) J->Served << TWebJob::TServed{Reference, Kind, Data};
            Wake();
        }
        // A plan may have been waiting for this load only.
        const auto Later = qScopeGuard([this, J, Ahead] {
            if (J && Ahead) Settle(J);
        });
        if (!Guard) return; // the engine gave up on the request
        if (Data.isEmpty() || !J || J->Dropped) {
            Guard->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* B = new QBuffer(Guard.data());
        B->setData(Data);
        B->open(QIODevice::ReadOnly);
        Guard->reply(HtmlResourceMimeType(Data, Kind), B);
    });
}

void TDocumentSchemeHandler::requestStarted(QWebEngineUrlRequestJob* Job)
{
    FEngine->Serve(Job);
}

void TRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& Info)
{
    const QUrl Url = Info.requestUrl();
    const QByteArray Scheme = Url.scheme().toLatin1();
    if (Scheme == kDocScheme || Scheme == "data" || Scheme == "blob") return;
    // A content-id address belongs to the document of the page asking.
    if (const int Number = Scheme == kCidScheme ? FEngine->LiveNumber(Info.firstPartyUrl()) : 0; Number > 0) {
        Info.redirect(QUrl(DocumentPrefix(Number) + QStringLiteral("c/")
                           + QString::fromLatin1(QUrl::toPercentEncoding(Url.path(QUrl::FullyDecoded)))));
        return;
    }
    Info.block(true);
}

// ---------------------------------------------------------------------------

// The engine's URL schemes: registered once the module is loaded, before
// the first profile starts the engine.
static void RegisterSchemes()
{
    static bool Registered = false;
    if (Registered) return;
    Registered = true;
    const auto Flags = QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                       | QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::ContentSecurityPolicyIgnored;
    QWebEngineUrlScheme Doc(kDocScheme);
    Doc.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    Doc.setFlags(Flags);
    QWebEngineUrlScheme::registerScheme(Doc);
    QWebEngineUrlScheme Cid(kCidScheme);
    Cid.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    Cid.setFlags(Flags);
    QWebEngineUrlScheme::registerScheme(Cid);
}

// ---------------------------------------------------------------------------

namespace {

// The steps run on a page: a script of our own (in the application's
// isolated world, which works while the document's scripts are off), the
// sizes it measures, and a print.
TWebJob::TStep ScriptStep(const QString& Script)
{
    return [Script](TLayoutPage* Page, const std::function<void(TStepResult)>& Done) {
        Page->runJavaScript(Script, QWebEngineScript::ApplicationWorld, [Done](const QVariant& V) { Done({true, V}); });
    };
}

TWebJob::TStep SizeStep(int WidthPx)
{
    return ScriptStep(
        QStringLiteral("(function(w){var d=document.documentElement,b=document.body,s=d.style.width;"
                       "d.style.width=w+'px';"
                       "var r=[Math.max(d.scrollWidth,b?b.scrollWidth:0),Math.max(d.scrollHeight,b?b.scrollHeight:0)];"
                       "d.style.width=s;return r;})(%1)")
            .arg(WidthPx));
}

TWebJob::TStep PrintStep(const THtmlPageSetup& Setup)
{
    const bool Landscape = Setup.PaperMM.width() > Setup.PaperMM.height();
    const QSizeF Portrait = Landscape ? Setup.PaperMM.transposed() : Setup.PaperMM;
    const QPageLayout Layout(QPageSize(Portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                             Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, Setup.MarginsMM,
                             QPageLayout::Millimeter, QMarginsF());
    const bool Scaled = Setup.Scale > 0 && Setup.Scale < 1;
    const double Scale = Setup.Scale;
    return [Layout, Scaled, Scale](TLayoutPage* Page, const std::function<void(TStepResult)>& Done) {
        THtmlLayoutEngine& Engine = THtmlLayoutEngine::Instance();
        // The print is begun once the renderer has answered a script (the
        // zoom, or nothing): until the renderer takes a print up, the loss
        // of that renderer brings the engine down, and an idle renderer
        // takes it up at once. The zoom is taken back after the print,
        // whatever it gave. Each step asks first whether the renderer
        // still runs (it may have ended meanwhile).
        auto Print = [&Engine, Page, Layout, Scaled, Done] {
            if (!Engine.RendererRuns(Page)) return;
            Page->printToPdf(
                [&Engine, Page, Scaled, Done](const QByteArray& Pdf) {
                    if (!Engine.RendererRuns(Page)) return;
                    if (!Scaled) return Done({true, Pdf});
                    Page->runJavaScript(QStringLiteral("document.documentElement.style.zoom='';"),
                                        QWebEngineScript::ApplicationWorld, [Done, Pdf](const QVariant&) { Done({true, Pdf}); });
                },
                Layout);
        };
        Page->runJavaScript(Scaled ? QStringLiteral("document.documentElement.style.zoom='%1';").arg(Scale)
                                   : QStringLiteral("0;"),
                            QWebEngineScript::ApplicationWorld, [Print](const QVariant&) { Print(); });
    };
}

// What Load must be given to take over a document laid out ahead.
QString AheadKey(const QString& Html, const QString& DefaultFont, bool PrintBackgrounds)
{
    return DefaultFont + QChar(0x1f) + QLatin1Char(PrintBackgrounds ? '1' : '0') + QChar(0x1f) + Html;
}

class TLayoutPlan : public THtmlLayoutPlan {
public:
    explicit TLayoutPlan(std::weak_ptr<TWebJob> Job) : FJob(std::move(Job)) {}
    void ContentSize(int WidthPx, const std::function<void(QSize)>& Then) override
    {
        Step(SizeKey(WidthPx), SizeStep(WidthPx), [Then](const QVariant& V) { Then(SizeOf(V)); });
    }
    void PrintToPdf(const THtmlPageSetup& Setup, const std::function<void(const QByteArray&)>& Then) override
    {
        Step(PrintKey(Setup), PrintStep(Setup), [Then](const QVariant& V) {
            if (!V.toByteArray().isEmpty()) Then(V.toByteArray());
        });
    }

    // See WebModule::TLayout::HoldPlan.
    std::function<void()> Hold()
    {
        const TJobPtr J = FJob.lock();
        if (!J) return [] {};
        ++J->Holds;
        return [Weak = FJob] {
            const TJobPtr J = Weak.lock();
            if (!J || J->Holds == 0) return;
            --J->Holds;
            if (GEngine) GEngine->Settle(J);
        };
    }

private:
    // The step, then Then with its result once it is done, while the
    // document is still laid out ahead.
    void Step(const QString& Key, TWebJob::TStep Run, const std::function<void(const QVariant&)>& Then)
    {
        const TJobPtr J = FJob.lock();
        if (!J || !J->Ahead) return;
        std::weak_ptr<TWebJob> Weak = FJob;
        THtmlLayoutEngine::Instance().Queue(
            J, Key, [Run, Weak, Then](TLayoutPage* Page, const std::function<void(TStepResult)>& Done) {
                Run(Page, [Weak, Then, Done](TStepResult R) {
                    const QVariant V = R.Value;
                    const bool Ok = R.Ok;
                    Done(std::move(R));
                    const TJobPtr J = Weak.lock();
                    if (!J) return;
                    if (Ok && J->Ahead && !J->Dropped) Then(V);
                    // The plan's last step is done when Then queued none.
                    THtmlLayoutEngine::Instance().Settle(J);
                });
            });
    }

    std::weak_ptr<TWebJob> FJob;
};

class TLayoutAhead : public THtmlLayoutAhead {
public:
    explicit TLayoutAhead(TJobPtr Job) : FJob(std::move(Job)) {}
    ~TLayoutAhead() override
    {
        if (GEngine && FJob->Ahead) GEngine->Drop(FJob);
    }
    bool HoldsPage() const override
    {
        return FJob->Ahead && !FJob->Dropped && FJob->Page && FJob->State != TWebJob::Failed;
    }

private:
    TJobPtr FJob;
};

// The engine as the program sees it (THtmlLayoutDocument forwards here).
class TLayoutBackend : public WebModule::TLayout {
    // Every job handed out here is one of this engine's.
    static TJobPtr Web(const WebModule::TJob& Job) { return std::static_pointer_cast<TWebJob>(Job); }

public:
    void Serve() override
    {
        if (GEngine) GEngine->Serve();
    }

    void SetOnPageFreed(std::function<void()> Then) override
    {
        if (Then || GEngine) THtmlLayoutEngine::Instance().SetOnPageFreed(std::move(Then));
    }

    std::unique_ptr<THtmlLayoutAhead> Anticipate(const QString& Html, const QString& DefaultFont, bool PrintBackgrounds,
                                                 IHtmlResourceProvider* Provider,
                                                 const std::function<void(THtmlLayoutPlan&)>& Plan) override
    {
        THtmlLayoutEngine& E = THtmlLayoutEngine::Instance();
        const TJobPtr J = E.Start(Html, DefaultFont, PrintBackgrounds, Provider);
        J->Ahead = true;
        J->Key = AheadKey(Html, DefaultFont, PrintBackgrounds);
        // The plan's steps refer to it until the job goes. Without a plan the
        // document keeps its page for the one that takes it over.
        if (Plan) {
            J->Plan = std::make_shared<TLayoutPlan>(J);
            J->OnLoaded = [Steps = J->Plan.get(), Plan] { Plan(*Steps); };
        }
        E.FAhead << J;
        return std::make_unique<TLayoutAhead>(J);
    }

    void Load(WebModule::TJob& Job, const QString& Html, const QString& DefaultFont, bool PrintBackgrounds,
              IHtmlResourceProvider* Provider, QStringList& Links) override
    {
        THtmlLayoutEngine& E = THtmlLayoutEngine::Instance();
        if (Job) {
            E.Drop(Web(Job));
            Job.reset();
        }
        TJobPtr J = E.TakeOver(AheadKey(Html, DefaultFont, PrintBackgrounds), Provider);
        if (!J) J = E.Start(Html, DefaultFont, PrintBackgrounds, Provider);
        Job = J;
        Links = J->Links;
        E.WaitLoaded(J);
    }

    void Drop(const WebModule::TJob& Job) override
    {
        if (GEngine && Job) GEngine->Drop(Web(Job));
    }

    std::function<void()> HoldPlan(THtmlLayoutPlan& Plan) override
    {
        return static_cast<TLayoutPlan&>(Plan).Hold();
    }

    QSize ContentSize(const WebModule::TJob& Job, int WidthPx) override
    {
        return SizeOf(THtmlLayoutEngine::Instance().Run(Web(Job), SizeKey(WidthPx), SizeStep(WidthPx), kScriptTimeoutMs,
                                                        QStringLiteral("The HTML layout engine did not answer")));
    }

    QSize NaturalSize(const WebModule::TJob& Job) override
    {
        const QVariant V = THtmlLayoutEngine::Instance().Run(
            Web(Job), QStringLiteral("natural"),
            ScriptStep(QStringLiteral("(function(){var d=document.documentElement,b=document.body,s=d.style.width;"
                                      "d.style.width='max-content';"
                                      "var w=Math.max(d.scrollWidth,b?b.scrollWidth:0);"
                                      "d.style.width=s;return w;})()")),
            kScriptTimeoutMs, QStringLiteral("The HTML layout engine did not answer"));
        bool Ok = false;
        const int Width = V.toInt(&Ok);
        if (!Ok || Width <= 0) return QSize();
        return ContentSize(Job, Width);
    }

    QByteArray PrintToPdf(const WebModule::TJob& Job, const THtmlPageSetup& Setup) override
    {
        return THtmlLayoutEngine::Instance()
            .Run(Web(Job), PrintKey(Setup), PrintStep(Setup), kPrintTimeoutMs,
                 QStringLiteral("The HTML layout engine did not print the document in time"))
            .toByteArray();
    }
};

} // namespace

// The preview's side of the module (ui/Preview/Web/PreviewBrowser.cpp).
WebModule::TPreview* PreviewBackend();

extern "C" Q_DECL_EXPORT const WebModule::TModule* WendloreWebModule(const WebModule::THost* Host)
{
    static TLayoutBackend Layout;
    static WebModule::TModule Module{WebModule::kVersion, &Layout, nullptr};
    if (!GHost) {
        GHost = Host;
        Module.Preview = PreviewBackend();
        RegisterSchemes();
    }
    return &Module;
}
