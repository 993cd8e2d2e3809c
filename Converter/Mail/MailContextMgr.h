#pragma once
// What the mail tasks alive at one time share: the combine list (the files
// that make up the output of one message or of the whole run, each with the
// name it is to appear under) and the list of temporary attachment files.
// The first task creates the shared context; the last one to leave frees it.

#include "Common/TObject.h"
#include "Converter/Core/MailProp.h"

#include <QString>

#include <memory>
#include <vector>

class TMailTask;

class TMailContextLink : public TObject {
public:
    void CreateLists();
    TMailCombineList* CombineList() const { return FCombineList.get(); }

private:
    std::unique_ptr<TMailCombineList> FCombineList;
};

struct TAttachFile {
    QString FileName;
    QString ContentType;
};

// Temporary files of attachments; deleted from disk when cleared or freed.
class TMailAttachFiles : public TObject {
public:
    ~TMailAttachFiles() override;
    void Add(const QString& FileName, const QString& ContentType);
    const TAttachFile* GetFile(int Index) const { return &FList.at(size_t(Index)); }
    int Count() const { return int(FList.size()); }
    void Clear();

private:
    std::vector<TAttachFile> FList;
};

class TMailContextManager : public TObject {
public:
    TMailContextManager();
    ~TMailContextManager() override;

    // Registers a task; a task of a run that neither combines files nor
    // keeps attached messages with their parent gets a list of its own.
    void Add(TMailTask* Task);
    // Unregisters a task; the last one frees the manager.
    void Remove(TMailTask* Task);
    // The shared list when there is one, else the task's own.
    TMailCombineList* CombineList(TMailTask* Task) const;
    TMailAttachFiles* Attaches(TMailTask* Task) const { return FFiles.get(); }
    int RefCount() const { return FRefCount; }

private:
    int FRefCount = 0;
    std::unique_ptr<TMailContextLink> FLink;
    std::unique_ptr<TMailAttachFiles> FFiles;
};

// The current manager, made when there is none.
TMailContextManager* MailContextManager();
// The current manager or null; does not make one.
TMailContextManager* CurrentMailContextManager();
