/*
 * Keeps 32-bit integers and pairs of them in vectors. In the integer list the FSorted flag decides
 * the path: while it is set, Add and IndexOf go through the binary search of Find and SetValues is
 * refused, so that the order holds. Bad indexes raise EListError. The pair list keeps the order of
 * adding and is searched from the front.
 */
#include "Common/xClasses.h"

#include "Common/Exceptions.h"

#include <algorithm>

namespace {

[[noreturn]] void RaiseIndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

// --- TIntegerList ---

int TIntegerList::Add(qint32 Value)
{
    if (!FSorted) {
        Lst.push_back(Value);
        return Count() - 1;
    }
    int index = 0;
    if (Find(Value, index)) throw EListError(QStringLiteral("duplicate value"));
    // Find has set index to the first larger value's place: adding 3 to {1, 5} gives index 1 and
    // {1, 3, 5}.
    Lst.insert(Lst.begin() + index, Value);
    return index;
}

void TIntegerList::Delete(int Index)
{
    CheckIndex(Index);
    Lst.erase(Lst.begin() + Index);
}

void TIntegerList::Sort() { std::sort(Lst.begin(), Lst.end()); }

bool TIntegerList::Find(qint32 Value, int& Index) const
{
    const auto it = std::lower_bound(Lst.begin(), Lst.end(), Value);
    Index = static_cast<int>(it - Lst.begin());
    return it != Lst.end() && *it == Value;
}

int TIntegerList::IndexOf(qint32 Value) const
{
    if (FSorted) {
        int index = 0;
        return Find(Value, index) ? index : -1;
    }
    const auto it = std::find(Lst.begin(), Lst.end(), Value);
    return it == Lst.end() ? -1 : static_cast<int>(it - Lst.begin());
}

qint32 TIntegerList::Values(int Index) const
{
    CheckIndex(Index);
    return Lst[Index];
}

void TIntegerList::SetValues(int Index, qint32 Value)
{
    // Checked before the index, so a sorted list gives this error even for a bad index.
    if (FSorted) throw EListError(QStringLiteral("Can not put value into the sorted list"));
    CheckIndex(Index);
    Lst[Index] = Value;
}

void TIntegerList::SetSorted(bool Value)
{
    if (Value == FSorted) return;
    // Duplicates already in the list are kept; only later calls of Add refuse them.
    if (Value) Sort();
    FSorted = Value;
}

void TIntegerList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
}

// --- TPointList ---

int TPointList::Add(qint32 X, qint32 Y)
{
    // Each pair has its own allocation, so a PPoint handed out stays good while the list grows,
    // until Clear or the list's end.
    FItems.push_back(std::make_unique<TXYPoint>(TXYPoint{X, Y}));
    return Count() - 1;
}

PPoint TPointList::Get(int Index) const
{
    if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
    return FItems[Index].get();
}

int TPointList::LeftIndexOf(qint32 X) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i]->X == X) return i;
    return -1;
}

PPoint TPointList::LeftPointOf(qint32 X) const
{
    const int i = LeftIndexOf(X);
    return i < 0 ? nullptr : FItems[i].get();
}

int TPointList::RightIndexOf(qint32 Y) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i]->Y == Y) return i;
    return -1;
}

PPoint TPointList::RightPointOf(qint32 Y) const
{
    const int i = RightIndexOf(Y);
    return i < 0 ? nullptr : FItems[i].get();
}
