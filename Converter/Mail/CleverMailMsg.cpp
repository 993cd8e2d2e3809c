/*
 * Presents a parsed MIME message through the program's mail interfaces: sender, recipients,
 * bodies, dates and attachments. The constructors bring text, a stream or an already parsed
 * message to the shared TMimeMessage, then read its date and list its attachments. Recipients and
 * attachments hold a share in that message, so they can outlive the object that gave them out.
 * Bodies are decoded on first request and then kept, while the attachments' contents are decoded
 * during construction.
 */
#include "Converter/Mail/CleverMailMsg.h"

#include "Common/xFileUtil.h"
#include "Converter/Mail/CleverMailHelper.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailStringList.h"
#include "Converter/Mail/xMailDate.h"
#include "Platform/Mime/MimeMessage.h"
#include "Platform/Mime/MimeTypes.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

constexpr qint64 kMemoryContentLimit = 10 * 1024 * 1024;

// The last line gets its line end too; an empty list gives an empty text.
QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& l : lines) {
        text += l;
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Surrounding quotes and blanks of a display name go.
QString NormalizeName(QString name)
{
    name = name.trimmed();
    // Repeated, because quotes can be nested: a name in single quotes within double quotes loses
    // both pairs. The size test keeps a lone quote character from counting as both ends.
    while (name.size() >= 2 && ((name.startsWith(u'"') && name.endsWith(u'"')) ||
                                (name.startsWith(u'\'') && name.endsWith(u'\''))))
        name = name.mid(1, name.size() - 2).trimmed();
    return name;
}

std::shared_ptr<QIODevice> NewContentStream(qint64 encodedSize)
{
    // The limit is 10 * 1024 * 1024 = 10485760 bytes, itself still in memory. It is compared with
    // the encoded size, which is known before decoding; larger contents go to a temporary file.
    if (encodedSize <= kMemoryContentLimit) {
        auto buffer = std::make_shared<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        return buffer;
    }
    return std::make_shared<TTemporaryFileStream>();
}

bool IsCaseless(const QString& a, QLatin1String b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------

TCleverMailRecipient::TCleverMailRecipient(std::shared_ptr<TMimeMessage> Owner, const TMimeAddress& EMail)
    : FOwner(std::move(Owner)), FName(EMail.Name), FAddress(EMail.Address)
{
}

QString TCleverMailRecipient::Caption()
{
    if (FName.isEmpty() || FName == FAddress) return FAddress;
    if (FAddress.isEmpty()) return NormalizeName(FName);
    // Both values go into one arg call, so a "%2" inside a name is not taken for the address's
    // place.
    return QStringLiteral("%1 <%2>").arg(NormalizeName(FName), FAddress);
}

QString TCleverMailRecipient::Name() { return FName; }
QString TCleverMailRecipient::EMail() { return FAddress; }

TCleverMailRecipientList::TCleverMailRecipientList(std::shared_ptr<TMimeMessage> Owner, QList<TMimeAddress>& List)
    : FOwner(std::move(Owner)), FList(List)
{
    // Entries with a directory name are replaced by their common name: "CN=Ann Lee/OU=Sales/O=Org"
    // becomes "Ann Lee". The replacement goes to the end of the list and the old entry is removed,
    // so i stays put there: the next entry has moved into its place.
    for (qsizetype i = 0; i < FList.size();) {
        const QString full = FList.at(i).Full;
        if (!full.toUpper().contains(QLatin1String("CN="))) {
            ++i;
            continue;
        }
        static const QRegularExpression separators(QStringLiteral("[\"<>,]+"));
        QString cn;
        for (const QString& token : full.split(separators, Qt::SkipEmptyParts)) {
            for (const QString& pair : token.trimmed().split(u'/')) {
                const qsizetype eq = pair.indexOf(u'=');
                if (eq < 0 || pair.left(eq).compare(QLatin1String("CN"), Qt::CaseInsensitive) != 0) continue;
                cn = pair.mid(eq + 1);
                break;
            }
            if (!cn.isEmpty()) break;
        }
        if (!cn.isEmpty()) {
            QList<TMimeAddress> added = TMimeMessage::ParseAddresses(cn);
            // The loop also reaches the appended entries. When parsing gives nothing or still
            // shows a "CN=", the bare common name is used, which is shorter than the entry it came
            // from, so the loop comes to an end.
            if (added.isEmpty() || added.first().Full.toUpper().contains(QLatin1String("CN=")))
                added = {TMimeAddress{QString(), cn, cn}};
            FList.append(added);
        }
        FList.removeAt(i);
    }
}

IMailRecipientPtr TCleverMailRecipientList::GetRecipient(int Index)
{
    if (Index < 0 || Index >= FList.size()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    // Each call makes a new recipient object, so two calls with one index give different pointers.
    return std::make_shared<TCleverMailRecipient>(FOwner, FList.at(Index));
}

int TCleverMailRecipientList::Count() { return static_cast<int>(FList.size()); }

// ---------------------------------------------------------------------------

TCleverMailAttach::TCleverMailAttach(std::shared_ptr<TMimeMessage> Owner, const TMimePart& Body,
                                     std::shared_ptr<QIODevice> Stream)
    : FOwner(std::move(Owner)), FBody(Body), FStream(std::move(Stream))
{
}

// Worked out once and kept. Trailing blanks go first, then a name without a suffix gets the
// default extension of its content type; a part without a name ends up as that extension alone.
QString TCleverMailAttach::FileName()
{
    if (!FFileName) {
        QString name = FBody.FileName;
        while (!name.isEmpty() && name.back().isSpace()) name.chop(1);
        if (QFileInfo(name).suffix().isEmpty()) name += MimeTypes::DefaultExtension(FBody.ContentType);
        FFileName = name;
    }
    return *FFileName;
}

// Callers share one stream and thus one read position: a new call rewinds it under an earlier
// caller still reading. The result is null for an attachment listed without its contents.
std::shared_ptr<QIODevice> TCleverMailAttach::Content()
{
    if (FStream) FStream->seek(0);
    return FStream;
}

QString TCleverMailAttach::ContentID() { return FBody.ContentID; }
QString TCleverMailAttach::ContentType() { return FBody.ContentType; }
QString TCleverMailAttach::ContentDisposition() { return FBody.Disposition; }
QString TCleverMailAttach::ContentLocation() { return FBody.ContentLocation; }

IMailMessagePtr TCleverMailAttach::AsMailMessage()
{
    if (FMsgRead) return FMsg;
    // Set before the attempt, so a null result is remembered as well and the contents are not
    // parsed again.
    FMsgRead = true;
    if (!FStream) return nullptr;
    const QString ext = QFileInfo(FileName()).suffix().toLower();
    FStream->seek(0);
    // Either the extension or the content type is enough to read the contents as a mail message;
    // other kinds are offered to the reader chosen by file name.
    if (ext == QLatin1String("msg") || ext == QLatin1String("eml") || ext == QLatin1String("emlx") ||
        ext == QLatin1String("mim") || FBody.ContentType == QLatin1String("application/outlook") ||
        FBody.ContentType == QLatin1String("message/rfc822"))
        FMsg = MailFromStream(FStream.get());
    else
        FMsg = TFileMailMsgRequest::GetExtMessage(FileName(), FStream.get());
    return FMsg;
}

// A null Stream lists the attachment by its properties, without contents.
void TCleverMailAttachList::Add(const TMimePart& Body, std::shared_ptr<QIODevice> Stream)
{
    FAttaches.push_back(std::make_shared<TCleverMailAttach>(FOwner, Body, std::move(Stream)));
}

IMailAttachPtr TCleverMailAttachList::GetAttach(int Index)
{
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FAttaches[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------

TCleverMailMessage::TCleverMailMessage(const QByteArray& EML, bool bAttachNeeded)
{
    // Without attachments this constructor uses KeepSomeNoData, while the stream constructor uses
    // KeepSome and so still loads inline parts, images and HTML pages.
    const THandlers handlers = bAttachNeeded ? THandlers::KeepAll : THandlers::KeepSomeNoData;
    if (EML.isEmpty()) {
        FMsg = TMimeMessage::Empty();
        // The list is made even for an empty message, because HTMLBody goes through it without a
        // null test.
        FAttaches = std::make_shared<TCleverMailAttachList>(FMsg);
        FDate = DateTimeUtil::Now();
        return;
    }
    Parse(EML, QByteArray(), false, handlers);
}

TCleverMailMessage::TCleverMailMessage(std::shared_ptr<TMimeMessage> Msg) : FMsg(std::move(Msg))
{
    // The HTML lines of a message that arrives already parsed keep their characters as they are,
    // without numeric references.
    FHTMLBody.EncodeNonAscii = false;
    TDateTime offset = 0;
    ParseMailDate(FMsg->DateText(), FDate, offset);
    ListAttachments(THandlers::KeepAll);
}

TCleverMailMessage::TCleverMailMessage(QIODevice& Stream, bool bAttachNeeded)
{
    TMailStringList lines;
    lines.LoadFromStream(Stream);
    QList<QByteArray> list;
    list.reserve(lines.Count());
    for (int i = 0; i < lines.Count(); ++i) list.append(lines.Bytes(i));
    // Done before parsing, or the property list would be read as part of the message and the byte
    // count as its first header line.
    RemoveEmlxPropertyList(list);
    QByteArray source;
    for (const QByteArray& l : list) {
        source.append(l);
        // Whatever line ends the stream had, the parser gets a single LF after each line.
        source.append('\n');
    }
    // If the stream was Unicode, the parser is told that the bytes are UTF-8; otherwise no default
    // charset is given.
    Parse(source, lines.WasUnicode() ? QByteArray("UTF-8") : QByteArray(), lines.WasUnicode(),
          bAttachNeeded ? THandlers::KeepAll : THandlers::KeepSome);
}

TCleverMailMessage::~TCleverMailMessage() = default;

void TCleverMailMessage::Parse(const QByteArray& source, const QByteArray& defaultCharset, bool unicodeSource,
                               THandlers handlers)
{
    // The message must be in place first, since both the date and the attachment list are read
    // from it.
    FMsg = TMimeMessage::Parse(source, defaultCharset, unicodeSource);
    TDateTime offset = 0;
    ParseMailDate(FMsg->DateText(), FDate, offset);
    ListAttachments(handlers);
}

// The mode decides what is listed and what is loaded. Take a PNG and a PDF, neither marked inline:
// KeepAll loads both, KeepSome loads the PNG and lists the PDF with a null stream, and
// KeepSomeNoData lists just the PDF, again with a null stream.
void TCleverMailMessage::ListAttachments(THandlers handlers)
{
    FAttaches = std::make_shared<TCleverMailAttachList>(FMsg);
    for (const TMimePart& part : FMsg->Parts()) {
        if (!part.IsAttachment) continue;
        // Disposition notifications count as kept in the selective modes, but are skipped below in
        // each mode, so they do not appear among the attachments.
        const bool notification = IsCaseless(part.ContentType, QLatin1String("message/disposition-notification"));
        bool keep = handlers == THandlers::KeepAll;
        if (!keep) {
            keep = IsCaseless(part.Disposition, QLatin1String("inline")) ||
                   part.ContentType.startsWith(QLatin1String("image/"), Qt::CaseInsensitive) ||
                   IsCaseless(part.ContentType, QLatin1String("text/html")) || notification;
            if (!keep) {
                FAttaches->Add(part, nullptr);
                continue;
            }
        }
        // Kept contents are listed once their data is in; without that step
        // (the text constructor that loads no attachments) they are not listed.
        if (handlers == THandlers::KeepSomeNoData || notification) continue;
        std::shared_ptr<QIODevice> stream = NewContentStream(part.EncodedSize);
        FMsg->WriteContent(part, *stream);
        // Writing leaves the position at the end; readers expect to begin at the start.
        stream->seek(0);
        FAttaches->Add(part, std::move(stream));
    }
}

IMailRecipientPtr TCleverMailMessage::Sender()
{
    const auto& from = FMsg->Addresses(TMimeAddressKind::From);
    // A message without a From address gives a recipient with empty name and address, not null.
    return std::make_shared<TCleverMailRecipient>(FMsg, from.isEmpty() ? TMimeAddress{} : from.first());
}

QString TCleverMailMessage::SenderIP() { return GetSenderIPFromHeaders(*FMsg); }
QString TCleverMailMessage::Subject() { return FMsg->Subject(); }

IMailRecipientListPtr TCleverMailMessage::Recipients(TMailRecipientType rType)
{
    TMimeAddressKind kind;
    switch (rType) {
    case mrtTo: kind = TMimeAddressKind::To; break;
    case mrtCC: kind = TMimeAddressKind::Cc; break;
    case mrtBCC: kind = TMimeAddressKind::Bcc; break;
    // Other recipient types give null rather than an empty list, so callers have to test for it.
    default: return nullptr;
    }
    return std::make_shared<TCleverMailRecipientList>(FMsg, FMsg->Addresses(kind));
}

QString TCleverMailMessage::Body(TMailBodyType bType)
{
    if (bType == mbtRTF) return FRTFBody;
    const std::shared_ptr<QStringList> lines = BodyStrings(bType);
    // A missing body and an empty one both come out as empty text here; BodyStrings tells them
    // apart by returning null for the missing one.
    return lines ? JoinLines(*lines) : QString();
}

TDateTime TCleverMailMessage::Date(TMailDateType dType)
{
    // Other date kinds give 0 here and an invalid QDateTime in DateMoment.
    return dType == mdClientSubmit ? FDate : 0;
}

QDateTime TCleverMailMessage::DateMoment(TMailDateType dType)
{
    if (dType != mdClientSubmit) return {};
    // The moment the header names, exact; a message without one keeps the
    // time it was read, as its date does.
    const QDateTime Moment = ParseMailMoment(FMsg->DateText());
    return Moment.isValid() ? Moment : DateTimeUtil::MomentOf(FDate);
}

QString TCleverMailMessage::Headers() { return FMsg->HeaderText(); }

IMailAttachListPtr TCleverMailMessage::Attaches() { return FAttaches; }

std::shared_ptr<QStringList> TCleverMailMessage::BodyStrings(TMailBodyType bType)
{
    if (bType == mbtHTML) return HTMLBody();
    if (bType != mbtText) return nullptr;
    if (!FTextBody) {
        const TMimePart* text = FMsg->TextPart();
        if (!text) return nullptr;
        // The decoded lines are kept and the same list is handed out each time, so a caller that
        // changes it changes what later calls see.
        FTextBody = std::make_shared<QStringList>(MimeSplitLines(FMsg->Text(*text)));
    }
    return FTextBody;
}

std::shared_ptr<QStringList> TCleverMailMessage::HTMLBody()
{
    if (FHTMLBody.Computed) return FHTMLBody.Body;
    // Marks the search as done even when it finds nothing, so a null body is not looked for again.
    FHTMLBody.Computed = true;
    std::shared_ptr<QStringList> body;
    if (const TMimePart* html = FMsg->HtmlPart()) {
        body = std::make_shared<QStringList>(MimeSplitLines(FMsg->Text(*html)));
    } else if (const TMimePart* text = FMsg->TextPart()) {
        const QString t = FMsg->Text(*text);
        // A plain text part serves as HTML when it holds this marker. Without the marker the
        // result is null, and the attachments are not searched, as that happens when there is no
        // text part at all.
        if (t.contains(QLatin1String("<x-html>"))) body = std::make_shared<QStringList>(MimeSplitLines(t));
    } else {
        // The first listed attachment that is an HTML page.
        for (int i = 0; i < FAttaches->Count(); ++i) {
            // The cast holds because Add puts nothing but TCleverMailAttach objects into this
            // list.
            auto attach = std::static_pointer_cast<TCleverMailAttach>(FAttaches->GetAttach(i));
            if (!IsCaseless(attach->ContentType(), QLatin1String("text/html"))) continue;
            // The text comes from the message part, not from the attachment's stream, so it works
            // for an entry listed without contents.
            body = std::make_shared<QStringList>(MimeSplitLines(FMsg->Text(attach->Body())));
            break;
        }
    }
    if (body && FHTMLBody.EncodeNonAscii)
        for (QString& line : *body) line = EncodeNonAsciiAsReferences(line);
    FHTMLBody.Body = body;
    return body;
}

// ---------------------------------------------------------------------------

namespace {

// Brings the file to bytes the parser can read: UTF-16 with a byte order mark becomes UTF-8, and a
// UTF-8 mark is removed, as it would stick to the first header's name. Bytes without a mark pass
// unchanged.
QByteArray ReadAsText(QIODevice& Stream)
{
    QByteArray bytes = Stream.readAll();
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool be = bytes.startsWith("\xFE\xFF");
        QStringDecoder dec(be ? QStringConverter::Utf16BE : QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return QString(dec.decode(bytes.mid(2))).toUtf8();
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes;
}

} // namespace

TEMLMailMessage::TEMLMailMessage(QIODevice& Stream, bool bAttachNeeded)
    : TCleverMailMessage(ReadAsText(Stream), bAttachNeeded)
{
}

// Strips the wrapping of an emlx file, but changes nothing unless the last line that is not blank
// starts with "</plist>" and a "<plist " line is found before it.
void RemoveEmlxPropertyList(QList<QByteArray>& Lines)
{
    qsizetype last = Lines.size() - 1;
    while (last >= 0 && Lines.at(last).trimmed().isEmpty()) --last;
    if (last < 0 || !Lines.at(last).toLower().startsWith("</plist>")) return;
    qsizetype plist = last;
    while (plist >= 0 && !Lines.at(plist).toLower().startsWith("<plist ")) --plist;
    // Two lines before the opening tag, the XML declaration and the document type, go with the
    // list. With "<plist " at index 8, indexes 0 to 5 remain, and index 0 goes as well if it is
    // all digits. A failed search gives -1 and ends here too.
    if (plist < 2) return;
    Lines.resize(plist - 2);
    // The first line of the format is the byte count of the message.
    if (!Lines.isEmpty()) {
        const QByteArray first = Lines.first().trimmed();
        bool digits = !first.isEmpty();
        for (char c : first) digits = digits && c >= '0' && c <= '9';
        if (digits) Lines.removeFirst();
    }
}

IMailMessagePtr CreateEMLMailFromStream(QIODevice* Stream)
{
    // A null stream gives a null message; otherwise the attachments are loaded with their
    // contents.
    if (!Stream) return nullptr;
    return std::make_shared<TEMLMailMessage>(*Stream, true);
}

void RegisterCleverMailMsg()
{
    SetMailFromStreamReader(CreateEMLMailFromStream);
}

// Makes a line pure ASCII, so it reads the same in whatever ASCII-based charset the page declares.
// U+00E9 becomes "&#233;", while tags and existing references, being ASCII, stay as they are.
QString EncodeNonAsciiAsReferences(const QString& Line)
{
    QString out;
    out.reserve(Line.size());
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        if (c.unicode() < 128) {
            out.append(c);
            continue;
        }
        // A surrogate pair is one character: its code point is written.
        char32_t code = c.unicode();
        // U+1F600 is written as the one reference "&#128512;", and the extra step of i skips its
        // second half. A surrogate without its partner is written with its own number.
        if (c.isHighSurrogate() && i + 1 < Line.size() && Line.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, Line.at(i + 1));
            ++i;
        }
        out += QStringLiteral("&#%1;").arg(static_cast<uint>(code));
    }
    return out;
}
