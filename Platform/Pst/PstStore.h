#pragma once
// A message store in a personal folders file: the store object, the folder
// tree with its default folders (Inbox, Outbox, Sent Items, Deleted Items,
// Drafts), and messages with their recipients and attachments. A new file
// gets an empty store with those folders; an existing file written by this
// program is opened and added to. Each message is written block by block as
// it is added; the folder tables and the file's indexes are written by
// Close (or when the run moves on to another folder). The file is written
// aside and named by Close: a store never closed leaves the file as it was.

#include "Platform/Pst/PstLtp.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Property tags used by the store and its callers.
namespace PstTag {
enum : quint32 {
    Importance = 0x00170003, MessageClass = 0x001A001F, Sensitivity = 0x00360003, Subject = 0x0037001F,
    ClientSubmitTime = 0x00390040, SentRepresentingSearchKey = 0x003B0102, SubjectPrefix = 0x003D001F,
    SentRepresentingEntryId = 0x00410102, SentRepresentingName = 0x0042001F,
    SentRepresentingAddressType = 0x0064001F, SentRepresentingEmailAddress = 0x0065001F,
    ConversationTopic = 0x0070001F, ConversationIndex = 0x00710102, TransportMessageHeaders = 0x007D001F, SenderEntryId = 0x0C190102,
    SenderName = 0x0C1A001F, SenderSearchKey = 0x0C1D0102, SenderAddressType = 0x0C1E001F,
    SenderEmailAddress = 0x0C1F001F, RecipientType = 0x0C150003, DisplayBcc = 0x0E02001F, DisplayCc = 0x0E03001F,
    DisplayTo = 0x0E04001F, MessageDeliveryTime = 0x0E060040, MessageFlags = 0x0E070003, MessageSize = 0x0E080003,
    MessageStatus = 0x0E170003, NormalizedSubject = 0x0E1D001F, AttachSize = 0x0E200003, Responsibility = 0x0E0F000B,
    RecordKey = 0x0FF90102, ObjectType = 0x0FFE0003, EntryId = 0x0FFF0102, Body = 0x1000001F, Html = 0x10130102,
    InternetMessageId = 0x1035001F, DisplayName = 0x3001001F, AddressType = 0x3002001F, EmailAddress = 0x3003001F,
    CreationTime = 0x30070040, LastModificationTime = 0x30080040, SearchKey = 0x300B0102,
    ValidFolderMask = 0x35DF0003, IpmSubTreeEntryId = 0x35E00102, IpmOutboxEntryId = 0x35E20102,
    IpmWastebasketEntryId = 0x35E30102, IpmSentMailEntryId = 0x35E40102, FinderEntryId = 0x35E70102,
    ContentCount = 0x36020003, ContentUnreadCount = 0x36030003, Subfolders = 0x360A000B,
    ContainerClass = 0x3613001F, IpmDraftsEntryId = 0x36D70102, AttachDataBinary = 0x37010102,
    AttachDataObject = 0x3701000D, AttachExtension = 0x3703001F, AttachFilename = 0x3704001F,
    AttachMethod = 0x37050003, AttachLongFilename = 0x3707001F, RenderingPosition = 0x370B0003,
    AttachMimeTag = 0x370E001F, AttachContentId = 0x3712001F, AttachContentLocation = 0x3713001F,
    AttachFlags = 0x37140003, DisplayType = 0x39000003, SmtpAddress = 0x39FE001F, Display7Bit = 0x39FF001F,
    SendRichInfo = 0x3A40000B, InternetCodepage = 0x3FDE0003, MessageCodepage = 0x3FFD0003,
    SenderSmtpAddress = 0x5D01001F, SentRepresentingSmtpAddress = 0x5D02001F, PstPassword = 0x67FF0003,
    AttachmentHidden = 0x7FFE000B,
};
} // namespace PstTag

// A message to write: its properties, one property list per recipient, and
// its attachments.
struct TPstMessage;

struct TPstAttachment {
    TPstProps Props;
    // Writes the attachment's bytes; may raise (an attachment that can't be read).
    std::function<void(QIODevice& Target)> Content;
    // An attached message, stored as a message of its own.
    std::unique_ptr<TPstMessage> Embedded;
};

struct TPstMessage {
    TPstProps Props;
    std::vector<TPstProps> Recipients;
    std::vector<TPstAttachment> Attachments;
};

class TPstStore {
public:
    // Outlook's numbers of the default folders.
    enum TDefaultFolder { dfDeletedItems = 3, dfOutbox = 4, dfSentItems = 5, dfInbox = 6, dfDrafts = 16 };

    // Opens the file, or makes it with an empty store when it does not exist.
    static std::unique_ptr<TPstStore> Open(const QString& FileName);
    // Without Close, nothing of this session is kept.
    ~TPstStore();
    // Writes what is pending and the file's indexes, and names the file;
    // raises (nothing of this session kept) when that fails.
    void Close();

    // The default folder of that number; raises for a number it does not know.
    TPstNid DefaultFolder(int Number) const;
    TPstNid RootFolder() const { return FIpmSubtree; }
    // The subfolder of that name (letter case ignored); 0 when there is none.
    TPstNid FindFolder(TPstNid Parent, const QString& Name) const;
    TPstNid AddFolder(TPstNid Parent, const QString& Name, const QString& ContainerClass);
    QString FolderName(TPstNid Folder) const;
    std::vector<TPstNid> SubFolders(TPstNid Folder) const;
    // Messages of the folder, those added in this session included.
    int MessageCount(TPstNid Folder);

    // Writes the message into the folder. When writing fails (an attachment
    // that can't be read), nothing of the message is kept and the error is raised.
    void AddMessage(TPstNid Folder, const TPstMessage& Message);

    TPstFile& File() { return *FFile; }

private:
    struct TFolder {
        TPstNid Parent = 0;
        TPstProps Props;
        std::vector<TPstNid> Children;
        bool Dirty = false;          // its properties changed
        bool HierarchyDirty = false; // its list of subfolders changed
    };

    TPstStore() = default;
    void CreateStore();
    void LoadStore();
    TFolder& Folder(TPstNid Nid);
    const TFolder& Folder(TPstNid Nid) const;
    TPstNid NewFolder(TPstNid Nid, TPstNid Parent, const QString& Name, const QString& ContainerClass);
    QByteArray EntryId(TPstNid Nid) const;
    TPstNid FromEntryId(const QByteArray& Id) const;
    void WriteProps(TPstNid Nid, const TPstProps& Props, TPstNid Parent);
    void WriteTable(TPstNid Nid, const TPstTable& Table);
    void WriteStoreProps();
    void OpenContents(TPstNid Folder);
    void FlushContents();
    std::pair<TPstBid, TPstBid> WriteMessage(const TPstMessage& Message, TPstSubnodes& Own, qint64& Size);
    void Flush();

    std::unique_ptr<TPstFile> FFile;
    QByteArray FRecordKey;
    TPstProps FStoreProps;
    std::map<TPstNid, TFolder> FFolders;
    TPstNid FIpmSubtree = 0, FInbox = 0, FOutbox = 0, FSent = 0, FDeleted = 0, FDrafts = 0, FFinder = 0;
    TPstNid FContentsOf = 0;             // the folder whose messages table is open
    std::unique_ptr<TPstTable> FContents;
    bool FContentsDirty = false;
    quint32 FRowVer = 1;
};
