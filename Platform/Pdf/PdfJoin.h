#pragma once
// Joins PDF files page by page into one, over qpdf.

#include "Platform/Pdf/PdfEditor.h"

#include <QString>
#include <QStringList>

// Writes the pages of Files, in order, into Dest (written beside it and
// renamed into place; Dest may be one of Files). Missing and empty files are
// left out. Raises EPdfError when a file is no readable PDF or Dest can't
// be written; Dest is then unchanged.
void JoinPdfFiles(const QStringList& Files, const QString& Dest);
