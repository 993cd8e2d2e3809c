#pragma once
// Messages made in the test, for the mail tasks: every field settable.

#include "Common/Exceptions.h"
#include "Converter/Mail/MailIntf.h"

#include <QBuffer>

#include <memory>
#include <vector>

namespace mailfakes {

class Recipient : public IMailRecipient {
public:
    Recipient(QString Name, QString EMail, QString Caption = QString())
        : FName(std::move(Name)), FEMail(std::move(EMail)), FCaption(std::move(Caption))
    {
        if (FCaption.isEmpty()) FCaption = FName.isEmpty() ? FEMail : FName + QStringLiteral(" <") + FEMail + QLatin1Char('>');
    }
    QString Caption() override { return FCaption; }
    QString Name() override { return FName; }
    QString EMail() override { return FEMail; }
    TMailAddressType EMailType() override { return matSMTP; }

private:
    QString FName, FEMail, FCaption;
};

class Recipients : public TCustomMailRecipientList {
public:
    IMailRecipientPtr GetRecipient(int Index) override { return Items.at(size_t(Index)); }
    int Count() override { return int(Items.size()); }
    std::vector<IMailRecipientPtr> Items;
};

class Attach : public IMailAttach {
public:
    Attach(QString Name, QByteArray Bytes, QString Type = QStringLiteral("application/octet-stream"))
        : FName(std::move(Name)), FBytes(std::move(Bytes)), FType(std::move(Type))
    {
    }
    QString FileName() override { return FName; }
    std::shared_ptr<QIODevice> Content() override
    {
        if (Missing) return nullptr;
        if (Damaged) throw Exception(QStringLiteral("damaged item of the archive"));
        auto B = std::make_shared<QBuffer>();
        B->setData(FBytes);
        B->open(QIODevice::ReadOnly);
        return B;
    }
    QString ContentID() override { return ID; }
    QString ContentType() override { return FType; }
    QString ContentDisposition() override { return {}; }
    QString ContentLocation() override { return Location; }
    IMailMessagePtr AsMailMessage() override { return Message; }

    QString ID;
    QString Location;
    IMailMessagePtr Message;
    bool Missing = false; // the source has no bytes for it
    bool Damaged = false; // its bytes can't be read (a damaged archive item)

private:
    QString FName;
    QByteArray FBytes;
    QString FType;
};

class Attaches : public TCustomMailAttachList {
public:
    IMailAttachPtr GetAttach(int Index) override { return Items.at(size_t(Index)); }
    int Count() override { return int(Items.size()); }
    std::vector<IMailAttachPtr> Items;
};

class Message : public IMailMessage {
public:
    IMailRecipientPtr Sender() override { return FSender; }
    QString SenderIP() override { return {}; }
    QString Subject() override { return FSubject; }
    IMailRecipientListPtr Recipients(TMailRecipientType T) override
    {
        switch (T) {
        case mrtTo: return FTo;
        case mrtCC: return FCc;
        case mrtBCC: return FBcc;
        default: return nullptr;
        }
    }
    QString Body(TMailBodyType T) override { return T == mbtText ? FText : T == mbtHTML ? FHTML : FRTF; }
    TDateTime Date(TMailDateType T) override { return T == mdClientSubmit ? FDate : T == mdDelivery ? FDelivered : 0; }
    QString Headers() override { return FHeaders; }
    IMailAttachListPtr Attaches() override { return FAttaches; }

    // Adds an attachment and gives it back for further settings.
    std::shared_ptr<Attach> AddAttach(const QString& Name, const QByteArray& Bytes,
                                      const QString& Type = QStringLiteral("application/octet-stream"))
    {
        auto A = std::make_shared<Attach>(Name, Bytes, Type);
        FAttaches->Items.push_back(A);
        return A;
    }
    void AddTo(const QString& Name, const QString& EMail) { FTo->Items.push_back(std::make_shared<Recipient>(Name, EMail)); }
    void AddCc(const QString& Name, const QString& EMail) { FCc->Items.push_back(std::make_shared<Recipient>(Name, EMail)); }

    IMailRecipientPtr FSender = std::make_shared<Recipient>(QStringLiteral("Ann Lee"), QStringLiteral("ann@x.example"));
    std::shared_ptr<mailfakes::Recipients> FTo = std::make_shared<mailfakes::Recipients>();
    std::shared_ptr<mailfakes::Recipients> FCc = std::make_shared<mailfakes::Recipients>();
    std::shared_ptr<mailfakes::Recipients> FBcc = std::make_shared<mailfakes::Recipients>();
    std::shared_ptr<mailfakes::Attaches> FAttaches = std::make_shared<mailfakes::Attaches>();
    QString FSubject = QStringLiteral("Budget");
    QString FText;
    QString FHTML;
    QString FRTF;
    QString FHeaders;
    TDateTime FDate = 0;
    TDateTime FDelivered = 0;
};

class Contact : public Message, public IContact {
public:
    QVariant GetField(TContactField F) override { return Fields.value(F); }
    QHash<int, QVariant> Fields;
};

} // namespace mailfakes
