#pragma once
// The options object of every mail conversion job: the output type, the
// fields and attachments to render, the output and attachment file-name
// templates with their macros, the style sheet, the numbering, and the
// owned option groups (HTML rendering, filter, text, layout, attachments).

#include "Common/FormatSettings.h"
#include "Common/XMLIni.h"
#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/Core/MsgFilterProp.h"
#include "Converter/Core/PDFBookmarkProp.h"
#include "Converter/Core/TXTFileProp.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Mail/MailIntf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <QUuid>

#include <memory>

class IMessageBusEx;

enum TMailConvertType {
    mctHTML, mctPDF, mctTXT, mctDOC, mctRTF, mctXLS, mctTIFF, mctJPEG, mctEMF, mctEML, mctMSG, mctXHTML,
    mctPST, mctXPS, mctMBox, mctVCard,
};
WENDLORE_ENUM_NAMES(TMailConvertType, "mctHTML", "mctPDF", "mctTXT", "mctDOC", "mctRTF", "mctXLS", "mctTIFF",
                    "mctJPEG", "mctEMF", "mctEML", "mctMSG", "mctXHTML", "mctPST", "mctXPS", "mctMBox", "mctVCard")
// The default extension (no dot) of a mail output type.
QString MailConvertTypeExt(TMailConvertType Value);

enum TMailFieldType {
    mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject,
    mitBody,       // the body is rendered only when set
    mitRFCHeaders, // the raw headers as a row "Headers"
    mitDateUTC, mitSenderIP,
};
WENDLORE_ENUM_NAMES(TMailFieldType, "mitSender", "mitRecipient", "mitCC", "mitBCC", "mitDate", "mitSubject",
                    "mitBody", "mitRFCHeaders", "mitDateUTC", "mitSenderIP")
using TMailFields = TEnumSet<TMailFieldType>;

enum TAttachOptionType {
    aotSave,              // attachments saved as files
    aotAttachPDF,         // embedded into PDF output
    aotInfo,              // listed in the rendered header
    aotUnpack,            // archive attachments unpacked
    aotEmbedImages,       // image attachments shown in the body
    aotFitImages,         // images fitted to the page width
    aotConvertMsg,        // attached messages converted
    aotSeparateMsg,       // attached messages as separate outputs
    aotConvertDocuments,  // document attachments converted and appended
    aotSeparateDocuments,
    aotAttachesFirst,
    aotOneAttachPerMail,
    aotManualSelect,      // the user chooses the attachments
};
WENDLORE_ENUM_NAMES(TAttachOptionType, "aotSave", "aotAttachPDF", "aotInfo", "aotUnpack", "aotEmbedImages",
                    "aotFitImages", "aotConvertMsg", "aotSeparateMsg", "aotConvertDocuments", "aotSeparateDocuments",
                    "aotAttachesFirst", "aotOneAttachPerMail", "aotManualSelect")
using TAttachOptions = TEnumSet<TAttachOptionType>;

enum TFormatOptionType { fotXHTML, fotHTMLEmbedImages };
WENDLORE_ENUM_NAMES(TFormatOptionType, "fotXHTML", "fotHTMLEmbedImages")
using TFormatOptions = TEnumSet<TFormatOptionType>;

enum TTextExportOptionType { tetUseHTMLBody };
WENDLORE_ENUM_NAMES(TTextExportOptionType, "tetUseHTMLBody")
using TTextExportOptions = TEnumSet<TTextExportOptionType>;

// Scoped: the paper margins use the name pmTop too.
enum class TPrintMeta { pmNone, pmTop, pmNext };
WENDLORE_ENUM_NAMES(TPrintMeta, "pmNone", "pmTop", "pmNext")

enum TPageBreakPosition { pbpBefore, pbpAfter };
WENDLORE_ENUM_NAMES(TPageBreakPosition, "pbpBefore", "pbpAfter")

enum TFileNameOptionType {
    fnoClearSubject,         // reply and forward prefixes off the subject in names
    fnoSharepointCompatible, // names safe for SharePoint
};
WENDLORE_ENUM_NAMES(TFileNameOptionType, "fnoClearSubject", "fnoSharepointCompatible")
using TFileNameOptions = TEnumSet<TFileNameOptionType>;

// The subject with leading prefixes that end in ":" within its first seven
// characters taken off ("Re: Fwd: News" gives "News").
QString ClearSubject(const QString& Subject);

// An attachment template and option set.
class TMailAttachProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    QString FileNameTemplate;
    TAttachOptions Options{aotSave};
};

// Page breaks inserted into the message body at the matches of a regular
// expression; publishes nothing of its own.
class TMailLayoutProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    QString InsertPageBreak;
    TPageBreakPosition InsertPosition = pbpBefore;
};

// The intermediate files of a combined run, with one display name per file.
class TMailCombineList {
public:
    void Add(const QString& FileName, const QString& MapName);
    // Removes the first entry equal to FileName (letter case ignored).
    void Remove(const QString& FileName);
    // Deletes every listed file except Destination from disk, then empties the list.
    void Clear(const QString& Destination);
    int Count() const { return static_cast<int>(FFiles.size()); }
    const QStringList& Files() const { return FFiles; }
    QStringList Map;

private:
    QStringList FFiles;
};

class TMailProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TMailProperties();
    ~TMailProperties() override;
    // Options for printing: the fields of ordinals up to mitBody.
    static std::unique_ptr<TMailProperties> CreatePrint();

    // The desktop settings that carry "LastProcessedNumber" from run to run,
    // and the message bus that answers "request.mail"; set at start-up.
    static void SetDesktopSettings(IXMLIni* Ini);
    static void SetMessageBus(IMessageBusEx* Bus);
    // The base name of the archive the entries of a list come from (empty
    // when it can't tell); set by the archive's project module.
    static void SetArchiveNameProc(std::function<QString(TFileList& List)> Proc);
    // The archive files on disk the entries of a list are read from; set by
    // the archive's project module.
    static void SetArchiveFilesProc(std::function<QStringList(TFileList& List)> Proc);

    // ---- Convert type ----
    TMailConvertType ConvertType() const { return FConvertType; }
    void SetConvertType(TMailConvertType Value);
    TMailConvertType AttachConvertType() const { return FAttachConvertType; }
    void SetAttachConvertType(TMailConvertType Value);
    bool IsMailFormat() const;
    // The outputs laid out by the renderer (PDF, XPS, TIFF, JPEG, EMF, DOC,
    // RTF, XLS).
    bool IsRendered() const;
    bool IsEmbeddImages() const;
    bool CanCombineAttaches() const;
    virtual bool CanConvertAttach(const IMailAttachPtr& Attach) const { return false; }
    bool CommentInInches() const;

    // ---- Destination and names ----
    bool InitDestination() override;
    void CmdSetDestination(const QString& Value) override;
    // Names a store or combined document in a folder after the archive, and
    // lowers a thread count beyond MostThreads() to that, with a warning.
    void CommitCmd() override;
    // The archives the entries come from, and the entries that are files.
    QStringList SourceFiles() const override;
    // The most threads a run of the convert type may use: MostRunThreads(),
    // and for a rendered type MostRenderedAtOnce().
    int MostThreads() const;
    // The most messages the renderer lays out at once: MostRunThreads(),
    // and no more renderers than a quarter of the machine's memory holds.
    static int MostRenderedAtOnce();
    // PST and MBox runs write one store; a combined run one document.
    bool WritesSingleFile() const override;
    // The archive's name, else the first folder of the entries' paths.
    QString SingleOutputBaseName() const override;
    // The folder set as default, else a folder named after the archive in
    // the user's documents folder.
    QString GetDefaultFolder() const override;
    // As the base chooses, but the items of an archive go to the folder
    // named after it in the documents folder rather than to another
    // archive's there (the last destination of a run of another archive).
    QString InitDestinationFolder() const override;
    // The text log and the XML log are shared with HTMLProperties, so that
    // the messages of the rendering land in the job's logs.
    void SetLog(const std::shared_ptr<TxLogFile>& Value) override;
    void SetXMLLog(const std::shared_ptr<TXMLLog>& Value) override;
    TPrepareFileNameOptions PrepareFileNameOptions() const;
    // The output file name (no folder) of a message; empty when the template gives none.
    QString GetFileNameByTemplate(const IMailMessagePtr& Msg, int Index);
    // The file-name template holds macros that later passes fill ("[page]",
    // "[last page]", "[attach]", "[dest index]"): its names are final only then.
    bool FileNameTemplateWaits() const;
    // The file name, possibly with sub-folders, of an attachment.
    QString GetAttachNameByTemplate(const QString& MsgFileName, const IMailMessagePtr& Msg, int Index,
                                    const IMailAttachPtr& Attach, int AttachIndex);
    // Fills one macro of the file-name template.
    virtual void ProcessTemplateMacro(const IMailMessagePtr& Msg, int Index, PMacro Macro);
    int DestinationIndex() const { return FDestinationIndex; }
    void NextDestinationFile() { ++FDestinationIndex; }
    // The text of the built-in style sheet named by CSSStyleName ("MAILCSS1" when that fails).
    QString GetDefaultCSS() const;

    // ---- Plain values ----
    TMailFields Fields() const { return FMailFields; }
    void SetFields(TMailFields Value) { FMailFields = Value; }
    TAttachOptions Attach() const { return FAttach; }
    void SetAttach(TAttachOptions Value) { FAttach = Value; }
    const QString& FileNameTemplate() const { return FFileNameTemplate; }
    void SetFileNameTemplate(const QString& Value);
    const QString& AttachNameTemplate() const { return FAttachNameTemplate; }
    void SetAttachNameTemplate(const QString& Value);
    bool UseFileNameTemplate() const { return FUseFileNameTemplate; }
    void SetUseFileNameTemplate(bool Value) { FUseFileNameTemplate = Value; }
    int Counter() const { return FCounter; }
    void SetCounter(int Value) { FCounter = Value; }
    int LastProcessedNumber() const { return FLastProcessedNumber; }
    // Stores the value and writes it to the desktop settings.
    void SetLastProcessedNumber(int Value);
    TFileNameOptions FileNameOptions() const { return FFileNameOptions; }
    void SetFileNameOptions(TFileNameOptions Value) { FFileNameOptions = Value; }
    TFormatOptions FormatOptions() const { return FFormatOptions; }
    void SetFormatOptions(TFormatOptions Value) { FFormatOptions = Value; }
    TTextExportOptions TextExportOptions() const { return FTextExportOptions; }
    void SetTextExportOptions(TTextExportOptions Value) { FTextExportOptions = Value; }
    const QString& ExternalCSSFile() const { return FExternalCSSFile; }
    void SetExternalCSSFile(const QString& Value) { FExternalCSSFile = Value; }
    bool UseExternalCSS() const { return FUseExternalCSS; }
    void SetUseExternalCSS(bool Value) { FUseExternalCSS = Value; }
    const QString& CSSStyleName() const { return FCSSStyleName; }
    void SetCSSStyleName(const QString& Value) { FCSSStyleName = Value; }
    const QString& AttachDefaultExt() const { return FAttachDefaultExt; }
    bool UseTemplateForSingleItem() const { return FUseTemplateForSingleItem; }
    void SetUseTemplateForSingleItem(bool Value) { FUseTemplateForSingleItem = Value; }
    const QUuid& GUID() const { return FGUID; }

    THTMLConvertProperties* HTMLProperties() const { return FHTMLProperties.get(); }
    TMsgFilterProperties* Filter() const { return FFilter.get(); }
    TTXTFileProperties* Text() const { return FText.get(); }
    TMailLayoutProperties* Layout() const { return FLayout.get(); }
    TDocFileProperties* Doc() const { return FDoc.get(); }
    TPDFContentProperties* TOC() const { return FTOC.get(); }
    TPDFFileProperties* PDF() const { return FHTMLProperties->PDF(); }
    PaperProp::TPaperProperties* Paper() const { return FHTMLProperties->Paper(); }
    TTIFFileProperties* TIFF() const { return FHTMLProperties->TIFF(); }
    TPageTitle* Title() const { return FHTMLProperties->Title(); }
    TMailAttachProperties* ProblemAttach() const { return FProblemAttach.get(); }
    TMailAttachProperties* UnsupportedAttach() const { return FUnsupportedAttach.get(); }

    // Dates and sizes in names, headers and text output are written with
    // these settings: the user's.
    TFormatSettings FormatSettings = TFormatSettings::User();

    // ---- Wizard conditions ----
    bool wizardSelectFolder() const;
    bool wizardSimpleFolder() const;
    bool wizardShowFile() const;
    bool wizardShowHeader() const;
    bool wizardShowTemplate() const;
    bool wizardShowCSS() const;
    bool wizardShowComment() const;
    bool wizardSelectPST() const { return FConvertType == mctPST; }
    bool wizardSelectMBox() const { return FConvertType == mctMBox; }
    bool wizardShowFields() const;
    bool wizardShowAttachments() const { return wizardShowFields(); }
    bool wizardShowTextFont() const;
    bool wizardShowDocCombineOptions() const;
    bool wizardShowAttachSave() const;
    bool wizardShowAttachConvert() const;

private:
    friend struct MailPropTable;
    QString BodyMacro(const IMailMessagePtr& Msg, const QString& Format) const;
    // A thread count beyond MostThreads() is lowered to that, with a warning.
    void LimitThreadCount();

    TMailConvertType FConvertType = mctHTML;
    TMailFields FMailFields{mitSender, mitRecipient, mitDate, mitSubject, mitBody};
    std::unique_ptr<THTMLConvertProperties> FHTMLProperties;
    QString FFileNameTemplate = QStringLiteral("[nn]. [date] - [subject]");
    TAttachOptions FAttach{aotInfo, aotFitImages};
    TPrintMeta FPrintMeta = TPrintMeta::pmNone;
    bool FUseFileNameTemplate = true;
    std::unique_ptr<TTemplate> FTemplate;
    std::unique_ptr<TTemplate> FAttachTemplate;
    int FCounter = 1;
    int FLastProcessedNumber = 1;
    QString FExternalCSSFile;
    bool FUseExternalCSS = false;
    bool FDocConverterOFF = false;
    QString FAttachNameTemplate = QStringLiteral("[mail]\\[attach]");
    std::unique_ptr<TMailLayoutProperties> FLayout;
    QString FExcludeAttachDocuments;
    TFileNameOptions FFileNameOptions{fnoClearSubject};
    std::unique_ptr<TDocFileProperties> FDoc;
    TFormatOptions FFormatOptions;
    std::unique_ptr<TMsgFilterProperties> FFilter;
    TTextExportOptions FTextExportOptions;
    std::unique_ptr<TPDFContentProperties> FTOC;
    bool FUseTemplateForSingleItem = false;
    std::unique_ptr<TTXTFileProperties> FText;
    std::unique_ptr<TMailAttachProperties> FProblemAttach;
    std::unique_ptr<TMailAttachProperties> FUnsupportedAttach;
    QUuid FGUID;
    QString FCSSStyleName = QStringLiteral("MAILCSS1");
    TMailConvertType FAttachConvertType = mctHTML;
    QString FAttachDefaultExt;
    int FDestinationIndex = 0;
    // The destination CmdSetDestination made of a folder and the one entry's name.
    QString FEntryNamedDestination;
};
