// The road of one message through a mail task, driven by the converter as
// a run does it: messages, filters, contacts, folders, logs, existing files.

#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Mail/Contacts/ContactTask.h"
#include "Converter/Mail/MailContextMgr.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MsgFilter.h"
#include "MailRun.h"
#include "MailTaskFakes.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mailfakes;

namespace {

// The tasks of an EML run, contacts included.
struct EmlRun : MailRun {
    EmlRun() : MailRun(mctEML)
    {
        if (!ConverterManager().GetTask(mctEML))
            ConverterManager().SetTask(mctEML, TaskClassOf<TMailEMLTask>(QStringLiteral("TMailEMLTask")));
        if (!ContactConvertHelperClass()) RegisterContactTasks();
    }
};

std::shared_ptr<Message> Mail(const QString& Subject)
{
    auto M = std::make_shared<Message>();
    M->FSubject = Subject;
    M->FText = QStringLiteral("Body of ") + Subject;
    M->AddTo(QStringLiteral("Mira Kalden"), QStringLiteral("mira@harbour.example"));
    return M;
}

} // namespace

TEST(MailTask, EveryMessageBecomesOneFileInItsFolder)
{
    EmlRun R;
    R.P->SetFileNameTemplate(QStringLiteral("[subject]"));
    auto Shared = Mail(QStringLiteral("Same"));
    std::weak_ptr<IMailMessage> Watch = Shared;
    R.Add(QStringLiteral("root\\Inbox\\0"), Shared);
    R.Add(QStringLiteral("root\\Inbox\\1"), Mail(QStringLiteral("Same")));
    R.Add(QStringLiteral("root\\Inbox\\Work\\0"), Mail(QStringLiteral("Same")));
    R.Add(QStringLiteral("root\\..\\0"), Mail(QStringLiteral("Hostile folder")));
    Shared.reset();
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Converted, 4);
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Inbox/Same (1).eml"), QStringLiteral("Inbox/Same.eml"),
                                      QStringLiteral("Inbox/Work/Same.eml"), QStringLiteral("_./Hostile folder.eml")}));
    // A message lives only while its entry is converted.
    EXPECT_TRUE(Watch.expired());
}

TEST(MailTask, FilteredAndUnreadableEntriesAreSkippedAndTheRunGoesOn)
{
    EmlRun R;
    R.P->SetLogFileName(R.Dir.path() + QStringLiteral("/run.log"));
    R.P->SetFileNameTemplate(QStringLiteral("[subject]"));
    R.P->Filter()->SetEnabled(true);
    R.P->Filter()->SetSubject(QStringLiteral("BUDGET"));
    R.Add(QStringLiteral("root\\Inbox\\0"), Mail(QStringLiteral("budget 2026")));
    R.Add(QStringLiteral("root\\Inbox\\1"), Mail(QStringLiteral("lunch")));
    R.Add(QStringLiteral("root\\Inbox\\2"), nullptr);
    R.Add(QStringLiteral("root\\Inbox\\3"), Mail(QStringLiteral("Budget again")));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Converted, 2);
    // All entries share the folder "Inbox": it is the common base, left out.
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Budget again.eml"), QStringLiteral("budget 2026.eml")}));
    EXPECT_EQ(R.P->LogInfo[liError], 1);
    QFile Log(R.Dir.path() + QStringLiteral("/run.log"));
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Log.readAll().contains("File format not supported"));
}

TEST(MailTask, ContactsOfAnEMLRunBecomeVCards)
{
    EmlRun R;
    auto C = std::make_shared<Contact>();
    C->FSubject = QStringLiteral("Harbour Master");
    C->Fields[cfFileAs] = QStringLiteral(" Ferrand, Odile ");
    C->Fields[cfFullName] = QStringLiteral("Odile Ferrand");
    C->Fields[cfEMail] = QStringLiteral("odile@harbour.example");
    C->Fields[cfMobilePhone] = QStringLiteral("+00 777 0001");
    C->Fields[cfHomePhone] = QString(); // empty: no line for it
    auto Nameless = std::make_shared<Contact>();
    R.Add(QStringLiteral("root\\Contacts\\0"), C);
    R.Add(QStringLiteral("root\\Contacts\\1"), Nameless);
    R.Add(QStringLiteral("root\\Contacts\\2"), std::make_shared<Contact>());
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Converted, 3);
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Contact 1.vcf"), QStringLiteral("Contact 2.vcf"),
                                      QStringLiteral("Ferrand, Odile.vcf")}));
    QFile F(R.Dir.path() + QStringLiteral("/Ferrand, Odile.vcf"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^BEGIN:VCARD\r?\nVERSION:2.1\r?\n")).match(Text).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nFN[;:][^\r\n]*Odile Ferrand\r?\n")).match(Text).hasMatch());
    EXPECT_TRUE(Text.contains(QStringLiteral("odile@harbour.example")));
    // One phone: the empty home phone writes no line.
    EXPECT_EQ(Text.count(QStringLiteral("\nTEL")), 1);
    EXPECT_TRUE(Text.contains(QStringLiteral("+00 777 0001")));
}

TEST(MailTask, XMLLogNamesSubjectAndAttachments)
{
    EmlRun R;
    const QString LogFile = R.Dir.path() + QStringLiteral("/run.xml");
    R.P->SetXMLLogFileName(LogFile);
    auto M = Mail(QStringLiteral("With files"));
    M->AddAttach(QStringLiteral("a.txt"), "a");
    M->AddAttach(QStringLiteral("b.pdf"), "b");
    R.Add(QStringLiteral("root\\Inbox\\0"), M);
    M.reset();
    EXPECT_TRUE(R.Execute());
    R.P.reset(); // the log is written when the job's options go
    std::unique_ptr<TxmlNode> Xml = LoadXMLFile(LogFile);
    ASSERT_TRUE(Xml);
    const TxmlNode* File = Xml->FindNode(QStringLiteral("files\\file"));
    ASSERT_TRUE(File);
    EXPECT_EQ(File->GetValues(QStringLiteral("subject")), QStringLiteral("With files"));
    QStringList Names;
    const auto List = File->List(QStringLiteral("attachment"));
    for (int i = 0; i < List->Count(); ++i) Names << List->GetNode(i)->GetValues(QStringLiteral("name"));
    EXPECT_EQ(Names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.pdf")}));
}

TEST(MailTask, ExistingOutputFollowsTheCheckFileMode)
{
    EmlRun R;
    R.P->SetFileNameTemplate(QStringLiteral("[subject]"));
    R.P->SetCheckFileMode(cfmSkip);
    QFile Old(R.Dir.path() + QStringLiteral("/Kept.eml"));
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("old bytes");
    Old.close();
    R.Add(QStringLiteral("root\\Inbox\\0"), Mail(QStringLiteral("Kept")));
    R.Add(QStringLiteral("root\\Inbox\\1"), Mail(QStringLiteral("New")));
    R.Execute();
    EXPECT_EQ(R.Converted, 1);
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), QByteArray("old bytes"));
    EXPECT_TRUE(QFile::exists(R.Dir.path() + QStringLiteral("/New.eml")));
}

TEST(MailContext, SharedByTheTasksAliveAndFreedWithTheLast)
{
    QTemporaryDir Dir;
    const QString Temp = Dir.path() + QStringLiteral("/temp.bin");
    {
        QFile F(Temp);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    TMailProperties P;
    P.SetConvertType(mctEML);
    ASSERT_EQ(CurrentMailContextManager(), nullptr);
    {
        TMailEMLTask Parent(&P);
        TMailContextManager* M = CurrentMailContextManager();
        ASSERT_NE(M, nullptr);
        M->Attaches(&Parent)->Add(Temp, QStringLiteral("application/octet-stream"));
        {
            TMailEMLTask Child(&P);
            EXPECT_EQ(CurrentMailContextManager(), M);
            EXPECT_EQ(M->CombineList(&Child), M->CombineList(&Parent));
        }
        EXPECT_EQ(CurrentMailContextManager(), M);
        EXPECT_TRUE(QFile::exists(Temp));
    }
    EXPECT_EQ(CurrentMailContextManager(), nullptr);
    EXPECT_FALSE(QFile::exists(Temp)) << "temporary attachment files go with the context";

    // Attached messages kept apart in a run that does not combine: own lists.
    TAttachOptions A = P.Attach();
    A.Include(aotSeparateMsg);
    P.SetAttach(A);
    TMailEMLTask One(&P);
    TMailEMLTask Two(&P);
    TMailContextManager* M = CurrentMailContextManager();
    EXPECT_NE(M->CombineList(&One), M->CombineList(&Two));
}

TEST(MailContext, ClearingTheCombineListKeepsTheOutput)
{
    QTemporaryDir Dir;
    TMailCombineList L;
    for (const char* N : {"out.pdf", "part1.pdf", "part2.pdf"}) {
        QFile F(Dir.path() + QLatin1Char('/') + QLatin1String(N));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        L.Add(F.fileName(), QLatin1String(N));
    }
    L.Clear(Dir.path() + QStringLiteral("/OUT.pdf"));
    EXPECT_EQ(L.Count(), 0);
    EXPECT_TRUE(QFile::exists(Dir.path() + QStringLiteral("/out.pdf")));
    EXPECT_FALSE(QFile::exists(Dir.path() + QStringLiteral("/part1.pdf")));
    EXPECT_FALSE(QFile::exists(Dir.path() + QStringLiteral("/part2.pdf")));
}

TEST(MsgFilter, Conditions)
{
    auto M = std::make_shared<Message>();
    M->FSender = std::make_shared<Recipient>(QStringLiteral("Ann Lee"), QStringLiteral("ann@x.example"));
    M->AddTo(QStringLiteral("Bob"), QStringLiteral("bob@y.example"));
    M->AddCc(QStringLiteral("Carol"), QStringLiteral("carol@z.example"));
    M->FSubject = QStringLiteral("Quarterly Budget");
    M->FHTML = QStringLiteral("<p>see <img src=\"cid:logo\"></p>");
    M->FText = QStringLiteral("plain words");
    auto Logo = M->AddAttach(QStringLiteral("logo.png"), "png", QStringLiteral("image/png"));
    Logo->ID = QStringLiteral("logo");
    auto Bare = std::make_shared<Message>();
    Bare->FSender = nullptr;
    Bare->FSubject.clear();

    struct Case {
        bool Enabled;
        const char* Sender;
        const char* Recipient;
        const char* Subject;
        const char* Body;
        TMsgFilterAttachments Attachments;
        bool AllowM;
        bool AllowBare;
    } Cases[] = {
        {false, "nobody", "nobody", "nothing", "nothing", mfaInclude, true, true},
        {true, "ANN LEE", "", "", "", mfaAll, true, false},
        {true, "", "BOB@Y", "", "", mfaAll, true, false},
        {true, "", "carol", "", "", mfaAll, false, false}, // copies are no "To" recipients
        {true, "", "", "budget", "", mfaAll, true, false},
        {true, "", "", "budg*", "", mfaAll, false, false}, // substrings, never patterns
        {true, "", "", "", "PLAIN", mfaAll, true, false},
        {true, "", "", "", "<img", mfaAll, true, false},
        // The inline image is no real attachment.
        {true, "", "", "", "", mfaInclude, false, false},
        {true, "", "", "", "", mfaExclude, true, true},
    };
    for (const Case& C : Cases) {
        TMsgFilterProperties P;
        P.SetEnabled(C.Enabled);
        P.SetSender(QString::fromUtf8(C.Sender));
        P.SetRecipient(QString::fromUtf8(C.Recipient));
        P.SetSubject(QString::fromUtf8(C.Subject));
        P.SetBody(QString::fromUtf8(C.Body));
        P.SetAttachments(C.Attachments);
        TMsgFilter F(&P);
        EXPECT_EQ(F.Allow(M), C.AllowM) << C.Sender << C.Recipient << C.Subject << C.Body << C.Attachments;
        EXPECT_EQ(F.Allow(Bare), C.AllowBare) << C.Sender << C.Recipient << C.Subject << C.Body << C.Attachments;
    }
    // A real attachment beside the inline one makes the message one with attachments.
    M->AddAttach(QStringLiteral("report.pdf"), "%PDF");
    TMsgFilterProperties P;
    P.SetEnabled(true);
    P.SetAttachments(mfaInclude);
    EXPECT_TRUE(TMsgFilter(&P).Allow(M));
}
