/*
 * Hands Word and RTF conversions to the office program and settles beforehand what it reads and
 * which format it writes. ConvertRTFToDocx checks how the file starts, then calls
 * ConvertRTFFileToDocx with one name for source and result. WordConvertFile turns a standard
 * exception into false, while the RTF and merge functions let it through to their caller.
 */
#include "Converter/HTML/WordConvert.h"

#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/HTML/TextBytes.h"
#include "Platform/Office/OfficeFiles.h"
#include "Platform/Office/OfficeHtml.h"
#include "Platform/Office/OfficeSession.h"

#include <QScopeGuard>

namespace {

void ConvertThroughOffice(const QString& Source, const QString& Dest)
{
    const TOfficeFormat Format = IsFileExt(Dest, QStringLiteral("docx")) ? TOfficeFormat::DOCX : TOfficeFormat::DOC;
    // HTML is decoded here and goes with its own folder as the place for pictures; for other files
    // the session detects the type.
    if (IsFileExtIn(Source, {QStringLiteral("htm"), QStringLiteral("html")}))
        ConvertHtmlThroughOffice(DecodeTextBytes(ReadFileBytes(Source, 0)), FolderPictures(ExtractPathEx(Source)), Dest,
                                 Format, nullptr);
    else
        TOfficeSession::Instance().Convert(Source, TOfficeInput::Detect, Dest, Format);
}

} // namespace

bool WordConvertFile(const QString& Source, const QString& Dest)
{
    if (IsFileExt(Dest, QStringLiteral("xhtml"))) return false;
    try {
        ConvertThroughOffice(Source, Dest);
    } catch (const std::exception&) {
        return false;
    }
    return FileOrFolderExists(Dest);
}

void ConvertRTFToDocx(const QString& FileName, bool RemoveFormFeeds, bool UseWord)
{
    const QByteArray Head = ReadFileBytes(FileName, 6);
    // Lower-casing lets "{\RTF1" count as well. Anything else, a shorter file included, returns
    // without a change or an error.
    if (Head.size() < 3 || Head.toLower() != "{\\rtf1") return;
    // The result replaces the RTF only when complete.
    ConvertRTFFileToDocx(FileName, FileName, RemoveFormFeeds);
}

void ConvertRTFFileToDocx(const QString& Rtf, const QString& Dest, bool RemoveFormFeeds)
{
    QString Temp;
    // Set up before Temp has a name and capturing it by reference, so the copy is removed on
    // return and also when writing or converting throws.
    const auto RemoveTemp = qScopeGuard([&] {
        if (!Temp.isEmpty()) QFile::remove(Temp);
    });
    if (RemoveFormFeeds) {
        QByteArray Text = ReadFileBytes(Rtf, 0);
        if (Text.contains('\f')) {
            // The office program reads a copy without them; the file itself
            // stays as it is.
            Temp = GetTempFileNameEx(QStringLiteral("rtf"));
            WriteOfficeFile(Temp, Text.replace('\f', QByteArray()));
        }
    }
    // Temp stays empty unless form feeds were found, so a file without them is read directly.
    TOfficeSession::Instance().Convert(Temp.isEmpty() ? Rtf : Temp, TOfficeInput::RTF, Dest, TOfficeFormat::DOCX);
}

void MergeRTFFiles(const QStringList& Files, const QString& Dest, TFileList* FileList, bool TOC, bool NewPageEach,
                   bool AsDocx)
{
    QStringList Headings;
    if (FileList)
        for (int i = 0; i < FileList->Count(); ++i) Headings << FileList->GetFile(i);
    // An empty Base means that there is no earlier document to keep in front.
    const QString Base = FileOrFolderExists(Dest) ? Dest : QString();
    TOfficeSession::Instance().Merge(Files, Headings, Base, Dest, AsDocx ? TOfficeFormat::DOCX : TOfficeFormat::RTF,
                                     TOC, NewPageEach);
}

bool IsZipPackage(const QString& FileName)
{
    // A file shorter than four bytes yields a shorter array, which compares unequal.
    return ReadFileBytes(FileName, 4) == QByteArray("PK\x03\x04", 4);
}
