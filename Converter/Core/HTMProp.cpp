/*
 * Keeps the settings of an HTML conversion and the values that follow from them. Setters hold the
 * coupling: a new target type renews the default extension, a header or footer file switches the
 * engine, and type, engine and combine flag together decide potControlCombine. The property tables
 * tie published names to these fields and setters, so a Prop entry runs its setter while a Field
 * entry names the bare member. InitDestination uses the file list and the chosen extension, so the
 * type has to be set before it. The wizard conditions hold no state and are worked out afresh from
 * the type, the file count and the options.
 */
#include "Converter/Core/HTMProp.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmPrinters.h"

#include <QStringList>

namespace {

// A Boolean property over one member of a set-valued field.
template <typename C, typename E, TEnumSet<E> C::*Field, E Member> struct SetMember {
    // The member pointer is a template argument, so each use yields a plain function pair bound to
    // one field and one member, with no state of its own.
    static bool Get(const C& O) { return (O.*Field).Contains(Member); }
    static void Set(C& O, bool Value)
    {
        // Only this one member changes; the others in the same set keep their state.
        if (Value) (O.*Field).Include(Member);
        else (O.*Field).Exclude(Member);
    }
};

} // namespace

QString HTMLConvertTypeExt(THTMLConvertType Value)
{
    // Indexed by the number of the type, so the order must match THTMLConvertType. "txt" stands
    // twice because htTXT and htTXTW share it, and htPrint gives "prn".
    static const char* const Ext[] = {"doc", "pdf", "xlsx", "jpg", "tiff", "gif", "png", "txt", "txt",
                                      "rtf", "emf", "prn", "svg", "html", "xhtml", "odt", "xps"};
    const int i = static_cast<int>(Value);
    // htXPS is the last enumerator and so the upper bound: a type added after it needs both a new
    // entry above and a new bound here. A number outside the range gives a null string instead of
    // reading past the array.
    return i >= 0 && i <= htXPS ? QString::fromLatin1(Ext[i]) : QString();
}

const TPropTable& THTMLConvertProperties::ClassPropTable()
{
    using C = THTMLConvertProperties;
    // Built once, on the first call, and shared by all objects. The default texts repeat the
    // initial values of the members, so a change of one must be made in both places. Picture
    // stands after TIFF and JPEG, the order LoadFromIni reckons with. The Cmd entries are Boolean
    // views of single members of LoadOptions, PDFOptions and ViewOptions: writing one of those
    // sets as a whole also replaces what a Cmd entry had set.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("THTMLConvertProperties"),
                                                     &TCustomProperties::ClassPropTable())
        .Object(QStringLiteral("Paper"), &C::FPaper)
        .Field(QStringLiteral("DisableINet"), &C::FDisableINet).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("RenderItemsStr"), &C::RenderItemsStr, &C::SetRenderItemsStr).Default(QStringLiteral("text,images"))
        .Field(QStringLiteral("ConvertMethod"), &C::FConvertMethod).Default(QStringLiteral("0"))
        .Field(QStringLiteral("ViewOptions"), &C::FViewOptions).Default(QString())
        .Object(QStringLiteral("PDF"), &C::FPDF)
        .Object(QStringLiteral("TIFF"), &C::FTIFF)
        .Object(QStringLiteral("JPEG"), &C::FJPEG)
        .Object(QStringLiteral("Image"), &C::FImage)
        .Object(QStringLiteral("Picture"), &C::FPicture)
        .Field(QStringLiteral("TextCodePage"), &C::FTextCodePage).Default(QStringLiteral("hcpANSI"))
        .Field(QStringLiteral("TextJustify"), &C::FTextJustify).Default(QStringLiteral("True"))
        .Field(QStringLiteral("XLSConvertMethod"), &C::FXLSConvertMethod).Default(QStringLiteral("hxmComplex"))
        .Field(QStringLiteral("SiteUser"), &C::FSiteUser).Default(QString())
        .Field(QStringLiteral("SitePass"), &C::FSitePass).Default(QString()).Secret()
        .Field(QStringLiteral("Code"), &C::FCode).Default(QString())
        .Field(QStringLiteral("Timeout"), &C::FTimeout).Default(QStringLiteral("10000"))
        .Field(QStringLiteral("OutputImageFormat"), &C::FOutputImageFormat).Default(QStringLiteral("ifJPEG"))
        .Field(QStringLiteral("DPIX"), &C::FImageDPIX).Default(QStringLiteral("0"))
        .Field(QStringLiteral("DPIY"), &C::FImageDPIY).Default(QStringLiteral("0"))
        .Field(QStringLiteral("BMP_PixelFormat"), &C::FBMP_PixelFormat).Default(QStringLiteral("pf24bit"))
        .Field(QStringLiteral("DocumentEncodingType"), &C::FDocumentEncodingType).Default(QStringLiteral("etEaseOfEditing"))
        .Prop(QStringLiteral("BackgroundColor"), &C::BackgroundColor, &C::SetBackgroundColor).Default(QStringLiteral("white")).CmdIgnore()
        .Field(QStringLiteral("InternalPrinter"), &C::FInternalPrinter).Default(QStringLiteral("False"))
        .Field(QStringLiteral("PrintHeader"), &C::FPrintHeader).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("PageHeader"), &C::PageHeader, &C::SetPageHeader).Default(QString())
        .Prop(QStringLiteral("PageFooter"), &C::PageFooter, &C::SetPageFooter).Default(QString())
        .Field(QStringLiteral("HeaderFooterPrintMode"), &C::FHeaderFooterPrintMode).Default(QStringLiteral("hfAll"))
        .Field(QStringLiteral("HF_FontSize"), &C::FHF_FontSize).Default(QStringLiteral("0"))
        .Field(QStringLiteral("HF_FontName"), &C::FHF_FontName).Default(QString())
        .Field(QStringLiteral("DefFontName"), &C::FDefFontName).Default(QStringLiteral("Arial Unicode MS"))
        .Prop(QStringLiteral("HeaderFileName"), &C::HeaderFileName, &C::SetHeaderFileName).Default(QString())
        .Prop(QStringLiteral("FooterFileName"), &C::FooterFileName, &C::SetFooterFileName).Default(QString())
        .Field(QStringLiteral("MaxPages"), &C::FMaxPages).Default(QStringLiteral("0"))
        .Object(QStringLiteral("Doc"), &C::FDoc)
        .Prop(QStringLiteral("PrinterName"), &C::PrinterName, &C::SetPrinterName).CmdIgnore()
        .Field(QStringLiteral("PrinterTray"), &C::FPrinterTray).Default(QString()).CmdIgnore()
        .Prop(QStringLiteral("BackgroundImage"), &C::BackgroundImage, &C::SetBackgroundImage).Default(QString()).CmdIgnore()
        .Prop(QStringLiteral("CmdBackgroundOff"), &SetMember<C, THTMLoadOptionType, &C::FLoadOptions, hotNoBkgnd>::Get,
              &SetMember<C, THTMLoadOptionType, &C::FLoadOptions, hotNoBkgnd>::Set).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("CmdPDFEnlargeImage"), &SetMember<C, THTMPDFOptionType, &C::FPDFOptions, hpoEnlargeImages>::Get,
              &SetMember<C, THTMPDFOptionType, &C::FPDFOptions, hpoEnlargeImages>::Set).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("CmdGoogleEmoji"), &SetMember<C, THTMViewType, &C::FViewOptions, htvGoogleEmoji>::Get,
              &SetMember<C, THTMViewType, &C::FViewOptions, htvGoogleEmoji>::Set).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("CmdFitImages"), &SetMember<C, THTMViewType, &C::FViewOptions, htvFitImages>::Get,
              &SetMember<C, THTMViewType, &C::FViewOptions, htvFitImages>::Set).Default(QStringLiteral("False"))
        .Field(QStringLiteral("URL"), &C::FURL).Default(QString())
        .Prop(QStringLiteral("ConvertType"), &C::ConvertType, &C::SetConvertType).Default(QStringLiteral("htDOC"))
        .Prop(QStringLiteral("Engine"), &C::Engine, &C::SetEngine).Default(QStringLiteral("hteInternal"))
        .Object(QStringLiteral("Watermark"), &C::FWatermark)
        .Field(QStringLiteral("OptionFile"), &C::FOptionFile).Default(QString())
        .Field(QStringLiteral("Bookmarks"), &C::FBookmarks).Default(QStringLiteral("False"))
        .Object(QStringLiteral("Title"), &C::FTitle)
        .ReadOnly(QStringLiteral("IsSelectCombi"), &C::IsSelectCombi)
        .ReadOnly(QStringLiteral("IsSelectFile"), &C::IsSelectFile)
        .ReadOnly(QStringLiteral("IsSelectTIFFile"), &C::IsSelectTIFFile)
        .ReadOnly(QStringLiteral("IsSelectFolder"), &C::IsSelectFolder)
        .ReadOnly(QStringLiteral("IsShowRender"), &C::IsShowRender)
        .ReadOnly(QStringLiteral("IsShowImageFormat"), &C::IsShowImageFormat)
        .ReadOnly(QStringLiteral("IsShowJPEGQuality"), &C::IsShowJPEGQuality)
        .ReadOnly(QStringLiteral("IsShowBmpPixelFormat"), &C::IsShowBmpPixelFormat)
        .ReadOnly(QStringLiteral("IsShowBkgnd"), &C::IsShowBkgnd)
        .ReadOnly(QStringLiteral("IsConvertURL"), &C::IsConvertURL)
        .ReadOnly(QStringLiteral("IsShowTOC"), &C::IsShowTOC)
        .ReadOnly(QStringLiteral("wizardShowConvertEngine"), &C::wizardShowConvertEngine)
        .ReadOnly(QStringLiteral("wizardShowDocCombineOptions"), &C::wizardShowDocCombineOptions)
        .Object(QStringLiteral("TOC"), &C::FTOC)
        .Field(QStringLiteral("PDFOptions"), &C::FPDFOptions).Default(QStringLiteral("hpoForms,hpoIntelligentShrinking"))
        .Field(QStringLiteral("LoadOptions"), &C::FLoadOptions).Default(QStringLiteral("hotLoadImages,hotJavascript,hotStopSlowScript"))
        .Prop(QStringLiteral("PDFImageDPI"), &C::PDFImageDPI, &C::SetPDFImageDPI).Default(QStringLiteral("600"))
        .Field(QStringLiteral("Zoom"), &C::FZoom).Default(QStringLiteral("100"))
        .Build();
    return T;
}

const TPropTable& TPDFTOCProperties::ClassPropTable()
{
    using C = TPDFTOCProperties;
    // 12632256 is 0xC0C0C0, equal parts of the three colour channels and so a light grey; it
    // repeats the initial value in the class. Font carries no default text here, its starting
    // values come from the constructor.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPDFTOCProperties"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("LineStyle"), &C::LineStyle).Default(QStringLiteral("lsDot"))
        .Field(QStringLiteral("LineColor"), &C::LineColor).Default(QStringLiteral("12632256"))
        .Object(QStringLiteral("Font"), &C::FFont)
        .Field(QStringLiteral("Visible"), &C::Visible).Default(QStringLiteral("False"))
        .Build();
    return T;
}

TPDFTOCProperties::TPDFTOCProperties()
    : FFont(std::make_unique<TFont>())
{
    FFont->Name = QStringLiteral("Calibri");
    FFont->Size = 11;
    FFont->Color = 0;
    // Assigning the set replaces whatever style TFont starts with, so underline is the only style
    // left.
    FFont->Style = {fsUnderline};
}

// Members are built in the order of their declaration, which this list follows. The groups that
// take this receive it while later members do not exist yet, so their constructors may keep the
// pointer but must not use groups further down.
THTMLConvertProperties::THTMLConvertProperties()
    : FWatermark(std::make_unique<TWatermarkProperties>(this)),
      FTitle(std::make_unique<TPageTitle>()),
      FPDF(std::make_unique<TPDFFileProperties>(this)),
      FPaper(std::make_unique<PaperProp::TPaperProperties>(this)),
      FTIFF(std::make_unique<TTIFFileProperties>(this)),
      FJPEG(std::make_unique<TJPEGFileProperties>(this)),
      FTOC(std::make_unique<TPDFTOCProperties>()),
      FDoc(std::make_unique<TDocFileProperties>(this)),
      FImage(std::make_unique<TImageFormatProperties>(this)),
      FPicture(std::make_unique<TPictureProperties>(this))
{
    // Automatic rotation is both offered and switched on. Each set is read, extended and written
    // back, so the options that the paper group chose for itself stay.
    TPaperOptions PO = FPaper->AvailableOptions();
    PO.Include(ppoAutoRotate);
    FPaper->SetAvailableOptions(PO);
    PO = FPaper->Options();
    PO.Include(ppoAutoRotate);
    FPaper->SetOptions(PO);
    // One set serves as features and as options, so breaking by pages is available and already on
    // for all three groups. ShowWizardPage reads the same option, which is why the paper pages
    // show for JPG and TIFF until it is switched off.
    const TImageFormatFeatures Pages{iffBreakByPages};
    for (TImageFormatProperties* I : {static_cast<TImageFormatProperties*>(FTIFF.get()),
                                      static_cast<TImageFormatProperties*>(FJPEG.get()), FImage.get()}) {
        I->SetImageFeatures(Pages);
        I->SetImageOptions(Pages);
    }
    FTIFF->SetMultipage(true);
    FTIFF->SetCompression(ioTIFF_G4FAX);
    // The picture group starts with an explicit size, 1920 by 1080, chosen through its size type.
    FPicture->SetSizeType(pstSize);
    FPicture->SetWidth(1920);
    FPicture->SetHeight(1080);
    SetPDFImageDPI(600);
    // No setter of type, engine or combining has run yet, so the option is brought in line with
    // the initial values here.
    UpdateControlCombine();
}

THTMLConvertProperties::~THTMLConvertProperties() = default;

// Has to run after each change of the type, the engine or the combine flag, since the option is
// stored and not worked out on reading.
void THTMLConvertProperties::UpdateControlCombine()
{
    TPropertyOptions O = PropertyOptions();
    // The option is taken away only while files are combined and either the internal engine is
    // chosen or the target is DOC or RTF. Combining to PDF with hteChrome keeps it; changing that
    // type to htRTF, or the engine to hteInternal, removes it.
    if (CombineFiles() && (FEngine == hteInternal || FConvertType == htDOC || FConvertType == htRTF))
        O.Exclude(potControlCombine);
    else O.Include(potControlCombine);
    SetPropertyOptions(O);
}

void THTMLConvertProperties::SetConvertType(THTMLConvertType Value)
{
    // Stored before UpdateControlCombine runs, which reads the field.
    FConvertType = Value;
    // InitDestination appends this extension to names made from web addresses, so a type chosen
    // after it does not alter such a destination by itself.
    DefaultExt = HTMLConvertTypeExt(Value);
    UpdateControlCombine();
}

void THTMLConvertProperties::SetEngine(THTMEngine Value)
{
    FEngine = Value;
    UpdateControlCombine();
}

void THTMLConvertProperties::SetCombineFiles(bool Value)
{
    // The base takes the value first because UpdateControlCombine asks CombineFiles() for it.
    TCustomProperties::SetCombineFiles(Value);
    UpdateControlCombine();
}

void THTMLConvertProperties::SetConvertTypeStr(const QString& Value)
{
    // "URL", in any letter case, sets just the flag: the type and its extension stay as they were.
    // A later type text leaves the flag set.
    if (Value.compare(QLatin1String("URL"), Qt::CaseInsensitive) == 0) FConvertURL = true;
    else TCustomProperties::SetConvertTypeStr(Value);
}

QString THTMLConvertProperties::RenderItemsStr() const
{
    // In the order of THTMRenderItemsType, since the loop turns the index into a member. The set
    // of ritText and ritImages reads "text,images", an empty set reads as an empty text.
    static const char* const Names[] = {"text", "shapes", "images"};
    QStringList L;
    for (int i = 0; i < 3; ++i)
        if (FRenderItems.Contains(static_cast<THTMRenderItemsType>(i))) L << QLatin1String(Names[i]);
    return L.join(QLatin1Char(','));
}

// Replaces the whole set, with or without square brackets and in any letter case. "[Text, Images]"
// loses its brackets, splits into "Text" and " Images", and after the blanks are removed gives
// ritText and ritImages. Unknown words are passed over without an error.
void THTMLConvertProperties::SetRenderItemsStr(const QString& Value)
{
    // Must stay the same as the list in RenderItemsStr, or a written text would not read back.
    static const char* const Names[] = {"text", "shapes", "images"};
    FRenderItems = {};
    QString S = Value;
    const qsizetype Open = S.indexOf(QLatin1Char('['));
    if (Open >= 0) S = S.mid(Open + 1);
    S = S.trimmed();
    // Searched after the part up to the opening bracket is gone, so only a closing bracket behind
    // it ends the list.
    const qsizetype Close = S.indexOf(QLatin1Char(']'));
    if (Close >= 0) S = S.left(Close);
    for (QString Line : S.split(QLatin1Char(','))) {
        Line.remove(QLatin1Char(' '));
        Line.remove(QLatin1Char('\t'));
        for (int i = 0; i < 3; ++i)
            if (Line.compare(QLatin1String(Names[i]), Qt::CaseInsensitive) == 0)
                FRenderItems.Include(static_cast<THTMRenderItemsType>(i));
    }
    // An empty or wholly unknown text falls back to text rendering, so this setter does not leave
    // the set empty.
    if (FRenderItems.IsEmpty()) FRenderItems = {ritText};
}

namespace {
// Turns a word for "nothing" into an empty text. Only the whole text counts, without trimming:
// "NONE" becomes empty, while "None of these" is kept.
QString NoneToEmpty(const QString& Value)
{
    for (const char* W : {"none", "empty", "null"})
        if (Value.compare(QLatin1String(W), Qt::CaseInsensitive) == 0) return QString();
    return Value;
}
} // namespace

// Because of the conversion, a header or footer cannot consist of just one of those three words.
void THTMLConvertProperties::SetPageHeader(const QString& Value) { FPageHeader = NoneToEmpty(Value); }
void THTMLConvertProperties::SetPageFooter(const QString& Value) { FPageFooter = NoneToEmpty(Value); }

void THTMLConvertProperties::SetHeaderFileName(const QString& Value)
{
    FHeaderFileName = Value;
    // Goes through SetEngine so that potControlCombine is renewed too. Clearing the name does not
    // bring the former engine back, and a later SetEngine call may still choose another one.
    if (!Value.isEmpty()) SetEngine(hteInternal);
}

void THTMLConvertProperties::SetFooterFileName(const QString& Value)
{
    FFooterFileName = Value;
    // The same rule as for the header file: one of the two names is enough to select the internal
    // engine.
    if (!Value.isEmpty()) SetEngine(hteInternal);
}

void THTMLConvertProperties::SetBackgroundImage(const QString& Value)
{
    FBkgndImage = Value;
    // Image and colour share one type field, so whichever setter ran last decides the background;
    // the stored colour remains for later.
    FBkgndType = hbtImage;
}

void THTMLConvertProperties::SetPDFImageDPI(int Value)
{
    // Out-of-range values are moved to the nearer limit without an error: 20 becomes 50, 2400
    // becomes 1200, and 600 stays.
    FPDFImageDPI = Value <= 50 ? 50 : Value >= 1200 ? 1200 : Value;
}

QString THTMLConvertProperties::PrinterName() const
{
    const auto& P = Printers();
    if (!P) return QString();
    // Reading the property must not fail when the print system does, so an error here gives the
    // same empty text as having no printers.
    try {
        const QStringList Names = P->Names();
        if (Names.isEmpty()) return QString();
        const int i = P->Current();
        // The current index can lie outside the list when nothing is selected. The text in angle
        // brackets is a notice for the reader and not a name from the list.
        return i >= 0 && i < Names.size() ? Names[i] : QStringLiteral("<no printer selected>");
    } catch (...) {
        return QString();
    }
}

// Searches twice, so that a full name wins over a partial one. With "Office Color" before
// "Office", the text "office" selects the second, though the first contains it as well.
void THTMLConvertProperties::SetPrinterName(const QString& Value)
{
    const auto& P = Printers();
    // Without a print system the list is empty, both loops are skipped, P is not touched and the
    // call ends in the exception.
    const QStringList Names = P ? P->Names() : QStringList();
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].compare(Value, Qt::CaseInsensitive) == 0) {
            P->SetCurrent(i);
            return;
        }
    // Network printers are listed by the print system like any other here,
    // so a "\\server\name" text is looked for the same way.
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].contains(Value, Qt::CaseInsensitive)) {
            // The first name in list order wins when several contain the text. An empty text is
            // contained in every name and so selects the first printer.
            P->SetCurrent(i);
            return;
        }
    throw EInvalidPrinter(QStringLiteral("Invalid Printer: ") + Value);
}

bool THTMLConvertProperties::InitDestination()
{
    // Only a single source with an http or https prefix is named here. The prefix decides and not
    // the FConvertURL flag; all other cases go to the base class.
    if (FileCount() == 1) {
        const QString Src = List().GetFile(0);
        if (Src.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || Src.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            QString Host, User, Password, Path;
            quint16 Port = 0;
            // Port, user and password are split off but not used for the name, which is built from
            // host and path alone.
            ParseURL(Src, Host, Port, User, Password, Path);
            while (!Path.isEmpty() && (Path.front() == QLatin1Char('/') || Path.front() == QLatin1Char('\\'))) Path.remove(0, 1);
            while (!Path.isEmpty() && (Path.back() == QLatin1Char('/') || Path.back() == QLatin1Char('\\'))) Path.chop(1);
            // With the outer slashes gone, the inner ones turn into underscores, so the path
            // becomes one file name instead of nested folders: "/docs/guide.html" becomes
            // "docs_guide.html".
            Path.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
            // Limits the length of the file name: a path of 128 characters passes whole, a longer
            // one is cut to its first 127.
            if (Path.size() > 128) Path = Path.left(127);
            // The host names a sub-folder; both parts come from outside, so
            // each is cleaned into a plain name.
            Path = ChangeFileExt(Path, QString());
            // The characters that introduce and separate query parts are replaced before
            // PrepareFileName sees the text.
            Path.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('&'), QLatin1Char('_'));
            Host.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('&'), QLatin1Char('_'));
            QString Name = PrepareFileName(Host, {}, 0);
            // An address without a path is named after the host alone, with no sub-folder.
            if (!Path.isEmpty()) Name += QLatin1Char('/') + PrepareFileName(Path, {}, 0);
            // DefaultExt holds no dot, so it is added here. If PrepareFileName leaves the parts as
            // they are, host "myhost" and path "docs_guide" with type htPDF give
            // "myhost/docs_guide.pdf" below the default folder.
            SetDestination(IncludeTrailingDelimiter(GetDefaultFolder()) + Name + QLatin1Char('.') + DefaultExt);
            return true;
        }
    }
    // The result of the base class is not passed on; this override answers true on both paths.
    TCustomProperties::InitDestination();
    return true;
}

// The conditions here come first and can settle the answer; whatever they leave open is decided by
// the base class.
bool THTMLConvertProperties::ShowWizardPage(const QString& Page)
{
    if (Page.compare(QLatin1String("PDFCompression"), Qt::CaseInsensitive) == 0) return false;
    if ((Page.compare(QLatin1String("Header"), Qt::CaseInsensitive) == 0
         || Page.compare(QLatin1String("Footer"), Qt::CaseInsensitive) == 0)
        && FConvertType != htPDF)
        return false;
    // Pictures broken into pages are laid out on paper: their paper pages
    // follow the break, whatever the paper options offer (only PDF and DOC
    // there, which would hide them for good).
    if (Page.startsWith(QLatin1String("Paper"), Qt::CaseInsensitive)) {
        // The answer is final for this type, whether true or false, so the base class is not
        // asked.
        if (FConvertType == htJPG) return FJPEG->ImageOptions().Contains(iffBreakByPages);
        if (FConvertType == htTIFF) return FTIFF->ImageOptions().Contains(iffBreakByPages);
    }
    return TCustomProperties::ShowWizardPage(Page);
}

void THTMLConvertProperties::LoadFromIni(IXMLIni& Ini)
{
    // Has to come first: the loop below corrects resolutions that this call has changed.
    TCustomProperties::LoadFromIni(Ini);
    // The picture group, loaded after the TIFF and JPEG groups, passes its
    // resolution on to them; their own saved resolutions are read again so
    // that loading gives back what was saved.
    for (TPersistent* G : {static_cast<TPersistent*>(FTIFF.get()), static_cast<TPersistent*>(FJPEG.get())}) {
        const QString Key = G == FTIFF.get() ? QStringLiteral("TIFF") : QStringLiteral("JPEG");
        // Remembers the place in the file, because opening a group's key moves it and the next key
        // must be looked up from the same starting point.
        const qint32 Mark = Ini.GetBookmark();
        if (Ini.OpenKey(Key, false)) {
            const TPropInfo* DPI = G->PropTable().Find(QStringLiteral("DPI"));
            // A missing value reads as an empty text, and the group then keeps the resolution it
            // has now.
            const QString V = DPI ? Ini.ReadString(DPI->Name, QString()) : QString();
            if (!V.isEmpty()) {
                try {
                    // A saved text that cannot be turned into a resolution is skipped, so one bad
                    // value does not stop the rest of the loading.
                    SetPropText(*G, *DPI, V);
                } catch (const Exception&) {
                }
            }
        }
        // Also runs when the key could not be opened. A negative bookmark is not restored.
        if (Mark >= 0) Ini.SetBookmark(Mark);
    }
}

bool THTMLConvertProperties::IsPostProcess() const
{
    // One condition is enough: a header or footer file with any type, one of three target types
    // with any settings, or a title that reports itself as a comment.
    return !FHeaderFileName.isEmpty() || !FFooterFileName.isEmpty() || FConvertType == htDOC
           || FConvertType == htRTF || FConvertType == htXPS || FTitle->IsComment();
}

bool THTMLConvertProperties::FitToPage() const
{
    const TPaperOptions O = FPaper->Options();
    // Either of the two paper options is enough to go on; the type then has the last word, so JPG
    // answers false even with both set.
    if (!O.Contains(ppoFitToPage) && !O.Contains(ppoFitToWidth)) return false;
    switch (FConvertType) {
    case htDOC: case htPDF: case htTIFF: case htPNG: case htRTF: case htPrint: case htODT: return true;
    default: return false;
    }
}

QString THTMLConvertProperties::BackgroundColor() const
{
    // For an image or no background the text is empty although FBkgndColor still holds the last
    // colour.
    return FBkgndType == hbtColor ? ColorToText(FBkgndColor) : QString();
}

void THTMLConvertProperties::SetBackgroundColor(const QString& Value)
{
    FBkgndType = hbtColor;
    FBkgndColor = ColorFromText(Value);
}

bool THTMLConvertProperties::IsSelectCombi() const
{
    switch (FConvertType) {
    // These are the types for which several sources can be offered as one combined result; with
    // one file or none the answer is false.
    case htDOC: case htPDF: case htXLS: case htTIFF: case htTXT: case htRTF: return FileCount() > 1;
    default: return false;
    }
}
bool THTMLConvertProperties::IsSelectFile() const { return FileCount() == 1 && FConvertType != htTIFF; }
bool THTMLConvertProperties::IsSelectTIFFile() const { return FileCount() == 1 && FConvertType == htTIFF; }
// Complements IsSelectCombi. With one file, exactly one of IsSelectFile and IsSelectTIFFile holds;
// with two or more, exactly one of IsSelectCombi and IsSelectFolder; with none, all four are
// false.
bool THTMLConvertProperties::IsSelectFolder() const { return FileCount() >= 2 && !IsSelectCombi(); }
bool THTMLConvertProperties::IsShowRender() const
{
    return FConvertType != htDOC && FConvertType != htPDF && FConvertType != htTXT;
}
bool THTMLConvertProperties::IsShowImageFormat() const
{
    // IsShowJPEGQuality and IsShowBmpPixelFormat build on this, so leaving images out of the
    // render items hides their PDF cases too.
    return FConvertType == htPDF && FRenderItems.Contains(ritImages);
}
bool THTMLConvertProperties::IsShowJPEGQuality() const
{
    // A JPG target needs the quality whatever the render items are; a PDF target needs it only
    // while its images are stored as JPEG.
    return FConvertType == htJPG || (IsShowImageFormat() && FOutputImageFormat == ifJPEG);
}
bool THTMLConvertProperties::IsShowBmpPixelFormat() const
{
    return IsShowImageFormat() && FOutputImageFormat == ifBMP;
}
bool THTMLConvertProperties::IsShowBkgnd() const
{
    return FConvertType != htDOC && FConvertType != htTXT && FConvertType != htTXTW;
}
bool THTMLConvertProperties::IsShowTOC() const { return CombineFiles() && FConvertType == htPDF; }
bool THTMLConvertProperties::wizardShowConvertEngine() const
{
    return FConvertType == htPDF || FConvertType == htJPG || FConvertType == htTIFF || FConvertType == htSVG;
}
bool THTMLConvertProperties::wizardShowDocCombineOptions() const
{
    // The same two types for which UpdateControlCombine drops potControlCombine whatever the
    // engine.
    return CombineFiles() && (FConvertType == htDOC || FConvertType == htRTF);
}
