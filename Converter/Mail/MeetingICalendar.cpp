/*
 * Builds the text of an iCalendar object holding one event from a message and its meeting data.
 * MeetingICalendar collects whole property lines in a list, passing each value through the helper
 * that fits its place (escaped text, quoted parameter or mail address), and folds and ends the
 * lines only when all are there. Nothing is kept between calls. Missing times, location, organizer
 * or body text leave their lines out, while the identifier, DTSTAMP and SUMMARY are written in
 * every case.
 */
#include "Converter/Mail/MeetingICalendar.h"

#include "Converter/Mail/MailBodyText.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QUrl>

namespace {

// A moment in UTC: 20220510T080000Z.
QString UtcText(const QDateTime& Moment)
{
    // The "Z" is plain quoted text in the format, so the conversion to UTC must come first. An
    // invalid moment gives an empty string.
    return Moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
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
            // CR LF counts as one break, so the pair gives a single "\n"; a lone CR or LF gives
            // one too.
            if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
            Out += QStringLiteral("\\n");
        } else if (c.unicode() >= 0x20 || c == u'\t') {
            // Other control characters are dropped; the tab stays.
            Out += c;
        }
    }
    return Out;
}

// An address as a line holds it: without control characters.
QString NoControls(const QString& Text)
{
    // A line break left in an address would end its property line early.
    QString Out;
    for (const QChar c : Text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) Out += c;
    return Out.trimmed();
}

// An address as a "mailto:" value holds it: a domain in other than ASCII in
// its IDNA ("xn--") form, as the message's own headers write it.
QString MailtoAddress(const QString& Address)
{
    const qsizetype At = Address.lastIndexOf(u'@');
    if (At < 0) return Address;
    const QString Domain = Address.mid(At + 1);
    bool Ascii = true;
    for (const QChar c : Domain) Ascii = Ascii && c.unicode() < 0x80;
    // A domain that can't be converted gives an empty result, and the address then stays as it
    // was.
    const QByteArray Ace = Ascii ? QByteArray() : QUrl::toAce(Domain);
    return Ace.isEmpty() ? Address : Address.left(At + 1) + QString::fromLatin1(Ace);
}

// A parameter value in double quotes, which it can't hold itself.
QString QuotedParam(const QString& Text)
{
    QString Out;
    for (const QChar c : Text)
        if (c != u'"' && c.unicode() >= 0x20) Out += c;
    // Within the quotes a colon, semicolon or comma of a name doesn't end the parameter.
    return u'"' + Out + u'"';
}

// The line folded so that no line is longer than 75 octets of UTF-8; a
// character (or surrogate pair) is never split.
QString Fold(const QString& Line)
{
    QString Out;
    int Octets = 0;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        // Both halves of a pair are measured together, as the four octets they take in UTF-8.
        const bool Pair = Line[i].isHighSurrogate() && i + 1 < Line.size();
        const QString c = Line.mid(i, Pair ? 2 : 1);
        const int n = int(c.toUtf8().size());
        // In plain ASCII the first line takes 75 characters and each later one 74, since its
        // leading space counts as one octet. A three-octet character met at octet 73 would make
        // 76, so it moves whole to the next line.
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
    const QDateTime Start = Meeting.StartMoment();
    const QDateTime End = Meeting.EndMoment();
    const QDateTime Modified = Msg.DateMoment(mdModification);
    const IMailRecipientPtr Organizer = Msg.Sender();
    const QString OrganizerAddress = Organizer ? NoControls(Organizer->EMail()) : QString();
    // The same appointment gets the same identifier in every run.
    QCryptographicHash Id(QCryptographicHash::Sha1);
    // The line feed after each part keeps the parts distinct: text moved from the subject to the
    // location changes the hash. The modification time is left out, so it doesn't alter the
    // identifier.
    for (const QString& Part : {Msg.Subject(), UtcText(Start), UtcText(End), Meeting.Location(), OrganizerAddress})
        Id.addData((Part + u'\n').toUtf8());

    QStringList L;
    L << QStringLiteral("BEGIN:VCALENDAR") << QStringLiteral("PRODID:-//Wendlore//Wendlore//EN")
      << QStringLiteral("VERSION:2.0") << QStringLiteral("METHOD:") + QLatin1String(kMeetingCalendarMethod)
      << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:") + QString::fromLatin1(Id.result().toHex());
    // The clock is the last resort: with a modification or start time the same message gives the
    // same stamp each time.
    const QDateTime Stamp = Modified.isValid() ? Modified : Start.isValid() ? Start : QDateTime::currentDateTimeUtc();
    L << QStringLiteral("DTSTAMP:") + UtcText(Stamp);
    if (Start.isValid()) L << QStringLiteral("DTSTART:") + UtcText(Start);
    if (End.isValid()) L << QStringLiteral("DTEND:") + UtcText(End);
    if (Modified.isValid()) L << QStringLiteral("LAST-MODIFIED:") + UtcText(Modified);
    L << QStringLiteral("SUMMARY:") + EscapeText(Msg.Subject());
    if (!Meeting.Location().isEmpty()) L << QStringLiteral("LOCATION:") + EscapeText(Meeting.Location());
    // An address also implies that Organizer isn't null, so its name can be read below.
    if (OrganizerAddress.contains(u'@')) {
        QString Line = QStringLiteral("ORGANIZER");
        if (const QString Name = Organizer->Name().trimmed(); !Name.isEmpty()) Line += QStringLiteral(";CN=") + QuotedParam(Name);
        L << Line + QStringLiteral(":mailto:") + MailtoAddress(OrganizerAddress);
    }
    const std::pair<TMailRecipientType, const char*> Roles[] = {
        {mrtTo, "REQ-PARTICIPANT"}, {mrtCC, "OPT-PARTICIPANT"}, {mrtBCC, "NON-PARTICIPANT"}};
    for (const auto& [Type, Role] : Roles) {
        const IMailRecipientListPtr List = Msg.Recipients(Type);
        // A null list gives no attendees of that kind.
        for (int i = 0; List && i < List->Count(); ++i) {
            const IMailRecipientPtr R = List->GetRecipient(i);
            const QString Address = R ? NoControls(R->EMail()) : QString();
            if (Address.isEmpty()) continue;
            QString Line = QStringLiteral("ATTENDEE;ROLE=") + QLatin1String(Role);
            if (const QString Name = R->Name().trimmed(); !Name.isEmpty()) Line += QStringLiteral(";CN=") + QuotedParam(Name);
            L << Line + QStringLiteral(":mailto:") + MailtoAddress(Address);
        }
    }
    if (const QString Text = MailTextBody(Msg); !Text.trimmed().isEmpty())
        L << QStringLiteral("DESCRIPTION:") + EscapeText(Text);
    L << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    QString Out;
    // Folded last, because the limit covers the property name and parameters as well as the value.
    for (const QString& Line : std::as_const(L)) Out += Fold(Line);
    return Out;
}
