#pragma once
// Installs the PDF library layer where the framework asks for it: the
// document factory of the option groups, the producer fix and the cover
// page's tools.

void InstallPDFLibrary();
