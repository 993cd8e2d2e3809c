/*
 * Turns MIME messages into PST messages, which are lists of properties with recipients and
 * attachments, and adds them to folders of a PST store. The constructor opens the store, AddFolder
 * finds or makes a folder path and hands back the folder, and AddMail parses a stream and stores
 * the result there. FromMime does the conversion and calls itself for attached messages.
 * Attachment content isn't copied during conversion: a callback writes it later and keeps the
 * parsed message alive until then.
 */
#include "Converter/Mail/PSTImport.h"

#include "Common/DateTime.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Mail/xMailDate.h"
#include "Platform/Mime/MimeMessage.h"


namespace {

using namespace PstTag;

// Bounds the recursion of FromMime. The outermost message has depth 0, and a message attached at
// depth 16 is stored as plain bytes.
constexpr int kMaxNesting = 16; // attached messages inside attached messages
constexpr qint32 kObjectMailUser = 6;

QString ShownName(const TMimeAddress& A)
{
    return A.Name.isEmpty() ? A.Address : A.Name;
}

// The entry id of an address that no address book holds ("one-off").
QByteArray OneOffEntryId(const TMimeAddress& A)
{
    static const QByteArray Provider = QByteArray::fromHex("812B1FA4BEA310199D6E00DD010F5402");
    // The layout is 4 zero bytes, the 16 provider bytes and 4 bytes of version and flags, then
    // name, address type and address as zero-terminated texts.
    QByteArray Id(4, '\0');
    Id += Provider;
    Id += QByteArray::fromHex("00000190"); // version 0, Unicode, no rich text
    // Writes UTF-16 with the low byte first, so "A" becomes 41 00, and ends each text with two
    // zero bytes.
    auto Text = [&Id](const QString& S) {
        for (QChar c : S) {
            Id.append(char(c.unicode() & 0xFF));
            Id.append(char(c.unicode() >> 8));
        }
        Id.append(2, '\0');
    };
    Text(ShownName(A));
    Text(QStringLiteral("SMTP"));
    Text(A.Address);
    return Id;
}

QByteArray AddressSearchKey(const QString& Address)
{
    // Upper case makes spellings of an address that differ only in case give the same key. The
    // closing zero byte is part of the key.
    return "SMTP:" + Address.toUpper().toUtf8() + QByteArray(1, '\0');
}

// Type is 1 for To, 2 for Cc and 3 for Bcc, as FromMime passes it. The same one-off id serves as
// record key and entry id.
TPstProps RecipientProps(const TMimeAddress& A, qint32 Type)
{
    const QByteArray Id = OneOffEntryId(A);
    return {PstInt32(RecipientType, Type), PstBool(Responsibility, false), PstBinary(RecordKey, Id),
            PstInt32(ObjectType, kObjectMailUser), PstBinary(EntryId, Id), PstString(DisplayName, ShownName(A)),
            PstString(AddressType, QStringLiteral("SMTP")), PstString(EmailAddress, A.Address),
            PstBinary(SearchKey, AddressSearchKey(A.Address)), PstInt32(DisplayType, 0),
            PstString(SmtpAddress, A.Address), PstString(Display7Bit, ShownName(A)), PstBool(SendRichInfo, false)};
}

// The length of a prefix such as "Re: " or "Fwd: " (one to three ASCII
// letters, a colon and a blank) at the start of Subject; 0 for none.
qsizetype SubjectPrefixLength(const QString& Subject)
{
    // "Re: Plan" stops at 2 and gives 4, while "Note: x" reaches 4 letters and gives 0. The size
    // is checked before the colon and blank are read, so a short subject such as "Re" is no
    // problem. Only one prefix is counted: "Re: Fwd: x" gives 4.
    qsizetype n = 0;
    while (n < Subject.size() && n < 4 && Subject[n].isLetter() && Subject[n].unicode() < 128) ++n;
    return n >= 1 && n <= 3 && Subject.size() >= n + 2 && Subject[n] == QLatin1Char(':') && Subject[n + 1] == QLatin1Char(' ')
               ? n + 2 : 0;
}

// An empty value leaves the property out instead of storing an empty text.
void AddText(TPstProps& Props, quint32 Tag, const QString& Value)
{
    if (!Value.isEmpty()) Props.push_back(PstString(Tag, Value));
}

// When Book is given, all addresses come from it and those in the headers are ignored; the two are
// not merged.
TPstMessage FromMime(const std::shared_ptr<TMimeMessage>& Mime, int Depth, const TMimeAddressBook* Book,
                     const QDateTime& Delivered)
{
    const TMimeMessage& M = *Mime;
    auto Addresses = [&M, Book](TMimeAddressKind Kind) -> const QList<TMimeAddress>& {
        return Book ? (*Book)[Kind] : M.Addresses(Kind);
    };
    TPstMessage Out;
    TPstProps& P = Out.Props;
    P.push_back(PstString(MessageClass, QStringLiteral("IPM.Note")));
    P.push_back(PstInt32(Importance, 1));
    P.push_back(PstInt32(Sensitivity, 0));
    // Imported mail has been sent, and read.
    P.push_back(PstInt32(MessageFlags, 0x01));

    const QString Subj = M.Subject();
    AddText(P, Subject, Subj);
    const qsizetype PrefixLength = SubjectPrefixLength(Subj);
    // "Re: Plan" is split into "Re: " and "Plan"; without a prefix this is the whole subject.
    const QString Normalized = Subj.mid(PrefixLength);
    if (PrefixLength > 0) AddText(P, SubjectPrefix, Subj.left(PrefixLength));
    AddText(P, NormalizedSubject, Normalized);
    // The conversation as the source names it, else the subject without its prefix.
    const QString Topic = M.Header("Thread-Topic").trimmed();
    AddText(P, ConversationTopic, Topic.isEmpty() ? Normalized : Topic);
    // Decoding skips characters that aren't Base64 instead of failing, so a missing or damaged
    // header shows up as too few bytes. 22 bytes is the length of the header block that starts a
    // conversation index.
    const QByteArray Index = QByteArray::fromBase64(M.Header("Thread-Index").trimmed().toLatin1());
    if (Index.size() >= 22) P.push_back(PstBinary(ConversationIndex, Index));

    const QList<TMimeAddress>& From = Addresses(TMimeAddressKind::From);
    if (!From.isEmpty()) {
        // Only the first From address is used, and it fills both the sender and the represented
        // sender.
        const TMimeAddress& A = From.front();
        const QByteArray Id = OneOffEntryId(A);
        for (quint32 Tag : {SenderName, SentRepresentingName}) AddText(P, Tag, ShownName(A));
        for (quint32 Tag : {SenderEmailAddress, SentRepresentingEmailAddress, SenderSmtpAddress, SentRepresentingSmtpAddress})
            AddText(P, Tag, A.Address);
        for (quint32 Tag : {SenderAddressType, SentRepresentingAddressType}) P.push_back(PstString(Tag, QStringLiteral("SMTP")));
        for (quint32 Tag : {SenderEntryId, SentRepresentingEntryId}) P.push_back(PstBinary(Tag, Id));
        for (quint32 Tag : {SenderSearchKey, SentRepresentingSearchKey}) P.push_back(PstBinary(Tag, AddressSearchKey(A.Address)));
    }
    const std::pair<TMimeAddressKind, qint32> Kinds[] = {{TMimeAddressKind::To, 1}, {TMimeAddressKind::Cc, 2}, {TMimeAddressKind::Bcc, 3}};
    const quint32 Display[] = {DisplayTo, DisplayCc, DisplayBcc};
    // Kinds and Display are read by the same index, so their order must match. Each address
    // becomes a recipient and also part of the line shown, such as "Ann; Bob".
    for (int k = 0; k < 3; ++k) {
        QStringList Names;
        for (const TMimeAddress& A : Addresses(Kinds[k].first)) {
            Out.Recipients.push_back(RecipientProps(A, Kinds[k].second));
            Names << ShownName(A);
        }
        AddText(P, Display[k], Names.join(QStringLiteral("; ")));
    }

    // Sent is the message's date; delivered is when it was received, where
    // the source knows that, else the date too.
    const QDateTime Sent = M.DateText().isEmpty() ? QDateTime() : ParseMailMoment(M.DateText());
    if (Sent.isValid()) P.push_back(PstTime(ClientSubmitTime, Sent));
    // With neither a delivery time nor a readable date, the message gets no time properties at
    // all.
    if (const QDateTime D = Delivered.isValid() ? Delivered : Sent; D.isValid()) P.push_back(PstTime(MessageDeliveryTime, D));
    AddText(P, TransportMessageHeaders, M.HeaderText());
    AddText(P, InternetMessageId, M.Header("Message-ID"));

    // Declared out here because the attachment loop searches it for "cid:" links; it stays empty
    // without an HTML part, and then no attachment is hidden.
    QString Html;
    if (const TMimePart* T = M.TextPart()) AddText(P, Body, M.Text(*T));
    if (const TMimePart* H = M.HtmlPart()) {
        Html = M.Text(*H);
        // The tag needs its namespace, as the local Html hides it. The text is stored as UTF-8
        // whatever the source used, and code page 65001 says so.
        P.push_back(PstBinary(PstTag::Html, Html.toUtf8()));
        P.push_back(PstInt32(InternetCodepage, 65001));
    }

    for (const TMimePart& Part : M.Parts()) {
        if (!Part.IsAttachment) continue;
        TPstAttachment A;
        AddText(A.Props, DisplayName, Part.FileName);
        AddText(A.Props, AttachLongFilename, Part.FileName);
        AddText(A.Props, AttachFilename, Part.FileName);
        AddText(A.Props, AttachExtension, ExtractFileExt(Part.FileName));
        AddText(A.Props, AttachMimeTag, Part.ContentType);
        AddText(A.Props, AttachContentId, Part.ContentID);
        AddText(A.Props, AttachContentLocation, Part.ContentLocation);
        // An image the HTML body shows is not listed as an attachment.
        if (!Part.ContentID.isEmpty() && Html.contains(QStringLiteral("cid:") + Part.ContentID, Qt::CaseInsensitive))
            A.Props.push_back(PstBool(AttachmentHidden, true));
        if (Part.ContentType == QLatin1String("message/rfc822") && Depth < kMaxNesting) {
            try {
                // Shared ownership lets the content callbacks of the inner message's attachments
                // outlive this block. If parsing fails, Embedded is never set and the part falls
                // through to the plain content below.
                auto Inner = std::shared_ptr<TMimeMessage>(TMimeMessage::Parse(M.Content(Part)));
                A.Embedded = std::make_unique<TPstMessage>(
                    FromMime(Inner, Depth + 1, Book ? Book->AttachedMessage(Part.FileName) : nullptr, {}));
                // An empty file name added no DisplayName above, so this doesn't make a second
                // one.
                if (Part.FileName.isEmpty()) AddText(A.Props, DisplayName, Inner->Subject());
            } catch (const EMimeError&) {
                // Not a message after all: kept as the bytes it is.
            }
        }
        // Capturing Mime keeps the message alive until the content is written, after this function
        // has returned. An attachment has either Embedded or Content, never both.
        if (!A.Embedded) A.Content = [Mime, Part](QIODevice& Target) { Mime->WriteContent(Part, Target); };
        Out.Attachments.push_back(std::move(A));
    }
    return Out;
}

} // namespace

TPstMessage PstMessageFromMime(const std::shared_ptr<TMimeMessage>& Mime, const TMimeAddressBook* Addresses,
                               const QDateTime& Delivered)
{
    return FromMime(Mime, 0, Addresses, Delivered);
}

TPSTImport::TPSTImport(const QString& PSTFileName) : FPSTFileName(PSTFileName), FStore(TPstStore::Open(PSTFileName)) {}

TPSTImport::~TPSTImport() = default;

void TPSTImport::Close()
{
    FStore->Close();
}

void TPSTImport::AddFolder(TPSTFolder Root, const QString& Name, TPSTFolder& Folder, const QString& FolderType)
{
    // A backslash always separates levels here; a folder name that contains one needs the overload
    // taking a list.
    AddFolder(Root, Name.split(QLatin1Char('\\')), Folder, FolderType);
}

void TPSTImport::AddFolder(TPSTFolder Root, const QStringList& Names, TPSTFolder& Folder, const QString& FolderType)
{
    // Each name is looked up in the folder reached so far, starting at Root, so a list without
    // names gives Root itself. Empty parts, as from a leading or doubled backslash, are skipped.
    // FolderType applies only to folders created here; those found keep their own.
    Folder = Root;
    for (const QString& Part : Names) {
        if (Part.isEmpty()) continue;
        const TPSTFolder Found = FStore->FindFolder(Folder, Part);
        Folder = Found ? Found : FStore->AddFolder(Folder, Part, FolderType);
    }
}

void TPSTImport::AddMail(TPSTFolder Folder, QIODevice& Stream, const QDateTime& Delivered)
{
    // The stream is read from its current position to the end. A parsing error goes on to the
    // caller before anything is added to the folder.
    const std::shared_ptr<TMimeMessage> Mime(TMimeMessage::Parse(Stream.readAll()));
    FStore->AddMessage(Folder, PstMessageFromMime(Mime, nullptr, Delivered));
}
