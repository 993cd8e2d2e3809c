#pragma once
// A small PDF file written by hand, for tests and fuzz seeds that need one
// shape the PDF writers never make.

#include <QByteArray>
#include <QList>

// A PDF file of Objects, numbered from 1 in their order, with a cross
// reference table; object 1 is the catalog.
inline QByteArray PdfOfObjects(const QList<QByteArray>& Objects)
{
    QByteArray Pdf = "%PDF-1.4\n", Xref;
    for (int i = 0; i < Objects.size(); ++i) {
        Xref += QByteArray::number(Pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        Pdf += QByteArray::number(i + 1) + " 0 obj\n" + Objects[i] + "\nendobj\n";
    }
    const QByteArray Start = QByteArray::number(Pdf.size());
    Pdf += "xref\n0 " + QByteArray::number(Objects.size() + 1) + "\n0000000000 65535 f \n" + Xref + "trailer << /Size "
           + QByteArray::number(Objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + Start + "\n%%EOF\n";
    return Pdf;
}
