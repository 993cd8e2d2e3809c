#pragma once
// The PDF document that drawn pages are painted on (headers and footers,
// contents pages, pictures of pages): a PDF writer without margins at a
// given resolution whose pages take the exact size asked for. It never asks
// the user anything.

#include <QPdfWriter>
#include <QSizeF>

class QIODevice;

class TxePDF : public QPdfWriter {
public:
    TxePDF(QIODevice* Device, int Dpi);
    // The size of the page being drawn; of the next one after NewPage.
    void SetPagePoints(const QSizeF& Points);
    // Ends the page and starts one of the size given.
    void NewPage(const QSizeF& Points);
};
