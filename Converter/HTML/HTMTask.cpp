#include "Converter/HTML/HTMTask.h"

#include "Common/DateTime.h"
#include "Common/StopSignals.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/CommentProp.h"
#include "Converter/Core/GUIMan.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/HTML/HTMRichText.h"
#include "Converter/HTML/gtExXLSEngEx.h"
#include "Converter/HTML/gtJPEGEngEx.h"
#include "Converter/HTML/gtRTFEngEx.h"
#include "Converter/HTML/MSConv.h"
#include "Converter/HTML/TextBytes.h"
#include "Converter/HTML/WordConvert.h"
#include "Platform/Imaging/TiffFile.h"
#include "Converter/HTML/gtTIFFEngEx.h"
#include "Converter/HTML/gtTextEngEx.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextDocument>

#include <cmath>
#include <functional>

namespace {

// Largest background picture read, per side.
constexpr int kMaxBackgroundSide = 8192;
// Images kept for later documents; past this, those never asked for again go.
constexpr qsizetype kMaxCachedImages = 255;
// Largest file an include command puts in.
constexpr qint64 kMaxIncludedFile = 16 << 20;
// The paper of a document whose paper has no size: A4, in inches.
constexpr double kA4Width = 8.27, kA4Height = 11.7;

// The words of a command's parameters, divided at blanks outside quotes;
// the quotes are taken out.
QStringList CommandParams(const QString& Text)
{
    QStringList Params;
    QString Word;
    QChar Quote;
    bool InWord = false;
    for (const QChar C : Text) {
        if (!Quote.isNull()) {
            if (C == Quote) Quote = QChar();
            else Word += C;
        } else if (C == u'"' || C == u'\'') {
            Quote = C;
            InWord = true;
        } else if (C.isSpace()) {
            if (InWord) Params << Word;
            Word.clear();
            InWord = false;
        } else {
            Word += C;
            InWord = true;
        }
    }
    if (InWord) Params << Word;
    return Params;
}

// Text with every match of Pattern replaced by what By makes of it.
QString ReplaceMatches(const QString& Text, const QRegularExpression& Pattern,
                       const std::function<QString(const QRegularExpressionMatch&)>& By)
{
    QString Out;
    qsizetype Pos = 0;
    for (QRegularExpressionMatchIterator It = Pattern.globalMatch(Text); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        Out += QStringView(Text).mid(Pos, M.capturedStart() - Pos);
        Out += By(M);
        Pos = M.capturedEnd();
    }
    Out += QStringView(Text).mid(Pos);
    return Out;
}

// A length attribute of a tag as a CSS length ("120px", "50%"); empty when
// the tag has none.
QString TagLength(const QString& Attributes, QLatin1StringView Name)
{
    const QRegularExpression R(QStringLiteral("(?:^|\\s)%1\\s*=\\s*[\"']?\\s*(\\d+(?:\\.\\d+)?)\\s*(%?)").arg(Name),
                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch M = R.match(Attributes);
    if (!M.hasMatch()) return QString();
    return M.captured(1) + (M.captured(2).isEmpty() ? QStringLiteral("px") : QStringLiteral("%"));
}

// Header and footer documents load nothing: no file and no address.
class THeaderDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

} // namespace

THTMTask::THTMTask(TCustomProperties* Properties) : ThclHTMTask(Properties) {}

QString THTMTask::PrepareMarkup(const QString& HTML)
{
    const QString Markup = ReplacePanels(ExpandIncludes(HTML));
    return HTMLProperties()->ConvertType() == htXLS ? TgtExcelEngineEx::EscapedDocument(Markup) : Markup;
}

QString THTMTask::ExpandIncludes(const QString& HTML) const
{
    static const QRegularExpression Command(QStringLiteral("<!--\\s*#\\s*include\\b(.*?)-->"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    if (!HTML.contains(QLatin1String("<!--"))) return HTML;
    return ReplaceMatches(HTML, Command, [this](const QRegularExpressionMatch& M) {
        for (const QString& Param : CommandParams(M.captured(1))) {
            const qsizetype At = Param.indexOf(QLatin1String("file="), 0, Qt::CaseInsensitive);
            if (At < 0) continue;
            // Only a file of the document's own folder: a document can't
            // make the program read files of its choosing (a message has
            // no folder and reads none).
            const QString File = ResolveURL(Param.mid(At + 5), false);
            const QFileInfo Info(File);
            if (IsURL(File) || !Info.isFile() || Info.size() > kMaxIncludedFile || !IsInsideSourceFolder(File)) break;
            QFile F(File);
            return F.open(QIODevice::ReadOnly) ? DecodeTextBytes(F.readAll()) : QString();
        }
        return QString();
    });
}

QString THTMTask::ReplacePanels(const QString& HTML)
{
    static const QRegularExpression Panel(QStringLiteral("<(/?)panel\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    if (!HTML.contains(QLatin1String("panel"), Qt::CaseInsensitive)) return HTML;
    return ReplaceMatches(HTML, Panel, [](const QRegularExpressionMatch& M) {
        if (!M.captured(1).isEmpty()) return QString();
        QString Style = QStringLiteral("display:inline-block;border:0;margin:0;padding:0");
        const QString Attributes = M.captured(2);
        if (const QString W = TagLength(Attributes, QLatin1StringView("width")); !W.isEmpty()) Style += QStringLiteral(";width:") + W;
        if (const QString H = TagLength(Attributes, QLatin1StringView("height")); !H.isEmpty()) Style += QStringLiteral(";height:") + H;
        return QStringLiteral("<span style=\"%1\"></span>").arg(Style);
    });
}

THTMTask::~THTMTask() = default;

QString THTMTask::FromProgramFolder(const QString& Name)
{
    if (!Name.contains(QLatin1String("..\\")) || IsURL(Name)) return Name;
    const QString Path = QString(Name).replace(u'\\', u'/');
    return NormalizePath(QDir::isAbsolutePath(Path) ? Path : GetExeFolder() + Path);
}

bool THTMTask::NeedsPageDivide(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return false;
    const QString Text = QString::fromLatin1(F.read(102400));
    if (Text.contains(QLatin1String("<page>"))) return true;
    static const QRegularExpression Break(QStringLiteral("<(br|p|div)[^/>]*page-break-after:always.*>"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::MultilineOption
                                              | QRegularExpression::InvertedGreedinessOption);
    return Break.match(Text).hasMatch();
}

bool THTMTask::PrintsOnPage(THeaderFooterPrintMode Mode, int Page, bool Last)
{
    switch (Mode) {
    case hfAll: return true;
    case hfNotFirst: return Page != 1;
    case hfNotLast: return !Last;
    case hfFirst: return Page <= 1;
    case hfLast: return Last;
    }
    return true;
}

QString THTMTask::ExpandHeaderMacros(const QString& Text, int Page) const
{
    static const QRegularExpression TitleTag(QStringLiteral("<title[^>]*>(.*)</title>"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption
                                                 | QRegularExpression::InvertedGreedinessOption);
    const QDateTime Time = QDateTime::currentDateTime();
    const QLocale L = QLocale::system();
    QString S = Text;
    S.replace(QLatin1String("&u"), FNewSourceFile.toHtmlEscaped());
    if (S.contains(QLatin1String("&w")))
        S.replace(QLatin1String("&w"), TitleTag.match(CurrentHTML()).captured(1).trimmed().toHtmlEscaped());
    S.replace(QLatin1String("&d"), L.toString(Time.date(), QLocale::ShortFormat));
    S.replace(QLatin1String("&D"), L.toString(Time.date(), QLocale::LongFormat));
    S.replace(QLatin1String("&t"), L.toString(Time.time(), QLocale::ShortFormat));
    S.replace(QLatin1String("&T"), Time.time().toString(QStringLiteral("hh:mm")));
    S.replace(QLatin1String("&p"), QString::number(Page));
    S.replace(QLatin1String("&P"), QString::number(ThreadPageCount()));
    S.replace(QLatin1String("&&"), QLatin1String("&"));
    return S;
}

QString THTMTask::HeaderHTML(const QString& Text, int Page) const
{
    QStringList Parts = Text.split(QLatin1String("&b"));
    QString Left = Parts.value(0), Centre, Right;
    if (Parts.size() == 2) Right = Parts[1];
    else if (Parts.size() >= 3) {
        Centre = Parts[1];
        Right = Parts.mid(2).join(QLatin1String("&b"));
    }
    return QStringLiteral("<table border=\"0\" cellspacing=\"2\" cellpadding=\"1\" width=\"100%\"><tr><td align=\"left\">")
           + ExpandHeaderMacros(Left, Page) + QStringLiteral("</td><td align=\"center\">") + ExpandHeaderMacros(Centre, Page)
           + QStringLiteral("</td><td align=\"right\">") + ExpandHeaderMacros(Right, Page)
           + QStringLiteral("</td></tr></table>");
}

std::unique_ptr<QTextDocument> THTMTask::HeaderDocument(bool Header, int Page, bool Last, bool Measure) const
{
    THTMLConvertProperties* P = HTMLProperties();
    const QString& Text = Header ? P->PageHeader() : P->PageFooter();
    const QString& File = Header ? P->HeaderFileName() : P->FooterFileName();
    if (Text.isEmpty() && File.isEmpty()) return nullptr;
    if (!Measure && !PrintsOnPage(P->HeaderFooterPrintMode(), Page, Last)) return nullptr;

    const TFontProperties& TitleFont = Header ? P->Title()->Header().Font() : P->Title()->Footer().Font();
    const int Size = P->HF_FontSize() > 0 ? P->HF_FontSize() : TitleFont.Size() > 0 ? TitleFont.Size() : 10;
    const QString Name = !P->HF_FontName().isEmpty() ? P->HF_FontName() : TitleFont.Name();
    const QFont Font = PageFont(Name, Size);

    auto Doc = std::make_unique<THeaderDocument>();
    Doc->setDefaultFont(Font);
    Doc->setDocumentMargin(0);
    QString HTML;
    QFile F(File);
    if (!File.isEmpty() && F.open(QIODevice::ReadOnly)) HTML = QString::fromUtf8(F.read(1 << 20));
    else HTML = HeaderHTML(Text, Page);
    Doc->setHtml(HTML);
    Doc->setTextWidth(std::max(1.0, FPageSize.width() - FPaperMargins.left() - FPaperMargins.right()));
    return Doc;
}

void THTMTask::PrintPage(TPagePicture& Page, int Number, bool Last) const
{
    for (const bool Header : {true, false}) {
        std::shared_ptr<QTextDocument> Doc = HeaderDocument(Header, Number, Last);
        if (!Doc) continue;
        const double Y = Header ? FPaperMargins.top() : Page.Height() - FPaperMargins.bottom() - FFooterHeight;
        const double X = FPaperMargins.left();
        Page.AddMark([Doc, X, Y](QPainter& P) {
            P.translate(X, Y);
            Doc->drawContents(&P);
        });
    }
}

TConvertResult THTMTask::Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    if (Source == QLatin1String("http://")) return crSkip;
    THTMLConvertProperties* P = HTMLProperties();
    const THTMLConvertType Type = P->ConvertType();
    if (Type == htXLS && ExtractFileExtNoDot(Source).compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
        TextToWorkbook(Source, Dest);
        return crOK;
    }
    FNewDestFile = FromProgramFolder(Dest);
    FNewSourceFile = FromProgramFolder(Source);
    // However the document ends, images never asked for again don't pile up.
    const auto Purge = qScopeGuard([this] { PurgeImageCache(kMaxCachedImages); });
    ForceFolder(QFileInfo(FNewDestFile).absolutePath());
    ++FIndex;
    const bool Web = IsURL(FNewSourceFile);
    FNeedPageDivide = !Web && !FNewSourceFile.isEmpty() && NeedsPageDivide(FNewSourceFile);
    if (!FNeedPageDivide && Type == htDOC && !Web && !FNewSourceFile.isEmpty()
        && ConvertByOfficeConverters(FNewSourceFile, FNewDestFile)) {
        FinishCombine();
        return crOK;
    }
    switch (Type) {
    case htPrint: return crOK;
    case htJPG:
    case htTIFF:
    case htEMF:
    case htPDF:
    case htXLS:
    case htTXT:
    case htDOC:
    case htRTF: break;
    case htTXTW:
        if (!FNeedPageDivide) break;
        [[fallthrough]];
    default:
        throw ECanNotConvert(QStringLiteral("The HTML viewer can not render %1 output").arg(EnumNames<THTMLConvertType>().value(Type)));
    }
    const TConvertResult R = ThclHTMTask::Convert(FNewSourceFile, FNewDestFile, CustomInfo);
    if (R == crOK) FinishCombine();
    return R;
}

bool THTMTask::WritesDocxThroughRtf() const
{
    const THTMLConvertProperties* P = HTMLProperties();
    return P->ConvertType() == htDOC && !P->CombineFiles();
}

void THTMTask::WriteThroughRtf(const QString& Dest, const std::function<bool(const QString& Rtf)>& Write)
{
    if (!WritesDocxThroughRtf()) {
        Write(Dest);
        return;
    }
    // The RTF is made in the private temporary folder: what takes the
    // document's name is the whole DOCX, and an earlier file of that name
    // stays until then.
    const QString Rtf = GetTempFileNameEx(QStringLiteral("rtf"));
    const auto Remove = qScopeGuard([&] { QFile::remove(Rtf); });
    if (Write(Rtf)) ConvertRTFFileToDocx(Rtf, Dest, true);
}

void THTMTask::FinishCombine()
{
    THTMLConvertProperties* P = HTMLProperties();
    std::vector<TCombineFile>* Parts = CombineFiles();
    if (!P->CombineFiles() || !Parts || FIndex != P->List().Count()) return;
    QStringList Files;
    for (const TCombineFile& F : *Parts) Files << F.FileName;
    const QString& Dest = P->Destination();
    switch (P->ConvertType()) {
    case htDOC:
    case htRTF: {
        const TCombineDocOptions O = P->Doc()->CombineOptions;
        ForceFolder(ExtractPathEx(Dest));
        QFile::remove(Dest);
        MergeRTFFiles(Files, Dest, &P->List(), O.Contains(cdoTOC), O.Contains(cdoEveryFileNewPage),
                      P->ConvertType() == htDOC);
        ClearCombineFiles();
        break;
    }
    case htTIFF: {
        // Every page of every part, in the parts' order; they were written
        // in the compression of the options.
        ForceFolder(ExtractPathEx(Dest));
        TTiffWriter Out(Dest);
        for (const QString& F : std::as_const(Files)) {
            if (GetFileSizeByName(F) <= 0) continue;
            TTiffReader In(F);
            for (int i = 0; i < In.PageCount(); ++i) Out.CopyPage(In, i);
        }
        if (Out.PageCount() > 0) Out.Commit();
        break;
    }
    default: break;
    }
}

template <typename F> auto THTMTask::WithDocumentPaper(F&& Body)
{
    THTMLConvertProperties* P = HTMLProperties();
    PaperProp::TPaperProperties* Paper = P->Paper();
    // The paper of the options is changed for this document only.
    const TPaperSize OldSize = Paper->Size();
    const TPaperDimensions OldCustom = Paper->CustomPaperSize;
    const TPrinterOrientation OldOrientation = Paper->Orientation();
    const TPaperOptions OldOptions = Paper->Options();
    const double OldTop = Paper->GetMarginIdx(pmTop), OldBottom = Paper->GetMarginIdx(pmBottom);
    auto Restore = qScopeGuard([&] {
        Paper->SetSize(OldSize);
        Paper->CustomPaperSize = OldCustom;
        Paper->SetOrientation(OldOrientation);
        Paper->SetOptions(OldOptions);
        Paper->SetMarginIdx(pmTop, OldTop);
        Paper->SetMarginIdx(pmBottom, OldBottom);
    });
    if (P->ConvertType() == htJPG) {
        // A picture of the size asked for, in pixels.
        Paper->SetSize(papCustom);
        Paper->CustomPaperSize = {std::max(1, P->Picture()->Width()) / 96.0, std::max(1, P->Picture()->Height()) / 96.0};
        Paper->SetOrientation(poPortrait);
    }
    // Room for the page header and footer: at least an inch of margin, and
    // their height below (above) it.
    const bool HasHeader = !P->PageHeader().isEmpty() || !P->HeaderFileName().isEmpty();
    const bool HasFooter = !P->PageFooter().isEmpty() || !P->FooterFileName().isEmpty();
    if (Paper->Width(puInches) <= 0 || Paper->Height(puInches) <= 0) {
        // A paper without a size is A4.
        Paper->SetSize(papCustom);
        Paper->CustomPaperSize = {kA4Width, kA4Height};
        Paper->SetOrientation(poPortrait);
    }
    if (HasHeader && Paper->GetMarginIdx(pmTop) < 1) Paper->SetMarginIdx(pmTop, 1);
    if (HasFooter && Paper->GetMarginIdx(pmBottom) < 1) Paper->SetMarginIdx(pmBottom, 1);
    FPageSize = QSize(int(std::lround(Paper->Width(puCSSPixels))), int(std::lround(Paper->Height(puCSSPixels))));
    FPaperMargins = QMarginsF(Paper->GetMargin(pmLeft, puCSSPixels), Paper->GetMargin(pmTop, puCSSPixels),
                              Paper->GetMargin(pmRight, puCSSPixels), Paper->GetMargin(pmBottom, puCSSPixels));
    FHeaderHeight = FFooterHeight = 0;
    ThreadPageCount() = 1;
    if (auto Doc = HeaderDocument(true, 1, false, true)) FHeaderHeight = Doc->size().height();
    if (auto Doc = HeaderDocument(false, 1, false, true)) FFooterHeight = Doc->size().height();
    if (FHeaderHeight > 0) Paper->SetMarginIdx(pmTop, Paper->GetMarginIdx(pmTop) + FHeaderHeight / 96.0);
    if (FFooterHeight > 0) Paper->SetMarginIdx(pmBottom, Paper->GetMarginIdx(pmBottom) + FFooterHeight / 96.0);
    return Body();
}

TConvertResult THTMTask::ConvertHTML(const QString& Source, const QString& Dest)
{
    return WithDocumentPaper([&] { return ThclHTMTask::ConvertHTML(Source, Dest); });
}

void THTMTask::TryLayout(const QString& Source)
{
    WithDocumentPaper([&] { ThclHTMTask::TryLayout(Source); });
}

bool THTMTask::PaginatesDocuments() const
{
    // A DOC or RTF document is paged when its pages are pictures.
    const THTMLConvertType T = HTMLProperties()->ConvertType();
    return T != htTXTW && ((T != htDOC && T != htRTF) || TriesPagesAsPictures);
}

std::unique_ptr<THtmlLayoutAhead> THTMTask::LayOutAhead(const QString& Source)
{
    // Pictures only: the other outputs may not lay the document out at all.
    const THTMLConvertType Type = HTMLProperties()->ConvertType();
    if (Type != htJPG && Type != htEMF) return nullptr;
    return WithDocumentPaper([&] { return ThclHTMTask::LayOutAhead(Source); });
}

std::unique_ptr<TgtCustomDocumentEngine> THTMTask::CreateEngine()
{
    THTMLConvertProperties* P = HTMLProperties();
    switch (P->ConvertType()) {
    case htJPG: {
        auto E = std::make_unique<TgtJPEGEngine>();
        E->DPI = 0; // the picture has the size asked for
        E->Quality = P->JPEG()->Quality();
        E->OnNeedFileName = [this](TgtCustomDocumentEngine* Engine, QString& Name, int Page) {
            DoNeedFileName(Engine, Name, Page);
            // Every page file is known to the converter.
            if (Page > 1) Destinations() << Name + static_cast<TgtJPEGEngine*>(Engine)->PageNameEnd();
        };
        return E;
    }
    case htTIFF: {
        auto E = std::make_unique<TgtTIFFEngine>();
        const TTIFFileProperties* T = P->TIFF();
        E->FixDPI = true;
        E->MultiPage = T->Multipage();
        E->DPI = T->DPI();
        if (P->DPIX() < 1 || P->DPIY() < 1) {
            E->ScaleX = E->ScaleY = T->DPI() / 96.0;
        } else {
            E->DPIX = P->DPIX();
            E->DPIY = P->DPIY();
            E->ScaleX = P->DPIX() / 96.0;
            E->ScaleY = P->DPIY() / 96.0;
        }
        E->CompressionType = T->Compression();
        E->JPEGColorSpace = T->JPEGColorSpace();
        return E;
    }
    case htXLS: return std::make_unique<TgtExcelEngineEx>();
    case htDOC:
    case htRTF: return std::make_unique<TgtRTFEngine>();
    case htTXT: return std::make_unique<TgtTextEngine>();
    case htEMF:
    case htPDF: {
        // EMF pages and PDF documents are written by the page renderer; the
        // engine carries the file name and the page.
        struct TPageCarrier : TgtCustomDocumentEngine {
            void PlayMetafile(const TPagePicture&) override {}
        };
        return std::make_unique<TPageCarrier>();
    }
    default: throw ECanNotConvert(QStringLiteral("The HTML viewer can not render %1 output").arg(EnumNames<THTMLConvertType>().value(P->ConvertType())));
    }
}

TConvertResult THTMTask::RenderPages(const QString& Dest)
{
    // The owner gave an empty document: nothing to write, not a blank page.
    if (SourceStreamEmpty()) return crOK;
    THTMLConvertProperties* P = HTMLProperties();
    switch (P->ConvertType()) {
    case htDOC:
    case htRTF:
        try {
            ExportRichText(Dest);
            return crOK;
        } catch (const EInOutError&) {
            // A file that can't be written (the output, or one of ours in
            // the temporary folder) fails the document as any write does.
            throw;
        } catch (const ERunStopped&) {
            // Stopped: nothing more is written for the document.
            throw;
        } catch (const std::exception& E) {
            if (!PagesAsPicturesWhenOfficeFails) throw;
            // The pages go into the RTF as pictures instead.
            const QString Why = QString::fromUtf8(E.what());
            if (OnPagesAsPictures) OnPagesAsPictures(Why);
            else FProperties->AddLog(liWarning, Dest, PagesAsPicturesText(Why));
        }
        break;
    case htTXTW: ExportUnicodeText(Dest); return crOK;
    default: break;
    }
    ApplyPageLayout();
    TConvertResult R = crOK;
    WriteThroughRtf(Dest, [&](const QString& File) {
        R = RenderWithEngine(File, Dest);
        return R == crOK;
    });
    return R;
}

TConvertResult THTMTask::RenderWithEngine(const QString& File, const QString& Dest)
{
    THTMLConvertProperties* P = HTMLProperties();
    std::unique_ptr<TgtCustomDocumentEngine> Engine = CreateEngine();
    Engine->FileName = ExtractFileBaseName(File, true);
    Engine->FileExtension = ExtractFileExtNoDot(File);
    // A picture of each page: the first is the file named, as given.
    if (auto* Pictures = dynamic_cast<TgtJPEGEngine*>(Engine.get())) Pictures->SetDocumentName(File);
    Engine->PageSize = FPageSize;
    Engine->BackgroundColor = P->BkgndType() == hbtColor ? ColorOf(P->BkgndColor()) : QColor(Qt::white);
    if (P->BkgndType() == hbtImage && !P->BackgroundImage().isEmpty()) {
        // A picture that can't be read leaves the background plain.
        QImageReader R(P->BackgroundImage());
        const QSize S = R.size();
        if (S.isValid() && S.width() <= kMaxBackgroundSide && S.height() <= kMaxBackgroundSide) Engine->BackgroundImage = R.read();
    }
    const TPDFInfoProperties& Info = P->PDF()->Info();
    Engine->DocInfo = {Info.Author, Info.Subject, Info.Creator, Info.Title, Info.Keywords};

    TgtHtmlViewInterfaceEx Renderer;
    Renderer.Prop = P;
    Renderer.Engine = Engine.get();
    Renderer.URL = FNewSourceFile;
    Renderer.LinkTargets = HTDoc->Links();
    Renderer.PageMemoryLimit = PageMemoryLimit;
    Renderer.OnSaveFile = FOnSaveMetafile;
    Renderer.OnRenderMetafile = FOnRenderMetafile;
    Renderer.OnProgress = [this](TObject*, int Percent, bool& Cancel) { DoProgress(Percent, Cancel); };
    Renderer.OnPrintPage = [this](TPagePicture& Page, int Number, bool Last) { PrintPage(Page, Number, Last); };
    try {
        Renderer.RenderDocument(PagedDocument());
        // EMF pages are files of their own beside the document's name, which
        // is never written: the converter learns them here.
        Destinations() << Renderer.SavedFiles();
    } catch (const EFCreateError& E) {
        // A page file that can't be made (a folder in its way) fails this
        // document; the run goes on. One the disk does not take
        // (EOutputWriteError) ends the run with its reason.
        FProperties->AddLog(liError, Dest, E.Message());
        ShowMessage(QStringLiteral("File could not be created!\rIt could be in use by some other application."), mtWarning);
        return crSkip;
    }
    return IsCanceled() ? crCancel : crOK;
}

// The outputs of the rich-text unit.

bool THTMTask::ConvertByOfficeConverters(const QString& Source, const QString& Dest)
{
    // The text converters turn the HTML file into RTF; a DOC output is then
    // made DOCX. Any failure but a write's leaves no file and the viewer
    // road follows.
    try {
        bool Written = false;
        WriteThroughRtf(Dest, [&](const QString& Rtf) {
            TOutputFile Out(Rtf);
            if (!Out.Open()) return false;
            ThreadMSConverters().ConvertToRTF(Source, Out, QString(), [this](TObject*, int Percent) {
                bool Cancel = false;
                DoProgress(Percent, Cancel);
            });
            if (!Out.Commit())
                throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Rtf, Out.errorString()));
            return Written = true;
        });
        return Written;
    } catch (const EInOutError&) {
        throw;
    } catch (const ERunStopped&) {
        // Stopped: the viewer road does not follow.
        throw;
    } catch (const std::exception& E) {
        FProperties->AddLog(liDebug, Source, QString::fromUtf8(E.what()));
        return false;
    }
}

void THTMTask::ExportRichText(const QString& Dest)
{
    // Pictures only from the owner (the message's attachments): nothing
    // outside the document is read.
    const THTMPictureLookup Pictures = [this](const QString& Reference, QByteArray& Data) {
        if (!OnGetImage()) return false;
        QIODevice* Stream = nullptr;
        try {
            OnGetImage()(this, Reference, Stream);
        } catch (const std::exception&) {
            return false;
        }
        if (!Stream) return false;
        const qint64 Pos = Stream->pos();
        if (!Stream->isSequential()) Stream->seek(0);
        Data = Stream->readAll();
        if (!Stream->isSequential()) Stream->seek(Pos);
        return true;
    };
    for (const TOfficePicture& P : HTMExportRichText(CurrentHTML(), Dest, *HTMLProperties(), Pictures)) {
        if (OnPictureLeftOut) OnPictureLeftOut(P);
        else FProperties->AddLog(liWarning, Dest, PictureLeftOutText(ShownPicture(P.Reference), P.LeftOut));
    }
}

QString THTMTask::ShownPicture(const QString& Reference)
{
    // A picture the document holds itself is shown by its kind, not its bytes.
    if (!Reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return Reference;
    return Reference.section(u',', 0, 0).section(u';', 0, 0);
}

QString THTMTask::PictureLeftOutText(const QString& Picture, const QString& Why)
{
    return QStringLiteral("Picture \"%1\" is left out: %2").arg(Picture, Why);
}

QString THTMTask::PagesAsPicturesText(const QString& Why)
{
    return QStringLiteral("Pages written as pictures: ") + Why;
}

void THTMTask::ExportUnicodeText(const QString& Dest)
{
    HTMExportUnicodeText(CurrentHTML().toUtf8(), Dest);
}

void THTMTask::TextToWorkbook(const QString& Source, const QString& Dest)
{
    HTMTextToWorkbook(Source, Dest);
}
