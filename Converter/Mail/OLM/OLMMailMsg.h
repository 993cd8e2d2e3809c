#pragma once
// The folders and items of an OLM archive behind the mail interfaces, so
// that tasks, reports and views read an archive message, contact or
// appointment as they read a mail file. Item adapters hold one reference of
// their item; every other adapter points into the archive without owning it.
// The archive must outlive every adapter taken from it.

#include "Converter/Mail/MailIntf.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Converter/Mail/OLM/OLMMsg.h"

// The block of a file-list entry of an archive: the folder holding the item
// (not owned) and the item's position in it. Made with std::malloc, freed
// with std::free by whoever holds the entry.
struct TOLMMessageData {
    TOLMFolder* Folder;
    qint32 Index;
};
using POLMMessageData = TOLMMessageData*;

void* CreateOLMMessageData(TOLMFolder* Folder, int Index);

class TOLMMailMessage : public IMailMessage {
public:
    explicit TOLMMailMessage(TOLMMailItem* AMsg);
    ~TOLMMailMessage() override;
    TOLMMailMessage(const TOLMMailMessage&) = delete;
    TOLMMailMessage& operator=(const TOLMMailMessage&) = delete;

    IMailRecipientPtr Sender() override;
    QString SenderIP() override { return {}; }
    QString Subject() override;
    IMailRecipientListPtr Recipients(TMailRecipientType rType) override;
    QString Body(TMailBodyType bType) override;
    TDateTime Date(TMailDateType dType) override;
    QDateTime DateMoment(TMailDateType dType) override;
    // Message-ID, Thread-Topic and Thread-Index lines where the archive has them.
    QString Headers() override;
    IMailAttachListPtr Attaches() override;

private:
    TOLMMailItem* FMsg;
    QString FText; // the text made from the HTML body, once asked for
};

class TOLMContactMessage : public IContact, public IContactDetails, public IMailMessage {
public:
    explicit TOLMContactMessage(TOLMContactItem* Contact);
    ~TOLMContactMessage() override;
    TOLMContactMessage(const TOLMContactMessage&) = delete;
    TOLMContactMessage& operator=(const TOLMContactMessage&) = delete;

    QVariant GetField(TContactField Index) override;
    // The business address, then the home address.
    QList<TContactPostalAddress> PostalAddresses() override;
    // In the archive's order, typed by the archive's kind of each address.
    QList<TContactEMailAddress> EMailAddresses() override;
    // Business fax, business, home and mobile numbers, each number apart.
    QList<TContactPhoneNumber> PhoneNumbers() override;

    IMailRecipientPtr Sender() override { return nullptr; }
    QString SenderIP() override { return {}; }
    // The job title when there is one, else the full name.
    QString Subject() override;
    IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
    QString Body(TMailBodyType) override { return {}; }
    TDateTime Date(TMailDateType) override { return 0; }
    QString Headers() override { return {}; }
    IMailAttachListPtr Attaches() override { return nullptr; }

private:
    TOLMContactItem* FContact;
};

class TOLMCalendarMessage : public IMeeting, public IMailMessage {
public:
    explicit TOLMCalendarMessage(TOLMCalendarItem* AMsg);
    ~TOLMCalendarMessage() override;
    TOLMCalendarMessage(const TOLMCalendarMessage&) = delete;
    TOLMCalendarMessage& operator=(const TOLMCalendarMessage&) = delete;

    TDateTime AppoitmentStart() override { return FMsg->StartTime(); }
    TDateTime AppoitmentEnd() override { return FMsg->EndTime(); }
    QString Location() override { return FMsg->Location(); }
    QDateTime StartMoment() override { return FMsg->StartMoment(); }
    QDateTime EndMoment() override { return FMsg->EndMoment(); }
    QDateTime DateMoment(TMailDateType dType) override;

    // The organizer, made on the first call and kept.
    IMailRecipientPtr Sender() override;
    QString SenderIP() override { return {}; }
    QString Subject() override { return FMsg->Summary(); }
    IMailRecipientListPtr Recipients(TMailRecipientType rType) override;
    QString Body(TMailBodyType bType) override;
    TDateTime Date(TMailDateType dType) override;
    QString Headers() override { return {}; }
    IMailAttachListPtr Attaches() override { return nullptr; }

private:
    TOLMCalendarItem* FMsg;
    IMailRecipientPtr FSender;
};

class TOLMMailRecipient : public IMailRecipient {
public:
    explicit TOLMMailRecipient(POLMRecipient Recipient) : FRecipient(Recipient) {}
    QString Caption() override { return FRecipient->Caption(); }
    QString Name() override { return FRecipient->Name; }
    QString EMail() override { return FRecipient->EMail; }
    TMailAddressType EMailType() override { return matSMTP; }

private:
    POLMRecipient FRecipient;
};

// The organizer as the archive gives it: an address, or a name and an
// address ("Odile Ferrand <odile@harbour.example>"), taken apart.
class TOLMCalendarOrganizator : public IMailRecipient {
public:
    explicit TOLMCalendarOrganizator(TOLMCalendarItem* Calendar);
    QString Caption() override { return FCaption; }
    QString Name() override { return FName; }
    QString EMail() override { return FEMail; }
    TMailAddressType EMailType() override { return matSMTP; }

private:
    QString FCaption;
    QString FName;
    QString FEMail;
};

class TOLMMailRecipientList : public TCustomMailRecipientList {
public:
    explicit TOLMMailRecipientList(TOLMRecipients* Recipients) : FRecipients(Recipients) {}
    IMailRecipientPtr GetRecipient(int Index) override;
    int Count() override { return FRecipients ? FRecipients->Count() : 0; }

private:
    TOLMRecipients* FRecipients;
};

class TOLMMailAttach : public IMailAttach {
public:
    explicit TOLMMailAttach(POLMAttach Attach) : FAttach(Attach) {}
    QString FileName() override { return FAttach->Name; }
    // A new stream on every call; null when the archive lacks the item.
    std::shared_ptr<QIODevice> Content() override;
    QString ContentID() override { return FAttach->ContentID; }
    QString ContentType() override { return FAttach->ContentType; }
    QString ContentDisposition() override { return {}; }
    QString ContentLocation() override { return FAttach->ContentLocation; }
    // Read once for a "message/rfc822" attachment, then kept.
    std::shared_ptr<IMailMessage> AsMailMessage() override;

private:
    POLMAttach FAttach;
    IMailMessagePtr FMailMessage;
    std::shared_ptr<QIODevice> FContent;
};

class TOLMMailAttachList : public TCustomMailAttachList {
public:
    explicit TOLMMailAttachList(TOLMAttaches* Attaches) : FAttaches(Attaches) {}
    IMailAttachPtr GetAttach(int Index) override;
    int Count() override { return FAttaches ? FAttaches->Count() : 0; }

private:
    TOLMAttaches* FAttaches;
};

class TOLMMailMessageList : public TCustomMailMessageList {
public:
    // Loads the folder.
    explicit TOLMMailMessageList(TOLMFolder* Folder);
    IMailMessagePtr GetMail(int Index) override;
    int Count() override { return FFolder->ItemCount(); }

private:
    TOLMFolder* FFolder;
};

// The adapter of the item at Index of Folder, chosen by the folder's class:
// contact, appointment or message; null for a plain folder. Raises the
// list's index error for an index outside the folder's items.
IMailMessagePtr CreateOLMMailMessage(TOLMFolder* Folder, int Index);

namespace OLMMailMsg {
class TOLMMailFolder : public IMailFolder {
public:
    explicit TOLMMailFolder(TOLMFolder* Folder) : FFolder(Folder) {}
    IMailFolderPtr GetFolder(int Index) override;
    int Count() override { return FFolder->FolderCount(); }
    QString Caption() override { return FFolder->Caption(); }
    IMailMessageListPtr Messages() override;
    // The standard folders of a mail account (right below its messages
    // folder) by their names; every other folder is mfkOther.
    TMailFolderKind Kind() override;
    void* MessageData(int Idx) override { return CreateOLMMessageData(FFolder, Idx); }
    TOLMFolder* Folder() const { return FFolder; }

private:
    TOLMFolder* FFolder;
};
} // namespace OLMMailMsg
