#include "Converter/HTML/HCL/hclHTMTask.h"

#include "Common/TxmlNode.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/HTML/HTMGoogleEmo.h"
#include "Converter/HTML/TextBytes.h"
#include "Platform/Pdf/PdfEditor.h"

#include <QFile>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QAuthenticator>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QUrl>

#include <cmath>

namespace {

// Round half to even, as the page arithmetic of the layout does.
int RoundEven(double Value)
{
    return int(std::nearbyint(Value));
}

// Content wider than the paper is shrunk to fit it (CSS zoom), but to no
// less than half its size, as browsers shrink pages to fit: ordinary text
// stays readable. What is wider still is cut off at the paper's edge.
constexpr double kMinFitScale = 0.5;
// Style rules of documents fitted to the paper: preformatted lines wrap at
// their blanks, and a word too long for its line breaks where it must
// (tables still take the width of their longest words). A document that may
// turn to landscape gets them once it is known whether it turns: it turns
// when it is wider as written.
constexpr const char* kWrapLongLines =
    "<style>pre,xmp,listing,plaintext{white-space:pre-wrap}html{overflow-wrap:break-word}</style>";
// Added, in turn, to a document too wide to be fitted at kMinFitScale:
// pictures no wider than their room; then any word breaking where it must,
// in table cells too, and text kept on one line by its markup wrapping.
// Printed, such a document is cut off at the paper's edge rather than
// shrunk further by the engine (which shrinks what is wider than the page
// by itself).
constexpr const char* kFitPictures =
    "<style>img{max-width:100%;height:auto}@media print{html,body{overflow-x:clip}}</style>";
constexpr const char* kBreakAnywhere =
    "<style>*{overflow-wrap:anywhere}[nowrap],[style*=nowrap i],nobr{white-space:normal!important}</style>";

// Time-out of a resource fetched from the web when the options give none.
constexpr int kDefaultTimeoutMs = 10000;
// Resources of this size and more are not kept for later documents.
constexpr qsizetype kMaxCachedResource = 1048576;

// A reference that names an attachment of the message by its number.
bool IsAttachReference(const QString& Url)
{
    return Url.startsWith(QLatin1String("attach://"), Qt::CaseInsensitive);
}

bool IsAttachNumber(const QString& Url)
{
    const QString N = Url.mid(9);
    if (N.isEmpty() || N.size() > 9) return false;
    for (QChar C : N)
        if (C < u'0' || C > u'9') return false;
    return true;
}

// The token runs of a tag, blanks being space, quotes, "=" and the closing
// ">" (so that a last unquoted value is read as a number too).
struct TTagToken {
    qsizetype Start;
    qsizetype Length;
};

QList<TTagToken> TagTokens(const QString& Tag)
{
    auto IsBlank = [](QChar C) { return C == u' ' || C == u'"' || C == u'\'' || C == u'=' || C == u'>'; };
    QList<TTagToken> Tokens;
    for (qsizetype i = 0; i < Tag.size();) {
        if (IsBlank(Tag[i])) {
            ++i;
            continue;
        }
        const qsizetype S = i;
        while (i < Tag.size() && !IsBlank(Tag[i])) ++i;
        Tokens.append({S, i - S});
    }
    return Tokens;
}

// The integer value of the token after the first token Name (ignoring
// case); its index in Tokens goes to ValueIndex (-1 when Name is missing).
int TokenValue(const QString& Tag, const QList<TTagToken>& Tokens, QLatin1StringView Name, qsizetype& ValueIndex)
{
    ValueIndex = -1;
    for (qsizetype i = 0; i < Tokens.size(); ++i) {
        if (QStringView(Tag).mid(Tokens[i].Start, Tokens[i].Length).compare(Name, Qt::CaseInsensitive) != 0) continue;
        if (i + 1 >= Tokens.size()) return 0;
        ValueIndex = i + 1;
        bool Ok = false;
        const int V = QStringView(Tag).mid(Tokens[i + 1].Start, Tokens[i + 1].Length).toInt(&Ok);
        return Ok ? V : 0;
    }
    return 0;
}

QString FitImageTag(QString Tag, int PageWidth)
{
    QList<TTagToken> Tokens = TagTokens(Tag);
    qsizetype WidthIndex = -1;
    const int Width = TokenValue(Tag, Tokens, QLatin1StringView("width"), WidthIndex);
    if (WidthIndex < 0 || PageWidth >= Width) return Tag;
    Tag.replace(Tokens[WidthIndex].Start, Tokens[WidthIndex].Length, QString::number(PageWidth));
    Tokens = TagTokens(Tag);
    qsizetype HeightIndex = -1;
    const int Height = TokenValue(Tag, Tokens, QLatin1StringView("height"), HeightIndex);
    if (HeightIndex >= 0 && Height > 0)
        Tag.replace(Tokens[HeightIndex].Start, Tokens[HeightIndex].Length,
                    QString::number(RoundEven(double(Height) * PageWidth / Width)));
    return Tag;
}

// The name that mail and its style sheets use for a font of every script,
// and the installed families that stand in for it when it is missing (the
// engine finds the glyphs of scripts they lack in the other installed fonts).
const QString kUnicodeFont = QStringLiteral("Arial Unicode MS");
const char* const kUnicodeStandIns[] = {"Noto Sans", "DejaVu Sans", "Liberation Sans"};

QString UnicodeStandIn()
{
    for (const char* F : kUnicodeStandIns)
        if (QFontDatabase::hasFamily(QString::fromLatin1(F))) return QString::fromLatin1(F);
    return QString();
}

// Style rules that give the name of the font of every script to its
// stand-in, in each weight and slant, so that text in that font is not
// left to the next name of its list (or the engine's serif default).
QString FontStandIns()
{
    static const QString Rules = [] {
        const QString F = UnicodeStandIn();
        if (F.isEmpty() || QFontDatabase::hasFamily(kUnicodeFont)) return QString();
        QString R;
        for (const char* Weight : {"400", "700"})
            for (const char* Style : {"normal", "italic"}) {
                const QString Face = F + (QLatin1String(Weight) == QLatin1String("700") ? QStringLiteral(" Bold") : QString())
                                     + (QLatin1String(Style) == QLatin1String("italic") ? QStringLiteral(" Italic") : QString());
                R += QStringLiteral("@font-face{font-family:\"%1\";src:local(\"%2\");font-weight:%3;font-style:%4}")
                         .arg(kUnicodeFont, Face, QLatin1String(Weight), QLatin1String(Style));
            }
        return R;
    }();
    return Rules;
}

} // namespace

QString ThclHTMTask::DefaultFontFamily(const QString& DefFontName)
{
    const QString Name = DefFontName.trimmed().isEmpty() ? kUnicodeFont : DefFontName.trimmed();
    if (Name.compare(kUnicodeFont, Qt::CaseInsensitive) != 0 || QFontDatabase::hasFamily(Name)) return Name;
    const QString F = UnicodeStandIn();
    return F.isEmpty() ? Name : F;
}

ThclHTMTask::ThclHTMTask(TCustomProperties* Properties) : TCustomHTMLTask(Properties) {}

ThclHTMTask::~ThclHTMTask() = default;

void ThclHTMTask::SetupDocument()
{
    HTDoc = std::make_unique<THtmlLayoutDocument>(static_cast<IHtmlResourceProvider*>(this));
}

QString ThclHTMTask::LayoutHTML(const QString& Source)
{
    FCurrentHTML = ApplyViewOptions(PrepareMarkup(ReadHTML(Source)));
    return FCurrentHTML + QStringLiteral("<style>@page {") + PageMargin() + QStringLiteral("}") + FontStandIns()
           + QStringLiteral("</style>")
           + (FitsContentWidth() && !RotatesToFit() ? QLatin1String(kWrapLongLines) : QLatin1String());
}

bool ThclHTMTask::PrintsBackgrounds() const
{
    return !HTMLProperties()->LoadOptions().Contains(hotNoBkgnd);
}

void ThclHTMTask::LoadDocument(const QString& Source)
{
    FDocumentImages.clear();
    FCutAtPageEdge = false;
    SetupDocument();
    FLayoutMarkup = LayoutHTML(Source);
    HTDoc->DefaultFont = DefaultFontFamily(HTMLProperties()->DefFontName());
    HTDoc->PrintBackgrounds = PrintsBackgrounds();
    HTDoc->Load(FLayoutMarkup);
}

TConvertResult ThclHTMTask::ConvertHTML(const QString& Source, const QString& Dest)
{
    const auto Free = qScopeGuard([this] { HTDoc.reset(); });
    LoadDocument(Source);
    const TConvertResult R = RenderPages(Dest);
    if (FCutAtPageEdge)
        FProperties->AddLog(liWarning, Dest,
                            QStringLiteral("Part of the document is wider than the page at half its size: "
                                           "it is cut off at the page's right edge"));
    return R;
}

void ThclHTMTask::TryLayout(const QString& Source)
{
    const auto Free = qScopeGuard([this] { HTDoc.reset(); });
    LoadDocument(Source);
    if (PaginatesDocuments()) ApplyPageLayout();
}

QString ThclHTMTask::ReadHTML(const QString& Source)
{
    FSourceStreamEmpty = false;
    if (FOnGetStrings) {
        QStringList Lines;
        FOnGetStrings(Source, Lines);
        QString Text;
        for (const QString& L : Lines) Text += L + QStringLiteral("\r\n");
        return Text;
    }
    if (FOnGetStream) {
        std::unique_ptr<QIODevice> Stream;
        FOnGetStream(Source, Stream);
        if (Stream) {
            Stream->seek(0);
            const QByteArray Bytes = Stream->readAll();
            FSourceStreamEmpty = Bytes.isEmpty();
            return DecodeHtmlBytes(Bytes);
        }
    }
    QFile F(Source);
    if (!F.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Source, F.errorString()));
    return DecodeHtmlBytes(F.readAll());
}

QString ThclHTMTask::PageMargin() const
{
    const PaperProp::TPaperProperties* Paper = HTMLProperties()->Paper();
    return QStringLiteral("margin: %1mm %2mm %3mm %4mm")
        .arg(RoundEven(Paper->GetMargin(pmTop, puMM)))
        .arg(RoundEven(Paper->GetMargin(pmRight, puMM)))
        .arg(RoundEven(Paper->GetMargin(pmBottom, puMM)))
        .arg(RoundEven(Paper->GetMargin(pmLeft, puMM)));
}

int ThclHTMTask::PageWidthPixels() const
{
    return RoundEven(HTMLProperties()->Paper()->RealWidth(puCSSPixels));
}

void ThclHTMTask::ApplyPageLayout()
{
    THTMLConvertProperties* P = HTMLProperties();
    PaperProp::TPaperProperties* Paper = P->Paper();
    bool Rotated = false;
    if (RotatesToFit()) {
        const int Width = int(Paper->RealWidth(puCSSPixels));
        if (Width < HTDoc->ContentSize(Width).width()) {
            Paper->SetOrientation(poLandscape);
            Rotated = true;
            // Turned for what is wider as written; now its long lines wrap
            // where they are still too long.
            if (FitsContentWidth()) {
                FLayoutMarkup += QLatin1String(kWrapLongLines);
                HTDoc->Load(FLayoutMarkup);
            }
        }
    }
    try {
        Paginate();
    } catch (...) {
        if (Rotated) Paper->SetOrientation(poPortrait);
        throw;
    }
    if (Rotated) Paper->SetOrientation(poPortrait);
}

THtmlPageSetup ThclHTMTask::PageSetup(double Scale) const
{
    const PaperProp::TPaperProperties* Paper = HTMLProperties()->Paper();
    THtmlPageSetup Setup;
    Setup.PaperMM = QSizeF(Paper->Width(puMM), Paper->Height(puMM));
    Setup.MarginsMM = QMarginsF(RoundEven(Paper->GetMargin(pmLeft, puMM)), RoundEven(Paper->GetMargin(pmTop, puMM)),
                                RoundEven(Paper->GetMargin(pmRight, puMM)), RoundEven(Paper->GetMargin(pmBottom, puMM)));
    Setup.Scale = Scale;
    return Setup;
}

void ThclHTMTask::PrintPages(double Scale)
{
    PrintDocument(PageSetup(Scale));
}

void ThclHTMTask::PrintDocument(const THtmlPageSetup& Setup)
{
    FPaged = HTDoc->PrintToPdf(Setup);
    FPageCount = TPdfEditor(FPaged).PageCount();
}

namespace {

// The zoom that fits content Height pixels high into Room pixels.
double FitScaleFor(double Room, int Height)
{
    return Height > 0 ? std::min(0.98, Room / Height) : 0.98;
}

// The zoom that fits content Content pixels wide into Width pixels; content
// that fits is left as it is.
double WidthScaleFor(int Width, int Content)
{
    return Content > Width && Width > 0 ? double(Width) / Content : 1.0;
}

// The width (CSS pixels) the document is laid out at when printed Width
// pixels wide at Scale.
int LayoutWidthAt(int Width, double Scale)
{
    return RoundEven(Width / Scale);
}

// The zoom of a retry that fits a document printed at Scale, Height pixels
// high when laid out as at Scale, into Room pixels; 0 when it would take
// text below kMinFitScale.
double OnePageScale(double Scale, double Room, int Height)
{
    const double Fit = std::min(Scale, FitScaleFor(Room, Height));
    return Fit >= kMinFitScale ? Fit : 0;
}

} // namespace

double ThclHTMTask::FitRoom() const
{
    return 0.98 * HTMLProperties()->Paper()->RealHeight(puCSSPixels);
}

bool ThclHTMTask::RotatesToFit() const
{
    const THTMLConvertProperties* P = HTMLProperties();
    const PaperProp::TPaperProperties* Paper = P->Paper();
    return (P->ConvertType() == htDOC || P->ConvertType() == htPDF) && Paper->Options().Contains(ppoAutoRotate)
           && Paper->Orientation() == poPortrait;
}

bool ThclHTMTask::FitsContentWidth() const
{
    return HTMLProperties()->Paper()->Options().Contains(ppoFitToPage);
}

double ThclHTMTask::WidthScale()
{
    FCutAtPageEdge = false;
    if (!FitsContentWidth()) return 1.0;
    const int Width = PageWidthPixels();
    double Scale = WidthScaleFor(Width, HTDoc->ContentSize(Width).width());
    if (Scale >= kMinFitScale) return Scale;
    // Too wide to be shrunk to the page and stay readable: laid out again
    // with the pictures fitted to their room (a photograph at its full size),
    // then also with words broken wherever they must be (a table of long
    // words) and lines wrapped that the markup keeps whole (a row of cells
    // that don't wrap), and shrunk to half. What is wider still (a box of
    // fixed width) is cut off.
    HTDoc->Load(FLayoutMarkup + QLatin1String(kFitPictures));
    Scale = WidthScaleFor(Width, HTDoc->ContentSize(Width).width());
    if (Scale >= kMinFitScale) return Scale;
    HTDoc->Load(FLayoutMarkup + QLatin1String(kFitPictures) + QLatin1String(kBreakAnywhere));
    const int Room = LayoutWidthAt(Width, kMinFitScale);
    FCutAtPageEdge = HTDoc->ContentSize(Room).width() > Room;
    return kMinFitScale;
}

void ThclHTMTask::Paginate()
{
    const double Scale = WidthScale();
    BeforePaging();
    PrintPages(Scale);
    if (!HTMLProperties()->FitToPage() || FPageCount != 2) return;

    // Once more, shrunk so that the content fits the height of one page
    // (never below half its size); kept only when it does.
    const int Height = HTDoc->ContentSize(LayoutWidthAt(PageWidthPixels(), Scale)).height();
    const double Fit = OnePageScale(Scale, FitRoom(), Height);
    if (Fit <= 0) return;
    const QByteArray Old = FPaged;
    BeforePaging();
    PrintPages(Fit);
    if (FPageCount >= 2) {
        FPaged = Old;
        FPageCount = 2;
    }
}

std::function<void(THtmlLayoutPlan&)> ThclHTMTask::LayoutPlan() const
{
    // What ApplyPageLayout will ask for; a document that would turn to
    // landscape, or be laid out again to fit, is left to its turn.
    if (RotatesToFit()) return {};
    const bool Fit = HTMLProperties()->FitToPage();
    const bool FitWidth = FitsContentWidth();
    const THtmlPageSetup Setup = PageSetup(1.0);
    const int Width = PageWidthPixels();
    const double Room = FitRoom();
    // Paginate keeps the shrunk print only when it makes one page.
    const std::function<void(const QByteArray&)> Kept = PrintedAhead();
    const auto Keep = [Kept](const QByteArray& Pdf) {
        if (Kept) Kept(Pdf);
    };
    return [Setup, Fit, FitWidth, Width, Room, Keep](THtmlLayoutPlan& Plan) {
        const auto Print = [&Plan, Setup, Fit, Width, Room, Keep](double Scale) {
            THtmlPageSetup First = Setup;
            First.Scale = Scale;
            Plan.PrintToPdf(First, [&Plan, Setup, Fit, Width, Room, Keep, Scale](const QByteArray& Pdf) {
                if (!Fit || TPdfEditor(Pdf).PageCount() != 2) return Keep(Pdf);
                Plan.ContentSize(LayoutWidthAt(Width, Scale), [&Plan, Setup, Room, Keep, Pdf, Scale](QSize Size) {
                    THtmlPageSetup Fitted = Setup;
                    Fitted.Scale = OnePageScale(Scale, Room, Size.height());
                    if (Fitted.Scale <= 0) return Keep(Pdf);
                    Plan.PrintToPdf(Fitted, [Keep, Pdf](const QByteArray& Shrunk) {
                        Keep(TPdfEditor(Shrunk).PageCount() >= 2 ? Pdf : Shrunk);
                    });
                });
            });
        };
        if (!FitWidth) return Print(1.0);
        Plan.ContentSize(Width, [Print, Width](QSize Size) {
            const double Scale = WidthScaleFor(Width, Size.width());
            if (Scale >= kMinFitScale) Print(Scale);
        });
    };
}

std::unique_ptr<THtmlLayoutAhead> ThclHTMTask::LayOutAhead(const QString& Source)
{
    FAhead = true;
    FDocumentImages.clear();
    const QString Html = LayoutHTML(Source);
    return THtmlLayoutDocument::Anticipate(Html, DefaultFontFamily(HTMLProperties()->DefFontName()),
                                           PrintsBackgrounds(), static_cast<IHtmlResourceProvider*>(this),
                                           LayoutPlan());
}

QString ThclHTMTask::ApplyViewOptions(const QString& HTML) const
{
    const THTMViewOptions View = HTMLProperties()->ViewOptions();
    QString Text = HTML;
    if (View.Contains(htvGoogleEmoji)) {
        QByteArray Bytes = Text.toUtf8();
        THTMLGoogleEmo::SetEmoIcons(Bytes);
        Text = QString::fromUtf8(Bytes);
    }
    if (View.Contains(htvFitImages)) Text = FitImages(Text);
    return Text;
}

QString ThclHTMTask::FitImages(const QString& HTML) const
{
    const int PageWidth = PageWidthPixels();
    QString Out;
    Out.reserve(HTML.size());
    qsizetype Pos = 0;
    for (;;) {
        const qsizetype Start = HTML.indexOf(QLatin1String("<img "), Pos, Qt::CaseInsensitive);
        if (Start < 0) break;
        qsizetype End = HTML.indexOf(u'>', Start);
        End = End < 0 ? HTML.size() : End + 1;
        Out += QStringView(HTML).mid(Pos, Start - Pos);
        Out += FitImageTag(HTML.mid(Start, End - Start), PageWidth);
        Pos = End;
    }
    Out += QStringView(HTML).mid(Pos);
    return Out;
}

QString ThclHTMTask::PageFileName(const QString& FileName, int PageNumber) const
{
    THTMLConvertProperties* P = HTMLProperties();
    const THTMLConvertType T = P->ConvertType();
    const bool ImageType = T == htJPG || T == htTIFF || T == htGIF || T == htPNG;
    const auto* Format = dynamic_cast<const TImageFormatProperties*>(P->GetFormat());
    const bool ByPages = Format && Format->ImageOptions().Contains(iffBreakByPages);
    if ((ImageType && !ByPages) || FPageCount == 1) return FileName;
    QString Number = QString::number(PageNumber);
    if (FPageCount > 9) Number = Number.rightJustified(QString::number(FPageCount).size(), u'0');
    return ExtractFileBaseName(FileName, true) + u' ' + Translate(QStringLiteral("Page ")) + Number + ExtractFileExt(FileName);
}

void ThclHTMTask::LoadResource(const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply)
{
    if (Kind == THtmlResourceKind::StyleSheet) LoadURL(Reference, Reply);
    else LoadDocumentImage(Reference, Reply);
}

void ThclHTMTask::LoadDocumentImage(const QString& Url, const THtmlResourceReply& Reply)
{
    // A download answered with Cancel stops every further request.
    if (IsCanceled()) return Reply(QByteArray());
    const QString Key = Url.toCaseFolded();
    if (FBrokenURLS.contains(Key)) return Reply(QByteArray());
    if (const auto It = FDocumentImages.constFind(Key); It != FDocumentImages.constEnd()) return Reply(It.value());
    if (const auto It = FImages.constFind(Key); It != FImages.constEnd()) {
        ++FImageReuse[Key];
        return Reply(It.value());
    }

    const bool Attach = IsAttachReference(Url);
    // "attach://" with anything but a number names no attachment: the
    // owner is not asked, and what the owner raises is no image either.
    if (FOnGetImage && (!Attach || IsAttachNumber(Url))) {
        QIODevice* Stream = nullptr;
        try {
            FOnGetImage(this, Url, Stream);
        } catch (const std::exception&) {
            Stream = nullptr;
        }
        if (Stream) {
            // Read from the start; the owner finds its stream where it left it.
            const qint64 Pos = Stream->pos();
            if (!Stream->isSequential()) Stream->seek(0);
            const QByteArray Bytes = Stream->readAll();
            if (!Stream->isSequential()) Stream->seek(Pos);
            // What the owner serves is the current document's: another
            // message names its own picture "images/logo.png" too. Kept for
            // this document's other uses of the reference; attachment
            // numbers are asked for every time.
            if (!Attach && (Url.contains(u'/') || Url.contains(u'\\'))) FDocumentImages.insert(Key, Bytes);
            return Reply(Bytes);
        }
    }
    if (Url.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) return Reply(QByteArray());
    LoadResolved(ResolveURL(Url, false), Url, THtmlResourceKind::Image, [this, Key, Url, Attach, Reply](bool Ok, const QByteArray& Data) {
        if (Ok) {
            // Large pictures are not kept: the cache serves small, repeated ones.
            if (Data.size() < kMaxCachedResource) FImages.insert(Key, Data);
            return Reply(Data);
        }
        // Attachment numbers differ from message to message: one that
        // failed here may be served in the next document.
        if (!Attach && !FAhead) FBrokenURLS.insert(Key);
        Reply(QByteArray());
    });
}

void ThclHTMTask::PurgeImageCache(qsizetype MaxImages)
{
    if (FImages.size() <= MaxImages) return;
    for (auto It = FImages.begin(); It != FImages.end();) {
        if (FImageReuse.value(It.key()) > 0) {
            ++It;
            continue;
        }
        FImageReuse.remove(It.key());
        It = FImages.erase(It);
    }
}

void ThclHTMTask::LoadURL(const QString& Url, const THtmlResourceReply& Reply)
{
    if (IsCanceled()) return Reply(QByteArray());
    const QString Key = Url.toCaseFolded();
    if (FBrokenURLS.contains(Key)) return Reply(QByteArray());
    if (const auto It = FURLs.constFind(Key); It != FURLs.constEnd()) return Reply(It.value());
    if (Url.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) return Reply(QByteArray());
    const QString Resolved = ResolveURL(Url, false);
    LoadResolved(Resolved, Url, THtmlResourceKind::StyleSheet, [this, Key, Resolved, Reply](bool Ok, const QByteArray& Data) {
        if (Ok) {
            if (Data.size() < kMaxCachedResource) FURLs.insert(Key, Data);
            // A style sheet's own references with ".." may start from its folder.
            if (!IsURL(Resolved)) {
                const QString Folder = ExtractPathEx(Resolved);
                if (!FBasePaths.contains(Folder)) FBasePaths << Folder;
            }
        } else if (!FAhead) {
            FBrokenURLS.insert(Key);
        }
        Reply(Ok ? Data : QByteArray());
    });
}

void ThclHTMTask::LoadResolved(const QString& Url, const QString& Reference, THtmlResourceKind Kind,
                               const std::function<void(bool, const QByteArray&)>& Done)
{
    // Laying out ahead reads no files and downloads nothing: the document's
    // own turn does, and logs what it can't have.
    if (FAhead) return Done(false, QByteArray());
    const bool Image = Kind == THtmlResourceKind::Image;
    if (IsURL(Url)) {
        if (HTMLProperties()->DisableINet()) {
            if (Image) LogSkipped(Reference, QStringLiteral("access to internet disabled by user"));
            return Done(false, QByteArray());
        }
        return Download(Url, Reference, Kind, Done);
    }
    // Local files only from the folder of the source being converted: a
    // document can't make the program read files of its choosing.
    QString File = Url;
    const auto Readable = [this](const QString& F) { return QFileInfo::exists(F) && IsInsideSourceFolder(F); };
    if (!Readable(File) && Reference.contains(QLatin1String(".."))) {
        for (const QString& Base : std::as_const(FBasePaths)) {
            const QString Candidate = QDir::cleanPath(Base + QString(Reference).replace(u'\\', u'/'));
            if (Readable(Candidate)) {
                File = Candidate;
                break;
            }
        }
    }
    QFile F(File);
    if (!IsInsideSourceFolder(File) || !F.open(QIODevice::ReadOnly)) {
        if (Image) LogSkipped(Reference, QStringLiteral("can not access URL"));
        return Done(false, QByteArray());
    }
    Done(true, F.readAll());
}

bool ThclHTMTask::MayAuthenticate(const QUrl& Url) const
{
    // The user name and password are the site's whose page is converted:
    // they never go to a host that a document names.
    if (HTMLProperties()->SiteUser().isEmpty() || !IsURL(URLRoot())) return false;
    const QUrl Site(URLRoot());
    return Url.scheme().compare(Site.scheme(), Qt::CaseInsensitive) == 0
           && Url.host().compare(Site.host(), Qt::CaseInsensitive) == 0
           && Url.port(Url.scheme() == QLatin1String("https") ? 443 : 80)
                  == Site.port(Site.scheme() == QLatin1String("https") ? 443 : 80);
}

void ThclHTMTask::Download(const QString& Url, const QString& Reference, THtmlResourceKind Kind,
                           const std::function<void(bool, const QByteArray&)>& Done)
{
    const bool Image = Kind == THtmlResourceKind::Image;
    const QUrl Address(Url);
    const QString Host = Address.host().toCaseFolded();
    if (FDownHosts.contains(Host)) {
        if (Image) LogSkipped(Reference, QStringLiteral("can not access URL"));
        return Done(false, QByteArray());
    }
    if (!FNetwork) {
        FNetwork = std::make_unique<QNetworkAccessManager>();
        QObject::connect(FNetwork.get(), &QNetworkAccessManager::authenticationRequired, FNetwork.get(),
                         [this](QNetworkReply* Reply, QAuthenticator* Auth) {
                             // Asked once: a refused password is not sent again.
                             if (Reply->property("wendlore-auth").toBool() || !MayAuthenticate(Reply->url())) return;
                             Reply->setProperty("wendlore-auth", true);
                             Auth->setUser(HTMLProperties()->SiteUser());
                             Auth->setPassword(HTMLProperties()->SitePass());
                         });
    }
    QNetworkRequest Request{Address};
    const int Timeout = HTMLProperties()->Timeout();
    Request.setTransferTimeout(Timeout > 0 ? Timeout : kDefaultTimeoutMs);
    QNetworkReply* Reply = FNetwork->get(Request);
    QObject::connect(Reply, &QNetworkReply::finished, FNetwork.get(), [this, Reply, Url, Reference, Image, Host, Done] {
        Reply->deleteLater();
        if (Reply->error() != QNetworkReply::NoError) {
            // The host is not asked again; the user may stop the task here.
            FDownHosts.insert(Host);
            if (Image) LogSkipped(Reference, QStringLiteral("can not access URL"));
            if (ShowMessage(QStringLiteral("http_error"), Reply->errorString() + QStringLiteral("\r\n") + Url, mtInformation)
                == crCancel)
                FCancel = true;
            return Done(false, QByteArray());
        }
        const QByteArray Data = Reply->readAll();
        // A site's page in place of a picture ("not found" pages served
        // with success) is no picture.
        static const QStringList Pictures{QStringLiteral("jpg"), QStringLiteral("bmp"), QStringLiteral("gif"),
                                          QStringLiteral("png")};
        const QString Ext = QFileInfo(QUrl(Reference).path()).suffix().toLower();
        if (Image && Pictures.contains(Ext) && Data.left(32).toLower().trimmed().startsWith("<!doctype")) {
            LogSkipped(Reference, QStringLiteral("not a picture"));
            return Done(false, QByteArray());
        }
        Done(true, Data);
    });
}

void ThclHTMTask::LogSkipped(const QString& Url, const QString& Reason) const
{
    TXMLLog* Log = FProperties->XMLLog();
    if (!Log || !Log->IsOpen()) return;
    TxmlNode* Node = Log->AddInfo(QStringLiteral("url"));
    Node->SetValues(QStringLiteral("uri"), Url);
    Node->SetValues(QStringLiteral("status"), QStringLiteral("skipped"));
    Node->SetValues(QStringLiteral("reason"), Reason);
}
