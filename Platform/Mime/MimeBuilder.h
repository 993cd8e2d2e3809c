#pragma once
// Builds a new Internet message from bodies, addresses and attachments and
// writes it with CR LF line ends. Text is UTF-8; bodies and attachments are
// Base64-encoded; names and subjects with other than ASCII characters are
// encoded as the standards ask. The structure is the usual one: text and
// HTML bodies (and a calendar object) as alternatives, images that the HTML refers to by "cid:"
// beside the HTML in a related part, everything else attached after the body.

#include "Platform/Mime/MimeMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

// The lines of a raw header block ("Name: value" lines) as the mail parser
// reads them: names as written, values unfolded and decoded, in order. A
// block of plain unfolded lines is read directly, the common case; with
// Plain false (or any other block) the parser reads it. Address headers
// ("Reply-To", "Sender", "Resent-To", ...) keep their encoded words: a name
// decoded first could hold a "," or ";" that splits it in two.
QList<QPair<QByteArray, QString>> ReadHeaderBlock(const QString& RawHeaders, bool Plain = true);

// A parameter of a structured header, with its leading "; " and a fold:
// ";\r\n\tfilename=\"a.txt\"", or in RFC 2231 form (continued when long,
// cut between characters) when a quoted string would not read back as
// the same text.
QByteArray MimeParameter(const char* Name, const QString& Value);

class TMimeBuilder {
public:
    // The bytes of an attachment: in memory, or a file read from its start
    // (a large attachment spilled to a temporary file).
    struct TAttachment {
        QString FileName;
        QString ContentType;    // "type/subtype"; taken from the name when empty
        QString ContentID;      // without angle brackets
        QString ContentLocation;
        QByteArray Bytes;
        std::shared_ptr<QIODevice> File;   // used instead of Bytes when set
        std::unique_ptr<TMimeBuilder> Message; // an attached message (message/rfc822)
        // Bytes (or File) are an attached message as its source holds it:
        // written as a message/rfc822 part byte for byte, unencoded, with
        // the transfer encoding its bytes need (7bit, 8bit or binary).
        bool Stored = false;
    };

    TMimeBuilder();
    ~TMimeBuilder();
    TMimeBuilder(const TMimeBuilder&) = delete;
    TMimeBuilder& operator=(const TMimeBuilder&) = delete;

    // Keeps the header lines of a source message ("Message-ID", "Received",
    // ...). Lines that describe the source's own structure (Content-*,
    // MIME-Version) are dropped: the new message has a structure of its own.
    // Subject, addresses and date set below replace the source's; the
    // source's other address headers are written as AddAddresses writes.
    void CarryHeaders(const QString& RawHeaders);
    void SetSubject(const QString& Subject);
    // Each a display name and an address (Full is not read), written as
    // the standards ask: the name quoted or encoded as it needs, a domain in
    // other than ASCII in its IDNA ("xn--") form. An address a header can't
    // hold (none, one without a domain, a local part in other than ASCII)
    // is kept in the name, "Name <address>", of a group without members.
    void AddAddresses(TMimeAddressKind Kind, const QList<TMimeAddress>& Addresses);
    // An invalid date writes no "Date" header.
    void SetDate(const QDateTime& Date);
    void SetBodies(const QString& Text, const QString& Html);
    // An iCalendar object, written as one more alternative of the bodies
    // ("text/calendar" with the object's METHOD).
    void SetCalendar(const QString& ICalendar, const QByteArray& Method);
    void AddAttachment(TAttachment Attachment);

    // Writes the message; large messages reach the device piece by piece.
    // Raises EMimeError when the device refuses the bytes.
    void Write(QIODevice& Target) const;
    QByteArray ToBytes() const;
    // Appends the message to Buffer (a buffer reused from message to message
    // keeps its room).
    void AppendTo(QByteArray& Buffer) const;
    // The bytes the message's bodies and attachments held in memory take.
    qint64 ContentSize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
