/*
 * Reads an Outlook message file into properties and turns them into a MIME message, or into the
 * fields of a contact. A load parses the file, then works out the bodies and the sender's address,
 * which stay in the object until the next load. CopyToClever writes them with the recipients and
 * attachments as message source text and parses that text into the result. TOutlookContact works
 * on the same loaded message and may read its bodies again. Numbers of named properties are turned
 * into this file's own tags through the mapping table that TExtSMMSGFile reads after each load.
 */
#include "Converter/Mail/OutlookMsg2.h"

#include "Common/DateTime.h"
#include "Common/xUtils.h"
#include "Converter/Mail/CompressedRtf.h"
#include "Converter/Mail/MailCodePage.h"
#include "Converter/Mail/OutlookRTF.h"
#include "Converter/Mail/RTFHelper.h"
#include "Platform/Mime/MimeBuilder.h"
#include "Platform/Mime/MimeCharset.h"
#include "Platform/Mime/MimeMessage.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// Tags of the message properties read here.
enum : quint32 {
    // The upper 16 bits of a tag are the property's number and the lower 16 its type: 001E is
    // 8-bit text, 001F UTF-16 text, 0102 binary and 000D an object. The same property may
    // therefore appear here twice, the second time with the suffix _W.
    PR_MESSAGE_CLASS = 0x001A001E,
    PR_SUBJECT = 0x0037001E,
    PR_SENT_REPRESENTING_NAME = 0x0042001E,
    PR_SENT_REPRESENTING_NAME_W = 0x0042001F,
    PR_RCVD_REPRESENTING_NAME = 0x0044001E,
    PR_SENT_REPRESENTING_ADDRTYPE = 0x0064001E,
    PR_SENT_REPRESENTING_EMAIL_ADDRESS = 0x0065001E,
    PR_SENDER_NAME = 0x0C1A001E,
    PR_SENDER_SEARCH_KEY = 0x0C1D0102,
    PR_SENDER_EMAIL_ADDRESS = 0x0C1F001E,
    PR_DISPLAY_BCC = 0x0E02001E,
    PR_DISPLAY_BCC_W = 0x0E02001F,
    PR_DISPLAY_CC = 0x0E03001E,
    PR_DISPLAY_CC_W = 0x0E03001F,
    PR_DISPLAY_TO = 0x0E04001E,
    PR_DISPLAY_TO_W = 0x0E04001F,
    PR_BODY = 0x1000001E,
    PR_BODY_W = 0x1000001F,
    PR_RTF_COMPRESSED = 0x10090102,
    PR_DISPLAY_NAME = 0x3001001E,
    PR_DISPLAY_NAME_W = 0x3001001F,
    PR_ADDRTYPE = 0x3002001E,
    PR_EMAIL_ADDRESS = 0x3003001E,
    PR_ATTACH_DATA_OBJ = 0x3701000D,
    PR_ATTACH_MIME_TAG = 0x370E001E,
    PR_ATTACH_CONTENT_ID = 0x3712001F,
    PR_SMTP_ADDRESS = 0x39FE001E,
    PR_SENDER_SMTP_ADDRESS = 0x5D01001F,
    PR_SENT_REPRESENTING_SMTP_ADDRESS = 0x5D02001F,
};

// Takes out just the first zero character and keeps what follows it, so "a", zero, "b" becomes
// "ab".
QString WithoutFirstNul(QString s)
{
    const qsizetype nul = s.indexOf(QChar(0));
    if (nul >= 0)
        s.remove(nul, 1);
    return s;
}

// Whether an address is already an Internet address.
bool LooksLikeSmtp(const QString& address)
{
    // A slash or a space rules out directory paths and display texts that merely contain an at
    // sign.
    return address.contains(u'@') && !address.contains(u'/') && !address.contains(u' ');
}

// ---- MIME building ---------------------------------------------------------

bool IsAscii(const QString& s)
{
    // Line breaks count as not plain, so a text that holds them takes the encoding path, where
    // they become spaces, instead of being written raw into a header line.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 128 && c != u'\r' && c != u'\n'; });
}

// A header value as encoded words where it is not plain ASCII.
QByteArray EncodeHeaderText(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1();
    QByteArray out;
    QString chunk;
    auto flushChunk = [&] {
        if (chunk.isEmpty())
            return;
        // A line break and a space fold the header. Decoders drop the white space between two
        // encoded words, so the pieces join again without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    const QString clean = QString(text).replace(u'\r', u' ').replace(u'\n', u' ');
    for (qsizetype i = 0; i < clean.size(); ++i) {
        chunk += clean.at(i);
        // A surrogate pair must stay in one chunk, since half of it has no UTF-8 form.
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size())
            chunk += clean.at(++i);
        // The limit keeps an encoded word within the 75 characters allowed. A chunk of 41 bytes
        // can grow by at most 4 to 45, which gives 60 base64 characters and, with the 12 of the
        // frame, 72.
        if (chunk.toUtf8().size() >= 42)
            flushChunk();
    }
    flushChunk();
    return out;
}

// A mailbox for a header: the name quoted or encoded, the address in brackets.
QByteArray EncodeMailbox(const TMimeAddress& a)
{
    QByteArray name;
    if (!a.Name.isEmpty()) {
        if (IsAscii(a.Name)) {
            QString q = a.Name;
            // Backslashes are doubled first; in the other order the ones put before the quotes
            // would be doubled too.
            q.replace(u'\\', QLatin1StringView("\\\\")).replace(u'"', QLatin1StringView("\\\""));
            name = '"' + q.toLatin1() + '"';
        } else {
            name = EncodeHeaderText(a.Name);
        }
    }
    if (a.Address.isEmpty())
        return name;
    const QByteArray address = a.Address.toUtf8();
    return name.isEmpty() ? address : name + " <" + address + ">";
}

// Cuts the base64 text into lines of 76 characters, the most that MIME allows, and ends the last
// one with a line break as well. 100 bytes give 136 characters, so lines of 76 and 60, and the 140
// bytes reserved are exactly used.
QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// An attachment worked out and ready to be written. ContentID is held without angle brackets, and
// Image goes by the extension of the name, not by ContentType.
struct TBuiltAttachment {
    QString Name;
    QString ContentType;
    QString ContentID;
    bool Image = false;
    QByteArray Data;
};

// A declared type wins when it has a slash; otherwise the extension decides, and an unknown one
// gives the general binary type.
QString ContentTypeOf(const QString& name, const QString& declared)
{
    if (!declared.trimmed().isEmpty() && declared.contains(u'/'))
        return declared.trimmed().toLower();
    const QString ext = name.section(u'.', -1).toLower();
    static const QHash<QString, QString> byExt = {
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"png", "image/png"},
        {"bmp", "image/bmp"}, {"ico", "image/x-icon"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
        {"pdf", "application/pdf"}, {"txt", "text/plain"}, {"htm", "text/html"}, {"html", "text/html"},
        {"msg", "application/vnd.ms-outlook"}, {"eml", "message/rfc822"}, {"zip", "application/zip"},
        {"doc", "application/msword"}, {"xls", "application/vnd.ms-excel"},
        {"ppt", "application/vnd.ms-powerpoint"}, {"ics", "text/calendar"}, {"vcf", "text/vcard"},
    };
    // Without a dot, section returns the whole name, so a file called just "pdf" would be taken
    // for a PDF if the dot were not tested.
    return name.contains(u'.') ? byExt.value(ext, QStringLiteral("application/octet-stream"))
                               : QStringLiteral("application/octet-stream");
}

// Header lines of the transport headers that the built message sets itself.
bool IsReplacedHeader(const QByteArray& line)
{
    static const char* const names[] = {"subject", "from", "to", "cc", "bcc", "date", "content-type",
                                        "content-transfer-encoding", "mime-version", "content-disposition"};
    const qsizetype colon = line.indexOf(':');
    // A line with no field name before a colon is reported as replaced, which makes the caller
    // drop it.
    if (colon <= 0)
        return true;
    const QByteArray name = line.left(colon).trimmed().toLower();
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// The transport headers without the fields the built message sets and
// without the blank line that ends them.
QByteArray KeptTransportHeaders(const QString& headers)
{
    QByteArray out;
    // Remembers the verdict on the last field line, because the folded lines after it must be kept
    // or dropped together with it.
    bool keep = false;
    const QList<QByteArray> lines = headers.toUtf8().replace("\r\n", "\n").split('\n');
    for (const QByteArray& line : lines) {
        // Blank lines met before a field has been kept are passed over; the first one after that
        // ends the header.
        if (line.trimmed().isEmpty()) {
            if (!out.isEmpty())
                break;
            continue;
        }
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (keep)
                out += line + "\r\n";
            continue;
        }
        keep = !IsReplacedHeader(line);
        if (keep)
            out += line + "\r\n";
    }
    return out;
}

// The C locale gives the English day and month names that mail requires whatever the user's
// language, and the change to UTC is what makes the fixed +0000 true.
QByteArray MailDate(const QDateTime& date)
{
    return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000";
}

// Base64 of UTF-8 carries characters and line lengths of every kind without a look at the text.
// The result starts with its own header lines, so it can stand as a part or complete a message
// header.
QByteArray PartOfText(const QByteArray& type, const QString& text)
{
    return "Content-Type: " + type + "; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + Base64Lines(text.toUtf8());
}

// The number keeps the boundaries of nested multiparts apart: 0 is the outer one with the
// attachments, 1 the inner one with the bodies. Base64 uses neither "-" nor "_", so the encoded
// data cannot contain a boundary.
QByteArray Boundary(int n)
{
    return "----=_MsgPart_" + QByteArray::number(n) + "_7d3f1a";
}

} // namespace

// ---------------------------------------------------------------------------

void TExtSMMSGFile::LoadFromStream(const QByteArray& Bytes)
{
    // Emptied before the load, so that a load that throws does not leave the names of the previous
    // file behind.
    FEntries.clear();
    TMSGFile::LoadFromStream(Bytes);
    ReadEntries();
}

void TExtSMMSGFile::LoadFromFile(const QString& FileName)
{
    FEntries.clear();
    TMSGFile::LoadFromFile(FileName);
    ReadEntries();
}

void TExtSMMSGFile::ReadEntries()
{
    FEntries.clear();
    const TMSGProperty* mapping = Properties().GetPropertyByTag(MSG_NAMED_MAPPING_TAG, false);
    if (!mapping || !mapping->SubProperties())
        return;
    const TMSGProperty* entries = mapping->SubProperties()->GetPropertyByTag(MSG_NAMED_ENTRY_TAG, false);
    if (!entries)
        return;
    const QByteArray& d = entries->Data();
    // An entry is two little-endian 32-bit numbers. Bytes left over at the end are ignored: 20
    // bytes give 2 entries. The order must be kept, since an entry's position is what its tag is
    // made from.
    const qsizetype count = d.size() / 8;
    FEntries.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(d.constData() + i * 8);
        FEntries[size_t(i)].NameId = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        FEntries[size_t(i)].IndexAndKind = quint32(p[4]) | quint32(p[5]) << 8 | quint32(p[6]) << 16 | quint32(p[7]) << 24;
    }
}

// Named properties have numbers from 0x8000 up, counted by position in the table: tag 0x8005001F
// has the number 0x8005 and so entry 5. Null for an ordinary property or a number beyond the
// table.
const TNameEntry* TExtSMMSGFile::FindEntry(quint32 TagID) const
{
    const quint32 id = TagID >> 16;
    if (id < 0x8000 || id - 0x8000 >= FEntries.size())
        return nullptr;
    return &FEntries[id - 0x8000];
}

// The way back from FindEntry: the position of the entry with that number becomes a tag. If entry
// 3 has NameId 0x8083, the answer is 0x8003001F. The first match wins, and 0 means that this file
// does not name the property.
quint32 TExtSMMSGFile::FindTag(quint32 EntryID) const
{
    // Position 0x7FFF gives the number 0xFFFF, the last that fits in the upper 16 bits.
    for (size_t i = 0; i < FEntries.size() && i < 0x8000; ++i) {
        // Only entries named by number; a string offset is no property number.
        if (FEntries[i].NameId == EntryID && !(FEntries[i].IndexAndKind & 1))
            return quint32(0x8000 + i) << 16 | PT_UNICODE;
    }
    return 0;
}

// ---------------------------------------------------------------------------

void TOutlookMessageBody::Clear()
{
    Format = 0;
    HTML.clear();
    RTF.clear();
    Text.clear();
}

TOutlookMessage::TOutlookMessage()
{
    // The message's code page is tried first. When there is none or the decoding fails, its result
    // is thrown away and the bytes are decoded without a named charset.
    FMsg.OnDecodeText = [](const QByteArray& bytes, int codePage) {
        bool ok = false;
        QString s;
        if (codePage > 0)
            s = MailCodePage::Decode(bytes, codePage, &ok);
        return ok ? s : MimeCharset::Decode(bytes, QByteArray());
    };
    // The callback holds this object's address, so it is good only while the object stays where it
    // is.
    FMsg.OnDecompressRTF = [this](const TMSGProperty& sender) { return DecompressRTF(sender); };
}

TOutlookMessage::~TOutlookMessage() = default;

QString TOutlookMessage::DecompressRTF(const TMSGProperty& Sender)
{
    const QByteArray& data = Sender.Data();
    // The compressed bytes are kept under the property's address. That key means nothing once the
    // properties are gone, which is why Reset clears both together.
    FCompressedRTF.insert(&Sender, data);
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
    // A negative size means that the header could not be read, and the answer is then an empty
    // text, as it is when the decompression fails.
    const int64_t size = libfmapi_lzfu_get_uncompressed_data_size(in, data.size());
    if (size < 0)
        return {};
    QByteArray out(qsizetype(size), '\0');
    int64_t outSize = size;
    if (libfmapi_lzfu_decompress(reinterpret_cast<uint8_t*>(out.data()), &outSize, in, data.size()) != 0)
        return {};
    // The size was only what the header announced; outSize is what was really written. Zero bytes
    // that pad the end are removed after that.
    out.truncate(qsizetype(outSize));
    while (out.endsWith('\0'))
        out.chop(1);
    // The RTF bytes, one character each: the RTF readers decode them by the
    // document's own code pages.
    return QString::fromLatin1(out);
}

// A file that cannot be opened raises, so false means only that its content is not a compound
// file.
bool TOutlookMessage::IsStorage(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    return IsStorage(file);
}

bool TOutlookMessage::IsStorage(QIODevice& Stream)
{
    // Peeking at the signature turns other files away without reading them whole.
    const QByteArray head = Stream.peek(8);
    if (!TMSGFile::HasSignature(head))
        return false;
    // The structure check needs the whole content, so the position is noted and restored for a
    // caller that goes on to load the stream.
    const qint64 pos = Stream.pos();
    const QByteArray bytes = Stream.readAll();
    Stream.seek(pos);
    return TMSGFile::IsCompoundFile(bytes);
}

void TOutlookMessage::Reset()
{
    FMsg.Clear();
    FCompressedRTF.clear();
    FBody.Clear();
    FSenderAddressType.clear();
    FSenderEMail.clear();
    FLastError.clear();
}

bool TOutlookMessage::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    return LoadFromStream(file);
}

bool TOutlookMessage::LoadFromStream(QIODevice& Stream)
{
    return LoadFromBytes(Stream.readAll());
}

// Starts from an empty state, so nothing of an earlier message survives. If parsing raises an
// Exception, the properties are emptied again, its text goes to FLastError and the answer is
// false. Only the parsing is guarded; errors from reading the bodies or the sender pass on to the
// caller.
bool TOutlookMessage::LoadFromBytes(const QByteArray& Bytes)
{
    Reset();
    try {
        FMsg.LoadFromStream(Bytes);
    } catch (const Exception& e) {
        FMsg.Clear();
        FLastError = e.Message();
        return false;
    }
    ReadBodies();
    ReadSender();
    return true;
}

// Collects the bodies as bits of Format. The RTF comes first because it may be a wrapping of HTML
// or plain text; the text and HTML properties then fill in only the formats it did not give. An
// RTF that wraps HTML together with a text property ends as tdfHTML and tdfPlainText.
void TOutlookMessage::ReadBodies()
{
    const TMSGPropertyCollection& p = FMsg.Properties();
    const QString rtf = p.GetPropertyAsString(PR_RTF_COMPRESSED, true);
    if (!rtf.isEmpty()) {
        // This control word marks RTF that was made from HTML; the HTML is taken out of it in
        // place, and the RTF itself is not kept as a body.
        if (rtf.contains(QLatin1StringView("\\fromhtml"))) {
            FBody.Format = tdfHTML;
            FBody.HTML = rtf;
            DecapsulateHTMLFromRTF(FBody.HTML);
        } else if (rtf.contains(QLatin1StringView("\\fromtext"))) {
            FBody.Format = tdfPlainText;
            // The stored Unicode text is preferred to text recovered from the RTF, which serves
            // only when there is none.
            FBody.Text = p.GetPropertyAsString(PR_BODY_W, false);
            if (FBody.Text.isEmpty())
                FBody.Text = RtfToText(rtf);
        } else {
            FBody.Format = tdfRTF;
            FBody.RTF = rtf;
        }
    }
    const QString text = p.Body();
    if (!text.isEmpty() && !(FBody.Format & tdfPlainText)) {
        FBody.Format |= tdfPlainText;
        FBody.Text = text;
    }
    bool unicode = false;
    const QByteArray html = p.HTMLBody(&unicode);
    if (!html.isEmpty() && !(FBody.Format & tdfHTML)) {
        FBody.Format |= tdfHTML;
        // A body stored as UTF-16 text is already decoded; only bytes need their charset.
        FBody.HTML = unicode ? MailCodePage::EncodeNonAscii(QString::fromUtf8(html)) : RepairHtmlCharset(html);
    }
}

// Tries the sources of the sender's address in turn and stops at the first that answers: the
// represented sender's address if its type is SMTP, a lookup of the sender's own address, that
// address if it is an Internet one already, and last the two SMTP properties. With none of them
// FSenderEMail is empty.
void TOutlookMessage::ReadSender()
{
    const TMSGPropertyCollection& p = FMsg.Properties();
    const QString address = p.GetPropertyAsString(PR_SENT_REPRESENTING_EMAIL_ADDRESS, true).trimmed();
    if (!address.isEmpty())
        FSenderAddressType = p.GetPropertyAsString(PR_SENT_REPRESENTING_ADDRTYPE, true).trimmed();
    if (!address.isEmpty() && FSenderAddressType.compare(QLatin1StringView("SMTP"), Qt::CaseInsensitive) == 0) {
        FSenderEMail = address;
        return;
    }
    // From here on the type stays EX, even when an Internet address is found below.
    FSenderAddressType = QStringLiteral("EX");
    QString ex = p.GetPropertyAsString(PR_SENDER_EMAIL_ADDRESS, true);
    if (ex.isEmpty()) {
        // The search key is the address type, a colon and the address.
        const QString key = p.GetPropertyAsString(PR_SENDER_SEARCH_KEY, true);
        // "EX:/O=ORG/CN=X" gives "/O=ORG/CN=X". Without a colon indexOf is -1, so the cut starts
        // at 0 and the whole key is kept.
        ex = key.mid(key.indexOf(u':') + 1);
    }
    ex = ex.trimmed();
    QByteArray smtp;
    if (FMAPIHelper.FindSMTP(ex.toUtf8(), smtp)) {
        FSenderEMail = QString::fromUtf8(smtp);
        return;
    }
    // Unresolved: the message's own Internet addresses of the sender.
    static const QRegularExpression bracketed(QStringLiteral("<([^<>\\s]+@[^<>\\s]+)>"));
    // An address that stands in angle brackets after a name is taken out of them, so that the test
    // below does not fail on the space before it.
    const QRegularExpressionMatch m = bracketed.match(ex);
    if (m.hasMatch())
        ex = m.captured(1);
    if (LooksLikeSmtp(ex)) {
        FSenderEMail = ex;
        return;
    }
    for (quint32 tag : {PR_SENDER_SMTP_ADDRESS, PR_SENT_REPRESENTING_SMTP_ADDRESS}) {
        const QString s = p.GetPropertyAsString(tag, true).trimmed();
        if (!s.isEmpty()) {
            FSenderEMail = s;
            return;
        }
    }
    FSenderEMail.clear();
}

// The represented sender's name is returned alone. Only without one does the sender's own name
// serve, followed by the address in square brackets: "Sales [/CN=X]", or "[/CN=X]" when there is
// no name either.
QString TOutlookMessage::SenderName() const
{
    const TMSGPropertyCollection& p = FMsg.Properties();
    QString name = p.GetPropertyAsString(PR_SENT_REPRESENTING_NAME, false);
    if (name.isEmpty())
        name = p.GetPropertyAsString(PR_SENT_REPRESENTING_NAME_W, false);
    if (name.isEmpty()) {
        name = p.GetPropertyAsString(PR_SENDER_NAME, false);
        if (name.isEmpty())
            name = p.GetPropertyAsString(0x0C1A001F, false);
        QString address = p.GetPropertyAsString(PR_SENDER_EMAIL_ADDRESS, false);
        if (address.isEmpty())
            address = p.GetPropertyAsString(0x0C1F001F, false);
        if (!address.isEmpty())
            name = name + (name.isEmpty() ? QString() : QStringLiteral(" ")) + u'[' + address + u']';
    }
    return WithoutFirstNul(name);
}

QString TOutlookMessage::Headers() const
{
    return FMsg.Properties().TransportHeaders();
}

QString TOutlookMessage::Subject() const
{
    return FMsg.Properties().Subject();
}

// The whole class must match, so a class derived from it, such as "IPM.Contact.Custom", does not
// count.
bool TOutlookMessage::IsContact() const
{
    return FMsg.Properties().GetPropertyAsString(PR_MESSAGE_CLASS, true).trimmed().compare(
               QLatin1StringView("IPM.Contact"), Qt::CaseInsensitive) == 0;
}

// Turns a name from a display list into "Name <address>" by looking for the recipient that bears
// it, letter case ignored. The first match answers, with the name alone if no address is known. A
// name that matches no recipient comes back unchanged. CopyToClever takes the result apart again,
// so the form with " <" and ">" must stay.
QString TOutlookMessage::ResolveRecipient(const QString& DisplayName)
{
    const TMSGPropertyCollection& p = FMsg.Properties();
    for (int i = 0; i < p.Count(); ++i) {
        const TMSGProperty* r = p.GetProperty(i);
        if (r->Category != mpcRecipient || !r->SubProperties())
            continue;
        const TMSGPropertyCollection& rp = *r->SubProperties();
        QString name = rp.GetPropertyAsString(PR_DISPLAY_NAME, false);
        if (name.isEmpty())
            name = rp.GetPropertyAsString(PR_DISPLAY_NAME_W, false);
        if (name.compare(DisplayName, Qt::CaseInsensitive) != 0)
            continue;
        const QString answer = name.trimmed();
        const QString type = rp.GetPropertyAsString(PR_ADDRTYPE, true).trimmed();
        QString address = rp.GetPropertyAsString(PR_EMAIL_ADDRESS, true).trimmed();
        // Such an address is a directory path and of no use in mail. It is replaced by the address
        // looked up or, failing that, by the recipient's SMTP property; if that is empty too, only
        // the name remains.
        if ((type == QLatin1StringView("EX") && !address.isEmpty()) || address.toUpper().contains(QLatin1StringView("CN="))) {
            QByteArray smtp;
            if (FMAPIHelper.FindSMTP(address.toUtf8(), smtp))
                address = QString::fromUtf8(smtp);
            else
                address = rp.GetPropertyAsString(PR_SMTP_ADDRESS, true).trimmed();
        }
        return address.isEmpty() ? answer : answer + QStringLiteral(" <") + address + u'>';
    }
    return DisplayName;
}

// Builds the message in two steps: it writes complete MIME source, then lets the parser make the
// object from it. Needs a loaded message, as it takes the bodies and the sender from what the load
// worked out.
std::shared_ptr<TMimeMessage> TOutlookMessage::CopyToClever()
{
    const TMSGPropertyCollection& p = FMsg.Properties();

    // Attachments in the message's order, each with its own bytes.
    std::vector<TBuiltAttachment> attaches;
    for (int i = 0; i < p.GetAttachmentCount(); ++i) {
        const TMSGPropertyCollection& a = *p.GetAttachment(i)->SubProperties();
        const TMSGProperty* data = a.GetPropertyByTag(PR_ATTACH_DATA_OBJ, true);
        // A data object that has properties with a message class among them is a message within
        // the message; another object, or plain bytes, leaves this null and is handled as a file.
        const TMSGPropertyCollection* embedded = data && data->SubProperties()
                && data->SubProperties()->GetPropertyByTag(PR_MESSAGE_CLASS, true) ? data->SubProperties() : nullptr;
        TBuiltAttachment b;
        if (embedded) {
            QString name = a.GetPropertyAsString(PR_DISPLAY_NAME, true);
            if (name.isEmpty())
                name = embedded->GetPropertyAsString(PR_SUBJECT, true);
            if (name.isEmpty())
                name = p.GetAttachmentName(i);
            b.Name = name + QStringLiteral(".msg");
            // The embedded message exists only as properties, so it is written out as a message
            // file of its own, which is why the name gets the .msg ending.
            b.Data = embedded->SaveToBytes();
            b.ContentType = QStringLiteral("application/vnd.ms-outlook");
        } else {
            QString name = p.GetAttachmentFileName(i);
            if (name.startsWith(u'=')) {
                // A name that begins with "=" is taken for an encoded word. It is put into the
                // subject of a tiny message so that the MIME parser decodes it; a line break
                // inside would end that header, hence the spaces.
                const QByteArray word = name.toUtf8().replace('\r', ' ').replace('\n', ' ');
                name = TMimeMessage::Parse("Subject: " + word + "\r\n\r\n")->Subject();
            } else {
                // Percent decoding is done only when a percent sign, two decimal digits and one
                // more character occur, so "100%.txt" stays as it is. "my%20file+1.txt" matches
                // and becomes "my file 1.txt".
                static const QRegularExpression escape(QStringLiteral("%[0-9][0-9]."));
                if (escape.match(name).hasMatch())
                    name = QUrl::fromPercentEncoding(name.replace(u'+', u' ').toUtf8());
            }
            b.Name = name;
            const QByteArray bytes = data ? data->Data() : QByteArray();
            const QString ext = name.section(u'.', -1).toLower();
            // Files of these kinds are compound files by nature. They bear the signature that is
            // tested next and must be kept whole, not taken for a wrapped object.
            const bool office = name.contains(u'.') && (ext == QLatin1StringView("doc") || ext == QLatin1StringView("xls")
                                                        || ext == QLatin1StringView("ppt") || ext == QLatin1StringView("msg"));
            if (!bytes.isEmpty() && !office && TMSGFile::HasSignature(bytes)) {
                // An OLE object: its content stream, else the whole object.
                bool found = false;
                const QByteArray contents = TMSGFile::ReadCompoundStream(bytes, QStringLiteral("CONTENTS"), &found);
                b.Data = found ? contents : bytes;
            } else {
                b.Data = bytes;
            }
            b.ContentType = ContentTypeOf(name, a.GetPropertyAsString(PR_ATTACH_MIME_TAG, true));
        }
        static const QStringList images = {"jpg", "jpeg", "gif", "png", "bmp", "ico", "tif", "tiff"};
        b.Image = b.Name.contains(u'.') && images.contains(b.Name.section(u'.', -1).toLower());
        b.ContentID = a.GetPropertyAsString(PR_ATTACH_CONTENT_ID, true).trimmed();
        // The brackets are taken off here because they are written again around the Content-ID
        // below.
        if (b.ContentID.startsWith(u'<') && b.ContentID.endsWith(u'>'))
            b.ContentID = b.ContentID.mid(1, b.ContentID.size() - 2);
        attaches.push_back(std::move(b));
    }

    // A message without a body gets a blank text; one whose only body is
    // RTF keeps no text, so that it is taken for what it is.
    QString text = FBody.Text;
    if (text.isEmpty() && FBody.HTML.isEmpty() && FBody.RTF.isEmpty())
        text = QStringLiteral(" ");

    // Addresses.
    QList<TMimeAddress> from;
    {
        TMimeAddress a;
        a.Name = SenderName();
        a.Address = FSenderEMail;
        a.Full = FSenderEMail.isEmpty() ? a.Name : a.Name + QStringLiteral(" <") + FSenderEMail + u'>';
        // With neither name nor address the list stays empty, and no From line is written.
        if (!a.Full.isEmpty())
            from.append(a);
    }
    // Uses the first of the given properties that is not empty and splits it at the semicolons;
    // blank pieces are skipped. The order of the tags is thus their order of preference.
    auto recipients = [&](std::initializer_list<quint32> tags) {
        QString display;
        for (quint32 tag : tags) {
            display = p.GetPropertyAsString(tag, true);
            if (!display.isEmpty())
                break;
        }
        QList<TMimeAddress> list;
        for (const QString& part : display.split(u';')) {
            const QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            const QString full = ResolveRecipient(name);
            TMimeAddress a;
            a.Full = full;
            // The last " <" is taken, so one that belongs to the name stays in it. In "Sales <X>"
            // it is at 5 of 9 characters: the name is the first 5, and the address has 9 - 5 - 3 =
            // 1 character from position 7.
            const qsizetype lt = full.lastIndexOf(QLatin1StringView(" <"));
            if (lt >= 0 && full.endsWith(u'>')) {
                a.Name = full.left(lt);
                a.Address = full.mid(lt + 2, full.size() - lt - 3);
            } else if (LooksLikeSmtp(full)) {
                a.Address = full;
            } else {
                a.Name = full;
            }
            list.append(a);
        }
        return list;
    };
    // The name of the represented receiver stands in when the message has no list of To
    // recipients.
    const QList<TMimeAddress> to = recipients({PR_DISPLAY_TO_W, PR_DISPLAY_TO, PR_RCVD_REPRESENTING_NAME});
    const QList<TMimeAddress> cc = recipients({PR_DISPLAY_CC_W, PR_DISPLAY_CC});
    const QList<TMimeAddress> bcc = recipients({PR_DISPLAY_BCC_W, PR_DISPLAY_BCC});

    // The message's source: its header, then the bodies and attachments.
    QByteArray src = KeptTransportHeaders(Headers());
    auto addressHeader = [&](const char* name, const QList<TMimeAddress>& list) {
        if (list.isEmpty())
            return;
        QByteArray line = QByteArray(name) + ": ";
        // Further addresses go on lines of their own that start with a space, which marks them as
        // a continuation of the header.
        for (int i = 0; i < list.size(); ++i)
            line += (i ? ",\r\n " : "") + EncodeMailbox(list[i]);
        src += line + "\r\n";
    };
    addressHeader("From", from);
    addressHeader("To", to);
    addressHeader("Cc", cc);
    addressHeader("Bcc", bcc);
    src += "Subject: " + EncodeHeaderText(Subject()) + "\r\n";
    const QDateTime date = p.MessageDate();
    if (date.isValid())
        src += "Date: " + MailDate(date) + "\r\n";
    src += "MIME-Version: 1.0\r\n";

    // Holds its Content-Type line, the blank line and the content together. Without attachments it
    // is added straight after MIME-Version and so ends the message header; with them the same
    // bytes follow a boundary as the first part. A blank line written before it would break both
    // uses.
    QByteArray bodies;
    if (!FBody.HTML.isEmpty()) {
        const QByteArray b = Boundary(1);
        bodies = "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n\r\n";
        // The plain text must come before the HTML: in multipart/alternative the last part is the
        // preferred one.
        if (!text.isEmpty())
            bodies += "--" + b + "\r\n" + PartOfText("text/plain", text) + "\r\n";
        bodies += "--" + b + "\r\n" + PartOfText("text/html", FBody.HTML) + "\r\n--" + b + "--\r\n";
    } else {
        bodies = PartOfText("text/plain", text);
    }
    if (attaches.empty()) {
        src += bodies;
    } else {
        const QByteArray b = Boundary(0);
        src += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n";
        src += "--" + b + "\r\n" + bodies + "\r\n";
        for (const TBuiltAttachment& a : attaches) {
            src += "--" + b + "\r\n";
            src += "Content-Type: " + a.ContentType.toLatin1() + MimeParameter("name", a.Name) + "\r\n";
            // Only an image with a Content-ID is marked inline, since HTML can refer to it by that
            // identifier; the rest are offered as attachments.
            src += QByteArray(a.Image && !a.ContentID.isEmpty() ? "Content-Disposition: inline" : "Content-Disposition: attachment")
                + MimeParameter("filename", a.Name) + "\r\n";
            if (!a.ContentID.isEmpty())
                src += "Content-ID: <" + a.ContentID.toUtf8() + ">\r\n";
            src += "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(a.Data) + "\r\n";
        }
        src += "--" + b + "--\r\n";
    }

    std::shared_ptr<TMimeMessage> msg = TMimeMessage::Parse(src, "UTF-8");
    // The addresses exactly as worked out, whatever the header text allows.
    msg->Addresses(TMimeAddressKind::From) = from;
    msg->Addresses(TMimeAddressKind::To) = to;
    msg->Addresses(TMimeAddressKind::Cc) = cc;
    msg->Addresses(TMimeAddressKind::Bcc) = bcc;
    return msg;
}

// ---------------------------------------------------------------------------

QString RepairHtmlCharset(const QByteArray& Bytes)
{
    static const QByteArray phrase = "CONTENT=\"TEXT/HTML; CHARSET=";
    // The upper-case copy makes the search ignore letter case. It changes no lengths, so a
    // position found in it holds for Bytes too. A declaration beyond the first 4096 bytes is not
    // seen.
    const QByteArray head = Bytes.left(4096).toUpper();
    const qsizetype at = head.indexOf(phrase);
    QString html;
    bool decoded = false;
    bool detect = at < 0;
    if (at >= 0) {
        const qsizetype from = at + phrase.size();
        qsizetype end = Bytes.indexOf('"', from);
        // Without a closing quote the rest of the bytes is taken as the charset name.
        if (end < 0)
            end = Bytes.size();
        const int cp = MailCodePage::FromCharsetName(QString::fromLatin1(Bytes.mid(from, end - from)));
        if (cp > 0) {
            html = MailCodePage::Decode(Bytes, cp, &decoded);
            // Detection also follows a declared code page that failed to decode. A charset name
            // that is not recognised leaves detect false and goes straight to the general decoding
            // at the end.
            detect = !decoded;
        }
    }
    if (detect) {
        // Detection works on the text without its tags, so that the markup does not count towards
        // the result. Latin-1 is used both ways because it maps one byte to one character.
        const QByteArray outside = HTMLToText(QString::fromLatin1(Bytes)).trimmed().toLatin1();
        const int cp = MailCodePage::Detect(outside);
        if (cp > 0)
            html = MailCodePage::Decode(Bytes, cp, &decoded);
    }
    if (!decoded)
        html = MimeCharset::Decode(Bytes, QByteArray());
    return MailCodePage::EncodeNonAscii(html);
}

// ---------------------------------------------------------------------------

namespace {

// Where a contact field is stored. A Tag below 0x10000 is the number of a named property, which
// differs from file to file in its real tag; a larger one is a complete tag, and 0 means that the
// field has no property.
struct TContactRow {
    quint32 Tag;
    bool WithoutType;
};

TContactRow ContactRow(TContactField field)
{
    switch (field) {
    case cfFullName: return {0x3001001E, true};
    case cfCompany: return {0x3A16001E, true};
    case cfJobTitle: return {0x3A17001E, true};
    case cfFileAs: return {0x8005, true};
    case cfEMail: return {0x8083, true};
    case cfDisplay: return {0x8084, true};
    case cfWebAddress: return {0x802B, true};
    case cfIMAddress: return {0x8062, false};
    case cfBusinessFax: return {0x3A24001F, true};
    case cfBusinessPhone: return {0x3A08001F, true};
    case cfHomePhone: return {0x3A09001F, true};
    case cfMobilePhone: return {0x3A1C001F, true};
    case cfBusinessAddress: return {0x801B, true};
    case cfNotes: case cfNotesTxt: return {0x1000001E, true};
    case cfDepartment: return {0x3A18001F, true};
    case cfOffice: return {0x3A19001F, true};
    case cfProfession: return {0x3A46001F, true};
    case cfManager: return {0x3A4E001F, true};
    case cfAssistant: return {0x3A30001F, true};
    case cfNickName: return {0x3A4F001F, true};
    case cfTitle: return {0x3A45001F, true};
    case cfSuffix: return {0x3A05001F, true};
    case cfPartner: return {0x3A48001F, true};
    case cfBirthday: return {0x3A420040, false};
    case cfAnniversary: return {0x3A410040, false};
    case cfFirstName: return {0x3A06001E, true};
    case cfLastName: return {0x3A11001E, true};
    case cfHomeAddress: return {0x801A, true};
    default: return {0, false};
    }
}

} // namespace

TOutlookContact::TOutlookContact(TOutlookMessage& Msg) : FOwner(Msg) {}

QVariant TOutlookContact::Value(TContactField Macro)
{
    const TContactRow row = ContactRow(Macro);
    // A field without a row or without a property in this message yields an empty text rather than
    // an invalid variant.
    QVariant value = QString();
    if (row.Tag) {
        quint32 tag = row.Tag;
        // For the e-mail field the row holds 0x8083; in a file whose entry 3 has that number the
        // tag becomes 0x8003001F. When the file does not name it, the tag is 0 and the property is
        // not looked up.
        if (tag < 0x10000)
            tag = FOwner.FMsg.FindTag(tag);
        const TMSGProperty* p = tag ? FOwner.FMsg.Properties().GetPropertyByTag(tag, row.WithoutType) : nullptr;
        // A date is returned as DateTimeUtil's value in UTC, not as text; an invalid one leaves
        // the empty text.
        if (p && p->PropertyType() == PT_SYSTIME) {
            const QDateTime d = p->Value().toDateTime();
            if (d.isValid())
                value = DateTimeUtil::FromQDateTime(d.toUTC());
        } else if (p) {
            QString s = p->GetAsString();
            // The name of a storage stream, or a text with a zero character in it, is no real
            // value and counts as empty.
            if (s == QLatin1StringView("__properties_version1.0") || s.startsWith(QChar(0)) || s.contains(QChar(0)))
                s.clear();
            value = s.trimmed();
        }
    }
    if ((Macro == cfNotes || Macro == cfNotesTxt) && value.toString().isEmpty()) {
        // Notes without a plain property come from the message bodies. ReadBodies only adds
        // formats that are missing, so the body is cleared first; what the load had put there is
        // replaced.
        FOwner.FBody.Clear();
        FOwner.ReadBodies();
        const TOutlookMessageBody& b = FOwner.FBody;
        // HTML is preferred, then RTF, then text. cfNotesTxt gets plain text and cfNotes HTML,
        // except that a body with only plain text is returned unchanged for both.
        if (b.Format & tdfHTML)
            value = Macro == cfNotesTxt ? HTMLToText(b.HTML).trimmed() : b.HTML;
        else if (b.Format & tdfRTF)
            value = Macro == cfNotesTxt ? RtfToText(b.RTF) : RtfToHTML(b.RTF);
        else if (b.Format & tdfPlainText)
            value = b.Text;
    }
    return value;
}

QByteArray TOutlookContact::ContactPicture() const
{
    const TMSGPropertyCollection& p = FOwner.FMsg.Properties();
    for (int i = 0; i < p.GetAttachmentCount(); ++i) {
        // The picture is known only by its attachment name. The first match ends the search, even
        // when it has no data and the answer is empty.
        if (p.GetAttachmentFileName(i).compare(QLatin1StringView("ContactPicture.jpg"), Qt::CaseInsensitive) != 0)
            continue;
        const TMSGProperty* data = p.GetAttachment(i)->SubProperties()->GetPropertyByTag(PR_ATTACH_DATA_OBJ, true);
        return data ? data->Data() : QByteArray();
    }
    return {};
}
