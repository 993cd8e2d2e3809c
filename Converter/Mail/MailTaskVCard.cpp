/*
 * Gathers the sender and recipients of converted messages as contacts in a TvCard and saves each
 * contact as a .vcf file of its own. CreateContext makes the card, ConvertMail fills it through
 * AddPerson, and Commit names and writes what it holds. FMails lives as long as the task, so an
 * address met in an earlier message makes no second contact, and the path written for it can still
 * be found. FFirstPerson links the two steps: ConvertMail sets it and Commit reads it last.
 */
#include "Converter/Mail/MailTaskVCard.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/vCard.h"

TMailVCardTask::TMailVCardTask(TCustomProperties* Properties) : TMailTask(Properties) {}

TMailVCardTask::~TMailVCardTask() = default;

std::unique_ptr<TObject> TMailVCardTask::CreateContext()
{
    return std::make_unique<TvCard>();
}

void TMailVCardTask::AddPerson(TvCard& Card, const IMailRecipientPtr& Recipient)
{
    if (!Recipient) return;
    const QString Address = Recipient->EMail().trimmed();
    // Without an address there is nobody to tell apart.
    if (Address.isEmpty()) return;
    const QString Key = Address.toCaseFolded();
    // Set before the duplicate check, so a message whose first person was met earlier still leads
    // to that person's file.
    if (FFirstPerson.isEmpty()) FFirstPerson = Key;
    if (FMails.contains(Key)) return;
    // The empty path marks the address as taken at once: a sender who is also a recipient is added
    // once. Commit puts the real path in.
    FMails.insert(Key, QString());
    TvContact& V = *Card.vContacts().Add();
    const QString Name = Recipient->Name().trimmed();
    V.FullName = Name.isEmpty() ? Address : Name;
    V.Emails.Add()->EmailAddress = Address;
}

TConvertResult TMailVCardTask::ConvertMail(TObject* Context)
{
    auto& Card = *static_cast<TvCard*>(Context);
    FFirstPerson.clear();
    AddPerson(Card, FMsg->Sender());
    for (TMailRecipientType Kind : {mrtTo, mrtCC, mrtBCC}) {
        const IMailRecipientListPtr L = FMsg->Recipients(Kind);
        if (!L) continue;
        for (int i = 0; i < L->Count(); ++i) AddPerson(Card, L->GetRecipient(i));
    }
    return crOK;
}

TConvertResult TMailVCardTask::Commit(TObject* Context, const QString& FileName)
{
    TMailProperties& P = *Properties();
    auto& Card = *static_cast<TvCard*>(Context);
    const QString Folder = ExtractPathEx(FileName);
    for (int i = 0; i < Card.vContacts().Count(); ++i) {
        TvContact& V = *Card.vContacts().Get(i);
        const QString Address = V.Emails.Count() > 0 ? V.Emails.Get(0)->EmailAddress : QString();
        // A name of any text never leaves the folder; two people of one
        // name are two files.
        QString Base = PrepareFileName(V.FullName.trimmed(), P.PrepareFileNameOptions(), 4);
        if (Base.isEmpty()) Base = PrepareFileName(Address, P.PrepareFileNameOptions(), 4);
        if (Base.isEmpty()) Base = Translate(QStringLiteral("Contact"));
        QString Path = UniqueOutputName(Folder + Base + QStringLiteral(".vcf"), true);
        const TConvertResult R = CheckDestination(Path, false);
        if (R == crCancel) return crCancel;
        // A contact passed over here keeps its empty path in FMails.
        if (R != crOK) continue;
        // A card that can't be written ends the run, as every output does.
        if (QString Error; !Card.SaveToFile(Path, V, &Error))
            throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Path, Error));
        FDestinations << Path;
        // Folded as in AddPerson, so this replaces the empty entry rather than adding a second
        // one.
        FMails.insert(Address.toCaseFolded(), Path);
    }
    // The entry stands for its first person's file, written now or before.
    const QString First = FMails.value(FFirstPerson);
    // With no file for the first person, FDestination keeps the value it had.
    if (!First.isEmpty()) FDestination = First;
    return crOK;
}
