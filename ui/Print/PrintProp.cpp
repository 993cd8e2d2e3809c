/*
 * Publishes the print settings by name, so that the generic property code can load and save them,
 * and fills in the printer a new object starts with. The defaults in the table match the initial
 * values of the fields.
 */
#include "ui/Print/PrintProp.h"

#include "Converter/Core/cmPrinters.h"

const TPropTable& TPrintProperties::ClassPropTable()
{
    using C = TPrintProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPrintProperties"), &TCustomProperties::ClassPropTable())
        .Prop(QStringLiteral("Printer"), &C::Printer, &C::SetPrinter).Default(QString())
        .Prop(QStringLiteral("Copies"), &C::Copies, &C::SetCopies).Default(QStringLiteral("1"))
        .Object(QStringLiteral("Paper"), &C::Paper)
        .Prop(QStringLiteral("Interval"), &C::Interval, &C::SetInterval).Default(QStringLiteral("piAllPages"))
        .Prop(QStringLiteral("SelectedPages"), &C::SelectedPages, &C::SetSelectedPages).Default(QString())
        .Build();
    return T;
}

TPrintProperties::TPrintProperties() : FPaper(std::make_unique<PaperProp::TPaperProperties>(this))
{
    const std::shared_ptr<IPrinters>& P = Printers();
    // Current is an index into Names and can be -1 when the chosen printer is not listed; the name
    // then stays empty.
    if (P && P->Current() >= 0 && P->Current() < P->Names().size()) FPrinter = P->Names().at(P->Current());
}

TPrintProperties::~TPrintProperties() = default;

bool TPrintProperties::PrinterAvailable()
{
    const std::shared_ptr<IPrinters>& P = Printers();
    return P && !P->Names().isEmpty();
}
