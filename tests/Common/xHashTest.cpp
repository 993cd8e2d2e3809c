/*
 * Tests hash tables keyed by strings or integers: sets of names, and maps to objects, numbers,
 * texts and pointers. The checks pin down shared rules: adding a key that is already present keeps
 * the first entry, string keys are compared without case unless asked otherwise, and entries can
 * also be read by slot number. Object ownership is followed through one static count of live
 * TCounted objects, which the fixture resets before each test. Deletion is checked both where the
 * later entries move down and where it leaves a free slot.
 */
#include "Common/xHash.h"

#include <gtest/gtest.h>

namespace {

struct TCounted : TObject {
    static inline int Alive = 0;
    TCounted() { ++Alive; }
    ~TCounted() override { --Alive; }
};

class xHashTest : public ::testing::Test {
protected:
    // Needed because a test can end with the count off zero:
    // DestroyObjectsFreesEvenWithoutOwnership leaves it at -2 when its two local objects go.
    void SetUp() override { TCounted::Alive = 0; }
};

// Gives the message of an EListError, or a null string if nothing was thrown, so a missing error
// shows up as a failed comparison. Other exceptions pass through.
QString SlotError(const std::function<void()>& read)
{
    try {
        read();
    } catch (const EListError& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST_F(xHashTest, FileMaskMakesExtensionSet)
{
    TWideStringHash set;
    set.LoadFileMask(QStringLiteral("EML;.msg"));
    for (const char* ext : {".eml", ".Eml", ".MSG"}) EXPECT_TRUE(set.Exists(QString::fromLatin1(ext))) << ext;
    EXPECT_FALSE(set.Exists(QStringLiteral("eml")));

    TWideStringHash mask;
    mask.LoadFileMask(QStringLiteral("pdf;.DOC;;txt"));
    // The empty piece between the two semicolons adds no entry, and a missing dot is put in front;
    // the letters keep their case.
    ASSERT_EQ(mask.Count(), 3);
    EXPECT_EQ(mask.Strings(0), QStringLiteral(".pdf"));
    EXPECT_EQ(mask.Strings(1), QStringLiteral(".DOC"));
    EXPECT_EQ(mask.Strings(2), QStringLiteral(".txt"));
}

TEST_F(xHashTest, StringSetAddAndKeyPointer)
{
    TWideStringHash set;
    const QString* stored = set.Add(QStringLiteral("Inbox"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(set.Add(QStringLiteral("INBOX")), nullptr);
    // Loading adds to what is there: Inbox, the empty string, Sent and Drafts make 4, while "sent"
    // is refused as a repeat.
    set.LoadStrings({QStringLiteral(""), QStringLiteral("Sent")});
    set.LoadArray({QStringLiteral("Drafts"), QStringLiteral("sent")});
    EXPECT_EQ(set.Count(), 4);  // the empty line counts
    EXPECT_TRUE(set.Exists(QString()));
    // The stored copy keeps its place while other entries come and go.
    for (int i = 0; i < 100; ++i) set.Add(QString::number(i));
    for (int i = 0; i < 100; ++i) set.Remove(QString::number(i));
    EXPECT_EQ(set.KeyPointer(QStringLiteral("inbox")), stored);
    EXPECT_EQ(*stored, QStringLiteral("Inbox"));
    EXPECT_EQ(set.KeyPointer(QStringLiteral("outbox")), nullptr);
}

TEST_F(xHashTest, ObjectHashCaseSensitivity)
{
    TCounted a, b;
    // The first argument is ownership and the second case sensitivity. Ownership has to be off,
    // since a and b are locals that the table must not delete.
    TWideStringObjectHash exact(false, true);
    exact.Add(QStringLiteral("file.add"), &a);
    exact.Add(QStringLiteral("File.Add"), &b);
    EXPECT_EQ(exact.Count(), 2);
    EXPECT_EQ(exact.Get(QStringLiteral("File.Add")), &b);
    EXPECT_EQ(exact.Get(QStringLiteral("FILE.ADD")), nullptr);

    TWideStringObjectHash caseless;
    caseless.Add(QStringLiteral("file.add"), &a);
    caseless.Add(QStringLiteral("File.Add"), &b);
    EXPECT_EQ(caseless.Count(), 1);
    EXPECT_EQ(caseless.Get(QStringLiteral("FILE.ADD")), &a);
}

TEST_F(xHashTest, OwningObjectHash)
{
    // A refused Add leaves the object with the caller, so this pointer must outlive the block and
    // be deleted by hand.
    auto* extra = new TCounted;
    {
        TWideStringObjectHash owning(true);
        owning.Add(QStringLiteral("a"), new TCounted);
        owning.Add(QStringLiteral("b"), new TCounted);
        owning.Add(QStringLiteral("A"), extra);  // not stored, not freed
        EXPECT_EQ(TCounted::Alive, 3);
        owning.Delete(QStringLiteral("A"));
        EXPECT_EQ(TCounted::Alive, 2);
        owning.Delete(QStringLiteral("missing"));
        EXPECT_EQ(owning.Count(), 1);
        EXPECT_EQ(owning.Keys(0), QStringLiteral("b"));  // compacted
    }
    EXPECT_EQ(TCounted::Alive, 1);
    delete extra;
}

TEST_F(xHashTest, DestroyObjectsFreesEvenWithoutOwnership)
{
    TWideStringObjectHash plain;
    TCounted a, b;
    plain.Add(QStringLiteral("a"), &a);
    plain.Add(QStringLiteral("b"), &b);
    plain.Clear();  // frees nothing
    EXPECT_EQ(TCounted::Alive, 2);
    // a and b are still alive here. Resetting the count leaves only the heap objects to be counted
    // below.
    TCounted::Alive = 0;

    plain.Add(QStringLiteral("c"), new TCounted);
    plain.Add(QStringLiteral("d"), new TCounted);
    plain.DestroyObjects();
    EXPECT_EQ(TCounted::Alive, 0);
    EXPECT_EQ(plain.Count(), 0);

    TStringObjectHash ansi;
    ansi.Add("x", new TCounted);
    ansi.DestroyObjects();
    EXPECT_EQ(TCounted::Alive, 0);
}

TEST_F(xHashTest, AnsiObjectHash)
{
    TStringObjectHash hash(true);
    auto* first = new TCounted;
    hash.Add(QByteArray("Report"), first);
    EXPECT_EQ(hash.Get(QStringLiteral("REPORT")), first);  // string key, converted
    EXPECT_TRUE(hash.Exists(QStringLiteral("report")));
    hash.Add(QStringLiteral("Größe"), new TCounted);
    EXPECT_NE(hash.Get(QByteArray("Größe")), nullptr);

    hash.Update("report", first);  // same object: nothing changes
    EXPECT_EQ(TCounted::Alive, 2);
    auto* second = new TCounted;
    hash.Update("REPORT", second);  // replaced object is freed
    EXPECT_EQ(TCounted::Alive, 2);
    EXPECT_EQ(hash.GetObject(0), second);
    hash.Update("new", new TCounted);
    EXPECT_EQ(hash.Count(), 3);

    // Frees the object and moves the later entries down: "Größe" goes from slot 1 to 0.
    hash.Delete(0);
    EXPECT_EQ(TCounted::Alive, 2);
    EXPECT_EQ(hash.Count(), 2);
    EXPECT_EQ(hash.GetKey(0), QByteArray("Größe"));
    EXPECT_EQ(hash.GetKey(1), QByteArray("new"));
    hash.Clear();
    EXPECT_EQ(TCounted::Alive, 0);
}

TEST_F(xHashTest, StringIntegerHash)
{
    TWideStringIntegerHash hash;
    hash.Inc(QStringLiteral("name.pdf"));
    EXPECT_EQ(hash.Get(QStringLiteral("NAME.PDF")), 1);
    hash.Inc(QStringLiteral("Name.pdf"));
    EXPECT_EQ(hash.Get(QStringLiteral("name.pdf")), 2);
    // Add leaves the existing 2 alone; Update, below, overwrites it.
    hash.Add(QStringLiteral("name.PDF"), 10);
    EXPECT_EQ(hash.Get(QStringLiteral("name.pdf")), 2);
    hash.Update(QStringLiteral("name.PDF"), 10);
    EXPECT_EQ(hash.Get(QStringLiteral("name.pdf")), 10);
    EXPECT_EQ(hash.Get(QStringLiteral("absent")), 0);

    // Each number is its key's character code, so the loop below can tell whether key and number
    // still belong together after the moves.
    for (const char* k : {"a", "b", "c", "d"}) hash.Add(QString::fromLatin1(k), k[0]);
    hash.Delete(QStringLiteral("B"));
    hash.Delete(QStringLiteral("name.pdf"));
    ASSERT_EQ(hash.Count(), 3);
    QStringList keys;
    for (int i = 0; i < hash.Count(); ++i) {
        EXPECT_FALSE(hash.IsDeleted(i));
        keys << hash.Keys(i);
        EXPECT_EQ(hash.Numbers(i), hash.Keys(i).at(0).unicode());
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
}

TEST_F(xHashTest, IntegerTables)
{
    TIntegerIntegerHash ints;
    ints.Add(1, 0);
    EXPECT_EQ(ints.Get(1), 0);
    // 0 is the answer for a missing key as well as for a stored 0; Exists tells them apart.
    EXPECT_EQ(ints.Get(2), 0);
    EXPECT_TRUE(ints.Exists(1));
    EXPECT_FALSE(ints.Exists(2));
    ints.Add(1, 5);
    EXPECT_EQ(ints.Get(1), 0);
    ints.Put(1, 5);
    ints.Put(-3, 7);
    EXPECT_EQ(ints.Get(1), 5);
    // The argument is a slot, not a key: slot 1 holds key -3, while key 1 has the value 5.
    EXPECT_EQ(ints.Values(1), 7);

    TIntegerWideStringHash strings;
    strings.Add(4, QStringLiteral("four"));
    strings.Add(4, QStringLiteral("vier"));
    EXPECT_EQ(strings.Get(4), QStringLiteral("four"));
    strings.SetValue(4, QStringLiteral("vier"));
    EXPECT_EQ(strings.Get(4), QStringLiteral("vier"));
    EXPECT_EQ(strings.Get(5), QString());

    int target = 0;
    TIntegerPointerHash pointers;
    pointers.Add(10, &target);
    EXPECT_EQ(pointers.Get(10), &target);
    EXPECT_EQ(pointers.Get(11), nullptr);
}

TEST_F(xHashTest, SlotErrors)
{
    TIntegerIntegerHash ints;
    for (int i = 0; i < 3; ++i) ints.Add(i, i);
    ints.Delete(1);  // no forced compaction: slot 1 stays free
    // Two entries are live but three slots are in use, so a loop up to Count would miss slot 2.
    // Bounds are checked against the slots: 1 is deleted, 3 is outside.
    EXPECT_EQ(ints.Count(), 2);
    EXPECT_EQ(SlotError([&] { ints.Keys(1); }), QStringLiteral("Item is deleted"));
    EXPECT_EQ(SlotError([&] { ints.Values(3); }), QStringLiteral("List index out of bounds (3)"));
    EXPECT_EQ(SlotError([&] { ints.Keys(-1); }), QStringLiteral("List index out of bounds (-1)"));
    ints.Add(7, 70);  // the next insertion takes the free slot
    EXPECT_EQ(ints.Keys(1), 7);

    TWideStringIntegerHash named;
    EXPECT_EQ(SlotError([&] { named.IsDeleted(0); }), QStringLiteral("List index out of bounds (0)"));
}

TEST_F(xHashTest, StringStringHash)
{
    TStringStringHash hash;
    hash.Add("Image/JPEG", ".jpg");
    hash.Add("image/jpeg", ".jpeg");
    EXPECT_EQ(hash.Get("IMAGE/jpeg"), QByteArray(".jpg"));
    EXPECT_EQ(hash.Get("image/png"), QByteArray());
    // The value is replaced but the key keeps its first spelling.
    hash.SetValue("image/JPEG", ".jpe");
    EXPECT_EQ(hash.Values(0), QByteArray(".jpe"));
    EXPECT_EQ(hash.Keys(0), QByteArray("Image/JPEG"));
    EXPECT_EQ(hash.Hash().Count(), 1);
}
