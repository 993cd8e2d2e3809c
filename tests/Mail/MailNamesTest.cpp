// Output and attachment names: templates, uniqueness within a run and
// across the process, limits of the file system, names that try to leave
// the output folder.

#include "Converter/Mail/AttachUnique.h"
#include "Converter/Mail/MailEMLTask.h"
#include "MailTaskFakes.h"

#include <gtest/gtest.h>

using namespace mailfakes;

namespace {

// An EML task over its own options that names the messages it is given.
struct Namer {
    TMailProperties P;
    std::unique_ptr<TMailEMLTask> Task;
    std::shared_ptr<Message> M = std::make_shared<Message>();

    explicit Namer(const QString& Destination = QStringLiteral("/out/"), TMailConvertType Type = mctPDF)
    {
        P.SetConvertType(Type);
        P.SetDestination(Destination);
        P.FormatSettings.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
        Task = std::make_unique<TMailEMLTask>(&P);
    }
    // The name of a message with that subject, as entry Index of the run.
    QString Name(const QString& Subject, int Index = 0, const QString& Dest = QStringLiteral("/out/Inbox/0.pdf"))
    {
        M->FSubject = Subject;
        Task->SetFileIndex(Index);
        struct Access : TMailEMLTask {
            static void SetMsg(TMailTask& T, const IMailMessagePtr& Msg) { static_cast<Access&>(T).FMsg = Msg; }
        };
        Access::SetMsg(*Task, M);
        return Task->MakeOutputName(Dest);
    }
};

} // namespace

TEST(MailNames, TemplateDefaultsAndUniqueness)
{
    Namer N;
    N.M->FDate = DateTimeUtil::EncodeDate(2026, 3, 5) + DateTimeUtil::EncodeTime(9, 0, 0);
    // The third message of a run numbered from 1, prefixes and the date's slashes made safe.
    EXPECT_EQ(N.Name(QStringLiteral("Re: Fwd: Budget"), 2), QStringLiteral("/out/Inbox/03. 05_03_2026 - Budget.pdf"));
    N.P.SetFileNameTemplate(QStringLiteral("[subject]"));
    EXPECT_EQ(N.Name(QStringLiteral("X")), QStringLiteral("/out/Inbox/X.pdf"));
    EXPECT_EQ(N.Name(QStringLiteral("X")), QStringLiteral("/out/Inbox/X (1).pdf"));
    // Letter case does not make a name different (the disk may not either).
    EXPECT_EQ(N.Name(QStringLiteral("x")), QStringLiteral("/out/Inbox/x (2).pdf"));
    // A subject that is itself a numbered name never takes one handed out.
    EXPECT_EQ(N.Name(QStringLiteral("X (1)")), QStringLiteral("/out/Inbox/X (1) (1).pdf"));
    EXPECT_EQ(N.Name(QStringLiteral("X")), QStringLiteral("/out/Inbox/X (3).pdf"));
    // The same name in another folder is another name.
    EXPECT_EQ(N.Name(QStringLiteral("X"), 0, QStringLiteral("/out/Sent/0.pdf")), QStringLiteral("/out/Sent/X.pdf"));
    // Brackets of a subject or of a folder are no macros waiting to be
    // filled: such names are made unique as any other.
    EXPECT_EQ(N.Name(QStringLiteral("[list] Y")), QStringLiteral("/out/Inbox/[list] Y.pdf"));
    EXPECT_EQ(N.Name(QStringLiteral("[list] Y")), QStringLiteral("/out/Inbox/[list] Y (1).pdf"));
    const QString Gmail = QStringLiteral("/out/[Gmail]/Sent Mail/0.pdf");
    EXPECT_EQ(N.Name(QStringLiteral("Z"), 0, Gmail), QStringLiteral("/out/[Gmail]/Sent Mail/Z.pdf"));
    EXPECT_EQ(N.Name(QStringLiteral("Z"), 0, Gmail), QStringLiteral("/out/[Gmail]/Sent Mail/Z (1).pdf"));
}

TEST(MailNames, EmptyTemplateResultsAndPendingMacros)
{
    Namer N;
    N.P.SetFileNameTemplate(QStringLiteral("[subject]"));
    EXPECT_EQ(N.Name(QString(), 0, QStringLiteral("/out/Inbox/7.pdf")), QStringLiteral("/out/Inbox/7.pdf"));
    EXPECT_EQ(N.Name(QString(), 0, QStringLiteral("/out/Inbox/")), QStringLiteral("/out/Inbox/Message.pdf"));
    N.P.SetFileNameTemplate(QStringLiteral("Report [last page]"));
    const QString Pending = N.Name(QStringLiteral("a"));
    EXPECT_EQ(Pending, QStringLiteral("/out/Inbox/Report [last page].pdf"));
    // Not made unique before the pages are known.
    EXPECT_EQ(N.Name(QStringLiteral("a")), Pending);
    // Filled with the page count of the document it names, whatever the
    // page numbering of earlier documents says.
    for (int i = 0; i < 5; ++i) N.P.Title()->Numeration().NextPage(i + 1);
    EXPECT_EQ(N.Task->ResolveLastPage(Pending, 12), QStringLiteral("/out/Inbox/Report 12.pdf"));
    N.P.SetFileNameTemplate(QStringLiteral("Report [last page:3]"));
    EXPECT_EQ(N.Task->ResolveLastPage(N.Name(QStringLiteral("a")), 7), QStringLiteral("/out/Inbox/Report 007.pdf"));
}

TEST(MailNames, NamesFitTheFileSystem)
{
    Namer N;
    N.P.SetFileNameTemplate(QStringLiteral("[subject]"));
    for (const QString& Subject : {QString(300, QLatin1Char('A')), QString(200, QChar(0x65E5)),
                                   QString::fromUtf8("🚢").repeated(100)}) {
        for (int Round = 0; Round < 3; ++Round) {
            const QString Name = N.Name(Subject);
            const QString Last = Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1);
            EXPECT_LE(Last.toUtf8().size(), 255) << Last.toStdString();
            EXPECT_TRUE(Last.endsWith(QStringLiteral(".pdf")));
            EXPECT_FALSE(Last.contains(QChar(QChar::ReplacementCharacter)));
            EXPECT_TRUE(Name.startsWith(QStringLiteral("/out/Inbox/")));
        }
    }
}

TEST(MailNames, ArchiveFolderNamesCannotLeaveTheDestination)
{
    Namer N;
    N.P.SetFileNameTemplate(QStringLiteral("[subject]"));
    struct Case {
        const char* Dest;
        const char* Name;
    } Cases[] = {
        {"/out/../../etc/0.pdf", "/out/_./_./etc/Msg.pdf"},
        {"/out/Inbox\\..\\..\\x/0.pdf", "/out/Inbox/_./_./x/Msg.pdf"},
        {"/out/.hidden/0.pdf", "/out/_hidden/Msg.pdf"},
        // A delimiter inside a folder's name comes doubled: one folder.
        {"/out/Inbox\\Back\\\\slash\\0.pdf", "/out/Inbox/Back_slash/Msg.pdf"},
        {"/out/a//b\\..\\\\..\\0.pdf", "/out/a_b/_._../Msg.pdf"},
    };
    for (const Case& C : Cases) EXPECT_EQ(N.Name(QStringLiteral("Msg"), 0, QString::fromUtf8(C.Dest)), QString::fromUtf8(C.Name));
    // Subjects are names, never paths.
    EXPECT_EQ(N.Name(QStringLiteral("../../etc/passwd")), QStringLiteral("/out/Inbox/_._.._etc_passwd.pdf"));
    // Without a template the entry's own name goes into the same folders.
    N.P.SetFileNameTemplate(QString());
    EXPECT_EQ(N.Name(QStringLiteral("Msg"), 0, QStringLiteral("/out/Inbox\\Back\\\\slash\\..\\3.pdf")),
              QStringLiteral("/out/Inbox/Back_slash/_./3.pdf"));
}

TEST(MailNames, SavedAttachmentsGetNamesNoOtherHas)
{
    TAttachFileNames Names(QLatin1Char('~'));
    EXPECT_EQ(Names.GetUnique(QStringLiteral("/o/photo.jpg")), QStringLiteral("/o/photo.jpg"));
    EXPECT_EQ(Names.GetUnique(QStringLiteral("/o/photo.jpg")), QStringLiteral("/o/pho~1.jpg"));
    EXPECT_EQ(Names.GetUnique(QStringLiteral("/o/PHOTO.jpg")), QStringLiteral("/o/PHO~2.jpg"));
    EXPECT_EQ(Names.GetUnique(QStringLiteral("/o/a.jpg")), QStringLiteral("/o/a.jpg"));
    EXPECT_EQ(Names.GetUnique(QStringLiteral("/o/a.jpg")), QStringLiteral("/o/~1.jpg"));
    EXPECT_EQ(Names.GetUnique(QStringLiteral("/p/photo.jpg")), QStringLiteral("/p/photo.jpg"));
    TAttachFileNames Sharepoint(QLatin1Char('-'));
    Sharepoint.GetUnique(QStringLiteral("/o/photo.jpg"));
    EXPECT_EQ(Sharepoint.GetUnique(QStringLiteral("/o/photo.jpg")), QStringLiteral("/o/pho-1.jpg"));
    // Tasks alive at one time share one set; a later run starts afresh.
    IAttachFileNamesPtr A = GetAttachFileNames(QLatin1Char('~'));
    EXPECT_EQ(GetAttachFileNames(QLatin1Char('-')), A);
    A->GetUnique(QStringLiteral("/q/x.txt"));
    A.reset();
    EXPECT_FALSE(GetAttachFileNames(QLatin1Char('~'))->Exists(QStringLiteral("/q/x.txt")));
}

TEST(MailNames, UnnamedAttachmentsAreNumberedPerMessage)
{
    TAttachNameGenerator G;
    EXPECT_EQ(G.GenerateAttachName(std::make_shared<Attach>(QString(), "", QStringLiteral("image/png"))), QStringLiteral("Attach 1.png"));
    EXPECT_EQ(G.GenerateAttachName(std::make_shared<Attach>(QString(), "", QStringLiteral("application/pdf"))), QStringLiteral("Attach 2.pdf"));
    G.Clear();
    EXPECT_EQ(G.GenerateAttachName(std::make_shared<Attach>(QString(), "", QStringLiteral("x-unknown/thing"))), QStringLiteral("Attach 1"));
}
