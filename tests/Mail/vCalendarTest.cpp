/*
 * Checks how calendar events are written to and read from text, how a time zone passes through
 * XML, and how a calendar file appears as a mail message. The text tests go through Write and
 * Read, which put a memory buffer in place of a file. Some pin the exact bytes written, others
 * feed hand-made iCalendar text, and two read the writer's own output back. In the message test
 * each event becomes an attachment, which gives both a calendar stream and a message that is also
 * a meeting.
 */
#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/vCalendar.h"
#include "tests/ZoneGuard.h"

#include <QBuffer>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QByteArray Write(const TvCalendar& cal)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    cal.SaveToStream(b);
    return b.data();
}

// Loads into the object it is given, so a test can read twice into one calendar; events of the
// earlier load do not stay.
void Read(TvCalendar& cal, const QByteArray& text)
{
    QBuffer b;
    // Must come before open(): QBuffer ignores setData() while it is open.
    b.setData(text);
    b.open(QIODevice::ReadOnly);
    cal.LoadFromStream(b);
}

} // namespace

TEST(vCalendar, WritesAnEventWithOnlyAStart)
{
    TvCalendar cal;
    cal.vEvents.Add()->DTStart = DateTimeUtil::EncodeDate(2024, 3, 5) + DateTimeUtil::EncodeTime(9, 7, 2);
    // Pins the defaults of an event as well as the layout. The end was never set, so it is written
    // as the zero of TDateTime, 30 December 1899 at midnight.
    EXPECT_EQ(Write(cal), QByteArray("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:20240305T090702\r\n"
                                     "DTEND:18991230T000000\r\nPRIORITY:0\r\nSTATUS:NEEDS ACTION\r\nCLASS:PUBLIC\r\n"
                                     "SUMMARY:\r\nTRANSP:0\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
}

TEST(vCalendar, RoundTripsSummaryDescriptionAndProperties)
{
    TvCalendar cal;
    TvEvent* e = cal.vEvents.Add();
    e->Summary = QStringLiteral("a=b\r\nsecond \u00e9");
    e->Description = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    e->Categories.set(caBusiness).set(caPhonecall);
    // The empty entry must vanish from the output, leaving "RESOURCES:room" without a separator.
    e->Resources = {QString(), QStringLiteral("room")};
    e->Status = esDeclined;
    e->Classification = ecConfidential;
    e->Transp = etNotFree;
    e->Location = QStringLiteral("Hall");
    e->UID = QStringLiteral("uid-1");
    const QByteArray text = Write(cal);
    // "=" and the line break are escaped as =3D and =0D=0A, for they would otherwise read as an
    // escape or end the property. The é stays as its two UTF-8 bytes.
    EXPECT_TRUE(text.contains("SUMMARY:a=3Db=0D=0Asecond \xC3\xA9\r\n"));
    EXPECT_TRUE(text.contains("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:one=0D=0A=\r\n two=0D=0A=\r\n three\r\n"));
    EXPECT_TRUE(text.contains("CATEGORIES:BUSINESS;PHONE CALL\r\n"));
    EXPECT_TRUE(text.contains("RESOURCES:room\r\n"));

    TvCalendar back;
    Read(back, text);
    ASSERT_EQ(back.vEvents.Count(), 1);
    const TvEvent* r = back.vEvents.GetvEvent(0);
    EXPECT_EQ(r->Summary, e->Summary);
    // The folded lines come back as one string with their breaks gone, so the expected value is
    // spelled out here and not taken from e.
    EXPECT_EQ(r->Description, QStringList{QStringLiteral("onetwothree")});
    EXPECT_EQ(r->Categories, e->Categories);
    EXPECT_EQ(r->Status, esDeclined);
    EXPECT_EQ(r->Classification, ecConfidential);
    EXPECT_EQ(r->Transp, etNotFree);
    EXPECT_EQ(r->Location, QStringLiteral("Hall"));
    EXPECT_EQ(r->UID, QStringLiteral("uid-1"));
}

TEST(vCalendar, ReadsICalendarText)
{
    TvCalendar cal;
    // The byte order mark is a literal of its own because a hex escape takes in all hex digits
    // that follow: "\xBF" directly before "BEGIN" would swallow the B and the E.
    Read(cal, "\xEF\xBB\xBF" "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
              "BEGIN:VEVENT\r\nSUMMARY:before\r\nEND:VEVENT\r\n"
              "BEGIN:VTIMEZONE\r\nTZID:India\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
              "TZOFFSETFROM:-0530\r\nTZOFFSETTO:+0100\r\nTZNAME:IST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
              "BEGIN:VEVENT\r\n"
              "DTSTART;TZID=\"Zone: A\":20150208T130000\r\n"
              "DTEND;VALUE=DATE:20150209\r\n"
              "DESCRIPTION:first part\r\n  and second\r\n"
              "ATTENDEE;CN=X:mailto:x@y.z\r\n continued attendee\r\n"
              "STATUS:NEEDS-ACTION\r\n"
              "summary:lower case is not read\r\n"
              "SUMMARY;LANGUAGE=en:Monthly Meeting\r\n"
              "PRIORITY:5\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(cal.vEvents.Count(), 2);
    // A zone applies to events that come after it in the text; this one stands before the
    // VTIMEZONE block.
    EXPECT_EQ(cal.vEvents.GetvEvent(0)->vTimeZone.ID, QString());
    const TvEvent* e = cal.vEvents.GetvEvent(1);
    EXPECT_EQ(e->vTimeZone.ID, QStringLiteral("India"));
    // Offsets are kept in minutes with their sign: -0530 is -(5 * 60 + 30) = -330.
    EXPECT_EQ(e->vTimeZone.Standard.OffsetFrom, -330);
    EXPECT_EQ(e->vTimeZone.Standard.OffsetTo, 60);
    EXPECT_EQ(e->vTimeZone.Standard.Name, QStringLiteral("IST"));
    // The colon inside the quoted "Zone: A" must not end the parameters. The name matches no known
    // zone, so the time stays as written.
    EXPECT_EQ(e->DTStart, DateTimeUtil::EncodeDate(2015, 2, 8) + DateTimeUtil::EncodeTime(13, 0, 0));
    EXPECT_EQ(e->DTEnd, DateTimeUtil::EncodeDate(2015, 2, 9));
    // Folded lines of a property we do not keep are not added to the description.
    EXPECT_EQ(e->Description, QStringList{QStringLiteral("first partand second")});
    // The reader takes the hyphenated form, while the writer puts "NEEDS ACTION" with a space.
    EXPECT_EQ(e->Status, esNeedsAction);
    EXPECT_EQ(e->Summary, QStringLiteral("Monthly Meeting"));
    EXPECT_EQ(e->Priority, 5);
}

TEST(vCalendar, ReadsTimesInUtcOrANamedZoneAsThoseMoments)
{
    // 17:00 UTC on 10 May 2022, written in several ways; the file keeps a
    // zone of its own too.
    const QDateTime Moment(QDate(2022, 5, 10), QTime(17, 0), QTimeZone::utc());
    const TDateTime Wall = DateTimeUtil::EncodeDate(2022, 5, 10) + DateTimeUtil::EncodeTime(17, 0, 0);
    struct TCase { const char* Start; bool IsMoment; };
    // The first five all mean 17:00 UTC. In May New York is 4 hours behind, so 13:00 fits, and
    // Pacific time 7 behind, so 10:00; Berlin is 2 ahead, giving 19:00. "Harbour time" is defined
    // in the text below as +0530, so 22:30 less 5:30 is 17:00 again.
    const TCase Cases[] = {
        {"DTSTART:20220510T170000Z", true},
        {"DTSTART;TZID=America/New_York:20220510T130000", true},
        {"DTSTART;VALUE=DATE-TIME;TZID=\"Pacific Standard Time\":20220510T100000", true},
        {"DTSTART;TZID=/mozilla.org/20050126_1/Europe/Berlin:20220510T190000", true},
        {"DTSTART;TZID=Harbour time:20220510T223000", true},
        // No zone, or one that names nothing known: the time as it stands.
        {"DTSTART:20220510T170000", false},
        {"DTSTART;TZID=Nowhere Standard Time:20220510T170000", false},
    };
    // The outcome must not hang on the local zone. Under UTC a moment and a plain wall time have
    // the same digits, so only the other two zones can tell a wrong conversion from a right one.
    for (const char* Zone : {"America/New_York", "Asia/Kolkata", "UTC"}) {
        const TZoneGuard InZone(Zone);
        for (const TCase& C : Cases) {
            TvCalendar cal;
            Read(cal, QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                 "BEGIN:VTIMEZONE\r\nTZID:Harbour time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                                 "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                                 "BEGIN:VEVENT\r\n") + C.Start +
                           "\r\nDTEND:20220510T180000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
            ASSERT_EQ(cal.vEvents.Count(), 1);
            const TvEvent* E = cal.vEvents.GetvEvent(0);
            if (C.IsMoment) EXPECT_EQ(DateTimeUtil::MomentOf(E->DTStart), Moment) << Zone << " " << C.Start;
            else EXPECT_EQ(E->DTStart, Wall) << Zone << " " << C.Start;
            // The end has its own "Z" and must come out one hour after Moment, whatever zone the
            // start names.
            EXPECT_EQ(DateTimeUtil::MomentOf(E->DTEnd), Moment.addSecs(3600)) << Zone;
        }
        // A date is a date in every zone.
        TvCalendar cal;
        // Converting would shift the day: midnight of 10 May in Tokyo is 11:00 on 9 May in New
        // York. The text also shows that an event is read without a VCALENDAR around it.
        Read(cal, "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE;TZID=Asia/Tokyo:20220510\r\nEND:VEVENT\r\n");
        EXPECT_EQ(cal.vEvents.GetvEvent(0)->DTStart, DateTimeUtil::EncodeDate(2022, 5, 10)) << Zone;
    }
}

TEST(vCalendar, KeepsDoubleQuotesInValues)
{
    TvCalendar cal;
    // Quotes hide colons only among the parameters. In DTSTART two quoted colons are passed over
    // and the third starts the value; after that, quotes and colons are plain text, as in the
    // description.
    Read(cal, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
              "DTSTART;TZID=\"Zone: A\";X-NOTE=\"b:c\":20150208T130000\r\n"
              "SUMMARY:Review of \"Q3\" plan\r\n"
              "DESCRIPTION:Say \"hi\": then go\r\n"
              "LOCATION;LANGUAGE=\"en\":Room \"A\"\r\n"
              "UID;X-OPEN=\"a:b\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(cal.vEvents.Count(), 1);
    const TvEvent* e = cal.vEvents.GetvEvent(0);
    EXPECT_EQ(e->DTStart, DateTimeUtil::EncodeDate(2015, 2, 8) + DateTimeUtil::EncodeTime(13, 0, 0));
    EXPECT_EQ(e->Summary, QStringLiteral("Review of \"Q3\" plan"));
    EXPECT_EQ(e->Description, QStringList{QStringLiteral("Say \"hi\": then go")});
    EXPECT_EQ(e->Location, QStringLiteral("Room \"A\""));
    // A quote that never closes: the first ":" still ends the parameters.
    EXPECT_EQ(e->UID, QStringLiteral("b"));

    // What the writer writes comes back.
    TvCalendar back;
    Read(back, Write(cal));
    ASSERT_EQ(back.vEvents.Count(), 1);
    EXPECT_EQ(back.vEvents.GetvEvent(0)->Summary, e->Summary);
    EXPECT_EQ(back.vEvents.GetvEvent(0)->Description, e->Description);
    EXPECT_EQ(back.vEvents.GetvEvent(0)->Location, e->Location);
}

TEST(vCalendar, BadInput)
{
    TvCalendar cal;
    // Month 13 and day 40 cannot be converted. The load is not rolled back: both events, the
    // finished one and the one being read, are still there after the exception.
    EXPECT_THROW(Read(cal, "BEGIN:VEVENT\r\nSUMMARY:kept\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART:20151340T000000\r\n"),
                 EvCalendarConvertError);
    EXPECT_EQ(cal.vEvents.Count(), 2);
    // The bytes FF and FE never occur in UTF-8. Such text gives no events and no exception, and
    // the two events from before are gone.
    Read(cal, "BEGIN:VEVENT\r\nSUMMARY:\xFF\xFE\r\nEND:VEVENT\r\n");
    EXPECT_EQ(cal.vEvents.Count(), 0);
}

TEST(vCalendar, TimeZoneXml)
{
    TvTimeZone tz;
    // Holds "&", "<" and ">", which break the XML unless they are escaped and restored.
    tz.ID = QStringLiteral("Zone & <1>");
    tz.URL = QStringLiteral("http://x");
    tz.Daylight.OffsetFrom = 60;
    tz.Daylight.DTStart = DateTimeUtil::EncodeDate(2024, 3, 31) + DateTimeUtil::EncodeTime(2, 0, 0);
    tz.Standard.OffsetTo = -330;
    tz.Standard.Name = QStringLiteral("S");
    TvTimeZone back;
    back.LoadFromXml(tz.ToXml());
    EXPECT_EQ(back.ID, tz.ID);
    EXPECT_EQ(back.URL, tz.URL);
    EXPECT_EQ(back.Daylight.OffsetFrom, 60);
    EXPECT_EQ(back.Daylight.DTStart, tz.Daylight.DTStart);
    EXPECT_EQ(back.Standard.OffsetTo, -330);
    EXPECT_EQ(back.Standard.Name, QStringLiteral("S"));
}

TEST(ICSMailMsg, EventsAreAttachmentsAndMeetings)
{
    QBuffer source;
    source.setData("BEGIN:VCALENDAR\r\n"
                   "BEGIN:VEVENT\r\nSUMMARY:One\r\nUID:u1\r\nLOCATION:Room 1\r\nDTSTART:20240305T090000\r\n"
                   "DESCRIPTION:Agenda <b>\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nSUMMARY:Two\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nSUMMARY:Three\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    source.open(QIODevice::ReadOnly);
    auto msg = CreateICSMailMsg(QStringLiteral("cal.ics"), &source, true);
    EXPECT_TRUE(std::dynamic_pointer_cast<IFakeMailMessage>(msg));
    EXPECT_EQ(msg->Body(mbtText), QString());
    EXPECT_EQ(msg->Headers(), QStringLiteral("1.2.0.0"));
    const auto list = msg->Attaches();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetAttach(2)->FileName(), QStringLiteral("Three.ics"));

    const auto first = list->GetAttach(0);
    const auto content = first->Content();
    // Compares the two handles, not the bytes: a second call must give the same stream object,
    // which is then read from its start.
    EXPECT_EQ(content, first->Content());
    TvCalendar copy;
    copy.LoadFromStream(*content);
    ASSERT_EQ(copy.vEvents.Count(), 1);
    EXPECT_EQ(copy.vEvents.GetvEvent(0)->Summary, QStringLiteral("One"));

    const auto event = first->AsMailMessage();
    EXPECT_EQ(event->Body(mbtHTML), QStringLiteral("<h1>One</h1>\r\nAgenda <b>"));
    EXPECT_EQ(event->Body(mbtText), QStringLiteral("One\r\nAgenda <b>"));
    EXPECT_EQ(event->Headers(), QStringLiteral("u1"));
    // The message and the meeting are one object seen through two interfaces; the cast gives null
    // if the second is missing.
    const auto meeting = std::dynamic_pointer_cast<IMeeting>(event);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->Location(), QStringLiteral("Room 1"));
    EXPECT_EQ(meeting->AppoitmentStart(), DateTimeUtil::EncodeDate(2024, 3, 5) + DateTimeUtil::EncodeTime(9, 0, 0));
}
