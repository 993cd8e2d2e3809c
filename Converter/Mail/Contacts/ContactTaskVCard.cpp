#include "Converter/Mail/Contacts/ContactTaskVCard.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/Contacts/ContactFields.h"
#include "Converter/Mail/vCard.h"

#include <QRegularExpression>

namespace {

TvFieldType FieldTypeOf(TContactEntryKind Kind)
{
    return Kind == cekWork ? ftWork : Kind == cekHome ? ftHome : ftOther;
}

// Addresses, e-mail addresses and phones: apart by kind and part when the
// contact knows them so; else from its fields, an address then only as its
// label.
void FillEntries(IContact& C, TvContact& V)
{
    auto Has = [&C](TContactField F) { return !C.GetField(F).toString().trimmed().isEmpty(); };
    QList<TContactEMailAddress> EMails;
    QList<TContactPhoneNumber> Phones;
    if (auto* D = dynamic_cast<IContactDetails*>(&C)) {
        EMails = D->EMailAddresses();
        Phones = D->PhoneNumbers();
        for (const TContactPostalAddress& A : D->PostalAddresses()) {
            TvAddress* T = V.Addresses.Add();
            T->AddressType = FieldTypeOf(A.Kind);
            T->Street = A.Street;
            T->City = A.City;
            T->Region = A.Region;
            T->PostCode = A.PostCode;
            T->Country = A.Country;
            // The label as an address is written: the street, the town with
            // its region and postcode, the country; no commas, which
            // readers take for separators of a list.
            QStringList Town;
            for (const QString* Part : {&A.City, &A.Region, &A.PostCode})
                if (!Part->trimmed().isEmpty()) Town << Part->trimmed();
            for (const QString& Line : {A.Street.trimmed(), Town.join(u' '), A.Country.trimmed()})
                if (!Line.isEmpty()) T->MailingLabel << Line;
        }
    } else {
        // Several addresses (joined by ",") are several entries: one value
        // of them all is no address. Their kind is not known.
        if (Has(cfEMail))
            for (const QString& A : C.GetField(cfEMail).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!A.trimmed().isEmpty()) EMails.append({cekOther, A.trimmed(), false});
        const std::tuple<TContactField, TContactEntryKind, bool, bool> Fields[] = {
            {cfBusinessFax, cekWork, true, false}, {cfBusinessPhone, cekWork, false, false},
            {cfHomePhone, cekHome, false, false}, {cfMobilePhone, cekOther, false, true}};
        for (const auto& [F, Kind, Fax, Cell] : Fields)
            if (Has(F)) Phones.append({Kind, Fax, Cell, C.GetField(F).toString()});
        for (const auto& [F, Kind] : {std::pair{cfBusinessAddress, cekWork}, std::pair{cfHomeAddress, cekHome}}) {
            if (!Has(F)) continue;
            TvAddress* T = V.Addresses.Add();
            T->AddressType = FieldTypeOf(Kind);
            T->MailingLabel = ContactTextLines(C.GetField(F).toString());
        }
    }
    for (const TContactEMailAddress& E : EMails) {
        TvEmail* T = V.Emails.Add();
        T->EmailAddress = E.Address;
        T->EmailType = FieldTypeOf(E.Kind);
        T->Preferred = E.Preferred;
    }
    for (const TContactPhoneNumber& N : Phones) {
        TvPhone* T = V.PhoneNumbers.Add();
        T->PhoneNumber = N.Number;
        T->PhoneType.set(N.Fax ? ptFax : ptVoice);
        if (N.Cell) T->PhoneType.set(ptCell);
        T->FieldType = FieldTypeOf(N.Kind);
    }
}

} // namespace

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
    V.WebsiteURL = Text(cfWebAddress).trimmed();
    if (Has(cfIMAddress)) {
        TvSocialItem* S = V.SocialProfile.Add();
        S->URI = Text(cfIMAddress);
        S->Service = QStringLiteral("Internet messanger");
    }
    FillEntries(C, V);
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
