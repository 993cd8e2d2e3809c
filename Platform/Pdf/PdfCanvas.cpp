/*
 * Measures text and draws overlay pages on one common scale, so that text lands where its
 * measurements said. The measuring functions use a one-pixel image set to 720 dpi and divide by
 * kScale to return points. RenderOverlayPdf goes the other way: it multiplies the points of each
 * drawing operation by kScale and paints on a PDF writer created with the same resolution. Fonts
 * from PdfFont serve both sides.
 */
#include "Platform/Pdf/PdfCanvas.h"

#include "Platform/Pdf/xePDF.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QTextLayout>

namespace {

// Drawing and measuring happen at ten times 72 dpi, so that positions and
// advances keep their fractions of a point.
constexpr double kScale = 10;
constexpr int kDpi = 720;

// The device whose resolution the measurements take.
const QImage& MeasureDevice()
{
    static const QImage Device = [] {
        QImage I(1, 1, QImage::Format_RGB32);
        // 720 dots per inch is 720 / 0.0254, rounded to 28346 dots per metre.
        const int DotsPerMeter = qRound(kDpi / 0.0254);
        I.setDotsPerMeterX(DotsPerMeter);
        I.setDotsPerMeterY(DotsPerMeter);
        return I;
    }();
    return Device;
}

} // namespace

QFont PdfFont(const QString& Family, bool Bold, bool Italic, bool Underline, double Size)
{
    QFont F(Family);
    F.setBold(Bold);
    F.setItalic(Italic);
    F.setUnderline(Underline);
    // Qt accepts only point sizes above zero, so others become 1.
    F.setPointSizeF(Size > 0 ? Size : 1);
    F.setHintingPreference(QFont::PreferNoHinting);
    F.setKerning(true);
    return F;
}

double PdfTextWidth(const QFont& Font, const QString& Text)
{
    // A 12 point font is 120 units high at 720 dpi; dividing by 10 gives points again.
    return QFontMetricsF(Font, &MeasureDevice()).horizontalAdvance(Text) / kScale;
}

double PdfTextAscent(const QFont& Font)
{
    return QFontMetricsF(Font, &MeasureDevice()).ascent() / kScale;
}

double PdfTextHeight(const QFont& Font)
{
    const QFontMetricsF M(Font, &MeasureDevice());
    return (M.ascent() + M.descent()) / kScale;
}

QStringList PdfWrapText(const QFont& Font, const QString& Text, double Width)
{
    QTextLayout Layout(Text, Font, &MeasureDevice());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setTextOption(Option);
    QStringList Lines;
    Layout.beginLayout();
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        // At least one point of width is used, so a zero or negative Width still gives lines.
        Line.setLineWidth(qMax(Width, 1.0) * kScale);
        // Spaces at both ends of a line are cut, including any that begin the text.
        Lines << Text.mid(Line.textStart(), Line.textLength()).trimmed();
    }
    Layout.endLayout();
    if (Lines.isEmpty()) Lines << QString();
    return Lines;
}

QByteArray RenderOverlayPdf(const std::vector<TPdfOverlayPage>& Pages)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    TxePDF Writer(&Buffer, kDpi);
    if (Pages.empty()) return Bytes;
    // The first page exists as soon as painting begins, so its size is set before that; later
    // pages get theirs from NewPage.
    Writer.SetPagePoints(Pages.front().Size);
    QPainter P;
    if (!P.begin(&Writer)) return QByteArray();
    P.setRenderHint(QPainter::Antialiasing);
    bool First = true;
    for (const TPdfOverlayPage& Page : Pages) {
        if (!First) Writer.NewPage(Page.Size);
        First = false;
        for (const TPdfDrawOp& Op : Page.Ops) {
            switch (Op.Kind) {
            case TPdfDrawOp::Text:
                P.setFont(Op.Font);
                P.setPen(Op.Color);
                // Positions are scaled by hand, but the font is not: its size is in points, which
                // the resolution already converts.
                P.drawText(Op.P1 * kScale, Op.String);
                break;
            case TPdfDrawOp::Line:
                P.setPen(QPen(Op.Color, Op.Width * kScale));
                P.drawLine(Op.P1 * kScale, Op.P2 * kScale);
                break;
            case TPdfDrawOp::Image:
                P.drawImage(QRectF(Op.Rect.topLeft() * kScale, Op.Rect.size() * kScale), Op.Picture);
                break;
            }
        }
    }
    // Ending the painter finishes the PDF, so it must come before Bytes is returned.
    P.end();
    return Bytes;
}
