/*
 * Parses mail with GMime into a flat list of parts and answers queries from it. Parse builds the
 * GMime tree, copies the address lists out of it and walks it, so that each leaf yields a
 * TMimePart and a borrowed GMimeObject pointer at the same index. That index is the part's Handle,
 * by which WriteContent finds its way back to the tree; Content and Text build on WriteContent.
 * The reference held in Impl keeps the borrowed pointers valid, so a part belongs to the message
 * that produced it.
 */
#include "Platform/Mime/MimeMessage.h"

#include "Platform/Mime/MimeCharset.h"
#include "Platform/Mime/MimeLibrary.h"

#include <QBuffer>
#include <QIODevice>

#include <gmime/gmime.h>

#include <vector>

namespace {

// Owns one GObject reference and drops it on destruction. It moves but does not copy, since two
// holders of one pointer would release it twice. Assigning p directly is fine while it is null and
// takes over the caller's reference.
template <typename T>
struct GObjectRef {
    T* p = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* o) : p(o) {}
    ~GObjectRef() { if (p) g_object_unref(p); }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& o) noexcept : p(o.p) { o.p = nullptr; }
};

// A null from GMime becomes a null QString, so absent headers and names read as empty without a
// check at each call.
QString FromUtf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QString DecodeRawBytes(const QByteArray& raw)
{
    return MimeCharset::Decode(raw, QByteArray());
}

// GMime tries these in order on undeclared 8-bit header text; a null pointer ends the list. UTF-8
// has to come first: it rejects most text in other charsets, while windows-1252 accepts nearly any
// bytes and would hide real UTF-8.
const char* const kFallbackCharsets[] = {"UTF-8", "windows-1252", nullptr};

// Codes not listed get the generic text, so the result is never null.
const char* WarningText(GMimeParserWarning code)
{
    switch (code) {
    case GMIME_WARN_DUPLICATED_HEADER: return "duplicated header";
    case GMIME_WARN_DUPLICATED_PARAMETER: return "duplicated parameter";
    case GMIME_WARN_UNENCODED_8BIT_HEADER: return "unencoded 8-bit header";
    case GMIME_WARN_INVALID_CONTENT_TYPE: return "invalid content type";
    case GMIME_WARN_INVALID_RFC2047_HEADER_VALUE: return "invalid encoded header value";
    case GMIME_WARN_MALFORMED_MULTIPART: return "malformed multipart";
    case GMIME_WARN_TRUNCATED_MESSAGE: return "truncated message";
    case GMIME_WARN_MALFORMED_MESSAGE: return "malformed message";
    case GMIME_CRIT_INVALID_HEADER_NAME: return "invalid header name";
    case GMIME_CRIT_CONFLICTING_HEADER: return "conflicting header";
    case GMIME_CRIT_CONFLICTING_PARAMETER: return "conflicting parameter";
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY: return "multipart without boundary";
    case GMIME_WARN_INVALID_PARAMETER: return "invalid parameter";
    case GMIME_WARN_INVALID_ADDRESS_LIST: return "invalid address list";
    case GMIME_CRIT_NESTING_OVERFLOW: return "nesting too deep";
    case GMIME_WARN_PART_WITHOUT_CONTENT: return "part without content";
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT: return "part without headers or content";
    }
    return "parser warning";
}

// The callback GMime runs for each problem; user is the QStringList given to ParserOptions. Offset
// 120 with the item "Subject" might read "duplicated header at offset 120: Subject".
void CollectWarning(gint64 offset, GMimeParserWarning code, const gchar* item, gpointer user)
{
    auto* list = static_cast<QStringList*>(user);
    // Badly damaged mail could raise warnings without end, so the list stops at 100 entries and
    // later ones are dropped.
    if (list->size() >= 100) return;
    QString text = QString::fromLatin1(WarningText(code));
    if (offset >= 0) text += QStringLiteral(" at offset %1").arg(offset);
    // The item is text from the mail and may be long; 80 characters are enough to recognise it.
    if (item) text += QStringLiteral(": ") + QString::fromUtf8(item).left(80);
    list->append(text);
}

// Lenient parser options, freed with this object. The warnings list may be null; otherwise it must
// outlive the object, because the callback writes into it.
struct ParserOptions {
    GMimeParserOptions* p;
    explicit ParserOptions(QStringList* warnings)
    {
        // Has to come before the other GMime calls: Parse and ParseAddresses both rely on this
        // constructor to start the library.
        MimeLibrary::Init();
        p = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(p, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(p, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(p, GMIME_RFC_COMPLIANCE_LOOSE);
        // Lets a bare local name such as "root" count as a mailbox, which is why an Address may
        // lack a domain.
        g_mime_parser_options_set_allow_addresses_without_domain(p, TRUE);
        g_mime_parser_options_set_fallback_charsets(p, const_cast<const char**>(kFallbackCharsets));
        if (warnings) g_mime_parser_options_set_warning_callback(p, CollectWarning, warnings);
    }
    ~ParserOptions() { g_mime_parser_options_free(p); }
};

// Flattens an address list into out, keeping its order. A group's name is dropped and its members
// take its place, so "Team: a@b, c@d;" adds two entries. Groups nested more than eight levels deep
// are skipped.
void AppendAddresses(InternetAddressList* list, QList<TMimeAddress>& out, int depth = 0)
{
    if (!list || depth > 8) return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            AppendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out, depth + 1);
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(ia)) continue;
        TMimeAddress a;
        a.Name = FromUtf8(internet_address_get_name(ia)).trimmed();
        a.Address = FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia))).trimmed();
        // FALSE asks for readable text rather than encoded words. GMime allocates the string, so
        // it is released with g_free once copied.
        char* full = internet_address_to_string(ia, nullptr, FALSE);
        a.Full = FromUtf8(full);
        g_free(full);
        out.append(a);
    }
}

} // namespace

// The state behind a message. AddLeaf extends Parts and Objects together, so entry i of both
// describes the same leaf and its Handle is i.
struct TMimeMessage::Impl {
    GObjectRef<GMimeMessage> Message;
    // The raw bytes up to the end of the headers; empty when the parser reports no usable end.
    QByteArray HeaderBlock;
    QByteArray DefaultCharset;
    bool SourceWasUtf16 = false;
    // Indexed by TMimeAddressKind, so the order is From, To, Cc, Bcc.
    QList<TMimeAddress> Lists[4];
    QList<TMimePart> Parts;
    std::vector<GMimeObject*> Objects; // borrowed from Message, by handle
    // Positions of the two bodies in Parts, -1 while none is found. Pointers would not do here,
    // since appending to Parts can move its elements.
    int TextIndex = -1;
    int HtmlIndex = -1;
    QStringList Warnings;

    void Walk(GMimeObject* obj, int depth);
    void AddLeaf(GMimeObject* obj);
};

// Goes through multiparts depth first, so leaves arrive in message order. An attached message is
// not entered but becomes one leaf. A multipart at depth 64 is also added as a leaf, which bounds
// the recursion; WriteContent writes nothing for it.
void TMimeMessage::Impl::Walk(GMimeObject* obj, int depth)
{
    if (!obj) return;
    if (GMIME_IS_MULTIPART(obj) && depth < 64) {
        GMimeMultipart* mp = GMIME_MULTIPART(obj);
        const int n = g_mime_multipart_get_count(mp);
        for (int i = 0; i < n; ++i) Walk(g_mime_multipart_get_part(mp, i), depth + 1);
        return;
    }
    AddLeaf(obj);
}

// Copies what callers need to know about one leaf into a TMimePart, then files the object under
// the matching handle and decides whether the leaf is a body.
void TMimeMessage::Impl::AddLeaf(GMimeObject* obj)
{
    TMimePart part;
    if (GMimeContentType* ct = g_mime_object_get_content_type(obj)) {
        char* mt = g_mime_content_type_get_mime_type(ct);
        // Lower case lets the body checks further down compare exactly.
        part.ContentType = FromUtf8(mt).toLower();
        g_free(mt);
        // An absent parameter is null and gives an empty array, which makes Text fall back to the
        // default charset.
        part.Charset = QByteArray(g_mime_content_type_get_parameter(ct, "charset")).trimmed();
    }
    // Plain text is the MIME default, so a leaf without a type can still become the text body.
    if (part.ContentType.isEmpty()) part.ContentType = QStringLiteral("text/plain");
    if (GMimeContentDisposition* cd = g_mime_object_get_content_disposition(obj))
        part.Disposition = FromUtf8(g_mime_content_disposition_get_disposition(cd)).trimmed().toLower();
    if (GMIME_IS_PART(obj)) {
        part.FileName = FromUtf8(g_mime_part_get_filename(GMIME_PART(obj)));
        const GMimeContentEncoding enc = g_mime_part_get_content_encoding(GMIME_PART(obj));
        const QByteArray cs = part.Charset.toLower();
        // Content sent literally was converted to UTF-8 along with the file, so a declared
        // "utf-16le" no longer fits its bytes. Base64 and quoted-printable content still decodes
        // to the UTF-16 bytes and keeps its charset.
        if (SourceWasUtf16 && enc != GMIME_CONTENT_ENCODING_BASE64 && enc != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
            (cs.startsWith("utf-16") || cs.startsWith("ucs-2") || cs == "unicode"))
            part.Charset = "UTF-8";
        if (GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(obj)))
            if (GMimeStream* s = g_mime_data_wrapper_get_stream(w)) {
                // The stream holds the content before decoding, so base64 counts about a third
                // more than the decoded bytes. A negative length means unknown and is stored as 0.
                const gint64 len = g_mime_stream_length(s);
                part.EncodedSize = len > 0 ? len : 0;
            }
    } else if (GMimeContentDisposition* cd = g_mime_object_get_content_disposition(obj)) {
        part.FileName = FromUtf8(g_mime_content_disposition_get_parameter(cd, "filename"));
    }
    // A name given only in Content-Type counts too, and like any file name it keeps the leaf from
    // becoming a body.
    if (part.FileName.isEmpty())
        if (GMimeContentType* ct = g_mime_object_get_content_type(obj))
            part.FileName = FromUtf8(g_mime_content_type_get_parameter(ct, "name"));
    part.ContentID = FromUtf8(g_mime_object_get_content_id(obj));
    if (GMimeHeaderList* hl = g_mime_object_get_header_list(obj)) {
        const int n = g_mime_header_list_get_count(hl);
        for (int i = 0; i < n; ++i) {
            GMimeHeader* h = g_mime_header_list_get_header_at(hl, i);
            part.Headers.append({FromUtf8(g_mime_header_get_name(h)), FromUtf8(g_mime_header_get_value(h))});
        }
        part.ContentLocation = FromUtf8(g_mime_header_list_get_header(hl, "Content-Location")
                                            ? g_mime_header_get_value(g_mime_header_list_get_header(hl, "Content-Location"))
                                            : nullptr).trimmed();
    }
    // An attached message has no content stream to measure, so it is written to a null stream,
    // which keeps no data but counts the bytes.
    if (GMIME_IS_MESSAGE_PART(obj) && part.EncodedSize == 0) {
        GMimeStream* null = g_mime_stream_null_new();
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj)))
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, null);
        part.EncodedSize = static_cast<qint64>(GMIME_STREAM_NULL(null)->written);
        g_object_unref(null);
    }

    // The first plain and the first HTML text that is not an attachment are
    // the message's bodies; every other leaf is an attachment part.
    const bool bodyCandidate = GMIME_IS_PART(obj) && part.Disposition != QLatin1String("attachment") &&
                               part.FileName.isEmpty();
    // Taken before the push, so the handle is the index the object is about to get.
    part.Handle = static_cast<int>(Objects.size());
    Objects.push_back(obj);
    // Only the first match becomes a body: a second plain text keeps IsAttachment true.
    // Parts.size() is read before the append below and is therefore this part's own index.
    if (bodyCandidate && part.ContentType == QLatin1String("text/plain") && TextIndex < 0) {
        part.IsAttachment = false;
        TextIndex = Parts.size();
    } else if (bodyCandidate && part.ContentType == QLatin1String("text/html") && HtmlIndex < 0) {
        part.IsAttachment = false;
        HtmlIndex = Parts.size();
    }
    Parts.append(part);
}

TMimeMessage::TMimeMessage() : d(std::make_unique<Impl>()) {}
TMimeMessage::~TMimeMessage() = default;

std::unique_ptr<TMimeMessage> TMimeMessage::Parse(const QByteArray& source, const QByteArray& defaultCharset,
                                                 bool sourceWasUtf16)
{
    std::unique_ptr<TMimeMessage> msg(new TMimeMessage());
    Impl& d = *msg->d;
    d.DefaultCharset = defaultCharset;
    d.SourceWasUtf16 = sourceWasUtf16;

    // Declared after msg and so destroyed before it, which keeps the warnings list alive for as
    // long as the callback may use it.
    ParserOptions options(&d.Warnings);
    GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(source.constData(), static_cast<size_t>(source.size())));
    GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    d.Message.p = g_mime_parser_construct_message(parser.p, options.p);
    if (!d.Message.p)
        throw EMimeError(QStringLiteral("The data holds no mail message"));

    // Content headers may sit on the top part rather than on the message.
    int headerCount = 0;
    if (GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(d.Message.p)))
        headerCount += g_mime_header_list_get_count(headers);
    if (GMimeObject* top = g_mime_message_get_mime_part(d.Message.p))
        if (GMimeHeaderList* headers = g_mime_object_get_header_list(top))
            headerCount += g_mime_header_list_get_count(headers);
    // A message object alone does not prove that the bytes were mail, so at least one header is
    // required on the message or its top part.
    if (headerCount == 0)
        throw EMimeError(QStringLiteral("The data holds no mail message headers"));

    // An end outside the source leaves the block empty. When the headers of a 5000-byte mail end
    // at 812, its first 812 bytes are kept.
    const gint64 end = g_mime_parser_get_headers_end(parser.p);
    d.HeaderBlock = source.left(end > 0 && end <= source.size() ? static_cast<qsizetype>(end) : 0);

    // The order must match TMimeAddressKind, because the position here becomes the index into
    // Lists.
    const GMimeAddressType kinds[] = {GMIME_ADDRESS_TYPE_FROM, GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC,
                                      GMIME_ADDRESS_TYPE_BCC};
    for (int i = 0; i < 4; ++i) AppendAddresses(g_mime_message_get_addresses(d.Message.p, kinds[i]), d.Lists[i]);

    d.Walk(g_mime_message_get_mime_part(d.Message.p), 0);
    return msg;
}

// Still holds a real GMimeMessage, because Subject and Header read through it without checking for
// null.
std::unique_ptr<TMimeMessage> TMimeMessage::Empty()
{
    MimeLibrary::Init();
    std::unique_ptr<TMimeMessage> msg(new TMimeMessage());
    msg->d->Message.p = g_mime_message_new(FALSE);
    return msg;
}

QString TMimeMessage::Subject() const
{
    return FromUtf8(g_mime_message_get_subject(d->Message.p));
}

QString TMimeMessage::Header(const QByteArray& name) const
{
    return FromUtf8(g_mime_object_get_header(GMIME_OBJECT(d->Message.p), name.constData()));
}

QString TMimeMessage::DateText() const
{
    const QString date = Header("Date").trimmed();
    if (!date.isEmpty()) return date;
    const QString received = Header("Received");
    // The date follows the last semicolon; earlier ones may sit inside a comment, as in "from a
    // (b; c) by d; Mon, 1 Jan 2001".
    const int semi = received.lastIndexOf(u';');
    return semi >= 0 ? received.mid(semi + 1).trimmed() : QString();
}

QString TMimeMessage::HeaderText() const
{
    return DecodeRawBytes(d->HeaderBlock);
}

QStringList TMimeMessage::RawHeaderLines() const
{
    // Trailing blank lines, such as the one that closes the headers, are dropped. A folded header
    // stays spread over several entries.
    QStringList lines = MimeSplitLines(HeaderText());
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Hands out the stored list itself, so callers can edit it. The GMime message does not follow such
// edits: Header and HeaderText keep giving the parsed values.
QList<TMimeAddress>& TMimeMessage::Addresses(TMimeAddressKind kind)
{
    return d->Lists[static_cast<int>(kind)];
}

const QList<TMimeAddress>& TMimeMessage::Addresses(TMimeAddressKind kind) const
{
    return d->Lists[static_cast<int>(kind)];
}

QList<TMimeAddress> TMimeMessage::ParseAddresses(const QString& text)
{
    ParserOptions options(nullptr);
    QList<TMimeAddress> out;
    // A null list leaves the result empty. Otherwise the list belongs to this function, which
    // releases it after copying the entries.
    InternetAddressList* list = internet_address_list_parse(options.p, text.toUtf8().constData());
    if (list) {
        AppendAddresses(list, out);
        g_object_unref(list);
    }
    return out;
}

const QList<TMimePart>& TMimeMessage::Parts() const { return d->Parts; }

// The pointer leads into Parts and is valid only as long as the message.
const TMimePart* TMimeMessage::TextPart() const
{
    return d->TextIndex >= 0 ? &d->Parts.at(d->TextIndex) : nullptr;
}

const TMimePart* TMimeMessage::HtmlPart() const
{
    return d->HtmlIndex >= 0 ? &d->Parts.at(d->HtmlIndex) : nullptr;
}

// Sends the decoded bytes in pieces of up to 64 KiB. An unknown handle, missing content or a leaf
// that is neither a part nor a message writes nothing and raises nothing, while a short write to
// the target throws.
void TMimeMessage::WriteContent(const TMimePart& part, QIODevice& target) const
{
    if (part.Handle < 0 || part.Handle >= static_cast<int>(d->Objects.size())) return;
    GMimeObject* obj = d->Objects[static_cast<size_t>(part.Handle)];
    GObjectRef<GMimeStream> source;
    if (GMIME_IS_PART(obj)) {
        GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(obj));
        if (!w || !g_mime_data_wrapper_get_stream(w)) return;
        GMimeStream* raw = g_mime_data_wrapper_get_stream(w);
        // The content stream stays in the tree between calls, so it must be rewound; a second read
        // of the same part would otherwise start where the first one stopped.
        g_mime_stream_reset(raw);
        source.p = g_mime_stream_filter_new(raw);
        const GMimeContentEncoding enc = g_mime_data_wrapper_get_encoding(w);
        // Other encodings, such as 7bit, 8bit and binary, need no decoding and pass through as
        // they are.
        if (enc == GMIME_CONTENT_ENCODING_BASE64 || enc == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
            enc == GMIME_CONTENT_ENCODING_UUENCODE) {
            GMimeFilter* f = g_mime_filter_basic_new(enc, FALSE);
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(source.p), f);
            // The filter stream keeps its own reference, so this one is given up.
            g_object_unref(f);
        }
    } else if (GMIME_IS_MESSAGE_PART(obj)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
        if (!inner) return;
        // An attached message is serialised whole into memory, then rewound so that the loop below
        // reads it from its first byte.
        source.p = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, source.p);
        g_mime_stream_reset(source.p);
    } else {
        return;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = g_mime_stream_read(source.p, buf, sizeof buf);
        // Zero marks the end and a negative value a failed read; either ends the copy.
        if (n <= 0) break;
        if (target.write(buf, n) != n) throw EMimeError(QStringLiteral("Can not write attachment content"));
    }
}

QByteArray TMimeMessage::Content(const TMimePart& part) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteContent(part, buffer);
    return bytes;
}

QString TMimeMessage::Text(const TMimePart& part) const
{
    return MimeCharset::Decode(Content(part), part.Charset.isEmpty() ? d->DefaultCharset : part.Charset);
}

const QStringList& TMimeMessage::Warnings() const { return d->Warnings; }

// A line end closes a line rather than opening one: "a\r\n\r\nb" gives "a", "" and "b", while
// "a\n" gives just "a".
QStringList MimeSplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // CR LF is one line end; without this skip the LF would add an empty line.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}
