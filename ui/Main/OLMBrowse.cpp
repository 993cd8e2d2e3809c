/*
 * Lists the items of an archive folder and fills the rows in the background. Navigate hands a
 * folder to the store, which lists as many rows as the folder announces; an XML folder is also
 * read on a thread of its own, and FolderRead then adds rows the announced count lacked.
 * MakeFileInfo collects one item's values and WriteFileInfo moves them into the fields. Rows count
 * from 1 and folder items from 0, with "NN" holding the item's index. The threads use plain folder
 * pointers, so LoadFolder(nullptr) must come before the folders are closed.
 */
#include "ui/Main/OLMBrowse.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "Converter/Mail/OLM/OLMMsg.h"
#include "ui/Main/DesktopHooks.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

// One counted reference to an archive item while its values are read.
class TOLMItemRef {
public:
    // The item must not be null. The reference is given back when the object goes, also when
    // reading the values throws.
    explicit TOLMItemRef(TOLMItem* AItem) : Item(AItem) { Item->AddRef(); }
    ~TOLMItemRef() { Item->Release(); }
    TOLMItemRef(const TOLMItemRef&) = delete;
    TOLMItemRef& operator=(const TOLMItemRef&) = delete;
    TOLMItem* Item;
};

} // namespace

TOLMDataStore::~TOLMDataStore()
{
    // The detail task is stopped before the readers are waited for, as it reads items of the same
    // folders.
    StopUpdate();
    WaitForReaders();
}

void TOLMDataStore::LoadFolder(TOLMFolder* Folder)
{
    // The detail task reads FFolder in MakeFileInfo, so it has to stop before the folder is
    // changed.
    StopUpdate();
    FFolder = Folder;
    if (!Folder) {
        // The folders may close after this: nothing may read them any more.
        WaitForReaders();
        // The rows go only after the readers have ended; from here on the store holds no folder.
        Clear();
        return;
    }
    // Reading a large Contacts.xml takes long: the window lists the count
    // the file announces and goes on; the rows fill as their items are read.
    LoadMessages(Folder->ItemCount());
    // Other kinds of folder need no reading ahead: their rows are already complete in number.
    if (auto* Xml = dynamic_cast<TOLMXMLFolder*>(Folder)) ReadFolder(Xml);
}

void TOLMDataStore::ReadFolder(TOLMXMLFolder* Folder)
{
    // Made on the window's thread, so the queued end of a reader is handled there, where rows may
    // be changed.
    if (!FReceiver) FReceiver = std::make_unique<QObject>();
    // Shared by the thread and the handler of its end. The handler reads it after the thread has
    // finished, so it needs no lock.
    auto Error = std::make_shared<QString>();
    // Reading a folder read before returns at once.
    QThread* T = QThread::create([Folder, Error] {
        // An exception that left the thread's function would end the program; each one is turned
        // into a text for FolderRead to show.
        try {
            Folder->Load();
            // A damaged XML file leaves the folder empty: say why.
            *Error = Folder->ReadError();
        } catch (const std::exception& E) {
            *Error = QString::fromUtf8(E.what());
        } catch (...) {
            *Error = QObject::tr("Can not read %1").arg(Folder->Path());
        }
    });
    T->setObjectName(Name() + QStringLiteral("_Folder"));
    // Listed before it starts, so that WaitForReaders cannot miss a running thread.
    FReaders.push_back(T);
    QObject::connect(T, &QThread::finished, FReceiver.get(), [this, T, Folder, Error] {
        // WaitForReaders may have deleted the thread while this call was queued. T is therefore
        // only compared as an address until it is found in the list.
        const auto It = std::find(FReaders.begin(), FReaders.end(), T);
        if (It == FReaders.end()) return;  // already waited for
        FReaders.erase(It);
        // The finished signal comes shortly before the thread has really ended, and a running
        // thread must not be deleted.
        T->wait();
        delete T;
        FolderRead(Folder, *Error);
    }, Qt::QueuedConnection);
    T->start();
}

void TOLMDataStore::FolderRead(TOLMXMLFolder* Folder, const QString& Error)
{
    // The user may have moved to another folder during the reading; this result then concerns rows
    // no longer shown.
    if (Folder != FFolder) return;
    if (!Error.isEmpty()) {
        // The rows stay without details; nothing goes on trying the folder.
        StopUpdate();
        ShowDesktopMessage(Error, mtError);
        return;
    }
    const int Count = Folder->ItemCount();
    // With 100 rows announced and 103 items read, First is 101: items 100 to 102 are appended as
    // rows 101 to 103. When no more items came than were announced, nothing is added.
    const int First = RecordCount() + 1;
    if (Count < First) return;
    BeginUpdate();
    for (int i = First - 1; i < Count; ++i) AppendRow([&] { IDField()->SetValue(i); });
    // Ending the update stops the detail task: the rows it had not filled
    // yet are queued again with the new ones.
    EndUpdate(false);
    // Queued from the first row, since the stopped task may have left gaps anywhere among the old
    // rows.
    QueueFileInfo(1);
    // The listener gets the first new row number, so the view can load from there on.
    if (OnRowsAdded) OnRowsAdded(First);
}

void TOLMDataStore::WaitForReaders()
{
    for (QThread* T : FReaders) {
        // Blocks the caller until the folder has been read to its end; the reading is not broken
        // off.
        T->wait();
        delete T;
    }
    // An end still queued for one of these threads finds no entry in the list and does nothing.
    FReaders.clear();
}

std::unique_ptr<TObject> TOLMDataStore::MakeFileInfo(const QVariant& ID, int)
{
    bool Ok = false;
    const qlonglong Index = ID.toLongLong(&Ok);
    // An ID that is no number is an error, while a missing folder merely gives no values.
    if (!Ok) throw EInvalidParam(QStringLiteral("TOmniValue cannot be converted to int64"));
    if (!FFolder) return nullptr;
    // A contact or calendar folder is read (once) before its first item.
    std::unique_ptr<TOLMItemRef> Ref;
    // The window's thread goes first when it waits for the folder.
    FFolder->YieldToUrgent();
    {
        // The reference is taken before the window's thread can free the item.
        QMutexLocker Lock(&FFolder->Lock());
        // The lock covers only finding the item and taking the reference. The values are read
        // without it, so the window's thread need not wait for that.
        Ref = std::make_unique<TOLMItemRef>(FFolder->GetItem(int(Index)));
    }
    // Values are gathered apart from the fields, which only WriteFileInfo sets.
    auto Values = std::make_unique<TRowValues>();
    ReadItem(Ref->Item, *Values);
    return Values;
}

void TOLMDataStore::WriteFileInfo(TObject* Info, int)
{
    // The cast is unchecked: Info has to be an object made by MakeFileInfo.
    for (const auto& [Field, Value] : static_cast<TRowValues*>(Info)->Values) SetFieldValue(Field, Value);
}

void TOLMMailDataStore::ReadItem(TOLMItem* Item, TRowValues& V) const
{
    auto* Mail = dynamic_cast<TOLMMailItem*>(Item);
    // An item of another kind gives no values, and its row keeps only what it had.
    if (!Mail) return;
    auto Recipients = [&](TOLMRecipientType Kind) { return Mail->GetRecipient(Kind); };
    if (TOLMRecipients* From = Recipients(ortFrom)) {
        V.Put(QStringLiteral("Sender"), From->Caption(128));
        // With several senders the address is that of the first, while the caption is made from
        // the whole list.
        if (From->Count() > 0) V.Put(QStringLiteral("SenderEMail"), From->GetItem(0)->EMail);
    }
    V.Put(QStringLiteral("Subject"), Mail->Subject());
    const std::pair<const char*, TOLMRecipientType> Lists[] = {{"RecipientTo", ortTo}, {"RecipientCC", ortCC}, {"RecipientBCC", ortBCC}};
    for (const auto& [Field, Kind] : Lists)
        if (TOLMRecipients* R = Recipients(Kind)) V.Put(QLatin1String(Field), R->Caption(128));
    // A date of 0 counts as not set: the field is left alone rather than shown as the calendar's
    // day zero.
    if (Mail->Date() > 0) V.Put(QStringLiteral("DateClientSubmit"), Mail->Date());
    if (Mail->ReceivedDate() > 0) V.Put(QStringLiteral("DateDelivery"), Mail->ReceivedDate());
    if (Mail->ModificationDate() > 0) V.Put(QStringLiteral("DateModification"), Mail->ModificationDate());
    // Always put, unlike the dates: an item without an attachment list gets false.
    V.Put(QStringLiteral("Attachments"), Mail->Attaches() && Mail->Attaches()->Count() > 0);
}

// ---------------------------------------------------------------------------

void TOLMContactDataStore::CreateFields()
{
    // The mail columns have to exist first, because HideFields below works on them.
    TOLMDataStore::CreateFields();
    AddColumn(QStringLiteral("FullName"), ftWideString, true, 128, N_("Full name"));
    AddColumn(QStringLiteral("Company"), ftWideString, true, 128, N_("Company"));
    AddColumn(QStringLiteral("JobTitle"), ftWideString, true, 64, N_("Job title"));
    AddColumn(QStringLiteral("EMail"), ftWideString, true, 128, N_("E-mail"));
    AddColumn(QStringLiteral("WebAddress"), ftWideString, true, 64, N_("Web address"));
    AddColumn(QStringLiteral("IMAddress"), ftWideString, true, 64, N_("IM address"));
    AddColumn(QStringLiteral("BusinessFax"), ftWideString, true, 64, N_("Business fax"));
    AddColumn(QStringLiteral("BusinessPhone"), ftWideString, true, 64, N_("Business phone"));
    AddColumn(QStringLiteral("HomePhone"), ftWideString, true, 64, N_("Home phone"));
    AddColumn(QStringLiteral("MobilePhone"), ftWideString, true, 64, N_("Mobile phone"));
    AddColumn(QStringLiteral("Department"), ftWideString, true, 64, N_("Department"));
    AddColumn(QStringLiteral("Birthday"), ftDateTime, true, 0, N_("Birthday"));
    AddColumn(QStringLiteral("FileAs"), ftWideString, true, 255, N_("File as"));
    // Mail columns that a contact has no values for; ReadItem puts nothing into them.
    HideFields({"Sender", "SenderEMail", "Subject", "RecipientTo", "RecipientToEMail", "RecipientCC", "RecipientCCEMail",
                "RecipientBCC", "DateClientSubmit", "DateDelivery", "DateCreation", "DateModification", "Attachments", "Priority"});
}

void TOLMContactDataStore::ReadItem(TOLMItem* Item, TRowValues& V) const
{
    auto* C = dynamic_cast<TOLMContactItem*>(Item);
    if (!C) return;
    const TOLMBusinessInfo& B = C->Business();
    V.Put(QStringLiteral("FullName"), C->DisplayName());
    V.Put(QStringLiteral("Company"), B.Person.Company);
    V.Put(QStringLiteral("JobTitle"), B.Person.Title);
    V.Put(QStringLiteral("Department"), B.Person.Department);
    V.Put(QStringLiteral("EMail"), C->EMail().Text());
    V.Put(QStringLiteral("WebAddress"), C->Home().WebPage);
    V.Put(QStringLiteral("BusinessFax"), B.Address.Fax.Text());
    V.Put(QStringLiteral("BusinessPhone"), B.Address.Phone.Text());
    V.Put(QStringLiteral("HomePhone"), C->Home().Phone.Text());
    V.Put(QStringLiteral("MobilePhone"), C->CellPhone().Text());
    // Left out when not above 0, so that a contact without a birthday has an empty cell.
    if (C->Birthday() > 0) V.Put(QStringLiteral("Birthday"), C->Birthday());
}

QString TOLMContactDataStore::MessageFileName(int RecNo)
{
    // The first of these with a text gives the name. If all are empty, row 7 is named by the word
    // for a contact and 7.
    for (const char* F : {"FileAs", "FullName", "JobTitle"}) {
        const QString T = DisplayText(RecNo, QLatin1String(F));
        if (!T.isEmpty()) return T;
    }
    return QObject::tr("Contact") + QLatin1Char(' ') + QString::number(RecNo);
}

// ---------------------------------------------------------------------------

void TOLMCalendarDataStore::CreateFields()
{
    TOLMDataStore::CreateFields();
    AddColumn(QStringLiteral("Location"), ftWideString, true, 255, N_("Location"));
    AddColumn(QStringLiteral("DismissTime"), ftDateTime, true, 0, N_("Dismiss Time"));
    AddColumn(QStringLiteral("StartTime"), ftDateTime, true, 0, N_("Start Time"));
    AddColumn(QStringLiteral("EndTime"), ftDateTime, true, 0, N_("End Time"));
    HideFields({"DateClientSubmit", "DateDelivery", "DateCreation", "RecipientCC", "RecipientBCC", "Attachments", "Priority"});
    // The mail columns are used again under other captions: ReadItem puts the organizer into
    // "Sender" and the attendees into "RecipientTo", so no extra columns are needed.
    if (TField* F = FindField(QStringLiteral("Sender"))) F->DisplayLabel = N_("Organizer");
    if (TField* F = FindField(QStringLiteral("RecipientTo"))) F->DisplayLabel = N_("Attendees");
}

void TOLMCalendarDataStore::ReadItem(TOLMItem* Item, TRowValues& V) const
{
    auto* C = dynamic_cast<TOLMCalendarItem*>(Item);
    if (!C) return;
    const std::pair<const char*, TDateTime> Dates[] = {{"DismissTime", C->DismissTime()}, {"EndTime", C->EndTime()},
                                                       {"StartTime", C->StartTime()}, {"DateModification", C->ModificationDate()}};
    // Times that are 0 are not put, so an appointment without a dismiss time leaves that cell
    // empty.
    for (const auto& [Field, Value] : Dates)
        if (Value != 0) V.Put(QLatin1String(Field), Value);
    V.Put(QStringLiteral("Location"), C->Location());
    V.Put(QStringLiteral("Subject"), C->Summary());
    if (C->Attendee()) V.Put(QStringLiteral("RecipientTo"), C->Attendee()->Caption(128));
    V.Put(QStringLiteral("Sender"), C->Organizer());
}

QString TOLMCalendarDataStore::MessageFileName(int RecNo)
{
    const QVariant Subject = Value(RecNo, QStringLiteral("Subject"));
    // A row whose subject is not set, or whose details are not read yet, is named by its number;
    // the others take the subject, made fit for a file name.
    if (!Subject.isValid() || Subject.isNull()) return QObject::tr("Appoitment") + QLatin1Char(' ') + QString::number(RecNo);
    return PrepareFileName(DisplayText(RecNo, QStringLiteral("Subject")), {}, 0);
}

// ---------------------------------------------------------------------------

TOLMBrowseFrame::TOLMBrowseFrame(QWidget* Parent) : TMailBrowseFrame(Parent) {}

TOLMBrowseFrame::~TOLMBrowseFrame()
{
    // The view must let go of the store before the store goes.
    SetStore(nullptr);
}

void TOLMBrowseFrame::CreateStore()
{
    // A second call keeps the store there is, with its folder and rows.
    if (FStoreOwned) return;
    FStoreOwned = MakeStore();
    // Called by FolderRead when reading found more items than announced. The new rows are loaded
    // into the view first, so that the filter covers them too.
    FStoreOwned->OnRowsAdded = [this](int FirstRecNo) {
        View()->LoadData(FirstRecNo);
        Refilter();
    };
    SetStore(FStoreOwned.get());
}

IMailMessagePtr TOLMBrowseFrame::GetMessage(int RecNo)
{
    TOLMFolder* Folder = FStoreOwned ? FStoreOwned->Folder() : nullptr;
    if (!Folder) return nullptr;
    // The message is made from the folder and the item's index in "NN", not from the row number.
    return CreateOLMMailMessage(Folder, FStoreOwned->Value(RecNo, QStringLiteral("NN")).toInt());
}

void* TOLMBrowseFrame::GetListData(int RecNo)
{
    // Needs a store in place, unlike GetMessage, which tests for one.
    return CreateOLMMessageData(FStoreOwned->Folder(), FStoreOwned->Value(RecNo, QStringLiteral("NN")).toInt());
}

bool TOLMBrowseFrame::SameListData(int RecNo, const void* Data)
{
    const auto* D = static_cast<const TOLMMessageData*>(Data);
    // An index alone is not enough, as each folder counts its items from 0: the folder must be the
    // same too.
    return D && FStoreOwned && D->Folder == FStoreOwned->Folder() &&
           D->Index == FStoreOwned->Value(RecNo, QStringLiteral("NN")).toInt();
}

int TOLMBrowseFrame::ListDataRecNo(const void* Data)
{
    // Row n holds item n - 1 of the folder.
    const auto* D = static_cast<const TOLMMessageData*>(Data);
    // The result 0 means no such row, as rows start at 1. Item 4 of the folder shown gives row 5;
    // an item of another folder gives 0.
    if (!D || !FStoreOwned || D->Folder != FStoreOwned->Folder() || D->Index < 0 || D->Index >= FStoreOwned->RecordCount())
        return 0;
    return D->Index + 1;
}

void* TOLMBrowseFrame::CopyListData(const void* Data)
{
    const auto* D = static_cast<const TOLMMessageData*>(Data);
    // The copy is separate data for the same folder and index; null stays null.
    return D ? CreateOLMMessageData(D->Folder, D->Index) : nullptr;
}

const void* TOLMBrowseFrame::ListDataFolder(const void* Data)
{
    const auto* D = static_cast<const TOLMMessageData*>(Data);
    // The main window compares this pointer with the folders it converts whole, to leave out
    // messages already covered.
    return D ? D->Folder : nullptr;
}

QString TOLMBrowseFrame::EntryFolder()
{
    // The folders' captions from the archive's root down, as the tree shows them.
    QString Path;
    // Climbs from the folder to the root, putting each caption in front. Without a folder the path
    // is empty.
    for (TOLMFolder* F = FStoreOwned ? FStoreOwned->Folder() : nullptr; F; F = F->Parent())
        Path = PrepareFileName(F->Caption(), {pfnTrim}, 0) + QLatin1Char('\\') + Path;
    return Path;
}

QString TOLMBrowseFrame::CurrentFolder()
{
    TOLMFolder* Folder = FStoreOwned ? FStoreOwned->Folder() : nullptr;
    return Folder ? Folder->Path() : QString();
}

void TOLMBrowseFrame::Navigate(TOLMFolder* Folder)
{
    // Stopped first, so that a pending turn does not act on rows about to be replaced.
    tmFocus.stop();
    // The checks are kept while the old rows are still there; loading the new folder replaces
    // them.
    KeepChecks();
    BeginBusy();
    try {
        FStoreOwned->LoadFolder(Folder);
        View()->LoadData(0);
    } catch (...) {
        // The busy state has to end on this way out too, before the exception goes on to the
        // caller.
        EndBusy();
        throw;
    }
    EndBusy();
    // Only after the view has loaded the new rows are there rows to put the checks back on; the
    // filter is applied last.
    RestoreChecks();
    Refilter();
    // With no rows there is no message to show, so the listener is told null and does not keep the
    // previous folder's message.
    if (!Folder || FStoreOwned->RecordCount() == 0)
        if (OnMessageChanged) OnMessageChanged(this, nullptr);
}
