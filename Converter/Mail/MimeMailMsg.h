#pragma once
// A bare MIME file (.mime, .smime, .p7m) read as a message with bodies and
// attachments only, named after the file.

#include "Converter/Mail/MailIntf.h"

#include <QList>
#include <memory>

class QIODevice;
class TMimeMessage;
struct TMimePart;

class TMimeFileMsg : public IMailMessage, public std::enable_shared_from_this<TMimeFileMsg> {
public:
    // Decodes the whole stream from its start.
    TMimeFileMsg(const QString& FileName, QIODevice& Stream);
    ~TMimeFileMsg() override;
    IMailRecipientPtr Sender() override;
    QString SenderIP() override { return {}; }
    // The file name without folder and extension.
    QString Subject() override;
    IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
    QString Body(TMailBodyType bType) override;
    TDateTime Date(TMailDateType) override { return 0; }
    QString Headers() override { return {}; }
    // The parts that have a disposition, in part order.
    IMailAttachListPtr Attaches() override;

    const TMimeMessage& Mime() const { return *FMime; }
    std::shared_ptr<QIODevice> PartContent(int Handle);

private:
    QString FFileName;
    bool FAttachesFound = false;
    QList<int> FAttachIndexes;
    std::unique_ptr<TMimeMessage> FMime;
    struct {
        bool Loaded = false;
        QString Text;
    } FBody[3];
    QList<std::shared_ptr<QIODevice>> FContents; // by part handle
};

class TMimeAttachmentList : public TCustomMailAttachList {
public:
    TMimeAttachmentList(std::shared_ptr<TMimeFileMsg> Owner, QList<int> List)
        : FOwner(std::move(Owner)), FList(std::move(List)) {}
    IMailAttachPtr GetAttach(int Index) override;
    int Count() override { return static_cast<int>(FList.size()); }

private:
    std::shared_ptr<TMimeFileMsg> FOwner;
    QList<int> FList; // indexes of the attachment parts
};

class TMimeAttachment : public IMailAttach {
public:
    TMimeAttachment(std::shared_ptr<TMimeFileMsg> Owner, const TMimePart& Info) : FOwner(std::move(Owner)), FInfo(Info) {}
    QString FileName() override;
    std::shared_ptr<QIODevice> Content() override;
    QString ContentID() override;
    QString ContentType() override;
    QString ContentDisposition() override;
    QString ContentLocation() override { return {}; }
    IMailMessagePtr AsMailMessage() override { return nullptr; }

private:
    std::shared_ptr<TMimeFileMsg> FOwner;
    const TMimePart& FInfo;
};

// The provider of "mime;smime;p7m".
IMailMessagePtr CreateMimeFileMsg(const QString& FileName, QIODevice* Stream, bool bAttachNeeded);
// Start-up: registers the provider.
void RegisterMimeMailMsg();
