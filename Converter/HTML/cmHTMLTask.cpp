/*
 * Brings different kinds of source to one HTML file and passes it to PrepareHTML and then
 * ConvertHTML. Convert follows a shortcut to its target, downloads a web address, and expands or
 * recodes MHT, HTMLZ, VMSG and unmarked UTF-16 files into temporary ones, which it removes
 * afterwards. On the way it sets FURLRoot, which ResolveURL and IsInsideSourceFolder read, so both
 * answer for the source converted last.
 */
#include "Converter/HTML/cmHTMLTask.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/MHTFile.h"
#include "Converter/HTML/TextBytes.h"
#include "Converter/HTML/URLFile.h"
#include "Converter/HTML/VMsg.h"
#include "Platform/Zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace {

// A zipped book holds a handful of pages and pictures; these only stop
// archives that would fill the disk.
constexpr int kMaxHTMLZItems = 10000;
// 1 shifted left by 30 is 1,073,741,824 bytes, or 1 GiB. It bounds the sum of all unpacked items,
// not a single one.
constexpr quint64 kMaxHTMLZBytes = quint64(1) << 30;

void WriteFile(const QString& FileName, const QByteArray& Data)
{
    // WriteWholeFile reports a failure as text; raising it here lets the handler in Convert clean
    // up.
    if (const QString Error = WriteWholeFile(FileName, Data); !Error.isEmpty()) throw EFCreateError(Error);
}

// An item's path below the extraction folder: empty, "." and ".." parts
// never reach the disk (an item with ".." is left out).
QString SafeItemPath(const QString& Name)
{
    QStringList Parts;
    // Backslashes count as separators too, and skipping empty parts drops a leading slash, so the
    // result is relative: "\a\.\b.png" gives "a/b.png".
    for (const QString& P : QString(Name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (P == QLatin1String("..")) return QString();
        if (P != QLatin1String(".")) Parts << P;
    }
    return Parts.join(u'/');
}

} // namespace

TCustomHTMLTask::TCustomHTMLTask(TCustomProperties* Properties) : TCustomTask(Properties) {}

THTMLConvertProperties* TCustomHTMLTask::HTMLProperties() const
{
    auto* P = dynamic_cast<THTMLConvertProperties*>(FProperties);
    if (!P) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return P;
}

TConvertResult TCustomHTMLTask::Convert(const QString& Source, const QString& Dest, PCustomInfo)
{
    QString Working = Source;
    QString Headers;
    if (IsFileExt(Source, QStringLiteral("url"))) {
        Working = ReadURLFile(Source);
        if (Working.isEmpty()) {
            FProperties->AddLog(liWarning, Source, QStringLiteral("Can not find URL"));
            return crSkip;
        }
        // A shortcut may point to a file on disk. Its file address becomes a plain path here, so
        // that it is opened as a file and not downloaded.
        const QUrl U(Working);
        if (U.isLocalFile()) Working = U.toLocalFile();
    }
    if (IsURL(Working)) {
        QString File;
        const int Timeout = HTMLProperties()->Timeout();
        // A timeout of 0 or less in the options is replaced by 10000. Headers is filled for
        // PrepareHTML and stays empty for sources that are not downloaded.
        DownloadURL(Working, QStringLiteral("html"), File, Headers, Timeout > 0 ? Timeout : 10000);
        // References are relative to the page's folder, on its host and port.
        const QUrl U(Working);
        // A page at "/a/b.html?x=1" leaves "/a/" as the path of the root. The user name and
        // password are cut too, so they don't get into the addresses that ResolveURL builds.
        FURLRoot = U.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveFilename)
                       .toString(QUrl::FullyEncoded);
        Working = File;
    } else {
        FURLRoot = ExtractPathEx(Source);
    }

    QString Temp;       // a temporary file made here
    QString TempFolder; // or a temporary folder
    QString Prepared = Working;
    try {
        // With an empty name there is nothing to unpack or recode, and it goes on to PrepareHTML
        // as it is.
        if (!Working.isEmpty()) {
            const QString Ext = ExtractFileExtNoDot(Working);
            if (Ext == QLatin1String("mht") || Ext == QLatin1String("mhtml")) {
                QFile F(Working);
                if (!F.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Working, F.errorString()));
                QByteArray Page;
                ExpandMHT(&F, Page, EnlargeImages());
                Temp = GetUniqueNameByPattern(GetTempFolder() + QStringLiteral("mht???.html"));
                WriteFile(Temp, Page);
            } else if (Ext == QLatin1String("htmlz")) {
                Temp = UnpackHTMLZ(Working);
                // From here on the folder is what has to be removed. Clearing Temp leaves the page
                // to the folder's removal and keeps Prepared from being set a second time.
                TempFolder = ExtractPathEx(Temp);
                Temp.clear();
                Prepared = TempFolder + QStringLiteral("index.html");
                // Pictures and styles were unpacked next to the page, so references must resolve
                // in the new folder and not beside the archive.
                FURLRoot = TempFolder;
            } else if (Ext == QLatin1String("vmsg")) {
                Temp = GetUniqueNameByPattern(GetTempFolder() + QStringLiteral("vmsg???.html"));
                VMsgToHTML(Working, Temp);
                FURLRoot = GetTempFolder();
            } else if (IsUnicodeFile(Working)) {
                // Whatever the engine: read as UTF-8 it would be garbage.
                Temp = GetTempFileNameEx(QStringLiteral(".html"));
                ConvertToUTF8(Working, Temp);
            }
            if (!Temp.isEmpty()) Prepared = Temp;
        }
        PrepareHTML(Prepared, Headers);
        const TConvertResult Result = ConvertHTML(Prepared, Dest);
        if (!TempFolder.isEmpty()) DeleteFolder(TempFolder, true, true);
        if (!Temp.isEmpty()) QFile::remove(Temp);
        return Result;
    } catch (...) {
        // The same clean-up as after success, needed here because an exception skips those lines.
        // The error then goes on to the caller.
        if (!TempFolder.isEmpty()) DeleteFolder(TempFolder, true, true);
        if (!Temp.isEmpty()) QFile::remove(Temp);
        throw;
    }
}

// Makes a reference absolute against FURLRoot; without a root it comes back unchanged. With the
// root "/docs/", the reference "img\p.png" gives "/docs/img/p.png", or the file address of it when
// KeepURL is set.
QString TCustomHTMLTask::ResolveURL(const QString& URL, bool KeepURL) const
{
    if (FURLRoot.isEmpty()) return URL;
    const QUrl Root(FURLRoot);
    // A Windows drive such as "C:" parses as a scheme of one letter, so only a longer scheme makes
    // the root an address.
    const bool RootIsAddress = !Root.scheme().isEmpty() && Root.scheme().size() > 1;
    // The closing slash matters: resolved against "/a/b", "x.png" would become "/a/x.png", as the
    // last part counts as a file name; against "/a/b/" it stays in that folder.
    const QUrl Base = RootIsAddress ? QUrl(FURLRoot.endsWith(u'/') ? FURLRoot : FURLRoot + u'/')
                                    : QUrl::fromLocalFile(IncludeTrailingDelimiter(FURLRoot));
    const QUrl Ref = RootIsAddress ? QUrl(URL) : QUrl(QString(URL).replace(u'\\', u'/'));
    const QUrl Resolved = Base.resolved(Ref);
    if (!KeepURL && Resolved.isLocalFile()) return Resolved.toLocalFile();
    return Resolved.toString(KeepURL ? QUrl::FullyEncoded : QUrl::PrettyDecoded);
}

bool TCustomHTMLTask::IsInsideSourceFolder(const QString& Path) const
{
    if (FURLRoot.isEmpty() || IsURL(FURLRoot) || !QFileInfo(FURLRoot).isDir()) return false;
    // Canonical paths have links and ".." parts resolved, so a path can't merely look as if it
    // were inside. They are empty for a file that does not exist, which therefore counts as
    // outside.
    const QString Root = QFileInfo(FURLRoot).canonicalFilePath();
    const QString File = QFileInfo(Path).canonicalFilePath();
    // The delimiter after the root keeps "/docs2/x.png" from passing as a file in "/docs".
    return !Root.isEmpty() && !File.isEmpty() && File.startsWith(IncludeTrailingDelimiter(Root));
}

bool TCustomHTMLTask::IsUnicodeFile(const QString& FileName)
{
    const QFileInfo Info(FileName);
    if (!Info.isFile()) return false;
    // Two bytes are enough for the test, while the length comes from the file itself.
    return IsBomlessUtf16(ReadFileBytes(FileName, 2), Info.size());
}

void TCustomHTMLTask::ConvertToUTF8(const QString& Source, const QString& Dest)
{
    QFile F(Source);
    if (!F.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Source, F.errorString()));
    // The encoding is fixed because IsUnicodeFile has already recognized it; call this only for
    // files that passed that test.
    QStringDecoder Decoder(QStringConverter::Utf16LE);
    WriteFile(Dest, QString(Decoder.decode(F.readAll())).toUtf8());
}

QString TCustomHTMLTask::UnpackHTMLZ(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, F.errorString()));
    const qint64 Size = F.size();
    // The archive reads straight from the mapped file, so F has to outlive Zip; being declared
    // first, it is destroyed last. An empty file is not mapped and ends in the error below.
    const uchar* Data = Size > 0 ? F.map(0, Size) : nullptr;
    if (!Data) throw EFOpenError(QStringLiteral("Cannot read file \"%1\"").arg(FileName));
    const TZipArchive Zip(Data, Size, FileName);
    if (Zip.Count() > kMaxHTMLZItems) throw ECanNotConvert(QStringLiteral("Too many items in archive ") + FileName);
    quint64 Total = 0;
    // The sizes stated in the entries are added up first, so an archive over the limit is refused
    // before anything is written.
    for (int i = 0; i < Zip.Count(); ++i) Total += Zip.Entry(i).UncompressedSize;
    if (Total > kMaxHTMLZBytes) throw ECanNotConvert(QStringLiteral("The archive is too large to unpack: ") + FileName);

    // If an item fails, the folder is deleted again before the error goes on. After success it is
    // left to Convert, which derives it from the returned path and deletes it once the conversion
    // is over.
    const QString Folder = IncludeTrailingDelimiter(GetNewTempFolderName());
    try {
        for (int i = 0; i < Zip.Count(); ++i) {
            const TZipEntry& E = Zip.Entry(i);
            const QString Path = SafeItemPath(Zip.EntryName(i));
            if (Path.isEmpty()) continue;
            const QString Target = Folder + Path;
            if (E.IsDirectory) {
                QDir().mkpath(Target);
                continue;
            }
            // An archive may hold "img/p.png" without an entry for "img", so the folder is made
            // for each file.
            QDir().mkpath(ExtractPathEx(Target));
            TOutputFile Out(Target);
            if (!Out.Open(false, true))
                throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, Out.errorString()));
            Zip.ExtractItem(i, &Out);
            if (!Out.Commit()) throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(Target, Out.errorString()));
        }
    } catch (...) {
        DeleteFolder(Folder, true, true);
        throw;
    }
    return Folder + QStringLiteral("index.html");
}
