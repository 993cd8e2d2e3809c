// Message bodies as a browser may open them: what runs or loads by itself
// is left out, base addresses too, everything else stays as written.
#include "Platform/Html/HtmlActiveContent.h"

#include <gtest/gtest.h>

// Compares the whole output, so it also fixes how tags are written. A tag that loses nothing comes
// back as it was, unquoted values and all. A tag that loses an attribute is written anew: names in
// lower case, values in double quotes, an attribute without a value as an empty one. So
// bgcolor=white becomes bgcolor="white" beside a removed onload, while the meta tag with name=a
// stays untouched.
TEST(HtmlActiveContent, LeftOutAndKept)
{
    struct Case {
        // Read as UTF-8, which two rows depend on. The bytes c5 bf are the long s, which equals
        // "s" when case is folded by Unicode rules; tag names are matched in ASCII only, so that
        // end tag does not close the style element. The bytes c3 a9 are an accented letter, which
        // can't begin a tag name, so the "<" before it is text and the img after it is a real tag.
        const char* Html;
        const char* Expected;
    };
    // In src=x/onerror=y the slash belongs to the unquoted value, so there is no handler and the
    // tag stays. In x/onerror=y it ends the name x, so onerror is an attribute of its own and
    // goes. Taking script tags out of "<<script></script>script>" would join the first "<" to the
    // text after it and make a new tag, so that "<" is written as &lt;.
    const Case Cases[] = {
        // Scripts go with their content, whatever it holds; other active
        // elements lose their tags only.
        {"a<script>document.write('<p>x</p>')</script>b<SCRIPT src=s.js></SCRIPT>c", "abc"},
        {"<iframe src='http://h/'>fallback</iframe><frameset><frame src=f></frameset>"
         "<object data=o><embed src=e>alt</object><applet code=A></applet>",
         "fallbackalt"},
        {"<p>x<script>never closed <p>y</p>", "<p>x"},
        {"<svg><script/><circle r=1 /></svg>", "<svg><circle r=1 /></svg>"},
        // Event handlers and script addresses, however written.
        {"<body onload=\"x()\" bgcolor=white><p ONCLICK=x() class=a>t</p>", "<body bgcolor=\"white\"><p class=\"a\">t</p>"},
        {"<a href=\"javascript:x()\">t</a><a href=' JaVaScRiPt:x'>u</a>", "<a>t</a><a>u</a>"},
        {"<a href=\"&#106;ava&#x73;cript&colon;x\">1</a><a href=\"&#0000106avascript:x\">2</a>"
         "<a href=\"java&Tab;script:x\">3</a><a href=\"java\tscr\nipt:x\">4</a><a href=\"\x01javascript:x\">5</a>",
         "<a>1</a><a>2</a><a>3</a><a>4</a><a>5</a>"},
        {"<form action=javascript:x><button formaction=\"javascript:y\">b</button></form>", "<form><button>b</button></form>"},
        // Links to documents that would run, and vbscript: links, go as
        // links; pictures from data stay.
        {"<a href=\"data:text/html,&lt;b&gt;\" title=t>d</a><a href=vbscript:x>v</a>"
         "<area href=\"DATA:image/svg+xml,x\"><form action=\"data:application/xhtml+xml,x\"></form>"
         "<img src=\"data:image/svg+xml,x\">"
         "<a href=\"data:image/png;base64,AA\">p</a>",
         "<a title=\"t\">d</a><a>v</a><area><form></form><img src=\"data:image/svg+xml,x\">"
         "<a href=\"data:image/png;base64,AA\">p</a>"},
        {"<svg><a xlink:href=\"javascript:x\"><set attributeName=href to=javascript:x /><animate values=\"a;javascript:x\" />"
         "</a></svg>",
         "<svg><a><set attributename=\"href\" /><animate /></a></svg>"},
        // Divided as a browser divides tags and comments.
        {"<img src=x/onerror=y><img alt=a/onerror=y><img x/onerror=y>", "<img src=x/onerror=y><img alt=a/onerror=y><img x=\"\">"},
        {"<img =\"x onerror=y// \">", "<img =\"x=\"\" \"=\"\">"},
        {"<!--><img src=x onerror=y>--><!---><b onclick=z>b</b>", "<!--><img src=\"x\">--><!---><b>b</b>"},
        {"<!-- a --!><i onclick=z>i</i>", "<!-- a --!><i>i</i>"},
        {"<svg><style><img src=x onerror=y></style></svg>", "<svg><style><img src=\"x\"></style></svg>"},
        // What a browser reads as text stays text, and the other way round.
        {"<<script></script>script>x()<<script></script>/script>", "&lt;script>x()&lt;/script>"},
        {"<textarea><a title=\"</textarea><img src=x onerror=y>\">", "<textarea></textarea><img src=\"x\">\">"},
        {"<textarea></textareax title=\"</textarea><img src=x onerror=y>\">", "<textarea></textarea><img src=\"x\">\">"},
        {"<style>x</\xc5\xbftyle><p title=\"</STYLE><img src=x onerror=y>\">",
         "<style>x</\xc5\xbftyle></STYLE><img src=\"x\">\">"},
        {"<style/><a title=\"</style><img src=x onerror=y>\">", "<style/></style><img src=\"x\">\">"},
        {"<\xc3\xa9 title=\"><img src=x onerror=y>\">", "<\xc3\xa9 title=\"><img src=\"x\">\">"},
        {"</ <a title=\"><img src=x onerror=y>\">", "</ <a title=\"><img src=\"x\">\">"},
        {"<svg><![CDATA[ x > <a title=\"]]><img src=x onerror=y>\">", "<svg><img src=\"x\">\">"},
        {"<title><b onclick=x>t</b></title><iframe><i onclick=x>i</i></iframe>", "<title><b>t</b></title><i>i</i>"},
        // A tag cut off by the end goes, as in a browser; a comment, a
        // declaration or raw text cut off is ended, so that nothing after the
        // document (in a combined file) falls into it.
        {"<p>t</p><img src=\"x onerror=y", "<p>t</p>"},
        {"<p>a<!-- open", "<p>a<!-- open-->"},
        {"<p>a<!doctype", "<p>a<!doctype>"},
        {"<textarea>t", "<textarea>t</textarea>"},
        {"<style>b{}</style\r\t", "<style>b{}</style>"},
        {"<svg><style><!--</style><p title=\"--><img src=x onerror=y>\">",
         "<svg><style><!----></style><p title=\"--><img src=x onerror=y>\">"},
        // Refresh goes; other meta elements, styles, comments and text stay.
        {"<meta http-equiv=Refresh content=\"0;url=http://h/\"><meta name=a content=b>", "<meta name=a content=b>"},
        {"<style>p{color:red}</style><!-- <script>x</script> --><p style='color:blue'>on javascript: &amp;</p>",
         "<style>p{color:red}</style><!-- <script>x</script> --><p style='color:blue'>on javascript: &amp;</p>"},
        {"<a href=\"mailto:a@b\" title=one>x</a><img src=\"data:image/png;base64,AA==\">",
         "<a href=\"mailto:a@b\" title=one>x</a><img src=\"data:image/png;base64,AA==\">"},
        // Base addresses go; references that relied on one hold it.
        {"<base href=\"http://example.com/dir/\"><a href=\"page.html?a=1&amp;b=2\">p</a><img src=pic.png>"
         "<td background=\"../bg.gif\"></td><a href=\"//cdn.example/x\">c</a><a href=\"#top\">t</a>"
         "<a href=\"https://o/\">o</a><img src=\"cid:a@b\"><img src=\"own%20file.png\"><a href=\"\">e</a>",
         "<a href=\"http://example.com/dir/page.html?a=1&amp;b=2\">p</a><img src=\"http://example.com/dir/pic.png\">"
         "<td background=\"http://example.com/bg.gif\"></td><a href=\"http://cdn.example/x\">c</a><a href=\"#top\">t</a>"
         "<a href=\"https://o/\">o</a><img src=\"cid:a@b\"><img src=\"own%20file.png\"><a href=\"\">e</a>"},
        {"<a href=a.html>a</a><base href=http://h/x/><base href=http://other/>", "<a href=\"http://h/x/a.html\">a</a>"},
        // A base that is no web or file address only goes.
        {"<base href=\"javascript:x\"><a href=a.html>a</a><base target=_blank>", "<a href=a.html>a</a>"},
    };
    const auto Own = [](const QString& Reference) { return Reference == QLatin1String("own%20file.png"); };
    // The rows have no names, so a failure prints the input; the loop goes on to the rows after
    // it.
    for (const Case& C : Cases)
        EXPECT_EQ(InertHtml(QString::fromUtf8(C.Html), Own), QString::fromUtf8(C.Expected)) << C.Html;
}

TEST(HtmlActiveContent, ScriptAddresses)
{
    // Leading control characters and blanks are skipped, line breaks inside the scheme are
    // dropped, and character references are decoded before the scheme is compared in any letter
    // case.
    for (const char* Yes : {"javascript:x", " \x1f JAVASCRIPT:x", "java\nscript:x", "&#x6A;avascript:x", "javascript&colon;x"})
        EXPECT_TRUE(IsScriptAddress(QString::fromUtf8(Yes))) << Yes;
    // References are decoded once: &amp;javascript:x becomes &javascript:x, which has no such
    // scheme. A no-break space is not among the characters skipped at the start, so it keeps the
    // text after it from being a scheme.
    for (const char* No : {"http://javascript:x", "javascript.html", "&amp;javascript:x", "\xc2\xa0javascript:x", ""})
        EXPECT_FALSE(IsScriptAddress(QString::fromUtf8(No))) << No;
}

// Wider than the script test above: vbscript, data addresses whose type is a document that can
// run, and percent-encoded spellings count as well.
TEST(HtmlActiveContent, ActiveLinkTargets)
{
    // %73 is "s" and %2F is "/", so escapes are undone in the scheme and in the media type. Blanks
    // around the type and parameters after it don't hide it.
    for (const char* Yes :
         {"javascript:x", " \x1f JaVaScRiPt:x", "&#106;avascript&colon;x", "java&#x09;script:x", "vbscript:x",
          "VBScript:x", "data:text/html,<b>", " DATA:Text/HTML;base64,AA", "data: text/html ;charset=utf-8,x",
          "data:application/xhtml+xml,x", "data:image/svg+xml;utf8,x", "java%73cript:x", "%20javascript:x",
          "data:text%2Fhtml,x"})
        EXPECT_TRUE(IsActiveLinkTarget(QString::fromUtf8(Yes))) << Yes;
    // The type is compared whole, so text/htmlx is another one. In "data:,text/html" the type is
    // empty and what follows the comma is content. A broken escape such as %zz is simply no match.
    for (const char* No : {"https://h/javascript:x", "mailto:a@b", "#top", "javascript.html",
                           "data:image/png;base64,AA", "data:,text/html", "data:text/plain,x", "data:text/htmlx,x",
                           "&amp;javascript:x", "%zz", ""})
        EXPECT_FALSE(IsActiveLinkTarget(QString::fromUtf8(No))) << No;
}

TEST(HtmlActiveContent, FileLinkTargets)
{
    // &#x65; is "e" and %66 is "f". The scheme alone decides, so file:x.txt counts without any
    // slashes.
    for (const char* Yes : {"file:///etc/passwd", " FILE:/x", "fil&#x65;:///x", "file:x.txt", "%66ile:///x", "fi\nle://h/x"})
        EXPECT_TRUE(IsFileLinkTarget(QString::fromUtf8(Yes))) << Yes;
    // The word has to be the scheme itself: in a host path, a fragment, a mail address or a plain
    // file name it means nothing.
    for (const char* No : {"https://h/file:///x", "files.html", "#file:", "mailto:file@h", "%zz", ""})
        EXPECT_FALSE(IsFileLinkTarget(QString::fromUtf8(No))) << No;
}

// Links lead only to the web and mail, however the target is written.
TEST(HtmlActiveContent, SafeLinkAddresses)
{
    const struct {
        const char* Value;
        const char* Address; // empty: the link loses its target
    } Cases[] = {
        {"http://h/x", "http://h/x"},
        {" HTTPS://h/x?a=1&amp;b=2 ", "https://h/x?a=1&b=2"},
        {"mailto:a@b", "mailto:a@b"},
        {"ftp://h/f", "ftp://h/f"},
        {"ht&#x09;tp://h/", "http://h/"},
        {"www.example.com/p", "http://www.example.com/p"},
        {"WWW.example.com", "http://www.example.com/"},
        // As a browser reads the target, in the one form every output writes.
        {"&#1; \t https://h/lead \n ", "https://h/lead"},
        {"https://h/ta\tb\r\nc", "https://h/tabc"},
        {"  mailto:x@h.example", "mailto:x@h.example"},
        {"https:h.example/noslash", "https://h.example/noslash"},
        {"http:\\\\h.example\\bs", "http://h.example/bs"},
        {"HTTP:///H.Example", "http://h.example/"},
        {"https://h/a b/\u00e9?q=\"x\"#f g", "https://h/a%20b/%C3%A9?q=%22x%22#f%20g"},
        {"http://h/%C3%A9%zz", "http://h/%C3%A9%25zz"},
        {"http://b\u00fccher.example/", "http://xn--bcher-kva.example/"},
        {"https://", ""},
        {"https:?q", ""},
        {"http://h:99999/", ""},
        {"\\\\server\\share\\doc.txt", ""},
        {"//server/share/doc.txt", ""},
        {"smb://server/share/doc.txt", ""},
        {"relative/page.html", ""},
        {"../up.html", ""},
        {"file:///etc/passwd", ""},
        {"FILE:///C:/x.txt", ""},
        {"javascript:x", ""},
        {"jav&#x09;ascript:x", ""},
        {"vbscript:x", ""},
        {"data:text/plain,x", ""},
        {"cid:a@b", ""},
        {"http%3A//h/", ""},
        {"www.", ""},
        {"", ""},
    };
    // SafeLinkAddress takes the value as it stands in the markup and decodes references;
    // SafeLinkUrl, checked next, expects that to be done already.
    for (const auto& C : Cases)
        EXPECT_EQ(SafeLinkAddress(QString::fromUtf8(C.Value)), QString::fromUtf8(C.Address)) << C.Value;
    // A target decoded already is not decoded twice.
    EXPECT_EQ(SafeLinkUrl(u"http://h/?q=&amp;"), QStringLiteral("http://h/?q=&amp;"));
    EXPECT_TRUE(IsInDocumentLink(u" #top"));
    // A fragment after a page name leads to another document, so only a target that begins with
    // "#" counts.
    EXPECT_FALSE(IsInDocumentLink(u"page.html#top"));
}

// Only the attribute goes; the element and its text remain. Targets inside the document stay too,
// as do tags whose target is already in normal form.
TEST(HtmlActiveContent, UnsafeLinksLoseTheirTargetsAndKeepTheirText)
{
    const struct {
        const char* Html;
        const char* Expected;
    } Cases[] = {
        {"<p><a href=\"file:///etc/passwd\" title=x>Secrets</a></p>", "<p><a title=\"x\">Secrets</a></p>"},
        {"<a class=k HREF='\\\\server\\share'>A</a><a href=\"https://h/\">B</a>",
         "<a class=\"k\">A</a><a href=\"https://h/\">B</a>"},
        {"<a href=smb://s/x>S</a><a href=page.html>P</a><area href=\"../up.html\"><a href=\"#top\">T</a>",
         "<a>S</a><a>P</a><area><a href=\"#top\">T</a>"},
        {"<a href=\"www.example.com/?a=1&amp;b=&quot;\">W</a>",
         "<a href=\"http://www.example.com/?a=1&amp;b=%22\">W</a>"},
        {"<a href=\" https:h/x?a=1&amp;b=2\">L</a><a href=\"https://h/y?a=1&amp;b=2\">K</a>",
         "<a href=\"https://h/x?a=1&amp;b=2\">L</a><a href=\"https://h/y?a=1&amp;b=2\">K</a>"},
        {"<svg><a xlink:href=\"file:///x\"><text>T</text></a><a href=x.html>U</a></svg>",
         "<svg><a><text>T</text></a><a>U</a></svg>"},
        {"<form action=\"cgi\"><button formaction=\"mailto:a@b\">b</button></form>",
         "<form><button formaction=\"mailto:a@b\">b</button></form>"},
        // Other elements' references lose "file:" addresses only.
        {"<link rel=stylesheet href=\"file:///x.css\"><svg><image xlink:href=\"data:image/png;base64,AA\" /></svg>",
         "<link rel=\"stylesheet\"><svg><image xlink:href=\"data:image/png;base64,AA\" /></svg>"},
        {"<a href=\"file:///x\" data-n=\"say &quot;hi&quot;\" hidden>C</a>", "<a data-n=\"say &quot;hi&quot;\" hidden=\"\">C</a>"},
        {"<p>No links <b>here</b></p>", "<p>No links <b>here</b></p>"},
    };
    // With no second argument no relative target is the caller's, so page.html goes. With the
    // predicate below, m_files/a.png stays and b.png still goes.
    for (const auto& C : Cases)
        EXPECT_EQ(RemoveUnsafeLinkTargets(QString::fromUtf8(C.Html)), QString::fromUtf8(C.Expected)) << C.Html;
    // The caller's own targets stay.
    EXPECT_EQ(RemoveUnsafeLinkTargets(QStringLiteral("<a href=\"m_files/a.png\">a</a><a href=\"b.png\">b</a>"),
                                      [](const QString& T) { return T == QLatin1String("m_files/a.png"); }),
              QStringLiteral("<a href=\"m_files/a.png\">a</a><a>b</a>"));
}

// Only the noscript and noembed tags are removed; what they enclose becomes ordinary markup.
TEST(HtmlActiveContent, FallbackContentShows)
{
    struct Case {
        const char* Html;
        const char* Expected;
    };
    // In the nested row the first end tag closes the outer element, because the inner start tag is
    // raw text until then. Once the outer tags are gone the inner one would hide content in its
    // turn, so it has to go too, leaving 123. A start tag without an end tag, or written with a
    // slash, also goes and keeps everything behind it.
    const Case Cases[] = {
        {"a<noscript><p>b</p></noscript>c<NOEMBED>d</NOEMBED>", "a<p>b</p>cd"},
        // Inside one, another is raw text until the outer tags go.
        {"<noscript>1<noscript>2</noscript>3</noscript>", "123"},
        {"<noscript/><img src=x>", "<img src=x>"},
        {"<noembed><p>to the end", "<p>to the end"},
        // What a browser reads as text stays so; a "<" before a tag that
        // goes does not begin a tag with what follows.
        {"<textarea><noscript>t</noscript></textarea><!-- <noembed> -->",
         "<textarea><noscript>t</noscript></textarea><!-- <noembed> -->"},
        {"<<noscript>a href=x>", "&lt;a href=x>"},
        {"<p>nothing to do</p>", "<p>nothing to do</p>"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ShowFallbackContent(QString::fromUtf8(C.Html)), QString::fromUtf8(C.Expected)) << C.Html;
}
