/*
 * Looks for an IP address in the header lines of a message, trying the headers in a fixed order
 * and stopping at the first one that yields an address. ValueOf picks a header by name, AddressIn
 * takes the address out of its text, and the Received headers are walked in GetSenderIPFromHeaders
 * itself because they can repeat and fold.
 */
#include "Converter/Mail/CleverMailHelper.h"

#include "Platform/Mime/MimeMessage.h"

#include <QRegularExpression>

namespace {

QString AddressIn(const QString& value)
{
    static const QRegularExpression v4(QStringLiteral("([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})"));
    static const QRegularExpression v6(
        QStringLiteral("\\[(s*((([0-9A-Fa-f]{1,4}:){7}(([0-9A-Fa-f]{1,4})|:))|))\\]"));
    // A dotted address wins over a bracketed one, even when it stands later in the text.
    auto m = v4.match(value);
    if (m.hasMatch() && m.capturedLength(0) > 0) return m.captured(0);
    auto it = v6.globalMatch(value);
    while (it.hasNext()) {
        m = it.next();
        if (m.capturedLength(1) > 0) return m.captured(1);
    }
    return QString();
}

// The value of the first "Name:" line, ignoring case, or a null text.
QString ValueOf(const QStringList& lines, QLatin1String name)
{
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) continue;
        if (QStringView(line).left(colon).compare(name, Qt::CaseInsensitive) == 0) return line.mid(colon + 1);
    }
    return QString();
}

} // namespace

QString GetSenderIPFromHeaders(const QStringList& lines)
{
    QString ip = AddressIn(ValueOf(lines, QLatin1String("X-AOL-ORIG-IP")));
    if (!ip.isEmpty()) return ip;

    // Mail servers put their Received line on top, so the lowest one is the closest to the sender.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString& line = lines.at(i);
        if (!line.startsWith(QLatin1String("Received:"), Qt::CaseInsensitive)) continue;
        QString value = line.mid(line.indexOf(u':') + 2).trimmed();
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString& next = lines.at(j);
            // Lines that begin with a blank or tab continue the header and are joined to it, as
            // the address may stand on one of them.
            if (next.isEmpty() || (next.at(0) != u' ' && next.at(0) != u'\t')) break;
            value += u' ' + next.trimmed();
        }
        ip = AddressIn(value);
        if (!ip.isEmpty()) return ip;
    }

    ip = AddressIn(ValueOf(lines, QLatin1String("X-AOL-IP")));
    if (!ip.isEmpty()) return ip;
    return AddressIn(ValueOf(lines, QLatin1String("X-Originating-IP")));
}

QString GetSenderIPFromHeaders(const TMimeMessage& Msg)
{
    return GetSenderIPFromHeaders(Msg.RawHeaderLines());
}
