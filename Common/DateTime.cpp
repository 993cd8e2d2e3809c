/*
 * Converts between Qt date-times and day counts held in a double, where the whole part is the day
 * and the fraction the time. The zone conversions go through these same two routines, with 0
 * passed along as "no date".
 */
#include "Common/DateTime.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}

namespace DateTimeUtil {

TDateTime FromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid()) return 0;
    const double days = kEpoch.daysTo(dt.date());
    // 1900-01-01 06:00 gives 2 + 0.25 = 2.25, and 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    const double frac = dt.time().msecsSinceStartOfDay() / kMsPerDay;
    // Day counts before the epoch keep the time as a positive fraction after
    // the minus sign, as the stored form has always done.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime ToQDateTime(TDateTime value, Qt::TimeSpec timeSpec)
{
    if (!std::isfinite(value)) return {};
    // Truncating toward zero, not flooring, splits -1.25 into day -1 and 0.25, the reverse of
    // FromQDateTime.
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = std::llround(frac * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    // Rounding can reach a full day, which QTime can't hold: 2.999999999999 becomes day 3 at
    // 00:00.
    if (ms >= static_cast<qint64>(kMsPerDay)) { ms -= static_cast<qint64>(kMsPerDay); days += 1; }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), timeSpec);
}

TDateTime EncodeDate(int year, int month, int day)
{
    const QDate d(year, month, day);
    return d.isValid() ? kEpoch.daysTo(d) : 0;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

TDateTime Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime LocalOf(const QDateTime& Moment)
{
    return Moment.isValid() ? FromQDateTime(Moment.toLocalTime()) : 0;
}

TDateTime LocalOf(TDateTime Wall, const QTimeZone& Zone)
{
    if (Wall == 0 || !Zone.isValid()) return Wall;
    // UTC has no clock changes, so the date and time fields come through unaltered before Zone is
    // applied to them.
    const QDateTime Fields = ToQDateTime(Wall, Qt::UTC);
    return LocalOf(QDateTime(Fields.date(), Fields.time(), Zone));
}

QDateTime MomentOf(TDateTime Local)
{
    return Local != 0 ? ToQDateTime(Local) : QDateTime();
}

} // namespace DateTimeUtil
