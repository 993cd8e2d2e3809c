/*
 * Holds the process-wide printer list, which is null until SetPrinters is called, so callers must
 * test it.
 */
#include "Converter/Core/cmPrinters.h"

namespace {
std::shared_ptr<IPrinters>& Holder()
{
    static std::shared_ptr<IPrinters> P;
    return P;
}
} // namespace

const std::shared_ptr<IPrinters>& Printers() { return Holder(); }
void SetPrinters(std::shared_ptr<IPrinters> Value) { Holder() = std::move(Value); }
