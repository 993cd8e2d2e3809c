/*
 * Counts the mail tasks alive and hands them their combine list and the list of temporary
 * attachment files through one manager. Each task pairs one Add with one Remove, and asks for its
 * lists in between. The Remove that brings the count to zero deletes the manager, so pointers got
 * from it end there.
 */
#include "Converter/Mail/MailContextMgr.h"

#include "Converter/Mail/MailTask.h"

#include <QFile>

namespace {
TMailContextManager* GManager = nullptr;
}

void TMailContextLink::CreateLists()
{
    FCombineList = std::make_unique<TMailCombineList>();
}

TMailAttachFiles::~TMailAttachFiles()
{
    Clear();
}

void TMailAttachFiles::Add(const QString& FileName, const QString& ContentType)
{
    FList.push_back({FileName, ContentType});
}

void TMailAttachFiles::Clear()
{
    for (const TAttachFile& F : FList) QFile::remove(F.FileName);
    FList.clear();
}

TMailContextManager::TMailContextManager()
    : FLink(std::make_unique<TMailContextLink>())
{
}

TMailContextManager::~TMailContextManager()
{
    // Without this the next MailContextManager() would return the freed manager instead of making
    // a new one.
    if (GManager == this) GManager = nullptr;
}

void TMailContextManager::Add(TMailTask* Task)
{
    ++FRefCount;
    if (!FFiles) FFiles = std::make_unique<TMailAttachFiles>();
    TMailProperties& P = *Task->Properties();
    if (!P.CombineFiles() && P.Attach().Contains(aotSeparateMsg)) {
        auto L = std::make_unique<TMailContextLink>();
        L->CreateLists();
        Task->Link = std::move(L);
        return;
    }
    if (!FLink->CombineList()) FLink->CreateLists();
}

void TMailContextManager::Remove(TMailTask* Task)
{
    Task->Link.reset();
    if (--FRefCount <= 0) delete this;
}

TMailCombineList* TMailContextManager::CombineList(TMailTask* Task) const
{
    // Once a task has made the shared list, it comes before a task's own.
    if (FLink->CombineList()) return FLink->CombineList();
    return Task->Link ? Task->Link->CombineList() : nullptr;
}

TMailContextManager* MailContextManager()
{
    if (!GManager) GManager = new TMailContextManager();
    return GManager;
}

TMailContextManager* CurrentMailContextManager()
{
    return GManager;
}
