/*
 * Builds the class's property table once, on first use, chained to TProjectData's table.
 */
#include "Converter/HTML/dmHTML.h"

const TPropTable& THTMLProjectData::ClassPropTable()
{
    static const TPropTable T =
        TPropTableBuilder<THTMLProjectData>(QStringLiteral("THTMLProjectData"), &TProjectData::ClassPropTable()).Build();
    return T;
}
