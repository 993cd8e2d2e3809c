/*
 * Builds the table once, on the first call, chaining to TCustomFormatProperties' table; the
 * default cdoTOC equals the field's initializer in the header.
 */
#include "Converter/Core/DocFileProp.h"

const TPropTable& TDocFileProperties::ClassPropTable()
{
    static const TPropTable T = TPropTableBuilder<TDocFileProperties>(QStringLiteral("TDocFileProperties"),
                                                                      &TCustomFormatProperties::ClassPropTable())
        .Field(QStringLiteral("CombineOptions"), &TDocFileProperties::CombineOptions).Default(QStringLiteral("cdoTOC"))
        .Build();
    return T;
}
