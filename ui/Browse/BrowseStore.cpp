/*
 * Keeps a list's rows as vectors of QVariant, one slot per field, and fills their costly details
 * after the rows have been announced. Rows are appended between BeginUpdate and EndUpdate; the
 * outermost EndUpdate queues them, starts a zero-interval timer and publishes the first new
 * number. The timer runs LoadBatch, which has LoadRow fetch and write details through the virtual
 * hooks until the queue is used up, and EnsureData takes the same path for one row at once. Init
 * has to run before rows are added, because the row flags are reached by field index. The manager
 * at the end shares stores by name.
 */
#include "ui/Browse/BrowseStore.h"

#include "Converter/Core/dmProject.h"

#include <QTimer>

namespace {
const QString kVisible = QStringLiteral("Visible");
const QString kIsFolder = QStringLiteral("IsFolder");
const QString kIsLoaded = QStringLiteral("IsLoaded");
} // namespace

TBrowseStore::TBrowseStore(const QString& AName) : FName(AName) {}

TBrowseStore::~TBrowseStore()
{
    delete FLoader;
}

// Runs after construction, through Create, because CreateFields is virtual: called from the
// constructor it would not reach the descendant's version. The indexes are looked up last, once
// the fields exist.
void TBrowseStore::Init()
{
    CreateFields();
    FVisible = FieldIndex(kVisible);
    FIsFolder = FieldIndex(kIsFolder);
    FIsLoaded = FieldIndex(kIsLoaded);
}

void TBrowseStore::CreateFields()
{
    // The base fields; none of them is a list column except "OrderID",
    // which a view shows when it offers manual order.
    for (const QString& N : {QStringLiteral("OwnerID"), QStringLiteral("Owner")}) {
        const int I = AddField(N, sftInteger, false);
        FFields[size_t(I)].StoreVisible = false;
    }
    for (const QString& N : {kIsLoaded, QStringLiteral("IsOwner"), kVisible, kIsFolder}) {
        const int I = AddField(N, sftBoolean, false);
        FFields[size_t(I)].StoreVisible = false;
    }
    const int Order = AddField(QStringLiteral("OrderID"), sftInteger, false, 0, QStringLiteral("#"));
    FFields[size_t(Order)].StoreVisible = false;
}

int TBrowseStore::AddField(const QString& Name, TStoreFieldType Type, bool Visible, int Size, const QString& Label)
{
    TStoreField F;
    F.Name = Name;
    F.Type = Type;
    F.Visible = Visible;
    F.Size = Size;
    F.DisplayLabel = Label;
    F.RightAligned = Type == sftInteger || Type == sftLargeint;
    FFields.push_back(std::move(F));
    // Rows that already exist grow with the field list, so that Value can index a row by any valid
    // field number.
    for (auto& Row : FRows) Row.resize(FFields.size());
    return int(FFields.size()) - 1;
}

int TBrowseStore::FieldIndex(const QString& Name) const
{
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].Name.compare(Name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

TStoreField* TBrowseStore::FindField(const QString& Name)
{
    const int I = FieldIndex(Name);
    return I < 0 ? nullptr : &FFields[size_t(I)];
}

QVariant TBrowseStore::Value(int RecNo, int Field) const
{
    if (RecNo < 1 || RecNo > RecordCount() || Field < 0 || Field >= FieldCount()) return QVariant();
    return FRows[size_t(RecNo - 1)][size_t(Field)];
}

QVariant TBrowseStore::Value(int RecNo, const QString& Field) const
{
    return Value(RecNo, FieldIndex(Field));
}

void TBrowseStore::SetValue(int RecNo, int Field, const QVariant& Value)
{
    if (RecNo < 1 || RecNo > RecordCount() || Field < 0 || Field >= FieldCount()) return;
    QVariant V = Value;
    // Texts keep to the field's size.
    const TStoreField& F = FFields[size_t(Field)];
    if (F.Size > 0 && (F.Type == sftString || F.Type == sftWideString) && V.typeId() == QMetaType::QString)
        V = V.toString().left(F.Size);
    FRows[size_t(RecNo - 1)][size_t(Field)] = V;
}

void TBrowseStore::SetValue(int RecNo, const QString& Field, const QVariant& Value)
{
    SetValue(RecNo, FieldIndex(Field), Value);
}

QString TBrowseStore::FormatDateTime(TDateTime Value)
{
    return DateTimeUtil::ToQDateTime(Value).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

QString TBrowseStore::DisplayText(int RecNo, int Field) const
{
    const QVariant V = Value(RecNo, Field);
    const TStoreField& F = FFields.at(size_t(Field));
    // A field's own GetText comes before the null check, so it must cope with an invalid value.
    if (F.GetText) return F.GetText(V);
    if (!V.isValid() || V.isNull()) return QString();
    switch (F.Type) {
    case sftBoolean:
        return QString();
    case sftDateTime:
        return FormatDateTime(V.toDouble());
    default:
        return V.toString();
    }
}

QString TBrowseStore::DisplayText(int RecNo, const QString& Field) const
{
    const int I = FieldIndex(Field);
    return I < 0 ? QString() : DisplayText(RecNo, I);
}

int TBrowseStore::Append()
{
    FRows.emplace_back(FFields.size());
    const int RecNo = RecordCount();
    SetValue(RecNo, FVisible, true);
    SetValue(RecNo, FIsFolder, false);
    SetValue(RecNo, FIsLoaded, false);
    // Remembers just the first row since the last EndUpdate; the rows after it follow without a
    // gap up to RecordCount.
    if (FFirstNew == 0) FFirstNew = RecNo;
    return RecNo;
}

void TBrowseStore::Delete(int RecNo)
{
    if (RecNo < 1 || RecNo > RecordCount()) return;
    // Published before the erase, while RecNo still names the row being deleted.
    Publish(QStringLiteral(".file.delete"), RecNo);
    FRows.erase(FRows.begin() + (RecNo - 1));
}

void TBrowseStore::Clear()
{
    // The queue holds record numbers, which would point at other rows once the list is filled
    // again.
    StopUpdate();
    FRows.clear();
    FFirstNew = 0;
}

int TBrowseStore::Locate(const QString& Field, const QVariant& Value) const
{
    const int I = FieldIndex(Field);
    if (I < 0) return 0;
    for (size_t r = 0; r < FRows.size(); ++r)
        if (FRows[r][size_t(I)] == Value) return int(r) + 1;
    return 0;
}

void TBrowseStore::Publish(const QString& Suffix, int RecNo) const
{
    if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(FName + Suffix, QVariant(RecNo));
}

void TBrowseStore::EndUpdate(bool bFindInfo)
{
    // Nested calls only count down. With two BeginUpdate calls, the first EndUpdate leaves 1 and
    // returns, the second reaches 0 and goes on.
    if (FUpdateCount > 0 && --FUpdateCount > 0) return;
    const int First = FFirstNew;
    FFirstNew = 0;
    if (First == 0) return;
    if (bFindInfo) {
        for (int r = First; r <= RecordCount(); ++r)
            if (RequestFileInfo(r)) FPending.push_back(r);
        if (FPendingPos < FPending.size()) {
            if (!FLoader) {
                FLoader = new QTimer();
                FLoader->setInterval(0);
                QObject::connect(FLoader, &QTimer::timeout, [this] { LoadBatch(); });
            }
            // The timer fires from the event loop, so the details are loaded in later turns and
            // not inside this call.
            FLoader->start();
        }
    }
    Publish(QStringLiteral(".file.add"), First);
}

void TBrowseStore::StopUpdate()
{
    if (FLoader) FLoader->stop();
    FPending.clear();
    FPendingPos = 0;
}

void TBrowseStore::LoadRow(int RecNo)
{
    const int ID = FieldIndex(IDField());
    std::unique_ptr<TObject> Info;
    try {
        Info = MakeFileInfo(Value(RecNo, ID), 0);
    } catch (const std::exception&) {
        // An item that cannot be read keeps its row without details.
    }
    BeforeUpdateInfo(RecNo);
    if (Info) WriteFileInfo(RecNo, Info.get(), 0);
    // Set even when there was no info or reading it failed; otherwise the row would be asked for
    // again and again.
    SetValue(RecNo, FIsLoaded, true);
}

void TBrowseStore::LoadBatch()
{
    int Done = 0;
    while (FPendingPos < FPending.size() && Done < BatchSize) {
        const int RecNo = FPending[FPendingPos++];
        // A row that EnsureData filled in the meantime is skipped and does not count towards the
        // batch.
        if (RecNo > RecordCount() || IsLoaded(RecNo)) continue;
        LoadRow(RecNo);
        ++Done;
        Publish(QStringLiteral(".file.update"), RecNo);
    }
    if (FPendingPos >= FPending.size()) StopUpdate();
}

void TBrowseStore::EnsureData(int RecNo)
{
    if (RecNo < 1 || RecNo > RecordCount() || IsLoaded(RecNo)) return;
    LoadRow(RecNo);
    Publish(QStringLiteral(".file.update"), RecNo);
}

TBrowseStore* TBrowseStoreManager::RequestStore(const QString& Name, const TStoreClass& StoreClass)
{
    for (TEntry& E : FStores)
        if (E.Store->Name().compare(Name, Qt::CaseInsensitive) == 0) {
            // The existing store is handed out as it is; StoreClass is called just for a name not
            // yet in the list.
            ++E.RefCount;
            return E.Store.get();
        }
    FStores.push_back({StoreClass(Name), 1});
    return FStores.back().Store.get();
}

void TBrowseStoreManager::ReleaseStore(TBrowseStore* Store)
{
    for (auto It = FStores.begin(); It != FStores.end(); ++It)
        if (It->Store.get() == Store) {
            // Erasing the entry destroys the store, so the caller's pointer is dead after the last
            // release. The loop ends here because the iterator is no longer valid either.
            if (--It->RefCount <= 0) FStores.erase(It);
            return;
        }
}

TBrowseStoreManager& BrowseStoreManager()
{
    static TBrowseStoreManager Manager;
    return Manager;
}
