#include "Converter/Core/Formats/PDF/TxPDF.h"

std::function<std::unique_ptr<TxPDF>()>& TxPDFFactory()
{
    static std::function<std::unique_ptr<TxPDF>()> F;
    return F;
}

std::function<void(const QString&, bool)>& FixPDFProducerProc()
{
    static std::function<void(const QString&, bool)> F;
    return F;
}
