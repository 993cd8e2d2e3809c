// The print rules of a message's style sheets, taken out before paging.
#include "MailHTMLFakes.h"

#include "Converter/Mail/MailMsgHTML.h"
#include "Platform/Html/HtmlPrintRules.h"

using namespace MailHTMLFakes;

TEST(PrintRules, StyleSheets)
{
    struct Case {
        const char* Css;
        const char* Expected;
    };
    const Case Cases[] = {
        // A word processor's named page and the division that asks for it.
        {"<!--\n@page WordSection1\n\t{size:8.5in 11.0in;\n\tmargin:1.0in 1.0in 1.0in 1.0in;}\n"
         "div.WordSection1\n\t{page:WordSection1;}\np.MsoNormal\n\t{margin:0in;font-size:11.0pt;}\n-->",
         "<!--\n\ndiv.WordSection1\n\t{}\np.MsoNormal\n\t{margin:0in;font-size:11.0pt;}\n-->"},
        // Unnamed and pseudo-class pages, margin boxes inside, inside media rules.
        {"@page { size: A5 landscape; @top-left { content: \"}\" } } b{color:red}", " b{color:red}"},
        {"@page :first{margin:3cm}@media print{@page{size:letter} p{page-break-after:always;color:blue}}",
         "@media print{ p{color:blue}}"},
        // Breaks of every spelling; column breaks stay.
        {"h1{page-break-before:always; break-after: page ;PAGE-BREAK-INSIDE:avoid}"
         "ul{break-before:column;break-inside:avoid-column}",
         "h1{}ul{break-before:column;break-inside:avoid-column}"},
        // Names that merely contain the words stay; so do strings and comments.
        {"p{font-size:9pt;mso-page-orientation:x;content:\"size:1;page:2\"/* page:3; */;x:url(a;b)}",
         "p{font-size:9pt;mso-page-orientation:x;content:\"size:1;page:2\"/* page:3; */;x:url(a;b)}"},
        // Statement at-rules and other blocks are copied.
        {"@import url(x.css);@font-face{font-family:F;src:url(f)}@charset \"utf-8\";",
         "@import url(x.css);@font-face{font-family:F;src:url(f)}@charset \"utf-8\";"},
        // Broken sheets end where they end.
        {"p{color:red;page-break-before:always", "p{color:red;"},
        {"@page{size:A4", ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(RemoveCssPrintRules(QString::fromUtf8(C.Css)), QString::fromUtf8(C.Expected)) << C.Css;
}

TEST(PrintRules, Documents)
{
    struct Case {
        const char* Html;
        const char* Expected;
    };
    const Case Cases[] = {
        // Style elements and style attributes; quotes and entities stay.
        {"<style><!--@page S{size:8.5in 11in} div.S{page:S}--></style><div class=S>"
         "<br clear=all style='mso-special-character:line-break;page-break-before:always'>"
         "<span style=\"font-family:&quot;Calibri&quot;;size:2\">x</span></div>",
         "<style><!-- div.S{}--></style><div class=S>"
         "<br clear=all style='mso-special-character:line-break;'>"
         "<span style=\"font-family:&quot;Calibri&quot;;\">x</span></div>"},
        // Conditional comments, scripts and text are not style sheets.
        {"<!--[if !mso]><style>@page{size:A3}</style><![endif]--><![if !vml]><img style='width:1in' src=a><![endif]>"
         "<p>page-break-before:always</p><script>s='<p style=\"page:x\">'</script>",
         "<!--[if !mso]><style>@page{size:A3}</style><![endif]--><![if !vml]><img style='width:1in' src=a><![endif]>"
         "<p>page-break-before:always</p><script>s='<p style=\"page:x\">'</script>"},
        // An unclosed style element is a sheet to the end.
        {"<p>a</p><STYLE type=text/css>@page{margin:0} p{color:red}", "<p>a</p><STYLE type=text/css> p{color:red}"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(RemoveHtmlPrintRules(QString::fromUtf8(C.Html)), QString::fromUtf8(C.Expected)) << C.Html;
}

TEST(PrintRules, PagedOutputsOnlyAndThePagesBreaksOfTheOptionsStay)
{
    // The body of a paged output loses its print rules, then gets the page
    // breaks the options ask for; an HTML output keeps the body as written.
    auto M = std::make_shared<TFakeMessage>();
    M->FHTML = QStringLiteral("<style>@page WordSection1{size:8.5in 11in} div.WordSection1{page:WordSection1}</style>"
                              "<div class=WordSection1><p>One</p><p>Two</p></div>");
    for (const TMailConvertType Type : {mctPDF, mctTIFF, mctXPS, mctHTML}) {
        TMailProperties P;
        P.SetConvertType(Type);
        P.SetFields({mitBody});
        P.Layout()->InsertPageBreak = QStringLiteral("<p>Two");
        P.Layout()->InsertPosition = pbpBefore;
        TMailMsgHTML H(M, nullptr, &P);
        H.Start();
        H.CreateBody();
        QString Doc;
        H.Finish(Doc);
        const bool Paged = Type != mctHTML;
        EXPECT_EQ(Doc.contains(QLatin1String("@page")), !Paged) << int(Type);
        EXPECT_EQ(Doc.contains(QLatin1String("page:WordSection1")), !Paged) << int(Type);
        EXPECT_EQ(Doc.contains(QLatin1String("<div style=\"page-break-before: always\" /><p>Two")), Paged) << int(Type);
        EXPECT_TRUE(Doc.contains(QLatin1String("<div class=WordSection1><p>One</p>"))) << int(Type);
    }
}
