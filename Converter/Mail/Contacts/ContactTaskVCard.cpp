#include "Converter/Mail/Contacts/ContactTaskVCard.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/Contacts/ContactFields.h"
#include "Converter/Mail/vCard.h"

#include <QRegularExpression>

TConvertResult TContactTaskVCard::ConvertContact(const QString& Dest)
{
    IContact& C = *FContact;
    auto Text = [&C](TContactField F) { return C.GetField(F).toString(); };
    // An empty text counts as no field: it would only write empty lines.
    auto Has = [&C](TContactField F) {
        const QVariant V = C.GetField(F);
        return !V.isNull() && (V.typeId() != QMetaType::QString || !V.toString().trimmed().isEmpty());
    };
    TvCard Card;
    TvContact& V = *Card.vContacts().Add();
    V.vCardVersion = vv21;
    V.ID = Text(cfFileAs).trimmed();
    V.FullName = Text(cfFullName).trimmed();
    V.NickName = Text(cfNickName).trimmed();
    V.FirstName = Text(cfFirstName).trimmed();
    V.LastName = Text(cfLastName).trimmed();
    V.Company = Text(cfCompany).trimmed();
    V.JobTitle = Text(cfJobTitle).trimmed();
    V.Profession = Text(cfProfession).trimmed();
    // The text notes, or the text of the notes (archive contacts have only those).
    const QString Notes = ContactNotesText(C);
    if (!Notes.trimmed().isEmpty()) V.Note = ContactTextLines(Notes);
    V.BirthDay = ContactFieldDate(C, cfBirthday);
    // Several addresses (an archive contact's, joined by ",") are several
    // entries: one value of them all is no address.
    if (Has(cfEMail))
        for (const QString& A : Text(cfEMail).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!A.trimmed().isEmpty()) V.Emails.Add()->EmailAddress = A.trimmed();
    V.WebsiteURL = Text(cfWebAddress).trimmed();
    if (Has(cfIMAddress)) {
        TvSocialItem* S = V.SocialProfile.Add();
        S->URI = Text(cfIMAddress);
        S->Service = QStringLiteral("Internet messanger");
    }
    auto Phone = [&](TContactField F, std::initializer_list<TvPhoneType> Types, TvFieldType Kind) {
        if (!Has(F)) return;
        TvPhone* P = V.PhoneNumbers.Add();
        P->PhoneNumber = Text(F);
        for (TvPhoneType T : Types) P->PhoneType.set(T);
        P->FieldType = Kind;
    };
    Phone(cfBusinessFax, {ptFax}, ftWork);
    Phone(cfBusinessPhone, {ptVoice}, ftWork);
    Phone(cfHomePhone, {ptVoice}, ftHome);
    Phone(cfMobilePhone, {ptVoice, ptCell}, ftOther);
    auto Address = [&](TContactField F, TvFieldType Kind) {
        if (!Has(F)) return;
        TvAddress* A = V.Addresses.Add();
        A->AddressType = Kind;
        A->MailingLabel = ContactTextLines(Text(F));
    };
    Address(cfBusinessAddress, ftWork);
    Address(cfHomeAddress, ftHome);
    const QByteArray Avatar = ContactAvatarBytes(C);
    const TGraphicClass Class = TvPicture::GraphicClassOf(Avatar);
    if (Class != gcNone) {
        TvPicture Picture;
        Picture.SetGraphic(Class, Avatar);
        V.SetPhoto(&Picture);
    }
    QString Name = V.ID;
    if (Name.isEmpty()) Name = V.FullName;
    if (Name.isEmpty()) Name = Text(cfEMail).trimmed();
    Name = PrepareFileName(Name, {pfnTrim}, 4);
    // A name of nothing a file name may hold ("...") is no name either.
    if (Name.isEmpty()) Name = Translate(QStringLiteral("Contact")) + QLatin1Char(' ') + QString::number(FFileIndex);
    // Beside the combined file in a combined run, not in its temporary part.
    const QString Base = ExtractPathEx(OutputDocument(Dest)) + Name;
    const QString Ext = QLatin1Char('.') + Properties()->DefaultExt;
    // The mail task's name for the entry ("Name.eml", "Name (1).eml") is
    // this contact's already: the card takes it. Any other name is made
    // unique in the run (two contacts of one name are two files), and an
    // existing file is asked about as every output is.
    static const QRegularExpression Numbered(QStringLiteral("^(.*) \\(\\d+\\)$"));
    const QString DestBase = ExtractFileBaseName(Dest, true);
    const QRegularExpressionMatch M = Numbered.match(DestBase);
    QString Path;
    if (DestBase.compare(Base, Qt::CaseInsensitive) == 0
        || (M.hasMatch() && M.captured(1).compare(Base, Qt::CaseInsensitive) == 0)) {
        Path = DestBase + Ext;
    } else {
        Path = UniqueFileName(Base + Ext);
    }
    // The mail task checked its own name; a card under another one (the
    // card's extension in a mail run) is checked here, so that the overwrite
    // mode holds for it too.
    if (FMailTask && Path.compare(Dest, Qt::CaseInsensitive) != 0)
        if (const TConvertResult R = FMailTask->CheckDestination(Path, false); R != crOK) return R;
    Card.SaveToFile(Path);
    FDestinations << Path;
    return crOK;
}
