/*
 * Keeps a tree of mail folders in memory and stores it, together with messages, as nodes of a PST
 * file. Opening either builds an empty store or reads the properties of the folders into FFolders,
 * which is the working copy from then on; the Dirty and HierarchyDirty flags of a folder tell
 * Flush what to write. Message bodies go to the file as they are added, while their table rows
 * gather in one cached contents table that belongs to a single folder at a time. That table is
 * written when another folder is opened or on Flush, and Close flushes before it closes the file.
 */
#include "Platform/Pst/PstStore.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <algorithm>

namespace {

// Ids fixed by the file format, so these nodes are found by number alone. The low five bits of an
// id are its type: 0x122 is type 2, a normal folder, with index 9, which is why LoadStore meets
// the root among the other folders.
constexpr TPstNid kStoreNid = 0x21, kNameMapNid = 0x61, kRootNid = 0x122;
constexpr TPstNid kSearchQueueNid = 0x1E1, kSearchActivityNid = 0x201, kReceiveFolderTableNid = 0x62B;
constexpr TPstNid kHierarchyTemplate = 0x60D, kContentsTemplate = 0x60E, kAssocTemplate = 0x60F,
                  kSearchContentsTemplate = 0x610, kAttachmentTableNid = 0x671, kRecipientTableNid = 0x692;
constexpr qint32 kMsgFlagRead = 0x01, kMsgFlagHasAttach = 0x10;
constexpr qint32 kAttachByValue = 1, kAttachEmbedded = 5;

using namespace PstTag;

// The template table, the empty table of a new folder and the rows built in Flush share this list,
// so columns and row values stay in step when a tag is added.
const std::vector<quint32>& HierarchyColumns()
{
    static const std::vector<quint32> C{DisplayName, ContentCount, ContentUnreadCount, Subfolders, ContainerClass};
    return C;
}
const std::vector<quint32>& ContentsColumns()
{
    // A table read from a file may lack some of these; OpenContents adds the missing ones before
    // new rows are put in.
    static const std::vector<quint32> C{Importance, MessageClass, Sensitivity, Subject, ClientSubmitTime,
                                        SentRepresentingName, ConversationTopic, DisplayCc, DisplayTo,
                                        MessageDeliveryTime, MessageFlags, MessageSize, MessageStatus,
                                        LastModificationTime};
    return C;
}
const std::vector<quint32>& AssocColumns()
{
    static const std::vector<quint32> C{MessageClass, MessageFlags, DisplayName, LastModificationTime};
    return C;
}
const std::vector<quint32>& RecipientColumns()
{
    static const std::vector<quint32> C{RecipientType, Responsibility, RecordKey, ObjectType, EntryId,
                                        DisplayName, AddressType, EmailAddress, SearchKey, DisplayType,
                                        SmtpAddress, Display7Bit, SendRichInfo};
    return C;
}
const std::vector<quint32>& AttachmentColumns()
{
    static const std::vector<quint32> C{AttachSize, AttachFilename, AttachMethod, RenderingPosition};
    return C;
}

// Keeps the order of Props, not of Tags. A tag that Props lacks gives no entry, so a row may hold
// fewer values than its table has columns.
TPstProps Only(const TPstProps& Props, const std::vector<quint32>& Tags)
{
    TPstProps Out;
    for (const TPstProp& P : Props)
        if (std::find(Tags.begin(), Tags.end(), P.Tag) != Tags.end()) Out.push_back(P);
    return Out;
}

} // namespace

// ---- Opening ------------------------------------------------------------------

std::unique_ptr<TPstStore> TPstStore::Open(const QString& FileName)
{
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<TPstStore> S(new TPstStore);
    if (QFileInfo::exists(FileName)) {
        S->FFile = TPstFile::Open(FileName);
        S->LoadStore();
    } else {
        S->FFile = TPstFile::Create(FileName);
        S->CreateStore();
        S->FFile->Commit();
    }
    return S;
}

// A store not closed leaves its file as it was: what was written aside goes.
TPstStore::~TPstStore() = default;

// A second call returns at once because FFile is gone. If Flush or the file's Close raises, FFile
// stays set and the destructor drops it. Adding folders or messages needs FFile, so neither may
// follow a successful Close.
void TPstStore::Close()
{
    if (!FFile) return;
    Flush();
    FFile->Close();
    FFile.reset();
}

// Builds 24 bytes: four zeros, the 16-byte record key, then the node id in little-endian order at
// offset 20. For the root folder, 0x122, the last four bytes are 22 01 00 00. FRecordKey must be
// set, and 16 bytes long, before this is called.
QByteArray TPstStore::EntryId(TPstNid Nid) const
{
    QByteArray Id(4, '\0');
    Id += FRecordKey;
    Id.append(4, '\0');
    qToLittleEndian<quint32>(Nid, Id.data() + 20);
    return Id;
}

// The reverse of EntryId. Gives 0 for a wrong length, the key of another store or a folder that is
// not in FFolders, so the folders must be loaded first. LoadStore takes that 0 as "not named".
TPstNid TPstStore::FromEntryId(const QByteArray& Id) const
{
    if (Id.size() != 24 || Id.mid(4, 16) != FRecordKey) return 0;
    const TPstNid Nid = qFromLittleEndian<quint32>(Id.constData() + 20);
    return FFolders.count(Nid) ? Nid : 0;
}

// The property writer gets S first and S.Write runs after it, so that whatever the writer puts in
// S ends up in the subnode tree of the same node.
void TPstStore::WriteProps(TPstNid Nid, const TPstProps& Props, TPstNid Parent)
{
    TPstSubnodes S(*FFile);
    const TPstBid Data = PstWritePropertyContext(Props, S);
    FFile->SetNode({Nid, Data, S.Write(), Parent});
}

void TPstStore::WriteTable(TPstNid Nid, const TPstTable& Table)
{
    TPstSubnodes S(*FFile);
    const TPstBid Data = PstWriteTableContext(Table, S);
    FFile->SetNode({Nid, Data, S.Write(), 0});
}

// Needs the ids of the default folders, and a Flush after it: the store's own properties are
// written here, but the root and the inbox are only marked dirty.
void TPstStore::WriteStoreProps()
{
    PstSet(FStoreProps, PstBinary(IpmSubTreeEntryId, EntryId(FIpmSubtree)));
    PstSet(FStoreProps, PstBinary(IpmWastebasketEntryId, EntryId(FDeleted)));
    PstSet(FStoreProps, PstBinary(IpmOutboxEntryId, EntryId(FOutbox)));
    PstSet(FStoreProps, PstBinary(IpmSentMailEntryId, EntryId(FSent)));
    PstSet(FStoreProps, PstBinary(FinderEntryId, EntryId(FFinder)));
    PstSet(FStoreProps, PstInt32(ValidFolderMask, 0x9F));
    WriteProps(kStoreNid, FStoreProps, 0);
    // The folder new mail goes to, for every message class.
    TPstTable R{{MessageClass, PstTag::EntryId}, {}};
    // LoadStore reads the inbox back from this row; no property in FStoreProps names it.
    R.Rows.push_back({1, FRowVer++, {PstString(MessageClass, QString()), PstBinary(PstTag::EntryId, EntryId(FInbox))}});
    WriteTable(kReceiveFolderTableNid, R);
    // Drafts are named on the root folder and on the inbox.
    for (TPstNid F : {kRootNid, FInbox}) {
        PstSet(Folder(F).Props, PstBinary(IpmDraftsEntryId, EntryId(FDrafts)));
        Folder(F).Dirty = true;
    }
}

// The order matters. The record key comes first because every entry id contains it, the root comes
// before its subfolders because NewFolder looks the parent up, and WriteStoreProps comes after the
// last default folder has its id. The closing Flush writes the folder properties, which exist only
// in memory until then.
void TPstStore::CreateStore()
{
    FRecordKey = QUuid::createUuid().toRfc4122();
    FStoreProps = {PstBinary(RecordKey, FRecordKey), PstString(DisplayName, QFileInfo(FFile->FileName()).completeBaseName()),
                   PstInt32(PstPassword, 0)};
    // The map of named properties, with one entry (readers refuse an empty
    // one): the common property set's "smart no attach" flag.
    const QByteArray Guid = QByteArray::fromHex("08200600000000" "00C000000000000046");
    const QByteArray Entry = QByteArray::fromHex("14850000" "0600" "0000");
    // 0x8514 ^ 6 is 0x8512, or 34066, and 34066 % 251 is 181 (0xB5), so the entry is filed under
    // property id 0x1000 + 0xB5 = 0x10B5. The same 251 is written below as the number of buckets;
    // change both together.
    const quint32 Bucket = (0x8514 ^ 6) % 251;
    WriteProps(kNameMapNid, {PstInt32(0x00010003, 251), PstBinary(0x00020102, Guid), PstBinary(0x00030102, Entry),
                             PstBinary(0x00040102, QByteArray(4, '\0')), PstBinary(((0x1000 + Bucket) << 16) | ptBinary, Entry)},
               0);
    FFile->SetNode({kSearchQueueNid, 0, 0, 0});
    FFile->SetNode({kSearchActivityNid, FFile->WriteBlock(QByteArray(4, '\0')), 0, 0});
    WriteTable(kHierarchyTemplate, {HierarchyColumns(), {}});
    WriteTable(kContentsTemplate, {ContentsColumns(), {}});
    WriteTable(kAssocTemplate, {AssocColumns(), {}});
    WriteTable(kSearchContentsTemplate, {ContentsColumns(), {}});
    WriteTable(kAttachmentTableNid, {AttachmentColumns(), {}});
    WriteTable(kRecipientTableNid, {RecipientColumns(), {}});

    // The root is its own parent. NewFolder and Flush compare the two ids so that it never becomes
    // its own child.
    NewFolder(kRootNid, kRootNid, QString(), QString());
    FIpmSubtree = NewFolder(FFile->NewNid(nidtNormalFolder), kRootNid, QStringLiteral("Top of Personal Folders"), QString());
    FFinder = NewFolder(FFile->NewNid(nidtNormalFolder), kRootNid, QStringLiteral("Search Root"), QString());
    const QString Note = QStringLiteral("IPF.Note");
    FDeleted = NewFolder(FFile->NewNid(nidtNormalFolder), FIpmSubtree, QStringLiteral("Deleted Items"), Note);
    FInbox = NewFolder(FFile->NewNid(nidtNormalFolder), FIpmSubtree, QStringLiteral("Inbox"), Note);
    FOutbox = NewFolder(FFile->NewNid(nidtNormalFolder), FIpmSubtree, QStringLiteral("Outbox"), Note);
    FSent = NewFolder(FFile->NewNid(nidtNormalFolder), FIpmSubtree, QStringLiteral("Sent Items"), Note);
    FDrafts = NewFolder(FFile->NewNid(nidtNormalFolder), FIpmSubtree, QStringLiteral("Drafts"), Note);
    WriteStoreProps();
    Flush();
}

// Rebuilds FFolders from the nodes of the file, then the links between parents and children, then
// the default folders. It raises when the store, the root or the top of the folder tree is not
// found; the other default folders can be made anew.
void TPstStore::LoadStore()
{
    const TPstNode* Store = FFile->FindNode(kStoreNid);
    if (!Store) throw EPstError(QStringLiteral("The PST file holds no message store: %1").arg(FFile->FileName()));
    FStoreProps = PstReadPropertyContext(*FFile, Store->Data, Store->Sub);
    FRecordKey = PstGetBinary(FStoreProps, RecordKey);
    for (const TPstNode& N : FFile->Nodes()) {
        if (PstNidType(N.Nid) != nidtNormalFolder) continue;
        TFolder& F = FFolders[N.Nid];
        F.Parent = N.Parent;
        F.Props = PstReadPropertyContext(*FFile, N.Data, N.Sub);
    }
    if (!FFolders.count(kRootNid)) throw EPstError(QStringLiteral("The PST file holds no root folder: %1").arg(FFile->FileName()));
    // A second pass, because a folder may be read before its parent. The test with count keeps
    // operator[] from inserting a folder during the loop. Children come out in ascending order of
    // id, and a folder whose parent is unknown gets into no list.
    for (auto& [Nid, F] : FFolders)
        if (Nid != kRootNid && FFolders.count(F.Parent)) FFolders[F.Parent].Children.push_back(Nid);
    FIpmSubtree = FromEntryId(PstGetBinary(FStoreProps, IpmSubTreeEntryId));
    FDeleted = FromEntryId(PstGetBinary(FStoreProps, IpmWastebasketEntryId));
    FOutbox = FromEntryId(PstGetBinary(FStoreProps, IpmOutboxEntryId));
    FSent = FromEntryId(PstGetBinary(FStoreProps, IpmSentMailEntryId));
    FFinder = FromEntryId(PstGetBinary(FStoreProps, FinderEntryId));
    FDrafts = FromEntryId(PstGetBinary(Folder(kRootNid).Props, IpmDraftsEntryId));
    if (const TPstNode* R = FFile->FindNode(kReceiveFolderTableNid)) {
        for (const TPstRow& Row : PstReadTableContext(*FFile, R->Data, R->Sub).Rows)
            if (PstGetString(Row.Values, MessageClass).isEmpty()) FInbox = FromEntryId(PstGetBinary(Row.Values, PstTag::EntryId));
    }
    if (!FIpmSubtree) throw EPstError(QStringLiteral("The PST file holds no folder tree: %1").arg(FFile->FileName()));
    // Default folders that the store does not name are found by name or made.
    const QString Note = QStringLiteral("IPF.Note");
    bool Changed = false;
    // Leaves a folder that was resolved alone. Otherwise it looks for the name under the top
    // folder before adding one, so a folder the user already has is taken over and not doubled.
    auto Ensure = [&](TPstNid& Nid, const QString& Name) {
        if (Nid) return;
        Nid = FindFolder(FIpmSubtree, Name);
        if (!Nid) Nid = AddFolder(FIpmSubtree, Name, Note);
        Changed = true;
    };
    Ensure(FDeleted, QStringLiteral("Deleted Items"));
    Ensure(FInbox, QStringLiteral("Inbox"));
    Ensure(FOutbox, QStringLiteral("Outbox"));
    Ensure(FSent, QStringLiteral("Sent Items"));
    Ensure(FDrafts, QStringLiteral("Drafts"));
    // No folder is made for this one. The fallback alone does not set Changed, so it does not
    // cause the store properties to be written.
    if (!FFinder) FFinder = FIpmSubtree;
    if (Changed) WriteStoreProps();
    // The counter itself is not read from the file; it is raised to the highest node index found
    // there. With a highest index of 40 and a counter still at 1, the next row gets version 40.
    for (const TPstNode& N : FFile->Nodes()) FRowVer = std::max(FRowVer, PstNidIndex(N.Nid));
}

// ---- Folders -------------------------------------------------------------------

TPstStore::TFolder& TPstStore::Folder(TPstNid Nid)
{
    auto It = FFolders.find(Nid);
    if (It == FFolders.end()) throw EPstError(QStringLiteral("No such PST folder"));
    return It->second;
}

const TPstStore::TFolder& TPstStore::Folder(TPstNid Nid) const
{
    return const_cast<TPstStore*>(this)->Folder(Nid);
}

// Writes the three empty tables at once but leaves the properties to Flush. The parent must
// already be in FFolders, except for the root, which names itself.
TPstNid TPstStore::NewFolder(TPstNid Nid, TPstNid Parent, const QString& Name, const QString& ContainerClass)
{
    TFolder& F = FFolders[Nid];
    F.Parent = Parent;
    F.Props = {PstInt32(ContentCount, 0), PstInt32(ContentUnreadCount, 0), PstBool(Subfolders, false)};
    if (!Name.isEmpty()) F.Props.push_back(PstString(DisplayName, Name));
    if (!ContainerClass.isEmpty()) F.Props.push_back(PstString(PstTag::ContainerClass, ContainerClass));
    F.Dirty = true;
    F.HierarchyDirty = true;
    // Its tables: subfolders, messages and hidden (associated) messages.
    const quint32 Index = PstNidIndex(Nid);
    WriteTable(PstNid(nidtHierarchyTable, Index), {HierarchyColumns(), {}});
    WriteTable(PstNid(nidtContentsTable, Index), {ContentsColumns(), {}});
    WriteTable(PstNid(nidtAssocContentsTable, Index), {AssocColumns(), {}});
    if (Nid != Parent) {
        TFolder& P = Folder(Parent);
        P.Children.push_back(Nid);
        // The parent's table of subfolders needs a new row, and its Subfolders flag may turn from
        // false to true.
        P.HierarchyDirty = true;
        P.Dirty = true;
    }
    return Nid;
}

TPstNid TPstStore::DefaultFolder(int Number) const
{
    switch (Number) {
    case dfDeletedItems: return FDeleted;
    case dfOutbox: return FOutbox;
    case dfSentItems: return FSent;
    case dfInbox: return FInbox;
    case dfDrafts: return FDrafts;
    default: throw EPstError(QStringLiteral("Unknown default folder %1").arg(Number));
    }
}

// Looks at direct children only and returns the first match.
TPstNid TPstStore::FindFolder(TPstNid Parent, const QString& Name) const
{
    for (TPstNid C : Folder(Parent).Children)
        if (PstGetString(Folder(C).Props, DisplayName).compare(Name, Qt::CaseInsensitive) == 0) return C;
    return 0;
}

TPstNid TPstStore::AddFolder(TPstNid Parent, const QString& Name, const QString& ContainerClass)
{
    // Called only for its check: an unknown parent raises before an id is used up or a table
    // written.
    Folder(Parent);
    return NewFolder(FFile->NewNid(nidtNormalFolder), Parent, Name, ContainerClass);
}

QString TPstStore::FolderName(TPstNid Nid) const
{
    return PstGetString(Folder(Nid).Props, DisplayName);
}

std::vector<TPstNid> TPstStore::SubFolders(TPstNid Nid) const
{
    return Folder(Nid).Children;
}

// The ContentCount property lags behind while rows wait in the open table, so for that folder the
// rows themselves are counted.
int TPstStore::MessageCount(TPstNid Nid)
{
    if (Nid == FContentsOf && FContents) return int(FContents->Rows.size());
    return PstGetInt32(Folder(Nid).Props, ContentCount);
}

// ---- Messages --------------------------------------------------------------------

void TPstStore::OpenContents(TPstNid Nid)
{
    if (Nid == FContentsOf && FContents) return;
    // The table of the previous folder must be written before FContents is replaced, or its new
    // rows would be lost.
    FlushContents();
    // Raises for an unknown folder while FContents and FContentsOf still belong together.
    Folder(Nid);
    const TPstNode* N = FFile->FindNode(PstNid(nidtContentsTable, PstNidIndex(Nid)));
    FContents = std::make_unique<TPstTable>(N ? PstReadTableContext(*FFile, N->Data, N->Sub) : TPstTable{});
    for (quint32 C : ContentsColumns())
        if (std::find(FContents->Columns.begin(), FContents->Columns.end(), C) == FContents->Columns.end())
            FContents->Columns.push_back(C);
    FContentsOf = Nid;
    FContentsDirty = false;
}

// Also brings ContentCount up to date and marks the folder dirty, through which Flush later
// refreshes the count its parent shows.
void TPstStore::FlushContents()
{
    if (!FContents || !FContentsDirty) return;
    WriteTable(PstNid(nidtContentsTable, PstNidIndex(FContentsOf)), *FContents);
    TFolder& F = Folder(FContentsOf);
    PstSet(F.Props, PstInt32(ContentCount, qint32(FContents->Rows.size())));
    F.Dirty = true;
    FContentsDirty = false;
}

// Writes all parts of a message except its node, and returns the ids of its data and subnodes for
// the caller to attach. Own collects the recipient table, the attachments and their table. It
// calls itself for an attached message. When it raises, releasing Own is the caller's task.
std::pair<TPstBid, TPstBid> TPstStore::WriteMessage(const TPstMessage& Message, TPstSubnodes& Own, qint64& Size)
{
    TPstProps Props = Message.Props;
    // Size is the sum of the value bytes given by the caller plus the attachments; the defaults
    // filled in further down are not counted.
    Size = 0;
    for (const TPstProp& P : Props) Size += P.Value.size();

    // Recipients, one row each.
    TPstTable Recipients{RecipientColumns(), {}};
    for (const TPstProps& R : Message.Recipients) {
        Recipients.Rows.push_back({quint32(Recipients.Rows.size()), FRowVer++, Only(R, RecipientColumns())});
        for (const TPstProp& P : R) Size += P.Value.size();
    }
    {
        TPstSubnodes S(*FFile);
        const TPstBid Data = PstWriteTableContext(Recipients, S);
        // The table has a fixed id, so it is put into Nodes directly instead of getting an id from
        // Add. It is written even with no recipients, unlike the attachment table.
        Own.Nodes.push_back({kRecipientTableNid, Data, S.Write()});
    }

    // Attachments: each an item of its own, listed in the attachment table.
    TPstTable Attachments{AttachmentColumns(), {}};
    for (const TPstAttachment& A : Message.Attachments) {
        TPstSubnodes S(*FFile);
        TPstProps AP = A.Props;
        qint64 Bytes = 0;
        if (A.Embedded) {
            // A collection of its own, so that the recipients and attachments of the inner message
            // hang under that message and not under the attachment.
            TPstSubnodes Inner(*FFile);
            const auto [Data, Sub] = WriteMessage(*A.Embedded, Inner, Bytes);
            const TPstNid Nid = S.Add(nidtNormalMessage, Data, Sub);
            // Eight bytes, both numbers little-endian: the id of the inner message, then its size.
            // A size of 300 is stored as 2C 01 00 00.
            QByteArray Ref(8, '\0');
            qToLittleEndian<quint32>(Nid, Ref.data());
            qToLittleEndian<quint32>(quint32(std::min<qint64>(Bytes, 0x7FFFFFFF)), Ref.data() + 4);
            PstSet(AP, {AttachDataObject, Ref});
            PstSet(AP, PstInt32(AttachMethod, kAttachEmbedded));
        } else {
            // The bytes go to blocks as they come; small ones stay in the item's heap.
            TPstFile::TDataWriter W(*FFile);
            // Lets the Content callback write to an ordinary QIODevice while the bytes pass
            // straight on to the block writer, so a large attachment need not be held in memory
            // here.
            struct TSink : QIODevice {
                TPstFile::TDataWriter& W;
                explicit TSink(TPstFile::TDataWriter& W) : W(W) { open(WriteOnly); }
                qint64 readData(char*, qint64) override { return -1; }
                qint64 writeData(const char* D, qint64 n) override
                {
                    W.Write(D, n);
                    return n;
                }
            } Sink(W);
            // Without a callback the attachment is stored with zero bytes.
            if (A.Content) A.Content(Sink);
            Bytes = W.Size();
            if (W.Small(3580)) {
                PstSet(AP, PstBinary(AttachDataBinary, W.Pending()));
            } else {
                // The value stays empty and the third member names the subnode that holds the
                // finished blocks.
                TPstProp P{AttachDataBinary, {}, S.Add(nidtLTP, W.Finish())};
                PstSet(AP, std::move(P));
            }
            PstSet(AP, PstInt32(AttachMethod, kAttachByValue));
        }
        // The property is a signed 32-bit number, so larger sizes are capped: 3221225472 bytes are
        // recorded as 2147483647.
        PstSet(AP, PstInt32(AttachSize, qint32(std::min<qint64>(Bytes, 0x7FFFFFFF))));
        if (!PstFind(AP, RenderingPosition)) AP.push_back(PstInt32(RenderingPosition, -1));
        const TPstBid Data = PstWritePropertyContext(AP, S);
        const TPstNid Nid = Own.Add(nidtAttachment, Data, S.Write());
        // The row id is the id of the attachment's subnode, which is how a reader gets from the
        // table to the item.
        Attachments.Rows.push_back({Nid, FRowVer++, Only(AP, AttachmentColumns())});
        Size += Bytes;
    }
    if (!Message.Attachments.empty()) {
        TPstSubnodes S(*FFile);
        const TPstBid Data = PstWriteTableContext(Attachments, S);
        Own.Nodes.push_back({kAttachmentTableNid, Data, S.Write()});
    }

    const qint32 Flags = PstGetInt32(Props, MessageFlags, kMsgFlagRead);
    // The attachment bit follows the real list, not the caller's flags. With no flags given, a
    // message is 0x01 without attachments and 0x11 with them; a given 0x10 without attachments
    // becomes 0.
    PstSet(Props, PstInt32(MessageFlags, Message.Attachments.empty() ? Flags & ~kMsgFlagHasAttach : Flags | kMsgFlagHasAttach));
    PstSet(Props, PstInt32(MessageSize, qint32(std::min<qint64>(Size, 0x7FFFFFFF))));
    if (!PstFind(Props, MessageClass)) Props.push_back(PstString(MessageClass, QStringLiteral("IPM.Note")));
    if (!PstFind(Props, MessageStatus)) Props.push_back(PstInt32(MessageStatus, 0));
    if (!PstFind(Props, SearchKey)) {
        // Unique in the store: the store's key and a running number.
        const QByteArray Seed = FRecordKey + QByteArray::number(FRowVer++);
        Props.push_back(PstBinary(SearchKey, QCryptographicHash::hash(Seed, QCryptographicHash::Md5)));
    }
    const QDateTime Now = QDateTime::currentDateTimeUtc();
    if (!PstFind(Props, CreationTime)) Props.push_back(PstTime(CreationTime, Now));
    if (!PstFind(Props, LastModificationTime)) Props.push_back(PstTime(LastModificationTime, Now));
    // The properties come after the tables, and Own.Write last, so that the subnode tree holds
    // everything gathered in Own.
    const TPstBid Data = PstWritePropertyContext(Props, Own);
    return {Data, Own.Write()};
}

void TPstStore::AddMessage(TPstNid FolderNid, const TPstMessage& Message)
{
    // Comes first so that an unknown folder raises before any part of the message is written.
    OpenContents(FolderNid);
    TPstSubnodes Own(*FFile);
    qint64 Size = 0;
    TPstBid Data = 0, Sub = 0;
    try {
        std::tie(Data, Sub) = WriteMessage(Message, Own, Size);
    } catch (...) {
        // What was written of the message is given back; no table names it.
        Own.Release();
        throw;
    }
    // The id is taken and the node set only once the whole message is written, so a failed one
    // leaves neither a node nor a row.
    const TPstNid Nid = FFile->NewNid(nidtNormalMessage);
    FFile->SetNode({Nid, Data, Sub, FolderNid});
    // Built from the caller's properties, which lack the defaults WriteMessage fills into its own
    // copy; size, flags and class are therefore set again for the row.
    TPstProps Row = Only(Message.Props, ContentsColumns());
    PstSet(Row, PstInt32(MessageSize, qint32(std::min<qint64>(Size, 0x7FFFFFFF))));
    const qint32 Flags = PstGetInt32(Message.Props, MessageFlags, kMsgFlagRead);
    PstSet(Row, PstInt32(MessageFlags, Message.Attachments.empty() ? Flags : Flags | kMsgFlagHasAttach));
    if (!PstFind(Row, MessageClass)) Row.push_back(PstString(MessageClass, QStringLiteral("IPM.Note")));
    FContents->Rows.push_back({Nid, FRowVer++, std::move(Row)});
    FContentsDirty = true;
}

// Adding a message to the inbox shows the order at work: FlushContents updates the count and marks
// the inbox dirty, the second loop writes its properties and marks its parent, and the third loop
// rewrites the parent's table with the new count. Run earlier, the third loop would miss that
// mark.
void TPstStore::Flush()
{
    FlushContents();
    // A folder's flag of subfolders, its properties, then the rows its
    // parent shows of it (names and counts).
    for (auto& [Nid, F] : FFolders)
        if (F.HierarchyDirty) {
            PstSet(F.Props, PstBool(Subfolders, !F.Children.empty()));
            F.Dirty = true;
        }
    for (auto& [Nid, F] : FFolders) {
        if (!F.Dirty) continue;
        WriteProps(Nid, F.Props, F.Parent);
        if (Nid != F.Parent && FFolders.count(F.Parent)) FFolders[F.Parent].HierarchyDirty = true;
        F.Dirty = false;
    }
    for (auto& [Nid, F] : FFolders) {
        if (!F.HierarchyDirty) continue;
        TPstTable H{HierarchyColumns(), {}};
        // The table is rebuilt with a row for each child, not only for those that changed, and
        // each row gets a new version.
        for (TPstNid C : F.Children) H.Rows.push_back({C, FRowVer++, Only(Folder(C).Props, HierarchyColumns())});
        WriteTable(PstNid(nidtHierarchyTable, PstNidIndex(Nid)), H);
        F.HierarchyDirty = false;
    }
}
