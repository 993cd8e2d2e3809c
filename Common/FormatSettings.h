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
};
