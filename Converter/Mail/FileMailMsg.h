#pragma once
// A mail file or stream turned into the mail interfaces by its format:
// content first, extension second. Providers read further extensions.

#include "Common/Exceptions.h"
#include "Common/GenericHash.h"
#include "Common/TObject.h"
#include "Converter/Mail/MailIntf.h"

#include <memory>

class QIODevice;
class TCleverMailMessage;
class TFileMailMessage;
class TOutlookContact;
class TOutlookMessage;

WENDLORE_EXCEPTION(EInvalidMailFormat, Exception)

// Reads a message from Stream; FileName only names it; bAttachNeeded says
// whether attachment contents must be loaded.
using TFileMailProvider = IMailMessagePtr (*)(const QString& FileName, QIODevice* Stream, bool bAttachNeeded);

// Providers by extension with its dot (".ics"), letter case ignored.
class TFileMailExt : public TObject {
public:
    // Exts: extensions without dots separated by ";" or ","; a later
    // registration of an extension replaces the earlier provider.
    void RegisterProvider(const QString& Exts, TFileMailProvider Provider);
    TFileMailProvider Get(const QString& Ext) const;

private:
    THash<QString, TFileMailProvider> FExt;
};

class IFileMailMsg {
public:
    virtual ~IFileMailMsg() = default;
    virtual bool AttachesLoaded() = 0;
};

class TFileMailMsgRequest : public IFileMailMsg, public std::enable_shared_from_this<TFileMailMsgRequest> {
public:
    // Nothing is read until the first use of Msg, Msg4 or Contact.
    static std::shared_ptr<TFileMailMsgRequest> Create(const QString& FileName, bool bAttachNeeded);
    // The stream must stay alive and unchanged until the message is read.
    static std::shared_ptr<TFileMailMsgRequest> Create(QIODevice* Stream);
    ~TFileMailMsgRequest() override;

    // The message; holding it keeps the request. Its interfaces answer for
    // the request too: a message read from a contact is also an IContact,
    // and every message read here is an IFileMailMsg.
    IMailMessagePtr Msg();
    // Null when a provider produced the message.
    std::shared_ptr<IMailMessage4> Msg4();
    // Null unless a contact was read.
    IContactPtr Contact() const { return FContact; }
    QString FileName() const { return FFileName; }
    bool AttachesLoaded() override { return FAttachNeeded; }

    static void RegisterProvider(const QString& Exts, TFileMailProvider Provider);
    // The provider of FileName's extension reads the stream; null when none
    // is registered for it.
    static IMailMessagePtr GetExtMessage(const QString& FileName, QIODevice* Stream);

private:
    TFileMailMsgRequest() = default;
    void Read();
    // Source: a compound file; a damaged one raises EMsgError.
    void ReadMsg(QIODevice& Source);

    // The message as handed out, made once and kept while anyone holds it.
    std::shared_ptr<TFileMailMessage> Handed();

    std::unique_ptr<TCleverMailMessage> FMsg;
    std::weak_ptr<TFileMailMessage> FHanded;
    IMailMessagePtr FOtherMsg;
    QString FFileName;
    QIODevice* FStream = nullptr;
    IContactPtr FContact;
    bool FAttachNeeded = true;
};

// A contact stored in a .msg file.
class TMailOutlookContact : public IContact {
public:
    explicit TMailOutlookContact(std::unique_ptr<TOutlookMessage> Msg);
    ~TMailOutlookContact() override;
    // The avatar as the picture's bytes; every other field as the reader answers it.
    QVariant GetField(TContactField Index) override;

private:
    std::unique_ptr<TOutlookMessage> FMsg;
    std::unique_ptr<TOutlookContact> FContact;
};

// A new request over the stream, answered with its message. Installed at
// start-up as the reader of attached messages.
IMailMessagePtr CreateFileMailFromStream(QIODevice* Stream);

// Start-up: the process-wide provider registry is created here and the
// stream reader above installed.
void RegisterFileMailMsg();
TFileMailExt& FileMailExt();
