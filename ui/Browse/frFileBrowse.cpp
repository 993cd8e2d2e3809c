/*
 * Keeps a store of the files in the current folder and fills it again when the folder changes,
 * when the filter changes while the frame is active, or on "browse.refresh" while active. These
 * paths meet in ReloadFolder, which runs one enumerator into the store and then calls ShowList,
 * where a derived frame can show the rows. FileStoreClass must be set before the first frame is
 * made, or the constructor throws.
 */
#include "ui/Browse/frFileBrowse.h"

#include "Common/TxmlNode.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/dmProject.h"

TFileStoreClass& FileStoreClass()
{
    static TFileStoreClass Class;
    return Class;
}

TFileBrowseFrame::TFileBrowseFrame(QWidget* Parent) : TBrowseFrame(Parent)
{
    if (!FileStoreClass()) throw EAssertionFailed(QStringLiteral("FileStoreClass not assigned"));
    FStore = dynamic_cast<TFileStore*>(DataStoreManager().RequestStore(QStringLiteral("files"), FileStoreClass()));
    if (!FStore) throw EAssertionFailed(QStringLiteral("FileStoreClass not assigned"));
    if (IMessageBusEx* Bus = MessageBus()) {
        Bus->Subscribe(QStringLiteral("store.request"), TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant& V) {
                           if (auto Out = VarToOutputValue(V)) Out->SetValue(ObjectToVariant(FStore));
                       }));
        Bus->Subscribe(QStringLiteral("browse.refresh"), TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant&) {
                           if (Active()) ReloadFolder();
                       }));
    }
}

TFileBrowseFrame::~TFileBrowseFrame()
{
    // The handlers use FStore, so they go first; the enumeration is then stopped before the store
    // is given back.
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
    if (FStore) FStore->CancelEnum();
    DataStoreManager().ReleaseStore(FStore);
}

void TFileBrowseFrame::ShowList()
{
    if (!FCurrentFolder.isEmpty()) RequestCheckedFiles(IncludeTrailingDelimiter(FCurrentFolder));
}

void TFileBrowseFrame::ReloadFolder()
{
    BeginBusy();
    FStore->CancelEnum();
    FStore->BeginUpdate();
    try {
        FStore->Clear();
        // The store lives in the store manager; the enumerator does not own it.
        std::shared_ptr<IFileEnumClient> Client(static_cast<IFileEnumClient*>(FStore), [](IFileEnumClient*) {});
        auto Enum = std::make_shared<TFileEnum>(Client);
        if (FStoreFiltered && FFilter.Ext() != QLatin1String("*")) Enum->SetFilter(&FFilter);
        FStore->SetFileEnum(Enum.get());
        // A derived frame gets the enumerator here with its filter already attached, and before
        // the first name is read.
        PrepareEnum(*Enum);
        if (!FCurrentFolder.isEmpty()) Enum->EnumFiles(IncludeTrailingDelimiter(FCurrentFolder));
    } catch (...) {
        // Closes both brackets opened above before the error goes on. ShowList is skipped then.
        FStore->EndUpdate(true);
        EndBusy();
        throw;
    }
    FStore->EndUpdate(true);
    EndBusy();
    ShowList();
}

void TFileBrowseFrame::FolderChanged(const QString& Folder)
{
    FCurrentFolder = Folder;
    ReloadFolder();
}

void TFileBrowseFrame::FilterChanged(TFilterProperties* Filter)
{
    TBrowseFrame::FilterChanged(Filter);
    // Kept even while the frame is inactive, for the next reload; null leaves the previous filter
    // in place.
    if (Filter) Filter->AssignTo(FFilter);
    if (Active()) ReloadFolder();
}

void TFileBrowseFrame::ActiveChanged(bool Active)
{
    TBrowseFrame::ActiveChanged(Active);
    if (Active) ShowList();
}

void TFileBrowseFrame::Init(const TxmlNode* Node)
{
    TBrowseFrame::Init(Node);
    // Options() is filled by the base Init, so that call has to come first.
    TField* Order = FStore->fieldOrderID();
    Order->Visible = (Options() & boOrder) != 0;
    SetStoreFieldVisible(*Order, Order->Visible);
}
