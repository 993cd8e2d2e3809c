#pragma once
// The printers of the system, as the options need them: their names and the
// current one. The printing support installs the real list at start-up;
// without one there are no printers.

#include <QString>
#include <QStringList>

#include <memory>

class IPrinters {
public:
    virtual ~IPrinters() = default;
    virtual QStringList Names() const = 0;
    // The index of the current printer; -1 when none is selected.
    virtual int Current() const = 0;
    virtual void SetCurrent(int Index) = 0;
};

const std::shared_ptr<IPrinters>& Printers();
void SetPrinters(std::shared_ptr<IPrinters> Value);
