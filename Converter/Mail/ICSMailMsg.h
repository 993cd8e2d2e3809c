#pragma once
// A calendar file read as a container message whose attachments are its
// events, each an .ics file of its own and readable as a meeting.

#include "Converter/Mail/MailIntf.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Converter/Mail/vCalendar.h"

#include <memory>

class QIODevice;

class TICSMailMsg : public IMailMessage, public IFakeMailMessage, public std::enable_shared_from_this<TICSMailMsg> {
public:
    // Loads the calendar from the stream's current position.
    explicit TICSMailMsg(QIODevice& Stream);
    IMailRecipientPtr Sender() override;
    QString SenderIP() override { return {}; }
    QString Subject() override { return {}; }
    IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
    QString Body(TMailBodyType) override { return {}; }
    TDateTime Date(TMailDateType) override { return 0; }
    // The calendar component's version text.
    QString Headers() override;
    IMailAttachListPtr Attaches() override;
    TvCalendar& Calendar() { return FCal; }

private:
    TvCalendar FCal;
};

class TICSAttachmentList : public TCustomMailAttachList {
public:
    explicit TICSAttachmentList(std::shared_ptr<TICSMailMsg> Owner) : FOwner(std::move(Owner)) {}
    IMailAttachPtr GetAttach(int Index) override;
    int Count() override;

private:
    std::shared_ptr<TICSMailMsg> FOwner;
};

class TICSAttachment : public IMailAttach {
public:
    TICSAttachment(std::shared_ptr<TICSMailMsg> Owner, TvEvent* Event) : FOwner(std::move(Owner)), FEvent(Event) {}
    // The event's summary made safe as a file name, with ".ics".
    QString FileName() override;
    // A calendar with this event alone; the same stream at every call.
    std::shared_ptr<QIODevice> Content() override;
    QString ContentID() override { return {}; }
    QString ContentType() override { return QStringLiteral("text/calendar"); }
    QString ContentDisposition() override { return {}; }
    QString ContentLocation() override { return {}; }
    IMailMessagePtr AsMailMessage() override;

private:
    std::shared_ptr<TICSMailMsg> FOwner;
    TvEvent* FEvent;
    std::shared_ptr<QIODevice> FContent;
};

class TICSEventMailMsg : public IMailMessage, public IMeeting {
public:
    TICSEventMailMsg(std::shared_ptr<TICSMailMsg> Owner, TvEvent* Event) : FOwner(std::move(Owner)), FEvent(Event) {}
    TDateTime AppoitmentStart() override { return FEvent->DTStart; }
    TDateTime AppoitmentEnd() override { return FEvent->DTEnd; }
    QString Location() override { return FEvent->Location; }

    IMailRecipientPtr Sender() override;
    QString SenderIP() override { return {}; }
    QString Subject() override { return FEvent->Summary; }
    IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
    QString Body(TMailBodyType bType) override;
    TDateTime Date(TMailDateType) override { return 0; }
    QString Headers() override { return FEvent->UID; }
    IMailAttachListPtr Attaches() override { return nullptr; }

private:
    std::shared_ptr<TICSMailMsg> FOwner;
    TvEvent* FEvent;
};

// The provider of "ics;ical;ifb;icalendar".
IMailMessagePtr CreateICSMailMsg(const QString& FileName, QIODevice* Stream, bool bAttachNeeded);
// Start-up: registers the provider.
void RegisterICSMailMsg();
