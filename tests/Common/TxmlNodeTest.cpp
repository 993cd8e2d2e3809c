/*
 * Checks the XML tree: its reader, its writer, the searches and structure changes, and the typed
 * values kept as text in attributes. Trees are built by hand or parsed from bytes, and what is
 * written is compared byte for byte with expected text or given to Qt's own XML reader. The reader
 * tolerates broken input, while the writer must give well-formed XML or refuse with an exception
 * before the first byte. The last test runs the tree operations on a very deep tree with a small
 * stack.
 */
#include "Common/Exceptions.h"
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A file that can't be opened gives an empty array, the same as an empty file. So the tests check
// that the expected text isn't empty before they compare, or two failures would pass as equal.
QByteArray ReadAll(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// The folder macro has to be a string literal, since it is joined to "/xml/" at compile time.
QString TestData(const char* Name)
{
    return QStringLiteral(WENDLORE_TEST_DATA "/xml/") + QLatin1String(Name);
}

QByteArray Written(const TxmlNode& Root)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Root.SaveToStream(&out);
    return out.data();
}

// Goes over the direct children in their order; an unnamed child gives an empty string, so it
// still shows in the list.
QStringList Names(const TxmlNode& Node)
{
    QStringList names;
    for (const TxmlNode* n : Node) names << n->Name();
    return names;
}

} // namespace

TEST(TxmlNode, WriterProducesTheFixedTextForm)
{
    TxmlNode root(QStringLiteral("Root"));
    TxmlNode* settings = root.Add(QStringLiteral("settings"));
    settings->SetValues(QStringLiteral("version"), QStringLiteral("2"));
    settings->SetValues(QStringLiteral("empty"), QString());
    settings->SetValues(QStringLiteral("quote"), QStringLiteral("say \"hi\""));
    settings->SetValues(QStringLiteral("apos"), QStringLiteral("it's"));
    settings->Add(QStringLiteral("item"))->SetValues(QStringLiteral("name"), QStringLiteral("a&b"));
    settings->Add(QStringLiteral("title"))->SetValue(QStringLiteral("Tom &amp; Jerry <3>"));
    // The literal is split after \x9f because the "e" that follows is a hex digit and would be
    // read as part of the escape.
    settings->Add(QStringLiteral("name"))->SetValue(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"));
    TxmlNode* mixed = settings->Add(QStringLiteral("mixed"));
    mixed->SetValue(QStringLiteral("lead"));
    mixed->Add(QStringLiteral("child"));
    settings->Add(QStringLiteral("withattrs"))->SetValues(QStringLiteral("k"), QStringLiteral("v"));
    settings->GetNodes(settings->Count() - 1)->Add(QStringLiteral("c"));
    TxmlNode* note = settings->Add();
    note->SetNodeType(xnComment);
    note->SetValue(QStringLiteral("  a note "));
    // With true the missing nodes on the path are made, here three nested ones.
    settings->GetNode(QStringLiteral("l1\\l2\\l3"), true);
    root.Add(QStringLiteral("second"));
    root.Add(); // unnamed and empty: not written

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xml"));
    root.SaveToFile(file);
    // The comparison is of bytes, so indentation, line ends and the order of attributes are all
    // part of the fixed form.
    const QByteArray expected = ReadAll(TestData("tree-written.xml"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ReadAll(file), expected);
}

TEST(TxmlNode, FileReadAndWrittenBackKeepsOneCommentLine)
{
    auto root = LoadXMLFile(TestData("readback-input.xml"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xml"));
    root->SaveToFile(file);
    const QByteArray expected = ReadAll(TestData("readback-expected.xml"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ReadAll(file), expected);

    // And once more: the written form is stable.
    auto again = LoadXMLFile(file);
    EXPECT_EQ(Written(*again), expected);
}

TEST(TxmlNode, WriterEdgeCases)
{
    TxmlNode root(QStringLiteral("Root"));
    // The root is a holder for the elements and isn't written itself; without children just the
    // two head lines come out.
    EXPECT_EQ(Written(root), QByteArray("<?xml version=\"1.0\"?>\r\n<!-- created by Vantreck XML package -->\r\n"));

    TxmlNode* a = root.Add(QStringLiteral("a"));
    a->SetValues(QStringLiteral("k"), QString());
    a->Add(QStringLiteral("b"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Options given here replace the defaults, so the comment line of the default head is gone as
    // well.
    root.SaveToStream(&out, QStringLiteral("UTF-8"), wxoWriteXMLHeader | wxoWriteEmptyAttributes);
    // Open nodes without wxoCloseInvalidTags: no end line, " >" for the leaf.
    EXPECT_EQ(out.data(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n  <a k=\"\" >\r\n    <b >\r\n"));

    QStringList lines;
    // The level of 1 gives the node four blanks and its child eight, four for each level, where
    // the stream form above uses two.
    a->SaveToStrings(lines, 1, DefaultWriteXMLOptions);
    EXPECT_EQ(lines, QStringList({"    <a k=\"\" >", "        <b />", "    </a>"}));
}

namespace {

// Whether an XML reader (not ours) takes the writer's text: its elements
// stand side by side, so they are read inside one more element, put after
// the declaration line.
bool XMLReaderTakes(const QByteArray& Text)
{
    // The declaration has to be the very first thing in a document, so the wrapping element opens
    // behind its line. With <?xml version="1.0"?> and a CR LF the line feed is at 22 and Body is
    // 23; without a declaration Body is 0.
    const qsizetype Body = Text.startsWith("<?xml") ? Text.indexOf('\n') + 1 : 0;
    QXmlStreamReader Reader(Text.left(Body) + "<w>" + Text.mid(Body) + "</w>");
    while (!Reader.atEnd()) Reader.readNext();
    // atEnd also becomes true at an error, so the loop stops there and the error is still set.
    return !Reader.hasError();
}

} // namespace

// What the writer writes is XML any reader takes, whatever the tree holds:
// what text, values and comments can't hold is left out of them, and a
// tree with a name XML can't have (none of the program's own; read from
// a file made by hand) is refused, nothing written.
TEST(TxmlNode, WriterNeverWritesWhatXMLReadersRefuse)
{
    // Each case fills a fresh root. The cases with a null Line are those with a name or a repeated
    // value name that can't be left out without changing the tree; characters in texts, values and
    // comments can be dropped, so those cases give a line.
    const struct {
        const char* Why;
        std::function<void(TxmlNode&)> Make;
        const char* Line; // the line written, or null when the tree is refused
    } Cases[] = {
        {"a control character in an element name", [](TxmlNode& R) { R.Add(QStringLiteral("Desk\u0001top")); }, nullptr},
        {"an element name that starts with a digit", [](TxmlNode& R) { R.Add(QStringLiteral("1st")); }, nullptr},
        {"a blank in a value's name",
         [](TxmlNode& R) { R.Add(QStringLiteral("a"))->SetValues(QStringLiteral("x y"), QStringLiteral("1")); }, nullptr},
        {"a value of an element without a name",
         [](TxmlNode& R) { R.Add()->SetValues(QStringLiteral("k"), QStringLiteral("v")); }, nullptr},
        {"a value twice, read from a file", [](TxmlNode& R) { TxmlParser(&R).LoadFromBytes("<a k=\"1\" k=\"2\"/>"); }, nullptr},
        {"an element name read from bytes that are no text",
         [](TxmlNode& R) { TxmlParser(&R).LoadFromBytes("<a\x01\x02>x</a\x01\x02>"); }, nullptr},
        {"controls in a text and a value",
         [](TxmlNode& R) {
             TxmlNode* A = R.Add(QStringLiteral("a"));
             // U+0001 and U+FFFE are outside XML's character range even as references, so escaping
             // them wouldn't help and just "xy" remains.
             A->SetValue(QStringLiteral("x\u0001y\uFFFE"));
             A->SetValues(QStringLiteral("v"), QStringLiteral("p\u001Fq"));
         },
         "  <a v=\"pq\">xy</a>"},
        {"a comment with two hyphens, ending in one",
         [](TxmlNode& R) {
             TxmlNode* C = R.Add();
             C->SetNodeType(xnComment);
             // XML allows neither two hyphens in a row in a comment nor one at its end. A blank
             // goes in after each hyphen that another hyphen or the end follows, so "a--b---"
             // becomes "a- -b- - - ".
             C->SetValue(QStringLiteral("a--b---"));
         },
         "  <!--a- -b- - - -->"},
        {"a comment with a control, read from a file",
         [](TxmlNode& R) { TxmlParser(&R).LoadFromBytes("<!-- a\x01" "b --><a/>"); }, "  <!--ab-->"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        TxmlNode Root(QStringLiteral("Root"));
        C.Make(Root);
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        if (!C.Line) {
            EXPECT_THROW(Root.SaveToStream(&Out), EInOutError);
            // The output must still be empty after the exception, so the names have to be checked
            // before anything reaches the stream.
            EXPECT_TRUE(Out.data().isEmpty());
            continue;
        }
        ASSERT_NO_THROW(Root.SaveToStream(&Out));
        // The line end is part of the search, so extra text behind the expected line would be
        // noticed.
        EXPECT_TRUE(Out.data().contains(QByteArray(C.Line) + "\r\n")) << Out.data().toStdString();
        EXPECT_TRUE(XMLReaderTakes(Out.data())) << Out.data().toStdString();
    }

    // Whatever the tolerant reader makes of broken files is written
    // readable, or not at all: files pieced together at random from what
    // tags, values, comments and text are made of, and from what XML
    // can't hold.
    static const char* const Pieces[] = {"<a", "<B1", "<x:y", "<1", "</a>", "</B1>", ">", "/>", " k=\"v\"", " k=", "\"",
                                         " K='w'", "=", "<!--", "--", "-->", "<?x?>", "<!DOCTYPE d>", "text", "&amp;",
                                         "&#1;", "&", " ", "\r\n", "\x01", "\x7F", "\xC3\xA9", "\xFF", "\xEF\xBF\xBE"};
    // The fixed seed gives the same 500 inputs in each run, so a failure can be repeated.
    QRandomGenerator Random(11);
    for (int i = 0; i < 500; ++i) {
        QByteArray Bytes;
        // The upper bound of bounded isn't included: 1 to 59 pieces are joined.
        for (int k = int(Random.bounded(1, 60)); k > 0; --k) Bytes += Pieces[Random.bounded(int(std::size(Pieces)))];
        TxmlNode Root(QStringLiteral("Root"));
        TxmlParser(&Root).LoadFromBytes(Bytes);
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        try {
            Root.SaveToStream(&Out);
        } catch (const EInOutError&) {
            // A refusal is a valid result for broken input, but a half-written file is not.
            EXPECT_TRUE(Out.data().isEmpty());
            continue;
        }
        // The input is shown percent-encoded, as it can hold control bytes and bytes that are no
        // valid UTF-8.
        EXPECT_TRUE(XMLReaderTakes(Out.data())) << Bytes.toPercentEncoding().toStdString() << "\n" << Out.data().toStdString();
    }
}

TEST(TxmlNode, SaveToFileFailureRaises)
{
    TxmlNode root(QStringLiteral("Root"));
    // The folder doesn't exist and isn't made on the way; the failure has to come as an exception.
    EXPECT_THROW(root.SaveToFile(QStringLiteral("/nonexistent-folder/x/out.xml")), EFCreateError);
}

TEST(TxmlNode, EscapeAndUnescape)
{
    // The apostrophe stays as it is, since the writer puts values in double quotes.
    EXPECT_EQ(XMLEscape(QStringLiteral("a&b<c>d\"e'f")), QStringLiteral("a&amp;b&lt;c&gt;d&quot;e'f"));
    // A null character ends the text: what follows it is dropped, not just the character.
    EXPECT_EQ(XMLEscape(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), QStringLiteral("ab"));
    // What XML 1.0 can't hold is left out; a surrogate pair stays.
    EXPECT_EQ(XMLEscape(QStringLiteral("a\u0001b\u001F\tc\r\n\uFFFE\uFFFFd") + QChar(0xDC00) + QChar(0xD800)
                        + QStringLiteral("e\U0001F6A2")),
              QStringLiteral("ab\tc\r\nde\U0001F6A2"));

    struct Case { const char* In; const char* Out; };
    // Hex numbers may start with x, X, $ or 0x, and a number at the end of the text needs no
    // semicolon. Names count by exact case, and what isn't known, &apos; and &#200; among them,
    // stays as written and is no error.
    const Case cases[] = {
        {"&amp;&lt;&gt;&quot;&nbsp;", "&<>\" "},
        {"&#65;&#x41;&#X41;&#$41;&#0x41;", "AAAAA"},
        {"&#65", "A"},
        {"&#200;", "&#200;"},
        {"&AMP; &apos; &bogus;", "&AMP; &apos; &bogus;"},
        {"ends with &", "ends with &"},
        {"&&amp;", "&&amp;"},
        {"no entities", "no entities"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XMLUnescape(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
        // The overload for bytes has to give the same results as the one for strings.
        EXPECT_EQ(XMLUnescape(QByteArray(c.In)), QByteArray(c.Out)) << c.In;
    }
    EXPECT_EQ(StripAmpersands(QStringLiteral("&File &Open")), QStringLiteral("File Open"));
}

TEST(TxmlNode, StructureOperations)
{
    TxmlNode root(QStringLiteral("Root"));
    TxmlNode* a = root.Add(QStringLiteral("a"));
    TxmlNode* b = root.Add(QStringLiteral("b"));
    TxmlNode* a2 = root.Add(QStringLiteral("A"));
    EXPECT_FALSE(a->Valid());
    EXPECT_TRUE(root.Add()->Valid());
    EXPECT_EQ(a2->Index(), 2);
    // With true just the siblings of the same name are counted, ignoring case: "a" is 0 and "A" is
    // 1, with "b" skipped.
    EXPECT_EQ(a2->Index(true), 1);
    EXPECT_EQ(root.Index(), -1);
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(a->GetPrevSibling(), nullptr);

    // The target is the place after the node has been taken out: a, b, A and the unnamed one
    // become b, A, a and the unnamed one.
    root.Move(0, 2);
    EXPECT_EQ(Names(root), QStringList({"b", "A", "a", ""}));
    a->SetParent(b);
    EXPECT_EQ(a->Parent(), b);
    EXPECT_EQ(a->GetPath(), QStringLiteral("Root\\b\\a"));
    // b is the parent of a by now; putting it below a would make a ring with no way to the root.
    EXPECT_THROW(a->Add(b), EInvalidParam);
    root.Delete(QStringLiteral("a")); // finds "A"
    EXPECT_EQ(Names(root), QStringList({"b", ""}));
    root.Delete(99); // past the end: nothing
    b->Remove();
    // b took its child a along, so just the unnamed node is left.
    EXPECT_EQ(root.Count(), 1);
    // One call makes the node and the other finds it, ignoring case, so the order in which the
    // arguments are evaluated doesn't matter.
    EXPECT_EQ(root.OpenNode(QStringLiteral("x")), root.OpenNode(QStringLiteral("X")));
    root.Remove(); // a root is freed by its owner
    EXPECT_EQ(root.Count(), 2);
}

TEST(TxmlNode, GetNodeFollowsPaths)
{
    TxmlNode root(QStringLiteral("Root"));
    EXPECT_EQ(root.GetNode(QStringLiteral("one\\two")), nullptr);
    TxmlNode* two = root.GetNode(QStringLiteral("one\\two"), true);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->Valid());
    EXPECT_EQ(two->GetPath(), QStringLiteral("Root\\one\\two"));
    // Leading, doubled and trailing separators are skipped, and case is ignored.
    EXPECT_EQ(root.GetNode(QStringLiteral("\\ONE\\\\two\\")), two);
    // An empty path gives null here, but FindNode at the end of this test gives the node itself.
    EXPECT_EQ(root.GetNode(QString()), nullptr);
    EXPECT_EQ(root.FindNode(QStringLiteral("one\\two")), two);
    // Without fnRecursive a plain name is looked for among the direct children; "two" is one level
    // further down.
    EXPECT_EQ(root.FindNode(QStringLiteral("two")), nullptr);
    EXPECT_EQ(root.FindNode(QStringLiteral("two"), fnRecursive), two);
    EXPECT_EQ(root.FindNode(QString()), &root);
}

TEST(TxmlNode, SearchesByAttributes)
{
    auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser parser(root.get());
    parser.LoadFromBytes("<menu><item Name=\"&amp;File\" id=\"1\"/><item Name=\"Edit\" id=\"2\"><sub Name=\"Deep\"/></item>"
                         "<other Name=\"File\"/></menu>");
    TxmlNode* menu = root->GetNodes(0);
    TxmlNode* file = menu->GetNodes(0);
    TxmlNode* edit = menu->GetNodes(1);

    // This search ignores case and the "&" of a menu caption, so "file" finds "&File".
    EXPECT_EQ(menu->FindNodeByAttr(QStringLiteral("ITEM"), QStringLiteral("name"), QStringLiteral("file")), file);
    // An empty element name stands for elements of any name.
    EXPECT_EQ(menu->FindNodeByAttr(QString(), QStringLiteral("Name"), QStringLiteral("edit")), edit);
    // The first line is the value of the named attribute; the lines after it are further
    // name=value conditions that must hold too, so id=1 in the next check finds nothing.
    EXPECT_EQ(menu->FindNodeByAttr2(QStringLiteral("item"), QStringLiteral("Name"), QStringLiteral("Edit\nid=2")), edit);
    EXPECT_EQ(menu->FindNodeByAttr2(QStringLiteral("item"), QStringLiteral("Name"), QStringLiteral("Edit\nid=1")), nullptr);
    EXPECT_EQ(menu->FindNode(QStringLiteral("item"), QStringLiteral("id=2")), edit);
    EXPECT_EQ(root->FindNodeByAttrRecursive(QStringLiteral("sub"), QStringLiteral("Name"), QStringLiteral("deep")),
              edit->GetNodes(0));
    // Exact value ignoring case; a missing attribute equals an empty value.
    EXPECT_EQ(root->GetNodeAttr(QStringLiteral("menu\\item"), QStringLiteral("Name"), QStringLiteral("EDIT")), edit);
    // GetNodeAttr doesn't skip the "&" as FindNodeByAttr does, so "File" is not "&File".
    EXPECT_EQ(root->GetNodeAttr(QStringLiteral("menu\\item"), QStringLiteral("Name"), QStringLiteral("File")), nullptr);
    EXPECT_EQ(root->GetNodeAttr(QStringLiteral("menu\\other"), QStringLiteral("none"), QString()), menu->GetNodes(2));

    // Search by example: a child matches when it has the probe's name and the probe's values,
    // again ignoring case and "&". A list of names as second argument limits the comparison to
    // those values.
    TxmlNode probe(QStringLiteral("ITEM"));
    probe.SetValues(QStringLiteral("id"), QStringLiteral("2"));
    probe.SetValues(QStringLiteral("name"), QStringLiteral("Ed&it"));
    EXPECT_EQ(menu->FindNode(&probe, QString()), edit);
    EXPECT_EQ(menu->FindNode(&probe, QStringLiteral("id")), edit);
    probe.SetValues(QStringLiteral("extra"), QStringLiteral("x"));
    // The probe's extra value is missing in the tree, so the match fails; comparing by id alone
    // would still succeed.
    EXPECT_EQ(menu->FindNode(&probe, QString()), nullptr);

    EXPECT_EQ(menu->List(QStringLiteral("ITEM"))->Count(), 2);
    EXPECT_EQ(root->List(QStringLiteral("sub"), true)->Count(), 1);
    // index carries the place of the search from call to call. It starts at -1, becomes 0 for the
    // first item and 1 for the second; the third call meets only "other" and gives null.
    int index = -1;
    EXPECT_EQ(menu->FindNode(QStringLiteral("item"), index), file);
    EXPECT_EQ(menu->FindNode(QStringLiteral("item"), index), edit);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(menu->FindNode(QStringLiteral("item"), index), nullptr);
}

TEST(TxmlNode, TypedValues)
{
    TxmlNode n(QStringLiteral("n"));
    struct BoolCase { const char* Text; bool Value; };
    // A number is true unless it is 0, and of the words "true" counts in any case; "yes" and an
    // empty text are false.
    for (const BoolCase& c : {BoolCase{"1", true}, BoolCase{"-3", true}, BoolCase{"0", false}, BoolCase{"TRUE", true},
                              BoolCase{"yes", false}, BoolCase{"", false}}) {
        n.SetValues(QStringLiteral("b"), QString::fromUtf8(c.Text));
        EXPECT_EQ(n.GetValueBool(QStringLiteral("b")), c.Value) << c.Text;
    }
    n.SetValueBool(QStringLiteral("b"), true);
    EXPECT_EQ(n.GetValues(QStringLiteral("b")), QStringLiteral("1"));

    n.SetValueInt(QStringLiteral("i"), -42);
    EXPECT_EQ(n.GetValues(QStringLiteral("i")), QStringLiteral("-42"));
    EXPECT_EQ(n.GetValueInt(QStringLiteral("i")), -42);
    n.SetValues(QStringLiteral("i"), QStringLiteral("12x"));
    // Text that isn't a number as a whole gives 0; the leading 12 isn't used.
    EXPECT_EQ(n.GetValueInt(QStringLiteral("i")), 0);
    EXPECT_EQ(n.GetValueInt(QStringLiteral("absent")), 0);

    // Each name stands for one bit, and both separators may be mixed. The empty name between the
    // two semicolons takes no bit, so third is bit 2 and has the value 4.
    const QString names = QStringLiteral("first,second;;third");
    EXPECT_EQ(n.GetEnumValue(QStringLiteral("absent"), names, 4), 4u);
    n.SetValues(QStringLiteral("e"), QStringLiteral("[Second, first]"));
    // second is 2 and first is 1, together 3; brackets, blanks, case and order make no difference.
    EXPECT_EQ(n.GetEnumValue(QStringLiteral("e"), names, 4), 3u);
    n.SetValues(QStringLiteral("e"), QStringLiteral("(nothing)"));
    // The default is for an absent value. One that is there but names nothing known gives the
    // empty set, 0.
    EXPECT_EQ(n.GetEnumValue(QStringLiteral("e"), names, 4), 0u);
    // 5 is 1 + 4, so first and third are written, in the order of the name list.
    n.SetEnumValue(QStringLiteral("e"), names, 5);
    EXPECT_EQ(n.GetValues(QStringLiteral("e")), QStringLiteral("[first,third]"));
    n.SetEnumValue(QStringLiteral("e"), names, 0);
    EXPECT_EQ(n.GetValues(QStringLiteral("e")), QStringLiteral("[]"));

    // An ordinal value is the place of a single name, counted from 0, so "desc" is 1 and not a
    // bit.
    n.SetOrdValue(QStringLiteral("o"), QStringLiteral("asc,desc"), 1);
    EXPECT_EQ(n.GetValues(QStringLiteral("o")), QStringLiteral("desc"));
    EXPECT_EQ(n.GetOrdValue(QStringLiteral("o"), QStringLiteral("ASC,DESC"), 7), 1);
    EXPECT_EQ(n.GetOrdValue(QStringLiteral("absent"), QStringLiteral("asc,desc"), 7), 7);
}

TEST(TxmlNode, DateValues)
{
    TxmlNode n(QStringLiteral("n"));
    // The whole part of a TDateTime is the day and the fraction the time, so floor gives today at
    // midnight.
    const TDateTime today = std::floor(DateTimeUtil::Now());
    EXPECT_EQ(n.GetValueDate(QStringLiteral("absent")), today);

    struct Case { TDateTime Value; const char* Text; };
    // The date is written as month, day and two digits of the year. A value without a time leaves
    // the time out, and a time without a day leaves the date out.
    const Case cases[] = {
        {DateTimeUtil::EncodeDate(2017, 6, 13) + DateTimeUtil::EncodeTime(6, 5, 4), "061317 06:05:04"},
        {DateTimeUtil::EncodeDate(1999, 12, 31), "123199"},
        {DateTimeUtil::EncodeTime(23, 59, 58), "23:59:58"},
    };
    for (const Case& c : cases) {
        n.SetValueDate(QStringLiteral("d"), c.Value);
        EXPECT_EQ(n.GetValues(QStringLiteral("d")), QLatin1String(c.Text));
        // The tolerance is in days: 1e-9 is less than a tenth of a millisecond, enough for
        // rounding in the fraction.
        EXPECT_NEAR(n.GetValueDate(QStringLiteral("d")), c.Value, 1e-9) << c.Text;
    }
    n.SetValues(QStringLiteral("d"), QStringLiteral("07:30"));
    EXPECT_NEAR(n.GetValueDate(QStringLiteral("d")), DateTimeUtil::EncodeTime(7, 30, 0), 1e-9);
    // Month 13 and day 32 make no date, so today is given as for an absent value. A bad time, as
    // in the next case, gives 0 instead.
    n.SetValues(QStringLiteral("d"), QStringLiteral("133217"));
    EXPECT_EQ(n.GetValueDate(QStringLiteral("d")), today);
    n.SetValues(QStringLiteral("d"), QStringLiteral("25:00:00"));
    EXPECT_EQ(n.GetValueDate(QStringLiteral("d")), 0.0);
}

TEST(TxmlNode, ListsAndOutdent)
{
    TxmlNode n(QStringLiteral("list"));
    const QStringList five = {"a", "b", "c", "d", "e"};
    // A limit of 1 lets two items through, places 0 and 1, while a limit of 0 means no limit, as
    // the next call shows.
    n.WriteList(five, 1);
    EXPECT_EQ(Names(n), QStringList({"Item", "Item"}));
    // The items of the earlier call are replaced; were they kept, seven would be read back and not
    // five.
    n.WriteList(five, 0);
    QStringList back;
    n.ReadList(back);
    EXPECT_EQ(back, five);
    n.WriteList({" x &amp; y "}, 9);
    back.clear();
    n.ReadList(back);
    EXPECT_EQ(back, QStringList({"x & y"})); // stored in the form read from a file

    TxmlNode text(QStringLiteral("t"));
    text.GetValue(); // decoded: later text is kept as it stands
    text.SetValue(QStringLiteral("\r\n    line one\r\n      line two\n"));
    // The empty first line goes, the first line's indent of four blanks is taken off each line, so
    // six leave two, and the line ends become CR LF.
    EXPECT_EQ(text.OutDentValue(), QStringLiteral("line one\r\n  line two\r\n"));
}

TEST(TxmlNode, CopiesReadBackDecodedValues)
{
    // Values are decoded when first asked for, so a copy can be taken before or after that. Both
    // ways must give the same text, neither left encoded nor decoded twice.
    for (bool decodeFirst : {false, true}) {
        auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
        TxmlParser(root.get()).LoadFromBytes("<src k=\" a &amp; b \">  t &lt; u <c/></src>");
        TxmlNode* src = root->GetNodes(0);
        if (decodeFirst) src->GetValue();

        TxmlNode copy;
        copy.Assign(src);
        EXPECT_EQ(copy.Name(), QStringLiteral("src"));
        EXPECT_EQ(copy.GetValues(QStringLiteral("k")), QStringLiteral("a & b")) << decodeFirst;
        EXPECT_EQ(copy.Count(), 1);

        TxmlNode target(QStringLiteral("t"));
        target.CopyNode(src, true);
        target.CopyNode(src, true); // same name and "Name": merged into the first copy
        ASSERT_EQ(target.Count(), 1);
        EXPECT_EQ(target.GetNodes(0)->GetValues(QStringLiteral("k")), QStringLiteral("a & b"));
        // The child is merged too: a second <c/> would make this 2.
        EXPECT_EQ(target.GetNodes(0)->Count(), 1);
    }
}

TEST(TxmlNode, MergeMovesWhatIsNew)
{
    auto mine = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser(mine.get()).LoadFromBytes("<a id=\"1\"><x/></a>");
    auto other = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser(other.get()).LoadFromBytes("<a id=\"1\"><y/></a><a id=\"2\"/>");
    // Elements match by name and id. The one with id 1 is in both trees, so just its child y moves
    // over; the one with id 2 has no match and moves as a whole.
    mine->Merge(other.get(), QStringLiteral("id"));
    ASSERT_EQ(mine->Count(), 2);
    EXPECT_EQ(Names(*mine->GetNodes(0)), QStringList({"x", "y"}));
    EXPECT_EQ(mine->GetNodes(1)->GetValues(QStringLiteral("id")), QStringLiteral("2"));
    EXPECT_EQ(other->Count(), 1); // the matched "a" stays with its tree
}

// A search below a node looks at a node's children before it goes down into
// the first of them, and goes down in document order.
TEST(TxmlNode, RecursiveSearchesGoDownInDocumentOrder)
{
    auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser(root.get()).LoadFromBytes("<r><a><b><x id=\"1\"/></b></a><c><x id=\"2\"/></c><x id=\"3\"/></r>");
    TxmlNode* r = root->GetNodes(0);
    // The x with id 3 is a direct child of r, so it is found before the deeper ones that stand
    // earlier in the text.
    EXPECT_EQ(r->FindNode(QStringLiteral("x"), fnRecursive)->GetValues(QStringLiteral("id")), QStringLiteral("3"));
    EXPECT_EQ(r->GetNodes(0)->FindNode(QStringLiteral("x"), fnRecursive)->GetValues(QStringLiteral("id")), QStringLiteral("1"));
    EXPECT_EQ(r->FindNodeByAttrRecursive(QStringLiteral("x"), QStringLiteral("id"), QStringLiteral("2"))->Parent()->Name(),
              QStringLiteral("c"));
    QStringList Ids;
    const std::shared_ptr<IxmlNodeList> Found = r->List(QStringLiteral("x"), true);
    for (const TxmlNode* x : *Found) Ids << x->GetValues(QStringLiteral("id"));
    // The list is in plain document order, unlike the search for a single node above.
    EXPECT_EQ(Ids, QStringList({"1", "2", "3"}));
}

// A tree nested far deeper than any file of the program (a settings file
// made by hand) is read, searched, copied, merged and freed on a small
// stack; writing it is refused with a clear error, not attempted.
TEST(TxmlNode, DeepTreesNeverExhaustTheStack)
{
    constexpr int Depth = 30000;
    QByteArray Text = "<Desktop><Properties LastProcessedNumber=\"7\"/>";
    for (int i = 0; i < Depth; ++i) Text += "<a>";
    Text += "<leaf key=\"here\"/>";
    for (int i = 0; i < Depth; ++i) Text += "</a>";
    Text += "</Desktop>";

    // The thread only stores results here; they are checked after wait, when it has ended and can
    // no longer change them.
    int Listed = 0;
    bool Found = false, FoundByAttr = false, Copied = false, Merged = false, Checked = false, Refused = false;
    QString Why;
    std::unique_ptr<QThread> Walk(QThread::create([&] {
        auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
        TxmlParser(root.get()).LoadFromBytes(Text);
        // Counts the chain of "a" elements alone; Desktop, Properties and leaf have other names.
        Listed = root->List(QStringLiteral("a"), true)->Count();
        Found = root->FindNode(QStringLiteral("leaf"), fnRecursive) != nullptr;
        FoundByAttr = root->FindNodeByAttrRecursive(QStringLiteral("leaf"), QStringLiteral("key"), QStringLiteral("here"));
        Checked = root->Check();
        TxmlNode Copy;
        Copy.Assign(root.get());
        Copied = Copy.FindNode(QStringLiteral("leaf"), fnRecursive) != nullptr;
        TxmlNode Into(QStringLiteral("Root"));
        Into.CopyNode(root.get(), false);
        auto Other = std::make_unique<TxmlNode>(QStringLiteral("Root"));
        TxmlParser(Other.get()).LoadFromBytes(Text);
        Into.Merge(Other.get(), QString());
        // One chain must come out, not two: equal elements are matched level by level and not
        // added beside each other.
        Merged = Into.List(QStringLiteral("a"), true)->Count() == Depth;
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        try {
            root->SaveToStream(&Out);
        } catch (const EInOutError& E) {
            // Set only when the exception comes and nothing was written, so a write that succeeds
            // or breaks off halfway leaves it false.
            Refused = Out.data().isEmpty();
            Why = E.Message();
        }
    }));
    // 256 KiB over 30000 levels is less than 9 bytes a level, too little for even one call each,
    // so a walk that called itself for each level would crash here. The size has to be set before
    // the thread starts.
    Walk->setStackSize(256 * 1024);
    Walk->start();
    ASSERT_TRUE(Walk->wait());
    EXPECT_EQ(Listed, Depth);
    EXPECT_TRUE(Found);
    EXPECT_TRUE(FoundByAttr);
    EXPECT_TRUE(Checked);
    EXPECT_TRUE(Copied);
    EXPECT_TRUE(Merged);
    EXPECT_TRUE(Refused);
    EXPECT_EQ(Why, QStringLiteral("It is nested more than %1 levels deep.").arg(kMaxWrittenDepth));

    // As deep as the writer goes, the text reads back the same.
    QByteArray Deep;
    for (int i = 0; i < kMaxWrittenDepth - 1; ++i) Deep += "<a>";
    for (int i = 0; i < kMaxWrittenDepth - 1; ++i) Deep += "</a>";
    auto root = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser(root.get()).LoadFromBytes(Deep);
    const QByteArray Once = Written(*root);
    auto again = std::make_unique<TxmlNode>(QStringLiteral("Root"));
    TxmlParser(again.get()).LoadFromBytes(Once);
    EXPECT_EQ(Written(*again), Once);
    // Two equal texts could both have lost the same elements, so the elements are counted as well.
    EXPECT_EQ(again->List(QStringLiteral("a"), true)->Count(), kMaxWrittenDepth - 1);
}
