// Messages as HTML documents and the HTML task that writes them.
#include "MailHTMLFakes.h"

#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailMsgHTML.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace MailHTMLFakes;

namespace {

// A run of the HTML task into a folder of its own, with the message style
// given inline so that documents show what is around it.
struct THTMLRun {
    QTemporaryDir Dir;
    TMailProperties P;

    // Attachments are listed but not saved unless a test passes other options. Tests may still
    // change P after construction, since nothing reads it before Run.
    explicit THTMLRun(TAttachOptions Attach = {aotInfo})
    {
        P.SetConvertType(mctHTML);
        P.SetUseExternalCSS(true);
        // What follows "internal:" is the style text itself, where the StyleSheets test passes a
        // path. It has both a placeholder in brackets and an attribute selector in brackets, so
        // the golden pages show what becomes of each.
        P.SetExternalCSSFile(QStringLiteral("internal:#msg_body { max-width: [pagewidth]; } a[href] { }"));
        P.SetAttach(Attach);
    }
    // The slash at the end makes the destination a folder, in which each message gets a file named
    // by the task. A combined run needs a file path instead and so doesn't go through here.
    bool Run(const std::vector<IMailMessagePtr>& Msgs) { return RunTask<TMailHTMLTask>(P, Msgs, Dir.path() + QLatin1Char('/')); }
    QStringList Files() const { return FileTree(Dir.path()); }
    // The one document the run wrote.
    QByteArray Document() const
    {
        // The pattern allows no slash, so an HTML file in an attachment folder isn't taken for the
        // document.
        QStringList Html = Files().filter(QRegularExpression(QStringLiteral("^[^/]*\\.html$")));
        EXPECT_EQ(Html.size(), 1) << Files().join(QLatin1Char(',')).toStdString();
        // EXPECT_EQ doesn't stop the test, so this line must cope with an empty list. An empty
        // result can therefore mean an empty document or no document at all; a test that cares
        // checks Files() as well.
        return Html.isEmpty() ? QByteArray() : ReadFile(Dir.filePath(Html.front()));
    }
};

// The name that the file name template left in P gives a message straight from Message(). Tests
// that compare with it must leave the subject alone. The folder for saved files has the same name
// without ".html".
const QString kDoc = QStringLiteral("01. 3_4_2021 - Ferry schedule.html");

std::shared_ptr<TFakeMessage> Message()
{
    return std::make_shared<TFakeMessage>();
}

} // namespace

TEST(MailHTML, HeaderRowsOfEveryField)
{
    THTMLRun R;
    TMailFields F{mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody, mitRFCHeaders, mitSenderIP};
    R.P.SetFields(F);
    auto M = Message();
    // The quote and the tags would break out of an attribute or add a script if they were copied
    // as they are; the golden page fixes how they are written.
    M->FSenderIP = QStringLiteral("10.0.0.7\"><script>x</script>");
    // Three shapes of name: one with a backslash before its comma and a doubled backslash (the
    // literal doubles each once more), one that already holds its own address in angle brackets,
    // and a plain one.
    M->FTo = People({{"Kalden\\, Mira \\\\ Harbour", "mira.k@harbour.example"},
                     {"Mira Kalden <mira@harbour.example>", "mira@harbour.example"},
                     {"Tobin Ashgrove", "tobin@lanternworks.example"}});
    M->FBCC = People({{"Wren Halloway", "wren@saltmere.example"}});
    M->FSubject = QStringLiteral("Tide ✓ 🚢 <b> & \"quotes\"");
    // The lines end once in CRLF, once in LF alone and once in nothing, so the splitting of
    // headers has to take all three.
    M->FHeaders = QStringLiteral("X-Mailer: Harbour\r\nX-Tide: high\nX-Moon: full");
    // The body brings what has to be reworked on the way: a charset that isn't the document's, a
    // font list, a bare address beside one that is already a link, and a closing html tag without
    // its bracket.
    M->FHTML = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                              "<style>p { font-family: Arial, serif }</style></head>"
                              "<body><p>See http://harbour.example/tides and <a href=\"https://x.example\">https://x.example</a>."
                              "</p></body></html");
    ASSERT_TRUE(R.Run({M}));
    // The sender's link holds the address alone, as the recipients' do.
    EXPECT_TRUE(R.Document().contains("<td id=from_text><a href=\"mailto:odile@harbour.example\">"));
    ExpectGolden(R.Document(), QStringLiteral("header_rows.html"));
}

TEST(MailHTML, RecipientRowsShowOnlyWhatTheyShould)
{
    // An empty To list still has its row; empty copy lists have none; a
    // list of three gives one row with the caption and two without, all of
    // one row class.
    THTMLRun R;
    R.P.SetFields({mitSender, mitRecipient, mitCC, mitBCC, mitBody});
    auto Empty = Message();
    // A list with nobody in it, not a null pointer: the To row below is that of an empty list.
    Empty->FTo = std::make_shared<TFakeRecipients>();
    ASSERT_TRUE(R.Run({Empty}));
    const QString Doc = QString::fromUtf8(R.Document());
    EXPECT_TRUE(Doc.contains(QStringLiteral("<tr id=header_row_even><td id=to_caption nowrap width=15%>To: </td>"
                                            "<td id=empty_cell>&nbsp;</td></tr>")));
    // "bcc_caption" contains "cc_caption", so this check fails if either of the two rows appears.
    EXPECT_FALSE(Doc.contains(QStringLiteral("cc_caption")));
    EXPECT_FALSE(Doc.contains(QStringLiteral("bcc_caption")));
}

TEST(MailHTML, AttachmentRowsLinkSavedFiles)
{
    // The same message listed only, and listed with its attachments saved:
    // rows link the saved files by relative, encoded paths; the image the
    // body shows is no row of its own and is saved beside the document.
    for (const bool Save : {false, true}) {
        // Each pass makes its own run and so its own folder; files saved by one pass can't show up
        // in the list of the other. The type is spelled out twice because a bare braced list can't
        // be an operand of the conditional operator.
        THTMLRun R(Save ? TAttachOptions{aotInfo, aotSave} : TAttachOptions{aotInfo});
        auto M = Message();
        // Two references name the attached picture, in different quotes and letter case. The third
        // only begins with the same id and no attachment has it, so ids have to be compared whole.
        M->FHTML = QStringLiteral("<p>Chart:</p><img src=\"cid:chart@harbour\"><img src='CID:chart@harbour'>"
                                  "<img src=\"cid:chart@harbour.old\">");
        M->Attach(QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), "%PDF-1.4 report");
        // In a link "%41" would be read as "A" and lead to "rates 100A.txt". The file keeps its
        // name on disk, while the percent sign in the link must be encoded as "%25".
        M->Attach(QStringLiteral("rates 100%41.txt"), QStringLiteral("text/plain"), "rates");
        // Only an extension: named like an attachment without a name, not saved as a hidden file.
        M->Attach(QStringLiteral(".ics"), QStringLiteral("text/calendar"), "BEGIN:VCALENDAR");
        M->Attach(QStringLiteral("chart.png"), QStringLiteral("image/png"), QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVQI12P4z8AAAAMBAQAY3Y2wAAAAAElFTkSuQmCC"),
                  QStringLiteral("chart@harbour"));
        ASSERT_TRUE(R.Run({M}));
        ExpectGolden(R.Document(), Save ? QStringLiteral("attach_rows_saved.html") : QStringLiteral("attach_rows_listed.html"));
        const QString Folder = QStringLiteral("01. 3_4_2021 - Ferry schedule/");
        if (Save) {
            // The nameless calendar is the third attachment but gets the number 1, so the number
            // isn't its place in the list. The document comes before its folder because "." sorts
            // before "/".
            EXPECT_EQ(R.Files(), QStringList({kDoc, Folder + "Attach 1.ics", Folder + "chart.png", Folder + "rates 100%41.txt",
                                              Folder + "report.pdf"}));
            EXPECT_EQ(ReadFile(R.Dir.filePath(Folder + "report.pdf")), QByteArray("%PDF-1.4 report"));
        } else {
            // The body's image is saved even when attachments are not: the document shows it.
            EXPECT_EQ(R.Files(), QStringList({kDoc, Folder + "chart.png"}));
        }
    }
}

TEST(MailHTML, EmbeddedImagesMakeOneSelfContainedFile)
{
    THTMLRun R({aotInfo, aotEmbedImages});
    // This option puts pictures into the page as data. Without it, the run tests that set
    // aotEmbedImages and aotSave get pictures that point at saved files.
    R.P.SetFormatOptions({fotHTMLEmbedImages});
    auto M = Message();
    // The source has no quotes here, yet the document must have them around the data that replaces
    // it.
    M->FHTML = QStringLiteral("<img src=cid:chart@harbour>");
    const QByteArray Png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVQI12P4z8AAAAMBAQAY3Y2wAAAAAElFTkSuQmCC");
    // Both attachments have the same bytes; only the content id tells them apart. The one with the
    // id replaces the reference in the body, the other gets a picture row, so the two checks below
    // look for different tags around the same data.
    M->Attach(QStringLiteral("chart.png"), QStringLiteral("image/png"), Png, QStringLiteral("chart@harbour"));
    M->Attach(QStringLiteral("photo.png"), QStringLiteral("image/png"), Png);
    ASSERT_TRUE(R.Run({M}));
    EXPECT_EQ(R.Files(), QStringList({kDoc}));
    const QString Doc = QString::fromUtf8(R.Document());
    const QString Data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png.toBase64());
    EXPECT_TRUE(Doc.contains(QStringLiteral("<img src=\"") + Data + QStringLiteral("\">")));
    EXPECT_TRUE(Doc.contains(QStringLiteral("<tr><td><img class=mail_image width=1 height=1 src=\"") + Data + "\"></td></tr>"));
}

TEST(MailHTML, MeetingRowsWhateverTheFields)
{
    THTMLRun R;
    R.P.SetFields({mitDate, mitBody});
    // The subject and the copy recipient are filled in although neither field is chosen above; the
    // golden page fixes which rows a meeting shows all the same.
    auto M = std::make_shared<TFakeMeeting>();
    M->FSubject = QStringLiteral("Harbour committee");
    M->FCC = People({{"Wren Halloway", "wren@saltmere.example"}});
    M->FHTML = QStringLiteral("<p>Agenda</p>");
    ASSERT_TRUE(R.Run({M}));
    ExpectGolden(R.Document(), QStringLiteral("meeting.html"));
}

TEST(MailHTML, BodyAlonePutsNoTableAndNoRule)
{
    THTMLRun R;
    R.P.SetFields({mitBody});
    ASSERT_TRUE(R.Run({Message()}));
    const QString Doc = QString::fromUtf8(R.Document());
    EXPECT_FALSE(Doc.contains(QStringLiteral("<table")));
    EXPECT_FALSE(Doc.contains(QStringLiteral("<hr>")));
    EXPECT_TRUE(Doc.contains(QStringLiteral("<div id=msg_body>\r\n<p>Hello</p>\r\n</div>\r\n")));
}

TEST(MailHTML, NothingVisibleWritesAnEmptyFile)
{
    THTMLRun R;
    R.P.SetFields({mitBody});
    auto M = Message();
    // Spaces, a line break and a non-breaking space count as nothing to see. With the body as the
    // only field, no header row is left to fill the document either.
    M->FHTML = QStringLiteral("<html><body> <br>&nbsp; </body></html>");
    ASSERT_TRUE(R.Run({M}));
    // This check proves that the file exists: Document() would return empty bytes for a missing
    // file too.
    EXPECT_EQ(R.Files(), QStringList({kDoc}));
    EXPECT_TRUE(R.Document().isEmpty());
}

TEST(MailHTML, AnRTFOnlyMessageIsSkipped)
{
    THTMLRun R;
    auto M = Message();
    M->FHTML.clear();
    M->FRTF = QStringLiteral("{\\rtf1 Hello}");
    // With its only message skipped the run fails and leaves no file, unlike the message with
    // nothing visible, whose run succeeds and writes an empty one.
    EXPECT_FALSE(R.Run({M}));
    EXPECT_TRUE(R.Files().isEmpty());
}

TEST(MailHTML, TextBodies)
{
    struct Case {
        const char* What;
        bool Lines; // the message gives its text as lines
        QString Text;
        QString Body; // what the body division holds
    };
    // 1501 line breaks between "a" and "b" make 1500 empty lines, of which one is left. 501 breaks
    // make 500, and all of them stay: one <br> ends the line of "a" and 500 more follow.
    const QString Many = QString(QStringLiteral("\r\n")).repeated(1501);
    const QString Some = QString(QStringLiteral("\r\n")).repeated(501);
    // In the first case LF, CRLF and CR alone each give one <br>, so a CRLF must not count twice.
    // In the second the empty line in the middle stays, while the three line ends after the last
    // text come down to a single <br>.
    const std::vector<Case> Cases = {
        {"every line break", false, QStringLiteral("a <b>\nb & c\r\nd\re"), QStringLiteral("a &lt;b&gt;<br>\r\nb &amp; c<br>\r\nd<br>\r\ne")},
        {"lines", true, QStringLiteral("one\r\n\r\ntwo \"q\"\r\n\r\n\r\n"), QStringLiteral("one<br>\r\n<br>\r\ntwo &quot;q&quot;<br>\r\n")},
        {"1,500 empty lines shrink", true, QStringLiteral("a") + Many + QStringLiteral("b"), QStringLiteral("a<br>\r\n<br>\r\nb")},
        {"500 stay", true, QStringLiteral("a") + Some + QStringLiteral("b"),
         QStringLiteral("a<br>\r\n") + QString(QStringLiteral("<br>\r\n")).repeated(500) + QStringLiteral("b")},
    };
    for (const Case& C : Cases) {
        THTMLRun R;
        R.P.SetFields({mitSubject, mitBody});
        auto M = C.Lines ? std::make_shared<TFakeMessage4>() : std::make_shared<TFakeMessage>();
        M->FHTML.clear();
        M->FText = C.Text;
        ASSERT_TRUE(R.Run({M})) << C.What;
        const QString Doc = QString::fromUtf8(R.Document());
        EXPECT_TRUE(Doc.contains(QStringLiteral("<div id=msg_body>\r\n") + C.Body + QStringLiteral("\r\n</div>"))) << C.What;
    }
}

TEST(MailHTML, AnonymousTextShowsItsStartOnOneLine)
{
    THTMLRun R;
    auto M = Message();
    // No sender, no subject and no recipients together make the message anonymous here; the body
    // is then written without any <br>, and a browser shows its line ends as spaces.
    M->FSender.reset();
    M->FSubject.clear();
    M->FTo = std::make_shared<TFakeRecipients>();
    M->FHTML.clear();
    // 3000 times 4 characters is 12000, more than the 10240 that are kept. The cut falls after
    // 2560 whole lines, so the expected text ends in a line end of its own before the one that
    // precedes the closing tag.
    M->FText = QString(QStringLiteral("ab\r\n")).repeated(3000);
    ASSERT_TRUE(R.Run({M}));
    const QString Doc = QString::fromUtf8(R.Document());
    // 19 is the length of the searched text: 17 characters of tag and the two of the line end.
    const qsizetype Start = Doc.indexOf(QStringLiteral("<div id=msg_body>\r\n")) + 19;
    // The file ends with the document's last line and the line end the file puts after each document.
    EXPECT_TRUE(Doc.mid(Start) == M->FText.left(10240) + QStringLiteral("\r\n</div>\r\n\r\n"));
}

TEST(MailHTML, CombinedRunWritesOneFile)
{
    THTMLRun R;
    R.P.SetCombineFiles(true);
    auto A = Message();
    A->FHTML = QStringLiteral("<p>first</p>");
    auto B = Message();
    B->FHTML = QStringLiteral("<p>second</p>");
    const QString Dest = R.Dir.filePath(QStringLiteral("all.html"));
    // Run() would give a folder as destination, so the steps are done by hand: the list and the
    // destination must be in P before the converter executes.
    FillList(R.P, {A, B});
    R.P.SetDestination(Dest);
    TTestConverter C(&R.P, TaskClassOf<TMailHTMLTask>(QStringLiteral("TMailHTMLTask")));
    ASSERT_TRUE(C.Execute());
    EXPECT_EQ(R.Files(), QStringList({QStringLiteral("all.html")}));
    const QString Doc = QString::fromUtf8(ReadFile(Dest));
    // Each message keeps its complete document, head included; the documents are put one after the
    // other in list order, not merged into one.
    EXPECT_EQ(Doc.count(QStringLiteral("<head>")), 2);
    EXPECT_LT(Doc.indexOf(QStringLiteral("first")), Doc.indexOf(QStringLiteral("second")));
}

TEST(MailHTML, LinksOnlyInText)
{
    struct Case {
        QString Body, Expected;
    };
    // The scheme is found in any letter case and the address is copied as written. An encoded
    // bracket ends an address, but "&amp;" is part of it, as it stands between query parameters.
    // An address right after "=" is left alone even outside a tag.
    const std::vector<Case> Cases = {
        {"go to http://a.example/x now", "go to <A HRef='http://a.example/x'>http://a.example/x</A> now"},
        {"HTTPS://A.example", "<A HRef='HTTPS://A.example'>HTTPS://A.example</A>"},
        // Attribute values, tags, links, styles and scripts stay as they are.
        {"<img src=http://a/p.png>", "<img src=http://a/p.png>"},
        {"<a href=\"http://a/\">http://a/</a>", "<a href=\"http://a/\">http://a/</a>"},
        {"<div style=\"background:url(http://a/b.png)\">x</div>", "<div style=\"background:url(http://a/b.png)\">x</div>"},
        {"<style>p{background:url(http://a/b.png)}</style>", "<style>p{background:url(http://a/b.png)}</style>"},
        {"<script>var u='x'+http://a</script>", "<script>var u='x'+http://a</script>"},
        // An address in encoded brackets of a text body ends before them.
        {"&lt;http://a.example/&gt;", "&lt;<A HRef='http://a.example/'>http://a.example/</A>&gt;"},
        {"http://a.example/?x=1&amp;y=2", "<A HRef='http://a.example/?x=1&amp;y=2'>http://a.example/?x=1&amp;y=2</A>"},
        {"a=http://b", "a=http://b"},
    };
    for (const Case& C : Cases) EXPECT_EQ(TMailMsgHTML::MakeLinks(C.Body), C.Expected) << C.Body.toStdString();
}

TEST(MailHTML, PrepareMetaTakesTheBodyCharsetOutAndReplacesFonts)
{
    // Only the meta tag with the charset goes; the one named x stays. Font names are replaced both
    // in font-family and in the short font property, with the spaces and the rest of the list
    // kept.
    EXPECT_EQ(TMailMsgHTML::PrepareMeta(QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=koi8-r\">"
                                                       "<style>b{font-family:Arial,x} i{font: Verdana }</style><meta name=x>")),
              QStringLiteral("<style>b{font-family:Arial Unicode MS,x} i{font: Arial Unicode MS }</style><meta name=x>"));
}

TEST(MailHTML, StyleSheets)
{
    // Every built-in style names itself and fits the page width; a missing
    // one falls back to the first; a style file that can't be read gives
    // the built-in style and a warning.
    for (const char* Name : {"MAILCSS1", "MAILCSS2", "MAILCSS3", "MAILCSS4", "NOSUCH"}) {
        TMailProperties P;
        P.SetCSSStyleName(QString::fromLatin1(Name));
        const QString CSS = CSSLoader().Load(P);
        const QString Own = QString::fromLatin1(Name) == QLatin1String("NOSUCH") ? QStringLiteral("MAILCSS1") : QString::fromLatin1(Name);
        EXPECT_TRUE(CSS.startsWith(QStringLiteral("/* ") + Own)) << Name;
        // The width comes from the paper of the same properties, so the check holds for whatever
        // paper is the default.
        EXPECT_TRUE(CSS.contains(QStringLiteral("max-width: ") + QString::number(P.Paper()->WidthI(puPixels)) + QStringLiteral("px;")))
            << Name;
        // No bracket may be left, which shows that every placeholder was filled in. It also means
        // that a built-in style can't use attribute selectors such as a[href] without failing
        // here.
        EXPECT_FALSE(CSS.contains(QLatin1Char('['))) << Name;
    }
    TMailProperties P;
    P.SetUseExternalCSS(true);
    P.SetExternalCSSFile(QStringLiteral("/nonexistent/style.css"));
    EXPECT_TRUE(CSSLoader().Load(P).startsWith(QStringLiteral("/* MAILCSS1")));
    EXPECT_EQ(P.LogInfo[liWarning], 1);
}

TEST(MailHTML, TIFFOutputHasNoStyle)
{
    TMailProperties P;
    P.SetConvertType(mctTIFF);
    TMailMsgHTML H(Message(), nullptr, &P);
    // The document is built by hand in the order the class needs: Start, then the header, then
    // Finish, which hands the text over in Doc.
    H.Start();
    H.CreateHeader();
    QString Doc;
    H.Finish(Doc);
    EXPECT_TRUE(Doc.startsWith(QStringLiteral("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\" />\r\n</head>\r\n")));
}

TEST(MailHTML, URLEncodePath)
{
    // The slash stays because it separates folders. A letter beyond ASCII is encoded byte by byte
    // from UTF-8, so "ü" gives two codes, and the percent sign becomes "%25", which turns "%41"
    // into "%2541". Backslash and tilde pass unchanged.
    EXPECT_EQ(URLEncodePath(QStringLiteral("a b/Grü%41#?\"<>^`{|}\\~.txt")),
              QStringLiteral("a%20b/Gr%C3%BC%2541%23%3F%22%3C%3E%5E%60%7B%7C%7D\\~.txt"));
}

TEST(MailHTML, QuotedRepliesShowTheBarOfMailPrograms)
{
    // Begins with a space because it is put straight after the last attribute, before the bracket
    // that closes the tag.
    const QString Bar = QStringLiteral(" style=\"margin:0 0 0 5px;padding-left:8px;border-left:2px solid #1a5fb4\"");
    struct Case {
        QString Body, Expected;
    };
    const Case Cases[] = {
        {QStringLiteral("<div><blockquote type=\"cite\"><div>Earlier</div></blockquote></div>"),
         QStringLiteral("<div><blockquote type=\"cite\"") + Bar + QStringLiteral("><div>Earlier</div></blockquote></div>")},
        {QStringLiteral("<BLOCKQUOTE TYPE=CITE>a</BLOCKQUOTE>"), QStringLiteral("<BLOCKQUOTE TYPE=CITE") + Bar + QStringLiteral(">a</BLOCKQUOTE>")},
        // A style of the sender's, other quotes and the word in text stay.
        {QStringLiteral("<blockquote type=cite style=\"border:0\">a</blockquote><blockquote>cite</blockquote>"),
         QStringLiteral("<blockquote type=cite style=\"border:0\">a</blockquote><blockquote>cite</blockquote>")},
    };
    for (const Case& C : Cases) EXPECT_EQ(TMailMsgHTML::MarkQuotedReplies(C.Body), C.Expected) << C.Body.toStdString();
}

TEST(MailHTML, LargeDocumentsAreBuiltOnDisk)
{
    // The same text whether it stays in memory or goes to disk on the way,
    // characters of every plane included.
    for (const qsizetype Lines : {10, 40000}) {
        // Ten lines are about 230 UTF-16 units, 40000 lines about 1.07 million. The larger count
        // has to stay above kMemoryLimit for the way over the disk to be tested, so raise it
        // together with the limit.
        TTempStringStream S;
        QString Expected;
        for (qsizetype i = 0; i < Lines; ++i) {
            // The ship takes two UTF-16 units and the Chinese characters three bytes each in
            // UTF-8, so a text split or converted in pieces on its way to disk would show damage
            // here.
            const QString Line = QStringLiteral("<p>Line %1 — 渡轮 🚢</p>").arg(i);
            S.Add(Line);
            // Add() puts a line end after each text it is given, so the expected text must do the
            // same.
            Expected += Line + QStringLiteral("\r\n");
        }
        EXPECT_EQ(S.OnDisk(), Expected.size() > TTempStringStream::kMemoryLimit) << Lines;
        EXPECT_EQ(S.Text(), Expected) << Lines;
        // Reading it does not end it.
        S.Add(QStringLiteral("end"));
        // Text() has to leave the stream ready to append at its end; otherwise the added line
        // would overwrite earlier text or be lost.
        EXPECT_EQ(S.Text(), Expected + QStringLiteral("end\r\n")) << Lines;
    }
}
