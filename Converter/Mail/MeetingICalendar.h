#pragma once
// An appointment as the iCalendar object (RFC 5545) that mail programs read
// from a "text/calendar" part of a message.

#include "Converter/Mail/MailIntf.h"
#include "Converter/Mail/MeetingIntf.h"

#include <QString>

// The method the object is written with: an appointment as it stands, not
// a request that asks the attendees to answer.
inline constexpr const char* kMeetingCalendarMethod = "PUBLISH";

// One VEVENT: start and end in UTC, summary, location, organizer,
// attendees and the description as text. Lines end in CR LF and are folded
// at 75 octets.
QString MeetingICalendar(IMailMessage& Msg, IMeeting& Meeting);
