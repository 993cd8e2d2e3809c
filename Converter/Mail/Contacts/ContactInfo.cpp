#include "Converter/Mail/Contacts/ContactInfo.h"

#include "Common/xTemplate.h"
#include "Common/xUtils.h"
#include "Converter/Mail/Contacts/ContactFields.h"
#include "Converter/Mail/Contacts/ContactProp.h"

QString TContactInfo::BuildHTML(IContact& Contact, TContactImages& Images)
{
    if (!FContactHash) FContactHash = std::make_unique<TContactHash>();
    auto Text = [&](TContactField F) {
        return F == cfNotes || F == cfNotesTxt ? ContactNotesText(Contact) : ContactFieldText(Contact, F, FormatSettings);
    };
    // Values are the contact's text, encoded: the card shows them, never runs them.
    auto Block = [](const QString& Class, const QString& Html) {
        return QStringLiteral("<div class=\"") + Class + QStringLiteral("\">") + Html + QStringLiteral("</div>");
    };
    TTemplate T(ContactResourceText(QStringLiteral("CONTACT_PREVIEW_TEMPLATE")), QStringLiteral("[]:"));
    for (TMacro& M : T) {
        if (M.IsName(QStringLiteral("avatar"))) {
            M.Value = QStringLiteral("avatar");
            QByteArray Picture = ContactPictureJPEG(ContactAvatarBytes(Contact));
            if (Picture.isEmpty()) Picture = ContactResource(QStringLiteral("CONTACT_PREVIEW_AVATAR"));
            Images.insert(QStringLiteral("avatar"), Picture);
        } else if (M.IsName(QStringLiteral("phone"))) {
            const std::pair<TContactField, const char*> Phones[] = {
                {cfBusinessPhone, "Business"}, {cfHomePhone, "Home"}, {cfMobilePhone, "Mobile"}};
            for (const auto& [F, Label] : Phones) {
                const QString V = Text(F).trimmed();
                if (!V.isEmpty())
                    M.Value += Block(M.Format, QString::fromLatin1(Label) + QStringLiteral(": ") + ContactTextToHTML(V));
            }
        } else if (M.IsName(QStringLiteral("address"))) {
            const QString LabelClass = M.Format.section(QLatin1Char(','), 0, 0);
            const QString ValueClass = M.Format.section(QLatin1Char(','), 1, 1);
            const std::pair<TContactField, const char*> Addresses[] = {{cfHomeAddress, "Home"}, {cfBusinessAddress, "Business"}};
            for (const auto& [F, Label] : Addresses) {
                const QString V = Text(F).trimmed();
                if (!V.isEmpty()) M.Value += Block(LabelClass, QString::fromLatin1(Label)) + Block(ValueClass, ContactTextToHTML(V));
            }
        } else {
            const QString V = Text(FContactHash->GetField(M.Name));
            if (V.isEmpty()) {
                M.Value = QStringLiteral("&nbsp;");
            } else if (M.IsName(QStringLiteral("email"))) {
                QStringList Addresses = V.split(QLatin1Char(','));
                for (QString& A : Addresses) A = HTMLEncode(A, false);
                M.Value = Addresses.join(QStringLiteral("<br>"));
            } else {
                M.Value = ContactTextToHTML(V);
                // A value of several lines ends with a break.
                if (ContactTextLines(V).size() > 1) M.Value += QStringLiteral("<br>");
                // The template puts the department right after the job title.
                if (M.IsName(QStringLiteral("job_title")) && !Text(cfDepartment).isEmpty()) M.Value += QStringLiteral(", ");
            }
        }
    }
    return T.Value();
}
