#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include "Common/xImageMime.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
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

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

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
const QByteArray kLinkPrefix = "wendlore-link:";

// Load and print take some tens of milliseconds; these only end a hang.
constexpr int kLoadTimeoutMs = 60000;
constexpr int kScriptTimeoutMs = 30000;
constexpr int kPrintTimeoutMs = 120000;

QString DocumentPrefix(int Number)
{
    return QStringLiteral("wendlore://doc/") + QString::number(Number) + QLatin1Char('/');
}

// Waits in a local event loop for a result that arrives through a callback,
// which may come after the wait gave up (it then finds the state alone).
template <typename T> struct TPending {
    QEventLoop* Loop = nullptr;
    bool Done = false;
    T Result{};
    void Finish(const T& Value)
    {
        Result = Value;
        Done = true;
        if (Loop) Loop->quit();
    }
};

template <typename T> bool WaitFor(const std::shared_ptr<TPending<T>>& P, int TimeoutMs)
{
    if (P->Done) return true;
    QEventLoop Loop;
    P->Loop = &Loop;
    QTimer::singleShot(TimeoutMs, &Loop, &QEventLoop::quit);
    Loop.exec(QEventLoop::ExcludeUserInputEvents);
    P->Loop = nullptr;
    return P->Done;
}

} // namespace

QByteArray HtmlResourceMimeType(const QByteArray& Data, THtmlResourceKind Kind)
{
    if (Kind == THtmlResourceKind::StyleSheet) return "text/css";
    QBuffer B;
    B.setData(Data);
    B.open(QIODevice::ReadOnly);
    switch (GetImageStreamType(&B)) {
    case itJPEG: return "image/jpeg";
    case itGIF: return "image/gif";
    case itPNG: return "image/png";
    case itBMP: return "image/bmp";
    case itTIFF: return "image/tiff";
    default: break;
    }
    const QByteArray Head = Data.left(256).trimmed();
    if (Head.startsWith("<svg") || (Head.startsWith("<?xml") && Data.left(1024).contains("<svg"))) return "image/svg+xml";
    return "application/octet-stream";
}

// ---------------------------------------------------------------------------

class TLayoutPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl Expected;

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

class THtmlLayoutEngine : public QObject {
public:
    static THtmlLayoutEngine& Instance();

    void Load(THtmlLayoutDocument* Doc);
    QVariant RunScript(const QString& Script);
    QByteArray Print(const QPageLayout& Layout);
    void Release(THtmlLayoutDocument* Doc)
    {
        if (FCurrent == Doc) FCurrent = nullptr;
    }
    void Serve(QWebEngineUrlRequestJob* Job);
    int CurrentNumber() const { return FCurrent ? FCurrent->FNumber : 0; }
    int NextNumber() { return ++FCounter; }

private:
    THtmlLayoutEngine();
    ~THtmlLayoutEngine() override;
    static void Shutdown();
    void CheckRenderer() const;

    QWebEngineProfile* FProfile = nullptr;
    TLayoutPage* FPage = nullptr;
    TDocumentSchemeHandler FHandler{this};
    TRequestFilter FFilter{this};
    THtmlLayoutDocument* FCurrent = nullptr;
    int FCounter = 0;
    bool FRendererGone = false;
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
        // profile), so it runs before it: the page and profile must go first.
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

    FPage = new TLayoutPage(FProfile, this);
    // A page without a view gets no rendering updates, and an object or
    // embed element waits for one before the document counts as loaded (it
    // never would when a style sheet held up the parser): a layout asked for
    // once the document is parsed gives it that update.
    QWebEngineScript Layout;
    Layout.setName(QStringLiteral("layout"));
    Layout.setInjectionPoint(QWebEngineScript::DocumentReady);
    Layout.setWorldId(QWebEngineScript::ApplicationWorld);
    Layout.setSourceCode(QStringLiteral("document.documentElement.offsetHeight;"));
    FPage->scripts().insert(Layout);
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this, [this] { FRendererGone = true; });
}

THtmlLayoutEngine::~THtmlLayoutEngine()
{
    delete FPage;
    FPage = nullptr;
    delete FProfile;
    FProfile = nullptr;
}

void THtmlLayoutEngine::CheckRenderer() const
{
    if (FRendererGone) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine stopped while laying out the document"));
}

void THtmlLayoutEngine::Load(THtmlLayoutDocument* Doc)
{
    FCurrent = Doc;
    FRendererGone = false;
    QWebEngineSettings* S = FPage->settings();
    S->setAttribute(QWebEngineSettings::PrintElementBackgrounds, Doc->PrintBackgrounds);
    if (Doc->DefaultFont.isEmpty()) S->resetFontFamily(QWebEngineSettings::StandardFont);
    else S->setFontFamily(QWebEngineSettings::StandardFont, Doc->DefaultFont);
    const QUrl Url(DocumentPrefix(Doc->FNumber) + QStringLiteral("index.html"));
    FPage->Expected = Url;

    auto P = std::make_shared<TPending<int>>();
    const QMetaObject::Connection C = connect(FPage, &QWebEnginePage::loadingChanged, this,
                                              [P, Url](const QWebEngineLoadingInfo& Info) {
                                                  if (Info.url() != Url) return;
                                                  if (Info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) P->Finish(1);
                                                  else if (Info.status() != QWebEngineLoadingInfo::LoadStartedStatus) P->Finish(2);
                                              });
    const QMetaObject::Connection T = connect(FPage, &QWebEnginePage::renderProcessTerminated, this, [P] { P->Finish(3); });
    FPage->load(Url);
    const bool Done = WaitFor(P, kLoadTimeoutMs);
    FPage->Expected = QUrl();
    disconnect(C);
    disconnect(T);
    if (!Done) {
        FPage->triggerAction(QWebEnginePage::Stop);
        throw EHtmlLayoutError(QStringLiteral("The HTML layout engine did not finish loading the document in time"));
    }
    CheckRenderer();
    if (P->Result != 1) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine could not load the document"));
}

QVariant THtmlLayoutEngine::RunScript(const QString& Script)
{
    // Our own measurements run in the application's isolated world, which
    // works while the document's scripts are switched off.
    auto P = std::make_shared<TPending<QVariant>>();
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld, [P](const QVariant& V) { P->Finish(V); });
    if (!WaitFor(P, kScriptTimeoutMs)) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine did not answer"));
    CheckRenderer();
    return P->Result;
}

QByteArray THtmlLayoutEngine::Print(const QPageLayout& Layout)
{
    auto P = std::make_shared<TPending<QByteArray>>();
    FPage->printToPdf([P](const QByteArray& Pdf) { P->Finish(Pdf); }, Layout);
    if (!WaitFor(P, kPrintTimeoutMs)) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine did not print the document in time"));
    CheckRenderer();
    if (P->Result.isEmpty()) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine could not print the document"));
    return P->Result;
}

void THtmlLayoutEngine::Serve(QWebEngineUrlRequestJob* Job)
{
    const QUrl Url = Job->requestUrl();
    THtmlLayoutDocument* Doc = FCurrent;
    if (!Doc || Url.scheme().toLatin1() != kDocScheme || Url.host() != kDocHost) {
        Job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString Prefix = QLatin1Char('/') + QString::number(Doc->FNumber) + QLatin1Char('/');
    const QString Path = Url.path(QUrl::FullyEncoded);
    if (!Path.startsWith(Prefix)) {
        Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QString Rest = Path.mid(Prefix.size());
    if (Rest == QLatin1String("index.html")) {
        auto* B = new QBuffer(Job);
        B->setData(Doc->FHtml);
        B->open(QIODevice::ReadOnly);
        Job->reply("text/html", B);
        return;
    }

    QString Reference;
    THtmlResourceKind Kind = THtmlResourceKind::Other;
    if (Rest.startsWith(QLatin1String("r/"))) {
        bool Ok = false;
        const int Index = Rest.mid(2).toInt(&Ok);
        if (!Ok || Index < 0 || Index >= Doc->FResources.size()
            || Doc->FResources[Index].Kind == THtmlReferenceKind::Inert) {
            Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const THtmlReference& R = Doc->FResources[Index];
        Reference = R.Text;
        Kind = R.Kind == THtmlReferenceKind::StyleSheet ? THtmlResourceKind::StyleSheet : THtmlResourceKind::Image;
    } else if (Rest.startsWith(QLatin1String("c/"))) {
        Reference = QStringLiteral("cid:") + QUrl::fromPercentEncoding(Rest.mid(2).toUtf8());
        Kind = THtmlResourceKind::Image;
    } else {
        QString Query = Url.query(QUrl::FullyDecoded);
        Reference = QUrl::fromPercentEncoding(Rest.toUtf8()) + (Query.isEmpty() ? QString() : QLatin1Char('?') + Query);
    }

    const int Number = Doc->FNumber;
    QPointer<QWebEngineUrlRequestJob> Guard(Job);
    Doc->FProvider->LoadResource(Reference, Kind, [this, Guard, Number, Kind](const QByteArray& Data) {
        if (!Guard) return; // the engine gave up on the request
        if (Data.isEmpty() || CurrentNumber() != Number) {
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
    if (Scheme == kCidScheme && FEngine->CurrentNumber() > 0) {
        Info.redirect(QUrl(DocumentPrefix(FEngine->CurrentNumber()) + QStringLiteral("c/")
                           + QString::fromLatin1(QUrl::toPercentEncoding(Url.path(QUrl::FullyDecoded)))));
        return;
    }
    Info.block(true);
}

// ---------------------------------------------------------------------------

namespace {

QtMessageHandler GPreviousHandler = nullptr;

// The engine announces, on every start of a headless run, things that are
// as intended here (no sandbox as root, no GPU); they are left out of the
// program's output. Everything else passes on.
void QuietEngineStart(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    static const char* const Expected[] = {"Sandboxing disabled by user.",
                                           "WebEngineContext used before QtWebEngineCore::initialize()",
                                           "No suitable graphics backend found"};
    for (const char* E : Expected)
        if (Message.startsWith(QLatin1String(E))) return;
    if (GPreviousHandler) GPreviousHandler(Type, Context, Message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
}

} // namespace

void PrepareHtmlLayoutApplication()
{
    if (!GPreviousHandler) GPreviousHandler = qInstallMessageHandler(QuietEngineStart);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Headless runs (services, CI) often have no runtime folder; Qt then
    // makes one itself but warns on every start. The same private folder is
    // named here, made when missing, and used only when it is ours alone.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray Dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + QByteArray::number(geteuid());
        ::mkdir(Dir.constData(), 0700);
        struct stat St {};
        if (::lstat(Dir.constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == geteuid()
            && (St.st_mode & 0777) == 0700)
            qputenv("XDG_RUNTIME_DIR", Dir);
    }
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Without a GPU the engine lists its start-up parameters; that is no news.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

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

THtmlLayoutDocument::THtmlLayoutDocument(IHtmlResourceProvider* Provider) : FProvider(Provider) {}

THtmlLayoutDocument::~THtmlLayoutDocument()
{
    if (GEngine) GEngine->Release(this);
}

QByteArray THtmlLayoutDocument::LinkPlaceholder(int Index)
{
    return kLinkPrefix + QByteArray::number(Index);
}

int THtmlLayoutDocument::LinkIndex(const QByteArray& Address)
{
    if (!Address.startsWith(kLinkPrefix)) return -1;
    bool Ok = false;
    const int N = Address.mid(kLinkPrefix.size()).toInt(&Ok);
    return Ok && N >= 0 ? N : -1;
}

void THtmlLayoutDocument::Load(const QString& Html)
{
    THtmlLayoutEngine& E = THtmlLayoutEngine::Instance();
    FNumber = E.NextNumber();
    const QString Prefix = DocumentPrefix(FNumber);
    THtmlReferences R = ExtractHtmlReferences(
        Html, [&Prefix](int i) { return Prefix + QStringLiteral("r/") + QString::number(i); },
        [](int i) { return QString::fromLatin1(LinkPlaceholder(i)); });
    // The byte-order mark settles the encoding before any meta element can.
    FHtml = QByteArray("\xEF\xBB\xBF") + R.Html.toUtf8();
    FLinks = std::move(R.Links);
    FResources = std::move(R.Resources);
    E.Load(this);
}

QSize THtmlLayoutDocument::ContentSize(int WidthPx)
{
    const QVariant V = THtmlLayoutEngine::Instance().RunScript(
        QStringLiteral("(function(w){var d=document.documentElement,b=document.body,s=d.style.width;"
                       "d.style.width=w+'px';"
                       "var r=[Math.max(d.scrollWidth,b?b.scrollWidth:0),Math.max(d.scrollHeight,b?b.scrollHeight:0)];"
                       "d.style.width=s;return r;})(%1)")
            .arg(WidthPx));
    const QVariantList L = V.toList();
    if (L.size() != 2) return QSize();
    return QSize(L[0].toInt(), L[1].toInt());
}

QSize THtmlLayoutDocument::NaturalSize()
{
    const QVariant V = THtmlLayoutEngine::Instance().RunScript(
        QStringLiteral("(function(){var d=document.documentElement,b=document.body,s=d.style.width;"
                       "d.style.width='max-content';"
                       "var w=Math.max(d.scrollWidth,b?b.scrollWidth:0);"
                       "d.style.width=s;return w;})()"));
    bool Ok = false;
    const int Width = V.toInt(&Ok);
    if (!Ok || Width <= 0) return QSize();
    return ContentSize(Width);
}

QByteArray THtmlLayoutDocument::PrintToPdf(const THtmlPageSetup& Setup)
{
    THtmlLayoutEngine& E = THtmlLayoutEngine::Instance();
    const bool Landscape = Setup.PaperMM.width() > Setup.PaperMM.height();
    const QSizeF Portrait = Landscape ? Setup.PaperMM.transposed() : Setup.PaperMM;
    const QPageLayout Layout(QPageSize(Portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                             Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, Setup.MarginsMM,
                             QPageLayout::Millimeter, QMarginsF());
    const bool Scaled = Setup.Scale > 0 && Setup.Scale < 1;
    if (Scaled) E.RunScript(QStringLiteral("document.documentElement.style.zoom='%1';").arg(Setup.Scale));
    QByteArray Pdf;
    try {
        Pdf = E.Print(Layout);
    } catch (...) {
        if (Scaled) E.RunScript(QStringLiteral("document.documentElement.style.zoom='';"));
        throw;
    }
    if (Scaled) E.RunScript(QStringLiteral("document.documentElement.style.zoom='';"));
    return Pdf;
}
