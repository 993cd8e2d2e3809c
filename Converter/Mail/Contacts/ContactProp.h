#pragma once
// Options of the contact tasks: the contact output type and the rendering
// options of the formats drawn from HTML.

#include "Converter/Core/HTMProp.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Core/cmProp.h"

#include "Common/Exceptions.h"

#include <memory>
#include <optional>

enum TContactConvertType { cctHTML, cctPDF, cctTXT, cctDOC, cctTIFF, cctJPEG, cctMSG, cctVCard, cctCSV, cctPST, cctEMF };
WENDLORE_ENUM_NAMES(TContactConvertType, "cctHTML", "cctPDF", "cctTXT", "cctDOC", "cctTIFF", "cctJPEG", "cctMSG",
                    "cctVCard", "cctCSV", "cctPST", "cctEMF")

// The contact type that takes the contacts of a mail run of that type; none
// for types that can't take contacts.
std::optional<TContactConvertType> ContactTypeOfMailType(TMailConvertType Type);

WENDLORE_EXCEPTION(EResNotFound, Exception)

// The text of a contact template resource ("CONTACT_TEMPLATE", ...), UTF-8;
// raises EResNotFound when there is none.
QString ContactResourceText(const QString& Name);
// The bytes of a contact resource ("CONTACT_PREVIEW_AVATAR").
QByteArray ContactResource(const QString& Name);

class TContactProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TContactProperties();
    ~TContactProperties() override;

    TContactConvertType ConvertType() const { return FConvertType; }
    // Also sets the default extension and, for rendered types, the HTML type.
    void SetConvertType(TContactConvertType Value);
    THTMLConvertProperties* HTMLProperties() const { return FHTMLProperties.get(); }
    // The contact card (HTML) and page (text) templates, their captions in
    // the interface language; TIFF and JPEG cards have a white background.
    QString GetContactTemplate() const;
    QString GetContactTextTemplate() const;

private:
    friend struct ContactPropTable;
    std::unique_ptr<THTMLConvertProperties> FHTMLProperties;
    TContactConvertType FConvertType = cctHTML;
};
