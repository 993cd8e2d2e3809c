#pragma once
// The named in-memory record stores behind the lists of the program and the
// rows handed to reports. A store keeps its rows in one memory table with a
// fixed set of base fields, lets a descendant add its own, and fills the
// costly columns of new rows in the background: one worker thread per info
// level computes the info objects and hands them back to the main thread in
// batches, where they are written into the rows. Views learn of new and
// updated rows over the message bus ("<name>.file.add", "<name>.file.update").

#include "Common/TObject.h"
#include "Converter/Core/FileFilter.h"
#include "Platform/DataSet/DataSet.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QObject;
class QThread;
class TCustomProperties;
class TDataStore;

// The data of "<name>.file.update": the row whose info of a level was
// written. Allocated by the store, freed by the bus.
struct TFileUpdate {
    qint32 RecNo;
    qint32 Level;
};

// The worker of one info level: takes ID lists, calls the store's
// MakeFileInfo for each row on its own thread and sends the infos back in
// batches, at most every 300 ms and once at the end of each list.
class TInfoTask {
public:
    TInfoTask(TDataStore& Store, int Level, quint64 Generation);
    ~TInfoTask();
    TInfoTask(const TInfoTask&) = delete;
    TInfoTask& operator=(const TInfoTask&) = delete;

    const QString& Name() const { return FName; }
    int Level() const { return FLevel; }
    void SetLevel(int Value) { FLevel = Value; }
    quint64 Generation() const { return FGeneration; }
    void Start();
    // Message 1: a list of rows to fill; the task takes it.
    void Send(std::unique_ptr<TFileIDList> List);
    // Asks the task to end and waits for it.
    void Terminate();

private:
    struct TState;
    void Run();

    TDataStore& FStore;
    QString FName;
    int FLevel;
    quint64 FGeneration;
    std::shared_ptr<TState> FState;
    QThread* FThread = nullptr;
};

// The list-column mark of a field: true when it may be shown as a column.
bool IsStoreFieldVisible(const TField& Field);
void SetStoreFieldVisible(TField& Field, bool Visible);

class TDataStore : public TObject {
public:
    // A store of its own table; Init runs the creation steps.
    explicit TDataStore(const QString& AName);
    // A store over a table given by the caller, which keeps it; the table
    // must hold the base fields already.
    explicit TDataStore(TMemData* AData);
    // Stops the info tasks. A descendant whose MakeFileInfo reads its own
    // members calls StopUpdate in its destructor.
    ~TDataStore() override;
    TDataStore(const TDataStore&) = delete;
    TDataStore& operator=(const TDataStore&) = delete;

    // Makes a store of class T and runs its creation steps.
    template <class T, class... A> static std::unique_ptr<T> Create(A&&... Args)
    {
        auto S = std::make_unique<T>(std::forward<A>(Args)...);
        S->Init();
        return S;
    }

    TMemData* Data() const { return FData; }
    const QString& Name() const { return FName; }
    int UpdateCount() const { return FUpdateCount; }
    TField* fieldIsLoaded() const { return FfieldIsLoaded; }
    TField* fieldOwner() const { return FfieldOwner; }
    TField* fieldOwnerID() const { return FfieldOwnerID; }
    TField* fieldIsOwner() const { return FfieldIsOwner; }
    TField* fieldVisible() const { return FfieldVisible; }
    TField* fieldOrderID() const { return FfieldOrderID; }
    TField* fieldIsFolder() const { return FfieldIsFolder; }

    // ---- Operations of descendants ----
    // On the worker thread of the level: the info of the row with that
    // identity, or null.
    virtual std::unique_ptr<TObject> MakeFileInfo(const QVariant& ID, int Level) = 0;
    // On the main thread, with the row current and in edit state.
    virtual void WriteFileInfo(TObject* Info, int Level) = 0;
    virtual void PrepareInfoTask(TInfoTask& Task, int Level) { Task.SetLevel(Level); }
    // On the worker thread when its task starts and ends.
    virtual void BeginInfoTask(int Level) {}
    virtual void EndInfoTask(int Level) {}
    virtual void CreateFields();
    virtual QString GroupField() const { return QString(); }
    virtual QString MainField() const = 0;
    virtual TField* IDField() const = 0;
    virtual void DoEndUpdate() {}
    // With a newly added row current: adds it to List when it needs info.
    virtual void RequestFileInfo(TFileIDList& List) = 0;
    virtual void BeforeUpdateInfo() {}
    virtual void DoDelete() {}
    virtual TObject* GetCustomData() { return nullptr; }
    virtual void AdjustProperties(TCustomProperties* Properties) {}
    // Stops the tasks and drops every row.
    virtual void Clear();
    virtual bool CanCheckRecord() { return true; }

    // ---- Loading ----
    TField* AddField(const QString& Name, TFieldType FieldType, bool Visible, int Size = 0);
    void BeginUpdate();
    // The outermost call queues the new rows for their info (bFindInfo) and
    // publishes "<name>.file.add" with the number of the first new row.
    void EndUpdate(bool bFindInfo);
    // Ends every info task; rows not filled yet stay not loaded.
    void StopUpdate();
    // Fill the current row's level-0 info on this thread: EnsureData marks
    // the row loaded even without info, ValidateInfo only with one.
    void ValidateInfo();
    void EnsureData();
    void Delete(int RecNo);
    // Copies the current row into the current row of Target (every field
    // but "RecId", by name).
    void CopyRecord(TMemData& Target);
    void Locate(int RecNo) { FData->SetRecNo(RecNo); }

    // ---- Rows as the lists read them (main thread) ----
    int RecordCount() const { return FData->RecordCount(); }
    int FieldCount() const { return FData->FieldCount(); }
    TField& Field(int Index) const { return *FData->Field(Index); }
    // -1 when absent; letter case ignored.
    int FieldIndex(const QString& Name) const;
    TField* FindField(const QString& Name) const { return FData->FindField(Name); }
    bool HasField(const QString& Name) const { return FindField(Name) != nullptr; }
    // A value of row RecNo (from 1); the cursor stays where it is.
    QVariant Value(int RecNo, int Field) const { return FData->ValueAt(RecNo, Field); }
    QVariant Value(int RecNo, const QString& Field) const { return Value(RecNo, FieldIndex(Field)); }
    // The text a list shows for a value: the field's get-text handler when
    // it has one, dates as "yyyy-MM-dd hh:mm", Booleans and nulls empty.
    QString DisplayText(int RecNo, int Field);
    QString DisplayText(int RecNo, const QString& Field) { return DisplayText(RecNo, FieldIndex(Field)); }
    // Changes one value of a row (edited and posted).
    void SetValue(int RecNo, const QString& Field, const QVariant& Value);
    bool IsVisible(int RecNo) const { return Value(RecNo, FfieldVisible->Index()).toBool(); }
    bool IsFolder(int RecNo) const { return Value(RecNo, FfieldIsFolder->Index()).toBool(); }
    bool IsLoaded(int RecNo) const { return Value(RecNo, FfieldIsLoaded->Index()).toBool(); }
    // Appends a row (visible, not a folder, not loaded, ordered last),
    // lets Fill set its other fields, posts it and answers its number.
    int AppendRow(const std::function<void()>& Fill = {});
    // The first row whose field holds Value; 0 when none.
    int Find(const QString& Field, const QVariant& Value) const;
    // A date as the lists show it: in the user's form (the table's settings).
    QString FormatDateTime(TDateTime Value) const;

    void AddRef() { ++FRefCount; }
    // True when the reference released was the last.
    bool Release() { return --FRefCount <= 0; }

protected:
    void Init();
    // Hands the rows from FirstRecNo on that need info (RequestFileInfo) to
    // the info tasks, starting them when needed.
    void QueueFileInfo(int FirstRecNo);
    // Sets a field of the current row (in edit state); texts keep to the
    // field's size.
    void SetFieldValue(const QString& Field, const QVariant& Value);

private:
    friend class TInfoTask;
    // A batch of a task, on the main thread.
    void InfoTaskMessage(int Level, quint64 Generation, TFileInfoList& Batch);
    void PostBatch(int Level, quint64 Generation, std::unique_ptr<TFileInfoList> Batch);
    TField* BaseField(const QString& Name, TFieldType Type) const;

    bool FAlienData = false;
    TMemData* FData = nullptr;
    std::unique_ptr<TMemData> FOwnData;
    QString FName;
    int FUpdateCount = 0;
    int FLastRecNo = 0;
    TField* FfieldOwnerID = nullptr;
    TField* FfieldIsLoaded = nullptr;
    TField* FfieldIsOwner = nullptr;
    TField* FfieldOwner = nullptr;
    TField* FfieldVisible = nullptr;
    TField* FfieldOrderID = nullptr;
    TField* FfieldIsFolder = nullptr;
    int FInfoLevels = 0;
    // Receives the batches on the main thread.
    QObject* FInfoTaskDispatch = nullptr;
    std::vector<std::unique_ptr<TInfoTask>> FFileInfoTask;
    // Counts Clear calls: batches computed for rows that are gone are dropped.
    quint64 FGeneration = 0;
    int FRefCount = 0;
};

// Makes a store of its class under a name.
using TDataStoreClass = std::function<std::unique_ptr<TDataStore>(const QString& Name)>;
template <class T> TDataStoreClass DataStoreClassOf()
{
    return [](const QString& Name) -> std::unique_ptr<TDataStore> { return TDataStore::Create<T>(Name); };
}

// Shares stores between views by name (letter case ignored), counting
// references.
class TDataStoreManager : public TObject {
public:
    ~TDataStoreManager() override;
    // The store of that name, made with StoreClass when there is none; one
    // more reference either way.
    TDataStore* RequestStore(const QString& Name, const TDataStoreClass& StoreClass);
    // Drops a reference; the last one frees the store. Null is ignored.
    void ReleaseStore(TDataStore* Store);
    int Count() const { return int(FStore.size()); }

private:
    // By the case-folded name.
    std::map<QString, std::unique_ptr<TDataStore>> FStore;
};

// The program's manager, made on first use.
TDataStoreManager& DataStoreManager();
