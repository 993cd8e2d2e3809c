/*
 * Presents each event of a loaded calendar as an attachment, and that attachment either as a
 * one-event calendar stream or as a meeting message. Lists, attachments and event messages all
 * share the TICSMailMsg that owns the calendar, because they point straight at its events.
 */
#include "Converter/Mail/ICSMailMsg.h"

#include "Common/xFileUtil.h"
#include "Converter/Mail/FileMailMsg.h"

#include <QBuffer>

TICSMailMsg::TICSMailMsg(QIODevice& Stream)
{
    FCal.LoadFromStream(Stream);
}

IMailRecipientPtr TICSMailMsg::Sender() { return std::make_shared<TEmptySender>(); }
QString TICSMailMsg::Headers() { return FCal.Version(); }

IMailAttachListPtr TICSMailMsg::Attaches()
{
    // Needs the message to be owned by a shared_ptr already, as CreateICSMailMsg arranges.
    return std::make_shared<TICSAttachmentList>(shared_from_this());
}

IMailAttachPtr TICSAttachmentList::GetAttach(int Index)
{
    // A new object at each call, so the stream cached by Content is not shared between two calls
    // for the same index.
    return std::make_shared<TICSAttachment>(FOwner, FOwner->Calendar().vEvents.GetvEvent(Index));
}

int TICSAttachmentList::Count() { return FOwner->Calendar().vEvents.Count(); }

QString TICSAttachment::FileName()
{
    // The summary is outside input: made into one safe name, room left for ".ics".
    return PrepareFileName(FEvent->Summary, {pfnTrim}, 4) + QStringLiteral(".ics");
}

std::shared_ptr<QIODevice> TICSAttachment::Content()
{
    if (!FContent) {
        TvCalendar cal;
        cal.vCalendarVersion = vv1;
        // The event is copied into a temporary calendar, leaving the owner's untouched.
        cal.vEvents.Add()->Assign(*FEvent);
        auto buffer = std::make_shared<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        cal.SaveToStream(*buffer);
        FContent = buffer;
    }
    // Rewinds for each caller; two users of one attachment therefore share a single read position.
    FContent->seek(0);
    return FContent;
}

IMailMessagePtr TICSAttachment::AsMailMessage()
{
    return std::make_shared<TICSEventMailMsg>(FOwner, FEvent);
}

IMailRecipientPtr TICSEventMailMsg::Sender() { return std::make_shared<TEmptySender>(); }

QString TICSEventMailMsg::Body(TMailBodyType bType)
{
    const QString description = FEvent->Description.join(QStringLiteral("\r\n"));
    switch (bType) {
    case mbtText: return FEvent->Summary + QStringLiteral("\r\n") + description;
    // The summary and description go into the HTML as they are, without escaping.
    case mbtHTML: return QStringLiteral("<h1>") + FEvent->Summary + QStringLiteral("</h1>\r\n") + description;
    default: return {};
    }
}

IMailMessagePtr CreateICSMailMsg(const QString& FileName, QIODevice* Stream, bool bAttachNeeded)
{
    Q_UNUSED(FileName);
    Q_UNUSED(bAttachNeeded);
    if (!Stream) throw EInvalidParam(QStringLiteral("No calendar stream"));
    return std::make_shared<TICSMailMsg>(*Stream);
}

void RegisterICSMailMsg()
{
    TFileMailMsgRequest::RegisterProvider(QStringLiteral("ics;ical;ifb;icalendar"), CreateICSMailMsg);
}
