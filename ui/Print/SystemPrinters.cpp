/*
 * Keeps the chosen printer by name and looks up its index on each call, so the choice holds when
 * the list changes.
 */
#include "ui/Print/SystemPrinters.h"

#include <QPrinterInfo>

TSystemPrinters::TSystemPrinters() : FCurrent(QPrinterInfo::defaultPrinterName()) {}

QStringList TSystemPrinters::Names() const
{
    return QPrinterInfo::availablePrinterNames();
}

int TSystemPrinters::Current() const
{
    // -1 when the name is empty or no longer listed.
    return int(Names().indexOf(FCurrent));
}

void TSystemPrinters::SetCurrent(int Index)
{
    const QStringList N = Names();
    FCurrent = Index >= 0 && Index < N.size() ? N[Index] : QString();
}

void InstallSystemPrinters()
{
    SetPrinters(std::make_shared<TSystemPrinters>());
}
