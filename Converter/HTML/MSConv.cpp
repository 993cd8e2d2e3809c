/*
 * Converts documents to RTF and RTF to Word formats by handing files to the office program.
 * TMSConverters picks a TMSConverter from its import or export list, by class name or by
 * extension, and that converter does the work through a temporary RTF file, since the office
 * program works on files while callers pass streams. A process-wide flag admits one conversion at
 * a time, although each thread has its own converter lists. Office failures reach the caller as
 * EMSConverterException.
 */
#include "Converter/HTML/MSConv.h"

#include "Common/xFileUtil.h"
#include "Converter/HTML/TextBytes.h"
#include "Platform/Office/OfficeFiles.h"
#include "Platform/Office/OfficeHtml.h"
#include "Platform/Office/OfficeSession.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <atomic>

namespace {

// One row of the converter tables. Extensions are lower case and separated by blanks, as the
// searches split or compare them. Format is the output format that ConvertFromRTF asks for; an
// import always produces RTF.
struct TConverterDef {
    const char* Extensions;
    const char* Name;
    const char* ConvClass;
    TOfficeFormat Format;
};

// Keep "html" before "xhtml" and "shtml": Filter drops an extension whose text with ";" already
// occurs in the list, and "html;" is the end of "xhtml;".
const TConverterDef kImport[] = {
    {"htm html xhtml shtml", "HTML Document", "HTML", TOfficeFormat::RTF},
    {"doc docx", "Word Document", "MSWord", TOfficeFormat::RTF},
};
const TConverterDef kExport[] = {
    {"doc", "Word 97-2003 Document", "MSWord8", TOfficeFormat::DOC},
    {"docx", "Word Document", "MSWordDocx", TOfficeFormat::DOCX},
};

// The one conversion of the process.
std::atomic<bool> Running{false};

// Holds the process's conversion slot for the life of the object, so it is released on every way
// out, exceptions included.
class TRunningConversion {
public:
    TRunningConversion()
    {
        // The exchange tests and sets in one step, so of two threads only one gets the slot. When
        // this throws, the destructor doesn't run and the flag of the running conversion stays
        // set.
        if (Running.exchange(true)) throw EMSConverterException(msceBusy);
    }
    ~TRunningConversion() { Running = false; }
};

void Progress(const TConvertingEvent& ProgressProc, TMSConverter* Converter, int Percent)
{
    if (ProgressProc) ProgressProc(Converter, Percent);
}

// Runs an office conversion, its failures as converter errors.
template <typename F> void ThroughOffice(F&& Work)
{
    if (!TOfficeSession::Available())
        throw EMSConverterException(msceCanNotLoad, QStringLiteral("The office program is not installed"));
    try {
        Work();
    } catch (const EOfficeError& E) {
        // Only EOfficeError is translated; an EMSConverterException raised inside Work passes
        // through with its own code.
        throw EMSConverterException(msceConversionFailed, E.Message());
    }
}

} // namespace

EMSConverterException::EMSConverterException(quint32 Code, const QString& FetchError)
    : Exception(FetchError.isEmpty() ? QStringLiteral("Converter error %1").arg(Code) : FetchError), FCode(Code)
{
}

TMSConverter::TMSConverter(TMSConverterList* AOwner) : FOwner(AOwner) {}

bool TMSConverter::IsFormatCorrect(const QString& FileName) const
{
    return QFile::exists(FileName);
}

void TMSConverter::ConvertToRTF(const QString& FileName, QIODevice& Stream, const TConvertingEvent& ProgressProc)
{
    // Taken first and released last, after the temporary file is gone. ProgressProc runs while it
    // is held, so a conversion started from there raises msceBusy.
    TRunningConversion Slot;
    Progress(ProgressProc, this, 0);
    const QString Temp = GetTempFileNameEx(QStringLiteral("rtf"));
    auto Remove = qScopeGuard([&] { QFile::remove(Temp); });
    ThroughOffice([&] {
        if (FIsHTML) {
            // Pictures only from the document's own folder; nothing else is read.
            const QByteArray Bytes = ReadFileBytes(FileName, 0);
            // No bytes can mean an empty file, which is converted, or a missing one, which is an
            // error.
            if (Bytes.isEmpty() && !QFile::exists(FileName))
                throw EMSConverterException(msceConversionFailed, QStringLiteral("File not found: \"%1\"").arg(FileName));
            ConvertHtmlThroughOffice(DecodeTextBytes(Bytes), FolderPictures(ExtractPathEx(FileName)), Temp,
                                     TOfficeFormat::RTF, nullptr);
        } else {
            TOfficeSession::Instance().Convert(FileName, TOfficeInput::Detect, Temp, TOfficeFormat::RTF);
        }
    });
    // Declared after Remove, so the file is closed before it is deleted.
    QFile F(Temp);
    const QByteArray Rtf = F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    // A stream that takes fewer bytes than given is a failure too, so the caller never gets a
    // shortened RTF without an error.
    if (!F.isOpen() || Stream.write(Rtf) != Rtf.size())
        throw EMSConverterException(msceConversionFailed, QStringLiteral("The RTF could not be written"));
    Progress(ProgressProc, this, 100);
}

void TMSConverter::ConvertFromRTF(const QString& FileName, QIODevice& Stream, const TConvertingEvent& ProgressProc)
{
    TRunningConversion Slot;
    Progress(ProgressProc, this, 0);
    const QString Temp = GetTempFileNameEx(QStringLiteral("rtf"));
    auto Remove = qScopeGuard([&] { QFile::remove(Temp); });
    // A copy cut short by a full disk would be converted as it is.
    WriteOfficeFile(Temp, Stream.readAll());
    // The converter's format decides what is written, not the name: class "MSWord8" with "a.docx"
    // writes DOC content under that name.
    ThroughOffice([&] { TOfficeSession::Instance().Convert(Temp, TOfficeInput::RTF, FileName, FFormat); });
    Progress(ProgressProc, this, 100);
}

TMSConverterList::TMSConverterList(bool Import)
{
    // Empty when the program isn't on the search path. The list is filled all the same; whether
    // the office program is available is asked only when a conversion runs.
    const QString Office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    auto Add = [&](const TConverterDef& D) {
        auto C = std::make_unique<TMSConverter>(this);
        C->FExtensions = QString::fromLatin1(D.Extensions);
        C->FName = QString::fromLatin1(D.Name);
        C->FPath = Office;
        C->FConvClass = QString::fromLatin1(D.ConvClass);
        C->FIsHTML = C->FConvClass == QLatin1String("HTML");
        C->FFormat = D.Format;
        QStringList Masks;
        // "doc docx" becomes "*.doc;*.docx".
        for (const QString& E : C->FExtensions.split(u' ', Qt::SkipEmptyParts)) Masks << QStringLiteral("*.") + E;
        C->FFilter = Masks.join(u';');
        FList.push_back(std::move(C));
    };
    if (Import)
        for (const auto& D : kImport) Add(D);
    else
        for (const auto& D : kExport) Add(D);
}

const QString& TMSConverterList::Filter()
{
    // Built on the first call and kept. The import list gives "htm;html;xhtml;shtml;doc;docx;".
    if (FFilter.isEmpty())
        for (const auto& C : FList)
            for (const QString& W : C->Extensions().split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts))
                if (!W.startsWith(u'*') && !FFilter.contains(W + u';')) FFilter += W + u';';
    return FFilter;
}

TMSConverter* TMSConverterList::Find(const QString& FileName) const
{
    const QString Ext = ExtractFileExtNoDot(FileName);
    if (Ext.isEmpty()) return nullptr;
    // A missing HTML file still finds its converter, and ConvertToRTF then reports it as not
    // found. A missing Word file finds none, which the caller sees as msceNoConverter.
    for (const auto& C : FList)
        if (C->Extensions().toLower().contains(Ext) && (C->FIsHTML || C->IsFormatCorrect(FileName))) return C.get();
    return nullptr;
}

TMSConverter* TMSConverterList::FindConvClass(const QString& ConvClass) const
{
    for (const auto& C : FList)
        if (C->ConvClass().compare(ConvClass, Qt::CaseInsensitive) == 0) return C.get();
    return nullptr;
}

TMSConverterList& TMSConverters::ImportConverters()
{
    if (!FImportConverters) FImportConverters = std::make_unique<TMSConverterList>(true);
    return *FImportConverters;
}

TMSConverterList& TMSConverters::ExportConverters()
{
    if (!FExportConverters) FExportConverters = std::make_unique<TMSConverterList>(false);
    return *FExportConverters;
}

void TMSConverters::ConvertToRTF(const QString& FileName, QIODevice& Stream, const QString& ConvClass,
                                 const TConvertingEvent& ProgressProc)
{
    // An unknown class name is an error; it doesn't fall back to the extension.
    TMSConverter* C = ConvClass.isEmpty() ? ImportConverters().Find(FileName) : ImportConverters().FindConvClass(ConvClass);
    if (!C) throw EMSConverterException(msceNoConverter);
    C->ConvertToRTF(FileName, Stream, ProgressProc);
}

void TMSConverters::ConvertFromRTF(const QString& FileName, QIODevice& Stream, const QString& ConvClass,
                                   const TConvertingEvent& ProgressProc)
{
    // The export converter is chosen by the name to write: the file need not exist.
    TMSConverter* C = nullptr;
    if (!ConvClass.isEmpty()) C = ExportConverters().FindConvClass(ConvClass);
    else
        for (const auto& E : ExportConverters().List())
            if (E->Extensions().split(u' ').contains(ExtractFileExtNoDot(FileName))) C = E.get();
    if (!C) throw EMSConverterException(msceNoConverter);
    C->ConvertFromRTF(FileName, Stream, ProgressProc);
}

TMSConverters& ThreadMSConverters()
{
    // Separate lists per thread mean that filling them on first use needs no lock; only the
    // Running flag is shared between threads.
    thread_local std::unique_ptr<TMSConverters> Converters;
    if (!Converters) Converters = std::make_unique<TMSConverters>();
    return *Converters;
}
