/*
 * Checks the XML form of the e-mail, phone and address lists and of the time zone. Each object is
 * turned into XML and loaded into a fresh one, and the fields are compared; for text that XML
 * cannot hold, the external program xmllint also judges the output. Loading replaces the entries
 * of a list, and malformed input raises EvCardXmlError but keeps what was read up to that point.
 */
#include "Converter/Mail/vCalendar.h"
#include "Converter/Mail/vCard.h"

#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

namespace {

// What xmllint says of Xml; empty when it reads it.
QString Lint(const QString& Xml)
{
    QProcess P;
    // The lone dash makes xmllint read its standard input, and --noout stops it from printing the
    // document back.
    P.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")});
    // A message and not an empty result, so a machine without xmllint fails the test instead of
    // passing it unchecked.
    if (!P.waitForStarted()) return QStringLiteral("xmllint does not start");
    P.write(Xml.toUtf8());
    // Marks the end of the input; without it xmllint would wait for more, and waitForFinished
    // would run into its timeout.
    P.closeWriteChannel();
    if (!P.waitForFinished()) return QStringLiteral("xmllint does not end");
    // The exit code is always appended, so a failure without any error text is still not empty.
    return P.exitCode() == 0 ? QString() : QString::fromUtf8(P.readAllStandardError()) + QStringLiteral("(exit code %1)").arg(P.exitCode());
}

} // namespace

// Text from an archive may hold what XML 1.0 can't (controls, U+FFFE,
// U+FFFF, a surrogate without its pair): the lists and the time zone are
// XML all the same, xmllint reads them, and the rest of the text is kept.
TEST(vCardXml, EveryListIsXmlWhateverItsText)
{
    const QString Bad = QStringLiteral("a\u0001b\u001F\tc\uFFFEd\uFFFF") + QChar(0xD800) + QStringLiteral("e") + QChar(0xDC00)
                        + QStringLiteral("\U0001F6A2\u000B");
    const QString Kept = QStringLiteral("ab\tcde\U0001F6A2");
    struct TCase {
        const char* Name;
        // Builds the XML from the bad text; ReadBack loads it into a new object and returns one
        // field. It gives an empty string when the count is not one, which never equals Kept.
        std::function<QString()> Xml;
        std::function<QString(const QString&)> ReadBack;
    };
    const TCase Cases[] = {
        {"emails",
         [&] {
             TvEmailCollection L;
             L.Add()->EmailAddress = Bad;
             return L.ToXml();
         },
         [](const QString& Xml) {
             TvEmailCollection L;
             L.LoadFromXml(Xml);
             return L.Count() == 1 ? L.GetEmail(0)->EmailAddress : QString();
         }},
        {"phones",
         [&] {
             TvPhoneCollection L;
             L.Add()->PhoneNumber = Bad;
             return L.ToXml();
         },
         [](const QString& Xml) {
             TvPhoneCollection L;
             L.LoadFromXml(Xml);
             return L.Count() == 1 ? L.GetItem(0)->PhoneNumber : QString();
         }},
        {"addresses",
         [&] {
             TvAddressCollection L;
             TvAddress* A = L.Add();
             A->Street = Bad;
             // The label is not read back; it is filled so that xmllint sees its text as well. The
             // name in the time zone case serves the same purpose.
             A->MailingLabel = {Bad};
             return L.ToXml();
         },
         [](const QString& Xml) {
             TvAddressCollection L;
             L.LoadFromXml(Xml);
             return L.Count() == 1 ? L.GetItem(0)->Street : QString();
         }},
        {"time zone",
         [&] {
             TvTimeZone Tz;
             Tz.ID = Bad;
             Tz.Standard.Name = Bad;
             return Tz.ToXml();
         },
         [](const QString& Xml) {
             TvTimeZone Tz;
             Tz.LoadFromXml(Xml);
             return Tz.ID;
         }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Xml = C.Xml();
        // Comparing with an empty string puts the message of xmllint into the failure output.
        EXPECT_EQ(Lint(Xml), QString()) << Xml.toStdString();
        EXPECT_EQ(C.ReadBack(Xml), Kept);
    }
}

TEST(vCardXml, EmailsRoundTripAndForm)
{
    TvEmailCollection list;
    TvEmail* a = list.Add();
    a->EmailAddress = QStringLiteral("a<b>@example.com");
    a->EmailType = ftWork;
    a->Preferred = true;
    list.Add()->EmailAddress = QStringLiteral("c@example.com");
    list.GetEmail(1)->EmailType = ftOther;
    const QString xml = list.ToXml();
    // Angle brackets in the address are escaped, and a preferred entry is written as -1.
    EXPECT_TRUE(xml.contains(QStringLiteral("<webdavcollection><emails><email><emailaddress>a&lt;b&gt;@example.com"
                                            "</emailaddress><emailtype>WORK</emailtype><preferred>-1</preferred></email>")))
        << xml.toStdString();

    TvEmailCollection back;
    // An entry that must be gone after loading: the count of two below leaves no room for it.
    back.Add();
    back.LoadFromXml(xml);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetEmail(0)->EmailAddress, a->EmailAddress);
    EXPECT_EQ(back.GetEmail(0)->EmailType, ftWork);
    EXPECT_TRUE(back.GetEmail(0)->Preferred);
    EXPECT_EQ(back.GetEmail(1)->EmailType, ftOther);
    EXPECT_FALSE(back.GetEmail(1)->Preferred);
    // An empty text clears the list without an exception, unlike the cut-off document in BadInput.
    back.LoadFromXml(QString());
    EXPECT_EQ(back.Count(), 0);
}

TEST(vCardXml, PhonesRoundTrip)
{
    TvPhoneCollection list;
    TvPhone* p = list.Add();
    p->PhoneNumber = QStringLiteral("+1 555");
    // Two flags at once, so the whole set has to come back and not just one type.
    p->PhoneType.set(ptVoice).set(ptTextPhone);
    p->FieldType = ftHome;
    TvPhoneCollection back;
    back.LoadFromXml(list.ToXml());
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetItem(0)->PhoneNumber, p->PhoneNumber);
    EXPECT_EQ(back.GetItem(0)->PhoneType, p->PhoneType);
    EXPECT_EQ(back.GetItem(0)->FieldType, ftHome);
}

TEST(vCardXml, AddressesRoundTripWithLabelAndPOBox)
{
    TvAddressCollection list;
    TvAddress* a = list.Add();
    a->POBox = QStringLiteral("Box 9");
    a->Number = QStringLiteral("Flat 2");
    // The ampersand needs escaping, both here and in the label.
    a->Street = QStringLiteral("Main & Co");
    a->City = QStringLiteral("K\u00f6ln");
    a->Region = QStringLiteral("NRW");
    a->PostCode = QStringLiteral("50667");
    a->Country = QStringLiteral("DE");
    a->AddressType = ftWork;
    a->Preferred = true;
    a->MailingLabel = {QStringLiteral("Main & Co"), QStringLiteral("50667 K\u00f6ln")};
    TvAddressCollection back;
    back.LoadFromXml(list.ToXml());
    ASSERT_EQ(back.Count(), 1);
    const TvAddress& r = *back.GetItem(0);
    EXPECT_EQ(r.POBox, a->POBox);
    EXPECT_EQ(r.Number, a->Number);
    EXPECT_EQ(r.Street, a->Street);
    EXPECT_EQ(r.City, a->City);
    EXPECT_EQ(r.Region, a->Region);
    EXPECT_EQ(r.PostCode, a->PostCode);
    EXPECT_EQ(r.Country, a->Country);
    EXPECT_EQ(r.AddressType, ftWork);
    EXPECT_TRUE(r.Preferred);
    EXPECT_EQ(r.MailingLabel, a->MailingLabel);
}

TEST(vCardXml, BadInput)
{
    TvEmailCollection list;
    EXPECT_THROW(list.LoadFromXml(QStringLiteral("<webdavcollection><emails>")), EvCardXmlError);
    EXPECT_EQ(list.Count(), 0);
    // The first entry is complete, and the second is already in the list when "maybe" is rejected,
    // hence two.
    EXPECT_THROW(list.LoadFromXml(QStringLiteral("<r><emails><email><emailaddress>x</emailaddress>"
                                                 "</email><email><preferred>maybe</preferred></email></emails></r>")),
                 EvCardXmlError);
    EXPECT_EQ(list.Count(), 2); // what was read stays
    // "True" is accepted as well as -1, the unknown element x is skipped, and an email under
    // phones is not counted. The two entries left by the failed load are gone. The root may have
    // another name than the one ToXml writes.
    list.LoadFromXml(QStringLiteral("<r><emails><email><preferred>True</preferred><x>y</x></email></emails>"
                                    "<phones><email/></phones></r>"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.GetEmail(0)->Preferred);
}
