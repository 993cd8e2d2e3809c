/*
 * Holds the settings of a mail conversion run and derives output names, destinations and thread
 * limits from them. A property table publishes the fields by text name, and SetConvertType spreads
 * the chosen type to the attachments, the extension and the renderer settings in FHTMLProperties.
 * File names come from parsed templates that are cached until their text changes.
 * CmdSetDestination leaves a note in FEntryNamedDestination that CommitCmd uses and clears, so it
 * has to run first. The settings store, the message bus and the archive hooks are process-wide,
 * shared by all instances, and may be unset.
 */
#include "Converter/Core/MailProp.h"

#include "Common/DateTime.h"
#include "Common/MessageBusIntf.h"
#include "Common/xParallel.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MeetingIntf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <unistd.h>

namespace {

// Null until SetDesktopSettings is called, so users test it first. The static sits inside a
// function so that it is ready even when called during static initialisation. Nothing here deletes
// the pointer.
IXMLIni*& DesktopIni()
{
    static IXMLIni* P = nullptr;
    return P;
}

IMessageBusEx*& Bus()
{
    static IMessageBusEx* P = nullptr;
    return P;
}

// Empty until set. Callers test it before the call, because calling an empty std::function throws
// std::bad_function_call.
std::function<QString(TFileList&)>& ArchiveNameProc()
{
    static std::function<QString(TFileList&)> P;
    return P;
}

std::function<QStringList(TFileList&)>& ArchiveFilesProc()
{
    static std::function<QStringList(TFileList&)> P;
    return P;
}

// A Boolean property over one member of a set-valued field.
template <typename C, typename E, TEnumSet<E> C::*Field, E Member> struct SetMember {
    // The field and the member are template arguments, so each flag gets its own pair of plain
    // functions with no captured state, which the property table can take by address.
    static bool Get(const C& O) { return (O.*Field).Contains(Member); }
    static void Set(C& O, bool Value)
    {
        if (Value) (O.*Field).Include(Member);
        else (O.*Field).Exclude(Member);
    }
};

bool OneOf(TMailConvertType T, std::initializer_list<TMailConvertType> L)
{
    for (TMailConvertType i : L)
        if (i == T) return true;
    return false;
}

// The set SetConvertType puts into FMailFields for mctEML, mctMSG, mctPST and mctMBox. Compared
// with the table's default of five fields it adds mitCC, mitBCC and mitRFCHeaders.
const TMailFields EightFields{mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody, mitRFCHeaders};

} // namespace

// The array is indexed by the enum value, so its order must follow TMailConvertType and a new type
// needs its entry at the same position. A value below 0 or above mctVCard gives an empty string
// instead of reading past the array.
QString MailConvertTypeExt(TMailConvertType Value)
{
    static const char* const Ext[] = {"html", "pdf", "txt", "docx", "rtf", "xlsx", "tiff", "jpg",
                                      "emf",  "eml", "msg", "html", "pst",  "xps", "mbox", "vcf"};
    const int i = static_cast<int>(Value);
    return i >= 0 && i <= mctVCard ? QString::fromLatin1(Ext[i]) : QString();
}

// Strips leading prefixes that end in a colon within the first seven characters. "RE: FW: Budget"
// loses "RE:" (colon at 2), then " FW:" (colon at 3), and gives "Budget". In "Meeting: plan" the
// colon is at 7, so the subject stays whole. The test is on position, not on known prefixes:
// "Note: plan" becomes "plan".
QString ClearSubject(const QString& Subject)
{
    const QString Trimmed = Subject.trimmed();
    QString S = Trimmed;
    for (qsizetype Colon = S.indexOf(QLatin1Char(':')); Colon >= 0 && Colon < 7; Colon = S.indexOf(QLatin1Char(':')))
        S = S.mid(Colon + 1);
    S = S.trimmed();
    // A subject made of prefixes alone, such as "RE:", would end up empty, so the trimmed original
    // is returned instead.
    return S.isEmpty() ? Trimmed : S;
}

// ---- TMailAttachProperties, TMailLayoutProperties --------------------------

const TPropTable& TMailAttachProperties::ClassPropTable()
{
    using C = TMailAttachProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TMailAttachProperties"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("FileNameTemplate"), &C::FileNameTemplate).Default(QString())
        .Field(QStringLiteral("Options"), &C::Options).Default(QStringLiteral("aotSave"))
        .Build();
    return T;
}

const TPropTable& TMailLayoutProperties::ClassPropTable()
{
    // The class adds no properties of its own; the empty list still gives it a table under its own
    // name, chained to the base table.
    static const TPropTable T(QStringLiteral("TMailLayoutProperties"), &TCustomProperties::ClassPropTable(), {});
    return T;
}

// ---- TMailCombineList ------------------------------------------------------

void TMailCombineList::Add(const QString& FileName, const QString& MapName)
{
    // FFiles and Map are parallel lists: the entry at one index in both belongs to the same file,
    // so they have to grow and shrink together.
    FFiles << FileName;
    Map << MapName;
}

// Takes out the first entry whose name matches in any letter case and leaves the file on disk; an
// unknown name changes nothing.
void TMailCombineList::Remove(const QString& FileName)
{
    for (int i = 0; i < FFiles.size(); ++i)
        if (FFiles[i].compare(FileName, Qt::CaseInsensitive) == 0) {
            FFiles.removeAt(i);
            // The map entry at the same index goes too, or later files would be paired with the
            // wrong names. The test covers a Map shorter than FFiles.
            if (i < Map.size()) Map.removeAt(i);
            return;
        }
}

// Deletes the listed files from disk and empties both lists. An entry equal to Destination, in any
// letter case, keeps its file, so a listed file that is also the result survives. A failed
// deletion is ignored and its name is dropped with the rest.
void TMailCombineList::Clear(const QString& Destination)
{
    for (const QString& F : std::as_const(FFiles))
        if (F.compare(Destination, Qt::CaseInsensitive) != 0) QFile::remove(F);
    FFiles.clear();
    Map.clear();
}

// ---- TMailProperties -------------------------------------------------------

struct MailPropTable {
    static TPropTable Build();
};

// Several names may lead to one field. ExternalCSSFile and cmdExternalCSS share FExternalCSSFile,
// and the flags from cmdSender to cmdDateUTC are single members of the set published as Fields, so
// the last write wins. Counter and cmdLastCounter also share a field: True stores -1, which
// InitDestination takes as "use the last processed number", and False puts back 1, not an earlier
// Counter.
TPropTable MailPropTable::Build()
{
    using C = TMailProperties;
    using S = QString;
    return TPropTableBuilder<C>(QStringLiteral("TMailProperties"), &TCustomProperties::ClassPropTable())
        .ReadOnly(QStringLiteral("CommentInInches"), &C::CommentInInches)
        .Field(QStringLiteral("UseExternalCSS"), &C::FUseExternalCSS).Default(QStringLiteral("False"))
        .Field(QStringLiteral("ExternalCSSFile"), &C::FExternalCSSFile).Default(S())
        .Field(QStringLiteral("CSSStyleName"), &C::FCSSStyleName).Default(QStringLiteral("MAILCSS1"))
        .Prop(QStringLiteral("cmdExternalCSS"), &C::ExternalCSSFile, [](C& O, const QString& V) {
            // Naming a style sheet through this key also switches its use on, so a command line
            // needs one key where the plain fields need two.
            O.FExternalCSSFile = V;
            O.FUseExternalCSS = true;
        }).Default(S())
        .Object(QStringLiteral("PDF"), &C::PDF).CmdIgnore()
        .Object(QStringLiteral("Paper"), &C::Paper).CmdIgnore()
        .Object(QStringLiteral("TIFF"), &C::TIFF).CmdIgnore()
        .Object(QStringLiteral("Title"), &C::Title).CmdIgnore()
        .Object(QStringLiteral("Text"), &C::FText)
        .Field(QStringLiteral("TextExportOptions"), &C::FTextExportOptions).Default(S())
        .Object(QStringLiteral("Doc"), &C::FDoc)
        .Field(QStringLiteral("Fields"), &C::FMailFields).Default(QStringLiteral("mitSender,mitRecipient,mitDate,mitSubject,mitBody"))
        .Field(QStringLiteral("Attach"), &C::FAttach).Default(QStringLiteral("aotInfo,aotFitImages"))
        .Object(QStringLiteral("ProblemAttach"), &C::FProblemAttach)
        .Object(QStringLiteral("UnsupportedAttach"), &C::FUnsupportedAttach)
        .Field(QStringLiteral("FormatOptions"), &C::FFormatOptions).Default(S())
        .Field(QStringLiteral("PrintMeta"), &C::FPrintMeta).Default(QStringLiteral("pmNone"))
        .Field(QStringLiteral("UseFileNameTemplate"), &C::FUseFileNameTemplate).Default(QStringLiteral("True")).CmdIgnore()
        .Prop(QStringLiteral("cmdHTMLEmbedImages"), &SetMember<C, TFormatOptionType, &C::FFormatOptions, fotHTMLEmbedImages>::Get,
              &SetMember<C, TFormatOptionType, &C::FFormatOptions, fotHTMLEmbedImages>::Set).Default(QStringLiteral("False"))
        .Field(QStringLiteral("UseTemplateForSingleItem"), &C::FUseTemplateForSingleItem).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("ConvertType"), &C::ConvertType, &C::SetConvertType).Default(QStringLiteral("mctHTML"))
        .Object(QStringLiteral("HTMLProperties"), &C::FHTMLProperties)
        .Prop(QStringLiteral("FileNameTemplate"), &C::FileNameTemplate, &C::SetFileNameTemplate).Default(QStringLiteral("[nn]. [date] - [subject]"))
        .Field(QStringLiteral("Counter"), &C::FCounter).Default(QStringLiteral("1"))
        .Prop(QStringLiteral("cmdLastCounter"), [](const C& O) { return O.FCounter == -1; },
              [](C& O, bool V) { O.FCounter = V ? -1 : 1; }).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("AttachNameTemplate"), &C::AttachNameTemplate, &C::SetAttachNameTemplate).Default(QStringLiteral("[mail]\\[attach]"))
        .Field(QStringLiteral("ExcludeAttachDocuments"), &C::FExcludeAttachDocuments).Default(S())
        .Prop(QStringLiteral("AttachConvertType"), &C::AttachConvertType, &C::SetAttachConvertType).Default(QStringLiteral("mctHTML"))
        .Field(QStringLiteral("AttachDefaultExt"), &C::FAttachDefaultExt).Default(S())
        .Field(QStringLiteral("FileNameOptions"), &C::FFileNameOptions).Default(QStringLiteral("fnoClearSubject"))
        .Field(QStringLiteral("DocConverterOFF"), &C::FDocConverterOFF).Default(QStringLiteral("False"))
        .Object(QStringLiteral("Layout"), &C::FLayout)
        .Object(QStringLiteral("Filter"), &C::FFilter)
        .Object(QStringLiteral("TOC"), &C::FTOC)
        .ReadOnly(QStringLiteral("wizardSelectFolder"), &C::wizardSelectFolder)
        .ReadOnly(QStringLiteral("wizardSimpleFolder"), &C::wizardSimpleFolder)
        .ReadOnly(QStringLiteral("wizardShowFile"), &C::wizardShowFile)
        .ReadOnly(QStringLiteral("wizardShowHeader"), &C::wizardShowHeader)
        .ReadOnly(QStringLiteral("wizardShowTemplate"), &C::wizardShowTemplate)
        .ReadOnly(QStringLiteral("wizardShowCSS"), &C::wizardShowCSS)
        .ReadOnly(QStringLiteral("wizardShowComment"), &C::wizardShowComment)
        .ReadOnly(QStringLiteral("wizardSelectPST"), &C::wizardSelectPST)
        .ReadOnly(QStringLiteral("wizardSelectMBox"), &C::wizardSelectMBox)
        .ReadOnly(QStringLiteral("wizardShowFields"), &C::wizardShowFields)
        .ReadOnly(QStringLiteral("wizardShowAttachments"), &C::wizardShowAttachments)
        .ReadOnly(QStringLiteral("wizardShowTextFont"), &C::wizardShowTextFont)
        .ReadOnly(QStringLiteral("wizardShowDocCombineOptions"), &C::wizardShowDocCombineOptions)
        .ReadOnly(QStringLiteral("wizardShowAttachSave"), &C::wizardShowAttachSave)
        .ReadOnly(QStringLiteral("wizardShowAttachConvert"), &C::wizardShowAttachConvert)
#define FIELD_FLAG(N, M) \
        .Prop(QStringLiteral(N), &SetMember<C, TMailFieldType, &C::FMailFields, M>::Get, \
              &SetMember<C, TMailFieldType, &C::FMailFields, M>::Set)
        FIELD_FLAG("cmdSender", mitSender)
        FIELD_FLAG("cmdRecipient", mitRecipient)
        FIELD_FLAG("cmdCC", mitCC)
        FIELD_FLAG("cmdBCC", mitBCC)
        FIELD_FLAG("cmdDate", mitDate)
        FIELD_FLAG("cmdSubject", mitSubject)
        FIELD_FLAG("cmdBody", mitBody)
        FIELD_FLAG("cmdHeaders", mitRFCHeaders)
        FIELD_FLAG("cmdDateUTC", mitDateUTC)
#undef FIELD_FLAG
#define ATTACH_FLAG(N, M) \
        .Prop(QStringLiteral(N), &SetMember<C, TAttachOptionType, &C::FAttach, M>::Get, \
              &SetMember<C, TAttachOptionType, &C::FAttach, M>::Set)
        ATTACH_FLAG("cmdAttachSave", aotSave)
        ATTACH_FLAG("cmdAttachEmbedPDF", aotAttachPDF)
        ATTACH_FLAG("cmdAttachInfo", aotInfo)
        ATTACH_FLAG("cmdAttachUnpack", aotUnpack)
        ATTACH_FLAG("cmdAttachEmbedImages", aotEmbedImages)
        ATTACH_FLAG("cmdAttachFitImages", aotFitImages)
        ATTACH_FLAG("cmdAttachConvertMsg", aotConvertMsg)
#undef ATTACH_FLAG
        .Prop(QStringLiteral("cmdAttachSeparateMsg"), &SetMember<C, TAttachOptionType, &C::FAttach, aotSeparateMsg>::Get,
              [](C& O, bool V) {
                  SetMember<C, TAttachOptionType, &C::FAttach, aotSeparateMsg>::Set(O, V);
                  // Separate messages imply converted ones, so turning this on brings
                  // aotConvertMsg with it. Turning it off leaves aotConvertMsg as it is, since
                  // that may have been chosen by itself.
                  if (V) O.FAttach.Include(aotConvertMsg);
              })
        .Prop(QStringLiteral("cmdClearSubject"), &SetMember<C, TFileNameOptionType, &C::FFileNameOptions, fnoClearSubject>::Get,
              &SetMember<C, TFileNameOptionType, &C::FFileNameOptions, fnoClearSubject>::Set)
        .Prop(QStringLiteral("cmdFileSharepoint"), &SetMember<C, TFileNameOptionType, &C::FFileNameOptions, fnoSharepointCompatible>::Get,
              &SetMember<C, TFileNameOptionType, &C::FFileNameOptions, fnoSharepointCompatible>::Set)
        .Prop(QStringLiteral("cmdTextUseHTMLBody"), &SetMember<C, TTextExportOptionType, &C::FTextExportOptions, tetUseHTMLBody>::Get,
              &SetMember<C, TTextExportOptionType, &C::FTextExportOptions, tetUseHTMLBody>::Set)
        .Build();
}

const TPropTable& TMailProperties::ClassPropTable()
{
    // Built once, on the first call. The builder asks for the base class's table, so that one
    // exists before this one points to it.
    static const TPropTable T = MailPropTable::Build();
    return T;
}

const TPropTable& TOLMProperties::ClassPropTable()
{
    static const TPropTable T(QStringLiteral("TOLMProperties"), &TMailProperties::ClassPropTable(), {});
    return T;
}

// Call this before creating objects that should start from the stored number: the constructor
// reads LastProcessedNumber once, and objects that already exist do not read it again.
void TMailProperties::SetDesktopSettings(IXMLIni* Ini) { DesktopIni() = Ini; }
void TMailProperties::SetMessageBus(IMessageBusEx* B) { Bus() = B; }
void TMailProperties::SetArchiveNameProc(std::function<QString(TFileList&)> Proc) { ArchiveNameProc() = std::move(Proc); }
void TMailProperties::SetArchiveFilesProc(std::function<QStringList(TFileList&)> Proc) { ArchiveFilesProc() = std::move(Proc); }

// The option groups are created first because the body already writes to FHTMLProperties. FDoc
// receives a pointer to this object while it is still being constructed.
TMailProperties::TMailProperties()
    : FHTMLProperties(std::make_unique<THTMLConvertProperties>()),
      FLayout(std::make_unique<TMailLayoutProperties>()),
      FDoc(std::make_unique<TDocFileProperties>(this)),
      FFilter(std::make_unique<TMsgFilterProperties>()),
      FTOC(std::make_unique<TPDFContentProperties>()),
      FText(std::make_unique<TTXTFileProperties>()),
      FProblemAttach(std::make_unique<TMailAttachProperties>()),
      FUnsupportedAttach(std::make_unique<TMailAttachProperties>()),
      FGUID(QUuid::createUuid())
{
    SetPropertyOptions(TPropertyOptions{potFileDestination});
    // A run that names no type is one of the default type, with its extension.
    DefaultExt = MailConvertTypeExt(FConvertType);
    FHTMLProperties->Title()->Header().SetText(N_("Page [page]"));
    FHTMLProperties->Title()->Footer().SetText(QStringLiteral("[date]"));
    FHTMLProperties->Paper()->SetMargin(TPaperMargins{pmLeft, pmTop, pmRight, pmBottom}, puInches, 0.3);
    FHTMLProperties->SetCombineFiles(false);
    // The renderer's settings share this object's XML log from the start; SetXMLLog later replaces
    // it in both.
    FHTMLProperties->SetXMLLog(SharedXMLLog());
    // What the renderer logs (an EMF page's warning) counts in the run's state.
    FHTMLProperties->SetLogOwner(this);
    // Pictures a message names on the web are not fetched unless the user
    // turns downloads on: a fetch tells the sender the mail was opened, and
    // reaches whatever host a stranger's message names. A saved choice is
    // loaded over this.
    FHTMLProperties->SetDisableINet(true);
    // The log template of the program's mail options (the only options that
    // publish one).
    if (TProjectData* Project = ProjectData())
        if (TConverterOptions* Global = Project->GlobalOptions())
            if (const TPropInfo* Template = Global->PropTable().Find(QStringLiteral("LogTemplate")))
                SetLogTemplate(GetPropText(*Global, *Template));
    if (IXMLIni* Ini = DesktopIni()) {
        // The store is shared and has a current key. Its position is remembered before "\Settings"
        // is opened and put back afterwards, so that other users of the store still find it where
        // they left it.
        const qint32 Mark = Ini->GetBookmark();
        // When the key opens but holds no number, 1 is used; when it does not open, the field
        // keeps its initial value.
        if (Ini->OpenKey(QStringLiteral("\\Settings"), false))
            FLastProcessedNumber = Ini->ReadInteger(QStringLiteral("LastProcessedNumber"), 1);
        if (Mark >= 0) Ini->SetBookmark(Mark);
    }
}

TMailProperties::~TMailProperties() = default;

// Returns a new object, owned by the caller, whose fields are the default five plus mitCC and
// mitBCC. The raw headers are left out; everything else is as the constructor set it.
std::unique_ptr<TMailProperties> TMailProperties::CreatePrint()
{
    auto P = std::make_unique<TMailProperties>();
    P->FMailFields = {mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody};
    return P;
}

// The number is kept in memory in any case, and written to the store when there is one and its key
// opens. A missing store is not an error.
void TMailProperties::SetLastProcessedNumber(int Value)
{
    FLastProcessedNumber = Value;
    IXMLIni* Ini = DesktopIni();
    if (!Ini) return;
    const qint32 Mark = Ini->GetBookmark();
    if (Ini->OpenKey(QStringLiteral("\\Settings"), true)) {
        Ini->WriteInteger(QStringLiteral("LastProcessedNumber"), Value);
        // Flushed at once, so the number does not wait for a later save of the store.
        Ini->Flush();
    }
    if (Mark >= 0) Ini->SetBookmark(Mark);
}

// Call this before any setter whose value should differ from the type's own choice: it overwrites
// the attachment type and both extensions, and for the mail formats also the field set.
void TMailProperties::SetConvertType(TMailConvertType Value)
{
    FConvertType = Value;
    SetAttachConvertType(Value);
    DefaultExt = MailConvertTypeExt(Value);
    THTMLConvertProperties& H = *FHTMLProperties;
    switch (Value) {
    case mctPDF:
    // XPS output is laid out by the renderer as PDF; DefaultExt, set above from the mail type,
    // still tells the two apart.
    case mctXPS: H.SetConvertType(htPDF); break;
    case mctDOC: H.SetConvertType(htDOC); break;
    case mctRTF: H.SetConvertType(htRTF); break;
    case mctXLS: H.SetConvertType(htXLS); break;
    case mctJPEG: H.SetConvertType(htJPG); break;
    case mctEMF: H.SetConvertType(htEMF); break;
    case mctTIFF:
        H.SetConvertType(htTIFF);
        // The document is split into pages and the pages are kept together as the frames of one
        // TIFF file, so both settings are needed.
        H.TIFF()->SetImageOptions(TImageFormatOptions{iffBreakByPages});
        H.TIFF()->SetMultipage(true);
        break;
    case mctEML:
    case mctMSG: FMailFields = EightFields; break;
    case mctPST:
        // Messages go into one store, so there are no names per message to build. With the
        // template off, GetFileNameByTemplate returns the file name of the destination.
        FUseFileNameTemplate = false;
        FMailFields = EightFields;
        break;
    case mctMBox:
        FUseFileNameTemplate = false;
        // All messages share one mbox file, so the run is marked as combined as well;
        // WritesSingleFile would be true for this type even without it.
        SetCombineFiles(true);
        FMailFields = EightFields;
        break;
    // Types without a case, such as mctHTML and mctTXT, leave the renderer's own type as it was.
    default: break;
    }
}

// Sets the extension together with the type, so an attachment extension chosen separately has to
// be set after this call.
void TMailProperties::SetAttachConvertType(TMailConvertType Value)
{
    FAttachConvertType = Value;
    FAttachDefaultExt = MailConvertTypeExt(Value);
}

void TMailProperties::SetFileNameTemplate(const QString& Value)
{
    FFileNameTemplate = Value;
    // GetFileNameByTemplate parses the text once and keeps the result. Without this reset, names
    // would still be built from the old template.
    FTemplate.reset();
}

void TMailProperties::SetAttachNameTemplate(const QString& Value)
{
    FAttachNameTemplate = Value;
    // Drops the parsed copy that GetAttachNameByTemplate keeps, for the same reason as in
    // SetFileNameTemplate.
    FAttachTemplate.reset();
}

bool TMailProperties::CommentInInches() const
{
    return OneOf(FConvertType, {mctPDF, mctDOC, mctRTF, mctXPS});
}

bool TMailProperties::IsMailFormat() const { return OneOf(FConvertType, {mctEML, mctMSG, mctPST, mctVCard}); }

bool TMailProperties::IsRendered() const
{
    return OneOf(FConvertType, {mctPDF, mctDOC, mctRTF, mctXLS, mctTIFF, mctJPEG, mctEMF, mctXPS});
}

bool TMailProperties::IsEmbeddImages() const
{
    // For the rendered types this is true whatever the user chose; fotHTMLEmbedImages makes a
    // difference for the remaining types.
    return FFormatOptions.Contains(fotHTMLEmbedImages) || IsRendered();
}

bool TMailProperties::CanCombineAttaches() const { return OneOf(FConvertType, {mctPDF, mctTIFF, mctXPS}); }

TPrepareFileNameOptions TMailProperties::PrepareFileNameOptions() const
{
    TPrepareFileNameOptions O{pfnTrim};
    if (FFileNameOptions.Contains(fnoSharepointCompatible)) O.Include(pfnSharepointCompatible);
    return O;
}

void TMailProperties::SetLog(const std::shared_ptr<TxLogFile>& Value)
{
    TCustomProperties::SetLog(Value);
    // The renderer's settings keep their own log reference, so it is replaced here too, or
    // messages of one run would go to two logs.
    FHTMLProperties->SetLog(Value);
}

void TMailProperties::SetXMLLog(const std::shared_ptr<TXMLLog>& Value)
{
    TCustomProperties::SetXMLLog(Value);
    FHTMLProperties->SetXMLLog(Value);
}

// ---- Names -----------------------------------------------------------------

QString TMailProperties::BodyMacro(const IMailMessagePtr& Msg, const QString& Format) const
{
    // The format is a regular expression, optionally followed by "/" and a group number. With "No
    // (\d+)-(\d+)/2" the text "No 12-34" gives "34". The first slash divides the two, so the
    // expression itself cannot contain one. Without a number, or with one that does not parse,
    // group 1 is used.
    const qsizetype Slash = Format.indexOf(QLatin1Char('/'));
    const QString Pattern = Slash < 0 ? Format : Format.left(Slash);
    bool Ok = false;
    int Group = Slash < 0 ? 1 : Format.mid(Slash + 1).toInt(&Ok);
    if (Slash >= 0 && !Ok) Group = 1;
    const QRegularExpression Re(Pattern);
    // A bad expression stops with an error; returning an empty value would look like a message
    // that has no match.
    if (!Re.isValid()) throw Exception(QStringLiteral("Invalid regular expression: ") + Re.errorString());
    QString Body = Msg->Body(mbtText);
    // The HTML body is searched when there is no plain text, so the expression may then meet
    // markup.
    if (Body.isEmpty()) Body = Msg->Body(mbtHTML);
    const QRegularExpressionMatch M = Re.match(Body);
    if (!M.hasMatch()) return QString();
    // If the group does not exist or took no part in the match, the whole match is returned: "\d+"
    // has no groups, so "No 12" gives "12".
    return Group <= Re.captureCount() && M.capturedStart(Group) >= 0 ? M.captured(Group) : M.captured(0);
}

// Fills one macro from the message. Msg may be null: the index, page and "now" macros still work,
// and those that need a message stay empty. An unknown name also ends up empty, because the value
// is cleared first.
void TMailProperties::ProcessTemplateMacro(const IMailMessagePtr& Msg, int Index, PMacro Macro)
{
    const QString& N = Macro->Name;
    QString& V = Macro->Value;
    V.clear();
    if (N == QLatin1String("subject")) {
        if (!Msg) return;
        QString S = Msg->Subject().trimmed();
        if (FFileNameOptions.Contains(fnoClearSubject)) S = ClearSubject(S);
        V = Macro->Get(S);
    } else if (N == QLatin1String("ifattach")) {
        const IMailAttachListPtr A = Msg ? Msg->Attaches() : nullptr;
        // Here the format is not a pattern but the text to write: it appears when the message has
        // at least one attachment, and nothing appears otherwise.
        if (A && A->Count() > 0) V = Macro->Format;
    } else if (N.compare(QLatin1String("sender"), Qt::CaseInsensitive) == 0
               || N.compare(QLatin1String("sender.name"), Qt::CaseInsensitive) == 0) {
        const IMailRecipientPtr S = Msg ? Msg->Sender() : nullptr;
        if (!S) return;
        QString Name = S->Name();
        // A sender without a name is shown by its caption.
        if (Name.isEmpty()) Name = S->Caption();
        V = Macro->Get(Name);
    } else if (N == QLatin1String("sender.email")) {
        const IMailRecipientPtr S = Msg ? Msg->Sender() : nullptr;
        if (S) V = S->EMail();
    } else if (N == QLatin1String("recipient")) {
        const IMailRecipientListPtr L = Msg ? Msg->Recipients(mrtTo) : nullptr;
        if (L && L->Count() > 0)
            if (IMailRecipientPtr R = L->GetRecipient(0)) V = Macro->Get(R->Caption());
    } else if (N == QLatin1String("date") || N == QLatin1String("now")) {
        // The time of the run needs no message.
        if (!Msg && N != QLatin1String("now")) return;
        const TDateTime D = N == QLatin1String("now") ? DateTimeUtil::Now() : MessageDate(*Msg);
        // A date of 0 stands for no date; formatting it would put a false day into the name.
        if (D == 0) return;
        V = Macro->Format.isEmpty() ? DateTimeUtil::ToQDateTime(D).date().toString(FormatSettings.ShortDateFormat)
                                    : TMacro::FormatDateTime(Macro->Format, D, FormatSettings);
    } else if (N == QLatin1String("n") || N == QLatin1String("mail_index")) {
        V = Macro->Get(Index);
    } else if (N == QLatin1String("nn")) {
        V = Macro->Get(Index);
        // Pads to two characters so that names sort in order up to 99: 7 becomes "07", while 12
        // and 123 stay as they are.
        if (V.size() < 2) V.prepend(QLatin1Char('0'));
    } else if (N == QLatin1String("page")) {
        // GetFileNameByTemplate does not come here for "page", since FilledLater holds that macro
        // back.
        V = Macro->Get(Title()->Numeration().TotalPages());
    } else if (N == QLatin1String("last page")) {
        // Filled once the pages are known; "=" divides the format, as for
        // "page": a ":" does not survive in a file name.
        V = Macro->Format.isEmpty() ? QStringLiteral("[last page]")
                                    : QStringLiteral("[last page=") + Macro->Format + QLatin1Char(']');
    } else if (N == QLatin1String("body")) {
        if (Msg) V = BodyMacro(Msg, Macro->Format);
    }
}

// Macros of a file name that later passes fill, once pages, attachments and
// the destination index are known ("last page" is written back waiting by
// ProcessTemplateMacro).
static bool FilledLater(const QString& Name)
{
    // The prefix test covers both "attach" and "attach_index", but not "ifattach", which is
    // answered from the message at once. "last page" is missing here on purpose, so
    // FileNameTemplateWaits has to test it separately.
    return Name == QLatin1String("page") || Name.startsWith(QLatin1String("attach"), Qt::CaseInsensitive)
           || Name.compare(QLatin1String("dest index"), Qt::CaseInsensitive) == 0
           || Name.compare(QLatin1String("dest_index"), Qt::CaseInsensitive) == 0;
}

// Tells whether a name built now would still contain macros to fill. "[nn]. [date] - [subject]"
// gives false, and "[subject] [page]" gives true.
bool TMailProperties::FileNameTemplateWaits() const
{
    if (!FUseFileNameTemplate || FFileNameTemplate.isEmpty()) return false;
    // Parsed afresh into a local object, because the cached FTemplate may not exist yet and this
    // method is const.
    const TTemplate T(FFileNameTemplate, QStringLiteral("[]:"));
    for (const TMacro& M : T)
        if (FilledLater(M.Name) || M.Name == QLatin1String("last page")) return true;
    return false;
}

// Builds the output name for one message, without a folder. An empty result means that the
// template gave no usable name, and the caller has to choose one, as InitDestination does.
QString TMailProperties::GetFileNameByTemplate(const IMailMessagePtr& Msg, int Index)
{
    if (!FUseFileNameTemplate) return ExtractNameEx(Destination());
    if (auto Contact = std::dynamic_pointer_cast<IContact>(Msg)) {
        // A contact without a file-as name is named by its full name or
        // address, else "Contact": never a hidden file named ".ext".
        QString Name;
        // The candidates are cleaned before they are tested, so a name made up of characters that
        // cleaning removes also falls through to the next one.
        for (TContactField F : {cfFileAs, cfFullName, cfEMail})
            if (Name.isEmpty()) Name = PrepareFileName(Contact->GetField(F).toString().trimmed(), PrepareFileNameOptions(), 0);
        if (Name.isEmpty()) Name = Translate(QStringLiteral("Contact"));
        return Name + QLatin1Char('.') + DefaultExt;
    }
    if (FFileNameTemplate.isEmpty()) return QString();
    if (!FTemplate) FTemplate = std::make_unique<TTemplate>(FFileNameTemplate, QStringLiteral("[]:"));
    // The parsed template is reused for the next message, so the values of the previous one are
    // cleared before the new ones are filled in.
    FTemplate->ClearValues();
    for (TMacro& M : *FTemplate) {
        if (FilledLater(M.Name)) {
            // The macro goes back into the name as text for a later pass. Its ":" becomes "=",
            // because the cleaning below would not keep a colon.
            M.Value = M.Source().replace(QLatin1Char(':'), QLatin1Char('='));
        } else {
            ProcessTemplateMacro(Msg, Index, &M);
        }
    }
    QString Name = PrepareFileName(FTemplate->Value(), PrepareFileNameOptions(), 0);
    if (Name.isEmpty()) return Name;
    // The name is cut before the extension is added, so a long subject cannot push the extension
    // off: 300 characters become 250 plus ".pdf", 254 in all.
    Name = Name.left(250) + QLatin1Char('.') + DefaultExt;
    // The second pass covers the complete name, including the extension that was added after the
    // first one.
    if (FFileNameOptions.Contains(fnoSharepointCompatible))
        Name = PrepareFileName(Name, {pfnTrim, pfnSharepointCompatible}, 0);
    return Name;
}

// Returns a relative path for one attachment, with "/" between the folders. The cleaned attachment
// name is the fallback throughout: it is used when there is no template and when the template
// comes out empty.
QString TMailProperties::GetAttachNameByTemplate(const QString& MsgFileName, const IMailMessagePtr& Msg, int Index,
                                                 const IMailAttachPtr& Attach, int AttachIndex)
{
    // The attachment's name comes from the message: one plain name, never a
    // path, on every road ("/", "\", ".." and a leading dot are cleaned).
    // Only the user's own template makes folders.
    const QString Clean = PrepareFileName(Attach ? Attach->FileName() : QString(), PrepareFileNameOptions(), 0);
    // Attachments embedded into a PDF keep their own names.
    if (FAttach.Contains(aotAttachPDF) && FConvertType == mctPDF) return Clean;
    if (FAttachNameTemplate.isEmpty()) return Clean;
    if (!FAttachTemplate)
        FAttachTemplate = std::make_unique<TTemplate>(FAttachNameTemplate, QStringLiteral("[]:"),
                                                      TTemplateOptions(toFileName) | toAllowFolders);
    FAttachTemplate->ClearValues();
    // Taken from the cleaned name, so the later steps cannot bring back characters that cleaning
    // has removed.
    const QString Ext = ExtractFileExt(Clean);
    for (TMacro& M : *FAttachTemplate) {
        if (M.Name == QLatin1String("mail")) {
            // A document without an extension ("out/o") would otherwise meet
            // its own name in the folder of its pictures.
            QString Mail = ExtractFileNameNoExt(MsgFileName);
            if (!Mail.isEmpty() && Mail == ExtractNameEx(MsgFileName)) Mail += QStringLiteral("_files");
            M.Value = M.Get(Mail);
        } else if (M.Name == QLatin1String("mail_index")) {
            M.Value = M.Get(Index);
        } else if (M.Name == QLatin1String("attach")) {
            QString Base = ExtractFileNameNoExt(Clean);
            bool Ok = false;
            const int n = M.Format.toInt(&Ok);
            // A positive number as the format limits the length of the base name. With 5,
            // "report.pdf" becomes "repor.pdf"; the extension is kept and not counted.
            if (Ok && n > 0) Base = Base.left(n);
            M.Value = Base + Ext;
        } else if (M.Name == QLatin1String("attach_index")) {
            M.Value = QString::number(AttachIndex);
        }
    }
    QString Result = FAttachTemplate->Value();
    if (Result.isEmpty()) {
        Result = Clean;
    } else {
        const qsizetype Sep = std::max(Result.lastIndexOf(QLatin1Char('\\')), Result.lastIndexOf(QLatin1Char('/')));
        // A template that ends in a separator names a folder and no file, so the attachment's own
        // name completes it: "a\" becomes "a\report.pdf".
        if (Result.mid(Sep + 1).trimmed().isEmpty()) Result += Clean;
        // The extension is taken off before the cut and put back after it, so a shortened name
        // keeps its file type.
        if (Result.size() > 250) Result = ChangeFileExt(Result, QString()).left(250) + Ext;
    }
    // No part of the name may climb out of the output folder.
    QStringList Parts = Result.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    // Checked on the finished path, because macro values and the user's text may form such a part
    // together. "a\..\b" becomes "a/_/b".
    for (QString& P : Parts)
        if (P == QLatin1String("..") || P == QLatin1String(".")) P = QStringLiteral("_");
    // Rejoining with "/" turns the backslashes of the template into real folders on this platform.
    // Leading slashes are then removed, so that the result stays relative to the output folder.
    Result = Parts.join(QLatin1Char('/'));
    while (Result.startsWith(QLatin1Char('/'))) Result.remove(0, 1);
    return Result;
}

// ---- Destination -----------------------------------------------------------

bool TMailProperties::InitDestination()
{
    // The base class settles the destination first, since the branches below take their folder
    // from it.
    bool Result = TCustomProperties::InitDestination();
    TFileList& L = List();
    if (FConvertType == mctPST || FConvertType == mctMBox) {
        // Named after the last archive folder of the entries: one safe name.
        const QStringList Folders = SplitFolderPath(L.BasePath());
        QString Name = Folders.isEmpty() ? QString() : PrepareFileName(Folders.back(), PrepareFileNameOptions(), 0);
        if (Name.isEmpty()) Name = FConvertType == mctPST ? QStringLiteral("Outlook") : QStringLiteral("EMails");
        SetDestination(IncludeTrailingDelimiter(GetDefaultFolder()) + Name + QLatin1Char('.') + DefaultExt);
    } else if (FConvertType == mctVCard && L.Count() == 1) {
        // A single contact keeps the folder alone; its file name comes from the contact, through
        // GetFileNameByTemplate.
        SetDestination(ExtractPathEx(Destination()));
    } else if (L.Count() == 1 && !FFileNameTemplate.isEmpty()) {
        // The name of a single message depends on its content, so the message may have to be
        // loaded here, before the run starts. It is kept in the entry's info, and a later call
        // finds it there.
        auto* Info = static_cast<TFileListInfo*>(L.GetInfo(0, QStringLiteral("mail")));
        if (!Info) return false;
        if (!Info->Msg) {
            std::unique_ptr<TMailMessage> Rec(TMailMessage::Create(&L, 0));
            try {
                // The message is read from the record right after this call, so a subscriber has
                // to fill it before Publish returns. Without a bus nothing is requested.
                if (Bus()) Bus()->Publish(QStringLiteral("request.mail"), Rec.get(), false);
                Info->Msg = Rec->Msg;
            } catch (...) {
                // A message that fails to load does not raise an error here: the entry is left
                // without one and the method returns false.
                Info->Msg.reset();
                return false;
            }
        }
        if (!Info->Msg) return false;
        const QString Folder = ExtractPathEx(Destination());
        // Numbered as the run numbers its first entry.
        const QString Name = GetFileNameByTemplate(Info->Msg, FCounter == -1 ? LastProcessedNumber() : FCounter);
        // When nothing is left apart from the extension, the entry's own file name is used with
        // the output extension. When the template is off, the name is the one already in
        // Destination, so the destination does not change.
        if (ChangeFileExt(Name, QString()).isEmpty())
            SetDestination(Folder + ChangeFileExt(ExtractNameEx(L.GetFile(0)), QLatin1Char('.') + DefaultExt));
        else SetDestination(Folder + Name);
    }
    return Result;
}

void TMailProperties::CmdSetDestination(const QString& Value)
{
    // Entries of an archive name its folders, not folders on disk: a bare
    // name, or no destination at all (as "./"), is taken where any relative
    // destination is, not below the first entry's folder as beside a file
    // on disk (that would be a folder on disk named after the archive's
    // first folder).
    QString Dest = Value;
    // The first entry's path tells where the entries come from: a relative path belongs to an
    // archive, an absolute one to a file on disk.
    if (ExtractPathEx(Dest).isEmpty() && FileCount() > 0 && !QDir::isAbsolutePath(List().GetPath(0)))
        Dest = IncludeTrailingDelimiter(RelativeDestinationBase()) + Dest;
    if (FileCount() == 1) {
        const QString N = NormalizePath(Dest);
        // With one entry, a destination that does not end in a separator or colon and is not an
        // existing folder is the file name the user wants, so the template must not replace it:
        // "out/report.pdf" turns the template off, and "out/" leaves it on.
        if (!N.isEmpty() && !N.endsWith(QLatin1Char('/')) && !N.endsWith(QLatin1Char(':'))
            && !N.endsWith(QLatin1Char('\\')) && !QFileInfo(N).isDir())
            FUseFileNameTemplate = false;
    }
    TCustomProperties::CmdSetDestination(Dest);
    // A folder given for one entry is named after the entry, unless the run
    // writes one file (told only once every key is read, in CommitCmd).
    FEntryNamedDestination.clear();
    // Keeps the destination as the base class has just set it, so that CommitCmd can tell whether
    // a later key has changed it.
    if (FileCount() == 1 && !Dest.isEmpty() && NamesFolder(Dest)) FEntryNamedDestination = Destination();
}

void TMailProperties::CommitCmd()
{
    TCustomProperties::CommitCmd();
    // A store is one file whatever is asked: "-combine" leaves a PST run as
    // it is without it (its task has nothing to join).
    if (FConvertType == mctPST) SetCombineFiles(false);
    // A store or a combined document in a folder is named after the archive
    // (SettleSingleOutput), not after its one item: two archives of one
    // message each must not meet in one "0.pst".
    if (WritesSingleFile() && !FEntryNamedDestination.isEmpty() && Destination() == FEntryNamedDestination)
        SetDestination(ExtractPathEx(Destination()));
    FEntryNamedDestination.clear();
    // Comes last because the limit depends on the convert type, which is final only after all keys
    // have been read.
    LimitThreadCount();
}

QStringList TMailProperties::SourceFiles() const
{
    TFileList& L = const_cast<TFileList&>(List());
    // The files named by the hook come first, followed by the entries with absolute paths. Without
    // the hook, archives add nothing to the list.
    QStringList Files = ArchiveFilesProc() ? ArchiveFilesProc()(L) : QStringList();
    // Mail files on disk (.eml, .msg) are sources themselves; archive items
    // have paths inside their archive.
    for (int i = 0; i < L.Count(); ++i)
        if (const QString Path = L.GetPath(i); QDir::isAbsolutePath(Path)) Files << Path;
    return Files;
}

// Each message laid out at once keeps a renderer process of the engine
// busy: the process tree of a PDF run laid out 8 at once peaked at 1.5 GB
// resident (0.74 GB proportional, the engine's library shared).
int TMailProperties::MostRenderedAtOnce()
{
    constexpr double kRendererBytes = 256.0 * 1024 * 1024;
    const long Pages = ::sysconf(_SC_PHYS_PAGES);
    const long PageSize = ::sysconf(_SC_PAGE_SIZE);
    // A quarter of the physical memory is divided by the 256 MB set aside for a renderer: 4 GB
    // gives 4, and 16 GB gives 16. If sysconf cannot tell, 2 is used.
    const int ByMemory = Pages > 0 && PageSize > 0 ? int(double(Pages) * double(PageSize) / 4 / kRendererBytes) : 2;
    // On a small machine the memory figure is raised to 2, but MostRunThreads still caps the
    // result, and the outer limit keeps it at 1 or more.
    return std::max(1, std::min(MostRunThreads(), std::max(2, ByMemory)));
}

int TMailProperties::MostThreads() const
{
    return IsRendered() ? MostRenderedAtOnce() : MostRunThreads();
}

void TMailProperties::LimitThreadCount()
{
    const int Most = MostThreads();
    if (ThreadCount() <= Most) return;
    // The warning is written before the count is lowered, because its text shows both the number
    // asked for and the number used.
    AddLog(liWarning, QString(),
           Translate(QStringLiteral("%1 threads are more than this computer can carry: the run uses %2"))
               .arg(ThreadCount())
               .arg(Most));
    SetThreadCount(Most);
}

bool TMailProperties::WritesSingleFile() const
{
    return FConvertType == mctPST || FConvertType == mctMBox || CombineFiles();
}

QString TMailProperties::SingleOutputBaseName() const
{
    QString Name = ArchiveNameProc() ? ArchiveNameProc()(const_cast<TFileList&>(List())) : QString();
    // Falls back to the first part of the first entry's path, so "Inbox/2020/3.msg" gives "Inbox".
    // Empty parts are skipped, so a leading slash does not give an empty name.
    if (Name.isEmpty() && List().Count() > 0)
        Name = PrepareFileName(List().GetPath(0).section(QRegularExpression(QStringLiteral("[\\\\/]")), 0, 0, QString::SectionSkipEmpty),
                               PrepareFileNameOptions(), 0);
    if (Name.isEmpty()) Name = FConvertType == mctPST ? QStringLiteral("Outlook") : QStringLiteral("EMails");
    return Name;
}

QString TMailProperties::GetDefaultFolder() const
{
    // A folder the user has set is returned unchanged; the base name is added below the general
    // default folder alone.
    if (!DefaultFolder().isEmpty()) return DefaultFolder();
    return IncludeTrailingDelimiter(TCustomProperties::GetDefaultFolder()) + SingleOutputBaseName();
}

QString TMailProperties::InitDestinationFolder() const
{
    const QString Folder = TCustomProperties::InitDestinationFolder();
    // A default folder the user set, or a folder of the user's own outside
    // the documents folder, stays as it is.
    if (!DefaultFolder().isEmpty() || !ArchiveNameProc() || ArchiveNameProc()(const_cast<TFileList&>(List())).isEmpty())
        return Folder;
    // The base version is called by name, because this class's GetDefaultFolder adds a subfolder
    // and the comparison below would then fail.
    const QString Documents = QDir::cleanPath(TCustomProperties::GetDefaultFolder());
    // cleanPath drops a trailing slash, so absolutePath gives the parent. A folder directly below
    // the documents folder is replaced by the one named after the archive; one two levels down, or
    // elsewhere, is returned as it is.
    if (QFileInfo(QDir::cleanPath(Folder)).absolutePath() != Documents) return Folder;
    return IncludeTrailingDelimiter(GetDefaultFolder());
}

QString TMailProperties::GetDefaultCSS() const
{
    // Returns false without touching Text when the resource cannot be opened, so the caller can
    // try another name.
    auto Read = [](const QString& Name, QString& Text) {
        QFile F(QStringLiteral(":/mailcss/") + Name);
        if (!F.open(QIODevice::ReadOnly)) return false;
        const QByteArray B = F.readAll();
        // A byte-order mark chooses the encoding, else UTF-8.
        auto Enc = QStringConverter::encodingForData(B);
        QStringDecoder D(Enc.value_or(QStringConverter::Utf8));
        QString S = D(B);
        if (!S.isEmpty() && S.front() == QChar(0xFEFF)) S.remove(0, 1);
        Text.clear();
        for (const QString& Line : S.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) Text += Line + QStringLiteral("\r\n");
        // A text that ends in a line break splits into one extra empty part, which adds a line end
        // too many. "a\n" gives "a", two line ends, and one after the cut; "a" alone also ends
        // with one.
        if (S.endsWith(QLatin1Char('\n')) || S.endsWith(QLatin1Char('\r'))) Text.chop(2);
        return true;
    };
    QString Text;
    if (Read(FCSSStyleName, Text)) return Text;
    // An unknown style name is not an error, since the standard sheet takes its place. If that is
    // missing as well, the method throws.
    if (Read(QStringLiteral("MAILCSS1"), Text)) return Text;
    throw EFileNotFound(QStringLiteral("Style sheet resource not found: MAILCSS1"));
}

// ---- Wizard conditions -----------------------------------------------------

bool TMailProperties::wizardSelectFolder() const
{
    return FileCount() > 1 && OneOf(FConvertType, {mctPDF, mctTXT, mctDOC, mctTIFF, mctXPS});
}

// Does not overlap with wizardSelectFolder: the types listed there are excluded here. With several
// entries, mctPST and mctMBox match neither, since they write one file.
bool TMailProperties::wizardSimpleFolder() const
{
    return FConvertType == mctVCard
           || (FileCount() > 1 && !OneOf(FConvertType, {mctPDF, mctTXT, mctDOC, mctTIFF, mctPST, mctXPS, mctMBox}));
}

bool TMailProperties::wizardShowFile() const
{
    return FileCount() == 1 && !OneOf(FConvertType, {mctPST, mctMBox, mctVCard});
}

bool TMailProperties::wizardShowHeader() const
{
    return !OneOf(FConvertType, {mctHTML, mctTXT, mctEML, mctMSG, mctVCard});
}

bool TMailProperties::wizardShowTemplate() const
{
    // A name template makes sense where several names are built, so combined output and single
    // stores do not show the page. One entry shows it when FUseTemplateForSingleItem is on.
    return (FileCount() > 1 || FUseTemplateForSingleItem) && !CombineFiles()
           && FConvertType != mctPST && FConvertType != mctVCard;
}

bool TMailProperties::wizardShowCSS() const
{
    return !OneOf(FConvertType, {mctTXT, mctEML, mctMSG, mctPST, mctMBox, mctVCard});
}

bool TMailProperties::wizardShowComment() const
{
    return OneOf(FConvertType, {mctPDF, mctTIFF, mctJPEG, mctXPS});
}

bool TMailProperties::wizardShowFields() const
{
    // For mctEML, mctMSG, mctPST and mctMBox SetConvertType fixes the field set itself, which
    // leaves nothing to choose.
    return !OneOf(FConvertType, {mctEML, mctMSG, mctPST, mctMBox, mctVCard});
}

bool TMailProperties::wizardShowTextFont() const
{
    return OneOf(FConvertType, {mctHTML, mctPDF, mctTIFF, mctJPEG}) && FAttach.Contains(aotConvertDocuments);
}

bool TMailProperties::wizardShowDocCombineOptions() const
{
    return CombineFiles() && (FConvertType == mctDOC || FConvertType == mctRTF);
}

bool TMailProperties::wizardShowAttachSave() const
{
    // The save and convert pages exclude each other: if both aotSave and aotConvertDocuments are
    // on, the convert page is shown.
    return wizardShowAttachments() && FAttach.Contains(aotSave) && !wizardShowAttachConvert();
}

bool TMailProperties::wizardShowAttachConvert() const
{
    return wizardShowAttachments() && FAttach.Contains(aotConvertDocuments);
}
