// The vCard run: the people of the messages, one vCard file per address,
// each address once in the run.

#include "ContactRun.h"

#include "Converter/Mail/MailTaskVCard.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace mailfakes;

namespace {

struct VCardRun : MailRun {
    VCardRun() : MailRun(mctVCard)
    {
        if (!ConverterManager().GetTask(mctVCard))
            ConverterManager().SetTask(mctVCard, TaskClassOf<TMailVCardTask>(QStringLiteral("TMailVCardTask")));
        P->SetFileNameTemplate(QStringLiteral("[subject]"));
    }
    void Add(const QString& Folder, const IMailMessagePtr& Msg)
    {
        MailRun::Add(QStringLiteral("root\\") + Folder + QLatin1Char('\\') + QString::number(P->List().Count()), Msg);
    }
    QString Card(const QString& Name) const
    {
        QFile F(File(Name));
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }
};

std::shared_ptr<Message> Mail(const QString& Subject, const QString& FromName, const QString& FromAddress)
{
    auto M = std::make_shared<Message>();
    M->FSubject = Subject;
    M->FSender = std::make_shared<Recipient>(FromName, FromAddress);
    return M;
}

} // namespace

TEST(MailVCardTask, EveryAddressOnceWhateverItsCase)
{
    VCardRun R;
    // A to B with A on Cc again: two people.
    auto First = Mail(QStringLiteral("Ferries"), QStringLiteral("Ann Lee"), QStringLiteral("ann@x.example"));
    First->AddTo(QStringLiteral("Bo Dunn"), QStringLiteral("bo@x.example"));
    First->AddCc(QStringLiteral("Ann Lee"), QStringLiteral("ann@x.example"));
    R.Add(QStringLiteral("Inbox"), First);
    // A again (in other letters) and someone without a name: one new person.
    auto Second = Mail(QStringLiteral("Tides"), QStringLiteral("ANN LEE"), QStringLiteral("ANN@X.EXAMPLE"));
    Second->AddTo(QString(), QStringLiteral("carl@x.example"));
    R.Add(QStringLiteral("Inbox"), Second);
    // A message of people met before writes nothing new, and is no failure.
    auto Third = Mail(QStringLiteral("Re: Tides"), QStringLiteral("Bo Dunn"), QStringLiteral("Bo@X.example"));
    R.Add(QStringLiteral("Inbox"), Third);
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Converted, 3);
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Ann Lee.vcf"), QStringLiteral("Bo Dunn.vcf"),
                                      QStringLiteral("carl@x.example.vcf")}));
    const QString Carl = R.Card(QStringLiteral("carl@x.example.vcf"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nFN[;:][^\r\n]*carl@x\\.example\r?\n")).match(Carl).hasMatch())
        << Carl.toStdString();
    EXPECT_TRUE(R.Card(QStringLiteral("Ann Lee.vcf")).contains(QStringLiteral("ann@x.example")));
}

TEST(MailVCardTask, NamesStayInTheFolderAndNeverReplaceEachOther)
{
    VCardRun R;
    auto M = Mail(QStringLiteral("Names"), QStringLiteral("../../Ann/Lee"), QStringLiteral("ann@x.example"));
    M->AddTo(QStringLiteral("Bo Dunn"), QStringLiteral("bo@x.example"));
    M->AddTo(QStringLiteral("Bo Dunn"), QStringLiteral("bo@elsewhere.example"));
    M->AddTo(QStringLiteral("Nobody"), QString());
    R.Add(QStringLiteral("Inbox"), M);
    EXPECT_TRUE(R.Execute());
    const QStringList Files = R.Files();
    ASSERT_EQ(Files.size(), 3) << Files.join(u',').toStdString();
    for (const QString& F : Files) EXPECT_FALSE(F.contains(u'/')) << F.toStdString();
    EXPECT_TRUE(Files.contains(QStringLiteral("Bo Dunn.vcf")));
    EXPECT_TRUE(Files.contains(QStringLiteral("Bo Dunn (1).vcf")));
    EXPECT_TRUE(R.Card(QStringLiteral("Bo Dunn (1).vcf")).contains(QStringLiteral("bo@elsewhere.example")));
    // Nothing was written outside the destination.
    EXPECT_FALSE(QFile::exists(R.Dir.path() + QStringLiteral("/../Lee.vcf")));
    EXPECT_FALSE(QFile::exists(R.Dir.path() + QStringLiteral("/../../Ann/Lee.vcf")));
}

TEST(MailVCardTask, CombinedRunWritesEveryoneAtTheEndBesideTheContactsCards)
{
    VCardRun R;
    if (!ContactConvertHelperClass()) RegisterContactTasks();
    R.P->SetCombineFiles(true);
    R.P->SetDestination(R.Dir.filePath(QStringLiteral("people.vcf")));
    // A contact item's card goes beside the people, not into the run's temporary parts.
    R.Add(QStringLiteral("Contacts"), NewContact(QStringLiteral("Ann Lee"), {{cfEMail, QStringLiteral("ann@x.example")}}));
    auto First = Mail(QStringLiteral("One"), QStringLiteral("Ann Lee"), QStringLiteral("ann@x.example"));
    R.Add(QStringLiteral("Inbox"), First);
    auto Second = Mail(QStringLiteral("Two"), QStringLiteral("Bo Dunn"), QStringLiteral("bo@x.example"));
    Second->AddTo(QStringLiteral("Ann Lee"), QStringLiteral("ann@x.example"));
    R.Add(QStringLiteral("Sent"), Second);
    EXPECT_TRUE(R.Execute());
    // The combined name itself is never written.
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Ann Lee (1).vcf"), QStringLiteral("Ann Lee.vcf"),
                                      QStringLiteral("Bo Dunn.vcf")}));
    EXPECT_TRUE(R.Card(QStringLiteral("Ann Lee.vcf")).contains(QStringLiteral("VERSION:2.1")));
}
