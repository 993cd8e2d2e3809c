/*
 * Serves a raw MIME file through the mail message interface. The constructor parses the whole
 * stream at once, while bodies and part contents are decoded on first request and then kept.
 * Attachment lists and attachments hold a shared pointer to the message, so the message must
 * itself be owned by one, as CreateMimeFileMsg arranges. An attachment refers to its entry among
 * the parsed parts, and the handle in that entry leads back to PartContent.
 */
#include "Converter/Mail/MimeMailMsg.h"

#include "Converter/Mail/FileMailMsg.h"
#include "Platform/Mime/MimeMessage.h"

#include <QBuffer>
#include <QFileInfo>

TMimeFileMsg::TMimeFileMsg(const QString& FileName, QIODevice& Stream) : FFileName(FileName)
{
    Stream.seek(0);
    FMime = TMimeMessage::Parse(Stream.readAll());
    // RTF counts as loaded from the start, so Body answers it with an empty string and never
    // reaches the HTML search.
    FBody[mbtRTF].Loaded = true;
    FContents.resize(FMime->Parts().size());
}

TMimeFileMsg::~TMimeFileMsg() = default;

IMailRecipientPtr TMimeFileMsg::Sender() { return std::make_shared<TEmptySender>(); }

QString TMimeFileMsg::Subject() { return QFileInfo(FFileName).completeBaseName(); }

QString TMimeFileMsg::Body(TMailBodyType bType)
{
    auto& body = FBody[bType];
    if (!body.Loaded) {
        // Set before the search, so a message without the wanted type is searched once and answers
        // with an empty string from then on.
        body.Loaded = true;
        const QLatin1String wanted = bType == mbtText ? QLatin1String("text/plain") : QLatin1String("text/html");
        for (const TMimePart& part : FMime->Parts())
            if (part.ContentType.compare(wanted, Qt::CaseInsensitive) == 0) {
                // Read in the system code page, whatever the part declares.
                body.Text = QString::fromUtf8(FMime->Content(part));
                break;
            }
    }
    return body.Text;
}

IMailAttachListPtr TMimeFileMsg::Attaches()
{
    // The parts are chosen once; each list holds the message, which must not
    // hold the list in turn.
    if (!FAttachesFound) {
        FAttachesFound = true;
        const auto& parts = FMime->Parts();
        for (int i = 0; i < parts.size(); ++i)
            if (!parts.at(i).Disposition.isEmpty()) FAttachIndexes.append(i);
    }
    return std::make_shared<TMimeAttachmentList>(shared_from_this(), FAttachIndexes);
}

std::shared_ptr<QIODevice> TMimeFileMsg::PartContent(int Handle)
{
    const auto& parts = FMime->Parts();
    if (Handle < 0 || Handle >= parts.size()) return nullptr;
    if (!FContents[Handle]) {
        auto buffer = std::make_shared<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        FMime->WriteContent(parts.at(Handle), *buffer);
        FContents[Handle] = buffer;
    }
    // Each call for one part returns the same stream, rewound, so two readers of that part share
    // its position.
    FContents[Handle]->seek(0);
    return FContents[Handle];
}

IMailAttachPtr TMimeAttachmentList::GetAttach(int Index)
{
    if (Index < 0 || Index >= FList.size()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    // FList turns a position among the attachments into a part index: with FList {1, 3}, Index 1
    // gives part 3.
    return std::make_shared<TMimeAttachment>(FOwner, FOwner->Mime().Parts().at(FList.at(Index)));
}

QString TMimeAttachment::FileName() { return FInfo.FileName; }
std::shared_ptr<QIODevice> TMimeAttachment::Content() { return FOwner->PartContent(FInfo.Handle); }
QString TMimeAttachment::ContentID() { return FInfo.ContentID; }
QString TMimeAttachment::ContentType() { return FInfo.ContentType; }
QString TMimeAttachment::ContentDisposition() { return FInfo.Disposition; }

IMailMessagePtr CreateMimeFileMsg(const QString& FileName, QIODevice* Stream, bool bAttachNeeded)
{
    Q_UNUSED(bAttachNeeded);
    if (!Stream) throw EInvalidParam(QStringLiteral("No MIME stream"));
    return std::make_shared<TMimeFileMsg>(FileName, *Stream);
}

void RegisterMimeMailMsg()
{
    TFileMailMsgRequest::RegisterProvider(QStringLiteral("mime;smime;p7m"), CreateMimeFileMsg);
}
