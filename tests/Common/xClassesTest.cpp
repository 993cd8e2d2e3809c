/*
 * Pins down the rules of two list classes, TIntegerList and TPointList. Two helpers turn a list
 * into a vector and a thrown Exception into its message, so contents and errors can both be
 * compared with EXPECT_EQ. For TIntegerList the sorted flag decides: with it, Add picks the
 * position and refuses duplicates; without it, Add appends and values can be overwritten.
 */
#include "Common/xClasses.h"

#include "Common/Exceptions.h"

#include <gtest/gtest.h>

namespace {

std::vector<qint32> ValuesOf(const TIntegerList& list)
{
    std::vector<qint32> result;
    for (int i = 0; i < list.Count(); ++i) result.push_back(list.Values(i));
    return result;
}

// An empty answer stands for no error. Other exception types are not caught and fail the test.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(IntegerList, SortedAddsInOrderAndRefusesDuplicates)
{
    TIntegerList list;
    list.SetSorted(true);
    EXPECT_EQ(list.Add(5), 0);
    EXPECT_EQ(list.Add(1), 0);
    // Add answers where the value landed: 1 went ahead of 5, and 3 now goes between them.
    EXPECT_EQ(list.Add(3), 1);
    EXPECT_EQ(ValuesOf(list), (std::vector<qint32>{1, 3, 5}));
    EXPECT_EQ(ErrorOf([&] { list.Add(3); }), QStringLiteral("duplicate value"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf(5), 2);
    EXPECT_EQ(list.IndexOf(4), -1);
    int index = -1;
    EXPECT_FALSE(list.Find(4, index));
    // A miss still sets the index, to where the value would be inserted: 4 belongs before the 5 at
    // position 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ErrorOf([&] { list.SetValues(0, 9); }), QStringLiteral("Can not put value into the sorted list"));
    EXPECT_EQ(list.Values(0), 1);
}

TEST(IntegerList, UnsortedKeepsOrderUntilSorted)
{
    TIntegerList list;
    for (qint32 v : {5, 1, 5}) list.Add(v);
    EXPECT_EQ(ValuesOf(list), (std::vector<qint32>{5, 1, 5}));
    EXPECT_EQ(list.IndexOf(5), 0);
    list.SetSorted(true);
    // Duplicates already in the list survive the sorting; only a later Add is refused.
    EXPECT_EQ(ValuesOf(list), (std::vector<qint32>{1, 5, 5}));
    EXPECT_EQ(ErrorOf([&] { list.Add(5); }), QStringLiteral("duplicate value"));

    // Clearing the flag keeps the order; values can be written again.
    list.SetSorted(false);
    list.SetValues(0, 7);
    list.Add(-2);
    EXPECT_EQ(ValuesOf(list), (std::vector<qint32>{7, 5, 5, -2}));
}

TEST(IntegerList, NegativeValuesSortFirst)
{
    TIntegerList list;
    for (qint32 v : {3, -1, 2147483647, -2147483647 - 1, 0}) list.Add(v);
    list.Sort();
    EXPECT_EQ(ValuesOf(list), (std::vector<qint32>{-2147483647 - 1, -1, 0, 3, 2147483647}));
    // Sort orders the values once and leaves the flag alone.
    EXPECT_FALSE(list.Sorted());
}

TEST(IntegerList, AssignDeleteAndBadPositions)
{
    TIntegerList source;
    source.SetSorted(true);
    source.Add(2);
    source.Add(1);
    TIntegerList copy;
    copy.Assign(source);
    // Assign takes the values but not the flag.
    EXPECT_FALSE(copy.Sorted());
    EXPECT_EQ(ValuesOf(copy), (std::vector<qint32>{1, 2}));
    copy.Delete(0);
    EXPECT_EQ(ValuesOf(copy), (std::vector<qint32>{2}));
    EXPECT_EQ(ErrorOf([&] { copy.Delete(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(ErrorOf([&] { copy.Values(-1); }), QStringLiteral("List index out of bounds (-1)"));
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
}

TEST(PointList, LooksUpByEitherMember)
{
    TPointList list;
    EXPECT_EQ(list.Add(1, 2), 0);
    EXPECT_EQ(list.Add(3, 2), 1);
    EXPECT_EQ(list.Add(1, 4), 2);
    EXPECT_EQ(list.LeftIndexOf(1), 0);
    EXPECT_EQ(list.LeftIndexOf(3), 1);
    EXPECT_EQ(list.RightIndexOf(2), 0);
    EXPECT_EQ(list.RightIndexOf(4), 2);
    EXPECT_EQ(list.LeftPointOf(7), nullptr);
    EXPECT_EQ(list.RightPointOf(7), nullptr);
    ASSERT_NE(list.RightPointOf(4), nullptr);
    EXPECT_EQ(list.RightPointOf(4)->X, 1);
    // The same pointer comes back, so lookups answer the stored entry, not a copy.
    EXPECT_EQ(list.LeftPointOf(3), list.Get(1));
    EXPECT_EQ(ErrorOf([&] { list.Get(3); }), QStringLiteral("List index out of bounds (3)"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LeftIndexOf(1), -1);
}
