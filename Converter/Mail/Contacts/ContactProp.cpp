#include "Converter/Mail/Contacts/ContactProp.h"

#include <QFile>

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
    SetConvertType(cctHTML);
}

TContactProperties::~TContactProperties() = default;

void TContactProperties::SetConvertType(TContactConvertType Value)
{
    FConvertType = Value;
    static const char* const Exts[] = {"html", "pdf", "txt", "doc", "tiff", "jpg", "msg", "vcf", "csv", "pst", "emf"};
    DefaultExt = QString::fromLatin1(Exts[Value]);
    switch (Value) {
    case cctPDF: FHTMLProperties->SetConvertType(htPDF); break;
    case cctDOC: FHTMLProperties->SetConvertType(htDOC); break;
    case cctTIFF: FHTMLProperties->SetConvertType(htTIFF); break;
    case cctJPEG: FHTMLProperties->SetConvertType(htJPG); break;
    case cctEMF: FHTMLProperties->SetConvertType(htEMF); break;
    default: break;
    }
}

QString TContactProperties::GetContactTemplate() const
{
    QString T = ContactResourceText(QStringLiteral("CONTACT_TEMPLATE"));
    if (FConvertType == cctTIFF || FConvertType == cctJPEG) {
        const qsizetype i = T.indexOf(QLatin1String("#E9EDF1"), 0, Qt::CaseInsensitive);
        if (i >= 0) T.replace(i, 7, QStringLiteral("white"));
    }
    return T;
}

QString TContactProperties::GetContactTextTemplate() const
{
    return ContactResourceText(QStringLiteral("CONTACT_TEMPLATE_TXT"));
}
