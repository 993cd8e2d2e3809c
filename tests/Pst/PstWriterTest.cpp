// The PST writer: what it writes is read back by our own reader and by the
// PST readers installed for tests; bad input fails one message only.

#include "Converter/Mail/PSTImport.h"
#include "Platform/Mime/MimeMessage.h"
#include "tests/FileSizeLimit.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// pffinfo's verdict on a file: its exit code 0 and no error text.
bool ReadsCleanly(const QString& File)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("pffinfo"), {File});
    P.waitForFinished(60000);
    const QString Out = QString::fromUtf8(P.readAll());
    return P.exitCode() == 0 && !Out.contains(QStringLiteral("rror"));
}

QByteArray Mail(const QByteArray& Attachment)
{
    return "From: \"Kalden, Mira\" <mira@harbour.example>\r\nTo: Odile <odile@harbour.example>\r\n"
           "Subject: Re: Tide tables\r\nDate: Tue, 03 Mar 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Gr\xc3\xbc\xc3\x9f" "e\r\n--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=big.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + Attachment.toBase64() + "\r\n--b\r\nContent-Type: message/rfc822\r\n"
           "Content-Disposition: attachment; filename=inner.eml\r\n\r\nSubject: Inner\r\nFrom: a@b.example\r\n\r\nHi\r\n--b--\r\n";
}

void Add(TPSTImport& I, TPSTFolder Folder, const QByteArray& Bytes)
{
    QBuffer B;
    B.setData(Bytes);
    B.open(QIODevice::ReadOnly);
    I.AddMail(Folder, B);
}

} // namespace

TEST(PstWriter, FolderPathsMessagesAndASecondOpen)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("out.pst"));
    QByteArray Big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < Big.size(); ++i) Big[i] = char((i * 131) ^ (i >> 9));
    {
        TPSTImport I(File);
        TPSTFolder A = 0, B = 0;
        // An empty part between two names is passed over; a second call makes nothing.
        I.AddFolder(I.GetInbox(), QStringLiteral("Work\\\\2019\\"), A, QStringLiteral("IPF.Note"));
        I.AddFolder(I.GetInbox(), QStringLiteral("work\\2019"), B, QStringLiteral("IPF.Note"));
        EXPECT_EQ(A, B);
        EXPECT_EQ(I.Store().SubFolders(I.GetInbox()).size(), 1u);
        Add(I, A, Mail(Big));
        Add(I, I.GetDefaultFolder(TPstStore::dfSentItems), Mail("small"));
        I.Close();
    }
    ASSERT_TRUE(ReadsCleanly(File));
    {
        TPSTImport I(File);
        TPSTFolder A = 0;
        I.AddFolder(I.GetInbox(), QStringLiteral("Work\\2019"), A, QStringLiteral("IPF.Note"));
        EXPECT_EQ(I.Store().MessageCount(A), 1);
        Add(I, A, Mail("again"));
        EXPECT_EQ(I.Store().MessageCount(A), 2);
        EXPECT_EQ(I.Store().MessageCount(I.GetDefaultFolder(TPstStore::dfSentItems)), 1);
        // What was written reads back: the large attachment byte for byte, the
        // attached message as a message of its own.
        TPstFile& F = I.Store().File();
        const TPstNode* Msg = nullptr;
        for (const TPstNode& N : F.Nodes())
            if (PstNidType(N.Nid) == nidtNormalMessage && N.Parent == A) Msg = Msg ? Msg : &N;
        ASSERT_TRUE(Msg);
        const TPstProps P = PstReadPropertyContext(F, Msg->Data, Msg->Sub);
        EXPECT_EQ(PstGetString(P, PstTag::Subject), QStringLiteral("Re: Tide tables"));
        EXPECT_EQ(PstGetString(P, PstTag::SenderName), QStringLiteral("Kalden, Mira"));
        EXPECT_EQ(PstGetString(P, PstTag::Body), QStringLiteral("Grüße"));
        const std::vector<TPstSubnode> Subs = F.ReadSubnodes(Msg->Sub);
        int Attachments = 0;
        for (const TPstSubnode& S : Subs) {
            if (PstNidType(S.Nid) != nidtAttachment) continue;
            ++Attachments;
            const TPstProps AP = PstReadPropertyContext(F, S.Data, S.Sub);
            if (PstGetInt32(AP, PstTag::AttachMethod) == 5) {
                EXPECT_TRUE(PstFind(AP, PstTag::AttachDataObject));
            } else {
                EXPECT_EQ(PstGetString(AP, PstTag::AttachLongFilename), QStringLiteral("big.bin"));
                EXPECT_EQ(PstGetBinary(AP, PstTag::AttachDataBinary), Big);
            }
        }
        EXPECT_EQ(Attachments, 2);
        I.Close();
    }
    EXPECT_TRUE(ReadsCleanly(File));
}

TEST(PstWriter, BadInputFailsOneMessageAndKeepsTheFileValid)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("out.pst"));
    {
        TPSTImport I(File);
        const TPSTFolder Inbox = I.GetInbox();
        Add(I, Inbox, Mail("first"));
        // Bytes that hold no message.
        EXPECT_THROW(Add(I, Inbox, QByteArray("\x00\x01\x02", 3)), Exception);
        // An attachment that can't be read: nothing of the message stays.
        TPstMessage M;
        M.Props.push_back(PstString(PstTag::Subject, QStringLiteral("broken")));
        TPstAttachment A;
        A.Content = [](QIODevice& T) {
            T.write(QByteArray(20000, 'x'));
            throw EInOutError(QStringLiteral("Can not read attachment"));
        };
        M.Attachments.push_back(std::move(A));
        EXPECT_THROW(I.Store().AddMessage(Inbox, M), EInOutError);
        Add(I, Inbox, Mail("last"));
        EXPECT_EQ(I.Store().MessageCount(Inbox), 2);
        I.Close();
    }
    EXPECT_TRUE(ReadsCleanly(File));
}

TEST(PstWriter, FilesItCanNotAddToAreRefusedClearly)
{
    QTemporaryDir Dir;
    const QString Text = Dir.filePath(QStringLiteral("text.pst"));
    QFile F(Text);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QByteArray(4096, 'a'));
    F.close();
    const QString Encoded = QStringLiteral(WENDLORE_CORPUS "/pst/PersonalStorage.pst");
    const std::pair<QString, QString> Cases[] = {{Text, QStringLiteral("Not a PST file")},
                                                 {Encoded, QStringLiteral("written without encoding")}};
    for (const auto& [Path, Words] : Cases) {
        try {
            TPSTImport I(Path);
            ADD_FAILURE() << Path.toStdString();
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().contains(Words)) << E.Message().toStdString();
        }
    }
}

// The format's checksum is CRC-32 with the reflected polynomial, started at
// 0 and not inverted at the end: the bitwise definition on a table of inputs
// (empty, short, across the sizes a fast implementation splits at).
TEST(PstWriter, ChecksumIsTheFormatsCrc)
{
    auto Bitwise = [](const QByteArray& B) {
        quint32 c = 0;
        for (char ch : B) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c;
    };
    QByteArray Long;
    for (int i = 0; i < 8200; ++i) Long.append(char(i * 131 + (i >> 7)));
    const QByteArray Cases[] = {QByteArray(), QByteArray("a"), QByteArray("123456789"), QByteArray(496, '\0'),
                                QByteArray(64, char(0xFF)), Long.left(37), Long};
    for (const QByteArray& B : Cases) EXPECT_EQ(PstCrc(B.constData(), B.size()), Bitwise(B)) << B.size();
    // A known value: the check value of this variant for "123456789".
    EXPECT_EQ(PstCrc("123456789", 9), 0x2DFD2D88u);
}

// A store the disk does not take (here a file-size limit) can't be
// finished: the failure names the system's reason, and the file is as it
// was before, an earlier store with its messages, or no file at all.
TEST(PstWriter, AStoreTheDiskDoesNotTakeIsLeftAsItWas)
{
    QTemporaryDir Dir;
    const QString Earlier = Dir.filePath(QStringLiteral("earlier.pst")), New = Dir.filePath(QStringLiteral("new.pst"));
    {
        TPSTImport I(Earlier);
        Add(I, I.GetInbox(), Mail("small"));
        I.Close();
    }
    const QByteArray Before = [&] {
        QFile F(Earlier);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }();
    QByteArray Big(512 * 1024, '\0');
    for (int i = 0; i < Big.size(); ++i) Big[i] = char((i * 7919) ^ (i >> 5));
    for (const QString& File : {Earlier, New}) {
        TPSTImport I(File);
        const TFileSizeLimit Limit(Before.size() + 256 * 1024);
        QString Error;
        for (int i = 0; i < 8 && Error.isEmpty(); ++i) {
            try {
                Add(I, I.GetInbox(), Mail(Big));
            } catch (const EOutputWriteError& E) {
                Error = E.Message();
            }
        }
        EXPECT_TRUE(Error.endsWith(QStringLiteral("File too large"))) << Error.toStdString();
        // Nothing more is written, and the store is not finished.
        EXPECT_THROW(Add(I, I.GetInbox(), Mail("more")), EOutputWriteError);
        EXPECT_THROW(I.Close(), EOutputWriteError);
    }
    QFile F(Earlier);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Before);
    EXPECT_TRUE(ReadsCleanly(Earlier));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("earlier.pst")});
}
