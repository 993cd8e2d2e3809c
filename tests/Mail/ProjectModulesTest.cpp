// The mail and archive project modules: mail-folder paths to file-list
// entries, and the mail object of an entry over "request.mail".
#include "Common/FileList.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Mail/ConvMailOptions.h"
#include "Converter/Mail/dmOLM.h"
#include "OlmFixtures.h"
#include "tests/TestDefinitionCheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An in-memory folder tree: each folder has a caption, a number of messages
// and sub-folders.
class TFakeFolder : public IMailFolder {
public:
    // The sub-folder list comes by value and is moved in, so a tree can be written as nested
    // temporaries; the shared pointers keep each sub-folder alive for as long as its parent.
    TFakeFolder(const QString& Caption, int Messages, std::vector<std::shared_ptr<TFakeFolder>> Subs = {})
        : FCaption(Caption), FMessages(Messages), FSubs(std::move(Subs)) {}
    // The index must lie in 0 to Count() - 1: at() throws std::out_of_range for others, and a
    // negative index turns into a huge size_t that fails the same way.
    IMailFolderPtr GetFolder(int Index) override { return FSubs.at(size_t(Index)); }
    int Count() override { return int(FSubs.size()); }
    QString Caption() override { return FCaption; }
    IMailMessageListPtr Messages() override
    {
        // The list carries nothing but a count. GetMail gives null for every index, so path
        // expansion can be tested on folder captions and message numbers alone, with no mail
        // objects behind them.
        struct TList : TCustomMailMessageList {
            int N;
            explicit TList(int AN) : N(AN) {}
            IMailMessagePtr GetMail(int) override { return nullptr; }
            int Count() override { return N; }
        };
        return std::make_shared<TList>(FMessages);
    }
    TMailFolderKind Kind() override { return mfkOther; }
    // The payload holds just the message's index within its folder, with null as its first
    // argument. PathsNameTheirEntries reads that index back from the first entry of a list.
    void* MessageData(int Idx) override { return CreateOLMMessageData(nullptr, Idx); }

private:
    QString FCaption;
    int FMessages;
    std::vector<std::shared_ptr<TFakeFolder>> FSubs;
};

// Shorthand that lets a whole folder tree be written as one nested expression.
std::shared_ptr<TFakeFolder> F(const QString& Caption, int Messages, std::vector<std::shared_ptr<TFakeFolder>> Subs = {})
{
    return std::make_shared<TFakeFolder>(Caption, Messages, std::move(Subs));
}

// Swaps the archive for a fixed tree whose captions collide on purpose: Inbox occurs at the top
// with 2 messages and under Archive with 7, Q1 inside 2019 sits beside a single folder called
// 2019\Q1, and Sent/Old has the other delimiter in its name. The message counts differ so that the
// number of entries tells which folder was picked.
class TFakeMailProject : public TMailProjectData {
public:
    // Each call builds a new tree, so folder pointers from two calls are never the same objects.
    IMailFolderPtr GetRootFolder() override
    {
        return F("MyArchive", 1,
                 {F("Inbox", 2, {F("Work", 1)}),
                  F("Archive", 0, {F("2019", 1, {F("Q1", 5)}), F("2019\\Q1", 3), F("Inbox", 7)}),
                  F("Sent/Old", 4)});
    }
};

// Gives each test its own configuration directory and the same product and project names, so that
// settings of the user's account stay out of the results.
class ProjectEnvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with an
        // unusable directory.
        ASSERT_TRUE(Dir.isValid());
        // The variable is set before InitProjectResources and before a test creates its project,
        // so that whatever looks up the configuration directory from then on gets the temporary
        // one.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
        InitProjectResources();
        ProductId() = QStringLiteral("RavelinWendlore");
        ProjectName() = QStringLiteral("Wendlore");
    }
    // Being a fixture member, the directory lasts through the whole test body and is removed with
    // the fixture; the log test also writes its file here.
    QTemporaryDir Dir;
};

using MailPathTest = ProjectEnvTest;

TEST_F(MailPathTest, PathsNameTheirEntries)
{
    auto Project = TProjectData::Create<TFakeMailProject>();
    // Creating the project also makes it the one that MailProjectData() returns.
    EXPECT_EQ(MailProjectData(), Project.get());
    EXPECT_FALSE(Project->MailPro());

    // An empty Entries list doesn't mean that no entries are expected: it sends the case to the
    // seven-entry check in the loop.
    struct Case {
        QString Path;
        bool Recurse;
        QStringList Entries;
    };
    // An entry is the path as it was typed, then a backslash and the message index:
    // "Archive/2019/Q1" keeps its slashes and yields "Archive/2019/Q1\0" to "Archive/2019/Q1\4".
    // Sub-folder captions are added with a backslash between them, as in "inbox\Work\0". The
    // expected strings double each backslash once more for C++.
    const std::vector<Case> Cases = {
        // The root: everything, sub-folders included; a delimiter inside a
        // folder's name is doubled, so that "2019\Q1" stays one folder.
        {"root", false, {"root\\0", "root\\Inbox\\0", "root\\Inbox\\1", "root\\Inbox\\Work\\0",
                         "root\\Archive\\2019\\0", "root\\Archive\\2019\\Q1\\0", "root\\Archive\\2019\\Q1\\1",
                         "root\\Archive\\2019\\Q1\\2", "root\\Archive\\2019\\Q1\\3", "root\\Archive\\2019\\Q1\\4",
                         "root\\Archive\\2019\\\\Q1\\0", "root\\Archive\\2019\\\\Q1\\1", "root\\Archive\\2019\\\\Q1\\2",
                         "root\\Archive\\Inbox\\0", "root\\Archive\\Inbox\\1", "root\\Archive\\Inbox\\2",
                         "root\\Archive\\Inbox\\3", "root\\Archive\\Inbox\\4", "root\\Archive\\Inbox\\5",
                         "root\\Archive\\Inbox\\6", "root\\Sent//Old\\0", "root\\Sent//Old\\1", "root\\Sent//Old\\2",
                         "root\\Sent//Old\\3"}},
        // One word: the first folder of that caption, depth first, without sub-folders.
        {"Inbox", false, {"Inbox\\0", "Inbox\\1"}},
        {"inbox", true, {"inbox\\0", "inbox\\1", "inbox\\Work\\0"}},
        {"Q1", false, {"Q1\\0", "Q1\\1", "Q1\\2", "Q1\\3", "Q1\\4"}},
        // Steps; the root's caption may lead; a doubled delimiter belongs to the name.
        {"Archive/2019/Q1", false, {"Archive/2019/Q1\\0", "Archive/2019/Q1\\1", "Archive/2019/Q1\\2",
                                    "Archive/2019/Q1\\3", "Archive/2019/Q1\\4"}},
        {"myarchive\\Archive\\Inbox", false, {}}, // seven entries, checked below
        {"Archive/2019\\\\Q1", false, {"Archive/2019\\\\Q1\\0", "Archive/2019\\\\Q1\\1", "Archive/2019\\\\Q1\\2"}},
        {"Sent//Old", false, {"Sent//Old\\0", "Sent//Old\\1", "Sent//Old\\2", "Sent//Old\\3"}},
    };
    for (const Case& C : Cases) {
        TFileList List;
        Project->ExpandMailPath(C.Path, List, C.Recurse);
        QStringList Entries;
        // The list stores a common base path apart from the file parts, so both are joined before
        // comparing.
        for (int i = 0; i < List.Count(); ++i) Entries << List.BasePath() + List.GetFile(i);
        if (C.Entries.isEmpty()) {
            // Seven entries prove that the steps led to the Inbox under Archive; the top-level one
            // would give two. The size is asserted because Entries[6] is read next.
            ASSERT_EQ(Entries.size(), 7);
            EXPECT_EQ(Entries[6], C.Path + QStringLiteral("\\6"));
            continue;
        }
        EXPECT_EQ(Entries, C.Entries) << C.Path.toStdString();
        if (List.Count() > 0) {
            // The info stored under "mail" carries the pointer that the folder's MessageData made.
            // Each case that gets here starts with message 0 of its folder, hence index 0.
            auto* Info = static_cast<TFileListInfo*>(List.GetInfo(0, QStringLiteral("mail")));
            ASSERT_NE(Info, nullptr);
            EXPECT_EQ(static_cast<TOLMMessageData*>(Info->Data)->Index, 0);
        }
    }
    // Folder info is looked up by path with a closing delimiter, and case doesn't matter: the
    // cases above asked for "Inbox" and "inbox", not "INBOX".
    EXPECT_NE(Project->MailFolderInfo()->Get(QStringLiteral("INBOX\\")), nullptr);
}

TEST_F(MailPathTest, AnUnknownPathNamesItself)
{
    auto Project = TProjectData::Create<TFakeMailProject>();
    TFileList List;
    // Three ways to miss: a wrong last step, an unknown single word, and a folder that exists but
    // not below the one named before it. Q1 alone would be found by the depth-first search, but
    // Inbox has only Work beneath it.
    for (const QString& Path : {QStringLiteral("Archive/2020"), QStringLiteral("Nowhere"), QStringLiteral("Inbox/Q1")}) {
        try {
            Project->ExpandMailPath(Path, List, false);
            // ADD_FAILURE doesn't leave the test, so the remaining paths are still tried.
            ADD_FAILURE() << "no error for " << Path.toStdString();
        } catch (const EMailPathException& E) {
            // The message quotes the whole path as given, not just the step that failed.
            EXPECT_EQ(E.Message(), QStringLiteral("Can not find mail folder by path: ") + Path);
        }
    }
    // The root answers to "root" and "all" in any case and to an empty path, but the whole word
    // has to match, so "roots" is an ordinary folder name.
    EXPECT_TRUE(Project->IsRootPath(QStringLiteral("Root")));
    EXPECT_TRUE(Project->IsRootPath(QStringLiteral("ALL")));
    EXPECT_TRUE(Project->IsRootPath(QString()));
    EXPECT_FALSE(Project->IsRootPath(QStringLiteral("roots")));
}

using OLMProjectTest = ProjectEnvTest;

TEST_F(OLMProjectTest, RequestMailAnswersWithTheEntrysItem)
{
    auto Project = TProjectData::Create<TWendloreProjectData>();
    EXPECT_EQ(OLMProjectData(), Project.get());
    // The archive has to be named before a path is expanded; NoArchiveNamesTheKey shows the error
    // raised otherwise.
    Project->SetArchiveName(OlmFixture(QStringLiteral("basic.olm")));
    TFileList List;
    Project->ExpandMailPath(QStringLiteral("root"), List, false);
    // A fatal check, since the lookups below depend on a complete list of 13 entries.
    ASSERT_EQ(List.Count(), 6 + 1 + 1 + 3 + 2); // Inbox (with its other spelling), Projects, Sent Items, contacts, appointments

    // Finds an entry by the end of its full path, so the test doesn't depend on folder order; -1
    // means not found, which the assertions below catch before the index is used.
    auto IndexOf = [&](const QString& Suffix) {
        for (int i = 0; i < List.Count(); ++i)
            if ((List.BasePath() + List.GetFile(i)).endsWith(Suffix)) return i;
        return -1;
    };
    const int Mail = IndexOf(QStringLiteral("Inbox\\0"));
    const int Contact = IndexOf(QStringLiteral("Address Book\\1"));
    const int Meeting = IndexOf(QStringLiteral("Calendar\\0"));
    ASSERT_GE(Mail, 0);
    ASSERT_GE(Contact, 0);
    ASSERT_GE(Meeting, 0);

    IMailMessagePtr M = Project->GetMailMsg(List, Mail);
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->Subject(), QStringLiteral("Quarterly figures"));
    EXPECT_EQ(Project->GetMailMsg(List, Mail).get(), M.get()); // kept in the entry

    IMailMessagePtr C = Project->GetMailMsg(List, Contact);
    // Contacts and appointments come through the same call as mail; the dynamic cast checks that
    // the object also offers the interface of its kind.
    ASSERT_NE(std::dynamic_pointer_cast<IContact>(C), nullptr);
    EXPECT_EQ(C->Subject(), QStringLiteral("Tobin Ashgrove"));

    IMailMessagePtr A = Project->GetMailMsg(List, Meeting);
    ASSERT_NE(std::dynamic_pointer_cast<IMeeting>(A), nullptr);
    EXPECT_EQ(A->Subject(), QStringLiteral("Tide table review"));

    // A damaged item gives no message rather than an error.
    EXPECT_EQ(Project->GetMailMsg(List, IndexOf(QStringLiteral("Inbox\\3"))), nullptr);
    List.Clear();
}

TEST_F(OLMProjectTest, NoArchiveNamesTheKey)
{
    auto Project = TProjectData::Create<TWendloreProjectData>();
    TFileList List;
    try {
        Project->ExpandMailPath(QStringLiteral("root"), List, false);
        FAIL() << "no error";
    } catch (const EMailPathException& E) {
        // With no archive set, the error has to mention the command-line key that supplies one.
        EXPECT_TRUE(E.Message().contains(QStringLiteral("-olm"))) << E.what();
    }
}

TEST_F(MailPathTest, MailOptionsShareTheirLogAndTakeTheProgramsLogTemplate)
{
    auto Project = TProjectData::Create<TFakeMailProject>();
    auto* Global = dynamic_cast<TMailConverterOptions*>(Project->GlobalOptions());
    ASSERT_NE(Global, nullptr);
    // Set before P is constructed, because P is expected to show the program's template from the
    // start.
    Global->SetLogTemplate(QStringLiteral("[destination] done"));
    TMailProperties P;
    EXPECT_EQ(P.LogTemplate(), QStringLiteral("[destination] done"));

    // What the rendering options log lands in the job's text log.
    P.SetLogTemplate(QString());
    P.SetLogFileName(Dir.filePath(QStringLiteral("job.log")));
    // Naming a log file gives the mail options and their HTML options one and the same log object,
    // which is why both messages below end up in one file.
    EXPECT_EQ(P.HTMLProperties()->Log(), P.Log());
    P.HTMLProperties()->AddLog(liError, QStringLiteral("m.pdf"), QStringLiteral("Can not find URL"));
    P.AddLog(liError, QStringLiteral("n.pdf"), QStringLiteral("own error"));
    // An empty name ends the log for both owners. The file is read only after this, when both
    // messages must have reached it.
    P.SetLogFileName(QString());
    EXPECT_EQ(P.HTMLProperties()->Log(), nullptr);
    QFile Log(Dir.filePath(QStringLiteral("job.log")));
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    const QByteArray Text = Log.readAll();
    EXPECT_TRUE(Text.contains("Can not find URL")) << Text.constData();
    EXPECT_TRUE(Text.contains("own error"));

    // The time of the run needs no message; the message date does.
    TMacro Now, Date;
    Now.Name = QStringLiteral("now");
    Now.Format = QStringLiteral("yyyy");
    Date.Name = QStringLiteral("date");
    // The message argument is null and the 1 is the number of macros passed. "now" is filled from
    // the clock using its own format, while "date" has no message to take a date from and stays
    // empty.
    P.ProcessTemplateMacro(nullptr, 1, &Now);
    P.ProcessTemplateMacro(nullptr, 1, &Date);
    EXPECT_EQ(Now.Value, QString::number(QDate::currentDate().year()));
    EXPECT_TRUE(Date.Value.isEmpty());
}

} // namespace
