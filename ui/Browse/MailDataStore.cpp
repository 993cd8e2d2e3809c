#include "ui/Browse/MailDataStore.h"

void TMailDataStore::CreateFields()
{
    TBrowseStore::CreateFields();
    AddField(QStringLiteral("NN"), sftInteger, true, 0, QStringLiteral("#"));
    AddField(QStringLiteral("Sender"), sftWideString, true, 255, QStringLiteral("From"));
    AddField(QStringLiteral("SenderEMail"), sftWideString, false, 255, QStringLiteral("From e-mail"));
    AddField(QStringLiteral("Subject"), sftWideString, true, 255, QStringLiteral("Subject"));
    AddField(QStringLiteral("RecipientTo"), sftWideString, true, 255, QStringLiteral("To"));
    AddField(QStringLiteral("RecipientCC"), sftWideString, true, 255, QStringLiteral("CC"));
    AddField(QStringLiteral("RecipientToEMail"), sftWideString, false, 255, QStringLiteral("To e-mail"));
    AddField(QStringLiteral("RecipientCCEMail"), sftWideString, false, 255, QStringLiteral("CC e-mail"));
    AddField(QStringLiteral("RecipientBCC"), sftWideString, true, 255, QStringLiteral("BCC"));
    AddField(QStringLiteral("DateClientSubmit"), sftDateTime, true, 0, QStringLiteral("Date"));
    AddField(QStringLiteral("DateDelivery"), sftDateTime, true, 0, QStringLiteral("Delivered"));
    AddField(QStringLiteral("DateCreation"), sftDateTime, true, 0, QStringLiteral("Created"));
    AddField(QStringLiteral("DateModification"), sftDateTime, true, 0, QStringLiteral("Modified"));
    AddField(QStringLiteral("Attachments"), sftBoolean, true, 0, QStringLiteral("Attachments"));
    AddField(QStringLiteral("Priority"), sftInteger, true, 0, QStringLiteral("Priority"));
}

QString TMailDataStore::MessageFileName(int RecNo) const
{
    return DisplayText(RecNo, QStringLiteral("NN"));
}

void TMailDataStore::BeforeUpdateInfo(int RecNo)
{
    SetVisible(RecNo, true);
    SetValue(RecNo, QStringLiteral("IsFolder"), false);
}

void TMailDataStore::LoadMessages(int Count)
{
    StopUpdate();
    BeginUpdate();
    Clear();
    for (int i = 0; i < Count; ++i) {
        const int R = Append();
        SetValue(R, QStringLiteral("NN"), i);
    }
    EndUpdate(true);
}
