// Messages as plain text: the header block, HTML bodies as text, the
// encodings of the file.
#include "MailHTMLFakes.h"

#include "Converter/Mail/MailTXTTask.h"
#include "Platform/Html/HtmlParser.h"
#include "TestPaths.h"

#include <QStringDecoder>
#include <QTemporaryDir>

using namespace MailHTMLFakes;

namespace {

// One conversion into a temporary folder that is deleted with this object, so the output has to be
// read while it lives. A test makes a new one for each case, which keeps the files of one case out
// of the file list of the next.
struct TTXTRun {
    QTemporaryDir Dir;
    TMailProperties P;

    TTXTRun() { P.SetConvertType(mctTXT); }
    bool Run(const std::vector<IMailMessagePtr>& Msgs) { return RunTask<TMailTXTTask>(P, Msgs, Dir.path() + QLatin1Char('/')); }
    QStringList Files() const { return FileTree(Dir.path()); }
    // The default name is that of the first message of a run with the date and subject "Ferry
    // schedule" of the fake message: position, date with its slashes made safe, subject. Any other
    // output has to be asked for by name.
    QByteArray Output(const QString& Name = QStringLiteral("01. 3_4_2021 - Ferry schedule.txt")) const
    {
        return ReadFile(Dir.filePath(Name));
    }
};

const QByteArray kBOM("\xEF\xBB\xBF");

} // namespace

TEST(MailTXT, HeaderBlock)
{
    TTXTRun R;
    R.P.SetFields({mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody});
    R.P.SetAttach({aotInfo});
    auto M = std::make_shared<TFakeMessage>();
    // The first display name already carries its address and the others do not, so the golden file
    // covers both kinds of recipient.
    M->FTo = People({{"Mira Kalden <mira@harbour.example>", "mira@harbour.example"},
                     {"Tobin Ashgrove", "tobin@lanternworks.example"},
                     {"Wren Halloway", "wren@saltmere.example"}});
    M->FCC = People({{"Jürgen Størmer", "js@fjord.example"}});
    M->FSubject = QStringLiteral("Ferry schedule");
    M->FHTML = QStringLiteral("<p>One</p><p>Two &amp; three</p>");
    // Three attachments for the information lines: one of 2048 bytes, one without a name and one
    // without content.
    M->Attach(QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), QByteArray(2048, 'x'));
    M->Attach(QString(), QStringLiteral("text/plain"), "unnamed");
    M->Attach(QStringLiteral("empty.txt"), QStringLiteral("text/plain"), QByteArray());
    ASSERT_TRUE(R.Run({M}));
    ExpectGolden(R.Output(), QStringLiteral("text_block.txt"));
}

TEST(MailTXT, SenderAndSubjectOnly)
{
    TTXTRun R;
    R.P.SetFields({mitSender, mitSubject});
    ASSERT_TRUE(R.Run({std::make_shared<TFakeMessage>()}));
    // The label is padded to the eight characters of "Subject:", so the values line up. This is
    // also the longest line of the block, and the dashes below are made as many as it has
    // characters. With no body chosen, one more line break still follows the one that ends the
    // dashes.
    const QString From = QStringLiteral("   From: Odile Ferrand <odile@harbour.example>");
    EXPECT_EQ(R.Output(), kBOM + (From + QStringLiteral("\r\nSubject: Ferry schedule\r\n") + QString(From.size(), QLatin1Char('-'))
                                  + QStringLiteral("\r\n\r\n")).toUtf8());
}

TEST(MailTXT, RawHeadersCountByTheirLongestLine)
{
    TTXTRun R;
    R.P.SetFields({mitRFCHeaders});
    auto M = std::make_shared<TFakeMessage>();
    M->FHeaders = QStringLiteral("Received: from a by b\r\nX: 1");
    ASSERT_TRUE(R.Run({M}));
    // 21 dashes, the length of "Received: from a by b". The value as a whole has 27 characters
    // with its line break, so a multi-line value must be measured line by line.
    EXPECT_EQ(R.Output(), kBOM + QByteArray("RFC Headers: \r\nReceived: from a by b\r\nX: 1\r\n---------------------\r\n\r\n"));
}

TEST(MailTXT, HTMLBodyToText)
{
    struct Case {
        QString Html, Text;
    };
    // Paragraphs and table rows are set apart by an empty line, list items by a line break and
    // cells by a space. Breaks at the start are dropped, two in a row count as one, and nothing
    // trails the last text. Text in "pre" keeps its own bare line feeds, while the breaks put in
    // by the conversion are CR LF. A non-breaking space stays one. The charset of a meta tag has
    // no effect, since the HTML comes as a decoded string.
    const std::vector<Case> Cases = {
        {"<p>One</p><p>Two</p>", "One\r\n\r\nTwo"},
        {"<html><head><title>T</title><style>p{}</style></head><body>Hello <b>big</b>   world</body></html>",
         "Hello big world"},
        {"a<br>b<br><br>c", "a\r\nb\r\nc"},
        {"<br><p>first</p>", "first"},
        {"One<span> two</span><span>three</span>", "One twothree"},
        {"<table><tr><td>Name</td><td>Value</td></tr><tr><td>A</td><td>B</td></tr></table>", "Name Value\r\n\r\nA B"},
        {"<ul><li>one</li><li>two</li></ul>", "one\r\ntwo"},
        {"<p>x</p><pre>a\n  b</pre>c", "x\r\n\r\na\n  b\r\n\r\nc"},
        {"x &amp; &lt;y&gt; &eacute;&nbsp;z &#x1F6A2;", QStringLiteral("x & <y> é\u00A0z 🚢")},
        {"<!-- hidden --><script>var a = '<p>';</script>shown", "shown"},
        {"<meta charset=\"iso-8859-1\"><p>Grüße</p>", "Grüße"},
        // A browser shows nothing of a template element.
        {"<head><template>h</template></head><p>a</p><template><p>hidden<template>x</template></p><br>y</template>b",
         "a\r\n\r\nb"},
        {"", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(HTMLBodyToText(C.Html), C.Text) << C.Html.toStdString();
}

TEST(MailTXT, RevealedConditionMarksDropped)
{
    // The marks word processors put around content only other readers show
    // go, in any case; what only looks like one stays.
    struct Case {
        QString Html;
        QByteArray Bytes;
    };
    // A mark opens with "if" followed by white space or the bracket, or is exactly "endif", and it
    // must close with "]>". So "iffy", "endif" with a space after it and an "if" without its
    // bracket stay. In the fifth case the outer "<![" stays as text, the complete mark inside it
    // goes, and the last one stays because its ">" is missing. The result is compared as UTF-8
    // bytes.
    const std::vector<Case> Cases = {
        {"<![if !vml]><img src=a><![endif]>b", "<img src=a>b"},
        {"x<![IF gte vml 1]>y<![EndIf]>z", "xyz"},
        {"<![if]>a<![if\n!supportLists]>b", "ab"},
        {"<![iffy]>a<![endif ]>b<![if x>c", "<![iffy]>a<![endif ]>b<![if x>c"},
        {"<![<![if a]>Grüße<![endif]", "<![Grüße<![endif]"},
        {"<![CDATA[x]]>", "<![CDATA[x]]>"},
        {"", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(WithoutRevealedConditions(C.Html), C.Bytes) << C.Html.toStdString();
    // Marks within a paragraph and between two blocks add no break of their own: the empty line
    // comes from the end of the paragraph.
    EXPECT_EQ(HTMLBodyToText("<p><![if !vml]>one<![endif]></p><![if !vml]>two<![endif]>"), "one\r\n\r\ntwo");
}

namespace {

// Every event of a parse, text pieces between two tags joined.
struct TEventLog : THtmlParserEvents {
    // The first character tells the kind of an entry: a quote for text, "<" for a tag. Joining
    // relies on this, and a tag entry can never be taken for text.
    QStringList Events;
    void StartTag(QByteArrayView Name) override { Events << QStringLiteral("<") + QString::fromUtf8(Name); }
    void EndTag(QByteArrayView Name) override { Events << QStringLiteral("</") + QString::fromUtf8(Name); }
    void Text(QByteArrayView Text) override
    {
        const QString T = QString::fromUtf8(Text);
        // The parser may hand over one text in several pieces, and where it splits them may differ
        // between two parses of the same document. Only the joined text can be compared.
        if (!Events.isEmpty() && Events.back().startsWith(u'"')) Events.back() += T;
        else Events << QLatin1Char('"') + T;
    }
};

// The events but those of empty "o:p" elements, which go unseen in the
// body when the text is shortened, the text around them joined.
QStringList EventsOf(const QString& Html, bool Shorten)
{
    TEventLog Log;
    ParseHtml(Html, Log, Shorten);
    QStringList Events;
    for (const QString& E : Log.Events) {
        // Dropped by name, whether the element is empty or not, and alike for both ways of
        // parsing. The text inside one that has content stays in the list.
        if (E == QLatin1String("<o:p") || E == QLatin1String("</o:p")) continue;
        // Dropping the tags can leave two texts side by side, which a parse that never saw the
        // tags reports as one. The quote of the second is cut off: "a and "b become "ab.
        if (E.startsWith(u'"') && !Events.isEmpty() && Events.back().startsWith(u'"')) Events.back() += E.mid(1);
        else Events << E;
    }
    return Events;
}

} // namespace

TEST(MailTXT, LongTextsReachTheParserShortWithTheSameEvents)
{
    // Holds characters of two and four bytes in UTF-8, the last one a surrogate pair in the
    // QString, so positions counted in characters and in bytes drift apart.
    const QString Long = QStringLiteral("The summer ferry schedule starts on the first Monday of June, 2019 (Grüße 🚢)");
    // Many of these put the long text where a ">" ends no tag, as in comments, quoted attribute
    // values, scripts and CDATA, or where the parser has to repair the nesting. Others add control
    // and private-use characters next to it, or leave tags and quotes open.
    const QStringList Docs = {
        "<html><body><p class=MsoNormal>" + Long + "<o:p></o:p></p>\r\n<p>" + Long + "\r\n" + Long + "</p></body></html>",
        Long + "<p>" + Long + " &amp; " + Long + "&nbsp;" + Long + "</p>",
        "<html><head><title>" + Long + "</title><style>p > span " + Long + " {}</style></head>" + Long,
        "<!-- a > " + Long + " -- > " + Long + " --><p>" + Long + "</p><!--x>" + Long + "-->",
        "<p title=\"a>" + Long + "\" class='b>" + Long + "'>" + Long + "</p><a x=c>" + Long + "</a>",
        "<!DOCTYPE html PUBLIC \"x>" + Long + "\"><pre>\n" + Long + "\r\n\t" + Long + "  \n</pre>" + Long,
        "<script>if (a > b) { " + Long + " }</script><p>" + Long + "</p><script>x>" + Long + "</" + "script>",
        "<table><tr><td>" + Long + "<td>" + Long + "<tr><th>" + Long + "</table><ul><li>" + Long + "<li>" + Long,
        "<p>x>" + Long + QChar(0xFFFE) + Long + QChar(0x01) + Long + "\f" + Long + "</p>",
        "<p>" + Long + QChar(0xE000) + "</p><p>" + Long + "</p>",
        "<![CDATA[ a > " + Long + " ]]><p>" + Long + "<br>" + Long + "<br/>" + Long + "</p><?pi " + Long + "?>",
        "<meta http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\"><div>" + Long + "<p>" + Long + "</div>",
        "<p>" + Long + "<b>" + Long + "</i>" + Long + "</p></p></b>" + Long + "<h1>" + Long + "<hr>" + Long,
        // Empty "o:p" elements, in the body and before it.
        "<o:p></o:p>" + Long + "<html><o:p></o:p><head><o:p></o:p><title>t</title></head><o:p></o:p>" + Long
            + "<body><p>" + Long + "<o:p></o:p></p><o:p></o:p>  <o:p></o:p>" + Long + "<pre>a<o:p></o:p>\n b</pre>",
        "<!-- <body> --><script>'<body>'</script><a title='<body>'><o:p></o:p>" + Long + "</a><BODY lang=EN><o:p></o:p>x",
        "<head><o:p></o:p>" + Long + "</head><o:p></o:p>" + Long + "<body><o:p></o:p><o:p>&nbsp;</o:p><O:P></O:P>",
        // Tags of every shape, well formed or not, with text after them; an
        // empty "o:p" after a tag left open is part of that tag.
        "<body><p<o:p></o:p>" + Long + "<p>x<b<o:p></o:p>y</p>",
        // After the body's end, an empty element makes the parser open new ones.
        "<body><p>" + Long + "</p></html><o:p></o:p>" + Long + "</BODY>\n<o:p></o:p>" + Long,
        "<a href=foo/>" + Long + "</a><br/><img src=\"a>b\"/>" + Long + "<p class=x/y>" + Long + "<p a='\"' b=\"'\">" + Long,
        "<p x= y >" + Long + "<p x>" + Long + "<p x =y>" + Long + "<p 1x=y>" + Long + "</p><_p x=1>" + Long,
        "<p\tx=1\r\ny=2>" + Long + "<script type=\"a\">if (a<b) {" + Long + "}</script><script src=x />" + Long + "</p>",
        "<style media=all>p{}</STYLE >" + Long + "</p class=\"a>b\">" + Long + "<!DOCTYPE html PUBLIC \"a>b\">" + Long,
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html><body class=a>" + Long + "<p x=1>" + Long,
        "<?xml:namespace prefix = o ns = \"urn:x\" /><p title=\"</script>\">" + Long + "<P CLASS=MsoNormal>" + Long,
        "<p ===>" + Long + "<o:p class=x></o:p>" + Long + "<p x=\"unterminated>" + Long + "<p y=1>" + Long,
        "<p " + QString(120, u'a') + "=1>" + Long + "<" + QString(120, u'b') + " c=d>" + Long + "<p c=d>" + Long,
        "<p a=b" + Long + "<p c=d>" + Long + "< p e=f>" + Long + "<p\x01g=h>" + Long + "</ p>" + Long + "<p i=j",
        // Script or style content that starts with an end tag is markup; an
        // empty "o:p" before it is not nothing there.
        "<body><p>m<script id=\"P3\"><o:p></o:p></p>\n</div>\n</body>" + Long,
        "<body><p>" + Long + "<STYLE><o:p></o:p><o:p></o:p></p>" + Long + "</p>",
        "<body><p>m<script src:0.6667in'2in' id=\"P3\"><o:p></o:p></p>" + Long + "</script><p><o:p></o:p></p>",
        "<!-- <script> --><body><p>" + Long + "<script a=\"</script>\"><o:p></o:p></p>" + Long,
        "<body><p>" + Long + "<script>x</script><p>" + Long + "<o:p></o:p></p><style/><o:p></o:p></p>",
    };
    // The parse without shortening is the reference. The test asks only that both give the same
    // events, not what those events are.
    for (const QString& D : Docs) EXPECT_EQ(EventsOf(D, true), EventsOf(D, false)) << D.toStdString();
    // Every cut and doubling of a real message's HTML around its markup.
    QFile Word(QStringLiteral(WENDLORE_FUZZ_SEEDS "/html_text/word.html"));
    ASSERT_TRUE(Word.open(QIODevice::ReadOnly));
    const QString Real = QString::fromUtf8(Word.readAll());
    // A fixed start value, so the same build makes the same 300 documents each time and a failure
    // can be repeated.
    quint32 Seed = 7;
    // The 32-bit product wraps, which unsigned arithmetic allows. The low eight bits are shifted
    // out because they repeat after a short period. From 7 the state becomes 3429651764 and the
    // first number drawn is 397038.
    auto Next = [&Seed] { return Seed = Seed * 1103515245u + 12345u, (Seed >> 8) % 1000003u; };
    for (int i = 0; i < 300; ++i) {
        // Keeps the first 4000 to 7999 characters, which mostly ends the document in the middle of
        // its markup. The first draw, 397038, gives 1038 and so a length of 5038. The remainder
        // taken below needs a document that is not empty.
        QString D = Real.left(4000 + int(Next() % 4000));
        const qsizetype At = qsizetype(Next()) % D.size();
        const QString Marks = QStringLiteral("<>\"'=/! -");
        // One change at a random place: a single markup character put in, one to eight characters
        // taken out, or a piece of up to 40 characters from elsewhere in the document copied in.
        switch (Next() % 3) {
        case 0: D.insert(At, Marks[qsizetype(Next()) % Marks.size()]); break;
        case 1: D.remove(At, 1 + qsizetype(Next()) % 8); break;
        default: D.insert(At, D.mid(qsizetype(Next()) % D.size(), 1 + qsizetype(Next()) % 40)); break;
        }
        EXPECT_EQ(EventsOf(D, true), EventsOf(D, false)) << D.toStdString();
    }
    // Many runs, with numbers of more than three digits.
    QString Many;
    // The number at the end makes each text different, so a text that came back in the wrong
    // paragraph would show.
    for (int i = 0; i < 5000; ++i) Many += "<p>" + Long + QString::number(i) + "</p>";
    EXPECT_EQ(EventsOf(Many, true), EventsOf(Many, false));
}

TEST(MailTXT, BodyChoice)
{
    struct Case {
        QString Text, Html;
        bool UseHTML;
        QString Body;
    };
    // The text body wins unless the option asks for HTML, and a body that is empty gives way to
    // the other one.
    const std::vector<Case> Cases = {
        {"plain", "<p>html</p>", false, "plain"},
        {"plain", "<p>html</p>", true, "html"},
        {"", "<p>html</p>", false, "html"},
        // No HTML body: the text body, whatever the option says.
        {"plain", "", true, "plain"},
    };
    for (const Case& C : Cases) {
        TTXTRun R;
        R.P.SetFields({mitBody});
        // Set only where a case wants it; the other cases rely on the option being off by default.
        if (C.UseHTML) R.P.SetTextExportOptions({tetUseHTMLBody});
        auto M = std::make_shared<TFakeMessage>();
        M->FText = C.Text;
        M->FHTML = C.Html;
        ASSERT_TRUE(R.Run({M}));
        // With the body as the only field there is no header block and no line of dashes, just the
        // body and one line break.
        EXPECT_EQ(R.Output(), kBOM + (C.Body + QStringLiteral("\r\n")).toUtf8()) << C.Body.toStdString();
    }
}

TEST(MailTXT, EncodingsWithTheByteOrderMarkOnce)
{
    // Two messages into one combined file.
    struct Case {
        TTextCodepage CodePage;
        QByteArray Expected;
    };
    // Both bodies with their line breaks, as they follow each other in the combined file. The mark
    // is added per encoding below and stands only before the first.
    const QString Text = QStringLiteral("Grüße ✓\r\nGrüße ✓\r\n");
    QByteArray Utf16("\xFF\xFE", 2);
    // Copies the UTF-16 units as they lie in memory, two bytes each, which agrees with the FF FE
    // mark on a little-endian machine.
    Utf16 += QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    // The ANSI file has no mark, and the check mark, which the code page lacks, becomes "?". The
    // literals are split before the "e" because it is a hex digit and would be read as part of the
    // escape \xDF.
    const std::vector<Case> Cases = {
        {tcpANSI, QByteArray("Gr\xFC\xDF" "e ?\r\nGr\xFC\xDF" "e ?\r\n")},
        {tcpUnicode, Utf16},
        {tcpUTF8, kBOM + Text.toUtf8()},
    };
    for (const Case& C : Cases) {
        TTXTRun R;
        R.P.SetFields({mitBody});
        R.P.Text()->SetCodePage(C.CodePage);
        R.P.SetCombineFiles(true);
        std::vector<IMailMessagePtr> Msgs;
        for (int i = 0; i < 2; ++i) {
            auto M = std::make_shared<TFakeMessage>();
            M->FText = QStringLiteral("Grüße ✓");
            Msgs.push_back(M);
        }
        // Run of the fixture writes into a folder. A combined conversion needs a file as its
        // destination, so the list, the destination and the converter are set up here by hand.
        FillList(R.P, Msgs);
        const QString Dest = R.Dir.filePath(QStringLiteral("all.txt"));
        R.P.SetDestination(Dest);
        TTestConverter Conv(&R.P, TaskClassOf<TMailTXTTask>(QStringLiteral("TMailTXTTask")));
        ASSERT_TRUE(Conv.Execute());
        EXPECT_EQ(R.Files(), QStringList({QStringLiteral("all.txt")}));
        EXPECT_EQ(ReadFile(Dest), C.Expected) << int(C.CodePage);
    }
}

TEST(MailTXT, AttachedMessageFollowsItsParent)
{
    // Converted with its parent, an attached message goes into the parent's
    // file; converted separately, into a file of its own.
    for (const bool Separate : {false, true}) {
        TTXTRun R;
        R.P.SetFields({mitSubject, mitBody});
        R.P.SetAttach(Separate ? TAttachOptions{aotConvertMsg, aotSeparateMsg} : TAttachOptions{aotConvertMsg});
        auto Inner = std::make_shared<TFakeMessage>();
        Inner->FSubject = QStringLiteral("Inner");
        Inner->FText = QStringLiteral("inner body");
        auto M = std::make_shared<TFakeMessage>();
        M->FText = QStringLiteral("outer body");
        // The converted text comes from the message object set here; the content "x" of the
        // attachment appears in neither expected result.
        M->Attach(QStringLiteral("inner.eml"), QStringLiteral("message/rfc822"), "x")->FMessage = Inner;
        ASSERT_TRUE(R.Run({M}));
        // Each message has its own line of dashes, measured on its own subject line: 23 for this
        // one and 14 for the attached one.
        const QByteArray Outer = QByteArray("Subject: Ferry schedule\r\n-----------------------\r\nouter body\r\n");
        const QByteArray Attached = QByteArray("Subject: Inner\r\n--------------\r\ninner body\r\n");
        if (Separate) {
            // The separate file is named after the parent's output, then a space and the
            // attachment's full name, with the new extension added after the old one.
            EXPECT_EQ(R.Files(), QStringList({QStringLiteral("01. 3_4_2021 - Ferry schedule inner.eml.txt"),
                                              QStringLiteral("01. 3_4_2021 - Ferry schedule.txt")}));
            EXPECT_EQ(R.Output(), kBOM + Outer);
            // As a file of its own, the attached message starts with a byte order mark again.
            EXPECT_EQ(R.Output(QStringLiteral("01. 3_4_2021 - Ferry schedule inner.eml.txt")), kBOM + Attached);
        } else {
            EXPECT_EQ(R.Files(), QStringList({QStringLiteral("01. 3_4_2021 - Ferry schedule.txt")}));
            // In the shared file the attached message follows directly, with no empty line between
            // the two and no second mark.
            EXPECT_EQ(R.Output(), kBOM + Outer + Attached);
        }
    }
}
