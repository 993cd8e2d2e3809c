#pragma once
// Lets GoogleTest print Qt strings and times readably in failure messages
// and in the names of parameterised tests.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}

// A time as written and as the moment in UTC it names.
inline void PrintTo(const QDateTime& d, std::ostream* os)
{
    *os << d.toString(Qt::ISODateWithMs).toStdString() << " (" << d.toUTC().toString(Qt::ISODate).toStdString() << ')';
}
