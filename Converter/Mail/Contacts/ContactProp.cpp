/*
 * Supplies the contact templates and the options that choose a contact's output format. Templates
 * are read from the program's built-in resources and their captions replaced by translated ones on
 * each request, so they follow the current language. A mail output type is mapped to a contact
 * type, and SetConvertType then keeps the type, the default extension and the HTML renderer's type
 * in step.
 */
#include "Converter/Mail/Contacts/ContactProp.h"

#include "Converter/Core/cmTranslate.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The captions of the card and of the text page, as the templates write
// them; shown in the interface language.
const QString kCaptions[] = {
    N_("Contact"), N_("Full name"), N_("First name"), N_("Last name"), N_("Company"), N_("Job title"),
    N_("File as"), N_("Department"), N_("Depatment"), N_("Internet"), N_("E-mail"), N_("E-Mail"),
    N_("Display as"), N_("Web page address"), N_("IM address"), N_("Phone numbers"), N_("Business"),
    N_("Home"), N_("Business fax"), N_("Mobile"), N_("Business phone"), N_("Home phone"), N_("Mobile phone"),
    N_("Work"), N_("Notes"), N_("Addresses"), N_("Business address"), N_("Home address"), N_("Office"),
    N_("Profession"), N_("Manager's name"), N_("Assistant's name"), N_("Other"), N_("Nickname"), N_("Title"),
    N_("Suffix"), N_("Spouse/Partner"), N_("Birthday"), N_("Anniversary"),
};

// Template with each caption, as matched by Pattern (its "%1" the caption,
// the caption the pattern's first group), given in the interface language.
// An untranslated caption stays as it is written.
QString TranslateCaptions(QString Template, const QString& Pattern, bool Html)
{
    for (const QString& Caption : kCaptions) {
        const QString Shown = Translate(Caption);
        if (Shown == Caption) continue;
        // Escaping makes the caption match literally, whatever signs it holds. The pattern's
        // surroundings keep short captions out of longer ones: "Business" does not match in
        // ">Business phone<". The multiline option lets "^" in the text pattern match at each line
        // start.
        const QRegularExpression Re(Pattern.arg(QRegularExpression::escape(Caption)),
                                    QRegularExpression::MultilineOption);
        // Both groups are put back around the translation, so ">Notes:<" keeps its brackets and
        // colon. The text pattern has an empty first group just so that "\1" exists there too.
        Template.replace(Re, QStringLiteral("\\1") + (Html ? Shown.toHtmlEscaped() : Shown) + QStringLiteral("\\2"));
    }
    return Template;
}

} // namespace

// Q_INIT_RESOURCE can't be used inside a namespace, so this function stands outside the unnamed
// one. The static local runs it once, on the first resource read.
static void InitContactResources()
{
    static const bool Done = [] {
        Q_INIT_RESOURCE(ContactTemplates);
        return true;
    }();
    (void)Done;
}

QByteArray ContactResource(const QString& Name)
{
    InitContactResources();
    QFile F(QStringLiteral(":/contacts/") + Name);
    if (!F.open(QIODevice::ReadOnly)) throw EResNotFound(QStringLiteral("Resource %1 not found").arg(Name));
    return F.readAll();
}

QString ContactResourceText(const QString& Name)
{
    return QString::fromUtf8(ContactResource(Name));
}

std::optional<TContactConvertType> ContactTypeOfMailType(TMailConvertType Type)
{
    // XPS maps to PDF because the contact is laid out as PDF and TContactConvertHelper rewrites
    // the file as XPS afterwards. For a type without a match the helper raises
    // EInvalidConvertType.
    switch (Type) {
    case mctHTML: return cctHTML;
    case mctPDF:
    case mctXPS: return cctPDF;
    case mctTXT: return cctTXT;
    case mctDOC: return cctDOC;
    case mctTIFF: return cctTIFF;
    case mctJPEG: return cctJPEG;
    case mctEML:
    case mctVCard: return cctVCard;
    case mctMSG: return cctMSG;
    case mctPST: return cctPST;
    case mctEMF: return cctEMF;
    default: return std::nullopt;
    }
}

// A friend of TContactProperties, so that the table can bind the private FHTMLProperties. The
// default is given by name and has to agree with the type the constructor sets.
struct ContactPropTable {
    static const TPropTable& Build()
    {
        using C = TContactProperties;
        static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TContactProperties"),
                                                         &TCustomProperties::ClassPropTable())
            .Object(QStringLiteral("HTMLProperties"), &C::FHTMLProperties)
            .Prop(QStringLiteral("ConvertType"), &C::ConvertType, &C::SetConvertType).Default(QStringLiteral("cctHTML"))
            .Build();
        return T;
    }
};

const TPropTable& TContactProperties::ClassPropTable()
{
    return ContactPropTable::Build();
}

TContactProperties::TContactProperties()
    : FHTMLProperties(std::make_unique<THTMLConvertProperties>())
{
    // FConvertType already starts as cctHTML; the call is needed to set DefaultExt to "html".
    SetConvertType(cctHTML);
}

TContactProperties::~TContactProperties() = default;

void TContactProperties::SetConvertType(TContactConvertType Value)
{
    FConvertType = Value;
    // Indexed by the enum's value, so the order must follow TContactConvertType: cctVCard is 7 and
    // gives "vcf". A new type needs its entry at the same place.
    static const char* const Exts[] = {"html", "pdf", "txt", "doc", "tiff", "jpg", "msg", "vcf", "csv", "pst", "emf"};
    DefaultExt = QString::fromLatin1(Exts[Value]);
    switch (Value) {
    case cctPDF: FHTMLProperties->SetConvertType(htPDF); break;
    case cctDOC: FHTMLProperties->SetConvertType(htDOC); break;
    case cctTIFF: FHTMLProperties->SetConvertType(htTIFF); break;
    case cctJPEG: FHTMLProperties->SetConvertType(htJPG); break;
    case cctEMF: FHTMLProperties->SetConvertType(htEMF); break;
    // The other types leave the renderer's type as it was: going from cctPDF to cctTXT keeps
    // htPDF.
    default: break;
    }
}

QString TContactProperties::GetContactTemplate() const
{
    // A caption is the whole text between two tags, with or without its ":".
    QString T = TranslateCaptions(ContactResourceText(QStringLiteral("CONTACT_TEMPLATE")),
                                  QStringLiteral("(>)%1(:?<)"), true);
    if (FConvertType == cctTIFF || FConvertType == cctJPEG) {
        // The 7 replaced characters are the length of the color code. The first occurrence is
        // changed, and a template without it is returned as it is.
        const qsizetype i = T.indexOf(QLatin1String("#E9EDF1"), 0, Qt::CaseInsensitive);
        if (i >= 0) T.replace(i, 7, QStringLiteral("white"));
    }
    return T;
}

QString TContactProperties::GetContactTextTemplate() const
{
    // A caption begins a line and ends at its ":".
    return TranslateCaptions(ContactResourceText(QStringLiteral("CONTACT_TEMPLATE_TXT")), QStringLiteral("^()%1(:)"), false);
}
