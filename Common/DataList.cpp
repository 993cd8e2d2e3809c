/*
 * Manages a list of equally sized heap records through raw pointers. Add allocates a zeroed block,
 * and Delete, Remove, Clear and the destructor pass a record through ClearRecord before freeing
 * it. Reordering moves the pointers and leaves the blocks where they are, so a record's address
 * stays good until the record is freed.
 */
#include "Common/DataList.h"

#include "Common/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

TDataList::TDataList(int DataSize) : FDataSize(DataSize) {}

TDataList::TDataList(int DataSize, TClearDataEvent OnClearData)
    : FDataSize(DataSize), FOnClearData(std::move(OnClearData))
{
}

TDataList::TDataList(int DataSize, TClearDataRef OnDestroyData)
    : FDataSize(DataSize), FOnClearDataRef(std::move(OnDestroyData))
{
}

TDataList::~TDataList()
{
    Clear();
}

void* TDataList::Add()
{
    // A size of zero or less still allocates one byte, so that such a record has an address of its
    // own for IndexOf and Remove.
    void* data = std::calloc(1, FDataSize > 0 ? size_t(FDataSize) : 1);
    if (!data) throw std::bad_alloc();
    try {
        // Growing the vector can throw; the block is not in the list yet, so it has to be freed
        // here.
        FLst.push_back(data);
    } catch (...) {
        std::free(data);
        throw;
    }
    return data;
}

void TDataList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void* TDataList::Items(int Index) const
{
    CheckIndex(Index);
    return FLst[size_t(Index)];
}

void TDataList::ClearRecord(void* Data)
{
    // One callback runs at most: OnClearData, when set, takes precedence over OnDestroyData,
    // including the one Release installs.
    if (FOnClearData)
        FOnClearData(this, Data);
    else if (FOnClearDataRef)
        FOnClearDataRef(Data);
}

void TDataList::Delete(int Index)
{
    CheckIndex(Index);
    void* data = FLst[size_t(Index)];
    // Taken out before the callback runs, so a callback that looks at the list no longer finds
    // this record.
    FLst.erase(FLst.begin() + Index);
    // Free the block even when finalising it fails.
    try {
        ClearRecord(data);
    } catch (...) {
        std::free(data);
        throw;
    }
    std::free(data);
}

int TDataList::IndexOf(const void* Data) const
{
    auto it = std::find(FLst.begin(), FLst.end(), Data);
    return it == FLst.end() ? -1 : int(it - FLst.begin());
}

void TDataList::Remove(void* Data)
{
    const int index = IndexOf(Data);
    if (index >= 0) Delete(index);
}

void TDataList::Clear()
{
    // The records leave the list first, so a callback never sees a half-freed list.
    std::vector<void*> records;
    records.swap(FLst);
    for (void* data : records) {
        ClearRecord(data);
        std::free(data);
    }
}

void TDataList::Move(int Index, int NewIndex)
{
    CheckIndex(Index);
    CheckIndex(NewIndex);
    if (Index == NewIndex) return;
    void* data = FLst[size_t(Index)];
    FLst.erase(FLst.begin() + Index);
    // NewIndex counts positions after the removal: moving 0 to 2 in A B C D gives B C D, then B C
    // A D.
    FLst.insert(FLst.begin() + NewIndex, data);
}

void TDataList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FLst[size_t(Index1)], FLst[size_t(Index2)]);
}

void TDataList::Sort(const TDataCompare& Compare)
{
    // The stable sort keeps records that compare equal in their present order.
    std::stable_sort(FLst.begin(), FLst.end(),
                     [&Compare](const void* a, const void* b) { return Compare(a, b) < 0; });
}

void TDataList::Assign(const TDataList& List, const TCopyDataRef& CopyData)
{
    // A copy of the source order, so a list can also be assigned onto itself.
    const std::vector<void*> sources = List.FLst;
    FLst.reserve(FLst.size() + sources.size());
    // The smaller size bounds the copy: from 16-byte records into 24-byte ones, 16 bytes are
    // copied and the last 8 stay zero.
    const size_t bytes = size_t(std::min(FDataSize, List.FDataSize));
    for (const void* source : sources) {
        void* dest = Add();
        if (CopyData)
            CopyData(source, dest);
        else if (bytes > 0)
            std::memcpy(dest, source, bytes);
    }
}

void TDataList::Release(TDataList* List, TClearDataRef ClearData)
{
    if (!List) return;
    List->SetOnDestroyData(std::move(ClearData));
    delete List;
}
