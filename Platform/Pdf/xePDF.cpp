/*
 * Sets each page size in points before newPage, which takes the size set last; ExactMatch keeps Qt
 * from snapping to a near standard size.
 */
#include "Platform/Pdf/xePDF.h"

#include <QMarginsF>
#include <QPageSize>

TxePDF::TxePDF(QIODevice* Device, int Dpi) : QPdfWriter(Device)
{
    setResolution(Dpi);
    setPageMargins(QMarginsF());
}

void TxePDF::SetPagePoints(const QSizeF& Points)
{
    setPageSize(QPageSize(Points, QPageSize::Point, QString(), QPageSize::ExactMatch));
}

void TxePDF::NewPage(const QSizeF& Points)
{
    SetPagePoints(Points);
    newPage();
}
