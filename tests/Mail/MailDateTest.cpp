/*
 * Checks how dates in mail headers are read: whole dates through ParseMailDate and single parts
 * through the TEMLDate functions. The fixture sets the TZ variable before each test and puts it
 * back afterwards, so the same expectations are met in both zones. A parsed date comes back as
 * local clock time, with the written offset beside it as a fraction of a day. The tests turn the
 * local time back into UTC to compare it, or read its clock fields directly.
 */
#include "Converter/Mail/xMailDate.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Each case runs in UTC and in a zone with daylight saving, so a date is
// shown with the offset in force on that date, not today's.
class MailDateTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        FOld = qgetenv("TZ");
        // Kept apart from the value, because an unset TZ and an empty one both read as an empty
        // array but have to be restored differently.
        FHadOld = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", GetParam());
        // The C library takes up a changed TZ for certain only when tzset is called, so it follows
        // each change, here and in TearDown.
        tzset();
    }
    void TearDown() override
    {
        if (FHadOld) qputenv("TZ", FOld); else qunsetenv("TZ");
        tzset();
    }
    QByteArray FOld;
    bool FHadOld = false;
};

QDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// Offsets are counted in days, so +0200 is 2/24.
const double kHour = 1.0 / 24;

} // namespace

TEST_P(MailDateTest, ReadsTheWrittenForms)
{
    struct Case { const char* text; QDateTime utc; double offset; };
    // The UTC time is the written time less the offset: 14:05:09 with -3.5 hours gives 17:35:09.
    // In the last row 23:30 at -0100 moves past midnight, from the leap day to 1 March.
    const Case cases[] = {
        {"Tue, 13 Jun 2017 14:05:09 +0200", Utc(2017, 6, 13, 12, 5, 9), 2 * kHour},
        {"Tue, 13 Jun 2017 14:05:09 -0500", Utc(2017, 6, 13, 19, 5, 9), -5 * kHour},
        {"Tue, 13 Jun 2017 14:05:09 EST", Utc(2017, 6, 13, 19, 5, 9), -5 * kHour},
        {"Tue, 13 Jun 2017 14:05:09 GMT", Utc(2017, 6, 13, 14, 5, 9), 0},
        {"Tue, 13 Jun 2017 14:05:09 UT", Utc(2017, 6, 13, 14, 5, 9), 0},
        {"Tue, 13 Jun 2017 14:05:09 -0000", Utc(2017, 6, 13, 14, 5, 9), 0},
        {"13 Jun 2017 00:00:00 +0000", Utc(2017, 6, 13, 0, 0, 0), 0},
        {"Tue, 13 Jun 2017 14:05:09 +0200 (CEST)", Utc(2017, 6, 13, 12, 5, 9), 2 * kHour},
        {"Fri, 13 Jan 2017 14:05:09 +0100", Utc(2017, 1, 13, 13, 5, 9), 1 * kHour},
        {"Tue, 13 Jun 2017 14:05:09 hnt", Utc(2017, 6, 13, 17, 35, 9), -3.5 * kHour},
        // Any order of the parts, names in any letter case.
        {"2017 jun 13 14:05:09 gmt", Utc(2017, 6, 13, 14, 5, 9), 0},
        {"Tue Jun 13 14:05:09 2017", Utc(2017, 6, 13, 14, 5, 9), 0},
        // Forms a strict reading would refuse.
        {"13-Jun-2017 14:05:09 -0500", Utc(2017, 6, 13, 19, 5, 9), -5 * kHour},
        {"Tue, 13 Jun 2017 14:05:09.250 +0200", Utc(2017, 6, 13, 12, 5, 9, 250), 2 * kHour},
        {"Tue, 13 Jun 2017 14:05 +0200", Utc(2017, 6, 13, 12, 5, 0), 2 * kHour},
        {"Tue, 13 Jun 2017 14:05:09-0500", Utc(2017, 6, 13, 19, 5, 9), -5 * kHour},
        {"Thu, 29 Feb 2024 23:30:00 -0100", Utc(2024, 3, 1, 0, 30, 0), -1 * kHour},
    };
    for (const auto& c : cases) {
        // Both start at -1, which no case expects, so a value left unset is noticed.
        TDateTime dt = -1, off = -1;
        EXPECT_TRUE(ParseMailDate(QString::fromLatin1(c.text), dt, off)) << c.text;
        // Read as local time and then turned into UTC, which gives the same instant in either
        // zone.
        EXPECT_EQ(DateTimeUtil::ToQDateTime(dt, Qt::LocalTime).toUTC(), c.utc) << c.text;
        EXPECT_NEAR(off, c.offset, 1e-9) << c.text;
    }
}

TEST_P(MailDateTest, IncompleteOrImpossibleDateIsNotFound)
{
    const char* texts[] = {
        "Tue, 13 Jun 17 14:05:09 +0200",   // two-digit year is read as the day
        "13 Jun 2017",                      // no time
        "Tue, 30 Feb 2017 10:00:00 +0000",  // no such day
        "Tue, 13 Jun 2017 24:00:00 +0000",  // no such hour
        "2017-06-13T14:05:09Z",
        "",
        "garbage ::: --- ,,,",
    };
    for (const char* text : texts) {
        TDateTime dt = -1, off = -1;
        // Taken before the call: on failure the date must be the current time, so it has to lie
        // between this reading and a later one. The margin of 1e-6 day is about 0.09 seconds.
        const TDateTime before = DateTimeUtil::Now();
        EXPECT_FALSE(ParseMailDate(QString::fromLatin1(text), dt, off)) << text;
        EXPECT_GE(dt, before - 1e-6) << text;
        EXPECT_LE(dt, DateTimeUtil::Now() + 1e-6) << text;
        EXPECT_EQ(off, 0) << text;
    }
}

TEST_P(MailDateTest, ShowsLocalTimeWithTheOffsetOfTheDate)
{
    // 12:05:09 UTC in summer and in winter.
    TDateTime summer = 0, winter = 0, off = 0;
    ASSERT_TRUE(ParseMailDate(QStringLiteral("13 Jun 2017 14:05:09 +0200"), summer, off));
    ASSERT_TRUE(ParseMailDate(QStringLiteral("13 Jan 2017 14:05:09 +0200"), winter, off));
    const QString zone = QString::fromLatin1(GetParam());
    // Qt::UTC here means no conversion: the clock fields are taken as they are stored, which is
    // what would be shown.
    const QTime summerLocal = DateTimeUtil::ToQDateTime(summer, Qt::UTC).time();
    const QTime winterLocal = DateTimeUtil::ToQDateTime(winter, Qt::UTC).time();
    if (zone == QLatin1String("UTC0")) {
        EXPECT_EQ(summerLocal, QTime(12, 5, 9));
        EXPECT_EQ(winterLocal, QTime(12, 5, 9));
    } else {
        // 12:05:09 UTC is two hours later on the clock in June and one hour later in January,
        // whatever the date of the run.
        EXPECT_EQ(summerLocal, QTime(14, 5, 9));
        EXPECT_EQ(winterLocal, QTime(13, 5, 9));
    }
}

TEST_P(MailDateTest, TokenTests)
{
    int v = 0;
    TDateTime t = 0;
    EXPECT_TRUE(TEMLDate::IsDay(QStringLiteral("7"), v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(TEMLDate::IsDay(QStringLiteral("123"), v));
    EXPECT_TRUE(TEMLDate::IsDayOfWeek(QStringLiteral("sat")));
    EXPECT_FALSE(TEMLDate::IsDayOfWeek(QStringLiteral("Saturday")));
    EXPECT_TRUE(TEMLDate::IsMonth(QStringLiteral("DEC"), v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(TEMLDate::IsYear(QStringLiteral("1999"), v));
    EXPECT_FALSE(TEMLDate::IsYear(QStringLiteral("1899"), v));
    EXPECT_FALSE(TEMLDate::IsYear(QStringLiteral("2017."), v));
    // Five and a half hours, since the last two digits are minutes and not hundredths.
    EXPECT_TRUE(TEMLDate::IsTimeZone(QStringLiteral("+0530"), t));
    EXPECT_NEAR(t, 5.5 / 24, 1e-12);
    EXPECT_TRUE(TEMLDate::IsTimeZone(QStringLiteral("Z"), t));
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(TEMLDate::IsTimeZone(QStringLiteral("J"), t));
    EXPECT_FALSE(TEMLDate::IsTimeZone(QStringLiteral("+02ab"), t));
}

// The second value is a POSIX rule, where the sign is turned round: CET-1 is one hour ahead of
// UTC. Summer time runs from the last Sunday of March to the last Sunday of October.
INSTANTIATE_TEST_SUITE_P(Zones, MailDateTest,
                         ::testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"),
                         [](const auto& info) { return info.index == 0 ? "UTC" : "CentralEurope"; });
