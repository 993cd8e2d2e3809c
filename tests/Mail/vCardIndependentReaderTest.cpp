// Our 3.0 and 4.0 cards as another vCard reader (Python's vobject) sees them.

#include "Converter/Mail/vCard.h"
#include "TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the reference script on the file and takes its standard output as a JSON array with one
// object per card. On failure it records the script's error output and leaves cards as they were.
bool VobjectReads(const QString& path, QJsonArray& cards)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(WENDLORE_TEST_DATA "/Mail/vcard_reference.py"), path});
    // Covers a program that did not start, ran longer than 60 seconds, crashed or returned an
    // error. The order matters: exit status and code mean something only once the process has
    // finished.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return false;
    }
    cards = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    return true;
}

QJsonArray Strings(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// Adds four contacts whose texts hold what a card must escape: commas, semicolons, a backslash and
// line breaks. Eve's full name would close her card and open another if written raw, which the
// count of cards in the test would show.
void Fill(TvCard& card, TvCardVersion v)
{
    struct TPerson {
        const char16_t* First; const char16_t* Last; const char16_t* Full;
        const char16_t* Email; const char16_t* Phone; const char16_t* Street; const char16_t* City;
    };
    const TPerson people[] = {
        {u"Anna", u"Berg", u"Anna Berg", u"anna@example.com", u"+1 555 0100", u"Main St 1", u"Town"},
        {u"J\u00f6rg", u"M\u00fcller, Jr.", u"", u"j@example.de", u"030 1234", u"Stra\u00dfe 5; Hof", u"K\u00f6ln"},
        {u"Eve", u"Doe;Smith", u"Eve\r\nEND:VCARD\r\nBEGIN:VCARD", u"eve@example.com", u"1\n2", u"back\\slash",
         u"a,b"},
        {u"\u674e", u"\u5c0f\u9f99", u"\u674e\u5c0f\u9f99", u"li@example.cn", u"", u"", u""},
    };
    for (const TPerson& p : people) {
        TvContact* c = card.vContacts().Add();
        c->vCardVersion = v;
        c->FirstName = QString::fromUtf16(p.First);
        c->LastName = QString::fromUtf16(p.Last);
        c->FullName = QString::fromUtf16(p.Full);
        TvEmail* e = c->Emails.Add();
        e->EmailAddress = QString::fromUtf16(p.Email);
        e->EmailType = ftWork;
        c->Emails.Add()->EmailAddress = QStringLiteral("second@example.com");
        // An empty string starts with its terminator, so the last person gets neither phone nor
        // address and the lists expected for her are empty.
        if (*p.Phone) {
            TvPhone* t = c->PhoneNumbers.Add();
            t->PhoneNumber = QString::fromUtf16(p.Phone);
            t->PhoneType.set(ptVoice).set(ptCell);
            t->Preferred = true;
        }
        if (*p.Street) {
            TvAddress* a = c->Addresses.Add();
            a->Street = QString::fromUtf16(p.Street);
            a->City = QString::fromUtf16(p.City);
            a->PostCode = QStringLiteral("12345");
            a->Country = QStringLiteral("Land");
            // The label and the note are not compared later; they are there so that the reader has
            // to get past them without losing its place.
            a->MailingLabel = {a->Street, a->City};
        }
        c->Note = {QStringLiteral("a note, with comma")};
    }
}

} // namespace

TEST(vCardIndependentReader, ReadsOurVersion30And40Cards)
{
    QTemporaryDir dir;
    for (TvCardVersion v : {vv30, vv40}) {
        SCOPED_TRACE(v == vv30 ? "3.0" : "4.0");
        TvCard card;
        Fill(card, v);
        const QString path = dir.filePath(QStringLiteral("cards%1.vcf").arg(int(v)));
        card.SaveToFile(path);

        QJsonArray cards;
        ASSERT_TRUE(VobjectReads(path, cards));
        ASSERT_EQ(cards.size(), card.vContacts().Count());
        for (int i = 0; i < cards.size(); ++i) {
            const TvContact& c = *card.vContacts().GetvContact(i);
            const QJsonObject r = cards.at(i).toObject();
            // Without a full name the writer is expected to build one, as for the second person:
            // "Jörg Müller, Jr.".
            const QString fullName = c.FullName.isEmpty() ? c.FirstName + u' ' + c.LastName : c.FullName;
            // The reader gives a line break as a single "\n", so the expected text is brought to
            // that form, on a copy because replace() changes its string.
            EXPECT_EQ(r.value(QStringLiteral("fn")).toString(), QString(fullName).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            // N has five parts, family name first; the three that Fill never sets must come back
            // empty, not be left out.
            EXPECT_EQ(r.value(QStringLiteral("n")).toArray(),
                      Strings({c.LastName, c.FirstName, QString(), QString(), QString()}));
            QStringList emails, tels;
            for (int k = 0; k < c.Emails.Count(); ++k) emails << c.Emails.GetEmail(k)->EmailAddress;
            for (int k = 0; k < c.PhoneNumbers.Count(); ++k) tels << c.PhoneNumbers.GetItem(k)->PhoneNumber;
            EXPECT_EQ(r.value(QStringLiteral("emails")).toArray(), Strings(emails));
            EXPECT_EQ(r.value(QStringLiteral("tels")).toArray(), Strings(tels));
            QJsonArray adrs;
            for (int k = 0; k < c.Addresses.Count(); ++k) {
                const TvAddress& a = *c.Addresses.GetItem(k);
                // The seven parts in the order of ADR. Unset ones count as empty strings, so a
                // part that slips into its neighbour's place is noticed.
                adrs.append(Strings({a.POBox, a.Number, a.Street, a.City, a.Region, a.PostCode, a.Country}));
            }
            EXPECT_EQ(r.value(QStringLiteral("adrs")).toArray(), adrs) << i;
        }
    }
}
