/*
 * Keeps rows in a memory table, fills their costly columns from worker threads and shares the
 * stores by name. EndUpdate or a descendant hands new rows to QueueFileInfo, which sends each
 * level's TInfoTask its own copy of the ID list. Run computes the infos on the worker thread, and
 * PostBatch queues them to InfoTaskMessage, which writes them into the rows. The workers do not
 * write to the table themselves; they share with the store only the list queue and an end flag.
 * Init must run before any other use, because it creates the table, the base field pointers and
 * the receiver of the batches.
 */
#include "Report/DataStore.h"

#include "Common/xTemplate.h"
#include "Converter/Core/dmProject.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

// A batch is sent when this much time has passed since the last one; the
// first batch of a list sooner, so that the rows on screen fill at once.
constexpr qint64 kBatchMilliseconds = 300;
// Applies again to each list sent, not once per task.
constexpr qint64 kFirstBatchMilliseconds = 50;

} // namespace

// The mark lives in the field's Tag, where 0 means shown and any other number hidden.
bool IsStoreFieldVisible(const TField& Field)
{
    return Field.Tag == 0;
}

void SetStoreFieldVisible(TField& Field, bool Visible)
{
    Field.Tag = Visible ? 0 : 1;
}

// ---------------------------------------------------------------------------

struct TInfoTask::TState {
    // Guards Messages and pairs with Wake. Terminated is atomic because the row loop in Run also
    // reads it without the lock.
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::unique_ptr<TFileIDList>> Messages;
    std::atomic<bool> Terminated{false};
};

TInfoTask::TInfoTask(TDataStore& Store, int Level, quint64 Generation)
    : FStore(Store), FName(Store.Name() + QStringLiteral("_FileInfo")), FLevel(Level), FGeneration(Generation),
      FState(std::make_shared<TState>())
{
}

TInfoTask::~TInfoTask()
{
    // Waits for the thread, since Run works through this object and must not outlive it.
    Terminate();
}

void TInfoTask::Start()
{
    if (FThread) return;
    FThread = QThread::create([this] { Run(); });
    FThread->setObjectName(FName);
    FThread->start();
}

// Callable while the worker is busy: lists queue up and are handled in the order sent. The wake
// comes after the lock is released, so the worker does not wake only to block on it.
void TInfoTask::Send(std::unique_ptr<TFileIDList> List)
{
    {
        std::lock_guard<std::mutex> G(FState->Lock);
        FState->Messages.push_back(std::move(List));
    }
    FState->Wake.notify_one();
}

// Terminated is never set back, so an ended task cannot serve again; StopUpdate drops it and
// QueueFileInfo makes a new one.
void TInfoTask::Terminate()
{
    if (!FThread) return;
    {
        // The flag is set under the lock although it is atomic. Otherwise it could change between
        // the worker's test and its sleep, the wake would be lost and the wait below would never
        // end.
        std::lock_guard<std::mutex> G(FState->Lock);
        FState->Terminated = true;
    }
    FState->Wake.notify_one();
    // Lasts until the MakeFileInfo call in progress returns, as the flag is tested only between
    // rows.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

void TInfoTask::Run()
{
    TState& S = *FState;
    // Calls EndInfoTask when Run is left, still on the worker thread, so that it pairs with
    // BeginInfoTask.
    struct End {
        TInfoTask* T;
        ~End() { T->FStore.EndInfoTask(T->FLevel); }
    } Ender{this};
    FStore.BeginInfoTask(FLevel);
    for (;;) {
        std::unique_ptr<TFileIDList> List;
        {
            std::unique_lock<std::mutex> G(S.Lock);
            // The condition also covers a list sent before the wait began and wakes without cause.
            S.Wake.wait(G, [&] { return S.Terminated || !S.Messages.empty(); });
            // Ending goes before waiting lists, which are dropped. A list is moved out under the
            // lock but worked on without it, so Send does not wait for the computation.
            if (S.Terminated) break;
            List = std::move(S.Messages.front());
            S.Messages.pop_front();
        }
        QElapsedTimer Since;
        Since.start();
        auto Batch = std::make_unique<TFileInfoList>();
        qint64 Due = kFirstBatchMilliseconds;
        for (int i = 0; i < List->Count() && !S.Terminated; ++i) {
            const PFileIDRec Rec = List->GetID(i);
            std::unique_ptr<TObject> Info;
            try {
                Info = FStore.MakeFileInfo(Rec->ID, FLevel);
            } catch (...) {
                // A row whose info fails simply gets none.
            }
            if (Info) Batch->Add(Rec->RecNo, Info.release());
            // Tested after each row only, so a slow row delays the batch. With rows of 20 ms each,
            // the first batch leaves after row 3 (60 > 50) and the next after 16 more (320 > 300).
            if (Since.elapsed() > Due && Batch->Count() > 0) {
                FStore.PostBatch(FLevel, FGeneration, std::move(Batch));
                Batch = std::make_unique<TFileInfoList>();
                Since.restart();
                Due = kBatchMilliseconds;
            }
        }
        // The rest of the list; it may be empty, and InfoTaskMessage then does nothing.
        if (!S.Terminated) FStore.PostBatch(FLevel, FGeneration, std::move(Batch));
    }
}

// ---------------------------------------------------------------------------

TDataStore::TDataStore(const QString& AName) : FName(AName) {}

TDataStore::TDataStore(TMemData* AData) : FAlienData(true), FData(AData) {}

TDataStore::~TDataStore()
{
    if (MessageBus()) MessageBus()->Unsubscribe(static_cast<const void*>(this));
    // The tasks end before the receiver of their batches goes.
    StopUpdate();
    // Qt discards the calls still queued for a deleted object, so no batch reaches the store after
    // this.
    delete FInfoTaskDispatch;
}

// Called by Create after construction, because a virtual call such as CreateFields made from the
// base constructor would not reach the descendant.
void TDataStore::Init()
{
    if (!FAlienData) {
        FOwnData = std::make_unique<TMemData>();
        FData = FOwnData.get();
    }
    // The fields come before Open, and the lookups below need them all. A table given by the
    // caller is not opened here.
    CreateFields();
    if (!FAlienData) FData->Open();
    FfieldOwnerID = BaseField(QStringLiteral("OwnerID"), ftInteger);
    FfieldIsLoaded = BaseField(QStringLiteral("IsLoaded"), ftBoolean);
    FfieldIsOwner = BaseField(QStringLiteral("IsOwner"), ftBoolean);
    FfieldOwner = BaseField(QStringLiteral("Owner"), ftWideString);
    FfieldVisible = BaseField(QStringLiteral("Visible"), ftBoolean);
    FfieldOrderID = BaseField(QStringLiteral("OrderID"), ftInteger);
    FfieldIsFolder = BaseField(QStringLiteral("IsFolder"), ftBoolean);
    if (TField* RecId = FData->FindField(QStringLiteral("RecId"))) SetStoreFieldVisible(*RecId, false);
    // Belongs to the thread that runs Init, and queued batches are delivered there, so Init has to
    // run on the main thread.
    FInfoTaskDispatch = new QObject;
    FInfoLevels = 1;
    FFileInfoTask.resize(size_t(FInfoLevels));
}

// Throws on a missing field or another type, so the other methods can use the base field pointers
// without a test.
TField* TDataStore::BaseField(const QString& Name, TFieldType Type) const
{
    TField* F = FData->FindField(Name);
    if (!F) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
    if (F->DataType() != Type) throw EDatabaseError(QStringLiteral("Invalid field type of '%1'").arg(Name));
    return F;
}

void TDataStore::CreateFields()
{
    if (TField* Order = AddField(QStringLiteral("OrderID"), ftInteger, false)) Order->DisplayLabel = QStringLiteral("Order");
    AddField(QStringLiteral("IsLoaded"), ftBoolean, false);
    AddField(QStringLiteral("Owner"), ftWideString, false, 255);
    AddField(QStringLiteral("OwnerID"), ftInteger, false);
    AddField(QStringLiteral("Visible"), ftBoolean, false);
    AddField(QStringLiteral("IsFolder"), ftBoolean, false);
    AddField(QStringLiteral("IsOwner"), ftBoolean, false);
}

TField* TDataStore::AddField(const QString& Name, TFieldType FieldType, bool Visible, int Size)
{
    // In a table given by the caller the field is only looked up: type, size and visibility are
    // left as they are, and the answer is null when it is absent.
    if (FAlienData) return FData->FindField(Name);
    TField* F = FData->AddField(Name, FieldType, Size);
    F->Visible = Visible;
    SetStoreFieldVisible(*F, Visible);
    return F;
}

void TDataStore::BeginUpdate()
{
    // Only the outermost call notes the last row. With 10 rows present FLastRecNo becomes 10, and
    // EndUpdate takes row 11 as the first new one.
    if (FUpdateCount == 0) {
        FData->Last();
        FLastRecNo = FData->RecNo();
        FData->Loading = true;
        FData->DisableControls();
    }
    ++FUpdateCount;
}

void TDataStore::EndUpdate(bool bFindInfo)
{
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount > 0) return;
    // Tasks of an earlier load end before DoEndUpdate runs; QueueFileInfo then starts fresh ones.
    StopUpdate();
    FData->Loading = false;
    DoEndUpdate();
    if (FLastRecNo > 0) FData->SetRecNo(FLastRecNo);
    if (bFindInfo) QueueFileInfo(FLastRecNo + 1);
    FData->EnableControls();
    if (MessageBus()) MessageBus()->Publish(FName + QStringLiteral(".file.add"), QVariant(FLastRecNo + 1));
}

// Walks the table with its cursor, so the current row changes. Nothing is sent when no row was
// added or none asks for info.
void TDataStore::QueueFileInfo(int FirstRecNo)
{
    TFileIDList List;
    if (FirstRecNo > FData->RecordCount()) return;
    for (FData->SetRecNo(std::max(1, FirstRecNo)); !FData->Eof(); FData->Next()) RequestFileInfo(List);
    if (List.Count() == 0) return;
    for (int i = 0; i < FInfoLevels; ++i) {
        auto Copy = std::make_unique<TFileIDList>();
        Copy->Assign(List);
        auto& Task = FFileInfoTask[size_t(i)];
        if (!Task) {
            Task = std::make_unique<TInfoTask>(*this, i, FGeneration);
            // Comes before Start, because it may change the level, which the thread reads.
            PrepareInfoTask(*Task, i);
            Task->Start();
        }
        Task->Send(std::move(Copy));
    }
}

void TDataStore::StopUpdate()
{
    for (auto& Task : FFileInfoTask) {
        if (Task) Task->Terminate();
        Task.reset();
    }
}

// Called on the worker thread. The shared pointer lets the queued call be copied and frees the
// batch with the last copy, even when the call is discarded unrun.
void TDataStore::PostBatch(int Level, quint64 Generation, std::unique_ptr<TFileInfoList> Batch)
{
    std::shared_ptr<TFileInfoList> B(std::move(Batch));
    QMetaObject::invokeMethod(
        FInfoTaskDispatch, [this, Level, Generation, B] { InfoTaskMessage(Level, Generation, *B); }, Qt::QueuedConnection);
}

void TDataStore::InfoTaskMessage(int Level, quint64 Generation, TFileInfoList& Batch)
{
    // Rows of a batch made before the last Clear are gone or are others now.
    if (Generation != FGeneration) return;
    for (int i = 0; i < Batch.Count(); ++i) {
        const int RecNo = Batch.GetInfo(i)->RecNo;
        TObject* Info = Batch.GetInfo(i)->Info.get();
        // Tested again for each row, since handlers run in between. While the table is being
        // edited a row is skipped, because moving the cursor would disturb that edit.
        if (RecNo < 1 || RecNo > FData->RecordCount() || FData->State() != dsBrowse) continue;
        try {
            FData->SetRecNo(RecNo);
            FData->Edit();
            BeforeUpdateInfo();
            WriteFileInfo(Info, Level);
            // Only level 0 decides whether a row counts as loaded; the infos of other levels leave
            // the mark alone.
            if (Level == 0) FfieldIsLoaded->SetValue(true);
            FData->Post();
        } catch (const std::exception&) {
            // An event handler must not let an error out: the row stays as it was.
            FData->Cancel();
            continue;
        }
        if (MessageBus()) {
            auto* D = static_cast<TFileUpdate*>(std::malloc(sizeof(TFileUpdate)));
            *D = TFileUpdate{RecNo, Level};
            MessageBus()->Publish(FName + QStringLiteral(".file.update"), D, true);
        }
    }
}

void TDataStore::EnsureData()
{
    if (FfieldIsLoaded->AsBoolean()) return;
    // Computed before Edit, so that an error here leaves the table in browse state. A row without
    // info is marked loaded too, and so is not computed again at the next call.
    std::unique_ptr<TObject> Info = MakeFileInfo(IDField()->Value(), 0);
    FData->Edit();
    FfieldIsOwner->SetValue(false);
    BeforeUpdateInfo();
    if (Info) WriteFileInfo(Info.get(), 0);
    FfieldIsLoaded->SetValue(true);
    FData->Post();
}

void TDataStore::ValidateInfo()
{
    if (FfieldIsLoaded->AsBoolean() || IDField()->IsNull()) return;
    const int RecNo = FData->RecNo();
    if (std::unique_ptr<TObject> Info = MakeFileInfo(IDField()->Value(), 0)) {
        FData->Edit();
        WriteFileInfo(Info.get(), 0);
        FfieldIsLoaded->SetValue(true);
        FData->Post();
    }
    if (RecNo > 0) FData->SetRecNo(RecNo);
}

int TDataStore::FieldIndex(const QString& Name) const
{
    const TField* F = FindField(Name);
    return F ? F->Index() : -1;
}

QString TDataStore::FormatDateTime(TDateTime Value) const
{
    return TMacro::FormatDateTime(QStringLiteral("c"), Value, FData->FormatSettings);
}

QString TDataStore::DisplayText(int RecNo, int Field)
{
    if (Field < 0 || Field >= FData->FieldCount() || RecNo < 1 || RecNo > FData->RecordCount()) return QString();
    TField* F = FData->Field(Field);
    // With a handler the cursor moves to RecNo and stays there. During an edit only the edited row
    // gives a text; the others give an empty one.
    if (F->OnGetText) {
        // The handler reads the current row.
        if (FData->State() == dsBrowse) FData->SetRecNo(RecNo);
        else if (FData->RecNo() != RecNo) return QString();
        return F->DisplayText();
    }
    const QVariant V = Value(RecNo, Field);
    if (!V.isValid() || V.isNull()) return QString();
    if (F->DataType() == ftBoolean) return QString();
    if (F->IsDateTime()) return FormatDateTime(V.toDouble());
    return V.toString();
}

void TDataStore::SetFieldValue(const QString& Field, const QVariant& Value)
{
    TField* F = FData->FieldByName(Field);
    // A text of 300 units for a field of size 255 keeps its first 255. Size 0 sets no limit, and
    // values that are not QString pass unchanged.
    if (F->Size() > 0 && (F->DataType() == ftString || F->DataType() == ftWideString) &&
        Value.typeId() == QMetaType::QString)
        F->SetValue(Value.toString().left(F->Size()));
    else
        F->SetValue(Value);
}

void TDataStore::SetValue(int RecNo, const QString& Field, const QVariant& Value)
{
    if (RecNo < 1 || RecNo > FData->RecordCount()) return;
    // A row being appended or edited takes the value as it is.
    if (FData->State() != dsBrowse && FData->RecNo() == RecNo) {
        SetFieldValue(Field, Value);
        return;
    }
    FData->SetRecNo(RecNo);
    FData->Edit();
    try {
        SetFieldValue(Field, Value);
    } catch (...) {
        // Brings the table back to browse state before the error goes on; InfoTaskMessage skips
        // rows in any other state.
        FData->Cancel();
        throw;
    }
    FData->Post();
}

int TDataStore::AppendRow(const std::function<void()>& Fill)
{
    FData->Append();
    try {
        // The defaults are set before Fill, so Fill may replace them. An error in either cancels
        // the new row.
        FfieldOrderID->SetValue(FData->RecNo());
        FfieldVisible->SetValue(true);
        FfieldIsFolder->SetValue(false);
        FfieldIsLoaded->SetValue(false);
        if (Fill) Fill();
    } catch (...) {
        FData->Cancel();
        throw;
    }
    FData->Post();
    return FData->RecNo();
}

// Searches row by row from 1, so 0 can stand for no match; an unknown field gives 0 as well.
int TDataStore::Find(const QString& Field, const QVariant& Value) const
{
    const int I = FieldIndex(Field);
    if (I < 0) return 0;
    for (int r = 1; r <= FData->RecordCount(); ++r)
        if (FData->ValueAt(r, I) == Value) return r;
    return 0;
}

void TDataStore::Delete(int RecNo)
{
    FData->SetRecNo(RecNo);
    DoDelete();
}

void TDataStore::CopyRecord(TMemData& Target)
{
    for (const auto& F : *FData) {
        if (F->FieldName().compare(QLatin1String("RecId"), Qt::CaseInsensitive) == 0) continue;
        Target.FieldByName(F->FieldName())->SetValue(F->Value());
    }
}

void TDataStore::Clear()
{
    // Stops the tasks first, so none posts further batches. Those already queued carry the old
    // number: one made under generation 0 arrives when FGeneration is 1 and is dropped.
    StopUpdate();
    FData->Close();
    FData->Open();
    FLastRecNo = 0;
    ++FGeneration;
}

// ---------------------------------------------------------------------------

TDataStoreManager::~TDataStoreManager()
{
    // Done while the stores are whole: in the base destructor the descendant's part, which
    // MakeFileInfo may use, is already gone.
    for (auto& [Key, Store] : FStore) Store->StopUpdate();
}

TDataStore* TDataStoreManager::RequestStore(const QString& Name, const TDataStoreClass& StoreClass)
{
    const QString Key = Name.toCaseFolded();
    auto It = FStore.find(Key);
    // StoreClass is used only when the name is new; otherwise the existing store is returned,
    // whatever class is asked for. A new store starts at 0 references, and AddRef makes it 1.
    if (It == FStore.end()) It = FStore.emplace(Key, StoreClass(Name)).first;
    It->second->AddRef();
    return It->second.get();
}

void TDataStoreManager::ReleaseStore(TDataStore* Store)
{
    if (!Store) return;
    // The pointer is only compared until it is found, so one that is not in the map is ignored
    // without being read.
    for (auto It = FStore.begin(); It != FStore.end(); ++It)
        if (It->second.get() == Store) {
            if (Store->Release()) {
                Store->StopUpdate();
                FStore.erase(It);
            }
            return;
        }
}

TDataStoreManager& DataStoreManager()
{
    static TDataStoreManager Manager;
    return Manager;
}
