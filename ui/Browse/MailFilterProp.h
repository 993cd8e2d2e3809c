#pragma once
// The advanced filter of a mail list: conditions on some of the store's
// fields (words a text field must contain, a period a date must fall in).
// A filter without conditions accepts every row.

#include "Common/DateTime.h"
#include "Common/Exceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TDataStore;

WENDLORE_EXCEPTION(EMailFilterError, Exception)

enum TCondition { mcLess, mcMore, mcBetween, mcContains };

// The date periods the date condition offers, by number.
enum TDatePeriod { dpAnytime, dpYesterday, dpToday, dpLast7Days, dpLastWeek, dpThisWeek };
QStringList DatePeriodCaptions();

struct TMailFilterCondition {
    QString FieldName;
    TCondition Condition = mcContains;
    QVariant Value;
    // Made at the first test.
    bool Prepared = false;
    QStringList FValues;
    TDateTime FStart = 0;
    TDateTime FEnd = 0;
};
using PMailFilterCondition = TMailFilterCondition*;

class TMailFilter {
public:
    std::vector<TMailFilterCondition>& List() { return FList; }
    PMailFilterCondition Find(const QString& FieldName);
    bool IsEmpty() const { return FList.empty(); }
    void Clear() { FList.clear(); }
    PMailFilterCondition Add(const QString& FieldName, TCondition Condition, const QVariant& Value);
    // Whether row RecNo of Store passes every condition. Today is the date
    // the periods are counted from (the current date when 0).
    bool AcceptRecord(TDataStore& Store, int RecNo, TDateTime Today = 0);

private:
    std::vector<TMailFilterCondition> FList;
};
