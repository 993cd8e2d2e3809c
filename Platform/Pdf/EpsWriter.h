#pragma once
// EPS files made from a PDF file by Ghostscript's EPS device: vector
// drawings, with what must be drawn as pictures drawn at 300 dpi. EPS holds
// one page, so each page of a longer document is a file of its own.

#include <QString>

// The name of page Page's file for the document name EpsFileName: a "%p"
// in the name becomes the page number; a name without one gets the number
// before its extension ("doc.eps": doc1.eps, doc2.eps, ...).
QString EpsPageFileName(const QString& EpsFileName, int Page);

// Writes the Pages pages of PdfFile as EPS: a document of one page to
// EpsFileName itself, a longer one to EpsPageFileName's names. Each file is
// written beside its target and renamed onto it. False, with the reason in
// Error, when any page could not be written; the files already written stay.
bool WriteEpsFromPdf(const QString& PdfFile, const QString& EpsFileName, int Pages, QString& Error);
