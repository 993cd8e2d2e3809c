// The MSG reader on small message files built here, one behaviour each.

#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MAPIHelper.h"
#include "Converter/Mail/OutlookMsg2.h"
#include "Platform/Msg/MsgFile.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <gtest/gtest.h>

namespace {

// One entry of a compound file. Storage decides which fields count: a storage is written from its
// Children and its Data is ignored, a stream the other way round.
struct TNode {
    QString Name;
    QByteArray Data;
    std::vector<TNode> Children;
    bool Storage = false;
};

// Writes the children of a node, going down into storages. The node's own name is not used, so the
// root needs none.
void Write(GsfOutfile* out, const TNode& node)
{
    for (const TNode& c : node.Children) {
        GsfOutput* child = gsf_outfile_new_child(out, c.Name.toUtf8().constData(), c.Storage);
        // A stream without data gets no write call but still exists in the file as an empty entry,
        // which is not the same as a missing one.
        if (c.Storage)
            Write(GSF_OUTFILE(child), c);
        else if (!c.Data.isEmpty())
            gsf_output_write(child, size_t(c.Data.size()), reinterpret_cast<const guint8*>(c.Data.constData()));
        // By now the recursion has closed everything inside a storage, so children are closed
        // before their parent. The reference from gsf_outfile_new_child is given back after that.
        gsf_output_close(child);
        g_object_unref(child);
    }
}

// Turns a tree of nodes into the bytes of a compound file, held in memory throughout.
QByteArray Compound(const TNode& root)
{
    gsf_init();
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* out = gsf_outfile_msole_new(sink);
    Write(out, root);
    // Closing completes the compound file in the sink; bytes taken before this would lack its
    // final structure.
    gsf_output_close(GSF_OUTPUT(out));
    g_object_unref(out);
    // This copies the bytes, which belong to the sink, so it has to come before the sink is
    // released.
    const QByteArray bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                           qsizetype(gsf_output_size(sink)));
    g_object_unref(sink);
    return bytes;
}

// Low byte first, whatever the machine: 0x001A001F becomes 1F 00 1A 00.
QByteArray LE32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// Copies the code units in the machine's own byte order and without a terminating zero; on a
// little-endian machine "a" gives 61 00.
QByteArray Utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

TNode Stream(quint32 tag, const QByteArray& data)
{
    // The tag is padded to eight hex digits, which arg writes in lower case. toUpper raises the
    // prefix along with them, so the prefix is put back: 0x001A001F ends as
    // "__substg1.0_001A001F".
    return {QStringLiteral("__substg1.0_%1").arg(tag, 8, 16, QChar(u'0')).toUpper().replace(QStringLiteral("__SUBSTG1.0_"), QStringLiteral("__substg1.0_")), data, {}, false};
}

// The low half of a tag is the property's type. 001F means Unicode and is stored as UTF-16; any
// other type is written here as Latin-1.
TNode Text(quint32 tag, const QString& s)
{
    return Stream(tag, (tag & 0xFFFF) == 0x001F ? Utf16(s) : s.toLatin1());
}

// The property stream: a header of that size and the fixed values given.
TNode Properties(int headerSize, const std::vector<std::pair<quint32, quint64>>& fixed = {})
{
    // The header is all zeros; its length depends on the owner, 32 bytes for a message and 8 for
    // an attachment or recipient in these tests.
    QByteArray d(headerSize, '\0');
    // Each fixed value takes 16 bytes: tag, flags, then the low and high halves of the value. One
    // value behind a 32-byte header gives a stream of 48 bytes.
    for (const auto& [tag, value] : fixed)
        d += LE32(tag) + LE32(6) + LE32(quint32(value)) + LE32(quint32(value >> 32));
    return {QStringLiteral("__properties_version1.0"), d, {}, false};
}

TNode Storage(const QString& name, std::vector<TNode> children)
{
    return {name, {}, std::move(children), true};
}

// The index is part of the storage name, as eight hex digits: 10 would give 0000000A. Two
// attachments with equal file names therefore still have storages of their own.
TNode Attachment(int index, const QString& name, const QByteArray& data)
{
    return Storage(QStringLiteral("__attach_version1.0_#%1").arg(index, 8, 16, QChar(u'0')).toUpper().replace(QStringLiteral("__ATTACH_VERSION1.0_#"), QStringLiteral("__attach_version1.0_#")),
                   {Properties(8), Text(0x3707001F, name), Stream(0x37010102, data)});
}

TNode Recipient(int index, const QString& name, const QString& type, const QString& address, const QString& smtp)
{
    std::vector<TNode> c{Properties(8), Text(0x3001001F, name), Text(0x3002001F, type), Text(0x3003001F, address)};
    // Left out altogether when empty, so that a test can have a recipient for whom no internet
    // address is stored.
    if (!smtp.isEmpty())
        c.push_back(Text(0x39FE001F, smtp));
    return Storage(QStringLiteral("__recip_version1.0_#%1").arg(index, 8, 16, QChar(u'0')).toUpper().replace(QStringLiteral("__RECIP_VERSION1.0_#"), QStringLiteral("__recip_version1.0_#")),
                   std::move(c));
}

// An uncompressed RTF container around the text.
QByteArray UncompressedRtf(const QByteArray& rtf)
{
    // The first length counts what follows it, that is 12 more header bytes and the text. For the
    // 18 bytes of "{\rtf1\ansi Hello}" the fields are 30 and 18, and the whole container is 34
    // bytes. "MELA" marks the text as stored uncompressed.
    return LE32(quint32(rtf.size() + 12)) + LE32(quint32(rtf.size())) + QByteArray("MELA") + LE32(0) + rtf;
}

// The property stream is child 0 and the message class child 1, with the caller's nodes behind
// them. Some tests replace these two by index, so the order must stay as it is.
TNode Message(std::vector<TNode> children)
{
    TNode root;
    root.Storage = true;
    root.Children.push_back(Properties(32));
    root.Children.push_back(Text(0x001A001F, QStringLiteral("IPM.Note")));
    for (TNode& c : children)
        root.Children.push_back(std::move(c));
    return root;
}

// Opens the bytes as a message. The request and the buffer belong to the caller, since the request
// gets only a pointer to the buffer and both must last while the message is in use.
IMailMessagePtr Read(const QByteArray& bytes, std::shared_ptr<TFileMailMsgRequest>& request, QBuffer& buffer)
{
    // QBuffer ignores setData while it is open, so the data goes in first and each call needs a
    // buffer that isn't open yet.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    request = TFileMailMsgRequest::Create(&buffer);
    return request->Msg();
}

// An attachment without a content device gives empty bytes, the same as one whose content is
// empty.
QByteArray Content(const IMailAttachPtr& a)
{
    auto c = a->Content();
    return c ? c->readAll() : QByteArray();
}

TEST(OutlookMsg, AttachmentsOfTheSameNameKeepTheirOwnBytes)
{
    // Two attachments share a name but not their bytes; a reader that looked content up by file
    // name would give "first" twice.
    const QByteArray bytes = Compound(Message({Text(0x0037001F, QStringLiteral("Two files")),
                                                Attachment(0, QStringLiteral("a.txt"), "first"),
                                                Attachment(1, QStringLiteral("a.txt"), "second"),
                                                Attachment(2, QStringLiteral("photo"), "no extension")}));
    std::shared_ptr<TFileMailMsgRequest> request;
    QBuffer buffer;
    IMailMessagePtr msg = Read(bytes, request, buffer);
    EXPECT_EQ(msg->Subject(), QStringLiteral("Two files"));
    auto attaches = msg->Attaches();
    ASSERT_EQ(attaches->Count(), 3);
    EXPECT_EQ(attaches->GetAttach(0)->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(Content(attaches->GetAttach(0)), QByteArray("first"));
    EXPECT_EQ(attaches->GetAttach(1)->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(Content(attaches->GetAttach(1)), QByteArray("second"));
    EXPECT_EQ(Content(attaches->GetAttach(2)), QByteArray("no extension"));
    EXPECT_EQ(attaches->GetAttach(2)->ContentDisposition(), QStringLiteral("attachment"));
    // Neither body: the text is one blank.
    EXPECT_EQ(*request->Msg4()->BodyStrings(mbtText), QStringList{QStringLiteral(" ")});
}

// The reader builds a MIME message of its own from the file's properties:
// names that a MIME reader could take for something else keep their text
// (a name that begins with "=" is taken for an encoded word on purpose).
TEST(OutlookMsg, AttachmentNamesReadBackAsTheFileHoldsThem)
{
    // Each name strains the MIME form differently: an encoded word in the middle, quotes and a
    // backslash that need escaping, 300 characters that take 900 bytes in UTF-8, and a long name
    // with an accent and an apostrophe, the character that separates the parts of an RFC 2231
    // value.
    const QStringList names{QStringLiteral("report =?utf-8?q?evil.exe?=.txt"), QStringLiteral("say \"hi\" \\ now.txt"),
                            QString(300, QChar(0x65E5)) + QStringLiteral(".txt"),
                            QStringLiteral("Zo\u00EB's plan for the harbour office, second draft, revised again.pdf")};
    std::vector<TNode> parts{Text(0x0037001F, QStringLiteral("Names"))};
    // Attachments are numbered in the order of the list, which lets the check below compare them
    // index by index.
    for (int i = 0; i < names.size(); ++i)
        parts.push_back(Attachment(i, names[i], "x"));
    std::shared_ptr<TFileMailMsgRequest> request;
    QBuffer buffer;
    IMailMessagePtr msg = Read(Compound(Message(std::move(parts))), request, buffer);
    auto attaches = msg->Attaches();
    ASSERT_EQ(attaches->Count(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(attaches->GetAttach(i)->FileName(), names[i]);
}

TEST(OutlookMsg, HtmlEncapsulatedInRtfWinsOverTheHtmlProperty)
{
    // "\fromhtml1" declares that the RTF carries HTML, and the htmltag groups hold the original
    // tags. In code page 1252 the escape E9 is the letter with number 233, hence "&#233;" in the
    // result.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag64 <p>}caf\\'e9{\\*\\htmltag72 </p>}}";
    const QByteArray bytes = Compound(Message({Stream(0x10090102, UncompressedRtf(rtf)),
                                                Stream(0x10130102, "<p>from the property</p>")}));
    TOutlookMessage reader;
    ASSERT_TRUE(reader.LoadFromBytes(bytes)) << reader.LastError().toStdString();
    EXPECT_EQ(reader.Body().Format, int(tdfHTML));
    // Compares the end alone, which leaves the reader free to put markup in front. The text of the
    // HTML property would fail here.
    EXPECT_TRUE(reader.Body().HTML.endsWith(QStringLiteral("<p>caf&#233;</p>"))) << reader.Body().HTML.toStdString();
}

TEST(OutlookMsg, RtfBodyThatIsNotHtmlStaysRtf)
{
    // Without "\fromhtml" the RTF is a body in its own right and must come back character for
    // character, beside the plain text.
    const QByteArray rtf = "{\\rtf1\\ansi Hello}";
    const QByteArray bytes = Compound(Message({Stream(0x10090102, UncompressedRtf(rtf)), Text(0x1000001F, QStringLiteral("Hello"))}));
    std::shared_ptr<TFileMailMsgRequest> request;
    QBuffer buffer;
    IMailMessagePtr msg = Read(bytes, request, buffer);
    EXPECT_EQ(msg->Body(mbtRTF), QString::fromLatin1(rtf));
    EXPECT_EQ(msg->Body(mbtText).trimmed(), QStringLiteral("Hello"));
}

TEST(OutlookMsg, HtmlBodyIsDecodedInItsDeclaredCharset)
{
    const QByteArray html = "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\"></head>"
                            "<body>\xcf\xf0\xe8\xe2\xe5\xf2</body></html>";
    const QByteArray bytes = Compound(Message({Stream(0x10130102, html)}));
    TOutlookMessage reader;
    ASSERT_TRUE(reader.LoadFromBytes(bytes));
    // The six bytes are Cyrillic letters in windows-1251: CF is U+041F, written as "&#1055;". Read
    // in a Western code page, they would give numbers below 256.
    EXPECT_NE(reader.Body().HTML.indexOf(QStringLiteral("<body>&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;</body>")), -1)
        << reader.Body().HTML.toStdString();
}

TEST(OutlookMsg, HtmlBodyWithoutCharsetIsDetected)
{
    // UTF-8 text with no charset declared, long enough to give the detection something to judge
    // by. Taken for a single-byte charset, each letter would turn into two characters and the
    // references below would not match.
    const QString text = QString::fromUtf8("Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация южных губерний.");
    const QByteArray bytes = Compound(Message({Stream(0x10130102, "<html><body><p>" + text.toUtf8() + "</p></body></html>")}));
    TOutlookMessage reader;
    ASSERT_TRUE(reader.LoadFromBytes(bytes));
    EXPECT_NE(reader.Body().HTML.indexOf(QStringLiteral("&#1057;&#1098;&#1077;&#1096;&#1100;")), -1) << reader.Body().HTML.toStdString();
}

TEST(OutlookMsg, EntitiesDoNotMisleadTheDetection)
{
    // "&nbsp;" between UTF-8 words must not count as a raw 0xA0 byte.
    const QString text = QString::fromUtf8("Съешь&nbsp;же&nbsp;ещё этих мягких французских булок, да выпей чаю.&nbsp;Широкая "
                                           "электрификация южных губерний.");
    const QByteArray bytes = Compound(Message({Stream(0x10130102, "<html><body><p>" + text.toUtf8() + "</p></body></html>")}));
    TOutlookMessage reader;
    ASSERT_TRUE(reader.LoadFromBytes(bytes));
    // The entity must also come through as it was written, between the decoded words.
    EXPECT_NE(reader.Body().HTML.indexOf(QStringLiteral("&#1057;&#1098;&#1077;&#1096;&#1100;&nbsp;")), -1)
        << reader.Body().HTML.toStdString();
}

TEST(OutlookMsg, ExchangeRecipientsFallBackOnTheirStoredInternetAddress)
{
    const QByteArray bytes = Compound(Message({
        Text(0x0E04001F, QStringLiteral("Boss; Other; Plain")),
        Text(0x0C1F001F, QStringLiteral("/O=ORG/OU=SITE/CN=RECIPIENTS/CN=SENDER")),
        Text(0x0C1A001F, QStringLiteral("The Sender")),
        Text(0x5D01001F, QStringLiteral("sender@example.org")),
        Recipient(0, QStringLiteral("Boss"), QStringLiteral("EX"), QStringLiteral("/O=ORG/CN=BOSS"), QStringLiteral("boss@example.org")),
        Recipient(1, QStringLiteral("Other"), QStringLiteral("EX"), QStringLiteral("/O=ORG/CN=OTHER"), {}),
        Recipient(2, QStringLiteral("Plain"), QStringLiteral("SMTP"), QStringLiteral("plain@example.org"), {})}));
    std::shared_ptr<TFileMailMsgRequest> request;
    QBuffer buffer;
    IMailMessagePtr msg = Read(bytes, request, buffer);
    // The sender's own address is an Exchange path, so the mail address has to come from the
    // separately stored one.
    EXPECT_EQ(msg->Sender()->EMail(), QStringLiteral("sender@example.org"));
    // Without a name of whom it was sent for, the sender's name shows the stored address.
    EXPECT_EQ(msg->Sender()->Name(), QStringLiteral("The Sender [/O=ORG/OU=SITE/CN=RECIPIENTS/CN=SENDER]"));
    auto to = msg->Recipients(mrtTo);
    ASSERT_EQ(to->Count(), 3);
    EXPECT_EQ(to->GetRecipient(0)->EMail(), QStringLiteral("boss@example.org"));
    EXPECT_EQ(to->GetRecipient(1)->Name(), QStringLiteral("Other"));
    // With no internet address stored, the answer is empty; the Exchange path must not pass for a
    // mail address.
    EXPECT_EQ(to->GetRecipient(1)->EMail(), QString());
    EXPECT_EQ(to->GetRecipient(2)->Caption(), QStringLiteral("Plain <plain@example.org>"));
}

TEST(OutlookMsg, ExchangeLookupFindsNothing)
{
    TMAPIHelper helper;
    // Filled beforehand to show that a failed lookup clears the result, so a caller can't mistake
    // an old value for an answer.
    QByteArray smtp = "left over";
    EXPECT_FALSE(helper.FindSMTP("/O=ORG/CN=BOSS", smtp));
    EXPECT_TRUE(smtp.isEmpty());
    EXPECT_FALSE(helper.FindSMTP(QByteArray(), smtp));
    // Asked of the class, not of the helper object: that a logon was tried is remembered beyond a
    // single instance.
    EXPECT_TRUE(TMAPIHelper::LogonTried());
}

TEST(OutlookMsg, ContactAnswersItsFields)
{
    // Named property 0x8083 (the first e-mail address) is entry 0 of the mapping.
    TNode mapping = Storage(QStringLiteral("__nameid_version1.0"),
                            {Stream(0x00020102, QByteArray(16, '\x01')), Stream(0x00030102, LE32(0x8083) + LE32(0x00000002)),
                             Stream(0x00040102, QByteArray())});
    // 1 January 1990, 00:00 UTC as a file time.
    const quint64 birthday = (quint64(631152000) + 11644473600ULL) * 10000000ULL;
    // Named properties get numbers from 0x8000 upwards by their place in the mapping. Entry 0 is
    // therefore tag 8000, and the reader must go through the mapping to know it as 0x8083.
    TNode root = Message({Text(0x3001001F, QStringLiteral("Jane Roe")), Text(0x8000001F, QStringLiteral("jane@example.org")),
                          Text(0x1000001F, QStringLiteral("Notes")), mapping});
    // Replaces the two nodes that Message put first: the property stream now carries the birthday,
    // and the class becomes a contact.
    root.Children[0] = Properties(32, {{0x3A420040, birthday}});
    root.Children[1] = Text(0x001A001F, QStringLiteral("IPM.Contact"));
    std::shared_ptr<TFileMailMsgRequest> request;
    QBuffer buffer;
    // The returned message isn't needed; the contact is taken from the request, which Read has
    // filled in.
    Read(Compound(root), request, buffer);
    IContactPtr contact = request->Contact();
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->GetField(cfFullName).toString(), QStringLiteral("Jane Roe"));
    EXPECT_EQ(contact->GetField(cfEMail).toString(), QStringLiteral("jane@example.org"));
    EXPECT_EQ(contact->GetField(cfCompany).toString(), QString());
    EXPECT_EQ(contact->GetField(cfNotesTxt).toString(), QStringLiteral("Notes"));
    // 631152000 seconds are 7305 days from 1970, and 1970 begins 25569 days after 30 December
    // 1899: together 32874.
    EXPECT_DOUBLE_EQ(contact->GetField(cfBirthday).toDouble(), 32874.0); // 1990-01-01 as a day count
}

TEST(OutlookMsg, AttachedMessageIsSavedWithTheNamedPropertyMapping)
{
    TOutlookMessage reader;
    QFile file(QStringLiteral(WENDLORE_CORPUS "/msg/message3.msg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(reader.LoadFromStream(file));
    const TMSGPropertyCollection& p = reader.Msg().Properties();
    const TMSGPropertyCollection* embedded = nullptr;
    // Looks for the first attachment whose data is itself a set of properties, which is an
    // attached message. The pointer leads into the reader's own collection, so the reader must
    // outlive it.
    for (int i = 0; i < p.GetAttachmentCount() && !embedded; ++i) {
        const TMSGProperty* data = p.GetAttachment(i)->SubProperties()->GetPropertyByTag(0x3701000D, true);
        if (data && data->SubProperties())
            embedded = data->SubProperties();
    }
    ASSERT_TRUE(embedded);
    TExtSMMSGFile saved;
    ASSERT_NO_THROW(saved.LoadFromStream(embedded->SaveToBytes()));
    EXPECT_EQ(saved.Properties().Subject(), embedded->Subject());
    // Rules out that the next comparison passes with 0 on both sides. The mapping belongs to the
    // outer file, and the saved message needs all its entries to resolve its named properties.
    EXPECT_GT(saved.EntryCount(), 0);
    EXPECT_EQ(saved.EntryCount(), reader.Msg().EntryCount());

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("inner.msg"));
    embedded->SaveToMsgFile(target);
    TOutlookMessage again;
    ASSERT_TRUE(again.LoadFromFile(target));
    EXPECT_EQ(again.Subject(), embedded->Subject());
}

// A kind of damage and the function that makes it. As a function pointer it builds the file when
// the test runs, not when the tests are registered.
struct TDamage {
    const char* Name;
    QByteArray (*Make)();
};

class DamagedMsg : public ::testing::TestWithParam<TDamage> {};

// Tries the same bytes by both routes: the reader answers false and keeps an error text, while the
// request throws an EMsgError that names the file.
TEST_P(DamagedMsg, GivesAClearError)
{
    const QByteArray bytes = GetParam().Make();
    TOutlookMessage reader;
    EXPECT_FALSE(reader.LoadFromBytes(bytes));
    EXPECT_FALSE(reader.LastError().isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.msg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before the path is opened again, so that all bytes have reached the file.
    file.close();
    try {
        // Creation and reading stand in one statement, so the error may come from either step.
        TFileMailMsgRequest::Create(path, true)->Msg();
        ADD_FAILURE() << "no error";
    } catch (const EMsgError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Can not read the Outlook message ") + path)) << e.what();
    }
}

// 6000 is no multiple of 512, so the cut falls inside a sector as well as losing those behind it.
QByteArray Truncated()
{
    QFile file(QStringLiteral(WENDLORE_CORPUS "/msg/MsgWithAtt.msg"));
    file.open(QIODevice::ReadOnly);
    return file.readAll().left(6000);
}

QByteArray HeaderOnly()
{
    // 512 bytes are just the compound file's header, whose references to sectors then lead
    // nowhere.
    return Truncated().left(512);
}

// A well-formed compound file that isn't a complete message. It is built without Message, which
// would add the property stream.
QByteArray NoPropertyStream()
{
    TNode root;
    root.Storage = true;
    root.Children.push_back(Text(0x0037001F, QStringLiteral("subject only")));
    return Compound(root);
}

QByteArray ShortPropertyStream()
{
    TNode root = Message({});
    // Ten bytes are fewer than the 32 of the header, so the stream ends before its first property
    // could begin.
    root.Children[0].Data = QByteArray(10, '\0');
    return Compound(root);
}

// The names become part of the test names, where gtest accepts no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Files, DamagedMsg, ::testing::Values(
    TDamage{"TruncatedCompoundFile", Truncated}, TDamage{"HeaderOnly", HeaderOnly},
    TDamage{"MissingPropertyStream", NoPropertyStream}, TDamage{"TruncatedPropertyStream", ShortPropertyStream}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// Damaged copies of real files, each with bytes overwritten at one place,
// either load or report an error; nothing is read out of bounds.
TEST(OutlookMsg, OverwrittenBytesNeverCrashTheReader)
{
    for (const char* name : {"MsgWithAtt.msg", "message3.msg", "Test Meeting.msg"}) {
        QFile file(QStringLiteral(WENDLORE_CORPUS "/msg/") + QLatin1StringView(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        // The step of 397 is odd, so the damage falls on changing places within the sectors
        // instead of the same field each time.
        for (qsizetype at = 0; at < original.size(); at += 397) {
            QByteArray bytes = original;
            // Eight bytes, or fewer at the end of the file. Subtracting from FF flips each bit, so
            // every byte touched really changes: 00 becomes FF.
            for (qsizetype i = at; i < qMin(at + 8, bytes.size()); ++i)
                bytes[i] = char(0xFF - bytes[i]);
            TOutlookMessage reader;
            // A damaged file may still load, and then the conversion has to cope with what was
            // read. If it doesn't load, there must be an error text.
            if (reader.LoadFromBytes(bytes))
                reader.CopyToClever();
            else
                EXPECT_FALSE(reader.LastError().isEmpty());
        }
    }
}

} // namespace

// A message whose only body is RTF, stored as it is or compressed, written
// by our generator: its RTF is its body, it has no text to pass for one.
TEST(OutlookMsg, AMessageWhoseOnlyBodyIsRtfHasNoText)
{
    for (const auto& [File, Subject] : {std::pair{"stored minutes.msg", "Stored minutes"}, std::pair{"packed minutes.msg", "Packed minutes"}}) {
        QFile F(QStringLiteral(WENDLORE_OLM_FIXTURES "/") + QLatin1String(File));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << File;
        std::shared_ptr<TFileMailMsgRequest> request;
        QBuffer buffer;
        IMailMessagePtr msg = Read(F.readAll(), request, buffer);
        EXPECT_EQ(msg->Subject(), QLatin1String(Subject));
        EXPECT_TRUE(msg->Body(mbtRTF).startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg1252")));
        // The accent stays in its escaped form, since the body is handed over as RTF source and
        // not decoded.
        EXPECT_TRUE(msg->Body(mbtRTF).contains(QLatin1String(Subject) + QStringLiteral(": the quay is caf\\'e9 green."))) << File;
        // The closing brace shows that the text arrived to its end, which matters most for the
        // compressed file.
        EXPECT_TRUE(msg->Body(mbtRTF).trimmed().endsWith(u'}')) << File;
        EXPECT_TRUE(msg->Body(mbtText).isEmpty()) << File << ": " << msg->Body(mbtText).toStdString();
        EXPECT_TRUE(msg->Body(mbtHTML).isEmpty()) << File;
    }
}
