/*
 * Checks a hash map template through its public calls: keyed lookup, adding against replacing,
 * ownership of stored objects, supported kinds of key and value, and access by slot number. The
 * small types at the top stand for kinds of key or value, and ConstructionError turns a refused
 * type pair into its message text. TCounted keeps one static counter for the whole process, so a
 * test that reads it sets it to zero first. The maps are local to each test, so no entries pass
 * from one test to the next.
 */
#include "Common/GenericHash.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Counts live instances so tests can see which values a map frees.
struct TCounted : TObject {
    static inline int Alive = 0;
    TCounted() { ++Alive; }
    ~TCounted() override { --Alive; }
};

struct IThing {
    virtual ~IThing() = default;
};

struct TRecord {
    int A = 0;
};

enum TColour { clRed, clGreen };

// Builds an empty map for the type pair and returns the message of the ENotImplemented that this
// raises, or a null string when construction succeeds. Another kind of exception passes through to
// the test.
template <typename K, typename V>
QString ConstructionError()
{
    try {
        THash<K, V> map;
    } catch (const ENotImplemented& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(GenericHash, StringKeysIgnoreCase)
{
    THash<QString, int> map;
    map.Add(QStringLiteral("Mail"), 7);
    EXPECT_TRUE(map.Exists(QStringLiteral("MAIL")));
    EXPECT_TRUE(map.Exists(QStringLiteral("mail")));
    EXPECT_EQ(map.Get(QStringLiteral("mAiL")), 7);
    EXPECT_EQ(map.Get(QStringLiteral("x")), 0);
    int value = -1;
    // The two-argument Get reports a miss by its result and still writes the output, so the -1 set
    // above becomes 0.
    EXPECT_FALSE(map.Get(QStringLiteral("x"), value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(map.Get(QStringLiteral("MAIL"), value));
    EXPECT_EQ(value, 7);

    // Beyond ASCII: case folding.
    map.Add(QStringLiteral("ÄRGER"), 3);
    EXPECT_EQ(map.Get(QStringLiteral("ärger")), 3);
}

TEST(GenericHash, AddKeepsFirstValuePutReplaces)
{
    THash<QString, int> map;
    map.Add(QStringLiteral("Mail"), 1);
    // This key differs only in case, so it counts as present: the value 1 and the spelling "Mail"
    // both stay.
    map.Add(QStringLiteral("mail"), 2);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Get(QStringLiteral("MAIL")), 1);
    EXPECT_EQ(map.GetKey(0), QStringLiteral("Mail"));
    map.Put(QStringLiteral("mail"), 2);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Get(QStringLiteral("Mail")), 2);
    map.Put(QStringLiteral("other"), 5);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Values(1), 5);
}

TEST(GenericHash, AnsiKeysIgnoreCase)
{
    THash<QByteArray, int> map;
    map.Add("Part\xC9", 4);  // Latin-1 capital E acute
    // \xE9 is the lower-case Latin-1 form of the same letter, so folding has to cover bytes above
    // 127 too.
    EXPECT_EQ(map.Get("pART\xE9"), 4);
    EXPECT_FALSE(map.Exists("part"));
}

TEST(GenericHash, OwnedObjectsAreFreedOnRemoveClearAndDestruction)
{
    TCounted::Alive = 0;
    TObject keys[4];
    {
        // The argument true makes the map own its values. The keys are elements of a local array,
        // which must never be deleted.
        THash<TObject*, TCounted*> map(true);
        for (auto& k : keys) map.Add(&k, new TCounted);
        ASSERT_EQ(TCounted::Alive, 4);

        map.Remove(&keys[0]);
        EXPECT_EQ(TCounted::Alive, 3);
        EXPECT_FALSE(map.Exists(&keys[0]));
        map.Remove(&keys[0]);  // absent: nothing happens
        EXPECT_EQ(map.Count(), 3);

        // Put does not free the value that it overwrites.
        TCounted* overwritten = map.Get(&keys[1]);
        map.Put(&keys[1], new TCounted);
        // Three objects were left after the removal. The new one makes four, because the
        // overwritten one lives until the test deletes it.
        EXPECT_EQ(TCounted::Alive, 4);
        delete overwritten;

        // Add of a present key leaves the new object with the caller.
        auto* extra = new TCounted;
        map.Add(&keys[2], extra);
        EXPECT_NE(map.Get(&keys[2]), extra);
        delete extra;
        EXPECT_EQ(TCounted::Alive, 3);

        map.Clear();
        EXPECT_EQ(TCounted::Alive, 0);
        EXPECT_EQ(map.Count(), 0);
        // Filled again after Clear, so that the destructor has an object left to free.
        map.Add(&keys[3], new TCounted);
    }
    EXPECT_EQ(TCounted::Alive, 0);
}

TEST(GenericHash, ObjectsAreNotFreedWithoutOwnership)
{
    TCounted::Alive = 0;
    // A local object: if the map deleted it, that would be an error in itself and the final count
    // would not be 1.
    TCounted a;
    {
        THash<int, TCounted*> map;
        map.Add(1, &a);
        map.Remove(1);
        map.Add(2, &a);
    }
    EXPECT_EQ(TCounted::Alive, 1);
}

TEST(GenericHash, InterfaceValuesAreCounted)
{
    auto thing = std::make_shared<IThing>();
    THash<QString, std::shared_ptr<IThing>> map;
    map.Add(QStringLiteral("Inbox"), thing);
    // One reference is held by the local variable and one by the map. Put under "INBOX" replaces
    // the same entry and gives the second one back.
    EXPECT_EQ(thing.use_count(), 2);
    map.Put(QStringLiteral("INBOX"), std::make_shared<IThing>());
    EXPECT_EQ(thing.use_count(), 1);
    EXPECT_EQ(map.Get(QStringLiteral("absent")), nullptr);
    map.Clear();
}

TEST(GenericHash, OtherValueKinds)
{
    THash<TColour, QString> names;
    names.Add(clGreen, QStringLiteral("green"));
    EXPECT_EQ(names.Get(clGreen), QStringLiteral("green"));
    EXPECT_EQ(names.Get(clRed), QString());

    using TProvider = int (*)();
    THash<QString, TProvider> providers;
    providers.Add(QStringLiteral(".eml"), [] { return 42; });
    EXPECT_EQ(providers.Get(QStringLiteral(".EML"))(), 42);
    EXPECT_EQ(providers.Get(QStringLiteral(".msg")), nullptr);
}

TEST(GenericHash, UnsupportedKindsFailConstruction)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((ConstructionError<QString, TRecord>()), QStringLiteral("Not implemented: tkRecord"));
    EXPECT_EQ((ConstructionError<QString, double>()), QStringLiteral("Not implemented: tkFloat"));
    EXPECT_EQ((ConstructionError<int, qint64>()), QStringLiteral("Not implemented: tkInt64"));
    EXPECT_EQ((ConstructionError<int, QChar>()), QStringLiteral("Not implemented: tkWChar"));
    EXPECT_EQ((ConstructionError<double, int>()), QStringLiteral("Not implemented"));
    EXPECT_EQ((ConstructionError<TRecord, int>()), QStringLiteral("Not implemented"));
    // The key is looked at first.
    EXPECT_EQ((ConstructionError<double, TRecord>()), QStringLiteral("Not implemented"));
}

TEST(GenericHash, SlotsFollowInsertionAndReuseFreeSlots)
{
    THash<int, int> map;
    for (int i = 0; i < 4; ++i) map.Add(i, i * 10);
    map.Remove(1);
    // Removal leaves a hole and does not move later entries down, so slot 1 throws although three
    // entries remain.
    EXPECT_THROW(map.GetKey(1), EListError);
    map.Add(9, 90);  // takes the free slot
    EXPECT_EQ(map.GetKey(1), 9);
    EXPECT_EQ(map.GetValue(1), 90);
    try {
        map.GetKey(4);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (4)"));
    }
}
