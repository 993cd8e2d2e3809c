/*
 * Saves and loads the options through one property table, so both cover the same published
 * properties.
 */
#include "Converter/Core/ConvOptions.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"

const TPropTable& TConverterOptions::ClassPropTable()
{
    static const TPropTable T = TPropTableBuilder<TConverterOptions>(
        QStringLiteral("TConverterOptions"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("LogPathCmd"), &TConverterOptions::FLogPath).Default(QString())
        .Build();
    return T;
}

void TConverterOptions::Save(IXMLIni& Ini)
{
    SavePropsToIni(Ini, *BuildPersistentPropList(*this), *this);
}

void TConverterOptions::Load(IXMLIni& Ini)
{
    LoadPropsFromIni(Ini, *BuildPersistentPropList(*this), *this);
}

QString TConverterOptions::LogPath() const
{
    // The temporary folder is looked up on each call and never stored in FLogPath, so an unset
    // path stays unset when the options are saved.
    return IncludeTrailingDelimiter(FLogPath.isEmpty() ? GetTempFolder() : FLogPath);
}
