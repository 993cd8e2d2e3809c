/*
 * Answers contact-field queries from one parsed card. The constructor decodes the file into lines
 * and has FContact parse them, so a file that cannot be read raises there and no half-made object
 * remains. GetField then works from that card and the stored file name alone, picking phone
 * numbers and addresses by their attributes. A field without a case of its own gives an invalid
 * QVariant.
 */
#include "Converter/Mail/VcfContact.h"

#include "Common/Exceptions.h"
#include "Common/xUtils.h"
#include "Platform/Mime/MimeCharset.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The file's lines: by its byte-order mark, else UTF-8 when the bytes are,
// else the legacy code page.
QStringList LoadLines(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and may return just the bytes read so far, so the
    // error state is what tells a broken read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    return MimeCharset::DecodeLines(bytes);
}

// Blank parts are dropped before joining, so no stray commas appear: postal code "12345", an empty
// region and locality " Springfield " give "12345, Springfield".
QString AddressText(const TIdCardAddressItem& a)
{
    QStringList parts;
    for (const QString& p : {a.PostalCode, a.Nation, a.Region, a.Locality, a.StreetAddress, a.ExtendedAddress, a.POBox})
        if (!p.trimmed().isEmpty()) parts << p.trimmed();
    return parts.join(QLatin1String(", "));
}

} // namespace

TVcfContact::TVcfContact(const QString& FileName) : FFileName(FileName)
{
    FContact.ReadFromStrings(LoadLines(FileName));
}

QVariant TVcfContact::GetField(TContactField Index)
{
    const TIdVCard& c = FContact;
    // Gives the first number that carries every attribute asked for; extra attributes do not
    // matter, so one marked work, voice and fax answers both business fields.
    const auto phone = [&](std::initializer_list<TIdPhoneAttribute> attrs) -> QVariant {
        for (int i = 0; i < c.Telephones.Count(); ++i) {
            const TIdCardPhoneNumber& p = *c.Telephones.GetItem(i);
            bool all = true;
            for (TIdPhoneAttribute a : attrs) all = all && p.PhoneAttributes.test(a);
            if (all) return p.Number;
        }
        return {};
    };
    const auto address = [&](TIdCardAddressAttribute attr) -> QVariant {
        for (int i = 0; i < c.Addresses.Count(); ++i)
            if (c.Addresses.GetItem(i)->AddressAttributes.test(attr)) return AddressText(*c.Addresses.GetItem(i));
        return {};
    };

    switch (Index) {
    case cfFullName:
    case cfDisplay: return c.FullName.FormattedName;
    case cfCompany: return c.BusinessInfo.Organization;
    case cfJobTitle: return c.BusinessInfo.Title;
    case cfFileAs: return QFileInfo(FFileName).completeBaseName();
    case cfEMail:
        if (c.EMailAddresses.Count() == 0) return {};
        return c.EMailAddresses.GetItem(0)->Address;
    case cfWebAddress: return DelimitedText(c.URLs, u',');
    case cfBusinessFax: return phone({tpaWork, tpaFax});
    case cfBusinessPhone: return phone({tpaWork, tpaVoice});
    case cfHomePhone: return phone({tpaHome, tpaVoice});
    case cfMobilePhone: return phone({tpaCellular});
    case cfBusinessAddress: return address(tatWork);
    case cfHomeAddress: return address(tatHome);
    case cfNotes:
    case cfNotesTxt: {
        // Every line gets a line end, the last too: "a" and "b" give "a\r\nb\r\n". Without
        // comments the result is an empty string, not an invalid QVariant.
        QString s;
        for (const QString& line : c.Comments) s += line + QLatin1String("\r\n");
        return s;
    }
    case cfDepartment: return DelimitedText(c.BusinessInfo.Divisions, u',');
    case cfProfession: return c.BusinessInfo.Role;
    case cfNickName: return DelimitedText(c.FullName.NickNames, u',');
    case cfTitle: return c.FullName.Prefix;
    case cfSuffix: return c.FullName.Suffix;
    case cfBirthday:
        // Zero or less counts as no birthday.
        if (c.BirthDay > 0) return QVariant::fromValue<TDateTime>(c.BirthDay);
        return {};
    case cfFirstName: return c.FullName.FirstName;
    case cfLastName: return c.FullName.SurName;
    default: return {};
    }
}
