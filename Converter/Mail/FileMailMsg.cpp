#include "Converter/Mail/FileMailMsg.h"

#include "Converter/Mail/CleverMailMsg.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const char kCompoundSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool HasCompoundSignature(QIODevice& device)
{
    return device.peek(8) == QByteArray(kCompoundSignature, 8);
}

QString ExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return dot > slash ? fileName.mid(dot) : QString();
}

} // namespace

// ---------------------------------------------------------------------------

void TFileMailExt::RegisterProvider(const QString& Exts, TFileMailProvider Provider)
{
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
    static TFileMailExt registry;
    return registry;
}

// ---------------------------------------------------------------------------

std::shared_ptr<TFileMailMsgRequest> TFileMailMsgRequest::Create(const QString& FileName, bool bAttachNeeded)
{
    std::shared_ptr<TFileMailMsgRequest> r(new TFileMailMsgRequest());
    r->FFileName = FileName;
    r->FAttachNeeded = bAttachNeeded;
    return r;
}

std::shared_ptr<TFileMailMsgRequest> TFileMailMsgRequest::Create(QIODevice* Stream)
{
    std::shared_ptr<TFileMailMsgRequest> r(new TFileMailMsgRequest());
    r->FStream = Stream;
    r->FAttachNeeded = true;
    return r;
}

TFileMailMsgRequest::~TFileMailMsgRequest() = default;

void TFileMailMsgRequest::Read()
{
    if (FMsg || FOtherMsg) return;

    if (FStream) {
        // Compound files are Outlook messages, read by the MSG reader once it
        // is there; until then they are parsed like any other stream.
        Q_UNUSED(HasCompoundSignature(*FStream));
        FMsg = std::make_unique<TCleverMailMessage>(*FStream, FAttachNeeded);
        return;
    }

    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    Q_UNUSED(HasCompoundSignature(file));

    const QString ext = ExtensionOf(FFileName).toLower();
    if (ext == QLatin1String(".eml") || ext == QLatin1String(".msg") || ext == QLatin1String(".emlx") ||
        ext == QLatin1String(".mim")) {
        FMsg = std::make_unique<TCleverMailMessage>(file, FAttachNeeded);
        return;
    }
    const TFileMailProvider provider = FileMailExt().Get(ExtensionOf(FFileName));
    if (!provider) throw EInvalidMailFormat(QStringLiteral("Can not determine format of file ") + FFileName);
    FOtherMsg = provider(FFileName, &file, FAttachNeeded);
}

IMailMessagePtr TFileMailMsgRequest::Msg()
{
    Read();
    if (FMsg) return IMailMessagePtr(shared_from_this(), static_cast<IMailMessage*>(FMsg.get()));
    return FOtherMsg;
}

std::shared_ptr<IMailMessage4> TFileMailMsgRequest::Msg4()
{
    Read();
    if (FMsg) return std::shared_ptr<IMailMessage4>(shared_from_this(), static_cast<IMailMessage4*>(FMsg.get()));
    return nullptr;
}

void TFileMailMsgRequest::RegisterProvider(const QString& Exts, TFileMailProvider Provider)
{
    FileMailExt().RegisterProvider(Exts, Provider);
}

IMailMessagePtr TFileMailMsgRequest::GetExtMessage(const QString& FileName, QIODevice* Stream)
{
    const TFileMailProvider provider = FileMailExt().Get(ExtensionOf(FileName));
    return provider ? provider(FileName, Stream, true) : nullptr;
}

IMailMessagePtr CreateFileMailFromStream(QIODevice* Stream)
{
    return TFileMailMsgRequest::Create(Stream)->Msg();
}

void RegisterFileMailMsg()
{
    FileMailExt();
    SetMailFromStreamReader(CreateFileMailFromStream);
}
