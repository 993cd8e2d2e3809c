/*
 * Checks the interface wrappers that give a view of TxmlNode trees. A test builds or parses a
 * tree, wraps its root and reaches the other nodes through that wrapper, while GetTXMLNode leads
 * back from a wrapper to the node itself. Changes made through one wrapper show in the tree and in
 * other wrappers of the same node. The tests own the trees and declare each one before its
 * wrappers, so the wrappers go first.
 */
#include "Common/IXMLNode.h"
#include "Common/TxmlParser.h"

#include <gtest/gtest.h>

namespace {

// Parses into a root made beforehand, so the top elements of the text become children of "Root"
// and there may be several, as in "<a/><b/><c/>". The caller owns the result.
std::unique_ptr<TxmlNode> Tree(const QByteArray& Text)
{
    auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser(root.get()).LoadFromBytes(Text);
    return root;
}

} // namespace

TEST(IXMLNode, BooleansAsTrueAndFalse)
{
    TxmlNode node(QStringLiteral("n"));
    auto n = TXMLNodeWrap::Wrap(&node);
    n->SetValueBool(QStringLiteral("b"), true);
    EXPECT_EQ(n->GetValues(QStringLiteral("b")), QStringLiteral("True"));
    EXPECT_TRUE(n->GetValueBool(QStringLiteral("b")));
    n->SetValueBool(QStringLiteral("b"), false);
    EXPECT_EQ(n->GetValues(QStringLiteral("b")), QStringLiteral("False"));
    EXPECT_FALSE(n->GetValueBool(QStringLiteral("b")));
    // Reading is wider than writing: "1" counts as true, and so does "true" whatever its case.
    for (const char* text : {"1", "true", "TRUE"}) {
        n->SetValues(QStringLiteral("b"), QLatin1String(text));
        EXPECT_TRUE(n->GetValueBool(QStringLiteral("b"))) << text;
    }
    // Other text reads as false, even a non-zero number such as 2.
    for (const char* text : {"yes", "2", "", "0"}) {
        n->SetValues(QStringLiteral("b"), QLatin1String(text));
        EXPECT_FALSE(n->GetValueBool(QStringLiteral("b"))) << text;
    }
}

TEST(IXMLNode, WrappersAreViewsOfOneNode)
{
    auto tree = Tree("<a><b/></a>");
    auto root = TXMLNodeWrap::Wrap(tree.get());
    auto a1 = root->GetNode(0);
    auto a2 = root->GetNode(0);
    // Each GetNode call makes a new wrapper, so whether two wrappers mean the same node has to be
    // asked through GetTXMLNode.
    EXPECT_NE(a1.get(), a2.get());
    a1->SetValues(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(a2->GetValues(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(GetTXMLNode(a1), GetTXMLNode(a2));
    EXPECT_EQ(root->GetNode(5), nullptr);
    EXPECT_EQ(GetTXMLNode(nullptr), nullptr);
    EXPECT_EQ(a1->GetParent()->GetName(), QStringLiteral("Root"));
    EXPECT_EQ(root->GetParent(), nullptr);
    // Releasing every wrapper leaves the tree alone.
    a1.reset();
    a2.reset();
    EXPECT_EQ(tree->GetNodes(0)->GetValues(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(IXMLNode, FindNodeByAttrCreatesOnce)
{
    TxmlNode tree(QStringLiteral("Root"));
    auto root = TXMLNodeWrap::Wrap(&tree);
    // Without the last argument a miss gives null and adds no node.
    EXPECT_EQ(root->FindNodeByAttr(QStringLiteral("col"), QStringLiteral("name"), QStringLiteral("Size")), nullptr);
    auto made = root->FindNodeByAttr(QStringLiteral("col"), QStringLiteral("name"), QStringLiteral("Size"), true);
    ASSERT_NE(made, nullptr);
    // The attribute value is matched without regard to case, so "size" finds the node made for
    // "Size" and no second one appears.
    auto again = root->FindNodeByAttr(QStringLiteral("col"), QStringLiteral("name"), QStringLiteral("size"), true);
    EXPECT_EQ(GetTXMLNode(again), GetTXMLNode(made));
    EXPECT_EQ(root->Count(), 1);
    EXPECT_EQ(made->GetValues(QStringLiteral("name")), QStringLiteral("Size"));
    try {
        root->FindNodeByAttr(QStringLiteral("a\\col"), QStringLiteral("name"), QStringLiteral("x"), true);
        FAIL() << "a path cannot be created";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("not implemented"));
    }
}

TEST(IXMLNode, NodeListCountIsFixedButEnumerationIsLive)
{
    auto tree = Tree("<list><Item>1</Item><other/><item>2</item></list>");
    auto list = TXMLNodeWrap::Wrap(tree->GetNodes(0));
    auto items = list->List(QStringLiteral("ITEM"));
    EXPECT_EQ(items->Count(), 2);
    EXPECT_FALSE(items->IsEmpty());
    list->Add(QStringLiteral("item"))->SetValue(QStringLiteral("3"));
    // Count stays at the 2 matches found before the third item was added, while the loop below
    // walks the current children and yields 3. A loop may therefore give more items than Count
    // promised.
    EXPECT_EQ(items->Count(), 2);
    QStringList seen;
    for (const auto& item : *items) seen << item->GetValue();
    EXPECT_EQ(seen, QStringList({"1", "2", "3"}));
    EXPECT_EQ(items->GetNode(1)->GetValue(), QStringLiteral("2"));
    // Access by index keeps to the old count: index 2 is null although the loop has just yielded a
    // third item.
    EXPECT_EQ(items->GetNode(2), nullptr);
    EXPECT_TRUE(list->List(QStringLiteral("none"))->IsEmpty());
}

TEST(IXMLNode, AttributeList)
{
    auto tree = Tree("<a one=\" 1 &amp; 2 \"/>");
    auto a = TXMLNodeWrap::Wrap(tree->GetNodes(0));
    auto attr = a->GetAttr();
    // Unlike GetNode, repeated calls return the same object.
    EXPECT_EQ(attr, a->GetAttr());
    EXPECT_EQ(attr->GetItem(0), QStringLiteral("one= 1 &amp; 2 ")); // as stored until decoded
    EXPECT_EQ(attr->GetValue(QStringLiteral("one")), QStringLiteral("1 & 2"));
    // SetText adds to the attributes already there, one per line, and splits at the first equals
    // sign, so "two=b=c" gives the value "b=c".
    attr->SetText(QStringLiteral("two=b=c\r\nthree=\"q\""));
    EXPECT_EQ(attr->Count(), 3);
    EXPECT_EQ(attr->GetName(1), QStringLiteral("two"));
    EXPECT_EQ(attr->GetValue(QStringLiteral("two")), QStringLiteral("b=c"));
    // Quotes and ampersands are encoded again on output, and the outer blanks that GetItem showed
    // are gone.
    EXPECT_EQ(attr->GetText(), QStringLiteral("one=\"1 &amp; 2\" two=\"b=c\" three=\"&quot;q&quot;\""));
    attr->Clear();
    EXPECT_TRUE(attr->IsEmpty());
}

TEST(IXMLNode, StructureThroughTheInterface)
{
    auto tree = Tree("<a/><b/><c/>");
    auto root = TXMLNodeWrap::Wrap(tree.get());
    auto a = root->GetNode(0);
    auto c = root->GetNode(2);
    // Swap changes positions and not what the wrappers refer to: c still means the node named "c",
    // now at index 0.
    a->Swap(c);
    EXPECT_EQ(root->GetNode(0)->GetName(), QStringLiteral("c"));
    EXPECT_EQ(root->GetNode(2)->GetName(), QStringLiteral("a"));
    auto deep = root->FindNode(QStringLiteral("b\\x\\y"), true);
    EXPECT_EQ(deep->GetPath(), QStringLiteral("Root\\b\\x\\y"));
    EXPECT_EQ(root->FindNode(QStringLiteral("b\\none")), nullptr);
    // Moves y out of b, so that it survives the deletion of b below.
    deep->SetParent(c);
    EXPECT_EQ(GetTXMLNode(deep)->Parent(), tree->GetNodes(0));
    root->Delete(QStringLiteral("B"));
    EXPECT_EQ(root->Count(), 2);
    auto inserted = root->Insert(0);
    inserted->SetName(QStringLiteral("first"));
    EXPECT_TRUE(root->GetNode(0)->IsName(QStringLiteral("FIRST")));
    root->GetNode(0)->Remove();
    EXPECT_EQ(root->Count(), 2);

    TxmlNode other(QStringLiteral("Root"));
    auto copy = TXMLNodeWrap::Wrap(&other);
    copy->Assign(root);
    EXPECT_EQ(other.Count(), 2);
    // Assign copies deeper levels too: y arrives under c.
    EXPECT_EQ(other.GetNodes(0)->GetNodes(0)->Name(), QStringLiteral("y"));
}
