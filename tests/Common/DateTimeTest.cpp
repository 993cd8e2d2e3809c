/*
 * Checks the conversion between date-times and a count of days from 30 December 1899, in both
 * directions.
 */
#include "Common/DateTime.h"

#include <gtest/gtest.h>

TEST(DateTime, RoundTripsThroughQDateTime)
{
    // Before day zero the fraction still counts forward from midnight: -1.25 is day -1, 29
    // December, at 06:00, not 18:00 on the 28th.
    struct Case { QDateTime dt; double days; };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC), 2.5},
        {QDateTime(QDate(2017, 6, 13), QTime(6, 0), Qt::UTC), 42899.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC), -1.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeUtil::FromQDateTime(c.dt), c.days) << c.dt.toString().toStdString();
        EXPECT_EQ(DateTimeUtil::ToQDateTime(c.days, Qt::UTC), c.dt);
    }
}
