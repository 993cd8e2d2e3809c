#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include "Common/xFileUtil.h"
#include "Common/xImageMime.h"
#include "Platform/HtmlLayout/LayoutProcess.h"
#include "Platform/HtmlLayout/WebModule.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cstdio>

// The browser engine runs in the web module; what is here needs none of it.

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

namespace {

QtMessageHandler GPreviousHandler = nullptr;
std::mutex GSinkLock;
std::function<void(const QString&)> GSink;

// The engine announces, on every start of a headless run, things that are
// as intended here (no sandbox as root, no GPU), and the PNG decoder notes
// what it read past; they are left out of the program's output. Everything
// else passes on.
void QuietEngineStart(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    static const char* const Expected[] = {"Sandboxing disabled by user.",
                                           "WebEngineContext used before QtWebEngineCore::initialize()",
                                           "No suitable graphics backend found",
                                           "Qt WebEngine seems to be initialized from a plugin."};
    for (const char* E : Expected)
        if (Message.startsWith(QLatin1String(E))) return;
    // The PNG decoder's notes on a picture's extras that it read past (a
    // colour profile it finds wrong, "iCCP: known incorrect sRGB profile"):
    // the picture is shown and converted all the same, and a large run met
    // hundreds of them.
    if (Message.startsWith(QLatin1String("libpng warning: "))) return;
    if (Type != QtFatalMsg) {
        std::function<void(const QString&)> Sink;
        {
            const std::lock_guard Guard(GSinkLock);
            Sink = GSink;
        }
        // A message that the sink itself causes goes the default way.
        static thread_local bool Inside = false;
        if (Sink && !Inside) {
            Inside = true;
            Sink(Message);
            Inside = false;
            return;
        }
    }
    if (GPreviousHandler) GPreviousHandler(Type, Context, Message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
}

} // namespace

void SetLibraryMessageSink(std::function<void(const QString&)> Sink)
{
    const std::lock_guard Guard(GSinkLock);
    GSink = std::move(Sink);
}

void PrepareHtmlLayoutApplication()
{
    if (!GPreviousHandler) GPreviousHandler = qInstallMessageHandler(QuietEngineStart);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Headless runs (services, CI) often have no runtime folder; Qt then
    // makes one itself in the temporary folder, leaves it there and warns on
    // every start. One is made here inside the process's own temporary
    // folder (ours alone, mode 0700), which goes with the process.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray Dir = QFile::encodeName(GetTempFolder() + QStringLiteral("runtime"));
        if (::mkdir(Dir.constData(), 0700) == 0 || errno == EEXIST) {
            struct stat St {};
            if (::lstat(Dir.constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == geteuid()
                && (St.st_mode & 0777) == 0700)
                qputenv("XDG_RUNTIME_DIR", Dir);
        }
    }
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Without a GPU the engine lists its start-up parameters; that is no news.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

// ---------------------------------------------------------------------------

namespace WebModule {

namespace {

const TModule* GModule = nullptr;

const TModule* Open(QString& Error)
{
    static const THost Host{&HtmlResourceMimeType};
#if defined(WENDLORE_WEB_MODULE_BUILT)
    const QString Built = QStringLiteral(WENDLORE_WEB_MODULE_BUILT);
#else
    const QString Built;
#endif
    for (const QString& Path : Candidates(QLatin1String(kFileName), Built)) {
        if (!QFileInfo::exists(Path)) continue;
        // Never unloaded: the engine's objects live until the program ends.
        void* Handle = ::dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!Handle) {
            Error = QString::fromLocal8Bit(::dlerror());
            continue;
        }
        const auto Entry = reinterpret_cast<TEntry>(::dlsym(Handle, kEntry));
        const TModule* Module = Entry ? Entry(&Host) : nullptr;
        if (Module && Module->Version == kVersion) return Module;
        Error = QStringLiteral("%1 is not the web module of this program").arg(Path);
    }
    if (Error.isEmpty()) Error = QStringLiteral("%1 was not found").arg(QLatin1String(kFileName));
    return nullptr;
}

} // namespace

const TModule& Get()
{
    if (!GModule) {
        QString Error;
        GModule = Open(Error);
        if (!GModule) throw EHtmlLayoutUnavailable(QStringLiteral("The HTML layout engine could not be loaded: ") + Error);
    }
    return *GModule;
}

bool Loaded()
{
    return GModule != nullptr;
}

QStringList Candidates(const QString& FileName, const QString& Built)
{
    QStringList Paths;
    const QString Exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (Exe.isEmpty()) return Paths;
    const QString Dir = QFileInfo(Exe).absolutePath();
    Paths << Dir + QLatin1Char('/') + FileName << Dir + QStringLiteral("/../lib/wendlore/") + FileName;
#if defined(WENDLORE_BUILD_DIR)
    if (!Built.isEmpty() && Exe.startsWith(QStringLiteral(WENDLORE_BUILD_DIR "/"))) Paths << Built;
#endif
    return Paths;
}

} // namespace WebModule

// ---------------------------------------------------------------------------

namespace {
const QByteArray kLinkPrefix = "wendlore-link:";
}

THtmlLayoutDocument::THtmlLayoutDocument(IHtmlResourceProvider* Provider) : FProvider(Provider) {}

THtmlLayoutDocument::~THtmlLayoutDocument()
{
    if (FJob) HtmlLayoutProcess().Drop(FJob);
}

int THtmlLayoutDocument::LinkIndex(const QByteArray& Address)
{
    if (!Address.startsWith(kLinkPrefix)) return -1;
    bool Ok = false;
    const int N = Address.mid(kLinkPrefix.size()).toInt(&Ok);
    return Ok && N >= 0 ? N : -1;
}

std::unique_ptr<THtmlLayoutAhead> THtmlLayoutDocument::Anticipate(const QString& Html, const QString& DefaultFont,
                                                                  bool PrintBackgrounds, IHtmlResourceProvider* Provider,
                                                                  const std::function<void(THtmlLayoutPlan&)>& Plan)
{
    return HtmlLayoutProcess().Anticipate(Html, DefaultFont, PrintBackgrounds, Provider, Plan);
}

void ServeHtmlLayoutEngine()
{
    HtmlLayoutProcess().Serve();
}

void THtmlLayoutDocument::SetOnPageFreed(std::function<void()> Then)
{
    HtmlLayoutProcess().SetOnPageFreed(std::move(Then));
}

void THtmlLayoutDocument::Load(const QString& Html)
{
    HtmlLayoutProcess().Load(FJob, Html, DefaultFont, PrintBackgrounds, FProvider, FLinks);
}

QSize THtmlLayoutDocument::ContentSize(int WidthPx)
{
    if (!FJob) return QSize();
    return HtmlLayoutProcess().ContentSize(FJob, WidthPx);
}

QSize THtmlLayoutDocument::NaturalSize()
{
    if (!FJob) return QSize();
    return HtmlLayoutProcess().NaturalSize(FJob);
}

QByteArray THtmlLayoutDocument::PrintToPdf(const THtmlPageSetup& Setup)
{
    if (!FJob) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine could not print the document"));
    const QByteArray Pdf = HtmlLayoutProcess().PrintToPdf(FJob, Setup);
    if (Pdf.isEmpty()) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine could not print the document"));
    return Pdf;
}
