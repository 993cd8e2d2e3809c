/*
 * Reads a mail file or stream at its first use and wraps the result in the mail interfaces. Read
 * picks one of three routes: ReadMsg for compound files, the MIME parser, or a provider looked up
 * in a registry by extension. The first two fill FMsg, which Handed wraps in a message object that
 * holds the request; a provider's message goes to FOtherMsg and is handed out as it is. Contacts
 * also get an empty FMsg, so they travel the same way. Providers must be registered before a file
 * that needs them is read.
 */
#include "Converter/Mail/FileMailMsg.h"

#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/OutlookMsg2.h"
#include "Converter/Mail/VcfContact.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The length 8 is passed wherever this is used, since the array also holds the literal's closing
// zero.
const char kCompoundSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool HasCompoundSignature(QIODevice& device)
{
    // Peeking leaves the position alone, so whichever reader is chosen still starts at the first
    // byte. Input shorter than 8 bytes compares unequal.
    return device.peek(8) == QByteArray(kCompoundSignature, 8);
}

QString ExtensionOf(const QString& fileName)
{
    // The dot must come after the last slash: "box/a.eml" gives ".eml", but "box.d/readme" gives
    // nothing. With neither present both are -1, and the result is empty too.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return dot > slash ? fileName.mid(dot) : QString();
}

// Each thread reads .msg files with its own reader.
TOutlookMessage& ThreadMsgReader()
{
    // The object is reused by later reads on the same thread, so a request must take what it needs
    // out of it before it returns.
    thread_local TOutlookMessage reader;
    return reader;
}

} // namespace

// ---------------------------------------------------------------------------

void TFileMailExt::RegisterProvider(const QString& Exts, TFileMailProvider Provider)
{
    // Runs of separators count as one and blanks are not trimmed: "ics;,ifb" gives ".ics" and
    // ".ifb", but "ics; ifb" would register ". ifb".
    static const QRegularExpression separators(QStringLiteral("[;,]+"));
    for (const QString& token : Exts.split(separators, Qt::SkipEmptyParts))
        FExt.Put(u'.' + token, Provider);
}

TFileMailProvider TFileMailExt::Get(const QString& Ext) const
{
    return FExt.Get(Ext);
}

TFileMailExt& FileMailExt()
{
    // Built at the first call, so a provider can register whatever the order of start-up.
    static TFileMailExt registry;
    return registry;
}

// ---------------------------------------------------------------------------

std::shared_ptr<TFileMailMsgRequest> TFileMailMsgRequest::Create(const QString& FileName, bool bAttachNeeded)
{
    // The constructor is private, which rules out make_shared. The request must live in a
    // shared_ptr, because Handed calls shared_from_this.
    std::shared_ptr<TFileMailMsgRequest> r(new TFileMailMsgRequest());
    r->FFileName = FileName;
    r->FAttachNeeded = bAttachNeeded;
    return r;
}

std::shared_ptr<TFileMailMsgRequest> TFileMailMsgRequest::Create(QIODevice* Stream)
{
    std::shared_ptr<TFileMailMsgRequest> r(new TFileMailMsgRequest());
    // The stream is borrowed, not owned. FFileName stays empty, which ReadMsg reports as
    // "(stream)".
    r->FStream = Stream;
    r->FAttachNeeded = true;
    return r;
}

TFileMailMsgRequest::~TFileMailMsgRequest() = default;

void TFileMailMsgRequest::Read()
{
    // Either pointer marks the read as done. When reading throws before one is set, the next call
    // tries again.
    if (FMsg || FOtherMsg) return;

    // A stream has no extension to go by, so whatever lacks the signature is parsed as MIME and no
    // provider is asked.
    if (FStream) {
        if (HasCompoundSignature(*FStream)) {
            ReadMsg(*FStream);
            return;
        }
        FMsg = std::make_unique<TCleverMailMessage>(*FStream, FAttachNeeded);
        return;
    }

    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    // The signature is tested before the extension, so an Outlook file named .eml still reaches
    // ReadMsg, while a .msg without the signature is parsed as MIME below.
    if (HasCompoundSignature(file)) {
        ReadMsg(file);
        return;
    }

    const QString ext = ExtensionOf(FFileName).toLower();
    if (ext == QLatin1String(".eml") || ext == QLatin1String(".msg") || ext == QLatin1String(".emlx") ||
        ext == QLatin1String(".mim")) {
        FMsg = std::make_unique<TCleverMailMessage>(file, FAttachNeeded);
        return;
    }
    if (ext == QLatin1String(".vcf")) {
        // A contact: the message itself has no values.
        FContact = std::make_shared<TVcfContact>(FFileName);
        // FMsg is needed even for a contact: Read takes it as its done mark and Handed
        // dereferences it.
        FMsg = std::make_unique<TCleverMailMessage>(QByteArray(), FAttachNeeded);
        return;
    }
    const TFileMailProvider provider = FileMailExt().Get(ExtensionOf(FFileName));
    if (!provider) throw EInvalidMailFormat(QStringLiteral("Can not determine format of file ") + FFileName);
    // The file closes when Read returns, so a provider has to take all it needs from the device
    // during this call.
    FOtherMsg = provider(FFileName, &file, FAttachNeeded);
}

void TFileMailMsgRequest::ReadMsg(QIODevice& Source)
{
    // A compound file is read as an Outlook message whatever its name; one
    // that does not load is reported, not parsed as text.
    const QByteArray bytes = Source.readAll();
    TOutlookMessage& reader = ThreadMsgReader();
    if (!reader.LoadFromBytes(bytes)) {
        const QString name = FFileName.isEmpty() ? QStringLiteral("(stream)") : FFileName;
        throw EMsgError(QStringLiteral("Can not read the Outlook message %1: %2").arg(name, reader.LastError()));
    }
    if (reader.IsContact()) {
        // The contact answers fields later, when the thread's reader may hold another message, so
        // it gets a reader of its own loaded from the same bytes.
        auto contactReader = std::make_unique<TOutlookMessage>();
        contactReader->LoadFromBytes(bytes);
        FMsg = std::make_unique<TCleverMailMessage>(QByteArray(), true);
        FContact = std::make_shared<TMailOutlookContact>(std::move(contactReader));
        return;
    }
    auto msg = std::make_unique<TCleverMailMessage>(reader.CopyToClever());
    msg->SetRTFBody(reader.Body().RTF);
    FMsg = std::move(msg);
}

// The message read by a request, handed out in its place: it reads through
// to the MIME message and holds the request, so that asking it for another
// interface asks the request.
class TFileMailMessage : public IMailMessage, public IMailMessage4, public IFileMailMsg {
public:
    // Msg belongs to the request, so the reference stays valid just as long as FRequest is held.
    TFileMailMessage(std::shared_ptr<TFileMailMsgRequest> Request, TCleverMailMessage& Msg)
        : FRequest(std::move(Request)), FMsg(Msg)
    {
    }
    IMailRecipientPtr Sender() override { return FMsg.Sender(); }
    QString SenderIP() override { return FMsg.SenderIP(); }
    QString Subject() override { return FMsg.Subject(); }
    IMailRecipientListPtr Recipients(TMailRecipientType rType) override { return FMsg.Recipients(rType); }
    QString Body(TMailBodyType bType) override { return FMsg.Body(bType); }
    TDateTime Date(TMailDateType dType) override { return FMsg.Date(dType); }
    QDateTime DateMoment(TMailDateType dType) override { return FMsg.DateMoment(dType); }
    QString Headers() override { return FMsg.Headers(); }
    IMailAttachListPtr Attaches() override { return FMsg.Attaches(); }
    std::shared_ptr<QStringList> BodyStrings(TMailBodyType bType) override { return FMsg.BodyStrings(bType); }
    bool AttachesLoaded() override { return FRequest->AttachesLoaded(); }

protected:
    std::shared_ptr<TFileMailMsgRequest> FRequest;
    TCleverMailMessage& FMsg;
};

namespace {

// The message of a contact: its values are empty, its fields the contact's.
class TFileMailContactMessage : public TFileMailMessage, public IContact {
public:
    using TFileMailMessage::TFileMailMessage;
    // Handed creates this class only when FContact is set, so Contact() is not null here.
    QVariant GetField(TContactField Index) override { return FRequest->Contact()->GetField(Index); }
};

} // namespace

std::shared_ptr<TFileMailMessage> TFileMailMsgRequest::Handed()
{
    // The message holds the request, so a strong pointer back would keep both alive for good. Once
    // the last holder lets go, the next call wraps the same FMsg again without rereading.
    std::shared_ptr<TFileMailMessage> M = FHanded.lock();
    if (!M) {
        M = FContact ? std::make_shared<TFileMailContactMessage>(shared_from_this(), *FMsg)
                     : std::make_shared<TFileMailMessage>(shared_from_this(), *FMsg);
        FHanded = M;
    }
    return M;
}

IMailMessagePtr TFileMailMsgRequest::Msg()
{
    Read();
    if (FMsg) return Handed();
    return FOtherMsg;
}

std::shared_ptr<IMailMessage4> TFileMailMsgRequest::Msg4()
{
    Read();
    if (FMsg) return Handed();
    return nullptr;
}

void TFileMailMsgRequest::RegisterProvider(const QString& Exts, TFileMailProvider Provider)
{
    FileMailExt().RegisterProvider(Exts, Provider);
}

IMailMessagePtr TFileMailMsgRequest::GetExtMessage(const QString& FileName, QIODevice* Stream)
{
    // Goes by the extension alone: neither the signature nor the built-in formats are tried.
    const TFileMailProvider provider = FileMailExt().Get(ExtensionOf(FileName));
    return provider ? provider(FileName, Stream, true) : nullptr;
}

IMailMessagePtr CreateFileMailFromStream(QIODevice* Stream)
{
    // The request is a temporary here; the returned message keeps it alive.
    return TFileMailMsgRequest::Create(Stream)->Msg();
}

void RegisterFileMailMsg()
{
    FileMailExt();
    SetMailFromStreamReader(CreateFileMailFromStream);
}

// ---------------------------------------------------------------------------

TMailOutlookContact::TMailOutlookContact(std::unique_ptr<TOutlookMessage> Msg)
    : FMsg(std::move(Msg)), FContact(std::make_unique<TOutlookContact>(*FMsg))
{
}

// FContact was built on *FMsg and is declared after it, so it is destroyed first.
TMailOutlookContact::~TMailOutlookContact() = default;

QVariant TMailOutlookContact::GetField(TContactField Index)
{
    if (Index == cfAvatar)
        return FContact->ContactPicture();
    return FContact->Value(Index);
}
