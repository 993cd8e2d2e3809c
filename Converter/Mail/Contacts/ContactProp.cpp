#include "Converter/Mail/Contacts/ContactProp.h"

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
