/*
 * Reads vCard text into contacts and checks the fields that come out. Most tests hand raw bytes to
 * a TvCard through an in-memory buffer and inspect the single contact it gained; the round-trip
 * tests first let another TvCard write the text. Several cases feed bad or unusual input and
 * expect the field to stay empty or zero while the rest of the card is still read. ReadOne returns
 * a reference into the card it filled, so that card has to outlive the checks.
 */
#include "Converter/Mail/vCard.h"
#include "tests/ZoneGuard.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Adds the cards of the text to those already in the card. The bytes go in undecoded, so the
// reader itself has to settle the character set. QBuffer ignores setData while it is open, hence
// the order of the calls.
void Insert(TvCard& card, const QByteArray& text)
{
    QBuffer b;
    b.setData(text);
    b.open(QIODevice::ReadOnly);
    card.InsertFromStream(b);
}

// The one contact of the text.
TvContact& ReadOne(TvCard& card, const QByteArray& text)
{
    Insert(card, text);
    // A non-fatal check: with more than one contact the test goes on with the last. The text must
    // yield at least one, since the index used next is the count minus one.
    EXPECT_EQ(card.vContacts().Count(), 1);
    return *card.vContacts().GetvContact(card.vContacts().Count() - 1);
}

// std::string compares directly with the char literals of the tables and is printed readably when
// a check fails; the result is UTF-8.
std::string S(const QString& s) { return s.toStdString(); }

// QDateTime values compare as moments, so times are equal whichever zone they are expressed in.
QDateTime At(TDateTime d) { return DateTimeUtil::ToQDateTime(d); }

} // namespace

TEST(vCardReader, IgnoresTextOutsideCards)
{
    TvCard card;
    // Three FN lines compete here: a reader that ignored BEGIN would take the first, one that
    // ignored END would end up with the last.
    TvContact& c = ReadOne(card, "FN:Outside\nnoise\nBEGIN:VCARD\nFN:Inside\nEND:VCARD\nFN:After\n");
    EXPECT_EQ(S(c.FullName), "Inside");
}

TEST(vCardReader, Names)
{
    struct TCase { const char* Line; const char* Last; const char* First; const char* Middle; };
    // The value is split as last;first;middle, and the fourth and fifth components are not
    // checked. A value with no semicolon fills nothing, so "N:A" leaves even the last name empty.
    // In the last row the backslash keeps a separator inside its component: "Doe\;Smith" is one
    // last name.
    const TCase cases[] = {
        {"N:A;B;C;D;E", "A", "B", "C"},
        {"N:A;B", "A", "B", ""},
        {"N:A", "", "", ""},
        {"N;CHARSET=UTF-8:A;B;C;;", "A", "B", "C"},
        {"N:Doe\\;Smith;Jo\\,e;;;", "Doe;Smith", "Jo,e", ""},
    };
    for (const TCase& tc : cases) {
        TvCard card;
        TvContact& c = ReadOne(card, QByteArray("BEGIN:VCARD\n") + tc.Line + "\nEND:VCARD\n");
        EXPECT_EQ(S(c.LastName), tc.Last) << tc.Line;
        EXPECT_EQ(S(c.FirstName), tc.First) << tc.Line;
        EXPECT_EQ(S(c.MiddleName), tc.Middle) << tc.Line;
    }
}

TEST(vCardReader, PropertiesWithParametersThatTheTestsDoNotTake)
{
    TvCard card;
    // Parameters are handled per property: FN with an encoding and UID with an unknown parameter
    // are passed over, while TITLE with a language is taken. Of ORG only the first component,
    // "Acme", becomes the company.
    TvContact& c = ReadOne(card, "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:Anna\nUID;X=1:abc\n"
                                 "ORG:Acme;Sales\nTITLE;LANGUAGE=en:Boss\nEND:VCARD\n");
    EXPECT_TRUE(c.FullName.isEmpty());
    EXPECT_TRUE(c.ID.isEmpty());
    EXPECT_EQ(S(c.Company), "Acme");
    EXPECT_EQ(S(c.JobTitle), "Boss");
    EXPECT_EQ(c.vCardVersion, vv21);
}

TEST(vCardReader, GeoInVersions30And40)
{
    TvCard card;
    TvContact& a = ReadOne(card, "BEGIN:VCARD\nVERSION:3.0\nGEO:37.386013;-122.082932\nEND:VCARD\n");
    EXPECT_DOUBLE_EQ(a.GeoLocation.Latitude, 37.386013);
    EXPECT_DOUBLE_EQ(a.GeoLocation.Longitude, -122.082932);
    TvCard card4;
    // Version 4.0 writes the position as a geo: URI with a comma, where 3.0 has two numbers and a
    // semicolon. Latitude comes first in both.
    TvContact& b = ReadOne(card4, "BEGIN:VCARD\nVERSION:4.0\nGEO:geo:51.5,-0.125\nEND:VCARD\n");
    EXPECT_DOUBLE_EQ(b.GeoLocation.Latitude, 51.5);
    EXPECT_DOUBLE_EQ(b.GeoLocation.Longitude, -0.125);
    TvCard bad;
    // "north" is no number, so the latitude stays 0. The FN after it proves that reading goes on
    // past the bad property.
    TvContact& c = ReadOne(bad, "BEGIN:VCARD\nGEO:north;-1\nFN:Still read\nEND:VCARD\n");
    EXPECT_EQ(c.GeoLocation.Latitude, 0);
    EXPECT_EQ(S(c.FullName), "Still read");
}

TEST(vCardReader, RevisionAndBirthdayForms)
{
    // A revision with "Z" or an offset is that moment, in every zone; one
    // without a zone is the local time it names.
    const QDateTime Moment(QDate(2017, 2, 13), QTime(13, 43, 23), QTimeZone::utc());
    // Day plus time of day, with no zone attached, so this one value is expected in all three
    // zones.
    const TDateTime Local = DateTimeUtil::EncodeDate(2017, 2, 13) + DateTimeUtil::EncodeTime(13, 43, 23);
    for (const char* Zone : {"America/New_York", "Asia/Kolkata", "UTC"}) {
        // A named object lives to the end of this pass, so it spans both the reading and the
        // conversion in At().
        const TZoneGuard InZone(Zone);
        // All six name 13:43:23 UTC: 14:43:23 less one hour, 08:43:23 plus five, 19:13:23 less
        // five and a half. The quarter second of the last must be gone, as Moment has none.
        for (const char* rev : {"2017-02-13T13:43:23Z", "20170213T134323Z", "2017-02-13T14:43:23+01:00",
                                "20170213T084323-0500", "2017-02-13T19:13:23+0530", "2017-02-13T13:43:23.250Z"}) {
            // A new card for each value, because inserting appends and ReadOne expects a count of
            // one.
            TvCard card;
            TvContact& c = ReadOne(card, QByteArray("BEGIN:VCARD\nREV:") + rev + "\nEND:VCARD\n");
            EXPECT_EQ(At(c.Updated), Moment) << Zone << " " << rev;
        }
        TvCard card;
        EXPECT_EQ(ReadOne(card, "BEGIN:VCARD\nREV:20170213T134323\nEND:VCARD\n").Updated, Local) << Zone;
    }
    struct TCase { const char* Value; TDateTime Expected; };
    // Both the compact and the dashed form are read. "--0117" names a day without a year and gives
    // 0, just like the impossible month 13.
    const TCase cases[] = {
        {"19870117", DateTimeUtil::EncodeDate(1987, 1, 17)},
        {"1987-01-17", DateTimeUtil::EncodeDate(1987, 1, 17)},
        {"19871317", 0}, // no such month: skipped, the card still reads
        {"--0117", 0},
    };
    for (const TCase& tc : cases) {
        TvCard card;
        TvContact& c = ReadOne(card, QByteArray("BEGIN:VCARD\nBDAY:") + tc.Value + "\nFN:x\nEND:VCARD\n");
        EXPECT_EQ(c.BirthDay, tc.Expected) << tc.Value;
        EXPECT_EQ(S(c.FullName), "x");
    }
}

TEST(vCardReader, PhotoDataAndPicture)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    // 8 + 52 bytes make 60, which is exactly 80 base64 characters without padding; the text below
    // folds them into two lines of 40.
    png += QByteArray(52, '\x07');
    const QByteArray b64 = png.toBase64();
    // The data starts only on the continuation lines, one indented by one space and the other by
    // two. PhotoStr must equal the plain base64, so neither indent may end up in it.
    const QByteArray text = "BEGIN:VCARD\nVERSION:3.0\nPHOTO;ENCODING=b;TYPE=PNG:\n " + b64.left(40) + "\n  " +
                            b64.mid(40) + "\nEND:VCARD\n";
    TvCard card;
    TvContact& c = ReadOne(card, text);
    EXPECT_EQ(c.PhotoStr, QString::fromLatin1(b64));
    EXPECT_EQ(c.PhotoType, TvImageType::itPNG);
    EXPECT_EQ(c.PhotoEncoding, feInternalBase64);
    EXPECT_EQ(c.Photo.GraphicClass(), gcPNG);
    EXPECT_EQ(c.Photo.Data(), png);

    // A property the tests do not know, after the data, adds its value to it.
    TvCard more;
    // The folded line gives up its "X-FOO:" and adds REVG, then X-BAR adds R0hJ. FN is a known
    // property and ends the data, so "nope" is not added. The type comes from the parameter, even
    // though no picture results.
    TvContact& d = ReadOne(more, "BEGIN:VCARD\nPHOTO;ENCODING=b;TYPE=GIF:QUJD\n X-FOO:REVG\nX-BAR:R0hJ\nFN:n\nX-BAZ:nope\nEND:VCARD\n");
    EXPECT_EQ(S(d.PhotoStr), "QUJDREVGR0hJ");
    EXPECT_EQ(d.PhotoType, TvImageType::itGIF);
    EXPECT_TRUE(d.Photo.IsEmpty()); // too short to be any picture

    TvCard url;
    // Unfolding removes the line break and the one space after it, which joins the address without
    // a gap.
    TvContact& e = ReadOne(url, "BEGIN:VCARD\nPHOTO;VALUE=URI:http://x/\n a.jpg\nEND:VCARD\n");
    EXPECT_EQ(e.PhotoEncoding, feExternalURL);
    EXPECT_EQ(S(e.PhotoURL), "http://x/a.jpg");
}

TEST(vCardReader, LabelAttachesToTheAddressBeforeIt)
{
    TvCard card;
    // The first TYPE sets the kind of address and the second only marks it as preferred. The empty
    // components still count, so "123" lands in the post code and not in the region.
    TvContact& c = ReadOne(card, "BEGIN:VCARD\nVERSION:3.0\nADR;TYPE=WORK;TYPE=PREF:;;Street 1;City;;123;Land\n"
                                 "LABEL;ENCODING=QUOTED-PRINTABLE:Street 1=0D=0A123 City=0D=0A\n"
                                 "LABEL:ignored\nEND:VCARD\n");
    // Fatal, since item 0 is dereferenced next.
    ASSERT_EQ(c.Addresses.Count(), 1);
    const TvAddress& a = *c.Addresses.GetItem(0);
    EXPECT_EQ(a.AddressType, ftWork);
    EXPECT_TRUE(a.Preferred);
    EXPECT_EQ(S(a.Street), "Street 1");
    EXPECT_EQ(S(a.City), "City");
    EXPECT_EQ(S(a.PostCode), "123");
    EXPECT_EQ(S(a.Country), "Land");
    // =0D=0A decodes to a line break, and the one at the end adds no empty third line. The later
    // plain LABEL must not replace this text.
    EXPECT_EQ(a.MailingLabel, QStringList({QStringLiteral("Street 1"), QStringLiteral("123 City")}));
}

TEST(vCardReader, InsertAppendsAndLoadReplaces)
{
    const QByteArray text = "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\n";
    TvCard card;
    Insert(card, text);
    // Inserting the same two contacts again gives four: equal contacts are not merged.
    Insert(card, text);
    EXPECT_EQ(card.vContacts().Count(), 4);
    QBuffer b;
    b.setData(text);
    b.open(QIODevice::ReadOnly);
    // Loading drops the four contacts before reading, which leaves two.
    card.LoadFromStream(b);
    EXPECT_EQ(card.vContacts().Count(), 2);
    EXPECT_THROW(card.LoadFromFile(QStringLiteral("/nonexistent/x.vcf")), EFOpenError);
}

TEST(vCardReader, LegacyCodePageWhenNotUtf8)
{
    TvCard card;
    // A lone E9 byte is not valid UTF-8, so the text is read in a single-byte code page, where it
    // is an e with acute.
    TvContact& c = ReadOne(card, "BEGIN:VCARD\nFN:Caf\xE9\nEND:VCARD\n");
    EXPECT_EQ(c.FullName, QStringLiteral("Caf\u00e9"));
    TvCard utf8;
    // The literal is split after the byte order mark because the B and E of BEGIN would otherwise
    // be taken as further hex digits of the escape. The mark must not hide BEGIN, and CRLF line
    // ends must leave no trace in the value.
    TvContact& d = ReadOne(utf8, "\xEF\xBB\xBF" "BEGIN:VCARD\r\nFN:Caf\xC3\xA9\r\nEND:VCARD\r\n");
    EXPECT_EQ(d.FullName, QStringLiteral("Caf\u00e9"));
}

// What the writer puts into a 3.0 or 4.0 card comes back, separators and
// line breaks inside values included.
TEST(vCardReader, ReadsBackTheWriter)
{
    for (TvCardVersion v : {vv30, vv40}) {
        TvCard out;
        TvContact* c = out.vContacts().Add();
        c->vCardVersion = v;
        c->FirstName = QStringLiteral("Jo;e");
        c->LastName = QStringLiteral("Back\\slash");
        c->MiddleName = QStringLiteral("M");
        c->FullName = QStringLiteral("Joe, the \"first\"");
        c->Company = QStringLiteral("A;B, C");
        c->JobTitle = QStringLiteral("Boss");
        c->NickName = QStringLiteral("JJ");
        c->TimeZone = QStringLiteral("Europe/Berlin");
        c->BirthDay = DateTimeUtil::EncodeDate(1980, 2, 29);
        c->Updated = DateTimeUtil::EncodeDate(2020, 5, 6) + DateTimeUtil::EncodeTime(7, 8, 9);
        c->Note = {QStringLiteral("one, two"), QStringLiteral("three")};
        c->Categories = {QStringLiteral("x"), QStringLiteral("y z")};
        // Neither coordinate may be 0 here, because the writer then leaves GEO out.
        c->GeoLocation = {12.5, -3.25};
        c->WebsiteURL = QStringLiteral("http://example.com/");
        c->ID = QStringLiteral("uid-7");
        TvAddress* a = c->Addresses.Add();
        a->AddressType = ftWork;
        a->Street = QStringLiteral("1; Main");
        a->City = QStringLiteral("Town");
        a->Country = QStringLiteral("Land");
        // A 3.0 card carries this in a LABEL line and a 4.0 card in a parameter of ADR, so the
        // loop covers both ways of reading it.
        a->MailingLabel = {QStringLiteral("1 Main"), QStringLiteral("Town")};
        TvPhone* p = c->PhoneNumbers.Add();
        p->PhoneNumber = QStringLiteral("+49 30 1234");
        p->PhoneType.set(ptFax);
        p->FieldType = ftWork;
        TvEmail* e = c->Emails.Add();
        e->EmailAddress = QStringLiteral("joe@example.com");
        e->Preferred = true;
        TvSocialItem* s = c->SocialProfile.Add();
        s->Service = QStringLiteral("Chat");
        s->User = QStringLiteral("joe");
        s->URI = QStringLiteral("http://chat/joe");

        QBuffer b;
        b.open(QIODevice::ReadWrite);
        out.SaveToStream(b);
        // QBuffer has one position for reading and writing, and it stands at the end after saving.
        b.seek(0);
        TvCard in;
        in.LoadFromStream(b);
        ASSERT_EQ(in.vContacts().Count(), 1);
        const TvContact& r = *in.vContacts().GetvContact(0);
        EXPECT_EQ(r.vCardVersion, v);
        EXPECT_EQ(r.FirstName, c->FirstName);
        EXPECT_EQ(r.LastName, c->LastName);
        EXPECT_EQ(r.MiddleName, c->MiddleName);
        EXPECT_EQ(r.FullName, c->FullName);
        EXPECT_EQ(r.Company, c->Company);
        EXPECT_EQ(r.JobTitle, c->JobTitle);
        EXPECT_EQ(r.NickName, c->NickName);
        EXPECT_EQ(r.TimeZone, c->TimeZone);
        EXPECT_EQ(r.BirthDay, c->BirthDay);
        // REV is written in UTC and turned back into local time, so the two are compared as
        // moments. The birthday is a bare date and compares directly.
        EXPECT_EQ(At(r.Updated), At(c->Updated));
        EXPECT_EQ(r.Note, c->Note);
        EXPECT_EQ(r.Categories, c->Categories);
        EXPECT_DOUBLE_EQ(r.GeoLocation.Latitude, 12.5);
        EXPECT_DOUBLE_EQ(r.GeoLocation.Longitude, -3.25);
        EXPECT_EQ(r.WebsiteURL, c->WebsiteURL);
        EXPECT_EQ(r.ID, c->ID);
        ASSERT_EQ(r.Addresses.Count(), 1);
        EXPECT_EQ(r.Addresses.GetItem(0)->Street, a->Street);
        EXPECT_EQ(r.Addresses.GetItem(0)->City, a->City);
        EXPECT_EQ(r.Addresses.GetItem(0)->Country, a->Country);
        EXPECT_EQ(r.Addresses.GetItem(0)->AddressType, ftWork);
        EXPECT_EQ(r.Addresses.GetItem(0)->MailingLabel, a->MailingLabel);
        ASSERT_EQ(r.PhoneNumbers.Count(), 1);
        EXPECT_EQ(r.PhoneNumbers.GetItem(0)->PhoneNumber, p->PhoneNumber);
        EXPECT_EQ(r.PhoneNumbers.GetItem(0)->PhoneType, p->PhoneType);
        ASSERT_EQ(r.Emails.Count(), 1);
        EXPECT_EQ(r.Emails.GetEmail(0)->EmailAddress, e->EmailAddress);
        EXPECT_TRUE(r.Emails.GetEmail(0)->Preferred);
        ASSERT_EQ(r.SocialProfile.Count(), 1);
        EXPECT_EQ(r.SocialProfile.GetItem(0)->Service, s->Service);
        EXPECT_EQ(r.SocialProfile.GetItem(0)->User, s->User);
        EXPECT_EQ(r.SocialProfile.GetItem(0)->URI, s->URI);
    }
}

TEST(vCardReader, QuotedPrintableValuesOfVersion21)
{
    TvCard out;
    TvContact* c = out.vContacts().Add();
    c->vCardVersion = vv21;
    // The equals sign is itself the escape character of quoted-printable, so it has to travel as
    // =3D.
    c->LastName = QStringLiteral("M\u00fcller = 1");
    c->FirstName = QStringLiteral("Zo\u00eb");
    c->Company = QStringLiteral("Caf\u00e9");
    TvAddress* a = c->Addresses.Add();
    a->Street = QStringLiteral("Stra\u00dfe 5");
    a->MailingLabel = {QStringLiteral("Stra\u00dfe 5"), QStringLiteral("K\u00f6ln")};
    TvCard in;
    // FullName is not part of this round trip: a 2.1 card writes FN with an encoding parameter,
    // and the reader does not take that form.
    TvContact& r = ReadOne(in, out.SaveToString().toUtf8());
    EXPECT_EQ(r.LastName, c->LastName);
    EXPECT_EQ(r.FirstName, c->FirstName);
    EXPECT_EQ(r.Company, c->Company);
    ASSERT_EQ(r.Addresses.Count(), 1);
    EXPECT_EQ(r.Addresses.GetItem(0)->Street, a->Street);
    EXPECT_EQ(r.Addresses.GetItem(0)->MailingLabel, a->MailingLabel);

    TvCard named;
    // The named character set decides, not UTF-8: in ISO-8859-5 these Cyrillic letters are the
    // byte plus 0x360, so BF becomes U+041F.
    TvContact& d = ReadOne(named, "BEGIN:VCARD\nORG;CHARSET=ISO-8859-5;ENCODING=QUOTED-PRINTABLE:=BF=E0=D8\nEND:VCARD\n");
    EXPECT_EQ(d.Company, QStringLiteral("\u041f\u0440\u0438"));
}
