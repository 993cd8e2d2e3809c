/*
 * Wraps the items and folders of an archive in the interfaces the rest of the program reads mail
 * through. A folder adapter gives a message list, the list calls CreateOLMMailMessage, and that
 * picks the adapter by the folder's class. The adapter then translates each request into calls on
 * its item. Item adapters add a reference when made and release it when destroyed, and creation
 * happens under the folder's lock so that the item cannot be freed in between. Recipients and
 * attachments are handed out as small objects pointing into the same item.
 */
#include "Converter/Mail/OLM/OLMMailMsg.h"

#include "Converter/Mail/MailBodyText.h"

#include <cstdlib>
#include <new>

void* CreateOLMMessageData(TOLMFolder* Folder, int Index)
{
    // No constructor or destructor runs for this block, so TOLMMessageData must keep to plain
    // fields; a QString member, for example, would never be constructed.
    auto* Block = static_cast<POLMMessageData>(std::malloc(sizeof(TOLMMessageData)));
    if (!Block) throw std::bad_alloc();
    Block->Folder = Folder;
    Block->Index = Index;
    return Block;
}

namespace {
// The cast gives null for a missing item as well as for one of another class, and both become the
// exception. The adapters' constructors can therefore call AddRef without a null test.
template <class T>
T* CheckedItem(TOLMFolder* Folder, int Index)
{
    auto* Item = dynamic_cast<T*>(Folder->GetItem(Index));
    if (!Item) throw EOLMItemError(QStringLiteral("Unexpected item %1 in folder %2").arg(Index).arg(Folder->Path()));
    return Item;
}
} // namespace

IMailMessagePtr CreateOLMMailMessage(TOLMFolder* Folder, int Index)
{
    // A message file is read first without the folder's lock (the folder
    // keeps what it read), so that several threads read one folder's
    // messages at once; taken again below, it is only looked up.
    if (auto* Mail = dynamic_cast<OLMMsg::TOLMMailFolder*>(Folder)) Mail->GetItem(Index);
    // The message takes its reference before another thread can free the item.
    TOLMFolder::TUrgentLock Lock(*Folder);
    // CheckedItem calls GetItem, which takes the folder's lock again. The mutex is recursive, so
    // the thread does not block itself.
    if (dynamic_cast<TOLMContactFolder*>(Folder))
        return std::make_shared<TOLMContactMessage>(CheckedItem<TOLMContactItem>(Folder, Index));
    if (dynamic_cast<TOLMCalendarFolder*>(Folder))
        return std::make_shared<TOLMCalendarMessage>(CheckedItem<TOLMCalendarItem>(Folder, Index));
    if (dynamic_cast<OLMMsg::TOLMMailFolder*>(Folder))
        return std::make_shared<TOLMMailMessage>(CheckedItem<TOLMMailItem>(Folder, Index));
    return nullptr;
}

// ---------------------------------------------------------------------------

TOLMMailMessage::TOLMMailMessage(TOLMMailItem* AMsg) : FMsg(AMsg)
{
    // Paired with the Release in the destructor. Copying the adapter is deleted because a copy
    // would release a reference it never took.
    FMsg->AddRef();
}

TOLMMailMessage::~TOLMMailMessage()
{
    FMsg->Release();
}

IMailRecipientPtr TOLMMailMessage::Sender()
{
    TOLMRecipients* From = FMsg->GetRecipient(ortFrom);
    // A message may name several From addresses; the first one stands as the sender.
    if (!From || From->Count() == 0) return nullptr;
    return std::make_shared<TOLMMailRecipient>(From->GetItem(0));
}

QString TOLMMailMessage::Subject()
{
    return FMsg->Subject();
}

IMailRecipientListPtr TOLMMailMessage::Recipients(TMailRecipientType rType)
{
    TOLMRecipientType Kind;
    switch (rType) {
    case mrtOriginator: Kind = ortFrom; break;
    case mrtTo: Kind = ortTo; break;
    case mrtCC: Kind = ortCC; break;
    case mrtBCC: Kind = ortBCC; break;
    default: return nullptr;
    }
    // The list takes a null pointer too and then counts zero entries, so a caller gets a list for
    // each of the four kinds.
    return std::make_shared<TOLMMailRecipientList>(FMsg->GetRecipient(Kind));
}

QString TOLMMailMessage::Body(TMailBodyType bType)
{
    switch (bType) {
    case mbtText:
        // An HTML message has no text of its own: it is made from the HTML.
        if (!FMsg->TextBody().isEmpty() || FMsg->HTMLBody().isEmpty()) return FMsg->TextBody();
        if (FText.isEmpty()) FText = HTMLBodyToText(FMsg->HTMLBody());
        return FText;
    case mbtHTML: return FMsg->HTMLBody();
    default: return {};
    }
}

TDateTime TOLMMailMessage::Date(TMailDateType dType)
{
    switch (dType) {
    case mdClientSubmit: return FMsg->Date();
    case mdModification: return FMsg->ModificationDate();
    case mdDelivery: return FMsg->ReceivedDate();
    default: return 0;
    }
}

QDateTime TOLMMailMessage::DateMoment(TMailDateType dType)
{
    switch (dType) {
    case mdClientSubmit: return FMsg->SentMoment();
    case mdModification: return FMsg->ModificationMoment();
    case mdDelivery: return FMsg->ReceivedMoment();
    default: return {};
    }
}

QString TOLMMailMessage::Headers()
{
    // Archives keep the identifier without its angle brackets.
    QString Id = FMsg->MessageID();
    // "abc" becomes "<abc>", a value that already starts with "<" is kept, and an empty one stays
    // empty so that the loop writes no line for it.
    if (!Id.isEmpty() && !Id.startsWith(QLatin1Char('<'))) Id = QLatin1Char('<') + Id + QLatin1Char('>');
    QString Lines;
    // The table holds pointers, so the loop reads Id as it stands after the brackets were added.
    const std::pair<const char*, const QString*> Fields[] = {
        {"Message-ID", &Id}, {"Thread-Topic", &FMsg->ThreadTopic()}, {"Thread-Index", &FMsg->ThreadIndex()}};
    // Each line break character becomes one blank, so a topic of "a", CR, LF, "b" is written as
    // "a" and "b" with two blanks between. Blank values give no line.
    for (const auto& [Name, Value] : Fields) {
        // A value can't break the header block it stands in.
        const QString V = QString(*Value).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!V.trimmed().isEmpty()) Lines += QLatin1String(Name) + QStringLiteral(": ") + V.trimmed() + QStringLiteral("\r\n");
    }
    return Lines;
}

IMailAttachListPtr TOLMMailMessage::Attaches()
{
    return std::make_shared<TOLMMailAttachList>(FMsg->Attaches());
}

// ---------------------------------------------------------------------------

TOLMContactMessage::TOLMContactMessage(TOLMContactItem* Contact) : FContact(Contact)
{
    FContact->AddRef();
}

TOLMContactMessage::~TOLMContactMessage()
{
    FContact->Release();
}

QVariant TOLMContactMessage::GetField(TContactField Index)
{
    const TOLMContactItem& C = *FContact;
    switch (Index) {
    case cfFullName:
    case cfFileAs: return C.DisplayName();
    case cfCompany: return C.Business().Person.Company;
    case cfJobTitle:
    case cfTitle: return C.Business().Person.Title;
    case cfEMail: return C.EMail().Text();
    case cfWebAddress: return C.Home().WebPage;
    case cfBusinessFax: return C.Business().Address.Fax.Text();
    case cfBusinessPhone: return C.Business().Address.Phone.Text();
    case cfHomePhone: return C.Home().Phone.Text();
    // One number only; PhoneNumbers lists every mobile number that is not blank.
    case cfMobilePhone: return C.CellPhone().First();
    case cfBusinessAddress: return C.Business().Address.Address();
    case cfHomeAddress: return C.Home().Address();
    case cfNotes: return C.Notes();
    case cfDepartment: return C.Business().Person.Department;
    case cfOffice: return C.Business().Person.Office;
    case cfFirstName: return C.FirstName();
    case cfLastName: return C.LastName();
    // A date of 0 or less counts as not set and gives a null variant, so the caller can tell a
    // missing birthday from a date.
    case cfBirthday: return C.Birthday() > 0 ? QVariant(C.Birthday()) : QVariant();
    case cfAvatar: return C.Picture();
    default: return {};
    }
}

QList<TContactPostalAddress> TOLMContactMessage::PostalAddresses()
{
    QList<TContactPostalAddress> Out;
    // Pointers spare a copy of both addresses. The order of this table is the order of the result.
    const std::pair<TContactEntryKind, const TOLMContactAddress*> Addresses[] = {
        {cekWork, &FContact->Business().Address}, {cekHome, &FContact->Home()}};
    for (const auto& [Kind, A] : Addresses)
        if (!A->Address().isEmpty()) Out.append({Kind, A->Street, A->City, A->State, A->Zip, A->Country});
    return Out;
}

QList<TContactEMailAddress> TOLMContactMessage::EMailAddresses()
{
    const TOLMContactEMails& E = FContact->EMail();
    QList<TContactEMailAddress> Out;
    for (qsizetype i = 0; i < E.EMails.size(); ++i) {
        // The kinds may be fewer than the addresses. With three addresses and the kinds {0, 1},
        // the first is work, the second home, and the third gets -1 and so becomes cekOther.
        const int Type = i < E.Types.size() ? E.Types[i] : -1;
        Out.append({Type == 0 ? cekWork : Type == 1 ? cekHome : cekOther, E.EMails[i], false});
    }
    return Out;
}

QList<TContactPhoneNumber> TOLMContactMessage::PhoneNumbers()
{
    QList<TContactPhoneNumber> Out;
    // Appends the numbers of one group under the same kind and flags and skips blank ones. The
    // order of the calls below is the order of the result.
    auto Add = [&Out](TContactEntryKind Kind, bool Fax, bool Cell, const TOLMContactPhones& Phones) {
        for (const QString& N : Phones.Phones)
            if (!N.trimmed().isEmpty()) Out.append({Kind, Fax, Cell, N});
    };
    Add(cekWork, true, false, FContact->Business().Address.Fax);
    Add(cekWork, false, false, FContact->Business().Address.Phone);
    Add(cekHome, false, false, FContact->Home().Phone);
    Add(cekOther, false, true, FContact->CellPhone());
    return Out;
}

QString TOLMContactMessage::Subject()
{
    const QVariant Title = GetField(cfTitle);
    if (!Title.isNull() && !Title.toString().isEmpty()) return Title.toString();
    return GetField(cfFullName).toString();
}

// ---------------------------------------------------------------------------

TOLMCalendarMessage::TOLMCalendarMessage(TOLMCalendarItem* AMsg) : FMsg(AMsg)
{
    FMsg->AddRef();
}

TOLMCalendarMessage::~TOLMCalendarMessage()
{
    FSender.reset();
    FMsg->Release();
}

// FCaption is declared before FEMail and so is initialized first; FEMail copies it here. Swapping
// the two declarations would make FEMail read a string that is not yet constructed.
TOLMCalendarOrganizator::TOLMCalendarOrganizator(TOLMCalendarItem* Calendar)
    : FCaption(Calendar->Organizer().trimmed()), FEMail(FCaption)
{
    // "Name <address>": the name without its quotes, the address without
    // its brackets; any other text is the address as it stands.
    const qsizetype Open = FCaption.lastIndexOf(u'<');
    if (Open < 0 || !FCaption.endsWith(u'>')) return;
    // For the nine characters "Ann" <x>, quotes included, Open is 6, so the address takes 9 - 6 -
    // 2 = 1 character from position 7: x. The name is what stands before position 6, trimmed, and
    // then loses its quotes.
    FEMail = FCaption.mid(Open + 1, FCaption.size() - Open - 2).trimmed();
    FName = FCaption.left(Open).trimmed();
    if (FName.size() >= 2 && FName.startsWith(u'"') && FName.endsWith(u'"')) FName = FName.mid(1, FName.size() - 2).trimmed();
}

IMailRecipientPtr TOLMCalendarMessage::Sender()
{
    // The organizer holds copies of the text, so it stays valid after this message and its item
    // are gone.
    if (!FSender) FSender = std::make_shared<TOLMCalendarOrganizator>(FMsg);
    return FSender;
}

IMailRecipientListPtr TOLMCalendarMessage::Recipients(TMailRecipientType rType)
{
    // Attendees are offered as "To" recipients; every other kind gives null rather than an empty
    // list.
    if (rType != mrtTo) return nullptr;
    return std::make_shared<TOLMMailRecipientList>(FMsg->Attendee());
}

QString TOLMCalendarMessage::Body(TMailBodyType bType)
{
    // A description is plain text (with its line breaks) as often as markup.
    const bool Html = IsHtmlMarkup(FMsg->Description());
    // A description is offered in one form only: markup answers mbtHTML, plain text answers
    // mbtText, and the other request gets an empty string. A caller that wants the description
    // whatever its form must ask for both.
    if (bType == mbtHTML) return Html ? FMsg->Description() : QString();
    return bType == mbtText && !Html ? FMsg->Description() : QString();
}

TDateTime TOLMCalendarMessage::Date(TMailDateType dType)
{
    // An appointment has no sending date, so mdClientSubmit gives 0 here. MessageDate asks for the
    // start first and reaches this value only when no start is set.
    return dType == mdModification ? FMsg->ModificationDate() : 0;
}

QDateTime TOLMCalendarMessage::DateMoment(TMailDateType dType)
{
    return dType == mdModification ? FMsg->ModificationMoment() : QDateTime();
}

// ---------------------------------------------------------------------------

IMailRecipientPtr TOLMMailRecipientList::GetRecipient(int Index)
{
    // Count is 0 without recipients, so every index is out of range and raises the same error as a
    // list would.
    if (!FRecipients) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return std::make_shared<TOLMMailRecipient>(FRecipients->GetItem(Index));
}

IMailAttachPtr TOLMMailAttachList::GetAttach(int Index)
{
    if (!FAttaches) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return std::make_shared<TOLMMailAttach>(FAttaches->GetAttach(Index));
}

std::shared_ptr<QIODevice> TOLMMailAttach::Content()
{
    // The stream is unpacked anew for each call, so readers do not disturb each other's position.
    std::shared_ptr<QIODevice> Stream(FAttach->Unpacked().release());
    if (Stream) Stream->seek(0);
    return Stream;
}

std::shared_ptr<IMailMessage> TOLMMailAttach::AsMailMessage()
{
    if (FAttach->ContentType.compare(QLatin1String("message/rfc822"), Qt::CaseInsensitive) != 0) return nullptr;
    // Only a message that was really read is kept; after a null result the next call unpacks the
    // attachment and tries again.
    if (!FMailMessage) {
        // The reader may keep reading from the stream; it lives as long as the message.
        FContent = Content();
        FMailMessage = MailFromStream(FContent.get());
    }
    return FMailMessage;
}

// ---------------------------------------------------------------------------

TOLMMailMessageList::TOLMMailMessageList(TOLMFolder* Folder) : FFolder(Folder)
{
    // Until it is loaded, a contact or calendar folder reports the number its file announces.
    // Loading first makes Count agree with the indexes GetMail accepts.
    FFolder->Load();
}

IMailMessagePtr TOLMMailMessageList::GetMail(int Index)
{
    return CreateOLMMailMessage(FFolder, Index);
}

namespace OLMMailMsg {
IMailFolderPtr TOLMMailFolder::GetFolder(int Index)
{
    // Each call makes a new adapter, so two adapters of one folder differ as pointers; Folder()
    // gives the identity to compare. An index out of range raises the list's error.
    return std::make_shared<TOLMMailFolder>(FFolder->GetFolder(Index));
}

IMailMessageListPtr TOLMMailFolder::Messages()
{
    return std::make_shared<TOLMMailMessageList>(FFolder);
}
} // namespace OLMMailMsg

namespace OLMMailMsg {
TMailFolderKind TOLMMailFolder::Kind()
{
    // The archive keeps them in "...\com.microsoft.__Messages\<name>".
    const QString& Path = FFolder->Path();
    // "Accounts\Work\com.microsoft.__Messages\Inbox" leaves the path up to the messages folder,
    // which matches below; a folder inside Inbox leaves a path ending in "Inbox" and is mfkOther.
    // The max covers a path without a backslash: left() given -1 would return the whole path.
    const QString Above = Path.left(std::max<qsizetype>(0, Path.lastIndexOf(QLatin1Char('\\'))));
    if (!Above.endsWith(QStringLiteral("com.microsoft.__Messages"), Qt::CaseInsensitive)) return mfkOther;
    // The caption is case-folded before the comparison, so these names must be in lower case.
    static const std::pair<const char*, TMailFolderKind> Names[] = {
        {"inbox", mfkInbox}, {"sent items", mfkSent}, {"sent", mfkSent}, {"drafts", mfkDrafts},
        {"deleted items", mfkTrash}, {"trash", mfkTrash}, {"outbox", mfkOutbox}};
    const QString Name = FFolder->Caption().toCaseFolded();
    for (const auto& [Text, Kind] : Names)
        if (Name == QLatin1String(Text)) return Kind;
    return mfkOther;
}
} // namespace OLMMailMsg
