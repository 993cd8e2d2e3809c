/*
 * Checks what the contact reader makes of vCard text, field by field. Most tests write a few lines
 * to a temporary file, open it as a TVcfContact and ask for values through GetField; the revision
 * and number tests give their lines straight to TIdVCard, and one test goes through
 * TFileMailMsgRequest. The corpus tests then read the shared files, comparing them with a plain
 * line scan and with a table of values, and load them through TvCard too. A file has to be written
 * and closed before a contact is made from it.
 */
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/IdVCard.h"
#include "Converter/Mail/VcfContact.h"
#include "tests/ZoneGuard.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// GoogleTest makes a new fixture for each test, so tests never see each other's files. Within one
// test a second Read under the same name overwrites the first file.
class VcfContact : public ::testing::Test {
protected:
    // A contact over a file holding Text, named Name.
    std::unique_ptr<TVcfContact> Read(const QByteArray& Text, const QString& Name = QStringLiteral("card.vcf"))
    {
        // The name is test data too, since cfFileAs is taken from it.
        const QString path = FDir.filePath(Name);
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is opened without the Text flag, so the bytes land as given and "\n" stays a
        // single character on every platform.
        f.write(Text);
        // Closed before the contact opens the same path, as the text might otherwise still sit in
        // the buffer of f.
        f.close();
        return std::make_unique<TVcfContact>(path);
    }
    // Shows a null value as "<null>", so that a field that is missing and one that is empty
    // compare differently. The result is UTF-8, which is why expected texts beyond ASCII are spelt
    // as UTF-8 bytes.
    static std::string Field(TVcfContact& c, TContactField f)
    {
        const QVariant v = c.GetField(f);
        return v.isNull() ? std::string("<null>") : v.toString().toStdString();
    }
    QTemporaryDir FDir;
};

// A variant of another type gives a default TDateTime and no error, so test for null before
// calling this.
TDateTime DateOf(const QVariant& v) { return v.value<TDateTime>(); }

} // namespace

TEST_F(VcfContact, ReadsTheFirstCardOnly)
{
    auto c = Read("BEGIN:VCARD\nFN:First\nEND:VCARD\nBEGIN:VCARD\nFN:Second\nEND:VCARD\n");
    EXPECT_EQ(Field(*c, cfFullName), "First");
    EXPECT_EQ(Field(*c, cfDisplay), "First");
}

// A file without a card is no error: the contact is made and still knows its name from the file,
// without the extension. Only a file that can not be opened throws, and it does so in the
// constructor.
TEST_F(VcfContact, FileWithoutCardHasOnlyTheFileAsName)
{
    auto c = Read("just text\n", QStringLiteral("My Friend.vcf"));
    EXPECT_EQ(Field(*c, cfFileAs), "My Friend");
    for (TContactField f : {cfFullName, cfCompany, cfEMail, cfBusinessPhone, cfHomeAddress, cfNotes, cfBirthday,
                            cfFirstName, cfAvatar, cfIMAddress}) {
        const QVariant v = c->GetField(f);
        // Null and empty are both accepted here, so this test does not fix which of them a field
        // without a source gives.
        EXPECT_TRUE(v.isNull() || v.toString().isEmpty()) << f;
    }
    EXPECT_THROW(TVcfContact(FDir.filePath(QStringLiteral("missing.vcf"))), EFOpenError);
}

// The parameters between ORG and the colon must not end up in the value, whose first part is the
// company and second the department. The third line announces quoted-printable but holds no "=",
// so decoding leaves its text unchanged.
TEST_F(VcfContact, OrganisationAndDepartment)
{
    for (const char* line : {"ORG:Acme Inc;Research", "ORG;CHARSET=utf-8:Acme Inc;Research",
                             "ORG;ENCODING=QUOTED-PRINTABLE;CHARSET=utf-8:Acme Inc;Research"}) {
        auto c = Read(QByteArray("BEGIN:VCARD\n") + line + "\nEND:VCARD\n");
        EXPECT_EQ(Field(*c, cfCompany), "Acme Inc") << line;
        EXPECT_EQ(Field(*c, cfDepartment), "Research") << line;
    }
}

// The stated charset decides how the decoded bytes are read. Without one, or with an unknown one,
// valid UTF-8 is taken as such: =C3=B6 is one letter. A lone =F6 before "r" is not valid UTF-8 and
// falls back to the legacy code page, giving the same letter. At a soft line break the "=", the
// line end and the blank that starts the next line all go.
TEST_F(VcfContact, QuotedPrintableInItsCharset)
{
    struct TCase { const char* Line; const char* Expected; };
    const TCase cases[] = {
        {"FN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-5:=BF=E0=D8=D2=D5=E2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg", "J\xC3\xB6rg"},
        {"FN;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg", "J\xC3\xB6rg"},          // no charset, valid UTF-8
        {"FN;ENCODING=QUOTED-PRINTABLE:J=F6rg =3D x", "J\xC3\xB6rg = x"},   // no charset, legacy code page
        {"FN;QUOTED-PRINTABLE:long=\n name", "longname"},                  // soft line break
        {"FN;ENCODING=QUOTED-PRINTABLE;CHARSET=no-such-set:J=C3=B6rg", "J\xC3\xB6rg"},
    };
    for (const TCase& tc : cases) {
        auto c = Read(QByteArray("BEGIN:VCARD\nVERSION:2.1\n") + tc.Line + "\nEND:VCARD\n");
        EXPECT_EQ(Field(*c, cfFullName), tc.Expected) << tc.Line;
    }
}

// A number counts as business, home or mobile only if its attributes say so; "TEL:1" says nothing
// and appears in none of the four fields. Bare attributes and the TYPE= form are equal. The first
// number that fits is taken: of 8 and 9 the home phone is 8, while 5 is the business phone
// although it comes second, because 4 is a fax.
TEST_F(VcfContact, PhonesByAttributes)
{
    struct TCase { const char* Lines; const char* Business; const char* Home; const char* Mobile; const char* Fax; };
    const TCase cases[] = {
        {"TEL:1", "<null>", "<null>", "<null>", "<null>"},
        {"TEL;WORK;VOICE:2", "2", "<null>", "<null>", "<null>"},
        {"TEL;WORK:3", "3", "<null>", "<null>", "<null>"},             // a phone of no stated kind is voice
        {"TEL;WORK;FAX:4\nTEL;TYPE=WORK:5", "5", "<null>", "<null>", "4"},
        {"TEL;TYPE=HOME,VOICE:6\nTEL;TYPE=CELL:7", "<null>", "6", "7", "<null>"},
        {"TEL;HOME:8\nTEL;HOME;VOICE:9", "<null>", "8", "<null>", "<null>"},
    };
    for (const TCase& tc : cases) {
        auto c = Read(QByteArray("BEGIN:VCARD\n") + tc.Lines + "\nEND:VCARD\n");
        EXPECT_EQ(Field(*c, cfBusinessPhone), tc.Business) << tc.Lines;
        EXPECT_EQ(Field(*c, cfHomePhone), tc.Home) << tc.Lines;
        EXPECT_EQ(Field(*c, cfMobilePhone), tc.Mobile) << tc.Lines;
        EXPECT_EQ(Field(*c, cfBusinessFax), tc.Fax) << tc.Lines;
    }
}

// The parts are put out in another order than the card has them: code, country, region, town,
// street, second part, box. Empty parts are left out together with their comma, so ";;Work St
// 4;City;;999;" gives "999, City, Work St 4".
TEST_F(VcfContact, AddressesByAttributes)
{
    auto c = Read("BEGIN:VCARD\nVERSION:3.0\nADR;TYPE=HOME:Box 1;Flat 2;Main St 3;Town;Region;12345;Land\n"
                  "ADR:;;Work St 4;City;;999;\nEND:VCARD\n");
    EXPECT_EQ(Field(*c, cfHomeAddress), "12345, Land, Region, Town, Main St 3, Flat 2, Box 1");
    // Without parameters an address is international, postal, parcel and work.
    EXPECT_EQ(Field(*c, cfBusinessAddress), "999, City, Work St 4");

    // A stated HOME replaces the default attributes, so the business address stays null. Blanks
    // around a part are trimmed, and a part of blanks alone counts as empty.
    auto d = Read("BEGIN:VCARD\nADR;HOME: ;; Street ;;;;\nEND:VCARD\n");
    EXPECT_EQ(Field(*d, cfHomeAddress), "Street");
    EXPECT_EQ(Field(*d, cfBusinessAddress), "<null>");
}

// The time is kept as written, and "Z" or "+01:00" shifts nothing, since a shift could move the
// birthday to another day. A fraction counts as part of a second, so .5 is 500 ms, and a form
// without a day gives the first of the month. VALUE=DATE followed by a time is not accepted.
TEST_F(VcfContact, BirthdayForms)
{
    const TDateTime day = DateTimeUtil::EncodeDate(1987, 1, 17);
    // An Expected of 0 stands for "no birthday", and the test then asks for a null value.
    struct TCase { const char* Line; TDateTime Expected; };
    const TCase cases[] = {
        {"BDAY:19870117", day},
        {"BDAY:1987-01-17", day},
        {"BDAY;VALUE=DATE:1987-01-17", day},
        {"BDAY:1987-01-17T10:20:30Z", day + DateTimeUtil::EncodeTime(10, 20, 30)},
        {"BDAY:1987-01-17T10:20:30.5+01:00", day + DateTimeUtil::EncodeTime(10, 20, 30, 500)},
        {"BDAY:19870117T1020", day + DateTimeUtil::EncodeTime(10, 20, 0)},
        {"BDAY:1987-01", DateTimeUtil::EncodeDate(1987, 1, 1)},
        {"BDAY:--0117", 0},          // no year: skipped
        {"BDAY:--01-17", 0},
        {"BDAY:1987-13-01", 0},      // no such month: skipped
        {"BDAY:17.01.1987", 0},      // no such form
        {"BDAY;VALUE=DATE:1987-01-17T10:20", 0},
    };
    for (const TCase& tc : cases) {
        auto c = Read(QByteArray("BEGIN:VCARD\n") + tc.Line + "\nFN:Still here\nEND:VCARD\n");
        const QVariant v = c->GetField(cfBirthday);
        if (tc.Expected == 0) EXPECT_TRUE(v.isNull()) << tc.Line;
        else EXPECT_EQ(DateTimeUtil::ToQDateTime(DateOf(v)), DateTimeUtil::ToQDateTime(tc.Expected)) << tc.Line;
        // FN follows the date in the card, so this shows that a skipped date does not stop the
        // reading of later lines.
        EXPECT_EQ(Field(*c, cfFullName), "Still here") << tc.Line;
    }
}

TEST_F(VcfContact, RevisionWithAZoneIsThatMoment)
{
    // A birthday is a day (above); a revision is a moment: with "Z" or an
    // offset it is that moment in the local time of any zone.
    const QDateTime Moment(QDate(2017, 2, 13), QTime(13, 43, 23), Qt::UTC);
    // One zone is not enough: 08:43:23-0500 is also the local time in New York in February, so a
    // reader that ignored the offset would pass there. In Kolkata the same moment is 19:13:23 and
    // it would fail.
    for (const char* Zone : {"America/New_York", "Asia/Kolkata"}) {
        // Has to live until the end of the loop body, because LastRevised is local time and
        // MomentOf must turn it back in the same zone.
        const TZoneGuard InZone(Zone);
        for (const char* Rev : {"REV:20170213T134323Z", "REV:2017-02-13T14:43:23+01:00", "REV;VALUE=TIMESTAMP:20170213T084323-0500"}) {
            TIdVCard card;
            card.ReadFromStrings({QStringLiteral("BEGIN:VCARD"), QString::fromLatin1(Rev), QStringLiteral("END:VCARD")});
            EXPECT_EQ(DateTimeUtil::MomentOf(card.LastRevised), Moment) << Zone << " " << Rev;
        }
        TIdVCard card;
        card.ReadFromStrings({QStringLiteral("BEGIN:VCARD"), QStringLiteral("REV:20170213T134323"), QStringLiteral("END:VCARD")});
        // Without a zone the time is taken as written, so the plain value is compared and is the
        // same in both zones.
        EXPECT_EQ(card.LastRevised, DateTimeUtil::EncodeDate(2017, 2, 13) + DateTimeUtil::EncodeTime(13, 43, 23)) << Zone;
    }
}

// Coordinates keep two decimals, so 67.891 is read as 67.89. "-0.5" guards the sign, which gets
// lost if it is taken from the whole part, as minus zero is zero. A comma between thousands is
// skipped.
TEST_F(VcfContact, DecimalReadingOfGeoAndVersion)
{
    TIdVCard card;
    card.ReadFromStrings({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:2.1"),
                          QStringLiteral("GEO:-12.345;67.891"), QStringLiteral("END:VCARD")});
    EXPECT_DOUBLE_EQ(card.VCardVersion, 2.1);
    EXPECT_DOUBLE_EQ(card.Geography.Latitude, -12.34);
    EXPECT_DOUBLE_EQ(card.Geography.Longitude, 67.89);
    EXPECT_DOUBLE_EQ(IdVCardDecimal(QStringLiteral("-0.5")), -0.5);
    EXPECT_DOUBLE_EQ(IdVCardDecimal(QStringLiteral("1,234.5")), 1234.5);
}

// cfTitle is the "Dr." from the fourth part of N, while the TITLE line gives cfJobTitle. In the
// literals "\\n" is the card's own escape for a line break within a value and "\n" ends the card's
// line. Only the first colon ends the name of a property, so "John: the Doe" keeps its own.
TEST_F(VcfContact, TextFieldsLoseTheirParametersAndEscapes)
{
    auto c = Read("BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;Paul Peter;Dr.;Jr.\nFN:John: the Doe\n"
                  "URL;TYPE=WORK:http://a.example/x\nURL:b.example\nTITLE;LANGUAGE=en:Chief\\, Boss\n"
                  "ROLE:Cook\nNICKNAME:JD,Johnny B\nNOTE:one\\ntwo\nNOTE;LANGUAGE=en:three\n"
                  "EMAIL;TYPE=INTERNET,PREF:j@example.com\nEMAIL:k@example.com\nEND:VCARD\n");
    EXPECT_EQ(Field(*c, cfFullName), "John: the Doe");
    EXPECT_EQ(Field(*c, cfFirstName), "John");
    EXPECT_EQ(Field(*c, cfLastName), "Doe");
    EXPECT_EQ(Field(*c, cfTitle), "Dr.");
    EXPECT_EQ(Field(*c, cfSuffix), "Jr.");
    EXPECT_EQ(Field(*c, cfWebAddress), "http://a.example/x,b.example");
    EXPECT_EQ(Field(*c, cfJobTitle), "Chief, Boss");
    EXPECT_EQ(Field(*c, cfProfession), "Cook");
    // Lists are joined with commas, and an entry with a blank in it is put in quotes.
    EXPECT_EQ(Field(*c, cfNickName), "JD,\"Johnny B\"");
    // Every line of every NOTE ends with CR LF, including the last, and the escaped break counts
    // as a line end too.
    EXPECT_EQ(Field(*c, cfNotesTxt), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(Field(*c, cfNotes), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(Field(*c, cfEMail), "j@example.com");
}

TEST_F(VcfContact, FileMessageOfAVcfFileIsAContact)
{
    // The extension is in capitals to show that case does not matter when a file is taken for a
    // contact.
    const QString path = FDir.filePath(QStringLiteral("card.VCF"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCARD\nFN:Filed\nEND:VCARD\n");
    f.close();
    auto request = TFileMailMsgRequest::Create(path, true);
    EXPECT_EQ(request->Contact(), nullptr); // nothing read yet
    // This call does the reading, so Contact is null before it and set after it. A contact file
    // still gives a message, one with an empty subject.
    const IMailMessagePtr msg = request->Msg();
    ASSERT_NE(msg, nullptr);
    EXPECT_TRUE(msg->Subject().isEmpty());
    ASSERT_NE(request->Contact(), nullptr);
    EXPECT_EQ(request->Contact()->GetField(cfFullName).toString(), QStringLiteral("Filed"));
    EXPECT_EQ(request->Contact()->GetField(cfFileAs).toString(), QStringLiteral("card"));
}

// ---------------------------------------------------------------------------
// The contact files of the shared corpus.

namespace {

// A missing or empty directory gives an empty list and no error, so the caller has to check for
// that or its loop would pass without testing a file.
QStringList CorpusFiles()
{
    const QDir dir(QStringLiteral(WENDLORE_CORPUS "/vcf"));
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// The value of the first line of the file that starts with Prefix (ignoring
// case), after its first ":"; empty when there is none.
QString FirstValue(const QString& File, const QString& Prefix)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // "\r\n" comes first in the pattern, so that a CR LF is one line end and not two. Nothing is
    // unfolded or decoded, so the scan suits only values that stand plainly on one line.
    // Everything after the first colon is returned, later colons included.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (line.startsWith(Prefix, Qt::CaseInsensitive)) return line.section(u':', 1);
    return {};
}

} // namespace

// A file added to the corpus has to meet all of this: one card, at least one e-mail address, and a
// version read as vv21. EMAIL is looked up without its colon because parameters may follow the
// name.
TEST(VcfCorpus, EveryFileReadsWithItsNameAndAddress)
{
    const QStringList files = CorpusFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        TVcfContact c(file);
        EXPECT_EQ(c.GetField(cfFullName).toString(), FirstValue(file, QStringLiteral("FN:")));
        EXPECT_EQ(c.GetField(cfEMail).toString(), FirstValue(file, QStringLiteral("EMAIL")));
        EXPECT_EQ(c.GetField(cfFileAs).toString(), QFileInfo(file).completeBaseName());

        TvCard card;
        card.LoadFromFile(file);
        // ASSERT, as the next line dereferences the first contact.
        ASSERT_EQ(card.vContacts().Count(), 1);
        const TvContact& v = *card.vContacts().GetvContact(0);
        EXPECT_EQ(v.FullName, FirstValue(file, QStringLiteral("FN:")));
        ASSERT_GE(v.Emails.Count(), 1);
        EXPECT_EQ(v.Emails.GetEmail(0)->EmailAddress, FirstValue(file, QStringLiteral("EMAIL")));
        EXPECT_EQ(v.vCardVersion, vv21);
    }
}

// Contact.vcf and contact.vcf are two different files, so the corpus needs a file system that
// tells case apart.
TEST(VcfCorpus, FieldsMatchTheFiles)
{
    struct TCase { const char* File; TContactField Field; const char* Expected; };
    const TCase cases[] = {
        {"Contact.vcf", cfFirstName, "FirstName"},
        {"Contact.vcf", cfLastName, "LastName"},
        {"Contact.vcf", cfEMail, "user@domain.com"},
        {"Contact.vcf", cfCompany, ""},
        {"Saqib Razzaq.vcf", cfLastName, "Razzaq"},
        {"Saqib Razzaq.vcf", cfFirstName, "Saqib"},
        {"Saqib Razzaq.vcf", cfJobTitle, "Developer"},
        {"Saqib Razzaq.vcf", cfCompany, "Aspose"},
        {"Saqib Razzaq.vcf", cfWebAddress, "www.aspose.com"},
        {"Saqib Razzaq.vcf", cfHomePhone, "1112223333"},
        {"Saqib Razzaq.vcf", cfBusinessPhone, "1110001234"},
        {"Saqib Razzaq.vcf", cfMobilePhone, "3334443333"},
        {"Saqib Razzaq.vcf", cfNotesTxt, "\r\n"},
        {"contact.vcf", cfLastName, "Surname"},
        {"contact.vcf", cfFirstName, "GivenName"},
        {"contact.vcf", cfSuffix, "Suffix"},
        {"contact.vcf", cfFullName, "Test User 1"},
        {"contact.vcf", cfNotesTxt, "Notes\r\n"},
        {"contact.vcf", cfCompany, "CompanyName"},
        {"contact.vcf", cfDepartment, "DepartmentName"},
        {"contact.vcf", cfJobTitle, "JobTitle"},
        {"contact.vcf", cfProfession, "Profession"},
        {"contact.vcf", cfEMail, "email@gmail.com"},
        {"contact.vcf", cfBusinessPhone, "323423423423"},
        {"contact.vcf", cfHomePhone, "323423423423"},
        {"contact.vcf", cfMobilePhone, "323423423423"},
        {"contact.vcf", cfBusinessAddress, "PostalCode, Country, StateOrProvince, City, Street, PostOfficeBox"},
        {"contact.vcf", cfWebAddress, "Blog.ru,BusinessHomePage.ru,HomePage.ru,Profile.ru"},
    };
    for (const TCase& tc : cases) {
        TVcfContact c(QStringLiteral(WENDLORE_CORPUS "/vcf/") + QString::fromUtf8(tc.File));
        // toString turns null into an empty text, so an Expected of "" covers both, unlike in
        // Field above.
        EXPECT_EQ(c.GetField(tc.Field).toString().toStdString(), tc.Expected) << tc.File << " field " << tc.Field;
    }
    // The birthday is a TDateTime and does not fit the table of texts; only its day is compared.
    TVcfContact c(QStringLiteral(WENDLORE_CORPUS "/vcf/contact.vcf"));
    EXPECT_EQ(DateTimeUtil::ToQDateTime(c.GetField(cfBirthday).value<TDateTime>()).date(), QDate(1987, 1, 17));
    EXPECT_TRUE(c.GetField(cfHomeAddress).isNull());

    TvCard card;
    card.LoadFromFile(QStringLiteral(WENDLORE_CORPUS "/vcf/Contact.vcf"));
    // Refers into card, which therefore has to outlive it.
    const TvContact& v = *card.vContacts().GetvContact(0);
    // "REV:20170213T134323Z": that moment, in the local time of any zone.
    EXPECT_EQ(DateTimeUtil::MomentOf(v.Updated), QDateTime(QDate(2017, 2, 13), QTime(13, 43, 23), Qt::UTC));
    EXPECT_TRUE(v.Emails.GetEmail(0)->Preferred);
}
