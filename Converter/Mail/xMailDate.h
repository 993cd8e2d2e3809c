#pragma once
// Reads the date of an Internet message ("Date" header, or the end of a
// "Received" header) in the RFC 5322 forms and the looser ones mail programs
// write. Tokens may come in any order.

#include "Common/DateTime.h"

#include <QDateTime>
#include <QString>

class TEMLDate {
public:
    // Each answers whether the token is of its kind and, if so, its value.
    static bool IsDay(const QString& S, int& Day);
    static bool IsDayOfWeek(const QString& S);
    static bool IsMonth(const QString& S, int& Month);
    static bool IsTime(const QString& S, TDateTime& Time);
    static bool IsYear(const QString& S, int& Year);
    static bool IsTimeZone(const QString& S, TDateTime& UTCOffset);
};

// DateTime is the moment as local wall-clock time, UTCOffset the offset the
// text gave (a fraction of a day, 0 when none). When the text holds no
// complete, valid date, DateTime is the current moment, UTCOffset 0 and the
// answer false; nothing is raised.
bool ParseMailDate(const QString& Text, TDateTime& DateTime, TDateTime& UTCOffset);

// The moment the text names, in UTC; invalid when the text holds no
// complete, valid date. UTCOffset, when given, receives the offset the text
// gave (0 when none).
QDateTime ParseMailMoment(const QString& Text, TDateTime* UTCOffset = nullptr);
