#pragma once
// A list of fixed-size records. Each record is a zero-filled heap block that
// the list owns from Add until it is deleted, removed or cleared, or the list
// is freed. Records holding C++ objects are built with placement new on the
// block from Add and destroyed in the clear callback.

#include "Common/TObject.h"

#include <functional>
#include <vector>

// Called with the list and a record before the record's block is freed.
using TClearDataEvent = std::function<void(TObject* Sender, void* Data)>;
// Finalises one record before its block is freed.
using TClearDataRef = std::function<void(void* Data)>;
// Copies the record Source into the new record Dest.
using TCopyDataRef = std::function<void(const void* Source, void* Dest)>;
// Negative, zero or positive as record A sorts before, with or after B.
using TDataCompare = std::function<int(const void* A, const void* B)>;

class TDataList : public TObject {
public:
    explicit TDataList(int DataSize);
    TDataList(int DataSize, TClearDataEvent OnClearData);
    TDataList(int DataSize, TClearDataRef OnDestroyData);
    ~TDataList() override;
    TDataList(const TDataList&) = delete;
    TDataList& operator=(const TDataList&) = delete;

    // Appends a new zero-filled record and returns it.
    void* Add();
    int Count() const { return int(FLst.size()); }
    int DataSize() const { return FDataSize; }
    // The record at Index; EListError when Index is out of range.
    void* Items(int Index) const;
    void* GetItem(int Index) const { return Items(Index); }
    void* operator[](int Index) const { return Items(Index); }

    // Takes the record out, runs the clear callback on it and frees it.
    void Delete(int Index);
    // Delete of Data when it is one of the records; otherwise nothing.
    void Remove(void* Data);
    int IndexOf(const void* Data) const;
    // Clear callback and free for every record, in order; then empty.
    void Clear();
    void Move(int Index, int NewIndex);
    void Exchange(int Index1, int Index2);
    void Sort(const TDataCompare& Compare);
    // Appends a copy of every record of List: CopyData fills each new
    // zero-filled record, or, without it, the bytes are copied.
    void Assign(const TDataList& List, const TCopyDataRef& CopyData = nullptr);
    // Frees List (when it exists) with ClearData as its OnDestroyData.
    static void Release(TDataList* List, TClearDataRef ClearData);

    const TClearDataEvent& OnClearData() const { return FOnClearData; }
    void SetOnClearData(TClearDataEvent Value) { FOnClearData = std::move(Value); }
    const TClearDataRef& OnDestroyData() const { return FOnClearDataRef; }
    void SetOnDestroyData(TClearDataRef Value) { FOnClearDataRef = std::move(Value); }

    // Enumerates the record pointers in order.
    std::vector<void*>::const_iterator begin() const { return FLst.begin(); }
    std::vector<void*>::const_iterator end() const { return FLst.end(); }

private:
    void CheckIndex(int Index) const;
    void ClearRecord(void* Data);

    int FDataSize;
    std::vector<void*> FLst;
    TClearDataEvent FOnClearData;
    TClearDataRef FOnClearDataRef;
};
