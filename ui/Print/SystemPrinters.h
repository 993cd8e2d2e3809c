#pragma once
// The printers of the print system (CUPS through Qt) as the options see
// them; installed by the desktop at start-up.

#include "Converter/Core/cmPrinters.h"

class TSystemPrinters : public IPrinters {
public:
    TSystemPrinters();
    QStringList Names() const override;
    int Current() const override;
    void SetCurrent(int Index) override;

private:
    QString FCurrent;
};

void InstallSystemPrinters();
