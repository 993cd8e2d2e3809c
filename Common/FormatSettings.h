#pragma once
// Locale-dependent number and date formatting, injected so that results do not
// depend on the machine's locale.

#include <QChar>
#include <QString>

class QLocale;

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AP");

    // The neutral settings used when nothing else is given.
    static const TFormatSettings& Default()
    {
        static const TFormatSettings s;
        return s;
    }
    // The separators, the short date and the long time of Locale (the
    // time's zone left out, as a long time on the desktop shows none).
    static TFormatSettings FromLocale(const QLocale& Locale);
    // The settings of a user whose locale is Locale: FromLocale, but the
    // neutral dates and times where Locale writes dates as the C locale
    // does (C, POSIX or no locale), so that scripted runs keep their names.
    static TFormatSettings ForLocale(const QLocale& Locale);
    // The user's settings: ForLocale of the system locale (LC_ALL, LC_TIME,
    // LANG, as QLocale::system() reads them), taken once. Every text that
    // shows a date or a number in the user's form takes these.
    static const TFormatSettings& User();
    // Replaces the user's settings; for tests, before anything reads them.
    static void SetUser(const TFormatSettings& Value);
};
