#pragma once
// Outlook message files: the property storages of a compound file (the
// message, its recipients, attachments, attached messages and the
// named-property mapping), read and written with libgsf.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

WENDLORE_EXCEPTION(EMsgError, Exception)

// Property types (the low 16 bits of a tag).
enum : quint16 {
    PT_SHORT = 0x0002, PT_LONG = 0x0003, PT_FLOAT = 0x0004, PT_DOUBLE = 0x0005, PT_CURRENCY = 0x0006,
    PT_APPTIME = 0x0007, PT_ERROR = 0x000A, PT_BOOLEAN = 0x000B, PT_OBJECT = 0x000D, PT_I8 = 0x0014,
    PT_STRING8 = 0x001E, PT_UNICODE = 0x001F, PT_SYSTIME = 0x0040, PT_CLSID = 0x0048, PT_BINARY = 0x0102
};

// The pseudo tag of the named-property mapping and of its entry stream.
constexpr quint32 MSG_NAMED_MAPPING_TAG = 0x00010000;
constexpr quint32 MSG_NAMED_ENTRY_TAG = 0x00030102;

enum TMSGPropertyCategory { mpcValue, mpcRecipient, mpcAttachment, mpcNamedMapping, mpcObject };

struct TMsgNode;
class TMSGFile;
class TMSGPropertyCollection;

class TMSGProperty {
public:
    quint32 Tag = 0;
    TMSGPropertyCategory Category = mpcValue;

    quint16 PropertyType() const { return quint16(Tag & 0xFFFF); }
    quint16 Id() const { return quint16(Tag >> 16); }
    // The recipient's, attachment's, attached message's or mapping's own
    // properties; null for a plain value.
    TMSGPropertyCollection* SubProperties() const { return FSub.get(); }
    // The value's bytes: a stream's content, or the 8 bytes of a fixed value.
    const QByteArray& Data() const { return FData; }
    qint64 ValueSize() const;
    QVariant Value() const;
    QString GetAsString() const;

private:
    friend class TMSGPropertyCollection;
    friend class TMSGCollectionBuilder;
    QByteArray FData;
    std::unique_ptr<TMSGPropertyCollection> FSub;
    const TMSGFile* FFile = nullptr;
};

class TMSGPropertyCollection {
public:
    enum TKind { ckMessage, ckEmbeddedMessage, ckRecipient, ckAttachment, ckNamedMapping, ckStorage };

    TKind Kind() const { return FKind; }
    bool IsMainProperties() const { return FKind == ckMessage; }
    int Count() const { return int(FProperties.size()); }
    const TMSGProperty* GetProperty(int Index) const { return FProperties.at(Index).get(); }
    // The first property of the tag; WithoutType matches the identifier only.
    const TMSGProperty* GetPropertyByTag(quint32 Tag, bool WithoutType) const;
    // Its text, empty when absent.
    QString GetPropertyAsString(quint32 Tag, bool WithoutType) const;

    int GetAttachmentCount() const { return int(FAttachments.size()); }
    const TMSGProperty* GetAttachment(int Index) const { return FAttachments.at(Index); }
    // An attachment's file name: its long file name, else its short one,
    // else its display name.
    QString GetAttachmentFileName(int Index) const;
    QString GetAttachmentName(int Index) const;

    // Values of a message collection.
    QString Body() const;
    // The HTML body's bytes; Unicode is set when it was stored as UTF-16 text.
    QByteArray HTMLBody(bool* Unicode = nullptr) const;
    QString Subject() const;
    QString TransportHeaders() const;
    QDateTime MessageDate() const;

    // Writes a message collection (an attached message included) as a
    // standalone message file with the file's named-property mapping.
    QByteArray SaveToBytes() const;
    void SaveToMsgFile(const QString& FileName) const;

private:
    friend class TMSGFile;
    friend class TMSGCollectionBuilder;
    TKind FKind = ckMessage;
    const TMsgNode* FNode = nullptr;
    const TMSGFile* FFile = nullptr;
    std::vector<std::unique_ptr<TMSGProperty>> FProperties;
    std::vector<const TMSGProperty*> FAttachments;
};

class TMSGFile {
public:
    TMSGFile();
    virtual ~TMSGFile();
    TMSGFile(const TMSGFile&) = delete;
    TMSGFile& operator=(const TMSGFile&) = delete;

    // Raise EMsgError when the bytes are no message file or it is damaged.
    virtual void LoadFromStream(const QByteArray& Bytes);
    virtual void LoadFromFile(const QString& FileName);
    void Clear();

    // The message's properties; empty before a load.
    const TMSGPropertyCollection& Properties() const { return FRoot; }

    // Text of 8-bit string values (Bytes in the code page); Latin-1 when unset.
    std::function<QString(const QByteArray& Bytes, int CodePage)> OnDecodeText;
    // Text of a compressed RTF value (PR_RTF_COMPRESSED read as text).
    std::function<QString(const TMSGProperty& Sender)> OnDecompressRTF;
    // The code page of the message's 8-bit strings.
    int CodePage() const { return FCodePage; }

    // Whether the bytes begin with the compound-file signature.
    static bool HasSignature(const QByteArray& Bytes);
    // Whether the bytes are a compound file that can be opened.
    static bool IsCompoundFile(const QByteArray& Bytes);
    // The content of a stream in the root storage of a compound file; Found
    // tells whether there is one of that name.
    static QByteArray ReadCompoundStream(const QByteArray& Bytes, const QString& Name, bool* Found);

private:
    friend class TMSGProperty;
    friend class TMSGPropertyCollection;
    friend class TMSGCollectionBuilder;
    std::unique_ptr<TMsgNode> FTree;
    TMSGPropertyCollection FRoot;
    int FCodePage = 0;
};
