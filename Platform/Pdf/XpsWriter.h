#pragma once
// XPS documents (a ZIP package of fixed pages in XML) made from a PDF file.
// Pages are vector drawings made by Ghostscript's XPS device, sharp at any
// zoom; where Ghostscript is absent or fails, each page becomes a fixed
// page of the same size showing a picture of it.

#include <QString>

// Writes XpsFile from the pages of PdfFile (beside the target first, renamed
// onto it when complete); false, with nothing written, when the PDF cannot
// be read or the package cannot be written. When the pages had to be made
// pictures, Warning (when given) says why.
bool WriteXpsFromPdf(const QString& PdfFile, const QString& XpsFile, const QString& Password = QString(),
                     QString* Warning = nullptr);
