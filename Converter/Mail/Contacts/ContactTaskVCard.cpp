#include "Converter/Mail/Contacts/ContactTaskVCard.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/vCard.h"

#include <QRegularExpression>

namespace {

QStringList Lines(const QString& Text)
{
    return Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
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
    if (Has(cfNotesTxt)) V.Note = Lines(Text(cfNotesTxt));
    if (Has(cfBirthday)) V.BirthDay = C.GetField(cfBirthday).toDouble();
    if (Has(cfEMail)) V.Emails.Add()->EmailAddress = Text(cfEMail);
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
        A->MailingLabel = Lines(Text(F));
    };
    Address(cfBusinessAddress, ftWork);
    Address(cfHomeAddress, ftHome);
    if (Has(cfAvatar)) {
        const QVariant Avatar = C.GetField(cfAvatar);
        const QByteArray Bytes = Avatar.typeId() == QMetaType::QByteArray ? Avatar.toByteArray() : Avatar.toString().toLatin1();
        const TGraphicClass Class = TvPicture::GraphicClassOf(Bytes);
        if (!Bytes.isEmpty() && Class != gcNone) {
            TvPicture Picture;
            Picture.SetGraphic(Class, Bytes);
            V.SetPhoto(&Picture);
        }
    }
    QString Name = V.ID;
    if (Name.isEmpty()) Name = V.FullName;
    if (Name.isEmpty()) Name = Text(cfEMail).trimmed();
    if (Name.isEmpty()) Name = Translate(QStringLiteral("Contact")) + QLatin1Char(' ') + QString::number(FFileIndex);
    const QString Path = ExtractPathEx(Dest) + PrepareFileName(Name, {pfnTrim}, 4) + QLatin1Char('.') + Properties()->DefaultExt;
    Card.SaveToFile(Path);
    FDestinations << Path;
    return crOK;
}
