/*
 * Turns date text such as "Tue, 5 Mar 2024 14:30:00 +0100" into a moment in UTC and, from that,
 * into a local date and time. The text is cut into tokens, and each is offered in turn to tests
 * for day, month, time, year and zone, so that its form and not its position decides what it
 * means. The name tables behind the month and zone tests have case-folded keys, so a lookup must
 * fold its text as well. Day, month, year and time are required, while a missing zone counts as
 * UTC.
 */
#include "Converter/Mail/xMailDate.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace {

// Tables are built once, on first use, and only read afterwards.
const QHash<QString, int>& DayNames()
{
    // The language guarantees that a local static is initialised once, even when several threads
    // arrive together. The numbers run from 1 for Sunday; IsDayOfWeek asks just whether the name
    // is there.
    static const QHash<QString, int> t = [] {
        QHash<QString, int> h;
        const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        for (int i = 0; i < 7; ++i) h.insert(QString::fromLatin1(names[i]).toCaseFolded(), i + 1);
        return h;
    }();
    return t;
}

const QHash<QString, int>& MonthNames()
{
    static const QHash<QString, int> t = [] {
        QHash<QString, int> h;
        const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (int i = 0; i < 12; ++i) h.insert(QString::fromLatin1(names[i]).toCaseFolded(), i + 1);
        return h;
    }();
    return t;
}

const QHash<QString, QString>& ZoneNames()
{
    // Each value must be a sign and four digits, hours then minutes, because IsTimeZone cuts it up
    // just like an offset written in the text.
    static const QHash<QString, QString> t = [] {
        static const char* const pairs[][2] = {
            {"A", "+0100"}, {"ACDT", "+1030"}, {"ACST", "+0930"}, {"ADT", "-0300"},
            {"AEDT", "+1100"}, {"AEST", "+1000"}, {"AKDT", "-0800"}, {"AKST", "-0900"},
            {"AST", "-0400"}, {"AWDT", "+0900"}, {"AWST", "+0800"}, {"B", "+0200"},
            {"BST", "+0100"}, {"C", "+0300"}, {"CDT", "-0500"}, {"CEDT", "+0200"},
            {"CEST", "+0200"}, {"CET", "+0100"}, {"CST", "-0600"}, {"CXT", "+0700"},
            {"D", "+0400"}, {"E", "+0500"}, {"EDT", "-0400"}, {"EEDT", "+0300"},
            {"EEST", "+0300"}, {"EET", "+0200"}, {"EST", "-0500"}, {"F", "+0600"},
            {"G", "+0700"}, {"GMT", "+0000"}, {"H", "+0800"}, {"HAA", "-0300"},
            {"HAC", "-0500"}, {"HADT", "-0900"}, {"HAE", "-0400"}, {"HAP", "-0700"},
            {"HAR", "-0600"}, {"HAST", "-1000"}, {"HAT", "-0230"}, {"HAY", "-0800"},
            {"HNA", "-0400"}, {"HNC", "-0600"}, {"HNE", "-0500"}, {"HNP", "-0800"},
            {"HNR", "-0700"}, {"HNT", "-0330"}, {"HNY", "-0900"}, {"I", "+0900"},
            {"IST", "+0100"}, {"K", "+1000"}, {"L", "+1100"}, {"M", "+1200"},
            {"MDT", "-0600"}, {"MEHSZ", "+0300"}, {"MESZ", "+0200"}, {"MEZ", "+0100"},
            {"MSD", "+0400"}, {"MSK", "+0300"}, {"MST", "-0700"}, {"N", "-0100"},
            {"NDT", "-0230"}, {"NFT", "+1130"}, {"NST", "-0330"}, {"O", "-0200"},
            {"P", "-0300"}, {"PDT", "-0700"}, {"PST", "-0800"}, {"Q", "-0400"},
            {"R", "-0500"}, {"S", "-0600"}, {"T", "-0700"}, {"U", "-0800"},
            {"UT", "+0000"}, {"UTC", "+0000"}, {"V", "-0900"}, {"W", "-1000"},
            {"WDT", "+0900"}, {"WEDT", "+0100"}, {"WEST", "+0100"}, {"WET", "+0000"},
            {"WST", "+0900"}, {"X", "-1100"}, {"Y", "-1200"}, {"Z", "+0000"},
        };
        QHash<QString, QString> h;
        for (const auto& p : pairs)
            h.insert(QString::fromLatin1(p[0]).toCaseFolded(), QString::fromLatin1(p[1]));
        return h;
    }();
    return t;
}

const QRegularExpression& YearPattern()
{
    // The pattern is not anchored and also matches inside longer text, so IsYear has to check the
    // digits and the length itself.
    static const QRegularExpression re(QStringLiteral("(?:19|20)\\d{2}"));
    return re;
}

bool IsAsciiDigits(QStringView s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool IsSeparator(QChar c)
{
    return c == u',' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'-';
}

// Splits at commas, blanks and hyphens. A hyphen followed by four digits is
// a sign and begins the next token ("-0500"), unless it joins a word to the
// digits ("Jun-2017"), where a year, not a zone offset, follows.
QStringList Tokenize(const QString& text)
{
    QStringList tokens;
    QString cur;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // In "5-Jun-2017 10:00 -0500" the first hyphen has no four digits after it and the second
        // follows a letter, so both separate; the third begins the token "-0500". The test i + 4 <
        // n makes sure that four characters follow.
        if (c == u'-' && i + 4 < n && IsAsciiDigits(QStringView(text).mid(i + 1, 4)) &&
            !(i > 0 && text.at(i - 1).isLetter())) {
            // A sign also ends the token before it, so "14:30:00-0500" gives "14:30:00" and
            // "-0500".
            if (!cur.isEmpty()) tokens.append(cur);
            cur = c;
            continue;
        }
        if (IsSeparator(c)) {
            if (!cur.isEmpty()) tokens.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    if (!cur.isEmpty()) tokens.append(cur);
    return tokens;
}

} // namespace

// Checks the form alone, one or two digits; "45" passes here and is turned down when
// ParseMailMoment builds the date.
bool TEMLDate::IsDay(const QString& S, int& Day)
{
    if (S.size() < 1 || S.size() > 2 || !IsAsciiDigits(S)) return false;
    Day = S.toInt();
    return true;
}

bool TEMLDate::IsDayOfWeek(const QString& S)
{
    return DayNames().contains(S.toCaseFolded());
}

bool TEMLDate::IsMonth(const QString& S, int& Month)
{
    const auto it = MonthNames().constFind(S.toCaseFolded());
    if (it == MonthNames().constEnd()) return false;
    Month = it.value();
    return true;
}

// A time of day "h:mm:ss", optionally with a fraction of a second; "h:mm"
// alone is accepted too, as RFC 5322 allows it. Anything else around the
// digits makes the token no time rather than an error.
bool TEMLDate::IsTime(const QString& S, TDateTime& Time)
{
    static const QRegularExpression whole(
        QStringLiteral("^([0-9]{1,2}):([0-5][0-9])(?::([0-5][0-9])(?:[.,]([0-9]{1,9}))?)?$"));
    const auto m = whole.match(S);
    if (!m.hasMatch()) return false;
    const int h = m.captured(1).toInt();
    // The pattern allows any two digits for the hour, whereas minutes and seconds are already held
    // to 59 by it.
    if (h > 23) return false;
    const int mi = m.captured(2).toInt();
    const int s = m.capturedLength(3) ? m.captured(3).toInt() : 0;
    int ms = 0;
    // Padding and cutting to three digits gives milliseconds: ".5" becomes "500", and ".123456"
    // becomes "123" without rounding.
    if (m.capturedLength(4)) ms = (m.captured(4) + QStringLiteral("00")).left(3).toInt();
    Time = DateTimeUtil::EncodeTime(h, mi, s, ms);
    return true;
}

bool TEMLDate::IsYear(const QString& S, int& Year)
{
    if (!YearPattern().match(S).hasMatch()) return false;
    // Only a plain number is a year; "2017." or "-2017" is not.
    if (!IsAsciiDigits(S) || S.size() > 4) return false;
    Year = S.toInt();
    return true;
}

bool TEMLDate::IsTimeZone(const QString& S, TDateTime& UTCOffset)
{
    QString text;
    const auto it = ZoneNames().constFind(S.toCaseFolded());
    if (it != ZoneNames().constEnd())
        text = it.value();
    else if (S.size() == 5 && (S.at(0) == u'+' || S.at(0) == u'-'))
        text = S;
    else
        return false;
    if (!IsAsciiDigits(QStringView(text).mid(1))) return false;
    // Names and written offsets share this path. "-0330" gives 3 hours and 30 minutes, 3.5 / 24 or
    // about 0.1458 of a day, and the sign is applied at the end.
    const int hours = QStringView(text).mid(1, 2).toInt();
    const int minutes = QStringView(text).mid(3, 2).toInt();
    if (minutes > 59) return false;
    TDateTime off = DateTimeUtil::EncodeTime(hours, minutes, 0);
    UTCOffset = text.at(0) == u'-' ? -off : off;
    return true;
}

// Gives an invalid QDateTime when a part is missing or the date does not exist. UTCOffset may be
// null, and it is written on success alone.
QDateTime ParseMailMoment(const QString& Text, TDateTime* UTCOffset)
{
    int day = 0, month = 0, year = 0;
    TDateTime time = 0, offset = 0;
    bool hasDay = false, hasMonth = false, hasYear = false, hasTime = false, hasOffset = false;

    // A token that no test accepts, such as the weekday, is ignored. When two tokens are of the
    // same kind, the later one counts.
    for (const QString& token : Tokenize(Text)) {
        int iv = 0;
        TDateTime dv = 0;
        if (TEMLDate::IsDay(token, iv)) { day = iv; hasDay = true; }
        else if (TEMLDate::IsMonth(token, iv)) { month = iv; hasMonth = true; }
        else if (TEMLDate::IsTime(token, dv)) { time = dv; hasTime = true; }
        else if (TEMLDate::IsYear(token, iv)) { year = iv; hasYear = true; }
        else if (TEMLDate::IsTimeZone(token, dv)) { offset = dv; hasOffset = true; }
    }

    if (!(hasDay && hasMonth && hasYear && hasTime)) return {};
    const QDate date(year, month, day);
    if (!date.isValid()) return {}; // such as the 30th of February

    // Times are fractions of a day: 14:30 at +0100 is 13.5 / 24 = 0.5625, or 48,600,000 ms, which
    // is 13:30 UTC. Rounding removes the small error of the binary fraction. The result may be
    // negative: 00:30 at +0100 gives -1,800,000 ms, and addMSecs then goes back to 23:30 of the
    // day before.
    const qint64 msecs = qRound64((time - (hasOffset ? offset : 0)) * 86400000.0);
    if (UTCOffset) *UTCOffset = hasOffset ? offset : 0;
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).addMSecs(msecs);
}

bool ParseMailDate(const QString& Text, TDateTime& DateTime, TDateTime& UTCOffset)
{
    // Both results get a value before parsing, so after a failure the caller holds the current
    // time and an offset of 0; the return value tells this apart from a date that was read.
    DateTime = DateTimeUtil::Now();
    UTCOffset = 0;
    const QDateTime utc = ParseMailMoment(Text, &UTCOffset);
    if (!utc.isValid()) return false;
    // Shown in the local zone with the offset that was in force on that
    // date (daylight saving included).
    DateTime = DateTimeUtil::FromQDateTime(utc.toLocalTime());
    return true;
}
