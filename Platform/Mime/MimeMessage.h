#pragma once
// A parsed Internet message: its headers, addresses, body parts and
// attachment parts. Parsing is lenient, so broken real-world mail still opens
// (bad boundaries, missing charsets, encoded words in names).

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;

WENDLORE_EXCEPTION(EMimeError, Exception)

struct TMimeAddress {
    QString Name;     // display name, encoded words decoded
    QString Address;  // the mailbox, may lack a domain
    QString Full;     // "Name <address>" or the address alone
};

enum class TMimeAddressKind { From, To, Cc, Bcc };
inline constexpr TMimeAddressKind kMimeAddressKinds[] = {TMimeAddressKind::From, TMimeAddressKind::To,
                                                         TMimeAddressKind::Cc, TMimeAddressKind::Bcc};

// The sender and the recipients of a message as its source gave them, and
// those of the messages attached to it, each under its attachment's name.
struct TMimeAddressBook {
    QString Name; // the attachment's file name, for an attached message
    QList<TMimeAddress> Lists[4]; // by TMimeAddressKind
    std::vector<TMimeAddressBook> Attached;
    const QList<TMimeAddress>& operator[](TMimeAddressKind Kind) const { return Lists[int(Kind)]; }
    QList<TMimeAddress>& operator[](TMimeAddressKind Kind) { return Lists[int(Kind)]; }
    // The book of the attached message of that name; null when there is none.
    const TMimeAddressBook* AttachedMessage(const QString& FileName) const
    {
        for (const TMimeAddressBook& B : Attached)
            if (B.Name == FileName) return &B;
        return nullptr;
    }
};

struct TMimePart {
    QString ContentType;   // "type/subtype", lower case
    QByteArray Charset;    // the charset parameter, empty when none
    QString Disposition;   // "attachment", "inline" or empty
    QString FileName;      // from the disposition or the type's name parameter
    QString ContentID;     // without angle brackets
    QString ContentLocation;
    QList<QPair<QString, QString>> Headers; // the part's own header lines
    qint64 EncodedSize = 0; // bytes of the content as transferred
    bool IsAttachment = true; // false for the message's text and HTML bodies
    int Handle = -1;       // the part inside its message
};

class TMimeMessage {
public:
    ~TMimeMessage();
    TMimeMessage(const TMimeMessage&) = delete;
    TMimeMessage& operator=(const TMimeMessage&) = delete;

    // Parses the message; defaultCharset is assumed for parts that name none.
    // sourceWasUtf16: the bytes are UTF-8 made from a UTF-16 file, so parts
    // that are not transfer-encoded and claim a UTF-16 charset are UTF-8 now.
    // Raises EMimeError when the bytes hold no message header at all.
    static std::unique_ptr<TMimeMessage> Parse(const QByteArray& source,
                                               const QByteArray& defaultCharset = {},
                                               bool sourceWasUtf16 = false);
    // A message with no headers and no parts.
    static std::unique_ptr<TMimeMessage> Empty();

    QString Subject() const;
    // The "Date" header, else the text after the last ";" of the first
    // "Received" header; empty when there is neither.
    QString DateText() const;
    // The header block as it stands in the source.
    QString HeaderText() const;
    QStringList RawHeaderLines() const;
    // The value of the first header of that name (ignoring case), decoded.
    QString Header(const QByteArray& name) const;

    QList<TMimeAddress>& Addresses(TMimeAddressKind kind);
    const QList<TMimeAddress>& Addresses(TMimeAddressKind kind) const;
    // Addresses read from header text ("a@b, Name <c@d>").
    static QList<TMimeAddress> ParseAddresses(const QString& text);

    // Every leaf part in order; attached messages are single parts.
    const QList<TMimePart>& Parts() const;
    const TMimePart* TextPart() const;   // null when none
    const TMimePart* HtmlPart() const;   // null when none

    // Writes the decoded content of a part to the device.
    void WriteContent(const TMimePart& part, QIODevice& target) const;
    QByteArray Content(const TMimePart& part) const;
    // The decoded content as text in the part's charset.
    QString Text(const TMimePart& part) const;

    // What the parser noticed about damaged input (truncation, bad headers).
    const QStringList& Warnings() const;

private:
    TMimeMessage();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Splits text into lines at CR LF, LF or CR; line ends are not kept.
QStringList MimeSplitLines(const QString& text);
