#pragma once
// Small lists of the rendering engines: 32-bit integers that can keep
// themselves sorted (and then refuse duplicates), and (X, Y) pairs looked up
// by either member.

#include "Common/TObject.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class TIntegerList : public TObject {
public:
    TIntegerList() = default;

    // Unsorted: appends and gives Count - 1. Sorted: inserts in order and gives
    // the position; raises "duplicate value" when Value is present.
    int Add(qint32 Value);
    void Delete(int Index);
    void Clear() { Lst.clear(); }
    int Count() const { return static_cast<int>(Lst.size()); }
    // Ascending, signed.
    void Sort();
    // Binary search (meaningful while sorted): true with the position of
    // Value, false with the position where it would be inserted.
    bool Find(qint32 Value, int& Index) const;
    // The position of Value, -1 when absent.
    int IndexOf(qint32 Value) const;
    // Copies the values (not the Sorted flag).
    void Assign(const TIntegerList& List) { Lst = List.Lst; }

    qint32 Values(int Index) const;
    // Raises "Can not put value into the sorted list" while sorted.
    void SetValues(int Index, qint32 Value);

    bool Sorted() const { return FSorted; }
    // Setting true sorts the list first; setting false only clears the flag.
    void SetSorted(bool Value);

private:
    void CheckIndex(int Index) const;

    std::vector<qint32> Lst;
    bool FSorted = false;
};

struct TXYPoint {
    qint32 X = 0;
    qint32 Y = 0;
};
using PPoint = TXYPoint*;

// The list owns its pairs.
class TPointList : public TObject {
public:
    TPointList() = default;

    int Add(qint32 X, qint32 Y);
    PPoint Get(int Index) const;
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The first position whose X (Y) equals the value, -1 when none; the
    // Point forms give that pair, null when none.
    int LeftIndexOf(qint32 X) const;
    PPoint LeftPointOf(qint32 X) const;
    int RightIndexOf(qint32 Y) const;
    PPoint RightPointOf(qint32 Y) const;

private:
    std::vector<std::unique_ptr<TXYPoint>> FItems;
};
