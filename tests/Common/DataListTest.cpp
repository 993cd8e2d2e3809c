/*
 * Tests a list that allocates its own fixed-size records: Add returns a zeroed record for the
 * caller to fill, and a callback can run for each record that leaves. The tests put small integer
 * keys into the records and mostly read the list back as a vector of keys, so a wrong order or a
 * lost record shows in one comparison. Bad positions, reordering and appending the records of
 * another list are covered as well.
 */
#include "Common/DataList.h"

#include "Common/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Plain data without pointers, so records can be compared and copied byte by byte. With a 4-byte
// int the 12 characters leave no padding that could upset the memcmp below.
struct Rec {
    int Key;
    char Text[12];
};

int KeyOf(const TDataList& list, int i) { return static_cast<const Rec*>(list.Items(i))->Key; }

std::vector<int> Keys(const TDataList& list)
{
    std::vector<int> keys;
    for (void* p : list) keys.push_back(static_cast<Rec*>(p)->Key);
    return keys;
}

void Fill(TDataList& list, std::initializer_list<int> keys)
{
    for (int k : keys) static_cast<Rec*>(list.Add())->Key = k;
}

TEST(DataList, AddGivesZeroFilledRecordsInOrder)
{
    TDataList list(sizeof(Rec));
    auto* r = static_cast<Rec*>(list.Add());
    const Rec zero{};
    EXPECT_EQ(std::memcmp(r, &zero, sizeof(Rec)), 0);
    r->Key = 1;
    Fill(list, {2, 3});
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3}));
    // The pointer from the first Add still holds after two more, so growing the list did not move
    // the record.
    EXPECT_EQ(list.GetItem(0), r);
}

TEST(DataList, ClearCallbackRunsForEveryRecordThatLeaves)
{
    std::vector<int> cleared;
    {
        TDataList list(sizeof(Rec), TClearDataRef([&](void* p) { cleared.push_back(static_cast<Rec*>(p)->Key); }));
        Fill(list, {1, 2, 3, 4, 5});
        // Delete(1) takes key 2, then removing the record at 0 takes key 1. That leaves 3, 4 and 5
        // for Clear, which gives the order expected at the end.
        list.Delete(1);
        list.Remove(list.Items(0));
        Rec foreign{99, {}};
        list.Remove(&foreign); // not one of its records: nothing
        EXPECT_EQ(list.Count(), 3);
        list.Clear();
        Fill(list, {6});
    } // freeing the list clears it
    EXPECT_EQ(cleared, (std::vector<int>{2, 1, 3, 4, 5, 6}));
}

TEST(DataList, EventTakesPrecedenceOverCallable)
{
    std::vector<QString> calls;
    TDataList list(sizeof(Rec), TClearDataEvent([&](TObject* Sender, void*) {
        calls.push_back(Sender ? QStringLiteral("event") : QStringLiteral("no sender"));
    }));
    // The callable is set after the event and still does not run; the single entry also shows that
    // the event got a sender.
    list.SetOnDestroyData([&](void*) { calls.push_back(QStringLiteral("ref")); });
    Fill(list, {1});
    list.Clear();
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("event")});
}

TEST(DataList, ReleaseFreesWithTheGivenFinaliser)
{
    int cleared = 0;
    TDataList::Release(nullptr, [&](void*) { ++cleared; }); // no list: nothing
    // Allocated with new because Release takes the list over; it is not touched afterwards. The
    // list has no callback of its own, so the count comes from the finaliser alone.
    auto* list = new TDataList(sizeof(Rec));
    Fill(*list, {1, 2});
    TDataList::Release(list, [&](void*) { ++cleared; });
    EXPECT_EQ(cleared, 2);
}

TEST(DataList, BadPositionsRaiseTheIndexError)
{
    TDataList list(sizeof(Rec));
    Fill(list, {1});
    try {
        list.Items(3);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (3)"));
    }
    EXPECT_THROW(list.Delete(-1), EListError);
    // With one record only position 0 is valid, and the target of a move is checked as well as its
    // source.
    EXPECT_THROW(list.Move(0, 1), EListError);
    EXPECT_THROW(list.Exchange(1, 0), EListError);
}

TEST(DataList, Reordering)
{
    TDataList list(sizeof(Rec));
    Fill(list, {1, 2, 3, 4});
    // The record is taken out and put back at final position 3, shifting the others down; Exchange
    // below swaps two records and leaves the rest in place.
    list.Move(0, 3);
    EXPECT_EQ(Keys(list), (std::vector<int>{2, 3, 4, 1}));
    list.Exchange(0, 3);
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 3, 4, 2}));
    // Subtracting a from b sorts in descending order; keys this small cannot overflow the
    // subtraction.
    list.Sort([](const void* a, const void* b) {
        return static_cast<const Rec*>(b)->Key - static_cast<const Rec*>(a)->Key;
    });
    EXPECT_EQ(Keys(list), (std::vector<int>{4, 3, 2, 1}));
}

TEST(DataList, AssignAppendsCopies)
{
    TDataList source(sizeof(Rec));
    Fill(source, {1, 2});
    std::strcpy(static_cast<Rec*>(source.Items(1))->Text, "two");

    // Byte copies, behind what the list holds already; more records than the
    // source ever had are no obstacle.
    TDataList dest(sizeof(Rec));
    Fill(dest, {7, 8, 9, 10, 11, 12, 13, 14, 15});
    dest.Assign(source);
    // Nine records were there and two came in, so position 10 holds the second source record.
    ASSERT_EQ(dest.Count(), 11);
    EXPECT_EQ(KeyOf(dest, 0), 7);
    EXPECT_EQ(KeyOf(dest, 10), 2);
    EXPECT_STREQ(static_cast<Rec*>(dest.Items(10))->Text, "two");
    EXPECT_NE(dest.Items(10), source.Items(1));

    // A copy routine fills the new zero-filled records itself.
    TDataList copied(sizeof(Rec));
    copied.Assign(source, [](const void* s, void* d) {
        EXPECT_EQ(static_cast<Rec*>(d)->Key, 0);
        static_cast<Rec*>(d)->Key = static_cast<const Rec*>(s)->Key * 10;
    });
    EXPECT_EQ(Keys(copied), (std::vector<int>{10, 20}));

    // Assigning a list to itself doubles it, so the number of records to copy must be fixed before
    // the first one is appended.
    source.Assign(source);
    EXPECT_EQ(Keys(source), (std::vector<int>{1, 2, 1, 2}));
}

} // namespace
