// Mail files read by their content: the message handed out answers for the
// request that read it, and a damaged attached Outlook message fails alone.

#include "ContactRun.h"

#include "Common/xLogFile.h"
#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailTXTTask.h"
#include "TestPaths.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A corpus file that can't be opened gives an empty array, not a failure, so a test that depends
// on the content has to check it for itself.
QByteArray CorpusMsg(const char* Name)
{
    QFile F(QStringLiteral(WENDLORE_CORPUS "/msg/") + QLatin1StringView(Name));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The first bytes of a real message: the compound-file signature is there,
// the storage is cut off.
QByteArray DamagedMsg()
{
    // left() gives back the whole array when it holds 6000 bytes or fewer, so the corpus file has
    // to be longer than that for anything to be cut off.
    return CorpusMsg("MsgWithAtt.msg").left(6000);
}

// One MIME part, from its delimiter line to the CR LF after the data, so parts can be joined end
// to end. Name is put between quotes as it is and must hold none itself. The base64 text is one
// unbroken line, however long.
QByteArray Attachment(const QByteArray& Boundary, const char* Name, const char* Type, const QByteArray& Bytes)
{
    return "--" + Boundary + "\r\nContent-Type: " + Type + "; name=\"" + Name
           + "\"\r\nContent-Disposition: attachment; filename=\"" + Name
           + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Bytes.toBase64() + "\r\n";
}

// A message with a .msg contact, a damaged .msg and a text file attached.
QByteArray HostMessage()
{
    // The delimiter can't turn up inside an attachment: it begins with two hyphens, and the base64
    // alphabet has none.
    const QByteArray B = "b0undary";
    // The order of the parts is relied on by the second test: the contact is attachment 0, the
    // damaged message 1, the text file 2. The body is a part without a file name and is not
    // counted, which gives three attachments.
    return "From: Odile Ferrand <odile@harbour.example>\r\nTo: mira@harbour.example\r\nSubject: Host\r\n"
           "Date: Wed, 3 Mar 2021 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"" + B + "\"\r\n\r\n"
           "--" + B + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nhost body\r\n"
           + Attachment(B, "card.msg", "application/vnd.ms-outlook", CorpusMsg("contact.msg"))
           + Attachment(B, "broken.msg", "application/vnd.ms-outlook", DamagedMsg())
           + Attachment(B, "notes.txt", "text/plain", "plain notes")
           + "--" + B + "--\r\n";
}

class FileMailMsgTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so in one process the registration is made more than
    // once.
    void SetUp() override { RegisterFileMailMsg(); }
};

} // namespace

// The same reader gets both files, and what differs is which interfaces the object answers for:
// contact.msg must be an IContact too, message.msg must not.
TEST_F(FileMailMsgTest, MessageAnswersForTheRequestThatReadIt)
{
    const struct {
        const char* File;
        bool Contact;
    } Cases[] = {{"contact.msg", true}, {"message.msg", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        QByteArray Bytes = CorpusMsg(C.File);
        ASSERT_FALSE(Bytes.isEmpty());
        // QBuffer works on the array it is pointed to, so Bytes must outlive Stream.
        QBuffer Stream(&Bytes);
        Stream.open(QIODevice::ReadOnly);
        const IMailMessagePtr Msg = CreateFileMailFromStream(&Stream);
        ASSERT_TRUE(Msg);
        const auto File = std::dynamic_pointer_cast<IFileMailMsg>(Msg);
        ASSERT_TRUE(File);
        EXPECT_TRUE(File->AttachesLoaded());
        EXPECT_TRUE(std::dynamic_pointer_cast<IMailMessage4>(Msg));
        // A cast to an interface the object does not have gives null. That is the expected result
        // for message.msg, hence the check before GetField.
        const auto Contact = std::dynamic_pointer_cast<IContact>(Msg);
        EXPECT_EQ(bool(Contact), C.Contact);
        if (Contact) EXPECT_EQ(Contact->GetField(cfFullName).toString(), QStringLiteral("Test User 1"));
    }
}

TEST_F(FileMailMsgTest, AttachedContactIsConvertedAndADamagedMessageFailsAlone)
{
    TCleverMailMessage Parsed(HostMessage(), true);
    const IMailAttachListPtr List = Parsed.Attaches();
    ASSERT_EQ(List->Count(), 3);
    EXPECT_TRUE(std::dynamic_pointer_cast<IContact>(List->GetAttach(0)->AsMailMessage()));
    QString Reason;
    // The callback is the only source of Reason: were it not called, the text would stay empty and
    // the next check would fail.
    EXPECT_FALSE(AttachedMessage(List->GetAttach(1), [&Reason](const QString& R) { Reason = R; }));
    EXPECT_TRUE(Reason.startsWith(QStringLiteral("Can not read the Outlook message"))) << Reason.toStdString();

    ContactRun R(mctTXT);
    // A task set earlier in the process is kept; one is registered only where none is found.
    if (!ConverterManager().GetTask(mctTXT))
        ConverterManager().SetTask(mctTXT, TaskClassOf<TMailTXTTask>(QStringLiteral("TMailTXTTask")));
    R.P->SetAttach({aotSave, aotConvertMsg, aotSeparateMsg});
    R.P->SetLogVerbosity(lvDetail);
    R.P->SetLogFileName(R.File(QStringLiteral("run.log")));
    // The run gets a message parsed afresh from the same bytes, not the one looked into above.
    R.MailRun::Add(QStringLiteral("root\\Inbox\\0"), std::make_shared<TCleverMailMessage>(HostMessage(), true));
    EXPECT_TRUE(R.Execute());
    EXPECT_EQ(R.Converted, 1);

    // The host, its contact as a contact page, the damaged message and the
    // text file saved as they came.
    EXPECT_TRUE(R.Text(QStringLiteral("Host.txt")).contains(QStringLiteral("host body")));
    EXPECT_TRUE(R.Text(QStringLiteral("Host card.msg.txt")).contains(QStringLiteral("Test User 1")))
        << R.Text(QStringLiteral("Host card.msg.txt")).toStdString();
    QString Broken, Notes;
    // Only the end of each name is compared, so whatever is put before the attachment's own name
    // does not matter.
    for (const QString& F : R.Files()) {
        if (F.endsWith(QStringLiteral("broken.msg"))) Broken = F;
        if (F.endsWith(QStringLiteral("notes.txt"))) Notes = F;
    }
    // Stops here when no such file was written, since the reads below need a name.
    ASSERT_FALSE(Broken.isEmpty()) << R.Files().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(R.Bytes(Broken), DamagedMsg());
    EXPECT_EQ(R.Bytes(Notes), QByteArray("plain notes"));

    // The failure is the attachment's, in the log.
    bool Logged = false;
    // One entry must match in both kind and file name; an error logged for the host message alone
    // would not do.
    for (const TLogLine& L : TxLogFile::SplitEntries(R.Text(QStringLiteral("run.log"))))
        Logged = Logged || (L.Kind == QStringLiteral("error") && L.FileName == QStringLiteral("broken.msg"));
    EXPECT_TRUE(Logged) << R.Text(QStringLiteral("run.log")).toStdString() << R.Files().join(QLatin1Char(' ')).toStdString();
}
