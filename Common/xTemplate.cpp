/*
 * Turns a text with bracketed placeholders into a finished string. The constructor splits the text
 * once into an ordered list of literal parts and pointers to macros; Value() later joins the
 * literals with whatever each macro's Value holds by then. Get and GetDate only return shaped text
 * and store nothing, so the caller has to assign the result to Value. The parsed parts stay
 * unchanged, so one template can be filled again and again. FormatDateTime is static and works
 * without any template.
 */
#include "Common/xTemplate.h"

#include <QLocale>

#include <cmath>

namespace {

// Delimiters assumed when a template is given fewer than three characters.
const QString kDefaultDelimiters = QStringLiteral("[]:");

QString TrimBlanks(const QString& S)
{
    // Every code up to 32 counts as blank, so tabs and line breaks go too; a text of nothing else
    // gives an empty string.
    qsizetype b = 0, e = S.size();
    while (b < e && S.at(b).unicode() <= 32) ++b;
    while (e > b && S.at(e - 1).unicode() <= 32) --e;
    return S.mid(b, e - b);
}

// The format read as an integer; false when it is not one.
bool FormatNumber(const QString& Format, int& N)
{
    bool ok = false;
    N = Format.toInt(&ok);
    return ok;
}

QString Pad2(int V) { return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0')); }

} // namespace

bool TMacro::IsName(const QString& S) const
{
    return Name.compare(S, Qt::CaseInsensitive) == 0;
}

QString TMacro::Get(qint64 AValue) const
{
    // The negation is done on the unsigned value because the smallest qint64 has no positive
    // counterpart in its own type.
    QString digits = QString::number(AValue < 0 ? -static_cast<quint64>(AValue) : static_cast<quint64>(AValue));
    const QString sign = AValue < 0 ? QStringLiteral("-") : QString();
    // The width includes the sign: Format "5" turns -42 into "-0042". A longer number is not cut.
    int width = 0;
    if (FormatNumber(Format, width) && width > sign.size() + digits.size())
        digits = QString(width - sign.size() - digits.size(), QLatin1Char('0')) + digits;
    return sign + digits;
}

QString TMacro::Get(const QString& AValue) const
{
    int n = 0;
    // A number below 1 is not a length and falls through to be read as delimiter characters.
    if (FormatNumber(Format, n) && n >= 1) return AValue.left(n);
    if (Format.isEmpty()) return AValue;

    // The text between the first character of Format and the second.
    const QChar a = Format.at(0);
    // Format "()" takes "abc" out of "Re (abc) x". With a single character there is no separate
    // end mark, so "(" on "a(b)" gives "b)". A text without the first character gives an empty
    // string.
    const QChar c = Format.size() > 1 ? Format.at(1) : a;
    QString out;
    bool copying = false;
    for (QChar ch : AValue) {
        if (ch == a)
            copying = true;
        else if (ch == c)
            break;
        else if (copying)
            out += ch;
    }
    return out;
}

QString TMacro::GetDate(TDateTime AValue, const TFormatSettings& Settings) const
{
    if (!Format.isEmpty()) return FormatDateTime(Format, AValue, Settings);
    // A value whose whole part is 0 has no day and is written as a time. ShortDateFormat goes
    // straight to QDate::toString, so it has to follow Qt's pattern letters, where "M" is the
    // month, not those of FormatDateTime.
    if (std::trunc(AValue) != 0)
        return DateTimeUtil::ToQDateTime(AValue).date().toString(Settings.ShortDateFormat);
    return FormatDateTime(QStringLiteral("hhnnss"), AValue, Settings);
}

QString TMacro::Source() const
{
    // Always "[", ":" and "]", whatever the template's delimiters: a later
    // pass that divides at ":" must find the macro again.
    QString s = QStringLiteral("[") + Name;
    if (!Format.isEmpty()) s += QLatin1Char(':') + Format;
    return s + QLatin1Char(']');
}

// Reads Pattern from left to right, i being the next unread character; each branch must move i on
// or the loop would not end. Quoted text and the am/pm markers are tested before the single
// letters, since otherwise the "m" in "am/pm" would come out as a month. Day and month names are
// taken from the C locale, whatever Settings holds.
QString TMacro::FormatDateTime(const QString& Pattern, TDateTime Value, const TFormatSettings& Settings)
{
    const QDateTime dt = DateTimeUtil::ToQDateTime(Value);
    const QDate date = dt.date();
    const QTime time = dt.time();
    const QLocale names = QLocale::c();

    // An am/pm marker anywhere switches the hours to the 12-hour clock.
    const QString lower = Pattern.toLower();
    const bool twelveHour = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p"))
        || lower.contains(QLatin1String("ampm"));

    QString out;
    // In "h:mm" the colon is no letter and leaves this at "h", so "mm" gives minutes; in "yyyy-mm"
    // it is "y" and "mm" gives the month. Quoted text and am/pm markers skip the update at the
    // loop's end.
    QChar lastSpec; // the last pattern letter, to tell minutes ("h:m") from months
    qsizetype i = 0;
    const qsizetype n = Pattern.size();
    // Measures the run of one letter in either case and moves i past it, so "DD" works like "dd".
    auto count = [&](QChar letter) {
        qsizetype k = i;
        while (k < n && Pattern.at(k).toLower() == letter) ++k;
        const int c = static_cast<int>(k - i);
        i = k;
        return c;
    };
    while (i < n) {
        const QChar ch = Pattern.at(i);
        const QChar lc = ch.toLower();
        if (ch == u'"' || ch == u'\'') {
            // A quote that is never closed makes the rest of the pattern literal.
            const qsizetype close = Pattern.indexOf(ch, i + 1);
            const qsizetype end = close < 0 ? n : close;
            out += Pattern.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            continue;
        }
        if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            const QString word = time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            out += ch.isUpper() ? word.toUpper() : word;
            i += 5;
            continue;
        }
        if (lower.mid(i, 3) == QLatin1String("a/p")) {
            const QString word = time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            out += ch.isUpper() ? word.toUpper() : word;
            i += 3;
            continue;
        }
        if (lower.mid(i, 4) == QLatin1String("ampm")) {
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
            continue;
        }
        switch (lc.unicode()) {
        case u'c': {
            ++i;
            out += date.toString(Settings.ShortDateFormat);
            // At exactly midnight only the date is written.
            if (time.msecsSinceStartOfDay() != 0) out += QLatin1Char(' ') + time.toString(Settings.LongTimeFormat);
            break;
        }
        case u'd': {
            const int c = count(u'd');
            if (c == 1) out += QString::number(date.day());
            else if (c == 2) out += Pad2(date.day());
            else if (c == 3) out += names.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (c == 4) out += names.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (c == 5) out += date.toString(Settings.ShortDateFormat);
            else out += names.toString(date, QLocale::LongFormat);
            break;
        }
        case u'm': {
            const int c = count(u'm');
            if (lastSpec == u'h') {
                out += c == 1 ? QString::number(time.minute()) : Pad2(time.minute());
            } else if (c == 1) out += QString::number(date.month());
            else if (c == 2) out += Pad2(date.month());
            else if (c == 3) out += names.monthName(date.month(), QLocale::ShortFormat);
            else out += names.monthName(date.month(), QLocale::LongFormat);
            break;
        }
        case u'y': {
            const int c = count(u'y');
            // For 2024, "y" and "yy" give "24", three or more letters "2024".
            out += c <= 2 ? Pad2(date.year() % 100) : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        }
        case u'h': {
            const int c = count(u'h');
            int h = time.hour();
            if (twelveHour) {
                // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            out += c == 1 ? QString::number(h) : Pad2(h);
            break;
        }
        case u'n': {
            const int c = count(u'n');
            out += c == 1 ? QString::number(time.minute()) : Pad2(time.minute());
            break;
        }
        case u's': {
            const int c = count(u's');
            out += c == 1 ? QString::number(time.second()) : Pad2(time.second());
            break;
        }
        case u'z': {
            const int c = count(u'z');
            out += c == 1 ? QString::number(time.msec()) : QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            break;
        }
        case u't': {
            const int c = count(u't');
            QString fmt = Settings.LongTimeFormat;
            // A single "t" drops the seconds by cutting the literal ":ss"; a format that writes
            // them differently stays whole.
            if (c == 1) fmt.remove(QLatin1String(":ss"));
            out += time.toString(fmt);
            break;
        }
        case u'/':
            ++i;
            out += Settings.DateSeparator;
            break;
        case u':':
            ++i;
            out += Settings.TimeSeparator;
            break;
        default:
            ++i;
            out += ch;
            break;
        }
        if (lc.isLetter()) lastSpec = lc;
    }
    return out;
}

TTemplate::TTemplate(const QString& Template, TTemplateOptions Options, const QString& Delimiters)
    : FOptions(Options)
{
    // A string that is too short is replaced as a whole, not filled up; characters after the third
    // are ignored.
    const QString d = Delimiters.size() >= 3 ? Delimiters : kDefaultDelimiters;
    FOpenBracket = d.at(0);
    FCloseBracket = d.at(1);
    FFormatDivider = d.at(2);
    // Parse reads the three delimiter fields, so it has to run after they are set.
    Parse(Template);
}

TTemplate::TTemplate(const QString& Template, const QString& Delimiters, TTemplateOptions Options)
    : TTemplate(Template, Options, Delimiters)
{
}

void TTemplate::Parse(const QString& Template)
{
    QString part;
    bool inMacro = false;
    // Closes the part collected so far. It reads inMacro to tell a literal from a macro, so the
    // loop must call it before changing that flag. Empty parts are dropped: "[]" creates no macro.
    auto endPart = [&]() {
        if (part.isEmpty()) return;
        if (!inMacro) {
            FTemplate.push_back({part, nullptr});
        } else {
            auto macro = std::make_unique<TMacro>();
            // Only the first divider counts: "[time:hh:nn]" has the format "hh:nn".
            const qsizetype div = part.indexOf(FFormatDivider);
            if (div >= 0) {
                macro->Name = TrimBlanks(part.left(div)).toLower();
                macro->Format = TrimBlanks(part.mid(div + 1));
            } else {
                macro->Name = TrimBlanks(part);
            }
            // The raw pointer is taken before the move and stays valid when FMacro grows, because
            // the vector moves only the unique_ptrs and not the macros.
            FTemplate.push_back({FOpenBracket + macro->Name + FCloseBracket, macro.get()});
            FMacro.push_back(std::move(macro));
        }
        part.clear();
    };
    for (QChar ch : Template) {
        if (!inMacro && ch == FOpenBracket) {
            endPart();
            inMacro = true;
        } else if (inMacro && ch == FCloseBracket) {
            endPart();
            inMacro = false;
        } else {
            part += ch;
        }
    }
    endPart();
}

void TTemplate::ClearValues()
{
    for (auto& macro : FMacro) macro->Value.clear();
}

QString TTemplate::Value() const
{
    QString out;
    // A macro not yet filled adds nothing; its bracketed name is not shown in its place.
    for (const TPart& part : FTemplate) out += part.Macro ? part.Macro->Value : part.Text;
    // The replacement runs on the joined text, so it covers literals and macro values alike: "a:b"
    // becomes "a_b".
    if (FOptions.testFlag(toFileName)) {
        const bool folders = FOptions.testFlag(toAllowFolders);
        for (QChar& ch : out) {
            const char16_t u = ch.unicode();
            if (u < 32) {
                ch = u'_';
                continue;
            }
            switch (u) {
            case u'/':
            case u'\\':
                if (!folders) ch = u'_';
                break;
            case u'"': case u'*': case u':': case u'<': case u'>': case u'?': case u'|':
                ch = u'_';
                break;
            default:
                break;
            }
        }
    }
    return out;
}
