#include "Platform/Mime/MimeBuilder.h"

#include "Platform/Mime/MimeLibrary.h"
#include "Platform/Mime/MimeTypes.h"

#include <QFileDevice>
#include <QIODevice>
#include <QRegularExpression>

#include <gmime/gmime.h>
#include <unistd.h>

namespace {

// Owns one reference of a GObject.
template <typename T>
struct GRef {
    T* p = nullptr;
    GRef() = default;
    explicit GRef(T* o) : p(o) {}
    ~GRef() { if (p) g_object_unref(p); }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& o) noexcept : p(o.p) { o.p = nullptr; }
    T* get() const { return p; }
};

QByteArray Utf8(const QString& s)
{
    return s.toUtf8();
}

GMimeAddressType AddressType(TMimeAddressKind Kind)
{
    switch (Kind) {
    case TMimeAddressKind::From: return GMIME_ADDRESS_TYPE_FROM;
    case TMimeAddressKind::To: return GMIME_ADDRESS_TYPE_TO;
    case TMimeAddressKind::Cc: return GMIME_ADDRESS_TYPE_CC;
    case TMimeAddressKind::Bcc: return GMIME_ADDRESS_TYPE_BCC;
    }
    return GMIME_ADDRESS_TYPE_TO;
}

GMimeParserOptions* LooseOptions()
{
    static GMimeParserOptions* Options = [] {
        GMimeParserOptions* O = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(O, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(O, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(O, GMIME_RFC_COMPLIANCE_LOOSE);
        return O;
    }();
    return Options;
}

GMimeFormatOptions* CrLfOptions()
{
    static GMimeFormatOptions* Options = [] {
        GMimeFormatOptions* O = g_mime_format_options_new();
        g_mime_format_options_set_newline_format(O, GMIME_NEWLINE_FORMAT_DOS);
        return O;
    }();
    return Options;
}

// A header of the source that describes its structure, or one that the
// builder writes itself.
bool IsOwnHeader(const QByteArray& Name)
{
    const QByteArray N = Name.toLower();
    return N.startsWith("content-") || N == "mime-version" || N == "subject" || N == "from" || N == "to"
           || N == "cc" || N == "bcc" || N == "date";
}

// A stream over the attachment's bytes; the file of a spilled attachment is
// read through its own descriptor from the start.
GMimeStream* ContentStream(const TMimeBuilder::TAttachment& A)
{
    if (A.File) {
        if (auto* F = dynamic_cast<QFileDevice*>(A.File.get()); F && F->handle() >= 0) {
            F->flush();
            const int fd = ::dup(F->handle());
            if (fd >= 0) {
                GMimeStream* S = g_mime_stream_fs_new(fd);
                g_mime_stream_fs_set_owner(GMIME_STREAM_FS(S), TRUE);
                g_mime_stream_seek(S, 0, GMIME_STREAM_SEEK_SET);
                return S;
            }
        }
        A.File->seek(0);
        const QByteArray B = A.File->readAll();
        return g_mime_stream_mem_new_with_buffer(B.constData(), size_t(B.size()));
    }
    return g_mime_stream_mem_new_with_buffer(A.Bytes.constData(), size_t(A.Bytes.size()));
}

} // namespace

struct TMimeBuilder::Impl {
    QList<QPair<QByteArray, QString>> Carried;
    QString Subject;
    bool HasSubject = false;
    QList<QPair<TMimeAddressKind, QString>> Addresses;
    QDateTime Date;
    QString Text;
    QString Html;
    std::vector<TAttachment> Attachments;

    GMimeMessage* Build() const;
    GMimeObject* BuildBody(std::vector<GMimeObject*>& Related) const;
    GMimeObject* BuildAttachment(const TAttachment& A, bool Inline) const;
};

TMimeBuilder::TMimeBuilder()
    : d(std::make_unique<Impl>())
{
    MimeLibrary::Init();
}

TMimeBuilder::~TMimeBuilder() = default;

void TMimeBuilder::CarryHeaders(const QString& RawHeaders)
{
    if (RawHeaders.trimmed().isEmpty()) return;
    // The header block is parsed as a message of its own: folding, encoded
    // words and repeated names are read the way the parser reads mail.
    QByteArray Block = Utf8(RawHeaders);
    while (Block.endsWith('\n') || Block.endsWith('\r')) Block.chop(1);
    Block += "\r\n\r\n";
    GRef<GMimeStream> S(g_mime_stream_mem_new_with_buffer(Block.constData(), size_t(Block.size())));
    GRef<GMimeParser> P(g_mime_parser_new_with_stream(S.get()));
    GRef<GMimeMessage> M(g_mime_parser_construct_message(P.get(), LooseOptions()));
    if (!M.get()) return;
    GMimeHeaderList* H = g_mime_object_get_header_list(GMIME_OBJECT(M.get()));
    const int N = g_mime_header_list_get_count(H);
    for (int i = 0; i < N; ++i) {
        GMimeHeader* Header = g_mime_header_list_get_header_at(H, i);
        const QByteArray Name = g_mime_header_get_name(Header);
        if (Name.isEmpty() || IsOwnHeader(Name)) continue;
        d->Carried.append({Name, QString::fromUtf8(g_mime_header_get_value(Header))});
    }
}

void TMimeBuilder::SetSubject(const QString& Subject)
{
    d->Subject = Subject;
    d->HasSubject = true;
}

void TMimeBuilder::AddAddresses(TMimeAddressKind Kind, const QString& Text)
{
    if (!Text.trimmed().isEmpty()) d->Addresses.append({Kind, Text});
}

void TMimeBuilder::SetDate(const QDateTime& Date)
{
    d->Date = Date;
}

void TMimeBuilder::SetBodies(const QString& Text, const QString& Html)
{
    d->Text = Text;
    d->Html = Html;
}

void TMimeBuilder::AddAttachment(TAttachment Attachment)
{
    d->Attachments.push_back(std::move(Attachment));
}

GMimeObject* TMimeBuilder::Impl::BuildAttachment(const TAttachment& A, bool Inline) const
{
    const QByteArray Name = Utf8(A.FileName);
    if (A.Message) {
        GRef<GMimeMessage> Inner(A.Message->d->Build());
        GMimeMessagePart* Part = g_mime_message_part_new_with_message("rfc822", Inner.get());
        GMimeObject* O = GMIME_OBJECT(Part);
        g_mime_object_set_disposition(O, "attachment");
        if (!Name.isEmpty()) {
            g_mime_object_set_content_disposition_parameter(O, "filename", Name.constData());
            g_mime_object_set_content_type_parameter(O, "name", Name.constData());
        }
        return O;
    }
    QString Type = A.ContentType.trimmed().toLower();
    if (!QRegularExpression(QStringLiteral("^[a-z0-9!#$&^_.+-]+/[a-z0-9!#$&^_.+-]+$")).match(Type).hasMatch())
        Type = QStringLiteral("application/octet-stream");
    const qsizetype Slash = Type.indexOf(QLatin1Char('/'));
    GMimePart* Part = g_mime_part_new_with_type(Utf8(Type.left(Slash)).constData(), Utf8(Type.mid(Slash + 1)).constData());
    GRef<GMimeStream> S(ContentStream(A));
    GRef<GMimeDataWrapper> W(g_mime_data_wrapper_new_with_stream(S.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(Part, W.get());
    g_mime_part_set_content_encoding(Part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(Part), Inline ? "inline" : "attachment");
    if (!Name.isEmpty()) g_mime_part_set_filename(Part, Name.constData());
    if (!A.ContentID.isEmpty()) g_mime_part_set_content_id(Part, Utf8(A.ContentID).constData());
    if (!A.ContentLocation.isEmpty()) g_mime_part_set_content_location(Part, Utf8(A.ContentLocation).constData());
    return GMIME_OBJECT(Part);
}

namespace {

GMimeObject* TextPart(const char* Subtype, const QString& Text)
{
    GMimeTextPart* P = g_mime_text_part_new_with_subtype(Subtype);
    g_mime_text_part_set_text(P, Utf8(Text).constData());
    g_mime_text_part_set_charset(P, "utf-8");
    g_mime_part_set_content_encoding(GMIME_PART(P), GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(P);
}

GMimeObject* Multipart(const char* Subtype, const std::vector<GMimeObject*>& Parts)
{
    GMimeMultipart* M = g_mime_multipart_new_with_subtype(Subtype);
    for (GMimeObject* P : Parts) {
        g_mime_multipart_add(M, P);
        g_object_unref(P);
    }
    return GMIME_OBJECT(M);
}

} // namespace

GMimeMessage* TMimeBuilder::Impl::Build() const
{
    GMimeMessage* M = g_mime_message_new(FALSE);
    GMimeObject* O = GMIME_OBJECT(M);
    for (const auto& [Kind, Text] : Addresses) {
        InternetAddressList* L = internet_address_list_parse(LooseOptions(), Utf8(Text).constData());
        if (L) {
            internet_address_list_append(g_mime_message_get_addresses(M, AddressType(Kind)), L);
            g_object_unref(L);
        }
    }
    if (HasSubject) g_mime_message_set_subject(M, Utf8(Subject).constData(), "utf-8");
    if (Date.isValid())
        g_mime_object_set_header(O, "Date", Date.toString(Qt::RFC2822Date).toLatin1().constData(), nullptr);
    for (const auto& [Name, Value] : Carried) g_mime_object_append_header(O, Name.constData(), Utf8(Value).constData(), "utf-8");
    g_mime_object_set_header(O, "MIME-Version", "1.0", nullptr);

    // Attachments that the HTML shows by "cid:" go beside it; the rest after the body.
    std::vector<GMimeObject*> Related;
    std::vector<GMimeObject*> Mixed;
    for (const TAttachment& A : Attachments) {
        const bool Inline = !A.Message && !Html.isEmpty() && !A.ContentID.isEmpty()
                            && Html.contains(QStringLiteral("cid:") + A.ContentID, Qt::CaseInsensitive);
        (Inline ? Related : Mixed).push_back(BuildAttachment(A, Inline));
    }
    std::vector<GMimeObject*> Bodies;
    if (!Text.isEmpty() || Html.isEmpty()) Bodies.push_back(TextPart("plain", Text));
    if (!Html.isEmpty()) Bodies.push_back(TextPart("html", Html));
    GMimeObject* Body = Bodies.size() == 1 ? Bodies.front() : Multipart("alternative", Bodies);
    if (!Related.empty()) {
        Related.insert(Related.begin(), Body);
        Body = Multipart("related", Related);
        g_mime_object_set_content_type_parameter(Body, "type", Bodies.size() == 1 ? "text/html" : "multipart/alternative");
    }
    if (!Mixed.empty()) {
        Mixed.insert(Mixed.begin(), Body);
        Body = Multipart("mixed", Mixed);
    }
    g_mime_message_set_mime_part(M, Body);
    g_object_unref(Body);
    return M;
}

void TMimeBuilder::Write(QIODevice& Target) const
{
    GRef<GMimeMessage> M(d->Build());
    if (auto* F = dynamic_cast<QFileDevice*>(&Target); F && F->handle() >= 0 && F->flush()) {
        // Straight into the file: a message with large attachments is never
        // held in memory as a whole.
        const int fd = ::dup(F->handle());
        if (fd < 0) throw EMimeError(QStringLiteral("Can not write message: ") + F->fileName());
        GRef<GMimeStream> S(g_mime_stream_fs_new(fd));
        g_mime_stream_fs_set_owner(GMIME_STREAM_FS(S.get()), TRUE);
        g_mime_stream_seek(S.get(), F->pos(), GMIME_STREAM_SEEK_SET);
        const ssize_t n = g_mime_object_write_to_stream(GMIME_OBJECT(M.get()), CrLfOptions(), S.get());
        if (n < 0 || g_mime_stream_flush(S.get()) != 0)
            throw EMimeError(QStringLiteral("Can not write message: ") + F->fileName());
        F->seek(F->pos() + n);
        return;
    }
    const QByteArray B = ToBytes();
    if (Target.write(B) != B.size()) throw EMimeError(QStringLiteral("Can not write message: ") + Target.errorString());
}

QByteArray TMimeBuilder::ToBytes() const
{
    GRef<GMimeMessage> M(d->Build());
    GRef<GMimeStream> S(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(M.get()), CrLfOptions(), S.get());
    GByteArray* A = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(S.get()));
    return QByteArray(reinterpret_cast<const char*>(A->data), qsizetype(A->len));
}
