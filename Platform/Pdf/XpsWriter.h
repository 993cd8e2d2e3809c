#pragma once
// XPS documents (a ZIP package of fixed pages in XML) made from a PDF file:
// each page becomes a fixed page of the same size showing a picture of it.

#include <QString>

// Writes XpsFile from the pages of PdfFile (beside the target first, renamed
// onto it when complete); false, with nothing written, when the PDF cannot
// be read or the package cannot be written.
bool WriteXpsFromPdf(const QString& PdfFile, const QString& XpsFile, const QString& Password = QString());
