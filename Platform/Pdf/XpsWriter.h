#pragma once
// XPS documents (a ZIP package of fixed pages in XML) made from a PDF: each
// page's content stream translated into fixed-page markup (text as glyph
// runs over the embedded fonts, so that it can be selected and searched;
// paths as path geometry; pictures as image parts). A page holding what the
// markup can't express becomes a picture of it, that page alone.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Writes XpsFile from the PDF document Pdf (beside the target first,
// renamed onto it when complete); false, with nothing written, when the PDF
// cannot be read or the package cannot be written. Each page made a
// picture adds a warning to Warnings, naming it and saying why.
// WhileWaiting, when given, is called every few milliseconds on the calling
// thread while the document is made on a thread of its own. Error, when
// given, receives why the package could not be written (the system's
// reason of a failed write); empty when it was, or the PDF was the cause.
bool WriteXpsFromPdf(const QByteArray& Pdf, const QString& XpsFile, QStringList& Warnings,
                     const QString& Password = QString(), const std::function<void()>& WhileWaiting = {},
                     QString* Error = nullptr);
