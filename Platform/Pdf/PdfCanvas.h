#pragma once
// Text, lines and pictures drawn on the pages of a PDF document: measured
// with the fonts Qt's PDF writer uses, kept per page, and drawn on pages of a
// new PDF (QPainter on QPdfWriter) that are then laid over the document's
// pages. Coordinates are points from the top-left corner of the page as it
// is shown.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

struct TPdfDrawOp {
    enum TKind { Text, Line, Image } Kind = Text;
    QPointF P1; // text: left end of the baseline; line: start
    QPointF P2; // line: end
    QRectF Rect; // picture
    QString String;
    QFont Font;
    QColor Color = Qt::black;
    double Width = 1; // line width
    QImage Picture;
};

struct TPdfOverlayPage {
    QSizeF Size; // points
    std::vector<TPdfDrawOp> Ops;
};

// A font of the family and style at Size points, made the same way for
// measuring and drawing.
QFont PdfFont(const QString& Family, bool Bold, bool Italic, bool Underline, double Size);
// Measures in points.
double PdfTextWidth(const QFont& Font, const QString& Text);
double PdfTextAscent(const QFont& Font);
double PdfTextHeight(const QFont& Font);
// The lines of Text wrapped at word breaks (anywhere in a word longer than
// the line) within Width points; at least one line.
QStringList PdfWrapText(const QFont& Font, const QString& Text, double Width);
// A PDF with one page per entry, each of its size, holding its drawing.
QByteArray RenderOverlayPdf(const std::vector<TPdfOverlayPage>& Pages);
