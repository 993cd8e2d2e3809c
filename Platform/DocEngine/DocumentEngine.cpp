/*
 * Turns a PDF held in memory into page images and positioned lines of text, and drives output
 * engines page by page. A page picture layers background, page image and marks, and shares
 * ownership of its document. An engine run goes from Start through one PlayMetafile per EndPage to
 * Finish, with the started flag and page counter kept by the base class.
 */
#include "Platform/DocEngine/DocumentEngine.h"

#include "Platform/Pdf/PdfPageRenderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>

#include <cmath>

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;

} // namespace

TPagedDocument::TPagedDocument(const QByteArray& Pdf) : FPdf(Pdf), FRenderer(std::make_unique<TPdfPageRenderer>(Pdf)) {}

TPagedDocument::~TPagedDocument() = default;

int TPagedDocument::PageCount() const
{
    return FRenderer->PageCount();
}

QSize TPagedDocument::PageSize(int Page) const
{
    // An A4 page of 595 by 842 points comes out as 793 by 1123 pixels.
    const QSizeF Points = FRenderer->PageSize(Page);
    return QSize(int(std::lround(Points.width() * kPixelsPerPoint)), int(std::lround(Points.height() * kPixelsPerPoint)));
}

QImage TPagedDocument::Render(int Page, const QSize& Size, bool Smooth) const
{
    return FRenderer->Render(Page, Size, Smooth);
}

QList<qint64> TPagedDocument::PageDataSizes() const
{
    return TPdfEditor(FPdf).PageDataSizes();
}

QList<TPageTextItem> TPagedDocument::TextItems(int Page) const
{
    // The text comes from a document of its own: the renderer's is not
    // shared, and text is asked for once per page.
    QByteArray Bytes = FPdf;
    // Doc reads from Buffer and Buffer from Bytes, so the order of declaration matters: each is
    // destroyed before what it reads from.
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    QPdfDocument Doc;
    Doc.load(&Buffer);
    QList<TPageTextItem> Items;
    if (Doc.status() != QPdfDocument::Status::Ready || Page < 0 || Page >= Doc.pageCount()) return Items;
    // The reader gives a hyphen that ends a line as U+FFFE (joining the
    // word's halves): it is the hyphen that was drawn.
    const QString Text = Doc.getAllText(Page).text().replace(QChar(0xFFFE), u'-');
    qsizetype Start = 0;
    // Start and Length must match the page text for the selection call below, so only the stored
    // text is trimmed. In "ab\r\ncd" the first line has start 0 and length 2, the second start 4
    // and length 2.
    while (Start <= Text.size()) {
        qsizetype End = Text.indexOf(u'\n', Start);
        if (End < 0) End = Text.size();
        qsizetype Length = End - Start;
        if (Length > 0 && Text[Start + Length - 1] == u'\r') --Length;
        const QString Line = Text.mid(Start, Length);
        if (!Line.trimmed().isEmpty()) {
            const QPdfSelection S = Doc.getSelectionAtIndex(Page, int(Start), int(Length));
            const QRectF Box = S.boundingRectangle();
            if (Box.isValid()) {
                const QRectF Px(Box.x() * kPixelsPerPoint, Box.y() * kPixelsPerPoint, Box.width() * kPixelsPerPoint,
                                Box.height() * kPixelsPerPoint);
                // The glyph boxes of a line are about 1.15 times its font size.
                Items.append({Line.trimmed(), Px, std::round(Box.height() / 1.15)});
            }
        }
        Start = End + 1;
    }
    return Items;
}

TPagePicture::TPagePicture(std::shared_ptr<const TPagedDocument> Document, int Page)
    : FDocument(std::move(Document)), FPage(Page), FSize(FDocument->PageSize(Page))
{
}

QImage TPagePicture::Render(const QSize& Target, const QColor& Background, bool Smooth, const QImage* Underlay) const
{
    QImage Out(Target, QImage::Format_RGB32);
    Out.fill(Background);
    QPainter P(&Out);
    if (Underlay) P.fillRect(QRect(QPoint(), Target), QBrush(*Underlay));
    P.drawImage(0, 0, FDocument->Render(FPage, Target, Smooth));
    // An empty page size would divide by zero in the scale. Marks are drawn in page pixels: a page
    // 816 wide rendered 408 wide scales them by 0.5.
    if (!FMarks.isEmpty() && !FSize.isEmpty()) {
        P.setRenderHint(QPainter::Antialiasing, Smooth);
        P.setRenderHint(QPainter::TextAntialiasing, Smooth);
        P.scale(double(Target.width()) / FSize.width(), double(Target.height()) / FSize.height());
        DrawMarks(P);
    }
    return Out;
}

void TPagePicture::DrawMarks(QPainter& Canvas) const
{
    for (const TMark& M : FMarks) {
        // Changes a mark makes to pen, clip or transform end with it, so the next mark starts from
        // the same state.
        Canvas.save();
        M(Canvas);
        Canvas.restore();
    }
}

void TgtCustomDocumentEngine::BeginDoc()
{
    FStarted = true;
    FCurrentPage = 0;
    Start();
}

void TgtCustomDocumentEngine::EndPage(const TPagePicture& Page)
{
    // A page without BeginDoc starts the document itself; the counter rises first, so PlayMetafile
    // sees 1 for the first page.
    if (!FStarted) BeginDoc();
    ++FCurrentPage;
    PlayMetafile(Page);
}

void TgtCustomDocumentEngine::EndDoc()
{
    if (!FStarted) return;
    // Cleared before Finish, so a repeated EndDoc does nothing, and a later EndPage starts a new
    // document at page 1.
    FStarted = false;
    Finish();
}

QImage TgtCustomDocumentEngine::RenderPage(const TPagePicture& Page, const QSize& Target, bool Smooth) const
{
    return Page.Render(Target, BackgroundColor.isValid() ? BackgroundColor : QColor(Qt::white), Smooth,
                       BackgroundImage.isNull() ? nullptr : &BackgroundImage);
}
