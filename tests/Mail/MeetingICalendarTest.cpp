// The calendar object of an appointment: its moments in UTC whatever the
// machine's zone, text values escaped, lines folded within 75 octets
// without splitting a character.
#include "Converter/Mail/MeetingICalendar.h"
#include "MailHTMLFakes.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace MailHTMLFakes;

namespace {

// The object's lines with folded lines joined again.
QStringList Unfolded(const QString& Text)
{
    QStringList Lines;
    for (const QString& L : Text.split(QStringLiteral("\r\n"))) {
        if (L.startsWith(u' ') && !Lines.isEmpty()) Lines.last() += L.mid(1);
        else if (!L.isEmpty()) Lines << L;
    }
    return Lines;
}

} // namespace

TEST(MeetingICalendar, WritesMomentsInUtcAndEscapedFoldedText)
{
    const QByteArray OldZone = qgetenv("TZ");
    const bool HadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    auto M = std::make_shared<TFakeMeeting>();
    M->FSubject = QStringLiteral("Board; budget, \"Q3\" \\ review");
    M->FLocation = QStringLiteral("Room 4, Pier");
    M->FText = QStringLiteral("First line\r\nSecond line\n") + QString(60, QChar(0x00E9)) + QStringLiteral("\U0001F6A2 end");
    M->FHTML.clear();
    M->FTo = std::make_shared<TFakeRecipients>();
    M->FTo->Items.push_back(std::make_shared<TFakeRecipient>(QStringLiteral("x"), QStringLiteral("mira@harbour.example"),
                                                             QStringLiteral("Mira \"M\" Kalden")));
    M->FTo->Items.push_back(std::make_shared<TFakeRecipient>(QStringLiteral("nobody"), QString()));
    const QString Text = MeetingICalendar(*M, *M);
    const QString Again = MeetingICalendar(*M, *M);
    if (HadZone) qputenv("TZ", OldZone); else qunsetenv("TZ");
    tzset();

    for (const QString& Line : Text.split(QStringLiteral("\r\n"))) {
        EXPECT_LE(Line.toUtf8().size(), 75) << Line.toStdString();
        EXPECT_FALSE(Line.contains(u'\n') || Line.contains(u'\r'));
    }
    EXPECT_TRUE(Text.endsWith(QStringLiteral("END:VCALENDAR\r\n")));
    const QStringList L = Unfolded(Text);
    // 10:00 and 11:30 in Tokyo are 01:00 and 02:30 UTC.
    const QStringList Expected{
        QStringLiteral("DTSTART:20220510T010000Z"),
        QStringLiteral("DTEND:20220510T023000Z"),
        QStringLiteral("SUMMARY:Board\\; budget\\, \"Q3\" \\\\ review"),
        QStringLiteral("LOCATION:Room 4\\, Pier"),
        QStringLiteral("ORGANIZER:mailto:odile@harbour.example"),
        QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"Mira M Kalden\":mailto:mira@harbour.example"),
        QStringLiteral("DESCRIPTION:First line\\nSecond line\\n") + QString(60, QChar(0x00E9)) + QStringLiteral("\U0001F6A2 end"),
        QStringLiteral("METHOD:PUBLISH"),
    };
    for (const QString& E : Expected) EXPECT_TRUE(L.contains(E)) << E.toStdString() << "\n" << Text.toStdString();
    // An attendee without an address is no attendee.
    EXPECT_EQ(L.filter(QStringLiteral("ATTENDEE")).size(), 1);
    // The same appointment, the same identifier.
    EXPECT_EQ(L.filter(QStringLiteral("UID:")).size(), 1);
    EXPECT_EQ(Unfolded(Again).filter(QStringLiteral("UID:")), L.filter(QStringLiteral("UID:")));
}

TEST(MeetingICalendar, NamesTheOrganizerAndWritesEveryDomainInIdnaForm)
{
    struct TCase {
        const char* Name;
        const char* Address;
        const char* Organizer;
    };
    const TCase Cases[] = {
        {"Odile Ferrand", "odile@harbour.example", "ORGANIZER;CN=\"Odile Ferrand\":mailto:odile@harbour.example"},
        {"", "odile@harbour.example", "ORGANIZER:mailto:odile@harbour.example"},
        {"Jörg Brücke", "joerg@brücke.example", "ORGANIZER;CN=\"Jörg Brücke\":mailto:joerg@xn--brcke-lva.example"},
    };
    for (const TCase& C : Cases) {
        auto M = std::make_shared<TFakeMeeting>();
        M->FSender = std::make_shared<TFakeRecipient>(QStringLiteral("x"), QString::fromUtf8(C.Address), QString::fromUtf8(C.Name));
        M->FTo = std::make_shared<TFakeRecipients>();
        M->FTo->Items.push_back(std::make_shared<TFakeRecipient>(QStringLiteral("x"), QStringLiteral("taro@山田.example"),
                                                                 QStringLiteral("山田 太郎")));
        const QStringList L = Unfolded(MeetingICalendar(*M, *M));
        EXPECT_EQ(L.filter(QStringLiteral("ORGANIZER")), QStringList{QString::fromUtf8(C.Organizer)});
        EXPECT_EQ(L.filter(QStringLiteral("ATTENDEE")),
                  QStringList{QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"山田 太郎\":mailto:taro@xn--rhtu98c.example")});
    }
}
