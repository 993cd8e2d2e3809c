#pragma once
// The settings of the print preview window, kept in the desktop settings
// under "desktop\print": printer, copies, paper and the pages to print.

#include "Converter/Core/PaperProp.h"
#include "Converter/Core/cmProp.h"

#include <memory>

enum TPrintInterval { piAllPages, piSelectedPages, piCurrentPage };
WENDLORE_ENUM_NAMES(TPrintInterval, "piAllPages", "piSelectedPages", "piCurrentPage")

class TPrintProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TPrintProperties();
    ~TPrintProperties() override;

    // Whether the system has a printer at all.
    static bool PrinterAvailable();

    const QString& Printer() const { return FPrinter; }
    void SetPrinter(const QString& Value) { FPrinter = Value; }
    int Copies() const { return FCopies; }
    void SetCopies(int Value) { FCopies = Value; }
    PaperProp::TPaperProperties* Paper() const { return FPaper.get(); }
    TPrintInterval Interval() const { return FInterval; }
    void SetInterval(TPrintInterval Value) { FInterval = Value; }
    const QString& SelectedPages() const { return FSelectedPages; }
    void SetSelectedPages(const QString& Value) { FSelectedPages = Value; }

private:
    QString FPrinter;
    int FCopies = 1;
    std::unique_ptr<PaperProp::TPaperProperties> FPaper;
    TPrintInterval FInterval = piAllPages;
    QString FSelectedPages;
};
