// References taken out of the markup before layout.
#include "Platform/HtmlLayout/HtmlReferences.h"

#include <gtest/gtest.h>

namespace {

THtmlReferences Extract(const QString& Html)
{
    return ExtractHtmlReferences(
        Html, [](int i) { return QStringLiteral("res:") + QString::number(i); },
        [](int i) { return QStringLiteral("link:") + QString::number(i); });
}

struct TCase {
    const char* Html;
    const char* Expected;   // the markup after extraction
    QStringList Resources;  // texts of the resources
    QStringList Links;
};

class Extraction : public ::testing::TestWithParam<TCase> {};

} // namespace

TEST_P(Extraction, ReplacesResourceAndLinkAddresses)
{
    const TCase& C = GetParam();
    const THtmlReferences R = Extract(QString::fromUtf8(C.Html));
    EXPECT_EQ(R.Html, QString::fromUtf8(C.Expected));
    QStringList Texts;
    for (const THtmlReference& Ref : R.Resources) Texts << Ref.Text;
    EXPECT_EQ(Texts, C.Resources);
    EXPECT_EQ(R.Links, C.Links);
}

INSTANTIATE_TEST_SUITE_P(
    Markup, Extraction,
    ::testing::Values(
        // Attachment numbers, content ids and relative names, in any quoting.
        TCase{"<img src=\"attach://3\"><IMG SRC='cid:a@b'><img alt=x src=pics/a%20b.png>",
              "<img src=\"res:0\"><IMG SRC=\"res:1\"><img alt=x src=\"res:2\">",
              {"attach://3", "cid:a@b", "pics/a%20b.png"}, {}},
        // Character references are decoded; data sources and empty ones stay.
        TCase{"<img src=\"a.png?x=1&amp;y=&#50;\"><img src=\"data:image/png;base64,AA\"><img src=\"\">",
              "<img src=\"res:0\"><img src=\"data:image/png;base64,AA\"><img src=\"\">", {"a.png?x=1&y=2"}, {}},
        // Backgrounds of any element.
        TCase{"<td background=bg.gif>x</td>", "<td background=\"res:0\">x</td>", {"bg.gif"}, {}},
        // Links keep their text as written; a place in the document stays.
        TCase{"<a href=\"file:///tmp/a b.txt\">f</a><a href='#top'>t</a><area href=\" \">",
              "<a href=\"link:0\">f</a><a href='#top'>t</a><area href=\"link:1\">", {}, {"file:///tmp/a b.txt", " "}},
        // Links that would run something go, their text stays.
        TCase{"<a href=\" JaVaScRiPt:x\" title=t>j</a><area href=data:text/html,x><a href=\"https://h/\">h</a>",
              "<a  title=t>j</a><area ><a href=\"link:0\">h</a>", {}, {"https://h/"}},
        // Refresh meta elements go: the engine refuses the page they open,
        // but trying it could cut short the next document's load.
        TCase{"<meta HTTP-EQUIV=\" Refresh\" content=\"0;url=http://h/\"><meta http-equiv=content-type content=x>t",
              "<meta http-equiv=content-type content=x>t", {}, {}},
        // Link elements: all addresses are taken, only style sheets are loaded.
        TCase{"<link rel=\"preconnect\" href=\"http://127.0.0.1:9/\"><link href=s.css rel=StyleSheet>",
              "<link rel=\"preconnect\" href=\"res:0\"><link href=\"res:1\" rel=StyleSheet>",
              {"http://127.0.0.1:9/", "s.css"}, {}},
        // Comments, scripts, styles and titles are text, not markup.
        TCase{"<!-- <img src=a> --><script>var s='<img src=b>';</script><style>a{}</style><title><img src=c></title>"
              "<img src=d>",
              "<!-- <img src=a> --><script>var s='<img src=b>';</script><style>a{}</style><title><img src=c></title>"
              "<img src=\"res:0\">",
              {"d"}, {}},
        // Text that only looks like a tag, and a tag cut off at the end.
        TCase{"a < b <3 <img src=\"x", "a < b <3 <img src=\"res:0\"", {"x"}, {}}));

TEST(HtmlReferences, KindsFollowTheElement)
{
    const THtmlReferences R =
        Extract(QStringLiteral("<img src=i><link rel=stylesheet href=s><link rel=icon href=n><input type=image src=b>"));
    ASSERT_EQ(R.Resources.size(), 4);
    EXPECT_EQ(R.Resources[0].Kind, THtmlReferenceKind::Image);
    EXPECT_EQ(R.Resources[1].Kind, THtmlReferenceKind::StyleSheet);
    EXPECT_EQ(R.Resources[2].Kind, THtmlReferenceKind::Inert);
    EXPECT_EQ(R.Resources[3].Kind, THtmlReferenceKind::Image);
}
