#pragma once
// PDF output of the layout-engine task: the paged document with the
// options' document information, compression or PDF/A-1, the links of the
// document's anchors with their addresses as written, and the viewer
// settings (page layout, page mode, opening zoom).

#include "Converter/HTML/HCL/hclHTMTask.h"
#include "Platform/Pdf/PdfEditor.h"

#include <QList>
#include <QRectF>
#include <QString>

// One link of the paged document.
struct THRefData {
    int Page = 0; // from 0
    QRectF R;     // in page space (points)
    QString URL;
};

// The anchors of a paged document (their placeholders, which are taken out
// of it) as links to Targets, the document's link targets, each as
// SafeLinkUrl gives it (blank and unsafe addresses give none), and one
// anchor's areas on a page become one rectangle; links the engine made
// itself are given that form too.
QList<THRefData> TakeDocumentLinks(TPdfEditor& Pdf, const QStringList& Targets);
// The document information of the options' PDF settings (creator
// "Dunmarrow" when empty), and the PDF/A-1 marking they ask for.
void InitPDFDocument(TPdfEditor& Pdf, const THTMLConvertProperties& Options);
// Compressed, or PDF/A-1 (version 1.4, nothing compressed).
TPdfSaveOptions PdfSaveOptions(const THTMLConvertProperties& Options);
// Writes Bytes to Dest through a temporary file; raises EFCreateError when
// it can't be made, EOutputWriteError (the system's reason) when the disk
// does not take it.
void WritePdfFile(const QString& Dest, const QByteArray& Bytes);

class ThclHTMPDFTask : public ThclHTMTask {
public:
    explicit ThclHTMPDFTask(TCustomProperties* Properties);

    // Pages the document and writes the PDF to Dest; crOK.
    TConvertResult RenderPages(const QString& Dest) override;
    // Each pagination starts without links.
    void BeforePaging() override;

    // The anchors of the paged document (their placeholders) as links:
    // blank addresses give none, "www." gets "http://" in front, and one
    // anchor's areas on a page become one rectangle.
    void CollectLink(TPdfEditor& Pdf);
    // Asks the global filter whether Page (from 0) is the last one wanted.
    bool CheckPageLimit(int Page);
    void InitPDFDocument(TPdfEditor& Pdf) const;
    void RenderLinks(TPdfEditor& Pdf) const;
    void ApplyViewSettings(TPdfEditor& Pdf) const;

    const QList<THRefData>& Links() const { return FHRef; }

protected:
    QList<THRefData> FHRef;
    int FCurrentPage = 0;
};
