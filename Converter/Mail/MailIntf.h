#pragma once
// The mail model: every source of mail (an archive item, a mail file, a
// contact file) is read through these reference-counted interfaces. An
// operation with nothing to return gives null, an empty text or 0.

#include "Common/DateTime.h"
#include "Common/TObject.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TFileList;

enum TMailAddressType { matSMTP, matEX, matEXResolved };
enum TMailRecipientType { mrtOriginator, mrtTo, mrtCC, mrtBCC, mrtUnknown };
enum TMailBodyType { mbtText, mbtHTML, mbtRTF };
enum TMailDateType { mdClientSubmit, mdDelivery, mdCreation, mdModification };
enum TMailFolderKind { mfkInbox, mfkSent, mfkDrafts, mfkTrash, mfkOutbox, mfkOther };
enum TContactField {
    cfFullName, cfCompany, cfJobTitle, cfFileAs, cfEMail, cfDisplay, cfWebAddress, cfIMAddress,
    cfBusinessFax, cfBusinessPhone, cfHomePhone, cfMobilePhone, cfBusinessAddress, cfNotes,
    cfNotesTxt, cfDepartment, cfOffice, cfProfession, cfManager, cfAssistant, cfNickName,
    cfTitle, cfSuffix, cfPartner, cfBirthday, cfAnniversary, cfFirstName, cfLastName,
    cfHomeAddress, cfAvatar
};

// Stepping over a list: MoveNext before the first element.
template <class T>
class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    virtual bool MoveNext() = 0;
    virtual std::shared_ptr<T> GetCurrent() = 0;
    virtual void Reset() = 0;
};

template <class T>
class IEnumerable {
public:
    virtual ~IEnumerable() = default;
    virtual std::shared_ptr<IEnumerator<T>> GetEnumerator() = 0;
};

class IMailMessage;

class IMailRecipient {
public:
    virtual ~IMailRecipient() = default;
    virtual QString Caption() = 0;
    virtual QString Name() = 0;
    virtual QString EMail() = 0;
    virtual TMailAddressType EMailType() = 0;
};
using IMailRecipientPtr = std::shared_ptr<IMailRecipient>;

class IMailRecipientList : public IEnumerable<IMailRecipient> {
public:
    virtual IMailRecipientPtr GetRecipient(int Index) = 0;
    virtual int Count() = 0;
};
using IMailRecipientListPtr = std::shared_ptr<IMailRecipientList>;

class IMailRecipientList2 {
public:
    virtual ~IMailRecipientList2() = default;
    // The whole list as one text.
    virtual QString Caption(int MaxChars) = 0;
};

class IMailAttach {
public:
    virtual ~IMailAttach() = default;
    virtual QString FileName() = 0;
    // The attachment's bytes; null when they cannot be had. Whether the
    // stream is new or shared with the attachment is up to each source.
    virtual std::shared_ptr<QIODevice> Content() = 0;
    virtual QString ContentID() = 0;
    virtual QString ContentType() = 0;
    virtual QString ContentDisposition() = 0;
    virtual QString ContentLocation() = 0;
    // The attached message when the attachment is one, else null.
    virtual std::shared_ptr<IMailMessage> AsMailMessage() = 0;
};
using IMailAttachPtr = std::shared_ptr<IMailAttach>;

class IMailAttachList : public IEnumerable<IMailAttach> {
public:
    virtual IMailAttachPtr GetAttach(int Index) = 0;
    virtual int Count() = 0;
};
using IMailAttachListPtr = std::shared_ptr<IMailAttachList>;

class IMailMessage {
public:
    virtual ~IMailMessage() = default;
    virtual IMailRecipientPtr Sender() = 0;
    virtual QString SenderIP() = 0;
    virtual QString Subject() = 0;
    virtual IMailRecipientListPtr Recipients(TMailRecipientType rType) = 0;
    virtual QString Body(TMailBodyType bType) = 0;
    virtual TDateTime Date(TMailDateType dType) = 0;
    virtual QString Headers() = 0;
    virtual IMailAttachListPtr Attaches() = 0;
    // The moment of a date, for outputs that name moments; invalid when
    // there is none. By default the moment of the local time Date gives;
    // a reader that knows the moment itself gives it, exact also in the
    // hour a clock is set back.
    virtual QDateTime DateMoment(TMailDateType dType) { return DateTimeUtil::MomentOf(Date(dType)); }
};
using IMailMessagePtr = std::shared_ptr<IMailMessage>;

class IMailMessage4 {
public:
    virtual ~IMailMessage4() = default;
    // The body of that form as lines; null when the message does not hold it so.
    virtual std::shared_ptr<QStringList> BodyStrings(TMailBodyType bType) = 0;
};

// A message that is only a container: its attachments are converted, not itself.
class IFakeMailMessage {
public:
    virtual ~IFakeMailMessage() = default;
};

class IMailMessageList : public IEnumerable<IMailMessage> {
public:
    virtual IMailMessagePtr GetMail(int Index) = 0;
    virtual int Count() = 0;
};
using IMailMessageListPtr = std::shared_ptr<IMailMessageList>;

class IMailFolder {
public:
    virtual ~IMailFolder() = default;
    virtual std::shared_ptr<IMailFolder> GetFolder(int Index) = 0;
    virtual int Count() = 0;
    virtual QString Caption() = 0;
    virtual IMailMessageListPtr Messages() = 0;
    virtual TMailFolderKind Kind() = 0;
    // A new block (std::malloc) naming message Idx for later retrieval; the
    // receiver owns it and frees it with std::free.
    virtual void* MessageData(int Idx) = 0;
};
using IMailFolderPtr = std::shared_ptr<IMailFolder>;

class IContact {
public:
    virtual ~IContact() = default;
    // Null QVariant when the contact has no such field; texts as strings,
    // dates as TDateTime values, the avatar as the picture's bytes.
    virtual QVariant GetField(TContactField Index) = 0;
};
using IContactPtr = std::shared_ptr<IContact>;

// A contact's postal addresses, e-mail addresses and phone numbers kept
// apart by kind and part, for outputs that keep them so (a vCard's ADR, EMAIL
// and TEL). Offered beside IContact by contacts that know them; the fields
// give the same data as joined texts.
enum TContactEntryKind { cekWork, cekHome, cekOther };
struct TContactPostalAddress {
    TContactEntryKind Kind = cekOther;
    QString Street, City, Region, PostCode, Country;
};
struct TContactEMailAddress {
    TContactEntryKind Kind = cekOther;
    QString Address;
    bool Preferred = false;
};
struct TContactPhoneNumber {
    TContactEntryKind Kind = cekOther;
    bool Fax = false, Cell = false;
    QString Number;
};
class IContactDetails {
public:
    virtual ~IContactDetails() = default;
    // Addresses with at least one part.
    virtual QList<TContactPostalAddress> PostalAddresses() = 0;
    virtual QList<TContactEMailAddress> EMailAddresses() = 0;
    virtual QList<TContactPhoneNumber> PhoneNumbers() = 0;
};

// The record through which a task asks for the message of a file-list entry
// ("request.mail").
struct TMailMessage {
    int FIndex = 0;
    TFileList* FList = nullptr;
    IMailMessagePtr Msg;
    // A new record on the heap; the asker deletes it.
    static TMailMessage* Create(TFileList* AList, int AIndex) { return new TMailMessage{AIndex, AList, nullptr}; }
};
using PMailMessage = TMailMessage*;

// The "mail" data block of a file-list entry.
struct TFileListInfo {
    IMailMessagePtr Msg;
    void* Data = nullptr; // the reader's block (IMailFolder::MessageData), freed with std::free
    TFileListInfo() = default;
    TFileListInfo(const TFileListInfo&) = delete;
    TFileListInfo& operator=(const TFileListInfo&) = delete;
    ~TFileListInfo();
};

struct TContactData {
    IContactPtr Contact;
};

// ---------------------------------------------------------------------------
// Base lists from which the readers derive theirs. Create them with
// std::make_shared: an enumerator holds its list.

template <class TList, class TElem>
class TListEnumerator : public IEnumerator<TElem> {
public:
    explicit TListEnumerator(std::shared_ptr<TList> List) : FList(std::move(List)) {}
    bool MoveNext() override { return ++FCurrentIndex < FList->Count(); }
    std::shared_ptr<TElem> GetCurrent() override
    {
        return FCurrentIndex < 0 ? nullptr : FList->Get(FCurrentIndex);
    }
    void Reset() override { FCurrentIndex = -1; }

private:
    std::shared_ptr<TList> FList;
    int FCurrentIndex = -1;
};

class TCustomMailAttachList : public virtual IMailAttachList, public std::enable_shared_from_this<TCustomMailAttachList> {
public:
    std::shared_ptr<IEnumerator<IMailAttach>> GetEnumerator() override;
    IMailAttachPtr Get(int Index) { return GetAttach(Index); }
};

class TCustomMailRecipientList : public IMailRecipientList, public IMailRecipientList2,
                                 public std::enable_shared_from_this<TCustomMailRecipientList> {
public:
    std::shared_ptr<IEnumerator<IMailRecipient>> GetEnumerator() override;
    IMailRecipientPtr Get(int Index) { return GetRecipient(Index); }
    // The captions joined by ","; once MaxChars (when not 0) is reached, the
    // rest is shown as "...".
    QString Caption(int MaxChars) override;
};

class TCustomMailMessageList : public IMailMessageList, public std::enable_shared_from_this<TCustomMailMessageList> {
public:
    std::shared_ptr<IEnumerator<IMailMessage>> GetEnumerator() override;
    IMailMessagePtr Get(int Index) { return GetMail(Index); }
};

// A sender with no name and no address.
class TEmptySender : public IMailRecipient {
public:
    QString Caption() override { return {}; }
    QString Name() override { return {}; }
    QString EMail() override { return {}; }
    TMailAddressType EMailType() override { return matSMTP; }
};

// Collects the files an archive engine unpacks from an archive attachment
// into memory streams instead of writing them to disk.
class TAttachUnpackHelper : public TObject {
public:
    TAttachUnpackHelper() = default;
    // The extraction handler: hands the engine a new stream it does not own,
    // records it under the file name with every parent-folder step removed,
    // and clears the file name so nothing is written to disk.
    bool DoExtract(TObject* Sender, int Index, QString& FileName, QIODevice*& Stream, bool& AOwnsStream);
    int Count() const { return int(FAttaches.size()); }
    QString GetFileName(int Index) const;
    // The stream of an unpacked file; whoever takes it becomes its owner.
    QIODevice* GetData(int Index) const;

private:
    std::vector<std::pair<QString, QIODevice*>> FAttaches;
};

// The reader of a message held in a stream (an attached .eml or .msg), set
// at start-up by the unit that reads mail files. Without one, streams are
// not read as messages.
using TMailFromStreamFunc = std::function<IMailMessagePtr(QIODevice* Stream)>;
void SetMailFromStreamReader(TMailFromStreamFunc Reader);
IMailMessagePtr MailFromStream(QIODevice* Stream);

// The message attached as A; null when A holds none. An attached message
// that can't be read (a damaged .msg) fails alone: OnError, when given,
// gets the reason, the answer is null, and the message holding it goes on.
IMailMessagePtr AttachedMessage(const IMailAttachPtr& A,
                                const std::function<void(const QString& Reason)>& OnError = nullptr);
