#include "Common/FormatSettings.h"

#include <QLocale>

namespace {

// Pattern without its time-zone fields ("t" to "tttt" outside quotes) and
// the blanks they leave.
QString WithoutZone(const QString& Pattern)
{
    QString R;
    bool Quoted = false;
    for (qsizetype i = 0; i < Pattern.size(); ++i) {
        const QChar C = Pattern.at(i);
        if (C == QLatin1Char('\'')) Quoted = !Quoted;
        if (!Quoted && C == QLatin1Char('t')) continue;
        R += C;
    }
    return R.simplified();
}

// The first character of Pattern that is neither a field letter nor quoted.
QChar SeparatorOf(const QString& Pattern, QChar Fallback)
{
    bool Quoted = false;
    for (const QChar C : Pattern) {
        if (C == QLatin1Char('\'')) {
            Quoted = !Quoted;
            continue;
        }
        if (!Quoted && !C.isLetter() && !C.isSpace()) return C;
    }
    return Fallback;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& Locale)
{
    TFormatSettings S;
    if (const QString P = Locale.decimalPoint(); !P.isEmpty()) S.DecimalSeparator = P.at(0);
    if (const QString G = Locale.groupSeparator(); !G.isEmpty()) S.ThousandSeparator = G.at(0);
    S.ShortDateFormat = Locale.dateFormat(QLocale::ShortFormat);
    S.LongTimeFormat = WithoutZone(Locale.timeFormat(QLocale::LongFormat));
    S.DateSeparator = SeparatorOf(S.ShortDateFormat, S.DateSeparator);
    S.TimeSeparator = SeparatorOf(S.LongTimeFormat, S.TimeSeparator);
    return S;
}

TFormatSettings TFormatSettings::ForLocale(const QLocale& Locale)
{
    TFormatSettings S = FromLocale(Locale);
    // Asked aspect by aspect: the system locale may take its dates from
    // LC_TIME and its numbers from elsewhere.
    const QLocale C = QLocale::c();
    if (Locale.dateFormat(QLocale::ShortFormat) == C.dateFormat(QLocale::ShortFormat)) {
        const TFormatSettings& D = Default();
        S.ShortDateFormat = D.ShortDateFormat;
        S.LongTimeFormat = D.LongTimeFormat;
        S.DateSeparator = D.DateSeparator;
        S.TimeSeparator = D.TimeSeparator;
    }
    return S;
}

namespace {
TFormatSettings& UserSettings()
{
    static TFormatSettings S = TFormatSettings::ForLocale(QLocale::system());
    return S;
}
} // namespace

const TFormatSettings& TFormatSettings::User()
{
    return UserSettings();
}

void TFormatSettings::SetUser(const TFormatSettings& Value)
{
    UserSettings() = Value;
}
