// Every mail file of the shared corpus to HTML (attachments saved, archives
// unpacked, images shown, attached messages converted) and to text: the run
// goes through, header texts are plain ASCII, documents are well-formed
// UTF-8 (or the chosen encoding) and every attachment row links a file.
#include "MailHTMLFakes.h"

#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/Contacts/ContactTask.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailTXTTask.h"
#include "TestPaths.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

using namespace MailHTMLFakes;

namespace {

// Files of "eml" come before those of "msg", sorted by name within each folder. The position in
// this list becomes part of the test name.
QStringList CorpusMailFiles()
{
    QStringList Out;
    for (const char* Folder : {"eml", "msg"}) {
        const QDir D(QStringLiteral(WENDLORE_CORPUS "/") + QLatin1String(Folder));
        for (const QString& Name : D.entryList(QDir::Files, QDir::Name)) Out << D.filePath(Name);
    }
    return Out;
}

bool IsUtf8(const QByteArray& B)
{
    QStringDecoder D(QStringConverter::Utf8);
    // The decoder works only when its result is converted to a QString. Without S nothing would be
    // decoded and hasError() would have nothing to report.
    const QString S = D(B);
    return !D.hasError();
}

} // namespace

class MailHTMLCorpus : public ::testing::TestWithParam<QString> {};

// The file is opened once and the same message object goes through the HTML run and then the text
// run, so the first run must leave it usable for the second.
TEST_P(MailHTMLCorpus, ConvertsToHTMLAndText)
{
    RegisterCleverMailMsg();
    RegisterFileMailMsg();
    IMailMessagePtr Msg;
    ASSERT_NO_THROW(Msg = TFileMailMsgRequest::Create(GetParam(), true)->Msg());
    ASSERT_NE(Msg, nullptr);
    // A contact file is a contact: its pages come from the contact tasks.
    const IContactPtr Contact = std::dynamic_pointer_cast<IContact>(Msg);
    // Registers the contact tasks only while no helper class is set, since many cases can share
    // one process.
    if (Contact && !ContactConvertHelperClass()) RegisterContactTasks();
    // True only if RTF is the sole body present. The HTML run is then expected to return false; a
    // message with no body at all is still expected to succeed.
    const bool RTFOnly = Msg->Body(mbtHTML).isEmpty() && Msg->Body(mbtText).isEmpty() && !Msg->Body(mbtRTF).isEmpty();

    QTemporaryDir Dir;
    {
        // These options end with the block, so no HTML setting reaches the text run.
        TMailProperties P;
        P.SetConvertType(mctHTML);
        P.SetFields({mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody, mitRFCHeaders});
        P.SetAttach({aotSave, aotInfo, aotUnpack, aotEmbedImages, aotConvertMsg, aotSeparateMsg});
        bool Done = false;
        ASSERT_NO_THROW(Done = RunTask<TMailHTMLTask>(P, {Msg}, Dir.filePath(QStringLiteral("html")) + QLatin1Char('/')));
        EXPECT_EQ(Done, !RTFOnly);
    }
    const QDir Html(Dir.filePath(QStringLiteral("html")));
    for (const QString& Name : FileTree(Html.path())) {
        // Paths are relative to the output folder, so a slash means a file in a subfolder. Those
        // are left out, as a saved HTML attachment may use another encoding.
        if (Name.contains(QLatin1Char('/')) || !Name.endsWith(QLatin1String(".html"))) continue;
        const QByteArray B = ReadFile(Html.filePath(Name));
        EXPECT_TRUE(IsUtf8(B)) << Name.toStdString();
        const QString Doc = QString::fromUtf8(B);
        // Everything before the body is plain ASCII.
        const QString Head = Doc.left(Doc.indexOf(QStringLiteral("<div id=msg_body>")));
        // If the page has no msg_body element, indexOf gives -1 and left(-1) returns the whole
        // page, which must then be ASCII throughout. ASSERT stops at the first bad character
        // instead of reporting each one.
        for (QChar c : Head) ASSERT_LT(c.unicode(), 128) << Name.toStdString();
        // Each attachment row links a file that was saved.
        static const QRegularExpression Link(QStringLiteral("<td id=attach_[a-z]+>(?:[^<]*</td><td>)?<a href=\"([^\"]+)\">"));
        // The pattern accepts the link either directly in the attach cell or in the cell after it,
        // and captures the href.
        for (auto It = Link.globalMatch(Head); It.hasNext();) {
            // Links are percent-encoded but file names are not: "a%20b.txt" has to be looked up as
            // "a b.txt".
            const QString Target = QUrl::fromPercentEncoding(It.next().captured(1).toUtf8());
            EXPECT_TRUE(QFileInfo(Html.filePath(Target)).isFile()) << Name.toStdString() << ": " << Target.toStdString();
        }
    }

    TMailProperties T;
    T.SetConvertType(mctTXT);
    T.Text()->SetCodePage(tcpUnicode);
    T.SetFields({mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody});
    // Unlike the HTML run, this one must succeed for a message with only an RTF body too.
    ASSERT_TRUE(RunTask<TMailTXTTask>(T, {Msg}, Dir.filePath(QStringLiteral("txt")) + QLatin1Char('/')));
    const QDir Txt(Dir.filePath(QStringLiteral("txt")));
    const QStringList Files = FileTree(Txt.path());
    ASSERT_EQ(Files.size(), 1);
    const QByteArray B = ReadFile(Txt.filePath(Files.front()));
    if (Contact) {
        // The contact's text page, in the contact task's own encoding.
        const QString Name = Contact->GetField(cfFullName).toString();
        // contains() is true for an empty string, so the check below would prove nothing without a
        // name.
        EXPECT_FALSE(Name.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(B).contains(Name)) << Files.front().toStdString();
        return;
    }
    // FF FE is the byte order mark of little-endian UTF-16. The next lines skip its two bytes and
    // halve the rest: 10 bytes hold 4 code units.
    ASSERT_TRUE(B.startsWith("\xFF\xFE"));
    EXPECT_EQ(B.size() % 2, 0);
    const QString Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(B.constData() + 2), (B.size() - 2) / 2);
    EXPECT_TRUE(Text.contains(QStringLiteral("Subject: ") + Msg->Subject())) << Files.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, MailHTMLCorpus, ::testing::ValuesIn(CorpusMailFiles()),
                         [](const ::testing::TestParamInfo<QString>& Info) {
                             QString N = QFileInfo(Info.param).fileName();
                             N.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             // The index keeps names unique where two files differ only in
                             // replaced characters, or where both folders hold the same name.
                             return N.toStdString() + "_" + std::to_string(Info.index);
                         });
