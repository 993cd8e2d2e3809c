#pragma once
// Locale-dependent number and date formatting, injected so that results do not
// depend on the machine's locale.

#include <QChar>
#include <QString>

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
};
