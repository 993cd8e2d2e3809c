/*
 * Fixes the exact text a TvCard produces for a contact in versions 2.1, 3.0 and 4.0, and how that
 * text reaches streams, strings and files. Most tests fill a TvContact, turn it into text with
 * CardOf and compare the whole card or search for single lines, often with the line breaks around
 * them so that only a complete line matches. A contact without a revision time is written with the
 * current one, so tests that compare a whole card set Updated first. Line ends matter throughout:
 * property lines end in LF, while folded photo data and the end of a saved card use CRLF.
 */
#include "Converter/Mail/vCard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// 2024-03-05 14:07:09 UTC as local time, as the mail model holds it (a
// function: the date helpers are not ready during static initialisation).
TDateTime Rev() { return DateTimeUtil::LocalOf(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc())); }

// A contact touching most of the writer: compound names, an escaped comma,
// categories, a two-line note and label, a typed preferred phone and e-mail.
void FillSample(TvContact& c, TvCardVersion v)
{
    c.vCardVersion = v;
    c.FirstName = QStringLiteral("Anna");
    c.LastName = QStringLiteral("Berg");
    c.FullName = QStringLiteral("Anna Berg");
    // The comma is escaped in 3.0 and 4.0 but stands as it is in 2.1.
    c.Company = QStringLiteral("Berg, Sons & Co");
    // The space puts the second category in quotes; the first is written bare.
    c.Categories = {QStringLiteral("Friends"), QStringLiteral("Golf club")};
    c.Note = {QStringLiteral("line one"), QStringLiteral("line two")};
    // A latitude of 0 keeps GEO out of the card, so none of the expected texts has that line.
    c.GeoLocation.Latitude = 0;
    c.GeoLocation.Longitude = 5;
    // A fixed time makes the REV line predictable; left unset, it would change with every run.
    c.Updated = Rev();
    TvAddress* a = c.Addresses.Add();
    a->AddressType = ftHome;
    a->Street = QStringLiteral("Main St 1");
    a->City = QStringLiteral("Town");
    a->PostCode = QStringLiteral("12345");
    a->Country = QStringLiteral("Land");
    a->MailingLabel = {QStringLiteral("Main St 1"), QStringLiteral("12345 Town")};
    TvPhone* p = c.PhoneNumbers.Add();
    p->PhoneNumber = QStringLiteral("+1 555 0100");
    p->PhoneType.set(ptVoice).set(ptCell);
    p->Preferred = true;
    TvEmail* e = c.Emails.Add();
    e->EmailAddress = QStringLiteral("anna@example.com");
    e->EmailType = ftWork;
    e->Preferred = true;
}

// The contact goes straight into ContactToText without joining the card's own list; the card
// contributes only its ProdID. With the default, no PRODID line is written.
QString CardOf(TvContact& c, const QString& prodId = QString())
{
    TvCard card;
    card.ProdID = prodId;
    return card.ContactToText(c);
}

// The card with one property line per list item.
QStringList LinesOf(const QString& card)
{
    // Splits at LF alone. Photo data has CRLF and would leave a carriage return at the end of its
    // items, so this suits cards without a photo.
    return card.split(u'\n');
}

} // namespace

TEST(vCardWriter, WritesTheSampleCardInEachVersion)
{
    struct TCase { TvCardVersion Version; const char* Expected; };
    // The rows differ in more than the version line. 2.1 marks its texts as quoted-printable and
    // lists types bare, as in ADR;HOME, where the others write TYPE= and use backslash escapes.
    // SORT-STRING falls back to the full name in 2.1 and 3.0 but is missing in 4.0, which also
    // moves the label from its own line into a parameter of ADR. The text has no line break after
    // END:VCARD.
    const TCase cases[] = {
        {vv21, "BEGIN:VCARD\n"
               "VERSION:2.1\n"
               "N;ENCODING=QUOTED-PRINTABLE:Berg;Anna;;;\n"
               "FN;ENCODING=QUOTED-PRINTABLE:Anna Berg\n"
               "ORG;ENCODING=QUOTED-PRINTABLE:Berg, Sons & Co\n"
               "REV:2024-03-05T14:07:09Z\n"
               "CATEGORIES;ENCODING=QUOTED-PRINTABLE:Friends,\"Golf club\"\n"
               "NOTE;ENCODING=QUOTED-PRINTABLE:line one=0D=0Aline two=0D=0A\n"
               "SORT-STRING;ENCODING=QUOTED-PRINTABLE:Anna Berg\n"
               "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;Main St 1;Town;;12345;Land\n"
               "LABEL;ENCODING=QUOTED-PRINTABLE:Main St 1=0D=0A12345 Town=0D=0A\n"
               "TEL;VOICE;CELL;PREF:+1 555 0100\n"
               "EMAIL;INTERNET;PREF;WORK:anna@example.com\n"
               "END:VCARD"},
        {vv30, "BEGIN:VCARD\n"
               "VERSION:3.0\n"
               "N:Berg;Anna;;;\n"
               "FN:Anna Berg\n"
               "ORG:Berg\\, Sons & Co\n"
               "REV:2024-03-05T14:07:09Z\n"
               "CATEGORIES:Friends,\"Golf club\"\n"
               "NOTE:line one\\nline two\\n\n"
               "SORT-STRING:Anna Berg\n"
               "ADR;TYPE=HOME:;;Main St 1;Town;;12345;Land\n"
               "LABEL;ENCODING=QUOTED-PRINTABLE:Main St 1=0D=0A12345 Town=0D=0A\n"
               "TEL;TYPE=VOICE,CELL;TYPE=PREF:+1 555 0100\n"
               "EMAIL;TYPE=INTERNET;TYPE=PREF;TYPE=WORK:anna@example.com\n"
               "END:VCARD"},
        {vv40, "BEGIN:VCARD\n"
               "VERSION:4.0\n"
               "N:Berg;Anna;;;\n"
               "FN:Anna Berg\n"
               "ORG:Berg\\, Sons & Co\n"
               "REV:2024-03-05T14:07:09Z\n"
               "CATEGORIES:Friends,\"Golf club\"\n"
               "NOTE:line one\\nline two\\n\n"
               "ADR;TYPE=HOME;LABEL=\"Main St 1\\n12345 Town\\n\":;;Main St 1;Town;;12345;Land\n"
               "TEL;TYPE=VOICE,CELL;TYPE=PREF:+1 555 0100\n"
               "EMAIL;TYPE=INTERNET;TYPE=PREF;TYPE=WORK:anna@example.com\n"
               "END:VCARD"},
    };
    for (const TCase& tc : cases) {
        TvContact c;
        FillSample(c, tc.Version);
        // The whole card is one string, so an added, missing or moved property fails the test as
        // surely as a wrong value does.
        EXPECT_EQ(CardOf(c).toStdString(), tc.Expected) << "version " << tc.Version;
    }
}

TEST(vCardWriter, WritesTheOptionalPropertiesInOrder)
{
    // vCardVersion is left alone, and the expected text shows that a new contact is a 3.0 card.
    TvContact c;
    c.Updated = Rev();
    c.FullName = QStringLiteral("X");
    c.ID = QStringLiteral("id-1");
    c.NickName = QStringLiteral("Nick");
    c.Company = QStringLiteral("Org");
    c.JobTitle = QStringLiteral("Boss");
    c.Profession = QStringLiteral("Cook");
    c.WebsiteURL = QStringLiteral("http://example.com/");
    c.Source = QStringLiteral("src");
    c.TimeZone = QStringLiteral("-05:00");
    c.BirthDay = DateTimeUtil::EncodeDate(1987, 1, 7);
    c.SortString = QStringLiteral("Sort");
    c.GeoLocation.Latitude = 51.5;
    c.GeoLocation.Longitude = -0.125;
    TvSocialItem* s = c.SocialProfile.Add();
    s->Service = QStringLiteral("Chat");
    s->User = QStringLiteral("nick");
    s->URI = QStringLiteral("http://chat.example/nick");
    // The position of each line is part of the check. BDAY is written without dashes while REV has
    // them, and URL carries a bare WORK even in 3.0.
    EXPECT_EQ(CardOf(c, QStringLiteral("-//Test//EN")).toStdString(),
              std::string("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:X\nUID:id-1\nNICKNAME:Nick\nORG:Org\nTITLE:Boss\n"
                             "ROLE:Cook\nURL;WORK:http://example.com/\nSOURCE:src\nTZ:-05:00\nBDAY:19870107\n"
                             "REV:2024-03-05T14:07:09Z\nPRODID:-//Test//EN\nGEO:51.5;-0.125\nSORT-STRING:Sort\n"
                             "X-SOCIALPROFILE;type=Chat;x-user=nick:http://chat.example/nick\nEND:VCARD"));

    // Same contact, now as 4.0: the sort text becomes a parameter of N, and GEO changes to the
    // geo: form with a comma.
    c.vCardVersion = vv40;
    const QString v4 = CardOf(c);
    EXPECT_TRUE(v4.contains(QStringLiteral("\nN;SORT-STRING=Sort:;;;;\n")));
    EXPECT_TRUE(v4.contains(QStringLiteral("\nGEO:geo:51.5,-0.125\n")));
    // The leading line break limits the search to the start of a line, so the parameter of N found
    // above does not count.
    EXPECT_FALSE(v4.contains(QStringLiteral("\nSORT-STRING")));
}

TEST(vCardWriter, MinimalCardHasCurrentRevisionAndSortString)
{
    TvContact c;
    c.FullName = QStringLiteral("Solo");
    const QStringList lines = LinesOf(CardOf(c));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("BEGIN:VCARD"));
    EXPECT_EQ(lines[1], QStringLiteral("VERSION:3.0"));
    EXPECT_EQ(lines[2], QStringLiteral("N:;;;;"));
    EXPECT_EQ(lines[3], QStringLiteral("FN:Solo"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^REV:\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(lines[4]).hasMatch())
        << lines[4].toStdString();
    // The "Z" makes it a moment, compared with the moment of now.
    const QDateTime rev = QDateTime::fromString(lines[4].mid(4, 20), Qt::ISODate);
    // "REV:" takes four characters and the time, up to and including its Z, another twenty. secsTo
    // compares moments, so the local current time can be used directly; two minutes leave room for
    // a slow run.
    EXPECT_LE(qAbs(rev.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_EQ(lines[5], QStringLiteral("SORT-STRING:Solo"));
    EXPECT_EQ(lines[6], QStringLiteral("END:VCARD"));

    TvCard card;
    // Saving to a stream writes the contacts in the card's list, so the contact is copied into it
    // first.
    card.vContacts().Add()->Assign(c);
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    // This leaves 22 bytes in the buffer and the position behind them. Saving has to start over at
    // the beginning, not append.
    b.write("old bytes that must go");
    card.SaveToStream(b);
    EXPECT_TRUE(b.data().startsWith("BEGIN:VCARD\nVERSION:3.0\n"));
    // Saving adds the CRLF that ContactToText leaves off.
    EXPECT_TRUE(b.data().endsWith("\nEND:VCARD\r\n"));
}

TEST(vCardWriter, FullNameFallsBackToFirstAndLastName)
{
    struct TCase { const char* Full; const char* First; const char* Last; const char* Line; };
    // Blanks alone count as no full name. With nothing to fall back on, the space that joins the
    // two names is all that remains, which gives "FN: ". A given name wins over both parts.
    const TCase cases[] = {
        {"", "Anna", "Berg", "FN:Anna Berg"},
        {"   ", "Anna", "Berg", "FN:Anna Berg"},
        {"", "", "", "FN: "},
        {"Given", "Anna", "Berg", "FN:Given"},
    };
    for (const TCase& tc : cases) {
        TvContact c;
        c.FullName = QString::fromUtf8(tc.Full);
        c.FirstName = QString::fromUtf8(tc.First);
        c.LastName = QString::fromUtf8(tc.Last);
        // BEGIN, VERSION and N come before it, so FN is item 3.
        EXPECT_EQ(LinesOf(CardOf(c)).at(3), QString::fromUtf8(tc.Line)) << tc.Full << "|" << tc.First;
    }
}

TEST(vCardWriter, QuotedPrintableInVersion21NamesUtf8WhereTheValueIsNotAscii)
{
    TvContact c;
    c.vCardVersion = vv21;
    c.Updated = Rev();
    // Holds a non-ASCII letter, the escape character itself and two separators: the first two
    // become =C3=AB and =3D, while the semicolon and colon stay.
    c.FullName = QStringLiteral("Zo\u00eb = 1; a:b");
    // Plain ASCII, so this property gets no CHARSET; the choice is made for each property and not
    // for the card.
    c.JobTitle = QStringLiteral("Harbour master");
    c.Profession = QStringLiteral("\u4e2d");
    c.FirstName = QStringLiteral("\u041e\u043b\u0435\u0433"); // Cyrillic
    const QString card = CardOf(c);
    // Every character comes back, whatever the script: a 2.1 card without a
    // charset is read in a legacy code page.
    EXPECT_TRUE(card.contains(QStringLiteral("\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Zo=C3=AB =3D 1; a:b\n"))) << card.toStdString();
    EXPECT_TRUE(card.contains(QStringLiteral("\nTITLE;ENCODING=QUOTED-PRINTABLE:Harbour master\n")));
    EXPECT_TRUE(card.contains(QStringLiteral("\nROLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E4=B8=AD\n")));
    // The last name is empty, so the value opens with a separator. The semicolons between
    // components stay unencoded; only the contents are converted.
    EXPECT_TRUE(card.contains(QStringLiteral("\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;=D0=9E=D0=BB=D0=B5=D0=B3;;;\n")));
    // A question mark is what a conversion usually leaves for a character its code page lacks, so
    // one here would mean lost text.
    EXPECT_FALSE(card.contains(QLatin1Char('?')));
}

TEST(vCardWriter, GeoNeedsBothCoordinatesAndWritesPlainNumbers)
{
    struct TCase { double Lat, Lon; const char* Line; };
    // Zero counts as not set, so either coordinate at 0 drops the line; a null Line expects that.
    // One third comes out with 15 significant digits, and 48 without a decimal point. 0.00005 is
    // still written out, but 0.000001 switches to 1E-6.
    const TCase cases[] = {
        {0, 5, nullptr},
        {5, 0, nullptr},
        {-12.25, 0.00005, "GEO:-12.25;0.00005"},
        {1.0 / 3, 0.000001, "GEO:0.333333333333333;1E-6"},
        {48, 2, "GEO:48;2"},
    };
    for (const TCase& tc : cases) {
        TvContact c;
        c.GeoLocation.Latitude = tc.Lat;
        c.GeoLocation.Longitude = tc.Lon;
        const QString card = CardOf(c);
        // EXPECT_FALSE expands to an if with an else of its own, so the else below pairs with the
        // test of Line.
        if (!tc.Line) EXPECT_FALSE(card.contains(QStringLiteral("GEO"))) << card.toStdString();
        else EXPECT_TRUE(card.contains(u'\n' + QString::fromUtf8(tc.Line) + u'\n')) << card.toStdString();
    }
}

TEST(vCardWriter, PhotoLines)
{
    const QString photo75 = QString(75, u'A');
    const QString photo74 = QString(74, u'B');
    struct TCase { TvCardVersion V; TvFileEncoding E; QString Text; QString Expected; };
    // Data is folded after 74 characters: 75 give a second line with a single A, while exactly 74
    // give one line and no empty one after it. Only 3.0 uses ENCODING=b; 2.1 and 4.0 write BASE64.
    // An address stays on one line, and its type is bare in 2.1, TYPE= in 3.0 and MEDIATYPE in
    // 4.0.
    const TCase cases[] = {
        {vv30, feInternalBase64, photo75,
         QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:\r\n ") + QString(74, u'A') + QStringLiteral("\r\n A\r\nEND:VCARD")},
        {vv21, feInternalBase64, photo74,
         QStringLiteral("PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n ") + photo74 + QStringLiteral("\r\nEND:VCARD")},
        {vv40, feInternalBase64, photo74,
         QStringLiteral("PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n ") + photo74 + QStringLiteral("\r\nEND:VCARD")},
        {vv21, feExternalURL, QStringLiteral("http://x/p.jpg"), QStringLiteral("PHOTO;JPEG:http://x/p.jpg\nEND:VCARD")},
        {vv30, feExternalURL, QStringLiteral("http://x/p.jpg"), QStringLiteral("PHOTO;TYPE=JPEG:http://x/p.jpg\nEND:VCARD")},
        {vv40, feExternalURL, QStringLiteral("http://x/p.jpg"),
         QStringLiteral("PHOTO;MEDIATYPE=image/jpeg:http://x/p.jpg\nEND:VCARD")},
    };
    for (const TCase& tc : cases) {
        TvContact c;
        c.vCardVersion = tc.V;
        c.PhotoEncoding = tc.E;
        c.PhotoStr = tc.Text;
        // The photo is the last property, so the end of the card shows all of it. No type was set,
        // and JPEG is written.
        EXPECT_TRUE(CardOf(c).endsWith(tc.Expected)) << CardOf(c).toStdString();
    }
}

TEST(vCardWriter, PictureIsEncodedAndSetsThePhotoType)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    // 8 + 60 bytes make 68, or 92 base64 characters: one full line of 74 and a second of 18, so
    // the fold below is reached.
    png += QByteArray(60, '\x01');
    TvPicture pic;
    // The class is worked out from the leading bytes, not from a file name.
    pic.SetGraphic(TvPicture::GraphicClassOf(png), png);
    ASSERT_EQ(pic.GraphicClass(), gcPNG);

    TvContact c;
    c.SetPhoto(&pic);
    // The contact takes its photo type from the picture; nothing else sets it here.
    EXPECT_EQ(c.PhotoType, TvImageType::itPNG);
    const QString card = CardOf(c);
    EXPECT_EQ(c.PhotoStr, QString::fromLatin1(png.toBase64()));
    EXPECT_TRUE(card.contains(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:\r\n ") + c.PhotoStr.left(74) + QStringLiteral("\r\n ")));

    TvContact copy;
    copy.Assign(c);
    // Assign carries the picture itself over, from which the text can be encoded again.
    EXPECT_EQ(copy.Photo.Data(), png);
    EXPECT_TRUE(copy.PhotoStr.isEmpty()); // the photo text is not copied
}

TEST(vCardWriter, TypesOfEntries)
{
    struct TCase { TvCardVersion V; TvFieldType F; const char* Adr; const char* Email; };
    // ftOther adds no type at all. A contact without a version follows the 3.0 form, as the last
    // row shows.
    const TCase cases[] = {
        {vv21, ftWork, "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;;;;;", "EMAIL;INTERNET;WORK:a@b"},
        {vv30, ftHome, "ADR;TYPE=HOME:;;;;;;", "EMAIL;TYPE=INTERNET;TYPE=HOME:a@b"},
        {vv30, ftOther, "ADR:;;;;;;", "EMAIL;TYPE=INTERNET:a@b"},
        {vv21, ftOther, "ADR;ENCODING=QUOTED-PRINTABLE:;;;;;;", "EMAIL;INTERNET:a@b"},
        {vvNone, ftWork, "ADR;TYPE=WORK:;;;;;;", "EMAIL;TYPE=INTERNET;TYPE=WORK:a@b"},
    };
    for (const TCase& tc : cases) {
        TvContact c;
        c.vCardVersion = tc.V;
        // An address with every field empty is still written, as seven components and so six
        // semicolons.
        c.Addresses.Add()->AddressType = tc.F;
        TvEmail* e = c.Emails.Add();
        e->EmailAddress = QStringLiteral("a@b");
        e->EmailType = tc.F;
        TvPhone* p = c.PhoneNumbers.Add();
        p->PhoneNumber = QStringLiteral("1");
        const QString card = CardOf(c);
        EXPECT_TRUE(card.contains(u'\n' + QString::fromUtf8(tc.Adr))) << card.toStdString();
        EXPECT_TRUE(card.contains(u'\n' + QString::fromUtf8(tc.Email) + u'\n')) << card.toStdString();
        EXPECT_TRUE(card.contains(QStringLiteral("\nTEL:1\n"))); // no types: no list
    }
}

TEST(vCardWriter, NoVersionWritesLikeVersion30WithoutVersionLine)
{
    TvContact c;
    c.vCardVersion = vvNone;
    c.FullName = QStringLiteral("a,b");
    // Four characters fit on one line, so the data is followed directly by the CRLF that closes
    // it.
    c.PhotoStr = QStringLiteral("QUJD");
    const QString card = CardOf(c);
    EXPECT_FALSE(card.contains(QStringLiteral("VERSION")));
    EXPECT_TRUE(card.contains(QStringLiteral("\nFN:a\\,b\n")));
    EXPECT_TRUE(card.contains(QStringLiteral("\nPHOTO;ENCODING=b;TYPE=JPEG:\r\n QUJD\r\n")));
}

// Values from outside input never start a new line, property or card, and a
// separator inside a component never splits it.
TEST(vCardWriter, ValuesCannotBreakOutOfTheirProperty)
{
    // Contains all three kinds of line break, CRLF, LF and a lone CR, each followed by text that
    // would pass for a property if it began a line.
    const QString evil = QStringLiteral("Eve\r\nEND:VCARD\nBEGIN:VCARD\rFN:Mallory");
    for (TvCardVersion v : {vv21, vv30, vv40}) {
        TvContact c;
        c.vCardVersion = v;
        c.Updated = Rev();
        c.FullName = evil;
        c.LastName = QStringLiteral("Doe;Smith");
        c.FirstName = QStringLiteral("back\\slash");
        c.Company = evil;
        c.TimeZone = evil;
        c.SortString = QStringLiteral("s;o:r,t\n");
        c.Note = {evil};
        c.Categories = {evil};
        TvAddress* a = c.Addresses.Add();
        a->Street = evil;
        // In 4.0 the label sits inside a quoted parameter, where a bare quote would end it early.
        a->MailingLabel = {QStringLiteral("He said \"hi\"\nEND:VCARD")};
        TvPhone* p = c.PhoneNumbers.Add();
        p->PhoneNumber = evil;
        TvEmail* e = c.Emails.Add();
        e->EmailAddress = evil;
        TvSocialItem* s = c.SocialProfile.Add();
        s->Service = evil;
        s->User = evil;
        s->URI = evil;
        // As an address the photo text is written on the property line itself, so it needs the
        // same treatment as the other values.
        c.PhotoEncoding = feExternalURL;
        c.PhotoStr = evil;
        TvCard card;
        card.ProdID = evil;
        const QString text = card.ContactToText(c);
        // CRLF comes first in the pattern so that it counts as one break. A lone CR splits too,
        // because a reader may take it for a line end.
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        int begins = 0, ends = 0;
        for (const QString& l : lines) {
            // Only line starts count: the words may appear inside a value, as the FN check below
            // shows.
            begins += l.startsWith(QLatin1String("BEGIN")) ? 1 : 0;
            ends += l.startsWith(QLatin1String("END")) ? 1 : 0;
            EXPECT_FALSE(l.startsWith(QLatin1String("FN:Mallory"))) << "version " << v;
        }
        EXPECT_EQ(begins, 1) << text.toStdString();
        EXPECT_EQ(ends, 1) << text.toStdString();
        // 2.1 escapes the semicolon inside a name but leaves the backslash single, whereas 3.0 and
        // 4.0 double it.
        if (v == vv21) {
            EXPECT_TRUE(text.contains(QStringLiteral("\nN;ENCODING=QUOTED-PRINTABLE:Doe\\;Smith;back\\slash;;;\n")));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral(":Doe\\;Smith;back\\\\slash;;;\n"))) << text.toStdString();
            // Must be found in 4.0 and must not be in 3.0. The line break in the sort text became
            // a space, and the separators are held by quotes.
            EXPECT_EQ(v == vv40, text.contains(QStringLiteral("\nN;SORT-STRING=\"s;o:r,t \":")));
            // Each of the three kinds of break turns into one \n escape, CRLF included.
            EXPECT_TRUE(text.contains(QStringLiteral("\nFN:Eve\\nEND:VCARD\\nBEGIN:VCARD\\nFN:Mallory\n")));
        }
    }
}

TEST(vCardWriter, SavingReportsFailures)
{
    QTemporaryDir dir;
    TvCard card;
    TvContact* c = card.vContacts().Add();
    c->FullName = QStringLiteral("Caf\u00e9");
    c->Updated = Rev();

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/a.vcf"));
    // The two overloads report failure differently: with a contact the result is false, without
    // one an exception is thrown. Neither creates the file.
    EXPECT_FALSE(card.SaveToFile(missing, *c));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_THROW(card.SaveToFile(missing), EInOutError);
    EXPECT_FALSE(QFile::exists(missing));

    const QString one = dir.filePath(QStringLiteral("one.vcf"));
    ASSERT_TRUE(card.SaveToFile(one, *c));
    QFile f(one);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file is UTF-8, where the accented letter takes two bytes.
    EXPECT_TRUE(bytes.contains("\nFN:Caf\xC3\xA9\n"));
    EXPECT_TRUE(bytes.endsWith("END:VCARD\r\n"));

    card.vContacts().Add()->FullName = QStringLiteral("Two");
    const QString all = dir.filePath(QStringLiteral("all.vcf"));
    card.SaveToFile(all);
    QFile g(all);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    // In a file each card ends in CRLF, the last one too; SaveToString ends each with a plain LF.
    EXPECT_EQ(g.readAll().count("END:VCARD\r\n"), 2);
    EXPECT_EQ(card.SaveToString().count(QStringLiteral("END:VCARD\n")), 2);
}
