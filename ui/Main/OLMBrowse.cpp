#include "ui/Main/OLMBrowse.h"

#include "Common/xFileUtil.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "Converter/Mail/OLM/OLMMsg.h"

#include <cstdlib>

namespace {

// Keeps one counted reference to an archive item while its row is filled.
class TOLMItemHolder : public TObject {
public:
    explicit TOLMItemHolder(TOLMItem* AItem) : Item(AItem) { Item->AddRef(); }
    ~TOLMItemHolder() override { Item->Release(); }
    TOLMItem* Item;
};

QString Cut(const QString& Text)
{
    return Text.left(128);
}

} // namespace

TOLMDataStore::~TOLMDataStore()
{
    StopUpdate();
}

void TOLMDataStore::HideFields(const QStringList& Names)
{
    for (const QString& N : Names)
        if (TStoreField* F = FindField(N)) F->Visible = F->StoreVisible = false;
}

void TOLMDataStore::LoadFolder(TOLMFolder* Folder)
{
    StopUpdate();
    FFolder = Folder;
    if (dynamic_cast<TOLMXMLFolder*>(Folder)) Folder->Load();
    if (Folder) LoadMessages(Folder->ItemCount());
    else Clear();
}

std::unique_ptr<TObject> TOLMDataStore::MakeFileInfo(const QVariant& ID, int)
{
    bool Ok = false;
    const qlonglong Index = ID.toLongLong(&Ok);
    if (!Ok) throw EInvalidParam(QStringLiteral("TOmniValue cannot be converted to int64"));
    if (!FFolder) return nullptr;
    return std::make_unique<TOLMItemHolder>(FFolder->GetItem(int(Index)));
}

void TOLMMailDataStore::WriteFileInfo(int RecNo, TObject* Info, int)
{
    auto* Mail = dynamic_cast<TOLMMailItem*>(static_cast<TOLMItemHolder*>(Info)->Item);
    if (!Mail) return;
    auto Recipients = [&](TOLMRecipientType Kind) { return Mail->GetRecipient(Kind); };
    if (TOLMRecipients* From = Recipients(ortFrom)) {
        SetValue(RecNo, QStringLiteral("Sender"), From->Caption(128));
        if (From->Count() > 0) SetValue(RecNo, QStringLiteral("SenderEMail"), From->GetItem(0)->EMail);
    }
    SetValue(RecNo, QStringLiteral("Subject"), Mail->Subject());
    const std::pair<const char*, TOLMRecipientType> Lists[] = {{"RecipientTo", ortTo}, {"RecipientCC", ortCC}, {"RecipientBCC", ortBCC}};
    for (const auto& [Field, Kind] : Lists)
        if (TOLMRecipients* R = Recipients(Kind)) SetValue(RecNo, QLatin1String(Field), R->Caption(128));
    if (Mail->Date() > 0) SetValue(RecNo, QStringLiteral("DateClientSubmit"), Mail->Date());
    if (Mail->ModificationDate() > 0) SetValue(RecNo, QStringLiteral("DateModification"), Mail->ModificationDate());
    SetValue(RecNo, QStringLiteral("Attachments"), Mail->Attaches() && Mail->Attaches()->Count() > 0);
}

// ---------------------------------------------------------------------------

void TOLMContactDataStore::CreateFields()
{
    TOLMDataStore::CreateFields();
    AddField(QStringLiteral("FullName"), sftWideString, true, 128, QStringLiteral("Full name"));
    AddField(QStringLiteral("Company"), sftWideString, true, 128, QStringLiteral("Company"));
    AddField(QStringLiteral("JobTitle"), sftWideString, true, 64, QStringLiteral("Job title"));
    AddField(QStringLiteral("EMail"), sftWideString, true, 128, QStringLiteral("E-mail"));
    AddField(QStringLiteral("WebAddress"), sftWideString, true, 64, QStringLiteral("Web address"));
    AddField(QStringLiteral("IMAddress"), sftWideString, true, 64, QStringLiteral("IM address"));
    AddField(QStringLiteral("BusinessFax"), sftWideString, true, 64, QStringLiteral("Business fax"));
    AddField(QStringLiteral("BusinessPhone"), sftWideString, true, 64, QStringLiteral("Business phone"));
    AddField(QStringLiteral("HomePhone"), sftWideString, true, 64, QStringLiteral("Home phone"));
    AddField(QStringLiteral("MobilePhone"), sftWideString, true, 64, QStringLiteral("Mobile phone"));
    AddField(QStringLiteral("Department"), sftWideString, true, 64, QStringLiteral("Department"));
    AddField(QStringLiteral("Birthday"), sftDateTime, true, 0, QStringLiteral("Birthday"));
    AddField(QStringLiteral("FileAs"), sftWideString, true, 255, QStringLiteral("File as"));
    HideFields({"Sender", "SenderEMail", "Subject", "RecipientTo", "RecipientToEMail", "RecipientCC", "RecipientCCEMail",
                "RecipientBCC", "DateClientSubmit", "DateDelivery", "DateCreation", "DateModification", "Attachments", "Priority"});
}

void TOLMContactDataStore::WriteFileInfo(int RecNo, TObject* Info, int)
{
    auto* C = dynamic_cast<TOLMContactItem*>(static_cast<TOLMItemHolder*>(Info)->Item);
    if (!C) return;
    const TOLMBusinessInfo& B = C->Business();
    SetValue(RecNo, QStringLiteral("FullName"), C->DisplayName());
    SetValue(RecNo, QStringLiteral("Company"), B.Person.Company);
    SetValue(RecNo, QStringLiteral("JobTitle"), B.Person.Title);
    SetValue(RecNo, QStringLiteral("Department"), B.Person.Department);
    SetValue(RecNo, QStringLiteral("EMail"), C->EMail().Text());
    SetValue(RecNo, QStringLiteral("WebAddress"), C->Home().WebPage);
    SetValue(RecNo, QStringLiteral("BusinessFax"), B.Address.Fax.Text());
    SetValue(RecNo, QStringLiteral("BusinessPhone"), B.Address.Phone.Text());
    SetValue(RecNo, QStringLiteral("HomePhone"), C->Home().Phone.Text());
    SetValue(RecNo, QStringLiteral("MobilePhone"), C->CellPhone().Text());
    if (C->Birthday() > 0) SetValue(RecNo, QStringLiteral("Birthday"), C->Birthday());
}

QString TOLMContactDataStore::MessageFileName(int RecNo) const
{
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
    AddField(QStringLiteral("Location"), sftWideString, true, 255, QStringLiteral("Location"));
    AddField(QStringLiteral("DismissTime"), sftDateTime, true, 0, QStringLiteral("Dismiss Time"));
    AddField(QStringLiteral("StartTime"), sftDateTime, true, 0, QStringLiteral("Start Time"));
    AddField(QStringLiteral("EndTime"), sftDateTime, true, 0, QStringLiteral("End Time"));
    HideFields({"DateClientSubmit", "DateDelivery", "DateCreation", "RecipientCC", "RecipientBCC", "Attachments", "Priority"});
    if (TStoreField* F = FindField(QStringLiteral("Sender"))) F->DisplayLabel = QStringLiteral("Organizer");
    if (TStoreField* F = FindField(QStringLiteral("RecipientTo"))) F->DisplayLabel = QStringLiteral("Attendees");
}

void TOLMCalendarDataStore::WriteFileInfo(int RecNo, TObject* Info, int)
{
    auto* C = dynamic_cast<TOLMCalendarItem*>(static_cast<TOLMItemHolder*>(Info)->Item);
    if (!C) return;
    const std::pair<const char*, TDateTime> Dates[] = {{"DismissTime", C->DismissTime()}, {"EndTime", C->EndTime()},
                                                       {"StartTime", C->StartTime()}, {"DateModification", C->ModificationDate()}};
    for (const auto& [Field, Value] : Dates)
        if (Value != 0) SetValue(RecNo, QLatin1String(Field), Value);
    SetValue(RecNo, QStringLiteral("Location"), C->Location());
    SetValue(RecNo, QStringLiteral("Subject"), C->Summary());
    if (C->Attendee()) SetValue(RecNo, QStringLiteral("RecipientTo"), C->Attendee()->Caption(128));
    SetValue(RecNo, QStringLiteral("Sender"), C->Organizer());
}

QString TOLMCalendarDataStore::MessageFileName(int RecNo) const
{
    const QVariant Subject = Value(RecNo, QStringLiteral("Subject"));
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
    if (FStoreOwned) return;
    FStoreOwned = MakeStore();
    SetStore(FStoreOwned.get());
}

IMailMessagePtr TOLMBrowseFrame::GetMessage(int RecNo)
{
    TOLMFolder* Folder = FStoreOwned ? FStoreOwned->Folder() : nullptr;
    if (!Folder) return nullptr;
    return CreateOLMMailMessage(Folder, FStoreOwned->Value(RecNo, QStringLiteral("NN")).toInt());
}

void* TOLMBrowseFrame::GetListData(int RecNo)
{
    return CreateOLMMessageData(FStoreOwned->Folder(), FStoreOwned->Value(RecNo, QStringLiteral("NN")).toInt());
}

bool TOLMBrowseFrame::SameListData(int RecNo, const void* Data)
{
    const auto* D = static_cast<const TOLMMessageData*>(Data);
    return D && FStoreOwned && D->Folder == FStoreOwned->Folder() &&
           D->Index == FStoreOwned->Value(RecNo, QStringLiteral("NN")).toInt();
}

QString TOLMBrowseFrame::CurrentFolder()
{
    TOLMFolder* Folder = FStoreOwned ? FStoreOwned->Folder() : nullptr;
    return Folder ? Folder->Path() : QString();
}

void TOLMBrowseFrame::Navigate(TOLMFolder* Folder)
{
    tmFocus.stop();
    BeginBusy();
    try {
        FStoreOwned->LoadFolder(Folder);
        View()->LoadData(0);
    } catch (...) {
        EndBusy();
        throw;
    }
    EndBusy();
    Refilter();
    if (!Folder || FStoreOwned->RecordCount() == 0)
        if (OnMessageChanged) OnMessageChanged(this, nullptr);
}
