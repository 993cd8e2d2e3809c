#pragma once
// Internet mail files (.eml, .emlx, .mim) and MIME messages copied from
// other sources, presented through the mail interfaces.

#include "Converter/Mail/MailIntf.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;
class TMimeMessage;
struct TMimePart;
struct TMimeAddress;

class TCleverMailRecipient : public IMailRecipient {
public:
    TCleverMailRecipient(std::shared_ptr<TMimeMessage> Owner, const TMimeAddress& EMail);
    QString Caption() override;
    QString Name() override;
    QString EMail() override;
    TMailAddressType EMailType() override { return matSMTP; }

private:
    std::shared_ptr<TMimeMessage> FOwner; // keeps the address list alive
    QString FName;
    QString FAddress;
};

class TCleverMailRecipientList : public TCustomMailRecipientList {
public:
    // Exchange names ("/O=.../CN=Name") in the list are replaced, in the
    // message itself, by the value of their first CN part.
    TCleverMailRecipientList(std::shared_ptr<TMimeMessage> Owner, QList<TMimeAddress>& List);
    IMailRecipientPtr GetRecipient(int Index) override;
    int Count() override;

private:
    std::shared_ptr<TMimeMessage> FOwner;
    QList<TMimeAddress>& FList;
};

class TCleverMailAttach : public IMailAttach {
public:
    // Stream: the decoded content, null when it was not kept.
    TCleverMailAttach(std::shared_ptr<TMimeMessage> Owner, const TMimePart& Body,
                      std::shared_ptr<QIODevice> Stream);
    QString FileName() override;
    // The same stream at every call, set to its start.
    std::shared_ptr<QIODevice> Content() override;
    QString ContentID() override;
    QString ContentType() override;
    QString ContentDisposition() override;
    QString ContentLocation() override;
    IMailMessagePtr AsMailMessage() override;
    const TMimePart& Body() const { return FBody; }

private:
    std::shared_ptr<TMimeMessage> FOwner;
    const TMimePart& FBody;
    std::shared_ptr<QIODevice> FStream;
    std::optional<QString> FFileName;
    bool FMsgRead = false;
    IMailMessagePtr FMsg;
};

class ICleverMailAttachList {
public:
    virtual ~ICleverMailAttachList() = default;
    virtual void Add(const TMimePart& Body, std::shared_ptr<QIODevice> Stream) = 0;
};

class TCleverMailAttachList : public TCustomMailAttachList, public ICleverMailAttachList {
public:
    explicit TCleverMailAttachList(std::shared_ptr<TMimeMessage> Owner) : FOwner(std::move(Owner)) {}
    void Add(const TMimePart& Body, std::shared_ptr<QIODevice> Stream) override;
    IMailAttachPtr GetAttach(int Index) override;
    int Count() override { return static_cast<int>(FAttaches.size()); }

private:
    std::shared_ptr<TMimeMessage> FOwner;
    std::vector<IMailAttachPtr> FAttaches;
};

class TCleverMailMessage : public IMailMessage, public IMailMessage4 {
public:
    // Text constructor: parses the text (an empty text gives an empty message).
    TCleverMailMessage(const QByteArray& EML, bool bAttachNeeded);
    // Over a message parsed or built elsewhere; its body is not rewritten.
    explicit TCleverMailMessage(std::shared_ptr<TMimeMessage> Msg);
    // Over the lines of a stream: 8-bit, or UTF-16 with or without a mark.
    TCleverMailMessage(QIODevice& Stream, bool bAttachNeeded);
    ~TCleverMailMessage() override;

    const std::shared_ptr<TMimeMessage>& Msg() const { return FMsg; }
    QString RTFBody() const { return FRTFBody; }
    void SetRTFBody(const QString& Value) { FRTFBody = Value; }

    IMailRecipientPtr Sender() override;
    QString SenderIP() override;
    QString Subject() override;
    IMailRecipientListPtr Recipients(TMailRecipientType rType) override;
    QString Body(TMailBodyType bType) override;
    TDateTime Date(TMailDateType dType) override;
    QDateTime DateMoment(TMailDateType dType) override;
    QString Headers() override;
    IMailAttachListPtr Attaches() override;
    std::shared_ptr<QStringList> BodyStrings(TMailBodyType bType) override;

private:
    enum class THandlers { KeepAll, KeepSome, KeepSomeNoData };
    void Parse(const QByteArray& source, const QByteArray& defaultCharset, bool unicodeSource, THandlers handlers);
    void ListAttachments(THandlers handlers);
    std::shared_ptr<QStringList> HTMLBody();

    std::shared_ptr<TMimeMessage> FMsg;
    std::shared_ptr<TCleverMailAttachList> FAttaches;
    QString FRTFBody;
    struct {
        bool Computed = false;
        bool EncodeNonAscii = true;
        std::shared_ptr<QStringList> Body;
    } FHTMLBody;
    std::shared_ptr<QStringList> FTextBody;
    TDateTime FDate = 0;
};

// A message read as text from a stream (byte-order mark honoured).
class TEMLMailMessage : public TCleverMailMessage {
public:
    TEMLMailMessage(QIODevice& Stream, bool bAttachNeeded);
};

// Whether the lines end in an .emlx property list; removes it (with the XML
// declaration and document-type lines before it) and the byte count line.
void RemoveEmlxPropertyList(QList<QByteArray>& Lines);

// The default reader of attached messages: a new TEMLMailMessage over the
// stream with every attachment loaded.
IMailMessagePtr CreateEMLMailFromStream(QIODevice* Stream);

// Start-up: installs CreateEMLMailFromStream as the reader of attached messages.
void RegisterCleverMailMsg();

// Each character of code 128 or above as "&#" + code + ";".
QString EncodeNonAsciiAsReferences(const QString& Line);
