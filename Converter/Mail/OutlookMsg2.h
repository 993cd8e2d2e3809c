#pragma once
// Outlook .msg files: the message with its bodies, addresses and attachments
// copied into a MIME message, or a contact answered field by field.

#include "Converter/Mail/MAPIHelper.h"
#include "Converter/Mail/MailIntf.h"
#include "Platform/Msg/MsgFile.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;
class TMimeMessage;

// One entry of the named-property entry stream.
struct TNameEntry {
    quint32 NameId = 0;        // the property's number, or its name's string offset
    quint32 IndexAndKind = 0;  // bit 0: named by string; bits 1-15: property set; 16-31: index
};

class TExtSMMSGFile : public TMSGFile {
public:
    void LoadFromStream(const QByteArray& Bytes) override;
    void LoadFromFile(const QString& FileName) override;

    // The entry of a named property's tag (identifier 0x8000 or above); null
    // outside the table.
    const TNameEntry* FindEntry(quint32 TagID) const;
    // The Unicode tag of the first entry whose number is EntryID; 0 when none.
    quint32 FindTag(quint32 EntryID) const;
    int EntryCount() const { return int(FEntries.size()); }

private:
    void ReadEntries();
    std::vector<TNameEntry> FEntries;
};

enum TOutlookMessageFormatType { tdfPlainText = 1, tdfRTF = 2, tdfHTML = 4 };
using TOutlookMessageFormat = int; // a set of TOutlookMessageFormatType

class TOutlookMessageBody {
public:
    TOutlookMessageFormat Format = 0;
    QString HTML;
    QString RTF;   // an RTF body that stays RTF
    QString Text;
    void Clear();
};

class TOutlookMessage {
public:
    TOutlookMessage();
    ~TOutlookMessage();
    TOutlookMessage(const TOutlookMessage&) = delete;
    TOutlookMessage& operator=(const TOutlookMessage&) = delete;

    // Whether the file or the stream (from its position, which is kept)
    // holds a compound file. A file that cannot be opened raises EFOpenError.
    static bool IsStorage(const QString& FileName);
    static bool IsStorage(QIODevice& Stream);

    // False when the source is no message file or is damaged; LastError
    // then tells why. A file that cannot be opened raises EFOpenError.
    bool LoadFromFile(const QString& FileName);
    bool LoadFromStream(QIODevice& Stream);
    bool LoadFromBytes(const QByteArray& Bytes);
    QString LastError() const { return FLastError; }

    // The message as a MIME message: headers, addresses, bodies and every
    // attachment with its own bytes, in the message's order.
    std::shared_ptr<TMimeMessage> CopyToClever();

    bool IsContact() const;
    QString SenderName() const;
    QString SenderEmail() const { return FSenderEMail; }
    QString SenderAddressType() const { return FSenderAddressType; }
    QString Headers() const;
    QString Subject() const;
    const TOutlookMessageBody& Body() const { return FBody; }
    const TExtSMMSGFile& Msg() const { return FMsg; }

    // A recipient display name as "name <address>" from the recipient table.
    QString ResolveRecipient(const QString& DisplayName);

private:
    friend class TOutlookContact;
    void Reset();
    void ReadBodies();
    void ReadSender();
    QString DecompressRTF(const TMSGProperty& Sender);

    QString FSenderAddressType;
    TMAPIHelper FMAPIHelper;
    TOutlookMessageBody FBody;
    QString FSenderEMail;
    QHash<const TMSGProperty*, QByteArray> FCompressedRTF;
    TExtSMMSGFile FMsg;
    QString FLastError;
};

class TOutlookContact {
public:
    explicit TOutlookContact(TOutlookMessage& Msg);
    // The field's value: text, a date (TDateTime) for dates, empty text when
    // the contact has none.
    QVariant Value(TContactField Macro);
    QByteArray ContactPicture() const;

private:
    TOutlookMessage& FOwner;
};

// An HTML body's text from its bytes: the charset it declares, else the one
// the charset detector finds; characters of code 128 or above as references.
QString RepairHtmlCharset(const QByteArray& Bytes);
