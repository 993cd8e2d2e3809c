/*
 * Publishes the log template as a property on top of the parent class's table, built once on the
 * first call.
 */
#include "Converter/Mail/ConvMailOptions.h"

const TPropTable& TMailConverterOptions::ClassPropTable()
{
    static const TPropTable T =
        TPropTableBuilder<TMailConverterOptions>(QStringLiteral("TMailConverterOptions"), &TConverterOptions::ClassPropTable())
            .Field(QStringLiteral("LogTemplate"), &TMailConverterOptions::FLogTemplate)
            .Default(QString())
            .Build();
    return T;
}
