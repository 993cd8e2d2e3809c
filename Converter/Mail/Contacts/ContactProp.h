#pragma once
// Options of the contact tasks: the contact output type and the rendering
// options of the formats drawn from HTML.

#include "Converter/Core/HTMProp.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Core/cmProp.h"

#include <memory>
#include <optional>

enum TContactConvertType { cctHTML, cctPDF, cctTXT, cctDOC, cctTIFF, cctJPEG, cctMSG, cctVCard, cctCSV, cctPST, cctEMF };
WENDLORE_ENUM_NAMES(TContactConvertType, "cctHTML", "cctPDF", "cctTXT", "cctDOC", "cctTIFF", "cctJPEG", "cctMSG",
                    "cctVCard", "cctCSV", "cctPST", "cctEMF")

// The contact type that takes the contacts of a mail run of that type; none
// for types that can't take contacts.
std::optional<TContactConvertType> ContactTypeOfMailType(TMailConvertType Type);

class TContactProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TContactProperties();
    ~TContactProperties() override;

    TContactConvertType ConvertType() const { return FConvertType; }
    // Also sets the default extension and, for rendered types, the HTML type.
    void SetConvertType(TContactConvertType Value);
    THTMLConvertProperties* HTMLProperties() const { return FHTMLProperties.get(); }

private:
    friend struct ContactPropTable;
    std::unique_ptr<THTMLConvertProperties> FHTMLProperties;
    TContactConvertType FConvertType = cctHTML;
};
