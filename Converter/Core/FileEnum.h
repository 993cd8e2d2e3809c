#pragma once
// Walks what a user or a caller hands over as sources (a folder, a list of
// paths, dropped files) and reports every folder and every accepted file to
// a client. It does not descend by itself: the client decides whether to
// enumerate a reported folder in turn, which makes recursion, progress and
// cancelling the client's business. Each folder (by device and inode, so a
// symbolic-link loop is walked once) is read at most once per enumerator.

#include "Common/DateTime.h"
#include "Converter/Core/FileFilter.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMimeData;
class IFileEnum;

enum TFileEnumFlagType { feResolveShortcuts };
using TFileEnumFlags = TEnumSet<TFileEnumFlagType>;

// Raised before a folder is read.
using TLoadProgressEvent = std::function<void(const QString& Folder, bool& bCancel)>;
// Lets the caller overrule the filter for one file.
using TFilterItemEvent = std::function<void(const QString& Path, bool& Accept)>;

// The directory entry being reported.
struct TSearchRec {
    QString Name;
    bool IsDirectory = false;
    qint64 Size = 0;
    TDateTime Time = 0;
};

class IFileEnumClient {
public:
    virtual ~IFileEnumClient() = default;
    virtual void AddFile(IFileEnum& Enum, const QString& FileName) = 0;
    // Folder ends with '/'.
    virtual void AddFolder(IFileEnum& Enum, const QString& Folder) = 0;
};

// A client that is told which enumerator serves it.
class IFileEnumClient2 {
public:
    virtual ~IFileEnumClient2() = default;
    virtual IFileEnum* GetFileEnum() const = 0;
    virtual void SetFileEnum(IFileEnum* Enum) = 0;
};

class IFileEnum {
public:
    virtual ~IFileEnum() = default;
    virtual TLoadProgressEvent GetOnProgress() const = 0;
    virtual void SetOnProgress(const TLoadProgressEvent& Event) = 0;
    virtual TFileFilter* GetFilter() const = 0;
    // Not owned; none accepts every file.
    virtual void SetFilter(TFileFilter* Filter) = 0;
    virtual TFilterItemEvent GetOnFilterItem() const = 0;
    virtual void SetOnFilterItem(const TFilterItemEvent& Event) = 0;
    virtual std::shared_ptr<IFileEnumClient> GetClient() const = 0;
    virtual TFileEnumFlags GetFlags() const = 0;
    virtual void SetFlags(TFileEnumFlags Flags) = 0;
    // Reads one folder (Folder ends with a path delimiter).
    virtual void EnumFiles(const QString& Folder) = 0;
    // Reads each path of the list.
    virtual void EnumFiles(const QStringList& Files) = 0;
    // Reads the local files of dropped data.
    virtual void EnumFiles(const QMimeData& DataObject) = 0;
    // Stops the current folder loop.
    virtual void Abort() = 0;
    // The entry being reported; none outside a client call.
    virtual const TSearchRec* CurrentSearchRec() const = 0;
    // 0 while the first folder is read, one more for each nested level.
    virtual int CurrentRecurseLevel() const = 0;
    virtual bool Canceled() const = 0;
};
using IFileEnumPtr = std::shared_ptr<IFileEnum>;

class TFileEnum : public IFileEnum {
public:
    explicit TFileEnum(std::shared_ptr<IFileEnumClient> Client);
    ~TFileEnum() override;
    TFileEnum(const TFileEnum&) = delete;
    TFileEnum& operator=(const TFileEnum&) = delete;

    TLoadProgressEvent GetOnProgress() const override { return FOnProgress; }
    void SetOnProgress(const TLoadProgressEvent& Event) override { FOnProgress = Event; }
    TFileFilter* GetFilter() const override { return FFilter; }
    void SetFilter(TFileFilter* Filter) override { FFilter = Filter; }
    TFilterItemEvent GetOnFilterItem() const override { return FOnFilterItem; }
    void SetOnFilterItem(const TFilterItemEvent& Event) override { FOnFilterItem = Event; }
    std::shared_ptr<IFileEnumClient> GetClient() const override { return FClient; }
    TFileEnumFlags GetFlags() const override { return FFlags; }
    void SetFlags(TFileEnumFlags Flags) override { FFlags = Flags; }
    void EnumFiles(const QString& Folder) override;
    void EnumFiles(const QStringList& Files) override;
    void EnumFiles(const QMimeData& DataObject) override;
    void Abort() override { FAbort = true; }
    const TSearchRec* CurrentSearchRec() const override { return FSearchRec ? &*FSearchRec : nullptr; }
    int CurrentRecurseLevel() const override { return FCurrentRecurseLevel > 0 ? FCurrentRecurseLevel - 1 : 0; }
    bool Canceled() const override { return FCanceled; }

private:
    bool Accept(const QString& Path, const QString& FilterPath);
    void EnumPath(const QString& Path);

    std::shared_ptr<IFileEnumClient> FClient;
    TFileFilter* FFilter = nullptr;
    TLoadProgressEvent FOnProgress;
    // Folders read already, by device and inode.
    QSet<std::pair<quint64, quint64>> FFolderHash;
    TFilterItemEvent FOnFilterItem;
    std::optional<TSearchRec> FSearchRec;
    int FCurrentRecurseLevel = 0;
    bool FAbort = false;
    bool FCanceled = false;
    TFileEnumFlags FFlags{feResolveShortcuts};
};

// A new enumerator with the filter set; a client that implements
// IFileEnumClient2 is told about it.
IFileEnumPtr CreateFileEnum(const std::shared_ptr<IFileEnumClient>& Client, TFileFilter* Filter);

using TEnumProc = std::function<void(IFileEnum& Enum, const QString& FileName, bool IsFolder)>;

// Adapts a callback to the client interface.
class TEnumListClient : public IFileEnumClient {
public:
    explicit TEnumListClient(TEnumProc Proc) : FProc(std::move(Proc)) {}
    void AddFile(IFileEnum& Enum, const QString& FileName) override { FProc(Enum, FileName, false); }
    void AddFolder(IFileEnum& Enum, const QString& Folder) override { FProc(Enum, Folder, true); }

private:
    TEnumProc FProc;
};

// Enumerates the folder Path (ending with a delimiter) with Filter; true
// unless a progress event cancelled.
bool EnumFilesByFilter(const QString& Path, const TEnumProc& Proc, TFileFilter* Filter);
// The same with a filter over the ';'-separated extensions Ext (none when empty).
bool EnumFilesByExt(const QString& Path, const TEnumProc& Proc, const QString& Ext);
