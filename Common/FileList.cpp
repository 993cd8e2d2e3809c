/*
 * Keeps an ordered list of entries, each a folder index plus a name, with the folder texts held in
 * a shared table. Add splits a path and fills the table, GetFile joins the two parts again, and
 * GetPath puts the base path in front. FindBasePath and SetBasePath shorten the folder texts in
 * place, so table rows and entry positions stay put. Chains of named blocks hang off the entries
 * and are disposed of before their records go. Temporary files wait in a separate list until the
 * destructor deletes them.
 */
#include "Common/FileList.h"

#include "Common/DataList.h"
#include "Common/xFileUtil.h"
#include "Common/xHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <new>
#include <set>

namespace {

// Folders end at '/' (paths on disk) or '\' (folder paths inside an archive).
// ':' is an ordinary character of a file name here.
bool IsFolderDelimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Without a delimiter the result is -1, so left(p + 1) and mid(p + 1) give an empty folder and the
// whole text as the name. For "Inbox\Work\12" it is 10, which gives "Inbox\Work\" and "12".
int LastFolderDelimiter(const QString& s)
{
    for (int i = int(s.size()) - 1; i >= 0; --i)
        if (IsFolderDelimiter(s.at(i))) return i;
    return -1;
}

// Runs the destructor by hand because the records are built with placement new in the data list's
// storage. CustomInfo is a plain pointer that the destructor does not follow, so DisposeCustomInfo
// has to come first.
void FinaliseFileRec(void* Data)
{
    static_cast<TFileRec*>(Data)->~TFileRec();
}

} // namespace

TFileList::TFileList()
    : FList(std::make_unique<TDataList>(int(sizeof(TFileRec)), TClearDataRef(FinaliseFileRec)))
{
}

TFileList::~TFileList()
{
    // Blocks go first and files last, so whatever a disposer releases is released before the
    // temporary files are deleted.
    Clear();
    FList.reset();
    DeleteTemporaryFiles();
}

int TFileList::Count() const
{
    return FList->Count();
}

TFileRec* TFileList::Rec(int Index) const
{
    return static_cast<TFileRec*>(FList->Items(Index));
}

int TFileList::Add(const QString& FileName)
{
    const int p = LastFolderDelimiter(FileName);
    const QString folder = FileName.left(p + 1);
    int pathID;
    // FPaths keeps the folder texts as added even after a base path is cut from FPathID, so a
    // known full folder still finds its row.
    auto it = FPaths.constFind(folder);
    if (it != FPaths.constEnd()) {
        pathID = it.value();
    } else {
        pathID = int(FPathID.size());
        FPathID.append(folder);
        FPaths.insert(folder, pathID);
    }
    auto* rec = new (FList->Add()) TFileRec;
    rec->PathID = pathID;
    rec->Name = FileName.mid(p + 1);
    return Count() - 1;
}

int TFileList::AddTemp(const QString& FileName, bool bFolder)
{
    // Deletion is tied to the list and not to the entry: removing the entry later leaves the file
    // scheduled.
    FDeleted.emplace_back(FileName, bFolder);
    return Add(FileName);
}

void TFileList::DisposeCustomInfo(TFileRec* R)
{
    PCustomInfo head = R->CustomInfo;
    if (!head) return;
    R->CustomInfo = nullptr;
    // Disposer names are exact but the chain finds names ignoring case, so
    // two disposers may reach one block: it is freed once.
    std::set<void*> freed;
    for (const auto& [name, dispose] : FOnDestroyCustomInfo) {
        void* data = FindCustomInfo(head, name);
        // With disposers for "mail" and "Mail" and a single block, both lookups give the same
        // pointer; the second insert reports false and that disposer is skipped.
        if (data && dispose && freed.insert(data).second) dispose(data);
    }
    head->Destroy();
    delete head;
}

void TFileList::Delete(int Index)
{
    TFileRec* rec = Rec(Index);
    DisposeCustomInfo(rec);
    // The folder's row is kept even when no entry uses it any more, since taking it out would
    // shift the PathID of others.
    FList->Delete(Index);
}

void TFileList::Remove(const QString& FileName)
{
    const int index = IndexOF(FileName);
    if (index >= 0) Delete(index);
}

void TFileList::Clear()
{
    FBasePath.clear();
    for (void* p : *FList) DisposeCustomInfo(static_cast<TFileRec*>(p));
    FList->Clear();
    FPaths.clear();
    FPathID.clear();
}

void TFileList::Assign(const TFileList& AList)
{
    if (&AList == this) return;
    Clear();
    // The table is copied whole and in order, so the PathIDs below stay valid unchanged. Its texts
    // already lack AList's base path, which is why FBasePath must be copied too.
    FPathID = AList.FPathID;
    for (void* p : *AList.FList) {
        const auto* source = static_cast<const TFileRec*>(p);
        auto* rec = new (FList->Add()) TFileRec;
        rec->PathID = source->PathID;
        rec->Name = source->Name;
    }
    FBasePath = AList.FBasePath;
    DoChange();
}

int TFileList::IndexOF(const QString& FilePath) const
{
    if (!FBasePath.isEmpty() && !FilePath.startsWith(FBasePath)) return -1;
    const int p = LastFolderDelimiter(FilePath);
    // Stored folders lack the base path, so it is cut here as well: with base "/home/u/",
    // "/home/u/Mail/a.eml" is sought as folder "Mail/" and name "a.eml".
    const QString folder = FilePath.left(p + 1).mid(FBasePath.size());
    const QString name = FilePath.mid(p + 1);
    // Paths compare exactly: two names that differ in letter case are two files.
    for (int i = 0; i < Count(); ++i) {
        const TFileRec* rec = Rec(i);
        if (rec->Name == name && FPathID.at(rec->PathID) == folder) return i;
    }
    return -1;
}

bool TFileList::ExtensionExists(const QString& Extensions) const
{
    TWideStringHash exts;
    exts.LoadFileMask(Extensions);
    for (int i = 0; i < Count(); ++i) {
        const QString file = GetFile(i);
        const int dot = int(file.lastIndexOf(QLatin1Char('.')));
        // A dot before the last delimiter belongs to a folder: "a.b/c" has no extension.
        if (dot < 0 || LastFolderDelimiter(file) > dot) continue;
        if (exts.Exists(file.mid(dot))) return true;
    }
    return false;
}

void TFileList::Move(int IndexFrom, int IndexTo)
{
    if (IndexFrom == IndexTo || IndexFrom < 0 || IndexTo < 0 || IndexFrom >= Count() || IndexTo >= Count())
        return;
    FList->Move(IndexFrom, IndexTo);
}

void TFileList::Sort(const TFileListCompare& SortFunc)
{
    if (Count() <= 1) return;
    // Quicksort over positions; entries are exchanged, never copied, and the
    // pivot position follows the pivot entry.
    std::function<void(int, int)> quickSort = [&](int L, int R) {
        int I;
        do {
            I = L;
            int J = R;
            // P is a position because SortFunc compares positions. For b, c, a the pivot c is at
            // 1; exchanging 1 and 2 gives b, a, c, so P must become 2 or later comparisons would
            // use a.
            int P = (L + R) / 2;
            do {
                while (I < R && SortFunc(*this, I, P) < 0) ++I;
                while (J > L && SortFunc(*this, J, P) > 0) --J;
                if (I <= J) {
                    if (I != J) {
                        FList->Exchange(I, J);
                        if (P == I)
                            P = J;
                        else if (P == J)
                            P = I;
                    }
                    ++I;
                    --J;
                }
            } while (I <= J);
            // Recursion takes the left part; the outer loop goes on with the right part from I.
            if (L < J) quickSort(L, J);
            L = I;
        } while (I < R);
    };
    quickSort(0, Count() - 1);
}

QStringList TFileList::GetStringList() const
{
    QStringList list;
    list.reserve(Count());
    for (int i = 0; i < Count(); ++i) list.append(GetFile(i));
    return list;
}

void TFileList::FindBasePath()
{
    // Rows left behind by deleted entries still count here and can make the base shorter.
    if (!FBasePath.isEmpty() || FPathID.isEmpty()) return;
    QString base = FPathID.first();
    for (int i = 1; i < FPathID.size() && !base.isEmpty(); ++i) {
        const QString& folder = FPathID.at(i);
        const int n = int(std::min(base.size(), folder.size()));
        int k = 0;
        // Exact comparison: /home/u/Mail/ and /home/u/MAIL/ are two folders.
        while (k < n && base.at(k) == folder.at(k)) ++k;
        bool cut = false;
        if (k < n) {
            base.truncate(k);
            cut = true;
        } else if (folder.size() < base.size()) {
            base.truncate(folder.size());
            cut = true;
        }
        // The match can stop inside a folder name: "/home/u/Mail/" and "/home/u/Music/" share
        // "/home/u/M", which is chopped back to "/home/u/".
        if (cut)
            while (!base.isEmpty() && !IsFolderDelimiter(base.back())) base.chop(1);
    }
    if (!base.isEmpty()) {
        FBasePath = base;
        for (QString& folder : FPathID) folder.remove(0, base.size());
    }
    DoChange();
}

void TFileList::RemoveBasePath()
{
    if (!FBasePath.isEmpty())
        for (QString& folder : FPathID) folder.prepend(FBasePath);
    FBasePath.clear();
}

void TFileList::SetBasePath(const QString& Value)
{
    // The old base goes back first, so that the new one is cut from full folder texts.
    RemoveBasePath();
    FBasePath = IncludeDelimiter(Value);
    // The cut goes by length without comparing, so the folders must all start with the base path.
    for (QString& folder : FPathID) folder.remove(0, FBasePath.size());
    DoChange();
}

QString TFileList::GetFile(int Index) const
{
    const TFileRec* rec = Rec(Index);
    return FPathID.at(rec->PathID) + rec->Name;
}

// Value must hold no folder delimiter: IndexOF splits at the last one and would not find such a
// name.
void TFileList::SetFile(int Index, const QString& Value)
{
    Rec(Index)->Name = Value;
}

QString TFileList::GetPath(int Index) const
{
    return FBasePath + GetFile(Index);
}

PCustomInfo TFileList::GetCustomInfo(int Index)
{
    TFileRec* rec = Rec(Index);
    if (!rec->CustomInfo) rec->CustomInfo = TCustomInfo::Create(QString(), nullptr);
    return rec->CustomInfo;
}

// Even a lookup creates the chain head of an entry that has none, so this cannot be const.
void* TFileList::GetInfo(int Index, const QString& Name)
{
    return FindCustomInfo(GetCustomInfo(Index), Name);
}

void TFileList::SetInfo(int Index, const QString& Name, void* Data)
{
    GetCustomInfo(Index)->Add(Name, Data);
}

TDestroyCustomInfoRef TFileList::GetOnDestroyCustomInfo(const QString& Name) const
{
    auto it = FOnDestroyCustomInfo.find(Name);
    return it == FOnDestroyCustomInfo.end() ? TDestroyCustomInfoRef() : it->second;
}

void TFileList::SetOnDestroyCustomInfo(const QString& Name, const TDestroyCustomInfoRef& Value)
{
    if (Value)
        FOnDestroyCustomInfo[Name] = Value;
    else
        FOnDestroyCustomInfo.erase(Name);
}

// Reached from Assign, FindBasePath and SetBasePath; Add, Delete, Move, Sort and Clear do not
// notify.
void TFileList::DoChange()
{
    if (FOnChange) FOnChange(this);
}

void TFileList::DeleteTemporaryFiles()
{
    if (FDeleted.empty()) return;
    // Folders that are never removed wholesale, whatever a temporary file's
    // flag asks: the file system root, the shared and the process's own
    // temporary folders, home.
    const QString tempRoot = QDir::cleanPath(QDir::tempPath());
    const QString processTemp = QDir::cleanPath(GetTempFolder());
    const QString home = QDir::cleanPath(QDir::homePath());
    for (const auto& [file, wholeFolder] : FDeleted) {
        // Caught per entry, so one failure does not keep the remaining files from being deleted
        // and nothing is thrown out of the destructor.
        try {
            if (file.isEmpty()) continue;
            if (wholeFolder) {
                const QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
                if (folder == QLatin1String("/") || folder == tempRoot || folder == processTemp ||
                    folder == home) {
                    QFile::remove(file);
                    continue;
                }
                DeleteFolder(folder, true, true);
            } else {
                QFile::remove(file);
            }
        } catch (...) {
            // Leftover temporary files are not worth failing for.
        }
    }
    FDeleted.clear();
}
