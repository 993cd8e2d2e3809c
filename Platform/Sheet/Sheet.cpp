/*
 * Keeps a sheet's cell formats, estimates column widths from cell text and turns numbers into
 * display text. Measure records the widest line seen in each column and AutoFit turns those
 * records into widths, so the texts must be measured before the columns are fitted. FormatNumber
 * uses no sheet data for its result: it sorts a pattern into general, date or digit form and
 * applies the separators of the given settings.
 */
#include "Platform/Sheet/Sheet.h"

#include "Common/xTemplate.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether an Excel number format shows a date or a time.
bool IsDateFormat(const QString& Format)
{
    // Quoted text is skipped, and one digit placeholder outside quotes rules a date out even after
    // a date letter: "yyyy-mm-dd" is a date, "[Red]0.00" is not.
    bool Quoted = false, Date = false;
    for (const QChar C : Format) {
        if (C == u'"') Quoted = !Quoted;
        if (Quoted) continue;
        const QChar L = C.toLower();
        if (L == u'0' || L == u'#') return false;
        if (L == u'd' || L == u'm' || L == u'y' || L == u'h' || L == u's') Date = true;
    }
    return Date;
}

// The width of a character in columns: East Asian characters take two.
int CharWidth(char16_t C)
{
    return C >= 0x2E80 && !(C >= 0xD800 && C <= 0xDFFF) && C < 0xFF61 ? 2 : 1;
}

} // namespace

TSheet::TSheet()
{
    // Index 0 is a default format, so the first AddFormat returns 1.
    FFormats.emplace_back();
}

TSheet::~TSheet() = default;

int TSheet::AddFormat(const TCellFormat& Format)
{
    FFormats.push_back(Format);
    return int(FFormats.size()) - 1;
}

void TSheet::Measure(int Col, const QString& Text)
{
    if (Col < 0) return;
    if (size_t(Col) >= FWidest.size()) FWidest.resize(size_t(Col) + 1, 0);
    int Line = 0, Widest = 0;
    for (const QChar C : Text) {
        if (C == u'\n' || C == u'\r') {
            Widest = std::max(Widest, Line);
            Line = 0;
        } else if (!C.isLowSurrogate()) {
            // A surrogate pair counts once, through its high half.
            Line += CharWidth(C.unicode());
        }
    }
    // The last line has no break after it, so Line is compared here too.
    FWidest[size_t(Col)] = std::max({FWidest[size_t(Col)], Widest, Line});
}

void TSheet::AutoFit(int First, int Last, double Factor)
{
    // Columns past the last measured one keep their width. Ten characters at factor 1.1 give 12.
    for (int Col = std::max(First, 0); Col <= Last && Col < int(FWidest.size()); ++Col)
        SetColumnWidth(Col, std::min(255.0, std::max(2.0, FWidest[size_t(Col)] * Factor + 1)));
}

QString TSheet::FormatNumber(double Value, const QString& NumberFormat, const TFormatSettings& Settings)
{
    if (NumberFormat.isEmpty() || NumberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
        // Whole numbers below 1e15 fit qint64 and print in full; 'g' with 11 digits would turn
        // 123456789012 into exponent form.
        QString T = std::abs(Value) < 1e15 && Value == std::trunc(Value) ? QString::number(qint64(Value))
                                                                         : QString::number(Value, 'g', 11);
        if (Settings.DecimalSeparator != QLatin1Char('.')) T.replace(QLatin1Char('.'), Settings.DecimalSeparator);
        return T;
    }
    // A spreadsheet program shows its built-in date forms in the user's
    // form: "m/d/yy" as the short date, "m/d/yy h:mm" with the time too.
    if (NumberFormat.compare(QLatin1String("m/d/yy"), Qt::CaseInsensitive) == 0)
        return TMacro::FormatDateTime(QStringLiteral("ddddd"), Value, Settings);
    if (NumberFormat.compare(QLatin1String("m/d/yy h:mm"), Qt::CaseInsensitive) == 0)
        return TMacro::FormatDateTime(QStringLiteral("ddddd t"), Value, Settings);
    // Tested after the built-in forms, which would also pass as dates.
    if (IsDateFormat(NumberFormat)) return TMacro::FormatDateTime(NumberFormat, Value, Settings);

    // Digit patterns such as "#,##0.00" or "## ### ##0": the group mark
    // between the placeholders, the zeros a minimum of digits.
    const qsizetype Point = NumberFormat.indexOf(QLatin1Char('.'));
    const QString Int = Point < 0 ? NumberFormat : NumberFormat.left(Point);
    int Decimals = 0;
    if (Point >= 0)
        for (qsizetype i = Point + 1; i < NumberFormat.size() && (NumberFormat[i] == u'0' || NumberFormat[i] == u'#'); ++i)
            ++Decimals;
    const int MinDigits = int(Int.count(QLatin1Char('0')));
    QChar Group;
    if (Int.contains(QLatin1Char(','))) Group = Settings.ThousandSeparator;
    else if (Int.trimmed().contains(QLatin1Char(' '))) Group = QLatin1Char(' ');

    // The sign is left off so that grouping counts digits only: -1234567.891 in "#,##0.00" becomes
    // "1234567.89", then "1,234,567.89", and gets its minus last.
    const QString Fixed = QString::number(std::abs(Value), 'f', Decimals);
    const qsizetype Dot = Fixed.indexOf(QLatin1Char('.'));
    QString Digits = Dot < 0 ? Fixed : Fixed.left(Dot);
    while (Digits.size() < MinDigits) Digits.prepend(QLatin1Char('0'));
    // Without a 0 placeholder a zero integer part vanishes: 0.5 in "#.00" gives ".50".
    if (Digits == QLatin1String("0") && MinDigits == 0) Digits.clear();
    if (!Group.isNull())
        for (qsizetype i = Digits.size() - 3; i > 0; i -= 3) Digits.insert(i, Group);
    QString R = Digits;
    if (Dot >= 0) R += Settings.DecimalSeparator + Fixed.mid(Dot + 1);
    if (R.isEmpty()) R = QStringLiteral("0");
    // A value rounded to zero gets no minus: -0.001 in "0.00" gives "0.00".
    const bool Negative = Value < 0 && std::any_of(R.cbegin(), R.cend(), [](QChar C) { return C >= u'1' && C <= u'9'; });
    return Negative ? QLatin1Char('-') + R : R;
}
