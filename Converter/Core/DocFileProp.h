#pragma once
// How documents are joined into one DOC or RTF document.

#include "Converter/Core/cmFormatProp.h"

enum TCombineDocOptionType { cdoTOC, cdoEveryFileNewPage };
WENDLORE_ENUM_NAMES(TCombineDocOptionType, "cdoTOC", "cdoEveryFileNewPage")
using TCombineDocOptions = TEnumSet<TCombineDocOptionType>;

class TDocFileProperties : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TDocFileProperties(TCustomProperties* AOwner = nullptr) : TCustomFormatProperties(AOwner) {}
    TCombineDocOptions CombineOptions{cdoTOC};
};
