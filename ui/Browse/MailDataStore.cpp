/*
 * Fills a record store with one numbered row per mail message and defines the columns such a row
 * can show. CreateFields adds the mail fields after those of the base store, and LoadMessages
 * makes rows that hold just their number. RequestFileInfo passes that number on for a row not
 * loaded yet, so NN has to be set when the row is appended.
 */
#include "ui/Browse/MailDataStore.h"

#include "Converter/Core/cmTranslate.h"

TField* TMailDataStore::AddColumn(const QString& Name, TFieldType Type, bool Visible, int Size, const QString& Label)
{
    TField* F = AddField(Name, Type, Visible, Size);
    if (F) F->DisplayLabel = Label;
    return F;
}

// Clears the field's own flag and the store's flag for it, whereas CreateFields clears just the
// first for the e-mail fields, which keeps them available as columns. Names the store doesn't have
// are skipped.
void TMailDataStore::HideFields(const QStringList& Names)
{
    for (const QString& N : Names)
        if (TField* F = FindField(N)) {
            F->Visible = false;
            SetStoreFieldVisible(*F, false);
        }
}

void TMailDataStore::CreateFields()
{
    TDataStore::CreateFields();
    // The e-mail fields may be shown as columns, but are not at first.
    auto AddEMail = [this](const char* Name, const QString& Label) {
        AddColumn(QLatin1String(Name), ftWideString, true, 255, Label)->Visible = false;
    };
    FfieldNN = AddColumn(QStringLiteral("NN"), ftInteger, true, 0, QStringLiteral("#"));
    // N_ marks a caption for translation but stores it untranslated; the filter dialog translates
    // it on display.
    AddColumn(QStringLiteral("Sender"), ftWideString, true, 255, N_("From"));
    AddEMail("SenderEMail", N_("From e-mail"));
    AddColumn(QStringLiteral("Subject"), ftWideString, true, 255, N_("Subject"));
    AddColumn(QStringLiteral("RecipientTo"), ftWideString, true, 255, N_("To"));
    AddColumn(QStringLiteral("RecipientCC"), ftWideString, true, 255, N_("CC"));
    AddEMail("RecipientToEMail", N_("To e-mail"));
    AddEMail("RecipientCCEMail", N_("CC e-mail"));
    AddColumn(QStringLiteral("RecipientBCC"), ftWideString, true, 255, N_("BCC"));
    AddColumn(QStringLiteral("DateClientSubmit"), ftDateTime, true, 0, N_("Date"));
    AddColumn(QStringLiteral("DateDelivery"), ftDateTime, true, 0, N_("Delivered"));
    AddColumn(QStringLiteral("DateCreation"), ftDateTime, true, 0, N_("Created"));
    AddColumn(QStringLiteral("DateModification"), ftDateTime, true, 0, N_("Modified"));
    AddColumn(QStringLiteral("Attachments"), ftBoolean, true, 0, N_("Attachments"));
    AddColumn(QStringLiteral("Priority"), ftInteger, true, 0, N_("Priority"));
}

void TMailDataStore::RequestFileInfo(TFileIDList& List)
{
    if (!fieldIsLoaded()->AsBoolean()) List.Add(Data()->RecNo(), FfieldNN->Value());
}

void TMailDataStore::BeforeUpdateInfo()
{
    TDataStore::BeforeUpdateInfo();
    fieldVisible()->SetValue(true);
    fieldIsFolder()->SetValue(false);
}

QString TMailDataStore::MessageFileName(int RecNo)
{
    return DisplayText(RecNo, QStringLiteral("NN"));
}

void TMailDataStore::LoadMessages(int Count)
{
    // Background filling of the old rows has to stop before Clear removes them. A Count of 3 gives
    // rows 0, 1 and 2; zero or less leaves the store empty.
    StopUpdate();
    BeginUpdate();
    Clear();
    for (int i = 0; i < Count; ++i) AppendRow([&] { FfieldNN->SetValue(i); });
    EndUpdate(true);
}
