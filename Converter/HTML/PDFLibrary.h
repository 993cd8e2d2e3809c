#pragma once
// The PDF library layer behind the framework's document interface: new
// documents, and its installation where the framework asks for it (the
// document factory of the option groups, the producer fix and the cover
// page's tools).

#include "Converter/Core/Formats/PDF/TxPDF.h"

#include <memory>

// A new empty document of the PDF library layer.
std::unique_ptr<TxPDF> NewPDF();

void InstallPDFLibrary();
