/*
 * Feeds small XML texts from memory to the parser and checks the tree it builds, mostly by writing
 * the tree back as text and comparing strings. Parse turns bytes into a tree and Dump turns a tree
 * into a single line, so a table row needs just an input and an expected text. The other tests
 * look at nodes directly, because they check things the written form would not show, such as late
 * decoding, the noted encoding and what happens to children already in a node.
 */
#include "Common/TxmlParser.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The buffer dies on return while the tree lives on, so nodes must hold their own text even when a
// value is decoded later.
std::unique_ptr<TxmlNode> Parse(const QByteArray& Text)
{
    QBuffer buffer;
    buffer.setData(Text);
    buffer.open(QIODevice::ReadOnly);
    return LoadXMLStream(&buffer);
}

// The tree in the writer's form without declaration and comment line, and
// without closing open elements, lines separated by "|".
std::string Dump(const TxmlNode& Root)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Root.SaveToStream(&out, QString(), {});
    return QString::fromUtf8(out.data()).replace(QLatin1String("\r\n"), QLatin1String("|")).toStdString();
}

} // namespace

TEST(TxmlParser, ReadsTolerantly)
{
    struct Case {
        const char* Name;
        QByteArray Input;
        std::string Tree;
    };
    // In the row with line breaks each CR and LF becomes a blank of its own, so two blanks follow
    // l1 but just one follows l2.
    const Case cases[] = {
        {"empty element closes and siblings follow", "<a x=\"1\"/><b/>", "  <a x=\"1\" />|  <b />|"},
        {"end tag closes the element", "<a><b>t</b></a>", "  <a>|    <b>t</b>|  </a>|"},
        {"unclosed elements stay open", "<a><b>", "  <a>|    <b >|"},
        {"unquoted values end at blank or slash", "<a x=1 y=2/>", "  <a x=\"1\" y=\"2\" />|"},
        {"attribute without value is dropped", "<a flag x=\"1\" other/>", "  <a x=\"1\" />|"},
        {"single quotes stay in the value", "<a x='1'/>", "  <a x=\"'1'\" />|"},
        {"line breaks in quoted values become blanks", "<a x=\"l1\r\nl2\nl3\"/>", "  <a x=\"l1  l2 l3\" />|"},
        {"text after the last child replaces earlier text", "<a>lead<b/>\r\n</a>", "  <a>|    <b />|  </a>|"},
        {"a > in text keeps only the last piece", "<a>x>y</a>", "  <a>y</a>|"},
        {"stray end tag goes back to the top level", "<a><b></c><d/>", "  <a>|    <b >|  <d />|"},
        {"empty comment does not end the reading", "<a/><!----><b/>", "  <a />|  <b />|"},
        {"blank text between tags is skipped", "<a>   <b/>   </a>", "  <a>|    <b />|  </a>|"},
        {"cdata is skipped like other <! constructs", "<a><![CDATA[1>2]]></a><b/>", "  <a>&gt;</a>|  <b />|"},
        {"end tag names ignore letter case", "<Item>x</ITEM><b/>", "  <Item>x</Item>|  <b />|"},
        {"a < at the very end stops reading", "<a/><", "  <a />|  < >|"},
        {"an end tag without a name stops reading", "<a></><b/>", "  <a >|"},
    };
    // EXPECT lets the loop go on after a failing row, and the streamed name tells which row it
    // was.
    for (const Case& c : cases) EXPECT_EQ(Dump(*Parse(c.Input)), c.Tree) << c.Name;
}

TEST(TxmlParser, DeclarationAndCommentLine)
{
    QBuffer buffer;
    buffer.setData("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                   "<!-- created by Vantreck XML package -->\r\n"
                   "<a>\xc3\xa9</a>");
    buffer.open(QIODevice::ReadOnly);
    TxmlParser parser;
    // The test owns the root it takes here. It is fetched before loading, so the load has to fill
    // this same node.
    std::unique_ptr<TxmlNode> root(parser.Root());
    parser.LoadFromStream(&buffer);

    EXPECT_EQ(root->Name(), QStringLiteral("Root"));
    // Two children means that the declaration makes no node.
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->GetNodes(0)->NodeType(), xnComment);
    EXPECT_EQ(root->GetNodes(0)->GetValue(), QStringLiteral("created by Vantreck XML package"));
    EXPECT_FALSE(root->GetNodes(1)->ValueExists(QStringLiteral("version")));
    // The declared encoding is noted but bytes are read as UTF-8.
    EXPECT_EQ(parser.Encoding(), QByteArray("ISO-8859-1"));
    // The two bytes form one character in UTF-8; read as ISO-8859-1 they would give two.
    EXPECT_EQ(root->GetNodes(1)->GetValue(), QString::fromUtf8("\xc3\xa9"));
}

TEST(TxmlParser, ValuesAreDecodedOnFirstUse)
{
    auto root = Parse("<a x=\"  1 &lt; 2 \">  Tom &amp; Jerry \r\n </a><b>\r\n  \r\n</b>");
    TxmlNode* a = root->GetNodes(0);
    // Must come before GetValue, which decodes the node and so changes the answer.
    EXPECT_FALSE(a->Prepared());
    EXPECT_EQ(a->GetValue(), QStringLiteral("Tom & Jerry"));
    EXPECT_TRUE(a->Prepared());
    EXPECT_EQ(a->GetValues(QStringLiteral("X")), QStringLiteral("1 < 2"));
    EXPECT_EQ(root->GetNodes(1)->GetValue(), QString());
}

TEST(TxmlParser, RepeatedAttributesAreAllKept)
{
    auto root = Parse("<a k=\"1\" K=\"2\"/>");
    TxmlNode* a = root->GetNodes(0);
    // Lookup ignores case, yet k and K stay separate entries and the first one wins.
    ASSERT_EQ(a->Attr()->Count(), 2);
    EXPECT_EQ(a->GetValues(QStringLiteral("k")), QStringLiteral("1"));
}

TEST(TxmlParser, ReadingAgainReplacesTheChildren)
{
    TxmlNode root(QStringLiteral("Root"));
    root.Add(QStringLiteral("old"));
    TxmlParser parser(&root);
    parser.LoadFromBytes("<new/>");
    ASSERT_EQ(root.Count(), 1);
    EXPECT_EQ(root.GetNodes(0)->Name(), QStringLiteral("new"));
}

TEST(TxmlParser, MissingFileGivesEmptyRoot)
{
    QTemporaryDir dir;
    auto root = LoadXMLFile(dir.filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(root->Name(), QStringLiteral("Root"));
    EXPECT_EQ(root->Count(), 0);

    // LoadFromFile of a missing file leaves the node as it was.
    TxmlNode node(QStringLiteral("Root"));
    node.Add(QStringLiteral("kept"));
    node.LoadFromFile(dir.filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(node.Count(), 1);
}
