#pragma once
// A message that is a meeting: its appointment's times and place.

#include "Common/DateTime.h"
#include "Common/FormatSettings.h"

#include <QString>

class IMailMessage;

class IMeeting {
public:
    virtual ~IMeeting() = default;
    virtual TDateTime AppoitmentStart() = 0;
    virtual TDateTime AppoitmentEnd() = 0;
    virtual QString Location() = 0;
    // The moments of the start and the end (see IMailMessage::DateMoment).
    virtual QDateTime StartMoment() { return DateTimeUtil::MomentOf(AppoitmentStart()); }
    virtual QDateTime EndMoment() { return DateTimeUtil::MomentOf(AppoitmentEnd()); }
};

// "Start - End" as a message header shows it: the start as date and time
// (nothing when it is 0); the end after " - " when it is set, as its time
// alone when it falls on the start's day, else as date and time.
QString FormatMeetingTime(TDateTime Start, TDateTime End,
                          const TFormatSettings& Settings = TFormatSettings::Default());

// The date a message is dated and named by: an appointment's start (it has
// no sending date), else the message's sending date.
TDateTime MessageDate(IMailMessage& Msg);
// The same as a moment.
QDateTime MessageMoment(IMailMessage& Msg);
