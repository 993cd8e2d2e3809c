// The separators and date and time forms of a locale, as the log and other
// locale-dependent texts take them.
#include "Common/FormatSettings.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(FormatSettings, FromLocaleTakesShortDateAndLongTimeWithoutZone)
{
    struct Case {
        const char* Locale;
        const char* ShortDate;
        const char* LongTime;
        char Decimal;
        char Date;
        char Time;
    };
    const Case Cases[] = {
        {"de_DE", "dd.MM.yy", "HH:mm:ss", ',', '.', ':'},
        {"fr_FR", "dd/MM/yyyy", "HH:mm:ss", ',', '/', ':'},
        {"fi_FI", "d.M.yyyy", "H.mm.ss", ',', '.', '.'},
        {"en_GB", "dd/MM/yyyy", "HH:mm:ss", '.', '/', ':'},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Locale);
        const TFormatSettings S = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(C.Locale)));
        EXPECT_EQ(S.ShortDateFormat, QString::fromLatin1(C.ShortDate));
        EXPECT_EQ(S.LongTimeFormat, QString::fromLatin1(C.LongTime));
        EXPECT_EQ(S.DecimalSeparator, QLatin1Char(C.Decimal));
        EXPECT_EQ(S.DateSeparator, QLatin1Char(C.Date));
        EXPECT_EQ(S.TimeSeparator, QLatin1Char(C.Time));
    }
    // Twelve-hour locales keep their AM/PM field; no locale keeps a zone.
    const TFormatSettings Us = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_TRUE(Us.LongTimeFormat.startsWith(QStringLiteral("h:mm:ss"))) << Us.LongTimeFormat.toStdString();
    EXPECT_TRUE(Us.LongTimeFormat.endsWith(QStringLiteral("AP"))) << Us.LongTimeFormat.toStdString();
    EXPECT_FALSE(Us.LongTimeFormat.contains(QLatin1Char('t')));
}

// The user's settings: a locale's own, but under the C locale (C, POSIX,
// none) the neutral dates that scripted runs have always named files with.
TEST(FormatSettings, ForLocaleKeepsTheNeutralDatesUnderTheCLocale)
{
    const TFormatSettings C = TFormatSettings::ForLocale(QLocale::c());
    const TFormatSettings& Neutral = TFormatSettings::Default();
    EXPECT_EQ(C.ShortDateFormat, Neutral.ShortDateFormat);
    EXPECT_EQ(C.LongTimeFormat, Neutral.LongTimeFormat);
    EXPECT_EQ(C.DateSeparator, Neutral.DateSeparator);
    EXPECT_EQ(C.DecimalSeparator, Neutral.DecimalSeparator);
    EXPECT_EQ(C.ThousandSeparator, Neutral.ThousandSeparator);
    for (const char* Name : {"de_DE", "en_US", "fi_FI"}) {
        SCOPED_TRACE(Name);
        const QLocale L(QString::fromLatin1(Name));
        const TFormatSettings S = TFormatSettings::ForLocale(L), Own = TFormatSettings::FromLocale(L);
        EXPECT_EQ(S.ShortDateFormat, Own.ShortDateFormat);
        EXPECT_EQ(S.LongTimeFormat, Own.LongTimeFormat);
        EXPECT_EQ(S.DecimalSeparator, Own.DecimalSeparator);
        EXPECT_EQ(S.ThousandSeparator, Own.ThousandSeparator);
    }
}
