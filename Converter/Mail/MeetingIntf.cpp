/*
 * Turns an appointment's times into display text and picks the date a message goes by: a message
 * that is also a meeting with a start set answers with that start, any other with its submit date.
 */
#include "Converter/Mail/MeetingIntf.h"

#include "Common/xTemplate.h"
#include "Converter/Mail/MailIntf.h"

#include <cmath>

QString FormatMeetingTime(TDateTime Start, TDateTime End, const TFormatSettings& Settings)
{
    const QString DateTime = QStringLiteral("c");
    QString S;
    if (Start != 0) S = TMacro::FormatDateTime(DateTime, Start, Settings);
    if (End != 0) {
        // The whole part of a TDateTime is its day: 45000.25 and 45000.75 both truncate to 45000,
        // so the end shows its time alone.
        const bool SameDay = std::trunc(Start) == std::trunc(End);
        S += QStringLiteral(" - ") + TMacro::FormatDateTime(SameDay ? QStringLiteral("tt") : DateTime, End, Settings);
    }
    return S;
}

TDateTime MessageDate(IMailMessage& Msg)
{
    if (auto* Meeting = dynamic_cast<IMeeting*>(&Msg))
        if (const TDateTime Start = Meeting->AppoitmentStart(); Start != 0) return Start;
    return Msg.Date(mdClientSubmit);
}

QDateTime MessageMoment(IMailMessage& Msg)
{
    if (auto* Meeting = dynamic_cast<IMeeting*>(&Msg))
        if (Meeting->AppoitmentStart() != 0) return Meeting->StartMoment();
    return Msg.DateMoment(mdClientSubmit);
}
