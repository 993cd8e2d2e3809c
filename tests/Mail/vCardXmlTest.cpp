#include "Converter/Mail/vCard.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(xml.contains(QStringLiteral("<webdavcollection><emails><email><emailaddress>a&lt;b&gt;@example.com"
                                            "</emailaddress><emailtype>WORK</emailtype><preferred>-1</preferred></email>")))
        << xml.toStdString();

    TvEmailCollection back;
    back.Add();
    back.LoadFromXml(xml);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetEmail(0)->EmailAddress, a->EmailAddress);
    EXPECT_EQ(back.GetEmail(0)->EmailType, ftWork);
    EXPECT_TRUE(back.GetEmail(0)->Preferred);
    EXPECT_EQ(back.GetEmail(1)->EmailType, ftOther);
    EXPECT_FALSE(back.GetEmail(1)->Preferred);
    back.LoadFromXml(QString());
    EXPECT_EQ(back.Count(), 0);
}

TEST(vCardXml, PhonesRoundTrip)
{
    TvPhoneCollection list;
    TvPhone* p = list.Add();
    p->PhoneNumber = QStringLiteral("+1 555");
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
    EXPECT_THROW(list.LoadFromXml(QStringLiteral("<r><emails><email><emailaddress>x</emailaddress>"
                                                 "</email><email><preferred>maybe</preferred></email></emails></r>")),
                 EvCardXmlError);
    EXPECT_EQ(list.Count(), 2); // what was read stays
    list.LoadFromXml(QStringLiteral("<r><emails><email><preferred>True</preferred><x>y</x></email></emails>"
                                    "<phones><email/></phones></r>"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.GetEmail(0)->Preferred);
}
