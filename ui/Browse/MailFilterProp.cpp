/*
 * Decides whether a row of a mail list passes a set of conditions. AcceptRecord goes through the
 * conditions and stops at the first that fails. Before its first test a condition is turned by
 * Prepare into date bounds or lower-case search words, which are then reused for the following
 * rows.
 */
#include "ui/Browse/MailFilterProp.h"

#include "Converter/Core/cmTranslate.h"
#include "Report/DataStore.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

// Listed in the order of TDatePeriod, whose values serve as indexes into this list.
QStringList DatePeriodCaptions()
{
    return {N_("Anytime"), N_("Yesterday"), N_("Today"), N_("Last 7 days"), N_("Last Week"), N_("This Week")};
}

PMailFilterCondition TMailFilter::Find(const QString& FieldName)
{
    for (TMailFilterCondition& C : FList)
        if (C.FieldName.compare(FieldName, Qt::CaseInsensitive) == 0) return &C;
    return nullptr;
}

// Appends without looking for an earlier condition on the same field; with two of them a row must
// pass both, and Find returns the first. The pointer is valid until the list changes again.
PMailFilterCondition TMailFilter::Add(const QString& FieldName, TCondition Condition, const QVariant& Value)
{
    TMailFilterCondition C;
    C.FieldName = FieldName;
    C.Condition = Condition;
    C.Value = Value;
    FList.push_back(C);
    return &FList.back();
}

namespace {

// Lower-cases the letters A to Z only.
QString AsciiLower(QString S)
{
    // 'A' (65) becomes 'a' (97). Letters outside A to Z stay as they are, so an accented capital
    // matches just the same capital.
    for (QChar& c : S)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return S;
}

void Prepare(TMailFilterCondition& C, const TField& Field, TDateTime Today)
{
    C.Prepared = true;
    if (Field.IsDateTime()) {
        // Dates count in days, so floor gives midnight. For Wednesday at 15:00, T is Wednesday
        // 0:00, DayOfWeek is 3 and Monday is T - 2; "Last Week" then runs from T - 9 to T - 2.
        const TDateTime T = std::floor(Today);
        // Weeks begin on Monday.
        const int DayOfWeek = DateTimeUtil::ToQDateTime(T).date().dayOfWeek();
        const TDateTime Monday = T - (DayOfWeek - 1);
        bool Ok = false;
        const int Period = C.Value.toInt(&Ok);
        switch (Ok ? Period : -1) {
        case dpYesterday: C.Condition = mcBetween; C.FStart = T - 1; C.FEnd = T; break;
        case dpToday: C.Condition = mcMore; C.FStart = T; break;
        case dpLast7Days: C.Condition = mcMore; C.FStart = T - 7; break;
        case dpLastWeek: C.Condition = mcBetween; C.FStart = Monday - 7; C.FEnd = Monday; break;
        case dpThisWeek: C.Condition = mcMore; C.FStart = Monday; break;
        // "Anytime" ends up here too, as does a value that is not a number; the dialog adds no
        // condition for "Anytime".
        default:
            throw EMailFilterError(QStringLiteral("Unknown date condition ") + C.Value.toString());
        }
        return;
    }
    static const QRegularExpression Separators(QStringLiteral("[,; ]"));
    // "Invoice; Offer" gives "invoice" and "offer"; the empty piece between the semicolon and the
    // space is dropped.
    for (const QString& W : C.Value.toString().split(Separators, Qt::SkipEmptyParts)) C.FValues.append(AsciiLower(W));
}

} // namespace

bool TMailFilter::AcceptRecord(TDataStore& Store, int RecNo, TDateTime Today)
{
    if (Today == 0) Today = DateTimeUtil::FromQDateTime(QDateTime::currentDateTime());
    for (TMailFilterCondition& C : FList) {
        const int Field = Store.FieldIndex(C.FieldName);
        // A condition on a field this store lacks doesn't count against the row.
        if (Field < 0) continue;
        if (!C.Prepared) Prepare(C, Store.Field(Field), Today);
        const QVariant V = Store.Value(RecNo, Field);
        bool Pass = false;
        switch (C.Condition) {
        case mcLess: Pass = V.isValid() && V.toDouble() < C.FStart; break;
        case mcMore: Pass = V.isValid() && V.toDouble() > C.FStart; break;
        case mcBetween: Pass = V.isValid() && V.toDouble() > C.FStart && V.toDouble() < C.FEnd; break;
        case mcContains: {
            const QString Text = AsciiLower(Store.DisplayText(RecNo, Field));
            // One of the words is enough, and it may be part of a longer word: "offer" also finds
            // "offers".
            for (const QString& W : C.FValues)
                if (Text.contains(W)) {
                    Pass = true;
                    break;
                }
            break;
        }
        }
        if (!Pass) return false;
    }
    return true;
}
