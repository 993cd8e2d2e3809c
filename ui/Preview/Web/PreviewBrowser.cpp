/*
 * Serves a message body and its resources to a web view from memory. ShowHtml gives each document
 * a fresh number, rewrites its references into addresses carrying that number, and starts the
 * load. The request filter then lets through or redirects what belongs to a document, and the
 * scheme handler finds the view by the number and answers from its stored HTML or its provider.
 * The number ties these steps together: replies and navigations for a document the view has since
 * left are refused. The last part wraps the view in the WebModule interface.
 */
#include "ui/Preview/Web/PreviewBrowser.h"

#include "Platform/HtmlLayout/WebModule.h"

#include "Platform/HtmlLayout/HtmlReferences.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Documents of the preview live under "wendlore://preview/<number>/":
// "index.html" is the document, "r/<i>" resource i of its markup, "c/<id>" a
// content-id part met in a style sheet, "link/<i>" the target of link i.
const QByteArray kScheme = "wendlore";
const QByteArray kCidScheme = "cid";
const QString kHost = QStringLiteral("preview");

QString Prefix(int Number)
{
    return QStringLiteral("wendlore://preview/") + QString::number(Number) + QLatin1Char('/');
}

// The document number and the rest of a preview address; 0 when it is none.
int SplitUrl(const QUrl& Url, QString& Rest)
{
    if (Url.scheme().toLatin1() != kScheme || Url.host() != kHost) return 0;
    // Taken still encoded, so that an escape in a content id reaches requestStarted intact and is
    // decoded there once. For "/7/r/3" the second slash is at 2, the number is 7 and Rest becomes
    // "r/3"; on failure Rest is left as it was.
    const QString Path = Url.path(QUrl::FullyEncoded);
    const int Slash = Path.indexOf(QLatin1Char('/'), 1);
    if (!Path.startsWith(QLatin1Char('/')) || Slash < 0) return 0;
    bool Ok = false;
    const int N = Path.mid(1, Slash - 1).toInt(&Ok);
    if (!Ok || N <= 0) return 0;
    Rest = Path.mid(Slash + 1);
    return N;
}

// Finds the view showing a document by its number. A view has at most one entry, replaced by
// ShowHtml and removed by the destructor.
QHash<int, QPointer<TPreviewBrowser>>& Documents()
{
    static QHash<int, QPointer<TPreviewBrowser>> D;
    return D;
}

// Shared by all views and counted up before use, so the first document is 1 and 0 can mean "none".
// A number is not given out again when its document goes, which is how late requests are told
// apart.
int GDocumentCounter = 0;

void Reply(QWebEngineUrlRequestJob* Job, const QByteArray& Data, const QByteArray& Mime)
{
    // The engine reads the buffer after this function has returned, so it is owned by the job and
    // goes with it.
    auto* B = new QBuffer(Job);
    B->setData(Data);
    B->open(QIODevice::ReadOnly);
    Job->reply(Mime, B);
}

} // namespace

class TPreviewPage : public QWebEnginePage {
public:
    TPreviewPage(QWebEngineProfile* Profile, TPreviewBrowser* View) : QWebEnginePage(Profile, View), FView(View) {}

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override
    {
        // Frames inside the document are turned down here, before the view is asked.
        return IsMainFrame && FView->AcceptNavigation(Url, Type == NavigationTypeLinkClicked);
    }
    // No windows of its own (target="_blank" links come here first).
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    TPreviewBrowser* FView;
};

class TPreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* Job) override;
};

// Our own scheme passes, and "data:" (it reaches nothing); a content-id
// address goes to its document's "c/" address; everything else is refused.
class TPreviewRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& Info) override
    {
        const QUrl Url = Info.requestUrl();
        const QByteArray Scheme = Url.scheme().toLatin1();
        QString Rest;
        // Returning without a call on Info lets the request go on.
        if (Scheme == kScheme && SplitUrl(Url, Rest) > 0) return;
        if (Scheme == "data") return;
        if (Scheme == kCidScheme) {
            const int N = SplitUrl(Info.firstPartyUrl(), Rest);
            if (N > 0) {
                Info.redirect(QUrl(Prefix(N) + QStringLiteral("c/")
                                   + QString::fromLatin1(QUrl::toPercentEncoding(Url.path(QUrl::FullyDecoded)))));
                return;
            }
        }
        Info.block(true);
    }
};

namespace {

// One private profile for every preview: nothing kept on disk, nothing
// loaded but what we serve.
QWebEngineProfile* PreviewProfile()
{
    // The profile belongs to the application object; the pointer turns null when that deletes it.
    static QPointer<QWebEngineProfile> Profile;
    if (Profile) return Profile;
    Profile = new QWebEngineProfile(QCoreApplication::instance());
    Profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    Profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    Profile->setSpellCheckEnabled(false);
    auto* Handler = new TPreviewSchemeHandler(Profile);
    Profile->installUrlSchemeHandler(kScheme, Handler);
    // A content-id address that arrives here without the redirect has no number in it, so
    // requestStarted fails it.
    Profile->installUrlSchemeHandler(kCidScheme, Handler);
    Profile->setUrlRequestInterceptor(new TPreviewRequestFilter(Profile));

    QWebEngineSettings* S = Profile->settings();
    using W = QWebEngineSettings;
    // Everything listed is switched off except PlaybackRequiresUserGesture, which restricts when
    // it is on.
    for (W::WebAttribute A : {W::JavascriptEnabled, W::JavascriptCanOpenWindows, W::JavascriptCanAccessClipboard,
                              W::LocalStorageEnabled, W::LocalContentCanAccessRemoteUrls,
                              W::LocalContentCanAccessFileUrls, W::HyperlinkAuditingEnabled, W::ErrorPageEnabled,
                              W::PluginsEnabled, W::PdfViewerEnabled, W::WebGLEnabled, W::AutoLoadIconsForPage,
                              W::TouchIconsEnabled, W::DnsPrefetchEnabled, W::AllowRunningInsecureContent,
                              W::NavigateOnDropEnabled, W::FullScreenSupportEnabled, W::ScreenCaptureEnabled,
                              W::AllowGeolocationOnInsecureOrigins, W::AllowWindowActivationFromJavaScript,
                              W::PlaybackRequiresUserGesture})
        S->setAttribute(A, A == W::PlaybackRequiresUserGesture);
    // Has to stay on, or the "r/" and "c/" pictures would not be requested at all.
    S->setAttribute(W::AutoLoadImages, true);
    S->setUnknownUrlSchemePolicy(W::DisallowUnknownUrlSchemes);
    return Profile;
}

} // namespace

void TPreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* Job)
{
    QString Rest;
    const int Number = SplitUrl(Job->requestUrl(), Rest);
    TPreviewBrowser* View = Documents().value(Number);
    if (!View || View->FNumber != Number) {
        Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (Rest == QLatin1String("index.html")) {
        Reply(Job, View->FHtml, "text/html");
        return;
    }
    QString Reference;
    THtmlResourceKind Kind = THtmlResourceKind::Image;
    if (Rest.startsWith(QLatin1String("r/"))) {
        bool Ok = false;
        const int Index = Rest.mid(2).toInt(&Ok);
        // The bounds are tested first, as the Kind test indexes the list.
        if (!Ok || Index < 0 || Index >= View->FResources.size()
            || View->FResources[Index].Kind == THtmlReferenceKind::Inert) {
            Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        Reference = View->FResources[Index].Text;
        if (View->FResources[Index].Kind == THtmlReferenceKind::StyleSheet) Kind = THtmlResourceKind::StyleSheet;
    } else if (Rest.startsWith(QLatin1String("c/"))) {
        // Restores the form the provider knows: "c/a%40b" becomes "cid:a@b". Kind stays Image on
        // this path.
        Reference = QStringLiteral("cid:") + QUrl::fromPercentEncoding(Rest.mid(2).toUtf8());
    } else {
        Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (!View->FProvider) {
        Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> Guard(Job);
    QPointer<TPreviewBrowser> ViewGuard(View);
    // The provider may answer at once or much later, when the job or the view may be gone, hence
    // the two guards. The number is captured too: if document 7 asked and the view now shows 8,
    // the data is dropped. Empty data means there is no such resource.
    View->FProvider->LoadResource(Reference, Kind, [Guard, ViewGuard, Number, Kind](const QByteArray& Data) {
        if (!Guard) return; // the engine gave up on the request
        if (Data.isEmpty() || !ViewGuard || ViewGuard->FNumber != Number) {
            Guard->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        Reply(Guard.data(), Data, HtmlResourceMimeType(Data, Kind));
    });
}

TPreviewBrowser::TPreviewBrowser(QWidget* Parent) : QWebEngineView(Parent)
{
    setPage(new TPreviewPage(PreviewProfile(), this));
    setContextMenuPolicy(Qt::NoContextMenu);
}

TPreviewBrowser::~TPreviewBrowser()
{
    // Unregistered first, so that a request arriving during the teardown finds no view.
    Documents().remove(FNumber);
    FProvider = nullptr;
    // The page goes before the view it points back to.
    delete page();
}

void TPreviewBrowser::ShowHtml(const QString& Html, IHtmlResourceProvider* Provider)
{
    Documents().remove(FNumber);
    FNumber = ++GDocumentCounter;
    Documents().insert(FNumber, this);
    FProvider = Provider;
    const QString P = Prefix(FNumber);
    // Index i in these addresses is the position in R.Resources or R.Links, which requestStarted
    // and AcceptNavigation use to look the entry up again.
    THtmlReferences R = ExtractHtmlReferences(
        Html, [&P](int i) { return P + QStringLiteral("r/") + QString::number(i); },
        [&P](int i) { return P + QStringLiteral("link/") + QString::number(i); });
    // The byte-order mark settles the encoding before any meta element can.
    FHtml = QByteArray("\xEF\xBB\xBF") + R.Html.toUtf8();
    FResources = std::move(R.Resources);
    FLinks = std::move(R.Links);
    // Comes last: the request it causes is answered from the fields set above, and
    // AcceptNavigation compares its address with FNumber.
    load(QUrl(P + QStringLiteral("index.html")));
}

void TPreviewBrowser::Clear()
{
    // Also takes a new number, so replies still due for the old document are discarded, and drops
    // the provider.
    ShowHtml(QString(), nullptr);
}

// Returns true just for loading the document or jumping within it. A click on "link/2" emits the
// third entry of FLinks and still returns false, so the view stays on its page.
bool TPreviewBrowser::AcceptNavigation(const QUrl& Url, bool LinkClick)
{
    QString Rest;
    const int N = SplitUrl(Url, Rest);
    if (N == FNumber && N > 0) {
        if (Rest == QLatin1String("index.html")) return !LinkClick || Url.hasFragment(); // our load, or a jump inside
        if (LinkClick && Rest.startsWith(QLatin1String("link/"))) {
            bool Ok = false;
            const int Index = Rest.mid(5).toInt(&Ok);
            if (Ok && Index >= 0 && Index < FLinks.size()) emit LinkClicked(FLinks[Index]);
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

namespace {

class TPreviewBackend : public WebModule::TPreview {
public:
    QWidget* New(QWidget* Parent, std::function<void(const QString&)> OnLinkClicked,
                 std::function<void(bool)> OnLoaded) override
    {
        auto* View = new TPreviewBrowser(Parent);
        // With View as the context object, both connections end when the view is destroyed.
        QObject::connect(View, &TPreviewBrowser::LinkClicked, View, std::move(OnLinkClicked));
        QObject::connect(View, &QWebEngineView::loadFinished, View, std::move(OnLoaded));
        return View;
    }
    void Show(QWidget* View, const QString& Html, IHtmlResourceProvider* Provider) override
    {
        // The cast is unchecked: View must be a widget that New returned.
        static_cast<TPreviewBrowser*>(View)->ShowHtml(Html, Provider);
    }
    void Clear(QWidget* View) override { static_cast<TPreviewBrowser*>(View)->Clear(); }
};

} // namespace

// The one backend lives as long as the program and holds no state; callers must not delete it.
WebModule::TPreview* PreviewBackend()
{
    static TPreviewBackend Backend;
    return &Backend;
}
