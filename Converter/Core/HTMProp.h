/*
 * Defines the choices of an HTML conversion and the object that carries them from the user
 * interface, ini file or calling code to the renderers. Each enumeration is followed by its names
 * as text, and several are gathered into sets of options. Setters written inline here just store a
 * value, while those defined in the source file also adjust related settings. The option groups
 * are created with the object, live as long as it does and are reached through plain pointers.
 */
#pragma once
// Options of a conversion that renders HTML into a document: the target
// type, the rendering engine and every option the renderers read, gathered
// from the format option groups, plus the look of the table of contents of
// combined PDF output.

#include "Common/Types.h"
#include "Converter/Core/CommentProp.h"
#include "Converter/Core/DocFileProp.h"
#include "Converter/Core/Formats/PDF/PDFFileProp.h"
#include "Converter/Core/ImageFormatProp.h"
#include "Converter/Core/JPEGFileProp.h"
#include "Converter/Core/PDFBookmarkProp.h"
#include "Converter/Core/PaperProp.h"
#include "Converter/Core/PictureProp.h"
#include "Converter/Core/TIFFileProp.h"
#include "Converter/Core/WatermarkProp.h"
#include "Converter/Core/cmFont.h"
#include "Converter/Core/cmProp.h"

#include <QString>

#include <memory>

// Thrown by SetPrinterName when no printer matches the text, which includes the case of no
// printers at all.
WENDLORE_EXCEPTION(EInvalidPrinter, Exception)

enum THTMLConvertType {
    // The numeric order is used: HTMLConvertTypeExt takes the extension from an array by this
    // number and treats htXPS as the last one. A new or moved type needs the same change there and
    // in the names below.
    htDOC, htPDF, htXLS, htJPG, htTIFF, htGIF, htPNG, htTXT, htTXTW, htRTF, htEMF, htPrint, htSVG, htHTML,
    htXHTML, htODT, htXPS,
};
// One name for each enumerator, in the same order. The default texts of the property table, such
// as "htDOC", are written with these names.
WENDLORE_ENUM_NAMES(THTMLConvertType, "htDOC", "htPDF", "htXLS", "htJPG", "htTIFF", "htGIF", "htPNG", "htTXT",
                    "htTXTW", "htRTF", "htEMF", "htPrint", "htSVG", "htHTML", "htXHTML", "htODT", "htXPS")
// The default extension (no dot) of a document type.
QString HTMLConvertTypeExt(THTMLConvertType Value);

// The position counts, because ConvertTypeShift multiplies it by 1000; a new engine put in front
// of another would move the numbers of those behind it.
enum THTMEngine { hteChrome, hteInternal, hteHCL };
WENDLORE_ENUM_NAMES(THTMEngine, "hteChrome", "hteInternal", "hteHCL")

enum THeaderFooterPrintMode { hfAll, hfNotFirst, hfNotLast, hfFirst, hfLast };
WENDLORE_ENUM_NAMES(THeaderFooterPrintMode, "hfAll", "hfNotFirst", "hfNotLast", "hfFirst", "hfLast")

enum THTMBackgroundType { hbtNone, hbtColor, hbtImage };
WENDLORE_ENUM_NAMES(THTMBackgroundType, "hbtNone", "hbtColor", "hbtImage")

enum THTMRenderItemsType { ritText, ritShape, ritImages };
// The property RenderItemsStr uses shorter words of its own, "text", "shapes" and "images",
// matched to these members by position.
WENDLORE_ENUM_NAMES(THTMRenderItemsType, "ritText", "ritShape", "ritImages")
using THTMRenderItems = TEnumSet<THTMRenderItemsType>;

// hotNoBkgnd is worded the other way round from its neighbours: including it, as CmdBackgroundOff
// does for True, stands for leaving something out.
enum THTMLoadOptionType { hotNoBkgnd, hotLoadImages, hotJavascript, hotStopSlowScript };
WENDLORE_ENUM_NAMES(THTMLoadOptionType, "hotNoBkgnd", "hotLoadImages", "hotJavascript", "hotStopSlowScript")
using THTMLoadOptions = TEnumSet<THTMLoadOptionType>;

// hpoEnlargeImages can be reached as part of the set or alone through CmdPDFEnlargeImage; both
// work on the same field.
enum THTMPDFOptionType { hpoForms, hpoGrayscale, hpoLowQuality, hpoIntelligentShrinking, hpoEnlargeImages };
WENDLORE_ENUM_NAMES(THTMPDFOptionType, "hpoForms", "hpoGrayscale", "hpoLowQuality", "hpoIntelligentShrinking",
                    "hpoEnlargeImages")
using THTMPDFOptions = TEnumSet<THTMPDFOptionType>;

enum THTMTextCodepage { hcpANSI, hcpUnicode, hcpUTF8 };
WENDLORE_ENUM_NAMES(THTMTextCodepage, "hcpANSI", "hcpUnicode", "hcpUTF8")

enum THTMXLSMethod { hxmSimpleTable, hxmComplex };
WENDLORE_ENUM_NAMES(THTMXLSMethod, "hxmSimpleTable", "hxmComplex")

enum THTMViewType { htvGoogleEmoji, htvFitImages };
WENDLORE_ENUM_NAMES(THTMViewType, "htvGoogleEmoji", "htvFitImages")
using THTMViewOptions = TEnumSet<THTMViewType>;

// How images are stored in PDF output.
enum TgtOutputImageFormat { ifBMP, ifJPEG, ifGIF, ifPNG, ifMetafile, ifCCITT3, ifCCITT4 };
WENDLORE_ENUM_NAMES(TgtOutputImageFormat, "ifBMP", "ifJPEG", "ifGIF", "ifPNG", "ifMetafile", "ifCCITT3", "ifCCITT4")

enum TgtRTFEncodingType { etPositionalAccuracy, etEaseOfEditing };
WENDLORE_ENUM_NAMES(TgtRTFEncodingType, "etPositionalAccuracy", "etEaseOfEditing")

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
WENDLORE_ENUM_NAMES(TPixelFormat, "pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit",
                    "pf32bit", "pfCustom")

// The look of the table of contents of combined PDF output.
class TPDFTOCProperties : public TPersistent {
    // Also supplies the declaration of ClassPropTable, which the source file defines and which is
    // not declared anywhere else in this class.
    WENDLORE_PUBLISHED()

public:
    TPDFTOCProperties();
    TLineStyle LineStyle = lsDot;
    TColor LineColor = 12632256;
    // Gives a changeable font even from a const object. The reference is valid only as long as
    // this object lives.
    TFont& Font() const { return *FFont; }
    bool Visible = false;

private:
    std::unique_ptr<TFont> FFont;
};

// Gathers all options of one conversion in a single object. It cannot be copied, since it is the
// sole owner of its groups through unique_ptr.
class THTMLConvertProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    THTMLConvertProperties();
    ~THTMLConvertProperties() override;

    THTMLConvertType ConvertType() const { return FConvertType; }
    // Also renews the default extension and potControlCombine, so the type should not be written
    // to the field directly.
    void SetConvertType(THTMLConvertType Value);
    // "URL" marks a conversion of a web address; other texts choose the type.
    void SetConvertTypeStr(const QString& Value) override;
    // Overridden because potControlCombine depends on the combine flag as well.
    void SetCombineFiles(bool Value) override;
    THTMEngine Engine() const { return FEngine; }
    // Renews potControlCombine. Setting a header or footer file later calls this with hteInternal
    // and so overrides an earlier choice.
    void SetEngine(THTMEngine Value);
    // A single web address gets a name made from the address.
    bool InitDestination() override;
    bool ShowWizardPage(const QString& Page) override;
    // Reads everything through the base class, then reads the resolutions of the TIFF and JPEG
    // groups a second time.
    void LoadFromIni(IXMLIni& Ini) override;
    // Gives each engine a block of a thousand numbers: hteChrome 0, hteInternal 1000, hteHCL 2000.
    int ConvertTypeShift() const { return static_cast<int>(FEngine) * 1000; }
    bool IsPostProcess() const;
    bool FitToPage() const;

    // ---- Plain values ----
    bool DisableINet() const { return FDisableINet; }
    void SetDisableINet(bool Value) { FDisableINet = Value; }
    THTMRenderItems RenderItems() const { return FRenderItems; }
    // Stores the set as given, even an empty one, whereas SetRenderItemsStr falls back to ritText.
    void SetRenderItems(THTMRenderItems Value) { FRenderItems = Value; }
    QString RenderItemsStr() const;
    // Takes a list separated by commas, optionally in square brackets.
    void SetRenderItemsStr(const QString& Value);
    const QString& DefFontName() const { return FDefFontName; }
    void SetDefFontName(const QString& Value) { FDefFontName = Value; }
    THTMViewOptions ViewOptions() const { return FViewOptions; }
    void SetViewOptions(THTMViewOptions Value) { FViewOptions = Value; }
    THTMTextCodepage TextCodePage() const { return FTextCodePage; }
    bool TextJustify() const { return FTextJustify; }
    THTMXLSMethod XLSConvertMethod() const { return FXLSConvertMethod; }
    const QString& SiteUser() const { return FSiteUser; }
    void SetSiteUser(const QString& Value) { FSiteUser = Value; }
    const QString& SitePass() const { return FSitePass; }
    void SetSitePass(const QString& Value) { FSitePass = Value; }
    int Timeout() const { return FTimeout; }
    TgtOutputImageFormat OutputImageFormat() const { return FOutputImageFormat; }
    void SetOutputImageFormat(TgtOutputImageFormat Value) { FOutputImageFormat = Value; }
    int DPIX() const { return FImageDPIX; }
    int DPIY() const { return FImageDPIY; }
    TPixelFormat BMP_PixelFormat() const { return FBMP_PixelFormat; }
    TgtRTFEncodingType DocumentEncodingType() const { return FDocumentEncodingType; }
    THTMBackgroundType BkgndType() const { return FBkgndType; }
    void SetBkgndType(THTMBackgroundType Value) { FBkgndType = Value; }
    TColor BkgndColor() const { return FBkgndColor; }
    // Changes the colour alone. SetBackgroundColor also makes the colour the active background,
    // which this does not do.
    void SetBkgndColor(TColor Value) { FBkgndColor = Value; }
    const QString& BkgndImage() const { return FBkgndImage; }
    // Leaves the background type as it is; use SetBackgroundImage to make the image the active
    // background.
    void SetBkgndImage(const QString& Value) { FBkgndImage = Value; }
    // The same field as BkgndImage, under the name that the property table publishes.
    const QString& BackgroundImage() const { return FBkgndImage; }
    void SetBackgroundImage(const QString& Value);
    const QString& PageHeader() const { return FPageHeader; }
    // The words "none", "empty" and "null" are stored as an empty text, here and for the footer.
    void SetPageHeader(const QString& Value);
    const QString& PageFooter() const { return FPageFooter; }
    void SetPageFooter(const QString& Value);
    THeaderFooterPrintMode HeaderFooterPrintMode() const { return FHeaderFooterPrintMode; }
    void SetHeaderFooterPrintMode(THeaderFooterPrintMode Value) { FHeaderFooterPrintMode = Value; }
    const QString& HeaderFileName() const { return FHeaderFileName; }
    // A name that is not empty also selects the internal engine; an empty one leaves the engine
    // alone.
    void SetHeaderFileName(const QString& Value);
    const QString& FooterFileName() const { return FFooterFileName; }
    void SetFooterFileName(const QString& Value);
    int MaxPages() const { return FMaxPages; }
    int HF_FontSize() const { return FHF_FontSize; }
    const QString& HF_FontName() const { return FHF_FontName; }
    // Stored without a range check, unlike the PDF image resolution.
    void SetMaxPages(int Value) { FMaxPages = Value; }
    // The current printer: empty without printers, "<no printer selected>"
    // when none is current. Writing selects a printer by its exact name, else
    // the first whose name contains the text; EInvalidPrinter when none does.
    QString PrinterName() const;
    void SetPrinterName(const QString& Value);
    THTMPDFOptions PDFOptions() const { return FPDFOptions; }
    void SetPDFOptions(THTMPDFOptions Value) { FPDFOptions = Value; }
    THTMLoadOptions LoadOptions() const { return FLoadOptions; }
    void SetLoadOptions(THTMLoadOptions Value) { FLoadOptions = Value; }
    int PDFImageDPI() const { return FPDFImageDPI; }
    // Kept within 50 to 1200.
    void SetPDFImageDPI(int Value);
    // Turns true through SetConvertTypeStr("URL"). InitDestination does not ask it but looks at
    // the prefix of the source itself.
    bool IsConvertURL() const { return FConvertURL; }
    // The background colour as text while it is a colour, else empty;
    // writing chooses a colour background.
    QString BackgroundColor() const;
    void SetBackgroundColor(const QString& Value);

    // ---- Option groups ----
    PaperProp::TPaperProperties* Paper() const { return FPaper.get(); }
    // As with all the groups here, the object keeps ownership: callers may change the group
    // through the pointer but must not delete it or keep it beyond the life of this object.
    TPDFFileProperties* PDF() const { return FPDF.get(); }
    TTIFFileProperties* TIFF() const { return FTIFF.get(); }
    TJPEGFileProperties* JPEG() const { return FJPEG.get(); }
    TImageFormatProperties* Image() const { return FImage.get(); }
    TPictureProperties* Picture() const { return FPicture.get(); }
    TDocFileProperties* Doc() const { return FDoc.get(); }
    TWatermarkProperties* Watermark() const { return FWatermark.get(); }
    TPageTitle* Title() const { return FTitle.get(); }
    TPDFTOCProperties* TOC() const { return FTOC.get(); }

    // ---- Wizard conditions ----
    bool IsSelectCombi() const;
    // A TIFF target is left out here and answered by IsSelectTIFFile, so the two never hold
    // together.
    bool IsSelectFile() const;
    bool IsSelectTIFFile() const;
    bool IsSelectFolder() const;
    bool IsShowRender() const;
    bool IsShowImageFormat() const;
    bool IsShowJPEGQuality() const;
    bool IsShowBmpPixelFormat() const;
    bool IsShowBkgnd() const;
    bool IsShowTOC() const;
    bool wizardShowConvertEngine() const;
    bool wizardShowDocCombineOptions() const;

private:
    // To be called by every setter that changes the type, the engine or the combine flag, after
    // the new value is stored.
    void UpdateControlCombine();

    THTMLConvertType FConvertType = htDOC;
    QString FBkgndImage;
    // 16777215 is 0xFFFFFF, the "white" that the property table gives as the default of
    // BackgroundColor.
    TColor FBkgndColor = 16777215;
    THTMBackgroundType FBkgndType = hbtColor;
    // Matches the default text "text,images" in the property table; shapes are off at first.
    THTMRenderItems FRenderItems{ritText, ritImages};
    TgtOutputImageFormat FOutputImageFormat = ifJPEG;
    TPixelFormat FBMP_PixelFormat = pf24bit;
    QString FURL;
    int FTimeout = 10000;
    TgtRTFEncodingType FDocumentEncodingType = etEaseOfEditing;
    QString FCode;
    // The groups are built in the order of declaration and destroyed in reverse, so moving one of
    // these members changes which groups exist while another is being built.
    std::unique_ptr<TWatermarkProperties> FWatermark;
    bool FPrintHeader = false;
    QString FPageFooter;
    QString FPageHeader;
    int FHF_FontSize = 0;
    QString FHF_FontName;
    QString FOptionFile;
    int FImageDPIY = 0;
    int FImageDPIX = 0;
    THeaderFooterPrintMode FHeaderFooterPrintMode = hfAll;
    bool FBookmarks = false;
    QString FSitePass;
    QString FSiteUser;
    int FConvertMethod = 0;
    QString FPrinterTray;
    bool FDisableINet = false;
    bool FInternalPrinter = false;
    std::unique_ptr<TPageTitle> FTitle;
    std::unique_ptr<TPDFFileProperties> FPDF;
    std::unique_ptr<PaperProp::TPaperProperties> FPaper;
    std::unique_ptr<TTIFFileProperties> FTIFF;
    std::unique_ptr<TJPEGFileProperties> FJPEG;
    std::unique_ptr<TPDFTOCProperties> FTOC;
    // The same two members as in the default text of PDFOptions; change them together.
    THTMPDFOptions FPDFOptions{hpoForms, hpoIntelligentShrinking};
    THTMLoadOptions FLoadOptions{hotLoadImages, hotJavascript, hotStopSlowScript};
    // The constructor sets 600 again through the setter, so a new starting value has to be entered
    // there too.
    int FPDFImageDPI = 600;
    THTMTextCodepage FTextCodePage = hcpANSI;
    // Nothing in this class sets it back to false, so an object once marked for a web address
    // stays marked.
    bool FConvertURL = false;
    int FZoom = 100;
    QString FDefFontName = QStringLiteral("Arial Unicode MS");
    bool FTextJustify = true;
    THTMXLSMethod FXLSConvertMethod = hxmComplex;
    QString FHeaderFileName;
    QString FFooterFileName;
    // With this engine at the start, turning on combining removes potControlCombine whatever the
    // target type.
    THTMEngine FEngine = hteInternal;
    int FMaxPages = 0;
    std::unique_ptr<TDocFileProperties> FDoc;
    THTMViewOptions FViewOptions;
    std::unique_ptr<TImageFormatProperties> FImage;
    // Declared after the TIFF and JPEG groups, to which it passes its resolution, so it is built
    // after them and destroyed before them.
    std::unique_ptr<TPictureProperties> FPicture;
};
