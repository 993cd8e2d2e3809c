// The contacts of the demo archive through the program, for every output
// type that takes them, the contact tasks the start-up registers, and an
// archive contact's card read back by a reader of vCards that is not ours.
#include "RunScripted.h"

#include "App/WendloreStartup.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/Contacts/ContactProp.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each expected entry pairs a type with the class name its manager should hand back, so changing a
// registration at start-up means changing the table here.
TEST(ContactOutput, StartUpRegistersTheContactTasks)
{
    // This comes before any lookup: the test registers nothing else itself, and both managers are
    // read straight after it.
    RegisterStartup();
    // vCard is looked up twice, here in the mail manager under mctVCard and below in the contact
    // manager under cctVCard, and the two give different classes.
    EXPECT_EQ(ConverterManager().GetTask(mctVCard).ClassName, QStringLiteral("TMailVCardTask"));
    const std::pair<TContactConvertType, const char*> Tasks[] = {
        {cctHTML, "TContactTaskHTML"}, {cctPDF, "TContactTaskOther"}, {cctDOC, "TContactTaskOther"},
        {cctTIFF, "TContactTaskOther"}, {cctJPEG, "TContactTaskOther"}, {cctEMF, "TContactTaskOther"},
        {cctTXT, "TContactTaskTXT"}, {cctVCard, "TContactTaskVCard"}, {cctPST, "TContactTaskPST"},
        {cctMSG, ""}, {cctCSV, ""}};
    // Type is streamed because the compared values are only class names, and five of the rows
    // share TContactTaskOther.
    for (const auto& [Type, Class] : Tasks)
        EXPECT_EQ(ContactConverterManager().GetTask(Type).ClassName, QString::fromLatin1(Class)) << Type;
}

// Runs the program once for each type, then puts the same questions to every output through Read,
// which turns each format into plain text first.
TEST(ContactOutput, TheDemoArchivesContactsComeOutOfEveryType)
{
    const QString Archive = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));
    // Type is what the command line takes after -c, Ext the ending of the files it writes; they
    // are kept apart because VCard writes .vcf.
    const struct {
        const char* Type;
        const char* Ext;
    } Runs[] = {{"HTML", "html"}, {"TXT", "txt"}, {"PDF", "pdf"}, {"VCard", "vcf"}};
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run.Type);
        // A fresh folder for each run, removed at the end of the pass, so one type's files can't
        // satisfy the checks of the next.
        QTemporaryDir Out;
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(QStringLiteral(WENDLORE_BINARY), {QStringLiteral("root"), Out.path() + QLatin1Char('/'), QStringLiteral("-olm"),
                                                  Archive, QStringLiteral("-c"), QString::fromLatin1(Run.Type),
                                                  QStringLiteral("-log"), Out.filePath(QStringLiteral("run.log"))});
        // A program that can't start fails here as well as one that runs too long, and the
        // assertion ends the whole test, leaving out the remaining types.
        ASSERT_TRUE(P.waitForFinished(kRunLimit));
        QFile Log(Out.filePath(QStringLiteral("run.log")));
        // The streamed part is evaluated only on failure, so the log is opened just then. A wrong
        // exit code doesn't stop the checks on the contacts.
        EXPECT_EQ(P.exitCode(), 0) << P.readAll().toStdString()
                                   << (Log.open(QIODevice::ReadOnly) ? Log.readAll().toStdString() : std::string());
        // The text of each contact's output, as a reader sees it.
        auto Read = [&](const QString& Name) {
            // Name may hold a folder of its own, as the nested address book's contact does below.
            const QString F = Out.filePath(QStringLiteral("Address Book/") + Name + QLatin1Char('.') + QLatin1String(Run.Ext));
            if (QLatin1String(Run.Ext) == QLatin1String("pdf")) {
                QProcess T;
                T.start(QStringLiteral("pdftotext"), {F, QStringLiteral("-")});
                // The result isn't looked at: a missing tool or PDF leaves the text empty, and the
                // checks on it then fail.
                T.waitForFinished(60000);
                return QString::fromUtf8(T.readAllStandardOutput());
            }
            QFile File(F);
            QString S = File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
            // Numeric references of the HTML card, as a browser shows them.
            QString Shown;
            for (qsizetype i = 0; i < S.size(); ++i) {
                // End is -1 when no semicolon follows, and the End > i test then keeps the
                // ampersand as ordinary text.
                const qsizetype End = S.indexOf(u';', i);
                if (S[i] == u'&' && i + 1 < S.size() && S[i + 1] == u'#' && End > i) {
                    // For "&#1054;" at i = 0, End is 6 and the four digits from index 2 give
                    // U+041E; i then moves to the semicolon, which the loop steps past.
                    Shown += QChar(S.mid(i + 2, End - i - 2).toInt());
                    i = End;
                } else {
                    Shown += S[i];
                }
            }
            return Shown;
        };
        const QString Odile = Read(QStringLiteral("Odile Ferrand"));
        // These values are all ASCII, so the vCard can be held to them along with the other types.
        for (const char* Want : {"Odile Ferrand", "Harbour Office", "Harbour Master", "+00 111 2222"})
            EXPECT_TRUE(Odile.contains(QString::fromUtf8(Want))) << Want << "\n" << Odile.toStdString();
        EXPECT_TRUE(Read(QStringLiteral("Tobin Ashgrove")).contains(QStringLiteral("+00 777 0002")));
        // The birthday is a date, wherever it shows.
        // Names in every script come out whole (a vCard writes them as
        // quoted-printable UTF-8: the check of the card's own text is elsewhere).
        if (QLatin1String(Run.Ext) != QLatin1String("vcf"))
            for (const char* Name : {"\u041e\u043b\u0435\u0433 \u0421\u043c\u0438\u0440\u043d\u043e\u0432",
                                     "\u5c71\u7530 \u592a\u90ce"})
                EXPECT_TRUE(Read(QString::fromUtf8(Name)).contains(QString::fromUtf8(Name))) << Name;
        // A contact of the address book the archive nests in its own.
        const QString Wren = Read(QStringLiteral("Address Book (Harbour Archive_2019 OLM)/Wren Halloway"));
        // The same day in two forms: year, month and day run together in the vCard, and
        // month/day/year without leading zeros elsewhere.
        EXPECT_TRUE(Wren.contains(QLatin1String(Run.Ext) == QLatin1String("vcf") ? QStringLiteral("BDAY:19901105")
                                                                                  : QStringLiteral("11/5/1990")))
            << Wren.toStdString();
    }
}

namespace {
// Runs the program on an archive of the fixtures; its log on failure.
void Convert(const QString& Archive, const QString& Type, const QString& Dest)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    // Archive is a file name within the fixtures folder, while Dest is passed on untouched, so
    // callers add the closing slash for a folder.
    P.start(QStringLiteral(WENDLORE_BINARY), {QStringLiteral("root"), Dest, QStringLiteral("-olm"),
                                              QStringLiteral(WENDLORE_OLM_FIXTURES "/") + Archive, QStringLiteral("-c"), Type});
    // A failed assertion leaves only this helper; the calling test goes on and fails later, when
    // the output it wants isn't there.
    ASSERT_TRUE(P.waitForFinished(kRunLimit));
    EXPECT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
}
} // namespace

TEST(ContactOutput, AnArchiveContactsVCardKeepsAddressPartsAndKinds)
{
    QTemporaryDir Out;
    Convert(QStringLiteral("cards.olm"), QStringLiteral("VCard"), Out.path() + QLatin1Char('/'));
    // python-vobject: each address by its parts, each entry with the words it carries.
    QProcess Py;
    // Python's error text joins the output, so a script that breaks shows its traceback in the
    // failed comparison below.
    Py.setProcessChannelMode(QProcess::MergedChannels);
    // The script prints addresses, then phones, e-mails and labels, whatever order the card mixes
    // them in. Line breaks within a label become slashes, which keeps each entry on one line.
    Py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QStringLiteral(
                  "import sys, vobject\n"
                  "c = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())\n"
                  "for a in c.contents.get('adr', []):\n"
                  "    v = a.value\n"
                  "    print('ADR', ','.join(a.singletonparams), '|'.join([v.street, v.city, v.region, v.code, v.country]))\n"
                  "for k in ('tel', 'email'):\n"
                  "    for t in c.contents.get(k, []): print(k.upper(), ','.join(t.singletonparams), t.value)\n"
                  "for l in c.contents.get('label', []): print('LABEL', l.value.strip().replace('\\r\\n', '/'))\n"),
              Out.filePath(QStringLiteral("Address Book/Odile Ferrand.vcf"))});
    ASSERT_TRUE(Py.waitForFinished(60000));
    const QStringList Read = QString::fromUtf8(Py.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The home address has no region, so two bars stand together and the postal code keeps its
    // place.
    const QStringList Expected = {
        QStringLiteral("ADR WORK 1 Quay Road|Saltmere|Coast|40021|Nowhere"),
        QStringLiteral("ADR HOME 7 Lantern Lane|Brineford||40077|Nowhere"),
        QStringLiteral("TEL FAX,WORK +00 111 2223"),
        QStringLiteral("TEL VOICE,WORK +00 111 2222"),
        QStringLiteral("TEL VOICE,HOME +00 555 0101"),
        QStringLiteral("TEL VOICE,CELL +00 777 0001"),
        QStringLiteral("EMAIL INTERNET,WORK odile@harbour.example"),
        QStringLiteral("EMAIL INTERNET,HOME odile@home.example"),
        QStringLiteral("EMAIL INTERNET odile@elsewhere.example"),
        QStringLiteral("LABEL 1 Quay Road/Saltmere Coast 40021/Nowhere"),
        QStringLiteral("LABEL 7 Lantern Lane/Brineford 40077/Nowhere"),
    };
    // Comparing whole lists makes an extra, missing or reordered entry fail, not just a changed
    // one.
    EXPECT_EQ(Read, Expected) << Read.join(u'\n').toStdString();

    // The card shows each address as one text: country first, street last.
    QTemporaryDir Text;
    Convert(QStringLiteral("cards.olm"), QStringLiteral("TXT"), Text.path() + QLatin1Char('/'));
    QFile Card(Text.filePath(QStringLiteral("Address Book/Odile Ferrand.txt")));
    ASSERT_TRUE(Card.open(QIODevice::ReadOnly));
    const QString Page = QString::fromUtf8(Card.readAll());
    EXPECT_TRUE(Page.contains(QStringLiteral("Nowhere, 40021, Coast, Saltmere, 1 Quay Road"))) << Page.toStdString();
    // Without a region the text simply closes up, leaving no empty part between commas.
    EXPECT_TRUE(Page.contains(QStringLiteral("Nowhere, 40077, Brineford, 7 Lantern Lane"))) << Page.toStdString();
}
