#pragma once
// Dates kept as day counts: a double of days since 1899-12-30 00:00, the
// fraction being the time of day. 0 means "no date".

#include <QDateTime>
#include <QTimeZone>

using TDateTime = double;

namespace DateTimeUtil {
// The local (or, for a UTC QDateTime, the UTC) wall-clock value as a day count.
TDateTime FromQDateTime(const QDateTime& dt);
// A day count read as wall-clock time in the given Qt time zone kind.
QDateTime ToQDateTime(TDateTime value, Qt::TimeSpec timeSpec = Qt::LocalTime);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime Now();
// A moment as local time; 0 for an invalid one.
TDateTime LocalOf(const QDateTime& Moment);
// Wall-clock time of Zone (UTC, an offset, a named zone) as local time; 0
// stays 0, and an invalid zone leaves the value as it is.
TDateTime LocalOf(TDateTime Wall, const QTimeZone& Zone);
// The moment of a local time; invalid for 0. In the hour a clock is set
// back a local time names two moments: this gives one of them, so readers
// that know the moment keep it (IMailMessage::DateMoment).
QDateTime MomentOf(TDateTime Local);
}
