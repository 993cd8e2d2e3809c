#pragma once
// Program-wide options of the mail project.

#include "Converter/Core/ConvOptions.h"

class TMailConverterOptions : public TConverterOptions {
    WENDLORE_PUBLISHED()

public:
    // The template of the success lines of the text log; empty by default.
    const QString& LogTemplate() const { return FLogTemplate; }
    void SetLogTemplate(const QString& Value) { FLogTemplate = Value; }

private:
    QString FLogTemplate;
};
