// The EML writer read back by the MIME parser: what a message holds comes
// out of the file it is written to.

#include "Converter/Mail/MailEMLTask.h"
#include "MailTaskFakes.h"
#include "Platform/Mime/MimeMessage.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace mailfakes;

namespace {

// Writes one message with a fresh set of properties and gives back the bytes of the file. The task
// holds on to P by pointer, so P is declared first and outlives it. Tests that need the log
// counters build the same chain themselves, since P is gone when this returns.
QByteArray WriteEml(const IMailMessagePtr& Msg)
{
    TMailProperties P;
    P.SetConvertType(mctEML);
    TMailEMLTask Task(&P);
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TMailInfo(&Task, Msg).SaveToStream(B);
    return B.data();
}

std::unique_ptr<TMimeMessage> Parse(const QByteArray& Bytes)
{
    return TMimeMessage::Parse(Bytes);
}

QStringList Fulls(const QList<TMimeAddress>& L)
{
    QStringList R;
    for (const TMimeAddress& A : L) R << A.Name + QLatin1Char('|') + A.Address;
    return R;
}

bool IsAsciiText(const QByteArray& B)
{
    // char may be signed, in which case bytes from 0x80 up are negative; the cast makes the
    // comparison hold on every platform.
    for (const char c : B)
        if (uchar(c) >= 0x80) return false;
    return true;
}

// 768 bytes in which every byte value occurs three times. As 256 leaves a remainder of 1 when
// divided by 3, each value stands once in each of the three places of a base64 group.
QByteArray AllBytes()
{
    QByteArray B;
    for (int i = 0; i < 256; ++i) B += char(i);
    return B.repeated(3);
}

} // namespace

// Fills every field with text that needs encoding, folding or quoting, and expects the parser to
// give back the same. Only the second attachment name differs: A.TXT equals a.txt when case is
// ignored, so it comes out as A (1).TXT.
TEST(EMLTask, WhatTheMessageHoldsComesBack)
{
    auto M = std::make_shared<Message>();
    M->FSubject = QStringLiteral("Grüße 🚢 — 日本語 and a subject long enough to be folded over more than one line of the header");
    M->FSender = std::make_shared<Recipient>(QStringLiteral("Lee, Ann"), QStringLiteral("ann@x.example"),
                                             QStringLiteral("Lee, Ann"));
    M->AddTo(QStringLiteral("Jürgen Størmer"), QStringLiteral("js@fjord.example"));
    M->AddTo(QString(), QStringLiteral("plain@x.example"));
    M->AddCc(QStringLiteral("山田 太郎"), QStringLiteral("taro@yamada.example"));
    M->FBcc->Items.push_back(std::make_shared<Recipient>(QStringLiteral("Hidden"), QStringLiteral("h@x.example")));
    M->FDate = DateTimeUtil::EncodeDate(2021, 3, 4) + DateTimeUtil::EncodeTime(5, 6, 7);
    M->FText = QStringLiteral("Plain text: Grüße 🚢\r\nsecond line");
    M->FHTML = QStringLiteral("<p>HTML: Grüße 🚢</p>");
    M->AddAttach(QStringLiteral("a.txt"), "first");
    M->AddAttach(QStringLiteral("A.TXT"), "second, same name in other case");
    M->AddAttach(QStringLiteral("Smørrebrød ünd a very long attachment name that needs continuation lines.bin"),
                 AllBytes());

    const QByteArray Bytes = WriteEml(M);
    // Lines end with CR LF and none is longer than the standard allows.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("[^\\r]\\n")).match(QString::fromLatin1(Bytes)).hasMatch());
    // The split leaves the CR at the end of each line, so the limit of 998 is checked one
    // character more strictly than it is meant.
    for (const QByteArray& Line : Bytes.split('\n')) EXPECT_LE(Line.size(), 998);
    for (char c : Bytes) ASSERT_LT(uchar(c), 0x80) << "the file is 7-bit";

    const auto E = Parse(Bytes);
    EXPECT_EQ(E->Subject(), M->FSubject);
    EXPECT_EQ(Fulls(E->Addresses(TMimeAddressKind::From)), QStringList{QStringLiteral("Lee, Ann|ann@x.example")});
    EXPECT_EQ(Fulls(E->Addresses(TMimeAddressKind::To)),
              (QStringList{QStringLiteral("Jürgen Størmer|js@fjord.example"), QStringLiteral("|plain@x.example")}));
    EXPECT_EQ(Fulls(E->Addresses(TMimeAddressKind::Cc)), QStringList{QStringLiteral("山田 太郎|taro@yamada.example")});
    EXPECT_EQ(Fulls(E->Addresses(TMimeAddressKind::Bcc)), QStringList{QStringLiteral("Hidden|h@x.example")});
    // Only the start is compared; what follows the time is left open.
    EXPECT_TRUE(E->DateText().startsWith(QStringLiteral("04 Mar 2021 05:06:07"))) << E->DateText().toStdString();
    // Both parts are dereferenced below, so the test must stop if either is null.
    ASSERT_TRUE(E->TextPart() && E->HtmlPart());
    EXPECT_EQ(E->Text(*E->TextPart()), M->FText);
    EXPECT_EQ(E->Text(*E->HtmlPart()), M->FHTML);

    QStringList Names;
    QList<QByteArray> Contents;
    for (const TMimePart& Part : E->Parts())
        if (Part.IsAttachment) {
            Names << Part.FileName;
            Contents << E->Content(Part);
        }
    // The order matters as well: names and contents are collected in the order of the parts, which
    // has to be the order in which they were added.
    EXPECT_EQ(Names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("A (1).TXT"),
                                  QStringLiteral("Smørrebrød ünd a very long attachment name that needs continuation lines.bin")}));
    EXPECT_EQ(Contents, (QList<QByteArray>{"first", "second, same name in other case", AllBytes()}));
}

TEST(EMLTask, AttachmentsWithoutANameAreNamedAfterTheirPlaceAndType)
{
    auto M = std::make_shared<Message>();
    M->FText = QStringLiteral("Pictures.");
    M->AddAttach(QStringLiteral("a.txt"), "text");
    // A name that is only an extension names nothing either: a reader would
    // save it as a hidden file. Its extension stays where the type gives none.
    const struct {
        // The number in the expected name is the place among all attachments. a.txt takes the
        // first, so the rows begin at 2. The extension comes from the type where it is known,
        // otherwise from what was given: ".dat" with an unknown type becomes "Attach 6.dat", and
        // no extension at all leaves "Attach 4".
        const char *Given, *Type, *Name;
    } Cases[] = {{"", "image/png", "Attach 2.png"}, {"", "application/pdf", "Attach 3.pdf"},
                 {"", "x-unknown/thing", "Attach 4"}, {".png", "image/png", "Attach 5.png"},
                 {".dat", "x-unknown/thing", "Attach 6.dat"}};
    for (const auto& C : Cases) M->AddAttach(QString::fromUtf8(C.Given), "bytes", QString::fromUtf8(C.Type));
    QStringList Names;
    const auto E = Parse(WriteEml(M));
    for (const TMimePart& Part : E->Parts())
        if (Part.IsAttachment) Names << Part.FileName;
    QStringList Expected = {QStringLiteral("a.txt")};
    for (const auto& C : Cases) Expected << QString::fromUtf8(C.Name);
    EXPECT_EQ(Names, Expected);
}

TEST(EMLTask, StructureFollowsTheBodiesAndTheImagesTheHtmlShows)
{
    // Each row gives the outermost type. Two bodies make an alternative, an image shown by the
    // HTML makes a related part, and an attachment that is not shown makes it mixed. The simplest
    // structure that can hold the message is used, so a single body is not wrapped at all.
    struct Case {
        const char* Text;
        const char* Html;
        bool Image;    // an image whose content id the HTML names
        bool Document; // an attachment the HTML does not name
        const char* Top;
    } Cases[] = {
        {"text", "", false, false, "text/plain"},
        {"", "<p>x</p>", false, false, "text/html"},
        {"text", "<p>x</p>", false, false, "multipart/alternative"},
        {"", "<img src=\"cid:pic1\">", true, false, "multipart/related"},
        {"text", "<img src=\"cid:pic1\">", true, true, "multipart/mixed"},
        // Without an HTML body nothing is related, whatever ids there are.
        {"text", "", true, false, "multipart/mixed"},
    };
    for (const Case& C : Cases) {
        auto M = std::make_shared<Message>();
        M->FText = QString::fromUtf8(C.Text);
        M->FHTML = QString::fromUtf8(C.Html);
        // The content id is given without angle brackets, in the same form in which the HTML
        // refers to it after "cid:".
        if (C.Image) M->AddAttach(QStringLiteral("pic.png"), "PNGDATA", QStringLiteral("image/png"))->ID = QStringLiteral("pic1");
        if (C.Document) M->AddAttach(QStringLiteral("doc.pdf"), "%PDF", QStringLiteral("application/pdf"));
        const QByteArray Bytes = WriteEml(M);
        // Part headers have Content-Type lines too. The first match from the start of the file is
        // the message's own, and the type is captured up to the semicolon or the end of the line.
        const QRegularExpression Top(QStringLiteral("^Content-Type: ([^;\\r]+)"), QRegularExpression::MultilineOption);
        EXPECT_EQ(Top.match(QString::fromLatin1(Bytes)).captured(1), QString::fromLatin1(C.Top)) << C.Html << " " << C.Text;
        if (C.Image) {
            const auto E = Parse(Bytes);
            // The image must be there in each row that has one, also where no HTML refers to it.
            bool Found = false;
            for (const TMimePart& P : E->Parts())
                if (P.FileName == QLatin1String("pic.png")) {
                    Found = true;
                    EXPECT_EQ(P.ContentID, QStringLiteral("pic1"));
                    EXPECT_EQ(E->Content(P), QByteArray("PNGDATA"));
                }
            EXPECT_TRUE(Found);
        }
        // The last row is mixed as well but has no HTML and so no related part to look for.
        if (QByteArray(C.Top) == "multipart/mixed" && *C.Html) {
            // The related part (body and its image) comes first, the document after it.
            EXPECT_LT(Bytes.indexOf("multipart/related"), Bytes.indexOf("doc.pdf"));
        }
    }
}

TEST(EMLTask, AttachedMessageIsAMessageOfItsOwn)
{
    auto Inner = std::make_shared<Message>();
    Inner->FSubject = QStringLiteral("Forwarded tide table");
    Inner->FText = QStringLiteral("High tide at six.");
    Inner->AddAttach(QStringLiteral("tides.csv"), "6:12,18:40");
    auto M = std::make_shared<Message>();
    M->FText = QStringLiteral("See attached.");
    // The attachment has no bytes of its own; what is written comes from the message set on it.
    M->AddAttach(QStringLiteral("forward.msg"), QByteArray())->Message = Inner;

    const QByteArray Bytes = WriteEml(M);
    EXPECT_TRUE(Bytes.contains("Content-Type: message/rfc822"));
    const auto E = Parse(Bytes);
    // Points to an element of the list that Parts() gives, so E has to stay alive as long as it is
    // used.
    const TMimePart* Part = nullptr;
    for (const TMimePart& P : E->Parts())
        if (P.IsAttachment) Part = &P;
    ASSERT_TRUE(Part);
    // The content is written as a mail file, so the extension follows it and no longer says msg.
    EXPECT_EQ(Part->FileName, QStringLiteral("forward.eml"));
    // The content of the part is a complete message with headers, bodies and attachments, so the
    // same parser reads it again.
    const auto Nested = Parse(E->Content(*Part));
    EXPECT_EQ(Nested->Subject(), Inner->FSubject);
    ASSERT_TRUE(Nested->TextPart());
    EXPECT_EQ(Nested->Text(*Nested->TextPart()), Inner->FText);
    bool Csv = false;
    for (const TMimePart& P : Nested->Parts()) Csv = Csv || (P.FileName == QLatin1String("tides.csv") && Nested->Content(P) == "6:12,18:40");
    EXPECT_TRUE(Csv);
}

// Headers of the source are carried over, except those the writer makes itself. The subject comes
// from the message, and the MIME headers describe the new structure: with the old boundary "zzz"
// kept, a reader would look for parts that don't exist.
TEST(EMLTask, SourceHeadersAreKeptButNotTheSourceStructure)
{
    auto M = std::make_shared<Message>();
    M->FSubject = QStringLiteral("New subject");
    M->FText = QStringLiteral("body");
    M->FHeaders = QStringLiteral(
        "Message-ID: <abc@x.example>\r\nReceived: from a.example\r\n by b.example; Tue, 13 Jun 2017 14:05:09 +0200\r\n"
        "Subject: Old subject\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"zzz\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\nX-Note: =?utf-8?q?caf=C3=A9?=\r\n");
    const QByteArray Bytes = WriteEml(M);
    const auto E = Parse(Bytes);
    EXPECT_EQ(E->Header("Message-ID"), QStringLiteral("<abc@x.example>"));
    // The text looked for stands on the folded second line of the header, so the continuation has
    // to be carried over with it.
    EXPECT_TRUE(E->Header("Received").contains(QStringLiteral("by b.example")));
    EXPECT_EQ(E->Header("X-Note"), QStringLiteral("café"));
    EXPECT_EQ(E->Subject(), QStringLiteral("New subject"));
    EXPECT_FALSE(Bytes.contains("zzz"));
    EXPECT_EQ(Bytes.count("MIME-Version"), 1);
    ASSERT_TRUE(E->TextPart());
    EXPECT_EQ(E->Text(*E->TextPart()), QStringLiteral("body"));
}

TEST(EMLTask, MessageWithoutDateOrSenderWritesNeither)
{
    auto M = std::make_shared<Message>();
    M->FSender = nullptr;
    M->FText = QStringLiteral("x");
    const QByteArray Bytes = WriteEml(M);
    // A header is found either after a line end or at the very start of the file, hence two
    // checks.
    EXPECT_FALSE(Bytes.contains("\r\nDate:") || Bytes.startsWith("Date:"));
    EXPECT_FALSE(Bytes.contains("From:"));
}

TEST(EMLTask, LargeAttachmentKeepsItsBytes)
{
    // One byte above kMemoryLimit, the smallest size past that limit.
    QByteArray Big(TMailInfo::kMemoryLimit + 1, '\0');
    // A fixed pattern in which neighbours differ: the first bytes are 0, 221 and 187, the low
    // eight bits of 0, 989 and 1979. Lost or moved bytes would show, which they would not in a
    // block of zeros.
    for (qsizetype i = 0; i < Big.size(); ++i) Big[i] = char((i * 7919) >> 3);
    auto M = std::make_shared<Message>();
    M->FText = QStringLiteral("big one");
    M->AddAttach(QStringLiteral("big.bin"), Big);
    const auto E = Parse(WriteEml(M));
    bool Found = false;
    for (const TMimePart& P : E->Parts())
        if (P.FileName == QLatin1String("big.bin")) {
            Found = true;
            // Compared inside EXPECT_TRUE so that a failure does not print the whole attachment.
            EXPECT_TRUE(E->Content(P) == Big);
        }
    EXPECT_TRUE(Found);
}

TEST(EMLTask, AttachmentsOfEveryLengthAroundALineKeepTheirBytes)
{
    // Lengths about the three bytes of a group and the 57 of a line.
    auto M = std::make_shared<Message>();
    M->FText = QStringLiteral("lengths");
    const QByteArray All = AllBytes();
    // 57 bytes fill a base64 line of 76 characters, and 114 and 171 fill two and three. The
    // lengths beside them end in a short line or a padded group: 55 leaves one byte over, 56
    // leaves two. 0 has no data at all, and 768 is all that AllBytes gives.
    const int Lengths[] = {0, 1, 2, 3, 4, 5, 55, 56, 57, 58, 59, 113, 114, 115, 116, 171, 172, 767, 768};
    for (const int L : Lengths) M->AddAttach(QStringLiteral("a%1.bin").arg(L), All.left(L));
    const auto E = Parse(WriteEml(M));
    int Found = 0;
    for (const TMimePart& P : E->Parts())
        for (const int L : Lengths)
            if (P.FileName == QStringLiteral("a%1.bin").arg(L)) {
                ++Found;
                EXPECT_TRUE(E->Content(P) == All.left(L)) << L;
            }
    // An attachment that is missing or written twice changes the count, the empty one included.
    EXPECT_EQ(Found, int(std::size(Lengths)));
}

TEST(EMLTask, AddressesAreWrittenFromNameAndAddress)
{
    // Name and address of a recipient, the "To" line written. The name is
    // quoted or encoded as a whole, whatever it holds; a domain in other
    // than ASCII is written in its IDNA form; an address a header can't
    // hold is kept in the name of a group without members.
    struct Case {
        const char* Name;
        const char* EMail;
        const char* Written;
    } Cases[] = {
        {"Ann Lee", "ann@x.example", "Ann Lee <ann@x.example>"},
        {"Lee, Ann", "ann@x.example", "\"Lee, Ann\" <ann@x.example>"},
        {"O'Brien; Pat", "pat@x.example", "\"O'Brien; Pat\" <pat@x.example>"},
        {"Tom \"The Bomb\" Jones", "tom@x.example", "\"Tom \\\"The Bomb\\\" Jones\" <tom@x.example>"},
        {"back\\slash", "bs@x.example", "\"back\\\\slash\" <bs@x.example>"},
        {"\"Lee, Ann\"", "ann@x.example", "\"\\\"Lee, Ann\\\"\" <ann@x.example>"},
        {"", "ann@x.example", "ann@x.example"},
        {"", "jm@b\xC3\xBC" "cher.example", "jm@xn--bcher-kva.example"},
        {"", "taro@\xE4\xBE\x8B\xE3\x81\x88.jp", "taro@xn--r8jz45g.jp"},
        {"", "john doe@x.example", "\"john doe\"@x.example"},
        {"Ann Lee", "", "Ann Lee :;"},
        {"Ann Lee", "/O=ORG/CN=ANN", "\"Ann Lee </O=ORG/CN=ANN>\" :;"},
        {"Ann", "ann@", "\"Ann <ann@>\" :;"},
        {"", "jos\xC3\xA9@x.example", "=?UTF-8?q?jos=C3=A9=40x=2Eexample?= :;"},
        // No header holds a line break: it is a blank.
        {"Line\nBreak Sender", "lb@x.example", "Line Break Sender <lb@x.example>"},
        {"Evil\r\nBcc: x@y.example", "evil@x.example", "\"Evil Bcc: x@y.example\" <evil@x.example>"},
        // Text that looks like an encoded word is encoded, so that readers
        // give it back as it is.
        {"=?utf-8?q?x?=", "x@x.example", "=?UTF-8?q?=3D=3Futf-8=3Fq=3Fx=3F=3D?= <x@x.example>"},
        {"Ann =?utf-8?q?Evil_=3Cevil=40evil.example=3E?=", "ann@x.example",
         "Ann =?UTF-8?b?PT91dGYtOD9xP0V2aWxfPTNDZXZpbD00MGV2aWwuZXhhbXBsZT0zRT89?= <ann@x.example>"},
    };
    // Each row cuts the To header out of the file and undoes its folding, so the expected text
    // does not depend on where lines were broken.
    for (const Case& C : Cases) {
        auto M = std::make_shared<Message>();
        M->FText = QStringLiteral("x");
        M->AddTo(QString::fromUtf8(C.Name), QString::fromUtf8(C.EMail));
        const QByteArray Bytes = WriteEml(M);
        // The search begins at the line break before the name, so that "To: " inside another
        // header is not taken. Its six characters are what At + 6 skips below.
        const qsizetype At = Bytes.indexOf("\r\nTo: ");
        ASSERT_GE(At, 0) << C.Name;
        // At + 2 steps over the line break that was just matched. The loop then moves on for as
        // long as a blank follows the break, since such a line continues the header.
        qsizetype End = Bytes.indexOf("\r\n", At + 2);
        while (Bytes.mid(End, 3) == "\r\n ") End = Bytes.indexOf("\r\n", End + 2);
        EXPECT_EQ(Bytes.mid(At + 6, End - At - 6).replace("\r\n ", " "), QByteArray(C.Written)) << C.Name << " " << C.EMail;
    }
}

TEST(EMLTask, LongNamesAndSubjectsFoldIntoShortWords)
{
    // Names and a subject of about 1,300 characters: in one script without
    // blanks, in words, ASCII without blanks, and text that looks encoded.
    // Every line folds before 998 octets, every encoded word holds at most
    // 75 characters, and the parser gives back the text as it was.
    const QString Long[] = {QString(1300, QChar(0x0416)),
                            QStringLiteral("J\u00FCrgen M\u00FCller ").repeated(93).trimmed(),
                            QString(1300, QLatin1Char('x')),
                            QStringLiteral("=?utf-8?q?x?= ").repeated(93).trimmed()};
    // The shape of an encoded word: charset, B or Q, then text without blanks or question marks.
    const QRegularExpression Word(QStringLiteral("=\\?[^?\\s]+\\?[bBqQ]\\?[^?\\s]*\\?="));
    for (const QString& Text : Long) {
        auto M = std::make_shared<Message>();
        M->FText = QStringLiteral("x");
        M->FSubject = Text;
        M->AddTo(Text, QStringLiteral("long@x.example"));
        const QByteArray Bytes = WriteEml(M);
        // Only the headers, up to the first empty line; the body is not looked at here.
        const QByteArray Head = Bytes.left(Bytes.indexOf("\r\n\r\n"));
        for (const QByteArray& Line : Head.split('\n')) EXPECT_LE(Line.size(), 998) << Text.left(20).toStdString();
        // The loop moves on through next() in its body, so it must be called exactly once each
        // time round.
        for (auto It = Word.globalMatch(QString::fromLatin1(Head)); It.hasNext();)
            EXPECT_LE(It.next().capturedLength(), 75) << Text.left(20).toStdString();
        const auto E = Parse(Bytes);
        EXPECT_EQ(E->Subject(), Text);
        EXPECT_EQ(Fulls(E->Addresses(TMimeAddressKind::To)), QStringList{Text + QStringLiteral("|long@x.example")});
    }
}

TEST(EMLTask, AttachmentNamesAreWrittenSoReadersReadThemAsTheyAre)
{
    // A name that looks like an encoded word is one to readers even in
    // quotes; a long name in a script of several bytes a character is cut
    // into sections that each decode on their own.
    const QString Names[] = {QStringLiteral("=?utf-8?q?evil.exe?=.txt"),
                             QStringLiteral("\u6f22").repeated(300) + QStringLiteral(".txt"),
                             QStringLiteral("\U0001F6A2 ship").repeated(20) + QStringLiteral(".txt"),
                             QStringLiteral("a\u00e9").repeated(40), QStringLiteral("plain \"quoted\" name.txt")};
    auto M = std::make_shared<Message>();
    M->FText = QStringLiteral("x");
    for (const QString& Name : Names) M->AddAttach(Name, "bytes");
    const QByteArray Bytes = WriteEml(M);
    // Finds the start of an encoded word inside a quoted name. It fits name= and filename= alike,
    // as both end in the same letters.
    static const QRegularExpression Quoted(QStringLiteral("name=\"[^\"]*=\\?"));
    EXPECT_FALSE(Quoted.match(QString::fromLatin1(Bytes)).hasMatch());
    // The numbered sections of a long parameter, such as name*0*=. The charset prefix is optional
    // because only the first section carries it.
    static const QRegularExpression Section(QStringLiteral("name\\*\\d+\\*=(?:utf-8'')?([^;\\s]*)"));
    int Sections = 0;
    for (auto It = Section.globalMatch(QString::fromLatin1(Bytes)); It.hasNext(); ++Sections) {
        const QByteArray Decoded = QByteArray::fromPercentEncoding(It.next().captured(1).toLatin1());
        // A new decoder for each section, so nothing is carried over from the one before. A
        // character cut in two would leave the next section beginning with a continuation byte,
        // which is an error. The text is decoded first, as hasError reports on what has been
        // decoded so far.
        QStringDecoder Utf8(QStringDecoder::Utf8);
        (void)QString(Utf8(Decoded));
        EXPECT_FALSE(Utf8.hasError()) << Decoded.toPercentEncoding().toStdString();
    }
    // Makes sure that sections were found at all; without any, the loop above would check nothing.
    EXPECT_GT(Sections, 20);
    QStringList Read;
    const auto E = Parse(Bytes);
    for (const TMimePart& Part : E->Parts())
        if (Part.IsAttachment) Read << Part.FileName;
    EXPECT_EQ(Read, QStringList(std::begin(Names), std::end(Names)));
}

TEST(EMLTask, RecipientPairsComeFromNameAndAddress)
{
    // Gives the pair as "name|address", so that each row shows which of the two the text went to.
    const auto Of = [](const char* Name, const char* EMail, const char* Caption) {
        const TMimeAddress A = MailAddressOf(std::make_shared<Recipient>(QString::fromUtf8(Name), QString::fromUtf8(EMail),
                                                                        QString::fromUtf8(Caption)));
        return A.Name + QLatin1Char('|') + A.Address;
    };
    // The caption is not used when there is a name or an address.
    EXPECT_EQ(Of("O'Brien; Pat", "pat@x.example", "O'Brien; Pat <pat@x.example>"), QStringLiteral("O'Brien; Pat|pat@x.example"));
    EXPECT_EQ(Of("", "ann@x.example", "ann@x.example"), QStringLiteral("|ann@x.example"));
    // Only a caption: it is the name.
    EXPECT_EQ(Of("", "", "Ann Lee"), QStringLiteral("Ann Lee|"));
    // Blanks around both are removed.
    EXPECT_EQ(Of(" Ann ", " ann@x.example ", ""), QStringLiteral("Ann|ann@x.example"));
    EXPECT_EQ(MailAddressOf(nullptr).Name + MailAddressOf(nullptr).Address, QString());
}

TEST(EMLTask, SourceAddressHeadersAreWrittenAsAddresses)
{
    // A name encoded as one word holding a comma stays one name; a domain
    // in UTF-8 (as RFC 6532 sources have it) is written in its IDNA form.
    auto M = std::make_shared<Message>();
    M->FText = QStringLiteral("x");
    // Two forms of source: a name as an encoded word and raw UTF-8. If the name were decoded
    // before the header is split into addresses, the comma in it would seem to divide two of them.
    M->FHeaders = QStringLiteral("Reply-To: =?utf-8?q?M=C3=BCller=2C_J=C3=B6rg?= <j@x.example>\r\n"
                                 "Sender: ") + QString::fromUtf8("Jörg <j@b\xC3\xBC" "cher.example>\r\n");
    const QByteArray Bytes = WriteEml(M);
    // Raw UTF-8 from the source must not pass through to the file.
    EXPECT_TRUE(IsAsciiText(Bytes));
    // The name is decoded and encoded again, so Q in the source may become B in the file; the text
    // it stands for is the same, comma included.
    EXPECT_TRUE(Bytes.contains("\r\nReply-To: =?UTF-8?b?TcO8bGxlciwgSsO2cmc=?= <j@x.example>\r\n")) << Bytes.constData();
    EXPECT_TRUE(Bytes.contains("\r\nSender: =?UTF-8?b?SsO2cmc=?= <j@xn--bcher-kva.example>\r\n")) << Bytes.constData();
}

TEST(EMLTask, CombinedRunIsRefused)
{
    TMailProperties P;
    P.SetConvertType(mctEML);
    P.SetCombineFiles(true);
    TMailEMLTask Task(&P);
    // The refusal comes when the combined file is started, before a message is written, and it is
    // counted as an error in the properties besides being thrown.
    EXPECT_THROW(Task.StartCombine(QStringLiteral("/tmp/all.eml")), ECanNotConvert);
    EXPECT_EQ(P.LogInfo[liError], 1);
}

TEST(EMLTask, AttachmentWithoutDataIsWrittenEmptyAndLogged)
{
    TMailProperties P;
    P.SetConvertType(mctEML);
    TMailEMLTask Task(&P);
    auto M = std::make_shared<Message>();
    M->FText = QStringLiteral("x");
    // Marks the data as not to be had. The bytes given here must not appear in the file.
    M->AddAttach(QStringLiteral("gone.bin"), "never read")->Missing = true;
    M->AddAttach(QStringLiteral("kept.txt"), "kept");
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    // Written without an exception: one attachment without data must not cost the message or the
    // attachments after it.
    TMailInfo(&Task, M).SaveToStream(B);
    // The counter is in P, which is why the task is built here and not by WriteEml.
    EXPECT_EQ(P.LogInfo[liWarning], 1);
    const auto E = Parse(B.data());
    QStringList Names;
    for (const TMimePart& Part : E->Parts())
        if (Part.IsAttachment) Names << Part.FileName + QLatin1Char('=') + QString::fromLatin1(E->Content(Part));
    // The empty attachment keeps its name and its place, so a reader still sees that there was
    // one.
    EXPECT_EQ(Names, (QStringList{QStringLiteral("gone.bin="), QStringLiteral("kept.txt=kept")}));
}
