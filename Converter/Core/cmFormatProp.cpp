/*
 * Copies one option group into another by writing the source's properties into an in-memory tree
 * and reading them back into the target.
 */
#include "Converter/Core/cmFormatProp.h"

#include "Common/TxmlNode.h"
#include "Converter/Core/cmProp.h"

const TPropTable& TCustomFormatProperties::ClassPropTable()
{
    static const TPropTable T(QStringLiteral("TCustomFormatProperties"), &TPersistent::ClassPropTable(), {});
    return T;
}

void TCustomFormatProperties::Assign(const TPersistent& AProps)
{
    // Through a temporary settings tree, as saving and loading would do.
    const auto List = BuildPersistentPropList(*this);
    // The list is the target's, so a property the source lacks is not written and keeps its
    // present value in the target.
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\props"), true);
    SavePropsToIni(Ini, *List, AProps);
    LoadPropsFromIni(Ini, *List, *this);
}
