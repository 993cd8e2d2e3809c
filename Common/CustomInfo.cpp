/*
 * Stores data blocks in linked chains and finds them by integer name id. Two process-wide tables
 * serve the chains: one turns names into ids, the other holds a freeing routine per name. Storing
 * walks the chain from the head and either swaps the block in a matching node, handing the old one
 * to its name's routine, or appends a node, so a routine has to be registered before the first
 * replacement that needs it.
 */
#include "Common/CustomInfo.h"

#include "Common/GenericHash.h"

TInfoHash::TInfoHash() : FList(std::make_unique<THash<QString, int>>(false)) {}

TInfoHash::~TInfoHash() = default;

int TInfoHash::GetID(const QString& Name)
{
    if (Name.isEmpty()) return 0;
    int id = FList->Get(Name);
    // Get yields 0 for a name not in the table, which is why ids start at 1: with two names
    // stored, a new one gets 2 + 1 = 3.
    if (id == 0) {
        id = FList->Count() + 1;
        FList->Add(Name, id);
    }
    return id;
}

TInfoHash& TInfoHash::Instance()
{
    static TInfoHash instance;
    return instance;
}

TCustomInfoDispose::TCustomInfoDispose() : FProcs(std::make_unique<THash<QString, std::shared_ptr<TDisposeInfoRef>>>(false)) {}

TCustomInfoDispose::~TCustomInfoDispose() = default;

TCustomInfoDispose& TCustomInfoDispose::Init()
{
    static TCustomInfoDispose instance;
    return instance;
}

void TCustomInfoDispose::RegisterDispose(const QString& Name, const TDisposeInfoRef& Proc)
{
    if (Proc && !FProcs->Exists(Name)) FProcs->Add(Name, std::make_shared<TDisposeInfoRef>(Proc));
}

void TCustomInfoDispose::DisposeInfo(const QString& Name, void* Data)
{
    if (!Data) return;
    const std::shared_ptr<TDisposeInfoRef> proc = FProcs->Get(Name);
    if (proc && *proc) (*proc)(Name, Data);
}

PCustomInfo TCustomInfo::Create(const QString& Name, void* Data)
{
    auto* node = new TCustomInfo;
    node->FName = TInfoHash::Instance().GetID(Name);
    node->FData = Data;
    return node;
}

PCustomInfo TCustomInfo::Add(const QString& Name, void* Data)
{
    const int id = TInfoHash::Instance().GetID(Name);
    // An unnamed head takes the name itself; the loop then matches on the head at once and no node
    // is added.
    if (FName == 0) FName = id;
    PCustomInfo last = this;
    for (PCustomInfo node = this; node; node = node->FNext) {
        if (node->FName == id) {
            // Storing the block a node holds already must not free it.
            if (node->FData != Data) TCustomInfoDispose::Init().DisposeInfo(Name, node->FData);
            node->FData = Data;
            return node;
        }
        last = node;
    }
    last->FNext = Create(Name, Data);
    return last->FNext;
}

void TCustomInfo::Destroy()
{
    PCustomInfo node = FNext;
    FNext = nullptr;
    while (node) {
        PCustomInfo next = node->FNext;
        delete node;
        node = next;
    }
}

void TCustomInfo::RegisterDispose(const QString& Name, const TDisposeInfoRef& Proc)
{
    TCustomInfoDispose::Init().RegisterDispose(Name, Proc);
}

void* FindCustomInfo(const TCustomInfo* Head, const QString& Name)
{
    if (!Head) return nullptr;
    const int id = TInfoHash::Instance().GetID(Name);
    // Unnamed nodes carry id 0, so an empty name has to stop here or it would match one of them.
    if (id == 0) return nullptr;
    for (const TCustomInfo* node = Head; node; node = node->FNext)
        if (node->FName == id) return node->FData;
    return nullptr;
}
