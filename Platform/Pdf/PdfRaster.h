#pragma once
// Pages of a PDF file as pictures (QtPdf), and PDF documents made of
// pictures (QPainter on QPdfWriter): what the non-searchable option, page
// extracts as pictures and XPS output are made from.

#include <QByteArray>
#include <QBuffer>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

class QPdfDocument;
class TxePDF;
class QPainter;

class TPdfRenderer {
public:
    // Opens FileName; IsOpen() tells whether that worked.
    explicit TPdfRenderer(const QString& FileName, const QString& Password = QString());
    ~TPdfRenderer();
    bool IsOpen() const;
    int PageCount() const;
    // The page's size in points, as it is shown.
    QSizeF PageSize(int Index) const;
    // The page at Dpi dots per inch, on white; null when it cannot be drawn.
    QImage Render(int Index, int Dpi) const;

private:
    std::unique_ptr<QPdfDocument> FDocument;
};

// A PDF whose pages are pictures, each filling a page of the given size.
class TImagePdfWriter {
public:
    TImagePdfWriter();
    ~TImagePdfWriter();
    void AddPage(const QImage& Picture, const QSizeF& PagePoints);
    // The document's bytes; empty when no page was added.
    QByteArray Finish();

private:
    QByteArray FBytes;
    QBuffer FBuffer;
    std::unique_ptr<TxePDF> FWriter;
    std::unique_ptr<QPainter> FPainter;
};
