#include "Converter/Mail/MeetingICalendar.h"

#include "Converter/Mail/MailBodyText.h"

#include <QCryptographicHash>
#include <QStringList>

namespace {

// A date and time as the moment in UTC: 20220510T080000Z.
QString UtcText(TDateTime Value)
{
    return DateTimeUtil::ToQDateTime(Value).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// A TEXT value: backslashes, ";" and "," escaped, line breaks as "\n".
QString EscapeText(const QString& Text)
{
    QString Out;
    Out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'\\' || c == u';' || c == u',') {
            Out += u'\\';
            Out += c;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
            Out += QStringLiteral("\\n");
        } else if (c.unicode() >= 0x20 || c == u'\t') {
            Out += c;
        }
    }
    return Out;
}

// An address as a line holds it: without control characters.
QString NoControls(const QString& Text)
{
    QString Out;
    for (const QChar c : Text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) Out += c;
    return Out.trimmed();
}

// A parameter value in double quotes, which it can't hold itself.
QString QuotedParam(const QString& Text)
{
    QString Out;
    for (const QChar c : Text)
        if (c != u'"' && c.unicode() >= 0x20) Out += c;
    return u'"' + Out + u'"';
}

// The line folded so that no line is longer than 75 octets of UTF-8; a
// character (or surrogate pair) is never split.
QString Fold(const QString& Line)
{
    QString Out;
    int Octets = 0;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const bool Pair = Line[i].isHighSurrogate() && i + 1 < Line.size();
        const QString c = Line.mid(i, Pair ? 2 : 1);
        const int n = int(c.toUtf8().size());
        if (Octets + n > 75) {
            Out += QStringLiteral("\r\n ");
            Octets = 1;
        }
        Out += c;
        Octets += n;
        if (Pair) ++i;
    }
    return Out + QStringLiteral("\r\n");
}

} // namespace

QString MeetingICalendar(IMailMessage& Msg, IMeeting& Meeting)
{
    const TDateTime Start = Meeting.AppoitmentStart();
    const TDateTime End = Meeting.AppoitmentEnd();
    const TDateTime Modified = Msg.Date(mdModification);
    const IMailRecipientPtr Organizer = Msg.Sender();
    const QString OrganizerAddress = Organizer ? NoControls(Organizer->EMail()) : QString();
    // The same appointment gets the same identifier in every run.
    QCryptographicHash Id(QCryptographicHash::Sha1);
    for (const QString& Part : {Msg.Subject(), UtcText(Start), UtcText(End), Meeting.Location(), OrganizerAddress})
        Id.addData((Part + u'\n').toUtf8());

    QStringList L;
    L << QStringLiteral("BEGIN:VCALENDAR") << QStringLiteral("PRODID:-//Wendlore//Wendlore//EN")
      << QStringLiteral("VERSION:2.0") << QStringLiteral("METHOD:") + QLatin1String(kMeetingCalendarMethod)
      << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:") + QString::fromLatin1(Id.result().toHex());
    const TDateTime Stamp = Modified != 0 ? Modified : Start;
    L << QStringLiteral("DTSTAMP:") + (Stamp != 0 ? UtcText(Stamp) : QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    if (Start != 0) L << QStringLiteral("DTSTART:") + UtcText(Start);
    if (End != 0) L << QStringLiteral("DTEND:") + UtcText(End);
    if (Modified != 0) L << QStringLiteral("LAST-MODIFIED:") + UtcText(Modified);
    L << QStringLiteral("SUMMARY:") + EscapeText(Msg.Subject());
    if (!Meeting.Location().isEmpty()) L << QStringLiteral("LOCATION:") + EscapeText(Meeting.Location());
    if (OrganizerAddress.contains(u'@')) L << QStringLiteral("ORGANIZER:mailto:") + OrganizerAddress;
    const std::pair<TMailRecipientType, const char*> Roles[] = {
        {mrtTo, "REQ-PARTICIPANT"}, {mrtCC, "OPT-PARTICIPANT"}, {mrtBCC, "NON-PARTICIPANT"}};
    for (const auto& [Type, Role] : Roles) {
        const IMailRecipientListPtr List = Msg.Recipients(Type);
        for (int i = 0; List && i < List->Count(); ++i) {
            const IMailRecipientPtr R = List->GetRecipient(i);
            const QString Address = R ? NoControls(R->EMail()) : QString();
            if (Address.isEmpty()) continue;
            QString Line = QStringLiteral("ATTENDEE;ROLE=") + QLatin1String(Role);
            if (const QString Name = R->Name().trimmed(); !Name.isEmpty()) Line += QStringLiteral(";CN=") + QuotedParam(Name);
            L << Line + QStringLiteral(":mailto:") + Address;
        }
    }
    if (const QString Text = MailTextBody(Msg); !Text.trimmed().isEmpty())
        L << QStringLiteral("DESCRIPTION:") + EscapeText(Text);
    L << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    QString Out;
    for (const QString& Line : std::as_const(L)) Out += Fold(Line);
    return Out;
}
