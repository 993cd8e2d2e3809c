#pragma once
// Named data blocks: a singly linked chain of (name, block) nodes, the head
// standing for the whole chain. Names are turned into process-wide integer ids
// (letter case ignored) so that a chain compares ids, never texts.
//
// A block is owned by whoever stored it; a routine registered for a name with
// RegisterDispose frees a block of that name (finalising and releasing its
// memory, e.g. with a typed delete) when a new block replaces it in a chain.

#include "Common/TObject.h"

#include <QString>
#include <functional>
#include <memory>

template <typename K, typename V> class THash;

struct TCustomInfo;
using PCustomInfo = TCustomInfo*;

// Frees one block stored under Name.
using TDisposeInfoRef = std::function<void(const QString& Name, void* Data)>;

struct TCustomInfo {
    int FName = 0;              // id of the block's name; 0 for an unnamed node
    void* FData = nullptr;      // the block (or a plain number); never looked into
    PCustomInfo FNext = nullptr;

    // A new node {id of Name, Data, no next}. An empty name and a null block
    // make an unnamed empty head.
    static PCustomInfo Create(const QString& Name, void* Data);
    // Called on a head: stores Data under Name (replacing the block of a node
    // that has the name already) and returns the node that holds it.
    PCustomInfo Add(const QString& Name, void* Data);
    // Called on a head: frees every node after the head. Neither the head nor
    // any block is freed; nodes come from new, so the owner then deletes the head.
    void Destroy();
    // Registers the routine that frees a replaced block of Name; a name keeps
    // its first routine.
    static void RegisterDispose(const QString& Name, const TDisposeInfoRef& Proc);
};

// The block of the first node named Name; null when there is none or Head is null.
void* FindCustomInfo(const TCustomInfo* Head, const QString& Name);
// A new chain of one node, as handed to a task.
inline PCustomInfo NewCustomInfo(const QString& Name, void* Data) { return TCustomInfo::Create(Name, Data); }

// Block names to ids: 1, 2, 3, ... in order of first use, never forgotten.
class TInfoHash : public TObject {
public:
    TInfoHash();
    ~TInfoHash() override;
    // 0 for the empty name.
    int GetID(const QString& Name);
    static TInfoHash& Instance();

private:
    std::unique_ptr<THash<QString, int>> FList;
};

// The process-wide registry of block-freeing routines by name.
class TCustomInfoDispose : public TObject {
public:
    TCustomInfoDispose();
    ~TCustomInfoDispose() override;
    // The single instance, made on first use.
    static TCustomInfoDispose& Init();
    void RegisterDispose(const QString& Name, const TDisposeInfoRef& Proc);
    // Frees Data with the routine registered for Name; nothing at all when
    // there is no routine or Data is null.
    void DisposeInfo(const QString& Name, void* Data);

private:
    // Routines are held by counted reference, like any callable the map keeps.
    std::unique_ptr<THash<QString, std::shared_ptr<TDisposeInfoRef>>> FProcs;
};
