/*
 * Fills the preview template for one contact and returns the finished HTML. The captions are
 * translated in the raw template first, then each macro gets its value: "avatar", "phone" and
 * "address" are put together here, and other names are looked up in the macro table and read from
 * the contact. The picture's bytes go into the caller's image map, so the HTML holds just its
 * name. The macro table is kept between cards.
 */
#include "Converter/Mail/Contacts/ContactInfo.h"

#include "Common/xTemplate.h"
#include "Common/xUtils.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/Contacts/ContactFields.h"
#include "Converter/Mail/Contacts/ContactProp.h"

namespace {

// The card's captions as the template writes them, shown in the interface
// language.
QString TranslatedTemplate()
{
    QString Html = ContactResourceText(QStringLiteral("CONTACT_PREVIEW_TEMPLATE"));
    for (const QString& Caption : {N_("Name"), N_("Email"), N_("Company"), N_("Phone"), N_("IM"), N_("Birthday")}) {
        const QString Label = QStringLiteral("<div class=\"label\">%1</div>");
        // The caption is matched together with its label div, so the same word elsewhere in the
        // template stays as it is. This runs before the contact's values are filled in, so a
        // company called "Phone" is not translated.
        Html.replace(Label.arg(Caption), Label.arg(HTMLEncode(Translate(Caption), false)));
    }
    return Html;
}

} // namespace

QString TContactInfo::BuildHTML(IContact& Contact, TContactImages& Images)
{
    if (!FContactHash) FContactHash = std::make_unique<TContactHash>();
    auto Text = [&](TContactField F) {
        return F == cfNotes || F == cfNotesTxt ? ContactNotesText(Contact) : ContactFieldText(Contact, F, FormatSettings);
    };
    // Values are the contact's text, encoded: the card shows them, never runs them.
    auto Block = [](const QString& Class, const QString& Html) {
        // Html goes in as it is; callers must encode it first.
        return QStringLiteral("<div class=\"") + Class + QStringLiteral("\">") + Html + QStringLiteral("</div>");
    };
    TTemplate T(TranslatedTemplate(), QStringLiteral("[]:"));
    for (TMacro& M : T) {
        if (M.IsName(QStringLiteral("avatar"))) {
            M.Value = QStringLiteral("avatar");
            QByteArray Picture = ContactPictureJPEG(ContactAvatarBytes(Contact));
            if (Picture.isEmpty()) Picture = ContactResource(QStringLiteral("CONTACT_PREVIEW_AVATAR"));
            Images.insert(QStringLiteral("avatar"), Picture);
        } else if (M.IsName(QStringLiteral("phone"))) {
            // Each number present gets a block of its own, its class taken from the macro's
            // format. Empty numbers are left out, and no "&nbsp;" stands in for them as it does
            // for plain fields.
            const std::pair<TContactField, QString> Phones[] = {
                {cfBusinessPhone, N_("Business")}, {cfHomePhone, N_("Home")}, {cfMobilePhone, N_("Mobile")}};
            for (const auto& [F, Label] : Phones) {
                const QString V = Text(F).trimmed();
                if (!V.isEmpty())
                    M.Value += Block(M.Format, HTMLEncode(Translate(Label), false) + QStringLiteral(": ") + ContactTextToHTML(V));
            }
        } else if (M.IsName(QStringLiteral("address"))) {
            // The format holds two classes, label first: "a,b" gives "a" for the caption and "b"
            // for the address. Without a comma the value's class is empty.
            const QString LabelClass = M.Format.section(QLatin1Char(','), 0, 0);
            const QString ValueClass = M.Format.section(QLatin1Char(','), 1, 1);
            const std::pair<TContactField, QString> Addresses[] = {{cfHomeAddress, N_("Home")},
                                                                   {cfBusinessAddress, N_("Business")}};
            for (const auto& [F, Label] : Addresses) {
                const QString V = Text(F).trimmed();
                if (!V.isEmpty())
                    M.Value += Block(LabelClass, HTMLEncode(Translate(Label), false)) + Block(ValueClass, ContactTextToHTML(V));
            }
        } else {
            // GetField raises on a name outside its table, so a macro that is no contact field
            // needs its own branch above.
            const QString V = Text(FContactHash->GetField(M.Name));
            if (V.isEmpty()) {
                M.Value = QStringLiteral("&nbsp;");
            } else if (M.IsName(QStringLiteral("email"))) {
                // Split before encoding, so that the breaks joined in stay markup: "a@x,b@x"
                // becomes "a@x<br>b@x".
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
