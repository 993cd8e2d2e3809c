#pragma once
// The folder tree of an OLM archive and its lazily parsed items: message
// folders hold one XML file per message; contact and calendar folders hold
// one XML document ("Contacts.xml", "Calendar.xml") with an element per item.

#include "Common/DateTime.h"
#include "Common/Exceptions.h"
#include "Common/TObject.h"
#include "Converter/Mail/OLM/OLMZip.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

class QIODevice;
class TXmlPullReader;
class TOLMFile;
class TOLMFolder;

// An item whose XML cannot be read; the other items stay readable.
WENDLORE_EXCEPTION(EOLMItemError, Exception)

// ---------------------------------------------------------------------------
// Items

class TOLMItem : public TObject {
public:
    explicit TOLMItem(TOLMFolder* AParent) : FParent(AParent) {}
    TOLMFolder* Parent() const { return FParent; }
    // Every holder takes one reference and gives it back; the item is freed
    // when the count returns to 0, and parsed afresh when next asked for.
    // The last Release makes the folder forget the item under its lock, so
    // that the folder never hands out an item that is being freed, and
    // frees it after: freeing a large message does not hold up the other
    // threads reading the folder.
    void AddRef();
    void Release();
    int RefCount() const { return FRefCount.load(); }

protected:
    // The folder let go of the item (it is closing or reloading).
    void DetachParent() { FAttached = false; }
    // Under the folder's lock: its request no longer names the item.
    virtual void Unlink() = 0;

    std::atomic<int> FRefCount{0};
    TOLMFolder* FParent;
    std::atomic<bool> FAttached{true};
};

struct TOLMItemRequest {
    qint64 Pos = 0;            // offset of the item's start tag in the folder's XML
    TOLMItem* Item = nullptr;  // cached item
};
using POLMItemRequest = TOLMItemRequest*;

struct TOLMMailItemRequest {
    POLMZipItem Zip = nullptr; // the message's XML file
    TOLMItem* Item = nullptr;
};
using POLMMailItemRequest = TOLMMailItemRequest*;

enum TOLMRecipientType { ortFrom, ortTo, ortCC, ortBCC };

struct TOLMRecipient {
    QString EMail;
    QString Name;
    // Name <address>, the address alone without a name, the name alone without an address.
    QString Caption() const;
};
using POLMRecipient = TOLMRecipient*;

class TOLMRecipients : public TObject {
public:
    int Count() const { return int(FItems.size()); }
    POLMRecipient GetItem(int Idx) const;
    // The captions joined by ", "; with MaxLength > 0 cut to that length.
    QString Caption(int MaxLength) const;
    virtual void LoadFromXML(TXmlPullReader& Node) = 0;

protected:
    void Append(const QString& EMail, const QString& Name);

private:
    std::vector<std::unique_ptr<TOLMRecipient>> FItems;
};

// "emailAddress" children of a message's address list.
class TOLMMailRecipients : public TOLMRecipients {
public:
    void LoadFromXML(TXmlPullReader& Node) override;
};

// "appointmentAttendee" children of an appointment's attendee list.
class TOLMAttendeeRecipients : public TOLMRecipients {
public:
    void LoadFromXML(TXmlPullReader& Node) override;
};

struct TOLMAttach {
    QString ZipName;     // path in the archive, "\" separated
    QString Name;        // file name
    QString ContentType;
    QString ContentID;       // what the HTML body's "cid:" addresses name
    QString ContentLocation;
    TOLMItem* Item = nullptr;
    // The whole content as a new stream; null when the archive has no such item.
    std::unique_ptr<QIODevice> Unpacked() const;
};
using POLMAttach = TOLMAttach*;

class TOLMAttaches : public TObject {
public:
    // Reads the "messageAttachment" children of the list element at Node.
    TOLMAttaches(TOLMItem* AParent, TXmlPullReader& ANode);
    int Count() const { return int(FItems.size()); }
    POLMAttach GetAttach(int Idx) const;

private:
    std::vector<std::unique_ptr<TOLMAttach>> FItems;
    TOLMItem* FParent;
};

class TOLMMailItem : public TOLMItem {
public:
    TOLMMailItem(TOLMFolder* AParent, POLMMailItemRequest AReq);
    ~TOLMMailItem() override;
    // Unpacks and parses the message file; raises EOLMItemError on damaged XML.
    void Load();

    const QString& Subject() const { return FSubject; }
    // The bodies as the message is: an HTML message has an HTML body and an
    // empty text body (exports write the HTML into both elements), a plain
    // message a text body and no HTML.
    const QString& HTMLBody() const { return FHTMLBody; }
    const QString& TextBody() const { return FTextBody; }
    // Sent, changed and received: local times, and the moments themselves.
    TDateTime Date() const { return DateTimeUtil::LocalOf(FDate); }
    TDateTime ModificationDate() const { return DateTimeUtil::LocalOf(FModificationDate); }
    TDateTime ReceivedDate() const { return DateTimeUtil::LocalOf(FReceivedDate); }
    const QDateTime& SentMoment() const { return FDate; }
    const QDateTime& ModificationMoment() const { return FModificationDate; }
    const QDateTime& ReceivedMoment() const { return FReceivedDate; }
    // Identity of the message and its conversation, as the archive holds them.
    const QString& MessageID() const { return FMessageID; }
    const QString& ThreadTopic() const { return FThreadTopic; }
    const QString& ThreadIndex() const { return FThreadIndex; }
    TOLMAttaches* Attaches() const { return FAttaches.get(); }
    TOLMRecipients* GetRecipient(TOLMRecipientType Kind) const { return FRecipients[Kind].get(); }
    void Detach()
    {
        FReq = nullptr;
        DetachParent();
    }

protected:
    void Unlink() override
    {
        if (FReq) FReq->Item = nullptr;
        Detach();
    }

private:
    void LoadFromXML(TXmlPullReader& Parser);
    void SortBodies();

    POLMMailItemRequest FReq;
    QDateTime FDate;
    QString FTextBody;
    QString FSubject;
    QString FHTMLBody;
    std::array<std::unique_ptr<TOLMMailRecipients>, 4> FRecipients;
    QDateTime FModificationDate;
    std::unique_ptr<TOLMAttaches> FAttaches;
    QDateTime FReceivedDate;
    QString FMessageID, FThreadTopic, FThreadIndex;
};

class TOLMXMLItem : public TOLMItem {
public:
    TOLMXMLItem(TOLMFolder* AParent, POLMItemRequest ARequest) : TOLMItem(AParent), FRequest(ARequest) {}
    ~TOLMXMLItem() override;
    // Parses the element at the request's offset in the folder's XML.
    void Load(QIODevice* Stream);
    void Detach()
    {
        FRequest = nullptr;
        DetachParent();
    }

protected:
    void Unlink() override
    {
        if (FRequest) FRequest->Item = nullptr;
        Detach();
    }
    virtual void LoadFromXML(TXmlPullReader& Parser) = 0;
    POLMItemRequest FRequest;
};

struct TOLMContactPhones {
    QStringList Phones;
    void Add(const QString& Phone) { Phones.append(Phone); }
    QString First() const { return Phones.isEmpty() ? QString() : Phones.first(); }
    QString Text() const { return Phones.join(QLatin1Char(',')); }
};

struct TOLMContactEMails {
    QStringList EMails;
    // Each address's kind as the archive numbers it (0 work, 1 home, 2
    // other); -1 where the archive gives none.
    QList<int> Types;
    int Default = -1;
    void Add(const QString& EMail, bool bDefault, int Type = -1);
    QString First() const { return Default >= 0 && Default < EMails.size() ? EMails[Default] : QString(); }
    QString Text() const { return EMails.join(QLatin1Char(',')); }
};

struct TOLMContactAddress {
    TOLMContactPhones Phone;
    TOLMContactPhones Fax;
    QString Country, City, Zip, State, Street, WebPage;
    // The non-empty parts Country, Zip, State, City, Street joined by ", ".
    // A vCard takes the parts themselves (IContactDetails).
    QString Address() const;
};

struct TOLMBusinessPerson {
    QString Company, Department, Title, Office;
};

struct TOLMBusinessInfo {
    TOLMContactAddress Address;
    TOLMBusinessPerson Person;
};

class TOLMContactItem : public TOLMXMLItem {
public:
    using TOLMXMLItem::TOLMXMLItem;

    const TOLMContactPhones& CellPhone() const { return FCellPhone; }
    const TOLMContactEMails& EMail() const { return FEMail; }
    const QString& DisplayName() const { return FDisplayName; }
    const QString& FirstName() const { return FFirstName; }
    const QString& LastName() const { return FLastName; }
    const QString& Notes() const { return FNotes; }
    const TOLMContactAddress& Home() const { return FHome; }
    const TOLMBusinessInfo& Business() const { return FBusiness; }
    TDateTime Birthday() const { return FBirthday; }
    // The picture's bytes; empty when there is none.
    QByteArray Picture() const;

protected:
    void LoadFromXML(TXmlPullReader& Parser) override;

private:
    QString FDisplayName, FLastName, FNotes;
    TOLMContactPhones FCellPhone;
    QString FFirstName;
    TOLMBusinessInfo FBusiness;
    TOLMContactEMails FEMail;
    TOLMContactAddress FHome;
    QByteArray FPictureData; // Base64 text
    TDateTime FBirthday = 0;
};

class TOLMCalendarItem : public TOLMXMLItem {
public:
    TOLMCalendarItem(TOLMFolder* AParent, POLMItemRequest ARequest);

    // Local times, and the moments themselves.
    TDateTime ModificationDate() const { return DateTimeUtil::LocalOf(FModificationDate); }
    const QString& Location() const { return FLocation; }
    TDateTime StartTime() const { return DateTimeUtil::LocalOf(FStartTime); }
    const QString& Organizer() const { return FOrganizer; }
    TDateTime EndTime() const { return DateTimeUtil::LocalOf(FEndTime); }
    const QDateTime& ModificationMoment() const { return FModificationDate; }
    const QDateTime& StartMoment() const { return FStartTime; }
    const QDateTime& EndMoment() const { return FEndTime; }
    TDateTime DismissTime() const { return FDismissTime; }
    const QString& Description() const { return FDescription; }
    const QString& Summary() const { return FSummary; }
    TOLMAttendeeRecipients* Attendee() const { return FAttendee.get(); }
    const QString& TimeZoneICSData() const { return FTimeZoneICSData; }
    const QString& TimeZone() const { return FTimeZone; }

protected:
    void LoadFromXML(TXmlPullReader& Parser) override;

private:
    QDateTime FModificationDate;
    QString FLocation;
    QDateTime FStartTime;
    QString FOrganizer;
    QDateTime FEndTime;
    TDateTime FDismissTime = 0;
    QString FDescription, FSummary;
    std::unique_ptr<TOLMAttendeeRecipients> FAttendee;
    QString FTimeZoneICSData, FTimeZone;
};

// ---------------------------------------------------------------------------
// Folders

class TOLMFolder : public TObject {
public:
    TOLMFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath);
    ~TOLMFolder() override;

    // Fills the folder's items; nothing for a plain folder.
    virtual void Fill() {}
    // Null for a plain folder.
    virtual TOLMItem* GetItem(int Idx);
    virtual int ItemCount() { return 0; }

    int FolderCount() const { return int(FFolders.size()); }
    TOLMFolder* GetFolder(int Idx) const;
    // The folder's directory in the archive, "\" separated; empty for the root.
    const QString& Path() const { return FZipPath; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    TOLMFolder* Parent() const { return FParent; }
    TOLMFile* Owner() const { return FOwner; }
    bool Loaded() const { return FLoaded; }
    // Fills the folder once, under its lock.
    void Load();
    // Held while an item is made or freed; a caller that takes a reference
    // to an item from GetItem holds it too, so that the item cannot be
    // freed by another thread in between. Items are read beside the
    // window's lists on their worker threads.
    QRecursiveMutex& Lock() { return FLock; }
    // The window's thread must not wait behind a worker that reads item
    // after item: it takes the lock through TUrgentLock, and a worker calls
    // YieldToUrgent before each item, stepping back while someone waits.
    void YieldToUrgent() const;
    class TUrgentLock {
    public:
        explicit TUrgentLock(TOLMFolder& Folder);
    private:
        QMutexLocker<QRecursiveMutex> FLocker;
    };

    // Further directory paths of this folder that differ from Path only in letter case.
    const QStringList& AliasPaths() const { return FAliasPaths; }
    void AddAliasPath(const QString& Path);
    TOLMFolder* AppendFolder(std::unique_ptr<TOLMFolder> Folder);

protected:
    TOLMFile* FOwner;
    // Read without the lock by the window while a thread fills the folder.
    std::atomic<bool> FLoaded{false};
    std::vector<std::unique_ptr<TOLMFolder>> FFolders;
    TOLMFolder* FParent;
    QRecursiveMutex FLock;
    std::atomic<int> FUrgent{0};
    QString FZipPath;
    QString FCaption;
    QStringList FAliasPaths;
};

class TOLMRootFolder : public TOLMFolder {
public:
    using TOLMFolder::TOLMFolder;
    // Adds the folders along one directory path of the archive; the folder
    // of its last component, null when the path adds none.
    TOLMFolder* AddFolder(const QString& Path);

private:
    TOLMFolder* AddFolderPath(const QString& Path, int Consumed);
};

namespace OLMMsg {
// A message folder: every file lying directly in it is one message.
class TOLMMailFolder : public TOLMFolder {
public:
    using TOLMFolder::TOLMFolder;
    ~TOLMMailFolder() override;
    TOLMItem* GetItem(int Idx) override;
    int ItemCount() override;

private:
    void BuildRequests();
    // One block, made once: the requests keep their addresses.
    std::unique_ptr<std::vector<TOLMMailItemRequest>> FItems;
};
} // namespace OLMMsg

// A folder whose items are elements of one XML file.
class TOLMXMLFolder : public TOLMFolder {
public:
    TOLMXMLFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath);
    ~TOLMXMLFolder() override;
    void Fill() override;
    TOLMItem* GetItem(int Idx) override;
    // The count announced by the XML file until the folder is loaded, then the items found.
    int ItemCount() override;
    virtual QString XMLFileName() const = 0;
    // "<" and the name of an item's element.
    virtual QByteArray StartTag() const = 0;
    virtual TOLMXMLItem* CreateItem(POLMItemRequest ARequest) = 0;
    // Frees the XML and the item list; the folder can be loaded again.
    void Release();
    // Why the folder's XML could not be read at its last loading, else empty.
    QString ReadError() const { return FReadError; }

protected:
    // Reads the announced count; called by the concrete folder's constructor.
    void ReadApproxCount();

private:
    void ClearRequests();
    // A request for each item's start tag in the folder's XML.
    void FindItems();

    std::vector<std::unique_ptr<TOLMItemRequest>> FItemReq;
    int FApproxCount = 0;
    bool FShortfallTold = false;
    std::unique_ptr<QIODevice> FStream;
    QString FReadError;
};

class TOLMContactFolder : public TOLMXMLFolder {
public:
    TOLMContactFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath);
    QString XMLFileName() const override { return QStringLiteral("Contacts.xml"); }
    QByteArray StartTag() const override { return QByteArrayLiteral("<contact"); }
    TOLMXMLItem* CreateItem(POLMItemRequest ARequest) override;
};

class TOLMCalendarFolder : public TOLMXMLFolder {
public:
    TOLMCalendarFolder(TOLMFile* AOwner, TOLMFolder* AParent, const QString& AZipPath);
    QString XMLFileName() const override { return QStringLiteral("Calendar.xml"); }
    QByteArray StartTag() const override { return QByteArrayLiteral("<appointment"); }
    TOLMXMLItem* CreateItem(POLMItemRequest ARequest) override;
};

// ---------------------------------------------------------------------------

class TOLMFile : public TObject {
public:
    // Opens the archive read-only and builds its folder tree: from its
    // directory entries, and for messages and contact or calendar files
    // whose directory has no entry (it was cut off or its name damaged),
    // from their own paths.
    // Shown is the name messages give the archive (the packed file it was
    // unpacked from); FileName when empty.
    explicit TOLMFile(const QString& FileName, const QString& Shown = QString());
    ~TOLMFile() override;

    TOLMRootFolder* Root() const { return FRoot.get(); }
    const QString& FileName() const { return FFileName; }
    TOLMZipFile* Zip() const { return FZip.get(); }
    // The archive items (not directories) lying directly in the directory
    // Path (letter case exact), in archive order.
    const std::vector<int>& DirectChildren(const QString& Path);
    // What cannot be read of the archive, or not as it should be: the
    // container's damage and items below a message folder that are neither
    // messages nor attachments (found when opening), and contact or
    // calendar files that cannot be read (found when their folder loads).
    std::vector<TOLMDamage> Damage() const;
    void AddDamage(const TOLMDamage& Damage);

private:
    // Folders for the directories of items that no folder holds, and the
    // items that still lie in none.
    void SurveyItems();

    std::unique_ptr<TOLMRootFolder> FRoot;
    QString FFileName;
    std::unique_ptr<TOLMZipFile> FZip;
    std::unique_ptr<QHash<QString, std::vector<int>>> FChildren;
    QMutex FChildrenLock;
    std::vector<TOLMDamage> FDamage;
    mutable QMutex FDamageLock; // folders load on the window's worker threads too
};

// The moment at the fixed places of "yyyy-mm-ddThh:nn:ss", a time in UTC;
// invalid when a part is not a number or the whole is not a valid date and
// time.
QDateTime OLMMoment(const QString& Text);
// That moment as local time; 0 when there is none.
TDateTime OLMDateTime(const QString& Text);
// The date at the fixed places of "yyyy-mm-dd"; 0 when not valid.
TDateTime OLMDate(const QString& Text);
// The count in elementCount="n" within the first bytes of an XML file; 0 when absent.
int ReadElementCount(const QByteArray& Head);
