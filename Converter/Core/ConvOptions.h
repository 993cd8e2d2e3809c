#pragma once
// Program-wide options of the converter, one per project.

#include "Common/XMLIni.h"
#include "Converter/Core/PropInfo.h"

#include <QString>

class TConverterOptions : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    TConverterOptions() = default;
    // The published properties at the store's current key.
    virtual void Save(IXMLIni& Ini);
    virtual void Load(IXMLIni& Ini);
    // LogPathCmd when set, otherwise the temporary folder; with a trailing delimiter.
    QString LogPath() const;
    const QString& LogPathCmd() const { return FLogPath; }
    void SetLogPathCmd(const QString& Value) { FLogPath = Value; }

private:
    QString FLogPath;
};
