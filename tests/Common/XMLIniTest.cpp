/*
 * Checks a settings store kept as an XML tree, over a file, over a tree handed in by pointer and
 * over a stream. A test opens a key first and then reads or writes values at it, since value calls
 * raise IniException while no key is open. Tests on a tree of their own keep it in hand, so that
 * stored text and node structure can be compared with the store's answers. The file tests destroy,
 * switch or reload stores to see what reaches the disk and when.
 */
#include "Common/XMLIni.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives empty bytes, so a comparison with expected content fails
// instead of the test stopping here.
QByteArray ReadAll(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Runs the call and returns the message of the IniException it raised.
template <typename F>
QString IniError(F&& Call)
{
    // An empty result means that nothing was raised. Exceptions of other types pass through and
    // fail the test.
    try {
        Call();
    } catch (const IniException& e) {
        return e.Message();
    }
    return QString();
}

const QString kNoKey = QStringLiteral("Open key before writing");

} // namespace

TEST(XMLIni, RoundTripsEveryValueKindThroughTheFile)
{
    QTemporaryDir dir;
    // Neither sub nor folder exists in the fresh directory, so Flush has to create both.
    const QString file = dir.filePath(QStringLiteral("sub/folder/settings.xml"));
    const TDateTime when = DateTimeUtil::EncodeDate(2017, 6, 13) + DateTimeUtil::EncodeTime(6, 5, 4);
    const QString kinds = QStringLiteral("pdf,tiff,jpeg,text");
    {
        // The block ends this store before the file is opened again, so the second store can get
        // its values from the file alone.
        auto ini = std::make_shared<TXMLIni>(file);
        ASSERT_TRUE(ini->OpenKey(QStringLiteral("\\Desktop\\Options"), true));
        ini->WriteString(QStringLiteral("Folder"), QString::fromUtf8("/home/u/M\xc3\xa4il & \"more\" <x>"));
        ini->WriteInteger(QStringLiteral("Count"), -1234567);
        ini->WriteBool(QStringLiteral("On"), true);
        ini->WriteBool(QStringLiteral("Off"), false);
        ini->WriteRect(QStringLiteral("Rect"), TRect{-10, 20, 300, 400});
        ini->WritePoint(QStringLiteral("Point"), QPoint(-5, 7));
        ini->WriteList(QStringLiteral("Recent"), QStringLiteral("one\r\ntwo & three\r\nfour"));
        ini->WriteOrdValues(QStringLiteral("Sort"), QStringLiteral("asc,desc"), 1);
        ini->GetKeyNode()->SetValueDate(QStringLiteral("When"), when);
        ini->GetKeyNode()->SetEnumValue(QStringLiteral("Kinds"), kinds, 0b1010);
        EXPECT_TRUE(ini->Flush());
    }
    EXPECT_TRUE(QFileInfo::exists(file));
    // Only the settings file is left in the folder: no temporary files.
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files), QStringList({"settings.xml"}));

    auto ini = std::make_shared<TXMLIni>(file);
    // Other letter case than when writing, and no creation allowed: the key is found only if names
    // ignore case.
    ASSERT_TRUE(ini->OpenKey(QStringLiteral("\\desktop\\OPTIONS"), false));
    // The scalar defaults below differ from the written values, so a lost value cannot pass as a
    // correct one. For instance Off was written as false and is read with default true.
    EXPECT_EQ(ini->ReadString(QStringLiteral("Folder"), QString()), QString::fromUtf8("/home/u/M\xc3\xa4il & \"more\" <x>"));
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("Count"), 0), -1234567);
    EXPECT_TRUE(ini->ReadBool(QStringLiteral("On"), false));
    EXPECT_FALSE(ini->ReadBool(QStringLiteral("Off"), true));
    EXPECT_EQ(ini->ReadRect(QStringLiteral("Rect"), TRect{}), (TRect{-10, 20, 300, 400}));
    EXPECT_EQ(ini->ReadPoint(QStringLiteral("Point"), QPoint()), QPoint(-5, 7));
    EXPECT_EQ(ini->ReadList(QStringLiteral("Recent")), QStringLiteral("one\r\ntwo & three\r\nfour"));
    EXPECT_EQ(ini->ReadOrdValue(QStringLiteral("Sort"), QStringLiteral("asc,desc"), 0), 1);
    // The date is a floating-point value that went through text, so it is compared with a
    // tolerance.
    EXPECT_NEAR(ini->GetKeyNode()->GetValueDate(QStringLiteral("When")), when, 1e-9);
    EXPECT_EQ(ini->GetKeyNode()->GetEnumValue(QStringLiteral("Kinds"), kinds, 0), 0b1010u);
}

TEST(XMLIni, StoredForms)
{
    TxmlNode tree(QStringLiteral("Root"));
    TXMLIni ini(&tree);
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\k"), true));
    ini.WriteRect(QStringLiteral("r"), TRect{-1, 2, -3, 4});
    ini.WritePoint(QStringLiteral("p"), QPoint(-8, 9));
    ini.WriteBool(QStringLiteral("b"), true);
    TxmlNode* k = tree.GetNodes(0);
    // Read from the node and not through the store, to pin the text that ends up in the file.
    // Changing these forms would affect settings already saved.
    EXPECT_EQ(k->GetValues(QStringLiteral("r")), QStringLiteral("[-1,2,-3,4]"));
    EXPECT_EQ(k->GetValues(QStringLiteral("p")), QStringLiteral("[-8,9]"));
    EXPECT_EQ(k->GetValues(QStringLiteral("b")), QStringLiteral("True"));

    // Numbers do not follow the user's locale.
    const QLocale saved;
    // German formatting would group the number as 1.234.567, so plain digits below show that the
    // writer ignores the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ini.WriteInteger(QStringLiteral("i"), 1234567);
    k->SetValueDate(QStringLiteral("t"), DateTimeUtil::EncodeTime(1, 2, 3));
    // The default locale is shared by the whole process; it is put back before the checks so that
    // other tests do not inherit it.
    QLocale::setDefault(saved);
    EXPECT_EQ(k->GetValues(QStringLiteral("i")), QStringLiteral("1234567"));
    EXPECT_EQ(k->GetValues(QStringLiteral("t")), QStringLiteral("01:02:03"));
}

TEST(XMLIni, ReadDefaults)
{
    TxmlNode tree(QStringLiteral("Root"));
    TXMLIni ini(&tree);
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\k"), true));
    TxmlNode* k = tree.GetNodes(0);
    // Set on the node directly, because the store's typed writers would not produce malformed
    // texts such as 12a.
    k->SetValues(QStringLiteral("yes"), QStringLiteral("yes"));
    k->SetValues(QStringLiteral("one"), QStringLiteral("1"));
    k->SetValues(QStringLiteral("word"), QStringLiteral("12a"));
    k->SetValues(QStringLiteral("empty"), QString());
    k->SetValues(QStringLiteral("rect"), QStringLiteral("[1,2,x,4]"));
    k->SetValues(QStringLiteral("point"), QStringLiteral("[3,y]"));

    // A text that is present but not a known true form reads as false, even with default true.
    // Empty text, further down, counts as absent and gives the default.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("yes"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("one"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("empty"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("absent"), true));
    // The whole text must be a number: 12a gives the default 7, not 12.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("word"), 7), 7);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("absent"), 7), 7);
    EXPECT_EQ(ini.ReadString(QStringLiteral("empty"), QStringLiteral("d")), QStringLiteral("d"));
    // Each part falls back on its own. The x in third place takes the 9 from the default, while 1,
    // 2 and 4 come from the text.
    EXPECT_EQ(ini.ReadRect(QStringLiteral("rect"), TRect{9, 9, 9, 9}), (TRect{1, 2, 9, 4}));
    EXPECT_EQ(ini.ReadRect(QStringLiteral("absent"), TRect{5, 6, 7, 8}), (TRect{5, 6, 7, 8}));
    EXPECT_EQ(ini.ReadPoint(QStringLiteral("point"), QPoint(5, 6)), QPoint(3, 6));
    EXPECT_EQ(ini.ReadPoint(QStringLiteral("absent"), QPoint(5, 6)), QPoint(5, 6));
    EXPECT_EQ(ini.ReadList(QStringLiteral("absent")), QString());
    // The default comes back unchanged even though 4 is no valid position in a list of two names.
    EXPECT_EQ(ini.ReadOrdValue(QStringLiteral("absent"), QStringLiteral("a,b"), 4), 4);
}

TEST(XMLIni, ValueOperationsNeedAKey)
{
    QTemporaryDir dir;
    TXMLIni ini(dir.filePath(QStringLiteral("missing.xml")));
    // A new store stands at the root, where values cannot be read or written.
    EXPECT_EQ(IniError([&] { ini.ReadString(QStringLiteral("a"), QString()); }), kNoKey);
    EXPECT_EQ(IniError([&] { ini.WriteInteger(QStringLiteral("a"), 1); }), kNoKey);
    EXPECT_EQ(IniError([&] { ini.WriteOrdValues(QStringLiteral("a"), QStringLiteral("x,y"), 1); }), kNoKey);
    EXPECT_EQ(IniError([&] { ini.SectionClear(); }), kNoKey);
    // The path has no leading backslash, so it is created below the root where the store stands.
    EXPECT_TRUE(ini.OpenKey(QStringLiteral("k"), true));
    EXPECT_EQ(IniError([&] { ini.WriteString(QStringLiteral("a"), QStringLiteral("v")); }), QString());

    // A failed OpenKey leaves no key open.
    EXPECT_FALSE(ini.OpenKey(QStringLiteral("\\none"), false));
    EXPECT_EQ(ini.GetKeyNode(), nullptr);
    EXPECT_EQ(IniError([&] { ini.ReadBool(QStringLiteral("a"), false); }), kNoKey);
    EXPECT_EQ(IniError([&] { ini.ReadList(QStringLiteral("a")); }), kNoKey);
    // Unlike the value calls above, counting without a key raises nothing and gives 0.
    EXPECT_EQ(ini.SectionCount(), 0);

    try {
        // Expected to raise. FAIL is reached only when it does not, and it leaves the test at
        // once.
        ini.AddItem();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("not implemented"));
    }
}

TEST(XMLIni, KeyPaths)
{
    TxmlNode tree(QStringLiteral("Root"));
    TXMLIni ini(&tree);
    // A store made over a tree starts with no key, so the first path has to be absolute.
    EXPECT_EQ(ini.GetKeyNode(), nullptr);
    // Doubled and trailing backslashes add no empty names; the path is just a, then b.
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\a\\\\b\\"), true));
    EXPECT_EQ(ini.GetKeyNode()->GetPath(), QStringLiteral("Root\\a\\b"));
    // Relative paths start at the current key, "\" paths at the root.
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("c"), true));
    EXPECT_EQ(ini.GetKeyNode()->GetPath(), QStringLiteral("Root\\a\\b\\c"));
    // A matches the existing a, which keeps its spelling. The c made before lies below b and not
    // directly below a, so a new C is created beside b.
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\A\\C"), true));
    EXPECT_EQ(ini.GetKeyNode()->GetPath(), QStringLiteral("Root\\a\\C"));
    EXPECT_TRUE(tree.GetNodes(0)->GetNodes(1)->Valid());

    // FindKey of a missing key keeps the deepest element found.
    EXPECT_FALSE(ini.FindKey(QStringLiteral("\\a\\b\\x\\y")));
    // The search stopped at b because x is missing, and the relative search for c goes on from
    // there. OpenKey with the same path drops the key instead.
    EXPECT_EQ(ini.GetKeyNode()->GetPath(), QStringLiteral("Root\\a\\b"));
    EXPECT_TRUE(ini.FindKey(QStringLiteral("c")));
    EXPECT_EQ(ini.GetKeyNode()->GetPath(), QStringLiteral("Root\\a\\b\\c"));
    EXPECT_FALSE(ini.OpenKey(QStringLiteral("\\a\\b\\x\\y"), false));
    EXPECT_EQ(ini.GetKeyNode(), nullptr);

    // The last name after position Index.
    TxmlNode* a = tree.GetNodes(0);
    a->Add(QStringLiteral("b"));
    // The children of a are now b, C and b at positions 0, 1 and 2. Searching after position 0
    // skips the first b and finds the one at 2.
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\a\\b"), false, 0));
    EXPECT_EQ(GetTXMLNode(ini.GetKeyNode()), a->GetNodes(2));
}

TEST(XMLIni, KeysWithAttributes)
{
    TxmlNode tree(QStringLiteral("Root"));
    TXMLIni ini(&tree);
    // Creating a key with an attribute condition also writes that attribute, as the next read
    // shows.
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\cols\\col"), QStringLiteral("name=Size"), true));
    EXPECT_EQ(ini.ReadString(QStringLiteral("name"), QString()), QStringLiteral("Size"));
    // The existing col has name Size, so this condition does not match and a second col is added.
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\cols\\col"), "name=Date", true));
    // Attribute values are compared without case: size finds the first col, and the count stays at
    // 2.
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\cols\\col"), "name=size", false));
    EXPECT_EQ(GetTXMLNode(ini.GetKeyNode()), tree.GetNodes(0)->GetNodes(0));
    EXPECT_EQ(tree.GetNodes(0)->Count(), 2);
    EXPECT_FALSE(ini.OpenKey(QStringLiteral("\\cols\\col"), "name=Other", false));
    EXPECT_EQ(ini.GetKeyNode(), nullptr);
    // With no key open, a relative key cannot be created.
    EXPECT_FALSE(ini.OpenKey(QStringLiteral("cols\\col"), "name=Other", true));
}

TEST(XMLIni, SectionsListsAndMoves)
{
    TxmlNode tree(QStringLiteral("Root"));
    TXMLIni ini(&tree);
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\s"), true));
    ini.WriteString(QStringLiteral("a"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("b"), QStringLiteral("2"));
    ini.WriteList(QStringLiteral("list"), QStringLiteral("x\r\ny\r\nz"), 0);
    // The list is a child element with its own Item children, so only a and b count as values of
    // the key.
    EXPECT_EQ(ini.SectionCount(), 2);
    TxmlNode* list = tree.GetNode(QStringLiteral("s\\list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetNodes(0)->Name(), QStringLiteral("Item"));
    EXPECT_EQ(ini.ReadList(QStringLiteral("list")), QStringLiteral("x\r\ny\r\nz"));
    // The last argument 0 wrote all three lines; 1 stops after position 1, so x and y remain. The
    // earlier items are replaced, not added to.
    ini.WriteList(QStringLiteral("list"), QStringLiteral("x\r\ny\r\nz"), 1);
    EXPECT_EQ(ini.ReadList(QStringLiteral("LIST")), QStringLiteral("x\r\ny"));

    // A bookmark is a plain number that brings the store back to its key after another key was
    // opened.
    const qint32 mark = ini.GetBookmark();
    ini.OpenKey(QStringLiteral("\\other"), true);
    ini.SetBookmark(mark);
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QString()), QStringLiteral("1"));

    // MoveKey: the content ends under the new name, an empty key keeps the old.
    auto moved = ini.MoveKey(QStringLiteral("\\s"), QStringLiteral("\\t"));
    EXPECT_EQ(moved->GetName(), QStringLiteral("s"));
    EXPECT_EQ(moved->Count(), 0);
    TxmlNode* t = tree.FindNode(QStringLiteral("t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetValues(QStringLiteral("a")), QStringLiteral("1"));

    ASSERT_TRUE(ini.OpenKey(QStringLiteral("\\t"), false));
    // Removes the content but keeps the key open, so it can still be bookmarked and deleted below.
    ini.SectionClear();
    EXPECT_EQ(t->Count(), 0);
    EXPECT_EQ(ini.SectionCount(), 0);
    // Taken before the deletion, because afterwards there is no open key to mark.
    const qint32 tMark = ini.GetBookmark();
    ini.SectionDelete();
    EXPECT_EQ(ini.GetKeyNode(), nullptr);
    // Looks the name up again instead of using t, whose node has just been deleted.
    EXPECT_EQ(tree.FindNode(QStringLiteral("t")), nullptr);
    ini.SetBookmark(tMark); // that key is gone: no key
    EXPECT_EQ(ini.GetKeyNode(), nullptr);
}

TEST(XMLIni, FlushAndFileSwitching)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.xml"));
    const QString second = dir.filePath(QStringLiteral("nested/second.xml"));
    auto ini = std::make_shared<TXMLIni>(first);
    ini->OpenKey(QStringLiteral("k"), true);
    ini->WriteString(QStringLiteral("v"), QStringLiteral("1"));

    ini->SetReadOnly(true);
    // The refused flush leaves the value unsaved, so the first file appears only through the
    // switch below.
    EXPECT_FALSE(ini->Flush());
    EXPECT_FALSE(QFileInfo::exists(first));
    ini->SetReadOnly(false);

    // Switching files writes the old one first and starts at the new root.
    ini->SetFileName(second);
    // Compared byte for byte: CRLF line ends, the two fixed head lines, and the key indented by
    // two blanks. The root element itself is not written.
    EXPECT_EQ(ReadAll(first), QByteArray("<?xml version=\"1.0\"?>\r\n<!-- created by Vantreck XML package -->\r\n"
                                         "  <k v=\"1\" />\r\n"));
    EXPECT_EQ(ini->GetRoot()->Count(), 0);
    EXPECT_EQ(GetTXMLNode(ini->GetKeyNode()), GetTXMLNode(ini->GetRoot()));
    // The second file exists after this call although its tree is empty and the test never called
    // Flush on it.
    ini->Reload();
    EXPECT_TRUE(QFileInfo::exists(second));

    // A second store shares the tree, key and file name.
    ini->OpenKey(QStringLiteral("\\x"), true);
    // The cast picks the constructor that takes another store. The view opens no key itself, so
    // its write lands in the key x that the first store opened.
    auto view = std::make_shared<TXMLIni>(std::static_pointer_cast<IXMLIni>(ini));
    EXPECT_EQ(view->GetFileName(), second);
    view->WriteString(QStringLiteral("shared"), QStringLiteral("yes"));
    EXPECT_EQ(ini->ReadString(QStringLiteral("shared"), QString()), QStringLiteral("yes"));
    // Ending the view must leave the shared tree usable for the first store.
    view.reset();
    EXPECT_TRUE(ini->Check());

    // A store with neither file nor stream writes nothing.
    TxmlNode tree(QStringLiteral("Root"));
    EXPECT_FALSE(TXMLIni(&tree).Flush());
}

TEST(XMLIni, StoreOnAStream)
{
    QBuffer buffer;
    buffer.setData("<a v=\"1\"/>");
    // Opened for both directions, since the store reads the content at construction and writes it
    // back on Flush. The buffer is declared first and so outlives the store.
    buffer.open(QIODevice::ReadWrite);
    TXMLIni ini(&buffer);
    ASSERT_TRUE(ini.OpenKey(QStringLiteral("a"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("v"), 0), 1);
    ini.WriteInteger(QStringLiteral("v"), 2);
    // Reading left the position behind the old text; going back makes the flush write from the
    // start. The new text is longer than the ten old bytes and covers them all.
    buffer.seek(0);
    ASSERT_TRUE(ini.Flush());
    EXPECT_TRUE(buffer.data().startsWith("<?xml version=\"1.0\"?>\r\n<!-- created by Vantreck XML package -->\r\n  <a v=\"2\" />"));
}
