/*
 * Feeds mail sources from memory, a corpus file and temporary files through the message readers
 * and checks the subject, people, bodies, attachments, dates and sender address that come out. The
 * message tests build their object with FromBytes. The later ones cover charset decoding, default
 * extensions for content types, and the request that picks a reader by file extension, whose test
 * registers the readers first.
 */
#include "Converter/Mail/CleverMailHelper.h"
#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/MimeMailMsg.h"
#include "Converter/Mail/MailStringList.h"
#include "Common/xImageMime.h"
#include "Platform/Mime/MimeBuilder.h"
#include "Platform/Mime/MimeCharset.h"
#include "Platform/Mime/MimeMessage.h"
#include "Platform/Mime/MimeTypes.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The buffer is gone when this returns, so the message must read all it needs during construction;
// the tests ask for bodies and streams afterwards.
std::shared_ptr<TCleverMailMessage> FromBytes(const QByteArray& bytes, bool attachNeeded = true)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return std::make_shared<TCleverMailMessage>(buffer, attachNeeded);
}

// One text part and three attachments, which differ in how they are named: a percent-encoded
// filename*, an encoded word in the name parameter, and no name. The text part holds the raw byte
// E9 and gives no charset.
const QByteArray kMixed =
    "From: =?UTF-8?B?SsO8cmdlbg==?= <j@example.org>\r\n"
    "To: a@example.org, \"B, Person\" <b@example.org>\r\n"
    "Subject: =?ISO-8859-1?Q?Caf=E9?= news\r\n"
    "Date: Tue, 13 Jun 2017 14:05:09 +0200\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\r\n"
    "\r\n"
    "--XX\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "\r\n"
    "caf\xE9 without a charset\r\n"
    "--XX\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--XX\r\n"
    "Content-Type: image/png; name=\"=?UTF-8?Q?bild=C3=A4.png?=\"\r\n"
    "Content-Disposition: inline\r\n"
    "Content-ID: <img1@x>\r\n"
    "Content-Location: http://example.org/pic.png \r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw0KGgo=\r\n"
    "--XX\r\n"
    "Content-Type: application/octet-stream\r\n"
    "\r\n"
    "raw\r\n"
    "--XX--\r\n";

} // namespace

TEST(EmlMessage, PlainHeaderBlocksReadAsTheParserReadsThem)
{
    // Blocks read directly must read as the parser reads them; the others
    // are left to the parser.
    const QStringList Blocks = {
        QStringLiteral("Message-ID: <98940921-C9C9@harbour.example>\r\nThread-Topic: Minutes\r\nThread-Index: LOkKb8EKvRe7X0Q8DTKbR2omCIn5lA==\r\n"),
        QStringLiteral("Thread-Topic: Re:  two  blanks, \"quotes\" (comment) <a@b> ?= =x ;:\r\nX-Extra: 1"),
        QStringLiteral("Thread-Topic: Lanterns 🚢 and boats – Grüße\r\nMessage-ID: <x@y>\n"),
        QStringLiteral("Received: from a by b; Tue, 1 Jan 2019 10:00:00 +0000\r\nreceived: again\r\nX-Empty-Next: z"),
        QStringLiteral("Subject: s\r\nFrom: A <a@b.example>\r\nTo: \"Last, First\" <c@d.example>\r\nDate: 1 Jan 2019 10:00:00 +0000\r\nReferences: <a@b> <c@d>"),
        QStringLiteral("Content-Type: text/plain\r\nMIME-Version: 1.0\r\nX-Kept: yes"),
        QStringLiteral("Thread-Topic: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\nX: y"),
        QStringLiteral("Thread-Topic: folded\r\n  on two lines\r\nX: y"),
        QStringLiteral("Thread-Topic:  leading blank\r\nX:\ttab\r\nY: trailing \r\nZ:"),
        QStringLiteral("Not a header line\r\nX: y"),
        QStringLiteral("X: y\r\n\r\nY: after an empty line"),
        QStringLiteral("X: y\rz\r\nY: w"),
        QStringLiteral("  \r\n"),
    };
    // With false the parser does the reading, and its result is the reference. The pairs are
    // compared by position, so the order of the headers and repeated ones such as Received count
    // too.
    for (const QString& B : Blocks) {
        const auto Direct = ReadHeaderBlock(B, true);
        const auto Parsed = ReadHeaderBlock(B, false);
        ASSERT_EQ(Direct.size(), Parsed.size()) << B.toStdString();
        for (qsizetype i = 0; i < Direct.size(); ++i) {
            EXPECT_EQ(Direct[i].first, Parsed[i].first) << B.toStdString();
            EXPECT_EQ(Direct[i].second, Parsed[i].second) << B.toStdString();
        }
    }
    EXPECT_EQ(ReadHeaderBlock(Blocks[0]).size(), 3);
}

TEST(EmlMessage, ReadsEncodedWordsParametersAndMissingCharsets)
{
    auto msg = FromBytes(kMixed);
    EXPECT_EQ(msg->Subject(), QStringLiteral("Caf\u00e9 news"));
    EXPECT_EQ(msg->Sender()->Name(), QStringLiteral("J\u00fcrgen"));
    EXPECT_EQ(msg->Sender()->Caption(), QStringLiteral("J\u00fcrgen <j@example.org>"));
    const auto to = msg->Recipients(mrtTo);
    // The comma inside the quotes does not split the address, so there are two recipients and not
    // three.
    ASSERT_EQ(to->Count(), 2);
    EXPECT_EQ(to->GetRecipient(1)->Name(), QStringLiteral("B, Person"));
    EXPECT_EQ(msg->Recipients(mrtOriginator), nullptr);
    // E9 followed by a blank is not valid UTF-8, so it is read as a single-byte character.
    EXPECT_EQ(msg->Body(mbtText), QStringLiteral("caf\u00e9 without a charset\r\n"));

    const auto list = msg->Attaches();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetAttach(0)->FileName(), QStringLiteral("R\u00e9sum\u00e9.pdf"));
    EXPECT_EQ(list->GetAttach(0)->Content()->readAll(), QByteArray("%PDF-1.4\n"));
    // The disposition has no filename, so the name comes from the content type, where the encoded
    // word is decoded although it stands in quotes.
    EXPECT_EQ(list->GetAttach(1)->FileName(), QStringLiteral("bild\u00e4.png"));
    EXPECT_EQ(list->GetAttach(1)->ContentID(), QStringLiteral("img1@x"));
    EXPECT_EQ(list->GetAttach(1)->ContentDisposition(), QStringLiteral("inline"));
    EXPECT_EQ(list->GetAttach(1)->ContentLocation(), QStringLiteral("http://example.org/pic.png"));
    // A nameless part gets the default extension of its type.
    EXPECT_EQ(list->GetAttach(2)->FileName(), QStringLiteral(".bin"));
    // The same stream, at its start, at every request.
    EXPECT_EQ(list->GetAttach(0)->Content(), list->GetAttach(0)->Content());
}

TEST(EmlMessage, WithoutAttachmentsNeededOnlyInlineAndImagesKeepContent)
{
    auto msg = FromBytes(kMixed, false);
    const auto list = msg->Attaches();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetAttach(0)->FileName(), QStringLiteral("R\u00e9sum\u00e9.pdf"));
    // The attachment is still listed with its name, but its content is null, so a caller has to
    // check. The PNG part is both inline and an image and keeps its bytes.
    EXPECT_EQ(list->GetAttach(0)->Content(), nullptr);
    EXPECT_EQ(list->GetAttach(0)->AsMailMessage(), nullptr);
    EXPECT_NE(list->GetAttach(1)->Content(), nullptr);
}

TEST(EmlMessage, ReadsUtf16Sources)
{
    const QString text = QStringLiteral("Subject: \u65e5\u672c \u00e9\r\nFrom: a@b.c\r\n\r\nBody \u03a9\r\n");
    // The encoders write no byte order mark by default, so two of the sources get theirs by hand.
    // In noMark the encoding has to be recognised from the text bytes alone.
    QStringEncoder le(QStringConverter::Utf16LE);
    QStringEncoder be(QStringConverter::Utf16BE);
    const QByteArray withMark = QByteArray("\xFF\xFE") + QByteArray(le(text));
    const QByteArray bigEndian = QByteArray("\xFE\xFF") + QByteArray(be(text));
    const QByteArray noMark = le(text);
    for (const QByteArray& bytes : {withMark, bigEndian, noMark}) {
        auto msg = FromBytes(bytes);
        EXPECT_EQ(msg->Subject(), QStringLiteral("\u65e5\u672c \u00e9"));
        EXPECT_EQ(msg->Body(mbtText), QStringLiteral("Body \u03a9\r\n"));
    }
    // Two bytes are too few to be taken for UTF-16.
    QBuffer two;
    // The length is given because a C string would end at the zero byte.
    two.setData(QByteArray("A\0", 2));
    two.open(QIODevice::ReadOnly);
    EXPECT_FALSE(TMailStringList::IsUnicodeStream(two));
}

TEST(EmlMessage, EmlxLosesItsPropertyList)
{
    const QByteArray message = "From: a@b.c\nSubject: emlx\n\nhello\n";
    // The first line is the size of the message in bytes, and the property list follows straight
    // after the message. Neither may reach the result: the body is hello alone, its \n turned into
    // \r\n.
    const QByteArray emlx = QByteArray::number(message.size()) + "\n" + message +
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n"
                            "<plist version=\"1.0\">\n<dict>\n<key>flags</key>\n<integer>1</integer>\n</dict>\n</plist>\n";
    auto msg = FromBytes(emlx);
    EXPECT_EQ(msg->Subject(), QStringLiteral("emlx"));
    EXPECT_EQ(msg->Body(mbtText), QStringLiteral("hello\r\n"));

    QList<QByteArray> lines = {"From: a@b.c", "", "body", ""};
    RemoveEmlxPropertyList(lines);
    EXPECT_EQ(lines.size(), 4);
}

TEST(EmlMessage, HtmlBody)
{
    // In the first row a plain text that opens with an x-html tag counts as an HTML body. In the
    // second the HTML part is marked as an attachment and does not. In the third, characters
    // beyond ASCII become decimal references, and the four bytes F0 9F 98 80 make one of them,
    // 128512.
    struct Case { QByteArray source; QString html; bool present; };
    const Case cases[] = {
        {"Subject: x\r\nContent-Type: text/plain\r\n\r\n<x-html><b>hi</b>\r\n", QStringLiteral("<x-html><b>hi</b>\r\n"), true},
        {"Subject: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
         "--b\r\nContent-Type: text/html\r\nContent-Disposition: attachment; filename=a.html\r\n\r\n<p>a</p>\r\n--b--\r\n",
         QString(), false},
        {"Subject: x\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>caf\xC3\xA9 \xF0\x9F\x98\x80</p>\r\n",
         QStringLiteral("<p>caf&#233; &#128512;</p>\r\n"), true},
    };
    for (const auto& c : cases) {
        auto msg = FromBytes(c.source);
        EXPECT_EQ(msg->Body(mbtHTML), c.html);
        // Body gives an empty text when there is no HTML; BodyStrings is null then, which tells a
        // missing body from an empty one.
        EXPECT_EQ(msg->BodyStrings(mbtHTML) != nullptr, c.present);
    }
}

TEST(EmlMessage, ExchangeNamesBecomeTheirFirstCommonName)
{
    auto msg = FromBytes("From: a@b.c\r\nTo: \"Jo\" </O=ORG/OU=SITE/CN=RECIPIENTS/CN=JOE>, x@y.z\r\nSubject: s\r\n\r\nb\r\n");
    // The Exchange address is written first but comes out behind the ordinary one. Of its two CN
    // parts the first is taken, so it reads RECIPIENTS and not JOE.
    const auto to = msg->Recipients(mrtTo);
    ASSERT_EQ(to->Count(), 2);
    EXPECT_EQ(to->GetRecipient(0)->EMail(), QStringLiteral("x@y.z"));
    EXPECT_EQ(to->GetRecipient(1)->EMail(), QStringLiteral("RECIPIENTS"));
}

TEST(EmlMessage, SenderAddressFromHeaders)
{
    struct Case { QStringList lines; QString ip; };
    const Case cases[] = {
        {{QStringLiteral("Received: from a ([10.0.0.1]) by b"), QStringLiteral("Received: from c (c [192.168.1.7])"),
          QStringLiteral("  by d; Tue, 13 Jun 2017")},
         QStringLiteral("192.168.1.7")},
        {{QStringLiteral("X-Originating-IP: [203.0.113.5]"), QStringLiteral("Received: by local")}, QStringLiteral("203.0.113.5")},
        {{QStringLiteral("X-AOL-ORIG-IP: 1.2.3.4"), QStringLiteral("Received: from [5.6.7.8]")}, QStringLiteral("1.2.3.4")},
        {{QStringLiteral("Received: from x ([2001:db8:0:0:0:0:0:1])")}, QStringLiteral("2001:db8:0:0:0:0:0:1")},
        {{QStringLiteral("Subject: none")}, QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(GetSenderIPFromHeaders(c.lines), c.ip) << c.lines.join(u'|').toStdString();
}

TEST(EmlMessage, DateFallsBackToReceivedAndNeverFails)
{
    auto received = FromBytes("Received: from a by b; Tue, 13 Jun 2017 14:05:09 +0000\r\nSubject: s\r\n\r\nx\r\n");
    // Going back to UTC before comparing keeps the check independent of the time zone of the
    // machine.
    EXPECT_EQ(DateTimeUtil::ToQDateTime(received->Date(mdClientSubmit), Qt::LocalTime).toUTC(),
              QDateTime(QDate(2017, 6, 13), QTime(14, 5, 9), Qt::UTC));
    // The fallback serves the submit time; the delivery time stays at zero, which means no date.
    EXPECT_EQ(received->Date(mdDelivery), 0);
    // The day and the time do not exist and there is no Received line to fall back on, yet a date
    // above zero is expected and not an exception.
    auto broken = FromBytes("Date: 31 Feb 2017 99:99:99 +9999\r\nSubject: s\r\n\r\nx\r\n");
    EXPECT_GT(broken->Date(mdClientSubmit), 0);
}

TEST(EmlMessage, AttachedMessageIsReadAsMessage)
{
    RegisterFileMailMsg();
    auto msg = FromBytes("Subject: outer\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                         "Content-Type: text/plain\r\n\r\nouter body\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n"
                         "Subject: inner\r\nFrom: i@x.y\r\n\r\ninner body\r\n--b--\r\n");
    ASSERT_EQ(msg->Attaches()->Count(), 1);
    const auto inner = msg->Attaches()->GetAttach(0)->AsMailMessage();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->Subject(), QStringLiteral("inner"));
    EXPECT_EQ(msg->Attaches()->GetAttach(0)->FileName(), QStringLiteral(".eml"));
}

TEST(EmlMessage, DamagedSourcesGiveAClearErrorOrWhatIsThere)
{
    QFile f(QStringLiteral(WENDLORE_CORPUS "/eml/EmailWithAttandEmbedded.eml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    // The casts give the braced list a single element type, which the loop needs; whole.size() is
    // a qsizetype already.
    for (qsizetype cut : {qsizetype(0), qsizetype(7), qsizetype(300), whole.size() / 2, whole.size() - 5}) {
        // Both outcomes pass, a readable message or an Exception with a text. An exception of
        // another kind is not caught here and fails the test.
        try {
            auto msg = FromBytes(whole.left(cut));
            ASSERT_TRUE(msg->Attaches());
            for (int i = 0; i < msg->Attaches()->Count(); ++i) msg->Attaches()->GetAttach(i)->FileName();
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }

    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator rng(42);
    for (char& c : garbage) c = static_cast<char>(rng.bounded(256));
    // The fixed seed repeats the same bytes at each run, and with 01 in front they cannot begin
    // with a byte order mark.
    garbage[0] = '\x01';
    EXPECT_THROW(FromBytes(garbage), EMimeError);
    EXPECT_THROW(FromBytes(QByteArray()), EMimeError);

    // A header line of over ten million characters has to come through uncut, and the From line
    // after it must still be found.
    const QByteArray huge = "Subject: " + QByteArray(10 * 1024 * 1024, 'x') + "\r\nFrom: a@b.c\r\n\r\nbody\r\n";
    auto msg = FromBytes(huge);
    EXPECT_EQ(msg->Subject().size(), 10 * 1024 * 1024);
    EXPECT_EQ(msg->Sender()->EMail(), QStringLiteral("a@b.c"));
}

// ---------------------------------------------------------------------------

namespace {

int GProviderCalls[2];
// The registration test compares the addresses of the two providers. They count in different
// elements, so their bodies differ and a linker that merges equal functions cannot give them one
// address.
IMailMessagePtr ProviderA(const QString&, QIODevice*, bool) { ++GProviderCalls[0]; return nullptr; }
IMailMessagePtr ProviderB(const QString&, QIODevice*, bool) { ++GProviderCalls[1]; return nullptr; }

QString WriteFile(QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

} // namespace

TEST(MimeCharset, UnlabelledTextAndQuotedPrintable)
{
    const QStringList expected = {QStringLiteral("caf\u00e9"), QString(), QStringLiteral("x")};
    // The \r\n, the lone \r and the last \n are three breaks, and the last opens no fourth line.
    EXPECT_EQ(MimeCharset::DecodeLines("caf\xC3\xA9\r\n\rx\n"), expected);          // UTF-8
    // The literal is split after the mark because c, a and f are hex digits and would be taken
    // into the \xBF escape.
    EXPECT_EQ(MimeCharset::DecodeLines("\xEF\xBB\xBF" "caf\xC3\xA9\n\nx"), expected);  // UTF-8 mark
    EXPECT_EQ(MimeCharset::DecodeLines("caf\xE9\n\nx\n"), expected);                  // not UTF-8: Windows-1252
    // Two bytes of mark and seven characters of two bytes make 16; the length is needed because
    // the data holds zero bytes.
    EXPECT_EQ(MimeCharset::DecodeLines(QByteArray("\xFF\xFE" "c\0a\0f\0\xE9\0\n\0\n\0x\0", 16)), expected);
    // 80 alone is not valid UTF-8, and Windows-1252 has the euro sign there.
    EXPECT_EQ(MimeCharset::DecodeUnlabelled("\x80"), QStringLiteral("\u20ac"));

    // Hex digits may be in either case. =3D becomes "=", while the unfinished =4 stays as written,
    // hence ==4.
    EXPECT_EQ(MimeCharset::DecodeQuotedPrintable(QStringLiteral("caf=C3=a9 =3D=4")), QByteArray("caf\xC3\xA9 ==4"));
    EXPECT_EQ(MimeCharset::DecodeQuotedPrintable(QStringLiteral("=ZZ\u00e9")), QByteArray("=ZZ\xC3\xA9"));
}

TEST(MimeTypes, FixedTableFirstThenMailTypesItLacks)
{
    struct Case {
        const char* type;
        const char* ext;
    };
    // Case and the trailing blank of the second row do not matter. An unknown type gives an empty
    // extension and not a general one such as .bin.
    const Case cases[] = {
        {"text/html", ".htm"},  // the fixed table's choice
        {"Video/MPEG ", ".mp2"},
        {"application/octet-stream", ".bin"},
        {"message/rfc822", ".eml"},
        {"image/png", ".png"},
        {"x-none/x-none", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MimeTypes::DefaultExtension(QString::fromLatin1(c.type)), QString::fromLatin1(c.ext)) << c.type;
    EXPECT_EQ(MimeTypes::DefaultExtension(QStringLiteral("text/html")), MimeTypeToExt(QStringLiteral("text/html")));
}

TEST(FileMailMsg, ProvidersByExtensionLaterRegistrationWins)
{
    TFileMailExt ext;
    // Both ";" and "," separate, and the empty entry between the commas is dropped, so "." finds
    // nothing below. Extensions are registered without the dot and looked up with it, in either
    // case.
    ext.RegisterProvider(QStringLiteral("a;b,,c"), ProviderA);
    EXPECT_EQ(ext.Get(QStringLiteral(".a")), ProviderA);
    EXPECT_EQ(ext.Get(QStringLiteral(".B")), ProviderA);
    EXPECT_EQ(ext.Get(QStringLiteral(".c")), ProviderA);
    EXPECT_EQ(ext.Get(QStringLiteral(".")), nullptr);
    ext.RegisterProvider(QStringLiteral("b"), ProviderB);
    EXPECT_EQ(ext.Get(QStringLiteral(".b")), ProviderB);
    EXPECT_EQ(ext.Get(QStringLiteral(".a")), ProviderA);
}

TEST(FileMailMsg, ChoosesTheReaderByExtension)
{
    RegisterFileMailMsg();
    RegisterICSMailMsg();
    RegisterMimeMailMsg();
    QTemporaryDir dir;
    const QString eml = WriteFile(dir, QStringLiteral("note.EML"), "Subject: note\r\n\r\nbody\r\n");
    const QString ics = WriteFile(dir, QStringLiteral("x.ICS"),
                                  "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:../../etc/passwd\r\nUID:u1\r\n"
                                  "END:VEVENT\r\nEND:VCALENDAR\r\n");
    const QString txt = WriteFile(dir, QStringLiteral("x.txt"), "Subject: t\r\n\r\n");
    const QString p7m = WriteFile(dir, QStringLiteral("offer.p7m"),
                                  "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
                                  "<p>caf\xC3\xA9</p>\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;"
                                  " filename=o.pdf\r\n\r\n%PDF\r\n--b--\r\n");

    auto r1 = TFileMailMsgRequest::Create(eml, true);
    EXPECT_EQ(r1->Msg()->Subject(), QStringLiteral("note"));
    // Msg4 is set for the mail file but null for the calendar below, so callers have to check it.
    EXPECT_TRUE(r1->Msg4());
    EXPECT_TRUE(r1->AttachesLoaded());

    auto r2 = TFileMailMsgRequest::Create(ics, true);
    const auto cal = r2->Msg();
    ASSERT_TRUE(cal);
    EXPECT_EQ(r2->Msg4(), nullptr);
    ASSERT_EQ(cal->Attaches()->Count(), 1);
    // The summary becomes the file name and must not act as a path. Its slashes turn into "_",
    // which gives .._.._etc_passwd, and the leading dot does too, so the name begins with _._
    EXPECT_EQ(cal->Attaches()->GetAttach(0)->FileName(), QStringLiteral("_._.._etc_passwd.ics"));

    auto r3 = TFileMailMsgRequest::Create(txt, true);
    // The message text is checked as well, which EXPECT_THROW cannot do; ADD_FAILURE covers the
    // case that nothing is thrown. The file holds a proper Subject header, but its extension
    // decides.
    try {
        r3->Msg();
        ADD_FAILURE() << "no error";
    } catch (const EInvalidMailFormat& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not determine format of file ") + txt);
    }

    auto r4 = TFileMailMsgRequest::Create(p7m, true);
    const auto mime = r4->Msg();
    // The source has no Subject, so the file name without its extension is used.
    EXPECT_EQ(mime->Subject(), QStringLiteral("offer"));
    // The line break before a boundary belongs to the boundary, so the text ends without one.
    EXPECT_EQ(mime->Body(mbtHTML), QStringLiteral("<p>caf\u00e9</p>"));
    ASSERT_EQ(mime->Attaches()->Count(), 1);
    EXPECT_EQ(mime->Attaches()->GetAttach(0)->FileName(), QStringLiteral("o.pdf"));
    EXPECT_THROW(mime->Attaches()->GetAttach(1), EListError);

    // A missing file is reported as an open error and not as an unknown format, since its
    // extension is a known one.
    EXPECT_THROW(TFileMailMsgRequest::Create(dir.filePath(QStringLiteral("missing.eml")), true)->Msg(), EFOpenError);
}
