/*
 * Lists folders and paths and hands folders and accepted files to a client, which may call back
 * into the same enumerator to go deeper. Lists and dropped data are reduced to single paths in
 * EnumPath, which either starts the folder loop or reports one file. Nested calls share the
 * visited-folder set, the abort flag, the current record and the level counter, so a client should
 * read the current record before it recurses.
 */
#include "Converter/Core/FileEnum.h"

#include "Common/xFileUtil.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

TFileEnum::TFileEnum(std::shared_ptr<IFileEnumClient> Client)
    : FClient(std::move(Client))
{
    if (auto* C2 = dynamic_cast<IFileEnumClient2*>(FClient.get())) C2->SetFileEnum(this);
}

TFileEnum::~TFileEnum()
{
    // The client may outlive this object or already serve another enumerator, so the back pointer
    // is cleared only if it still points here.
    if (auto* C2 = dynamic_cast<IFileEnumClient2*>(FClient.get()))
        if (C2->GetFileEnum() == this) C2->SetFileEnum(nullptr);
}

bool TFileEnum::Accept(const QString& Path, const QString& FilterPath)
{
    bool Accepted = !FFilter || FFilter->IsValidFile(FilterPath);
    // The event runs after the filter and has the last word, for rejected files too.
    if (FOnFilterItem) FOnFilterItem(FilterPath, Accepted);
    return Accepted;
}

namespace {

TSearchRec MakeSearchRec(const QFileInfo& Info)
{
    TSearchRec R;
    R.Name = Info.fileName();
    R.IsDirectory = Info.isDir();
    R.Size = Info.isDir() ? 0 : Info.size();
    R.Time = Info.exists() ? DateTimeUtil::FromQDateTime(Info.lastModified()) : 0;
    return R;
}

} // namespace

void TFileEnum::EnumFiles(const QString& Folder)
{
    FAbort = false;
    struct stat St;
    const QByteArray Native = QFile::encodeName(Folder);
    // Without a successful stat there is no key, and the folder is read unchecked.
    if (::stat(Native.constData(), &St) == 0) {
        const std::pair<quint64, quint64> Key{quint64(St.st_dev), quint64(St.st_ino)};
        if (FFolderHash.contains(Key)) return;
        FFolderHash.insert(Key);
    }
    if (FOnProgress) {
        bool Cancel = false;
        FOnProgress(Folder, Cancel);
        if (Cancel) {
            FCanceled = true;
            return;
        }
    }
    ++FCurrentRecurseLevel;
    // Undone on every way out, errors of the client included.
    struct Leave {
        TFileEnum& E;
        ~Leave()
        {
            E.FSearchRec.reset();
            --E.FCurrentRecurseLevel;
        }
    } Guard{*this};
    const QString Base = IncludeTrailingDelimiter(Folder);
    QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (It.hasNext()) {
        It.next();
        const QFileInfo Info = It.fileInfo();
        QString Path = Base + Info.fileName();
        QString FilterPath = Path;
        const bool IsFolder = Info.isDir();
        // A linked folder is reported under its real path. A linked file keeps its own path and
        // only the filter sees the target, so a link "mail" to "box.olm" passes an olm filter and
        // is reported as "mail".
        if (Info.isSymLink() && FFlags.Contains(feResolveShortcuts)) {
            const QString Target = Info.canonicalFilePath();
            if (!Target.isEmpty()) {
                if (IsFolder) Path = Target;
                else FilterPath = Target;
            }
        }
        FSearchRec = MakeSearchRec(Info);
        if (IsFolder) FClient->AddFolder(*this, IncludeTrailingDelimiter(Path));
        else if (Accept(Path, FilterPath)) FClient->AddFile(*this, Path);
        // The flag is not cleared on leaving, so an abort in a nested folder also ends the loops
        // around it, unless the client starts another folder first.
        if (FAbort) break;
    }
}

void TFileEnum::EnumPath(const QString& APath)
{
    FCurrentRecurseLevel = 0;
    QString Path = APath;
    QFileInfo Info(Path);
    // A path given outright is resolved whatever the flags say, and a linked file is then reported
    // under its target's path.
    if (Info.isSymLink()) {
        const QString Target = Info.canonicalFilePath();
        if (!Target.isEmpty()) {
            Path = Target;
            Info = QFileInfo(Path);
        }
    }
    if (Info.isDir()) {
        EnumFiles(IncludeTrailingDelimiter(Path));
        return;
    }
    if (!Accept(Path, Path) || !Info.exists()) return;
    FSearchRec = MakeSearchRec(Info);
    struct Clear {
        TFileEnum& E;
        ~Clear() { E.FSearchRec.reset(); }
    } Guard{*this};
    FClient->AddFile(*this, Path);
}

void TFileEnum::EnumFiles(const QStringList& Files)
{
    FAbort = false;
    for (const QString& F : Files) {
        EnumPath(F);
        if (FAbort) break;
    }
}

void TFileEnum::EnumFiles(const QMimeData& DataObject)
{
    if (!DataObject.hasUrls()) return;
    QStringList Files;
    for (const QUrl& U : DataObject.urls())
        if (U.isLocalFile()) Files << U.toLocalFile();
    EnumFiles(Files);
}

IFileEnumPtr CreateFileEnum(const std::shared_ptr<IFileEnumClient>& Client, TFileFilter* Filter)
{
    auto E = std::make_shared<TFileEnum>(Client);
    E->SetFilter(Filter);
    return E;
}

bool EnumFilesByFilter(const QString& Path, const TEnumProc& Proc, TFileFilter* Filter)
{
    IFileEnumPtr E = CreateFileEnum(std::make_shared<TEnumListClient>(Proc), Filter);
    E->EnumFiles(Path);
    return !E->Canceled();
}

bool EnumFilesByExt(const QString& Path, const TEnumProc& Proc, const QString& Ext)
{
    std::unique_ptr<TFileFilter> Filter;
    if (!Ext.isEmpty()) Filter = std::make_unique<TFileFilter>(Ext);
    return EnumFilesByFilter(Path, Proc, Filter.get());
}
