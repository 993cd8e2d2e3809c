/*
 * Reads an archive as a tree of folders whose items are loaded on demand. TOLMFile opens the zip,
 * builds the tree from its directory entries, then surveys the files to add folders without an
 * entry and to index the files by directory. Mail folders make one request per file from that
 * index, while contact and calendar folders find their items as byte positions in one XML file.
 * Each folder guards its items with a recursive lock, and the archive guards its damage list and
 * directory index with locks of their own. Folders use the zip throughout, so it must outlive
 * them.
 */
#include "Converter/Mail/OLM/OLMMsg.h"

#include "Common/xToken.h"
#include "Converter/Mail/OLM/mFilePointer.h"
#include "Converter/Mail/OLM/xSearch.h"

#include <QBuffer>
#include <QSet>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {

const QString kMessages = QStringLiteral("com.microsoft.__Messages");
const QString kAttachments = QStringLiteral("com.microsoft.__Attachments");

enum class TFolderClass { Plain, Mail, Contact, Calendar };

TFolderClass FolderClassForPath(TOLMFile* Owner, const QString& Path)
{
    // The backslashes on both sides make this true only below the messages folder, not for that
    // folder itself. It is tested first, so a directory there stays a mail folder even if it holds
    // a Contacts.xml.
    if (Path.contains(QLatin1Char('\\') + kMessages + QLatin1Char('\\'))) return TFolderClass::Mail;
    if (Owner->Zip()->FindFile(Path + QStringLiteral("\\Contacts.xml")) >= 0) return TFolderClass::Contact;
    if (Owner->Zip()->FindFile(Path + QStringLiteral("\\Calendar.xml")) >= 0) return TFolderClass::Calendar;
    return TFolderClass::Plain;
}

std::unique_ptr<TOLMFolder> CreateFolder(TFolderClass Class, TOLMFile* Owner, TOLMFolder* Parent, const QString& Path)
{
    switch (Class) {
    case TFolderClass::Mail: return std::make_unique<OLMMsg::TOLMMailFolder>(Owner, Parent, Path);
    case TFolderClass::Contact: return std::make_unique<TOLMContactFolder>(Owner, Parent, Path);
    case TFolderClass::Calendar: return std::make_unique<TOLMCalendarFolder>(Owner, Parent, Path);
    case TFolderClass::Plain: break;
    }
    return std::make_unique<TOLMFolder>(Owner, Parent, Path);
}

QString ListIndexError(int Idx)
{
    return QStringLiteral("List index out of bounds (%1)").arg(Idx);
}

} // namespace

// ---------------------------------------------------------------------------

TOLMFolder::TOLMFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath)
    : FOwner(AOwner), FParent(AParent), FZipPath(AZipPath)
{
}

TOLMFolder::~TOLMFolder() = default;

// A plain folder has no items, so any index gives null here instead of an index error.
TOLMItem* TOLMFolder::GetItem(int)
{
    return nullptr;
}

TOLMFolder* TOLMFolder::GetFolder(int Idx) const
{
    if (Idx < 0 || Idx >= FolderCount()) throw EListError(ListIndexError(Idx));
    return FFolders[size_t(Idx)].get();
}

void TOLMFolder::Load()
{
    QMutexLocker lock(&FLock);
    if (FLoaded) return;
    Fill();
    // Set only after Fill has returned: if Fill throws, the folder still counts as not loaded, and
    // ItemCount does not trust a half-built list.
    FLoaded = true;
}

namespace {
// Counts itself as waiting until its locker holds the lock.
QRecursiveMutex* Announce(std::atomic<int>& Urgent, QRecursiveMutex& Lock)
{
    // This runs while the locker's argument is evaluated, before the locker starts to wait, so the
    // count is already raised during the whole wait.
    ++Urgent;
    return &Lock;
}
} // namespace

TOLMFolder::TUrgentLock::TUrgentLock(TOLMFolder& Folder) : FLocker(Announce(Folder.FUrgent, Folder.FLock))
{
    // The lock is held now, so this thread no longer counts as waiting and those in YieldToUrgent
    // can go on.
    --Folder.FUrgent;
}

// Sleeps in steps of 50 microseconds while a thread waits for an urgent lock. Don't call it with
// FLock held: the count falls only once the waiting thread gets that lock, so neither would go on.
void TOLMFolder::YieldToUrgent() const
{
    while (FUrgent.load() > 0) QThread::usleep(50);
}

void TOLMFolder::AddAliasPath(const QString& Path)
{
    if (Path != FZipPath && !FAliasPaths.contains(Path)) FAliasPaths.append(Path);
}

TOLMFolder* TOLMFolder::AppendFolder(std::unique_ptr<TOLMFolder> Folder)
{
    // The vector holds pointers to the folders, so a returned folder keeps its address when the
    // vector grows.
    FFolders.push_back(std::move(Folder));
    return FFolders.back().get();
}

// ---------------------------------------------------------------------------

TOLMFolder* TOLMRootFolder::AddFolder(const QString& Path)
{
    if (Path.endsWith(kAttachments, Qt::CaseInsensitive)) return nullptr;
    // The longest prefix stands first. If "Local" were tried before it, the messages folder would
    // remain as a level of its own in the tree.
    static const QString prefixes[] = {QStringLiteral("Local\\") + kMessages, QStringLiteral("Accounts"),
                                       QStringLiteral("Local")};
    int consumed = 0;
    for (const QString& prefix : prefixes) {
        if (Path.startsWith(prefix, Qt::CaseInsensitive)) {
            // One more than the prefix, for the backslash after it: "Accounts\Work\Inbox" consumes
            // 9 and leaves "Work\Inbox". The bare path "Local" is capped at its 5 characters and
            // leaves nothing, so no folder is made.
            consumed = std::min<int>(int(prefix.size()) + 1, int(Path.size()));
            break;
        }
    }
    return AddFolderPath(Path, consumed);
}

TOLMFolder* TOLMRootFolder::AddFolderPath(const QString& Path, int Consumed)
{
    static const CharSet delims = CharSet::FromString(QStringLiteral("\\"));
    TOLMFolder* current = this;
    const QString rest = Path.mid(Consumed);
    const int count = WordCount(rest, delims);
    for (int n = 1; n <= count; ++n) {
        // In "Accounts\Work\Inbox" with 9 consumed, the second component "Inbox" starts at
        // position 6 of the rest, counted from 1. The zip path is then 9 + 6 - 1 + 5 = 19
        // characters long, the full path; for "Work" it is 13.
        const QString component = ExtractWord(rest, n, delims);
        // The zip path is the given path up to the end of this component.
        const QString zipPath = Path.left(Consumed + WordPosition(rest, n, delims) - 1 + component.size());
        const QString caption = NameOfArchivePart(component);

        TOLMFolder* next = nullptr;
        for (int i = 0; i < current->FolderCount(); ++i) {
            TOLMFolder* child = current->GetFolder(i);
            if (child->Caption().compare(caption, Qt::CaseInsensitive) == 0) {
                next = child;
                break;
            }
        }
        if (next) {
            // A directory spelt in another letter case is the same folder; its
            // files are still this folder's messages.
            next->AddAliasPath(zipPath);
        } else {
            // Folders missing on the way are created too, so a path may arrive before its parents.
            // The class is fixed here by the first spelling seen; a later alias doesn't change it.
            auto folder = CreateFolder(FolderClassForPath(Owner(), zipPath), Owner(), current, zipPath);
            folder->SetCaption(caption);
            next = current->AppendFolder(std::move(folder));
        }
        current = next;
    }
    // A path with nothing left after its prefix created no folder, and the root is not returned in
    // its place.
    return current == this ? nullptr : current;
}

// ---------------------------------------------------------------------------

namespace OLMMsg {

TOLMMailFolder::~TOLMMailFolder()
{
    // The list is built on first use, so a folder nobody asked has none.
    if (!FItems) return;
    for (auto& req : *FItems) {
        if (auto* item = static_cast<TOLMMailItem*>(req.Item)) {
            // Items are deleted whatever their reference count, unlike in ClearRequests of the XML
            // folders. Adapters of these messages must therefore be gone before the folder is.
            item->Detach();
            delete item;
        }
    }
}

void TOLMMailFolder::BuildRequests()
{
    if (FItems) return;
    // A copy, because the files of the alias directories are added to it; the archive's own list
    // must stay as it is.
    std::vector<int> indexes = FOwner->DirectChildren(FZipPath);
    for (const QString& alias : FAliasPaths) {
        const std::vector<int>& more = FOwner->DirectChildren(alias);
        indexes.insert(indexes.end(), more.begin(), more.end());
    }
    // Each directory's list is in archive order already; sorting brings the merged lists into one
    // such order.
    std::sort(indexes.begin(), indexes.end());
    auto list = std::make_unique<std::vector<TOLMMailItemRequest>>();
    list->reserve(indexes.size());
    for (int i : indexes) list->push_back(TOLMMailItemRequest{FOwner->Zip()->GetItem(i), nullptr});
    // From here on the vector must not grow or be replaced: GetItem keeps a pointer to one of its
    // requests while it does not hold the lock.
    FItems = std::move(list);
}

int TOLMMailFolder::ItemCount()
{
    QMutexLocker lock(&FLock);
    // Called with the lock held, here and in GetItem, because BuildRequests takes none itself.
    BuildRequests();
    return int(FItems->size());
}

TOLMItem* TOLMMailFolder::GetItem(int Idx)
{
    TOLMMailItemRequest* req = nullptr;
    {
        QMutexLocker lock(&FLock);
        BuildRequests();
        if (Idx < 0 || Idx >= int(FItems->size())) throw EListError(ListIndexError(Idx));
        req = &(*FItems)[size_t(Idx)];
        if (req->Item) return req->Item;
    }
    // Each message is a file of its own: it is unpacked and parsed outside
    // the folder's lock, so messages of one folder can be read on several
    // threads at once.
    auto item = std::make_unique<TOLMMailItem>(this, req);
    // If this throws, the request stays empty, the unfinished item is freed and a later call tries
    // again.
    item->Load();
    QMutexLocker lock(&FLock);
    // Looked at again because the lock was given up meanwhile. The first item stored wins, so all
    // callers get the same pointer.
    if (!req->Item) req->Item = item.release();
    else item->Detach();  // another thread read it first: ours goes
    return req->Item;
}

} // namespace OLMMsg

// ---------------------------------------------------------------------------

TOLMXMLFolder::TOLMXMLFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath)
    : TOLMFolder(AOwner, AParent, AZipPath)
{
}

TOLMXMLFolder::~TOLMXMLFolder()
{
    for (auto& req : FItemReq) {
        if (auto* item = static_cast<TOLMXMLItem*>(req->Item)) {
            // As with mail folders, items go without regard to their reference count, so adapters
            // must not outlive the folder.
            item->Detach();
            delete item;
        }
    }
}

void TOLMXMLFolder::ReadApproxCount()
{
    const int idx = FOwner->Zip()->FindFile(FZipPath + QLatin1Char('\\') + XMLFileName());
    if (idx < 0) return;
    try {
        // Only the start of the file is unpacked, which lets the tree show counts without reading
        // whole folders. A start that cannot be had leaves the count as it was.
        std::unique_ptr<QIODevice> head = FOwner->Zip()->GetItem(idx)->Unpacked(255);
        if (!head) return;
        head->seek(0);
        FApproxCount = ReadElementCount(head->read(255));
    } catch (const Exception&) {
        // A damaged file is reported when the folder is loaded; the count stays 0.
    }
}

int TOLMXMLFolder::ItemCount()
{
    // The window asks while a thread beside it may be filling the folder:
    // the items are listed before the folder counts as loaded.
    return FLoaded ? int(FItemReq.size()) : FApproxCount;
}

void TOLMXMLFolder::Fill()
{
    const int idx = FOwner->Zip()->FindFile(FZipPath + QLatin1Char('\\') + XMLFileName());
    FReadError.clear();
    try {
        if (idx >= 0) FStream = FOwner->Zip()->GetItem(idx)->Unpacked(0);
    } catch (const Exception& E) {
        // A damaged file loses this folder's items, not the archive's.
        FStream.reset();
        FReadError = E.Message();
        // Unpacked is called only with a valid index, so idx can be used here to name the file.
        FOwner->AddDamage({FOwner->Zip()->GetItem(idx)->FileName(),
                           QStringLiteral("The folder's items cannot be read: %1").arg(E.Message()), true});
    }
    if (!FStream) {
        // An empty stream stands in for a missing or unreadable file, so FindItems needs no null
        // test and simply finds nothing.
        auto empty = std::make_unique<QBuffer>();
        empty->open(QIODevice::ReadOnly);
        FStream = std::move(empty);
    }

    FindItems();
    // Items the file announces but that are not there would be lost
    // without a word; told once, however often the folder is loaded.
    if (FReadError.isEmpty() && int(FItemReq.size()) < FApproxCount && !FShortfallTold) {
        FShortfallTold = true;
        FOwner->AddDamage({FZipPath,
                           QStringLiteral("The folder announces %1 items, %2 of them were found")
                               .arg(FApproxCount)
                               .arg(FItemReq.size()),
                           false});
    }
}

void TOLMXMLFolder::FindItems()
{
    // A byte search for "<" and the element's name, ignoring letter case,
    // in blocks that overlap by the name's length and one byte, so that no
    // tag is cut. The byte after the name must end it: a blank, ">" or "/"
    // (a start tag without attributes is an item too; "<contacts" is not).
    auto EndsName = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; };
    TxSearch search;
    search.SetSensitive(false);
    search.SetPattern(StartTag());
    const qint64 m = StartTag().size();
    constexpr qint64 kBlock = 1 << 20;
    FStream->seek(0);
    QByteArray block;
    qint64 blockStart = 0;
    qint64 lastEnd = 0;
    for (;;) {
        const QByteArray more = FStream->read(kBlock);
        if (more.isEmpty()) break;
        block += more;
        const uchar* p = reinterpret_cast<const uchar*>(block.constData());
        for (qint64 o = search.FindFirst(p, quint64(block.size())); o >= 0; o = search.Next()) {
            // The byte after the name comes with the next block.
            if (o + m >= block.size()) break;
            const qint64 at = blockStart + o;
            // lastEnd keeps a hit from being counted when it overlaps the tag before it, and
            // EndsName rejects longer element names that merely begin alike.
            if (at < lastEnd || !EndsName(block.at(o + m))) continue;
            // Only the position is noted. The item is parsed when GetItem first asks for it, so
            // FStream must stay open as long as the requests are in use.
            FItemReq.push_back(std::make_unique<TOLMItemRequest>(TOLMItemRequest{at, nullptr}));
            lastEnd = at + m;
        }
        // With an 8-byte tag, a first block of 1048576 bytes keeps its last 8, and blockStart
        // becomes 1048568. A tag at that position was passed over above for want of its next byte;
        // it is now found at offset 0 of the next block, and its position comes out as 1048568
        // again.
        const qint64 keep = std::min<qint64>(m, block.size());
        blockStart += block.size() - keep;
        block = block.right(keep);
    }
}

TOLMItem* TOLMXMLFolder::GetItem(int Idx)
{
    // Held to the end, unlike in mail folders: all items are read from the one FStream, whose
    // position two threads would otherwise move under each other. Load takes the same lock again,
    // which the recursive mutex allows.
    QMutexLocker lock(&FLock);
    Load();
    if (Idx < 0 || Idx >= int(FItemReq.size())) throw EListError(ListIndexError(Idx));
    TOLMItemRequest* req = FItemReq[size_t(Idx)].get();
    if (!req->Item) {
        std::unique_ptr<TOLMXMLItem> item(CreateItem(req));
        {
            QMutexLocker lock(&FLock);
            item->Load(FStream.get());
        }
        // Stored only after a successful load; if reading throws, the item is freed and the
        // request stays empty for another try.
        req->Item = item.release();
    }
    return req->Item;
}

void TOLMXMLFolder::ClearRequests()
{
    // Items that someone still holds live on without their request; the
    // others are freed with it.
    for (auto& req : FItemReq) {
        if (auto* item = static_cast<TOLMXMLItem*>(req->Item)) {
            item->Detach();
            if (item->RefCount() == 0) delete item;
        }
    }
    FItemReq.clear();
}

// Gives back the memory of a loaded folder. The next GetItem or Load reads the file again, and
// ItemCount returns the announced number until then.
void TOLMXMLFolder::Release()
{
    QMutexLocker lock(&FLock);
    FStream.reset();
    // Done under the lock that CreateOLMMailMessage holds while an adapter takes its reference, so
    // an item just handed out is not seen with a count of zero.
    ClearRequests();
    FLoaded = false;
}

TOLMContactFolder::TOLMContactFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath)
    : TOLMXMLFolder(AOwner, AParent, AZipPath)
{
    // Called here and not in the base constructor, because the XML file's name depends on the
    // derived class, whose overrides are not in effect while the base is being built.
    ReadApproxCount();
}

TOLMXMLItem* TOLMContactFolder::CreateItem(POLMItemRequest ARequest)
{
    return new TOLMContactItem(this, ARequest);
}

TOLMCalendarFolder::TOLMCalendarFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath)
    : TOLMXMLFolder(AOwner, AParent, AZipPath)
{
    ReadApproxCount();
}

TOLMXMLItem* TOLMCalendarFolder::CreateItem(POLMItemRequest ARequest)
{
    return new TOLMCalendarItem(this, ARequest);
}

// ---------------------------------------------------------------------------

TOLMFile::TOLMFile(const QString& FileName, const QString& Shown)
    : FFileName(Shown.isEmpty() ? FileName : Shown)
{
    FRoot = std::make_unique<TOLMRootFolder>(this, nullptr, QString());
    FRoot->SetCaption(QFileInfo(FFileName).completeBaseName());
    // The zip must be open before the loop below adds folders, since choosing a folder's class
    // looks up files in it. The root itself needs nothing from it.
    FZip = std::make_unique<TOLMZipFile>(FileName, FFileName);
    for (int i = 0; i < FZip->Count(); ++i) {
        const POLMZipItem item = FZip->GetItem(i);
        if (item->IsFolder()) FRoot->AddFolder(item->FileName());
        FZip->Passed(i);
    }
    // This replaces the whole list, so it must come before SurveyItems, which appends its own
    // findings.
    FDamage = FZip->Damage();
    SurveyItems();
    // The survey read every name of the directory: its pages go again.
    FZip->Ptr().Release();
}

namespace {

bool InAttachments(const QString& Path)
{
    // Whole path components are compared, so a folder whose name only contains the marker does not
    // count.
    for (const QStringView Part : QStringView(Path).split(QLatin1Char('\\')))
        if (Part.compare(kAttachments, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool BelowMessages(const QString& Path)
{
    for (const QStringView Part : QStringView(Path).split(QLatin1Char('\\')))
        if (Part.compare(kMessages, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void CollectPaths(TOLMFolder* Folder, QSet<QString>& All, QSet<QString>& Mail)
{
    const bool IsMail = dynamic_cast<OLMMsg::TOLMMailFolder*>(Folder) != nullptr;
    // The aliases count like the folder's own path, so a directory in another letter case is
    // recognized as already in the tree.
    QStringList Paths = Folder->AliasPaths();
    Paths << Folder->Path();
    for (const QString& P : std::as_const(Paths)) {
        All.insert(P);
        if (IsMail) Mail.insert(P);
    }
    for (int i = 0; i < Folder->FolderCount(); ++i) CollectPaths(Folder->GetFolder(i), All, Mail);
}

} // namespace

std::vector<TOLMDamage> TOLMFile::Damage() const
{
    // The list is returned as a copy made under the lock, because a folder loading on another
    // thread may add to it at any time.
    QMutexLocker Lock(&FDamageLock);
    return FDamage;
}

void TOLMFile::AddDamage(const TOLMDamage& Damage)
{
    QMutexLocker Lock(&FDamageLock);
    FDamage.push_back(Damage);
}

// Works in four steps: group the files by directory, add folders for item directories the tree
// lacks, report files that no mail folder covers, and keep the grouping as the index for
// DirectChildren. The last step moves the lists away, so it must stay last.
void TOLMFile::SurveyItems()
{
    QSet<QString> Folders, MailFolders;
    CollectPaths(FRoot.get(), Folders, MailFolders);
    // The directories that hold items, in archive order, with their items.
    std::vector<std::pair<QString, std::vector<int>>> Dirs;
    QHash<QString, size_t> DirIndex;
    for (int i = 0; i < FZip->Count(); ++i) {
        const POLMZipItem item = FZip->GetItem(i);
        if (item->IsFolder()) continue;
        const QString name = item->FileName();
        const int slash = int(name.lastIndexOf(QLatin1Char('\\')));
        if (slash <= 0) continue;
        const QString dir = name.left(slash);
        auto It = DirIndex.constFind(dir);
        if (It == DirIndex.cend()) {
            // The size before the push is the index the new entry is about to get.
            It = DirIndex.insert(dir, Dirs.size());
            Dirs.push_back({dir, {}});
        }
        Dirs[It.value()].second.push_back(i);
    }
    for (const auto& [Dir, Items] : Dirs) {
        if (Folders.contains(Dir) || InAttachments(Dir)) continue;
        // A directory below the messages folder counts whatever it holds; elsewhere a Contacts.xml
        // or Calendar.xml must lie directly in it.
        bool Holds = Dir.contains(QLatin1Char('\\') + kMessages + QLatin1Char('\\'));
        for (size_t k = 0; !Holds && k < Items.size(); ++k) {
            const QString Name = FZip->GetItem(Items[k])->FileName();
            const QStringView Leaf = QStringView(Name).mid(Name.lastIndexOf(QLatin1Char('\\')) + 1);
            Holds = Leaf.compare(QLatin1String("Contacts.xml"), Qt::CaseInsensitive) == 0
                    || Leaf.compare(QLatin1String("Calendar.xml"), Qt::CaseInsensitive) == 0;
        }
        if (!Holds) continue;
        // Adding to both sets keeps the next loop from reporting the files of a folder that has
        // just been found.
        if (TOLMFolder* Added = FRoot->AddFolder(Dir)) {
            Folders.insert(Dir);
            if (dynamic_cast<OLMMsg::TOLMMailFolder*>(Added)) MailFolders.insert(Dir);
        }
    }
    // Below a message folder every item is a message or an attachment.
    for (const auto& [Dir, Items] : Dirs) {
        // A file lying directly in "Accounts\Work\com.microsoft.__Messages" is reported: that
        // directory is a plain folder, since the mail class starts one level below it.
        if (MailFolders.contains(Dir) || InAttachments(Dir) || !BelowMessages(Dir)) continue;
        for (int i : Items)
            FDamage.push_back({FZip->GetItem(i)->FileName(),
                               QStringLiteral("The item lies in no mail folder and is not read"), true});
    }
    // The same pass serves the folders' item lists.
    QMutexLocker lock(&FChildrenLock);
    FChildren = std::make_unique<QHash<QString, std::vector<int>>>();
    FChildren->reserve(qsizetype(Dirs.size()));
    for (auto& [Dir, Items] : Dirs) {
        Items.shrink_to_fit();
        FChildren->insert(Dir, std::move(Items));
    }
}

TOLMFile::~TOLMFile()
{
    // The folders go first: their requests point to entries of the zip.
    FRoot.reset();
    FZip.reset();
}

const std::vector<int>& TOLMFile::DirectChildren(const QString& Path)
{
    // Folders of one archive are read on several threads.
    QMutexLocker lock(&FChildrenLock);
    // The constructor's survey has normally filled the index; it is built here only when there is
    // none. Once built it is not changed, so the returned references stay valid after the lock is
    // released.
    if (!FChildren) {
        FChildren = std::make_unique<QHash<QString, std::vector<int>>>();
        for (int i = 0; i < FZip->Count(); ++i) {
            FZip->Passed(i);
            const POLMZipItem item = FZip->GetItem(i);
            if (item->IsFolder()) continue;
            const QString name = item->FileName();
            const int slash = int(name.lastIndexOf(QLatin1Char('\\')));
            if (slash <= 0 || slash == name.size() - 1) continue;
            (*FChildren)[name.left(slash)].push_back(i);
        }
        for (std::vector<int>& Items : *FChildren) Items.shrink_to_fit();
    }
    // Shared by all directories without files, so that a reference can be returned for them too.
    static const std::vector<int> none;
    const auto it = FChildren->constFind(Path);
    return it == FChildren->cend() ? none : it.value();
}
