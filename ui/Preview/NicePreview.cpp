/*
 * Shows a list of page images in a scrollable grid, with zoom modes, dragging and click zoom. Page
 * size, magnification and window size feed RecalcLayout(), which works out columns, rows, scroll
 * limits and offsets; PageRect() and AnchorAt() then turn these into screen positions and back.
 * The offsets held here are the master copy: SyncBars() pushes them to the scroll bars, and
 * scrollContentsBy() reads them back when the user moves a bar. Code that changes the page list,
 * page size or magnification must therefore run RecalcLayout() before the next paint.
 */
#include "ui/Preview/NicePreview.h"

#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr double kMinMagnification = 0.1;
constexpr double kMaxMagnification = 5;
constexpr int kGap = 10;
} // namespace

TNicePreview::TNicePreview(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette P = viewport()->palette();
    // paintEvent() fills the area around the pages with this Window colour.
    P.setColor(QPalette::Window, palette().color(QPalette::Dark));
    viewport()->setPalette(P);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(200, 200);
}

void TNicePreview::EndUpdate()
{
    // Updates nest: only the call that brings the count to zero lays out and repaints, and a
    // surplus call does nothing. The view then starts again at the top left.
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        FHorzOffset = FVertOffset = 0;
        RecalcLayout();
        viewport()->update();
    }
}

void TNicePreview::Clear()
{
    FPages.clear();
    // The anchor names a page by index, so it must not outlive the pages it was taken from.
    FPageAnchor = TPageAnchor();
    RecalcLayout();
    viewport()->update();
}

void TNicePreview::AddPage(const QImage& Picture)
{
    // A null picture is allowed: it holds the page's place until paintEvent() gets the image
    // through OnPageRequest.
    FPages.append(Picture);
    RecalcLayout();
    viewport()->update();
}

void TNicePreview::SetPagePicture(int Page, const QImage& Picture)
{
    if (Page < 0 || Page >= FPages.size()) return;
    // No new layout is needed, because the grid uses the common page size and not the picture's
    // own.
    FPages[Page] = Picture;
    viewport()->update();
}

void TNicePreview::ReadPrinterConfig(const QPageLayout* Layout)
{
    // Page size is kept in screen pixels at magnification 1. Without a valid layout it is 8.5 by
    // 11 inches, which at 96 dpi gives 816 by 1056.
    const double Dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    if (Layout && Layout->isValid()) {
        const QSizeF Inches = Layout->fullRect(QPageLayout::Inch).size();
        FPageWidth = qRound(Inches.width() * Dpi);
        FPageHeight = qRound(Inches.height() * Dpi);
    } else {
        FPageWidth = qRound(8.5 * Dpi);
        FPageHeight = qRound(11 * Dpi);
    }
    RecalcLayout();
}

double TNicePreview::ZoomFactor(TZoomMode Mode) const
{
    // The scroll bar's width is taken off even while no bar shows, so a bar that appears does not
    // cover a fitted page. The other constants are the gaps: 20 for the two beside one page, 30
    // for three, 50 for five. At width 900 with a bar of 16, fit to width gives 864 / 816, about
    // 1.06.
    const int Bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize C = contentsRect().size();
    switch (Mode) {
    case zmFitToWidth: return double(C.width() - Bar - 20) / FPageWidth;
    case zmActualSize: return 1;
    case zmWholePage:
        return std::min(double(C.width() - Bar - 20) / FPageWidth, double(C.height() - Bar - 20) / FPageHeight);
    case zmTwoPages: return double(C.width() - Bar - 30) / 2 / FPageWidth;
    case zmFourPages: return double(C.width() - Bar - 50) / 4 / FPageWidth;
    case zmCustom: break;
    }
    return FMagnification;
}

void TNicePreview::SetMagnification(double Value)
{
    // Both limits are themselves excluded, so a value of exactly 0.1 or 5 is refused like one
    // beyond them.
    if (Value <= kMinMagnification || Value >= kMaxMagnification || Value == FMagnification) return;
    FMagnification = Value;
    // With no clicked point to zoom around, the top middle of the current page serves.
    if (FPageAnchor.Page == -1) FPageAnchor = {std::max(FPageIndex, 0), FPageWidth / 2, 0};
    RecalcLayout();
    viewport()->update();
}

void TNicePreview::LoadZoom(TZoomMode Mode)
{
    switch (Mode) {
    case zmFitToWidth: ViewFitToWidth(); break;
    case zmActualSize: ViewActualSize(); break;
    case zmWholePage: ViewWholePage(); break;
    case zmTwoPages: ViewTwoPage(); break;
    case zmFourPages: ViewFourPage(); break;
    case zmCustom: break;
    }
}

// Each view method records its mode, so that RecalcLayout() can work out the fit again after a
// resize. In a very small window Z can be zero or negative; the previous magnification then stays.
#define WENDLORE_VIEW(Name, Mode, Whole)                                                                               \
    void TNicePreview::Name()                                                                                          \
    {                                                                                                                  \
        FIsWholePage = Whole;                                                                                          \
        FLastZoom = Mode;                                                                                              \
        const double Z = ZoomFactor(Mode);                                                                             \
        if (Z > kMinMagnification && Z < kMaxMagnification) FMagnification = Z;                                        \
        RecalcLayout();                                                                                                \
        viewport()->update();                                                                                          \
    }
WENDLORE_VIEW(ViewFitToWidth, zmFitToWidth, false)
WENDLORE_VIEW(ViewActualSize, zmActualSize, false)
WENDLORE_VIEW(ViewWholePage, zmWholePage, true)
WENDLORE_VIEW(ViewTwoPage, zmTwoPages, false)
WENDLORE_VIEW(ViewFourPage, zmFourPages, false)
#undef WENDLORE_VIEW

void TNicePreview::RecalcLayout()
{
    // Skipped while an update is open; EndUpdate() makes up for it with one call.
    if (FUpdateCount > 0) return;
    const QSize C = contentsRect().size();
    if (FPages.isEmpty()) {
        FPageIndex = -1;
        FHorzOffset = FVertOffset = FMaxHScroll = FMaxVScroll = FDeltaX = 0;
        FPageCol = 1;
        FPageRow = 0;
        SyncBars();
        emit Changed();
        return;
    }
    const int Remembered = FPageIndex;
    FPageIndex = 0;
    // Fitted modes follow the window size here, while zmCustom keeps the magnification it has.
    if (FLastZoom != zmCustom) {
        const double Z = ZoomFactor(FLastZoom);
        if (Z > kMinMagnification && Z < kMaxMagnification) FMagnification = Z;
    }
    const int W = ScaledWidth(), H = ScaledHeight();
    FPageCol = 1;
    // Counts how many further columns fit. With width 1000 and W 300, R runs 680, 370, 60 against
    // 310, which gives three columns. Seven pages then need (7 + 2) / 3 = 3 rows.
    for (int R = C.width() - (W + 20); R > W + kGap; R -= W + kGap) ++FPageCol;
    if (FIsWholePage) FPageCol = 1;
    FPageRow = (int(FPages.size()) + FPageCol - 1) / FPageCol;
    const int GW = (W + kGap) * FPageCol + kGap;
    const int GH = FPageRow * (H + kGap) + kGap;
    // Centres a grid narrower than the window: three columns of 300 take 940 of 1000, so the shift
    // is 30.
    FDeltaX = std::max(0, (C.width() - GW) / 2);
    FMaxHScroll = std::max(0, GW - C.width());
    FMaxVScroll = std::max(0, GH - C.height());
    if (FMaxHScroll == 0) FHorzOffset = 0;
    if (FMaxVScroll == 0) FVertOffset = 0;
    if (FPageAnchor.Page >= 0) {
        // Brings the anchor point to the middle of the window across, as far as the scroll range
        // allows.
        if (FMaxHScroll > 0)
            FHorzOffset = std::clamp((W + kGap) * (FPageAnchor.Page % FPageCol) + qRound(FPageAnchor.X * FMagnification)
                                         - C.width() / 2 + kGap,
                                     0, FMaxHScroll);
        if (FMaxVScroll > 0)
            FVertOffset = std::clamp((H + kGap) * (FPageAnchor.Page / FPageCol) + qRound(FPageAnchor.Y * FMagnification)
                                         - C.height() / 2 + kGap,
                                     0, FMaxVScroll);
    }
    FHorzOffset = std::clamp(FHorzOffset, 0, FMaxHScroll);
    FVertOffset = std::clamp(FVertOffset, 0, FMaxVScroll);
    SyncBars();
    // Remembered is -1 when the list was empty before, and the first page then stays current
    // without a jump. The minimum keeps the index inside the list.
    if (Remembered >= 0) SetPageIndex(std::min(Remembered, int(FPages.size()) - 1));
    emit Changed();
}

void TNicePreview::SyncBars()
{
    // Changing policies, ranges and values can call back into resizeEvent() and
    // scrollContentsBy(). The flag makes both ignore these calls, which would otherwise start
    // another layout or read back half-set offsets.
    FSyncing = true;
    setHorizontalScrollBarPolicy(FMaxHScroll > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(FMaxVScroll > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setRange(0, FMaxHScroll);
    horizontalScrollBar()->setSingleStep(FSmallChange);
    horizontalScrollBar()->setPageStep(FLargeChange);
    horizontalScrollBar()->setValue(FHorzOffset);
    verticalScrollBar()->setRange(0, FMaxVScroll);
    verticalScrollBar()->setSingleStep(FSmallChange);
    verticalScrollBar()->setPageStep(FLargeChange);
    verticalScrollBar()->setValue(FVertOffset);
    FSyncing = false;
}

void TNicePreview::scrollContentsBy(int, int)
{
    if (FSyncing) return;
    // Compared before the offsets are overwritten, so that a purely horizontal move does not emit
    // Changed.
    const bool Vertical = verticalScrollBar()->value() != FVertOffset;
    FHorzOffset = horizontalScrollBar()->value();
    FVertOffset = verticalScrollBar()->value();
    viewport()->update();
    if (Vertical) emit Changed();
}

void TNicePreview::SetPageIndex(int N)
{
    if (FPages.isEmpty()) return;
    N = std::clamp(N, 0, int(FPages.size()) - 1);
    FPageIndex = N;
    // Scrolls to the page's row: with three columns and a scaled height of 400, page 4 is in row
    // 1, at offset 410. The row's gap stays visible above it unless the scroll limit stops it
    // earlier.
    FVertOffset = std::clamp((N / FPageCol) * (ScaledHeight() + kGap), 0, FMaxVScroll);
    SyncBars();
    viewport()->update();
    emit Changed();
}

void TNicePreview::Scroll(int Change)
{
    FVertOffset = std::clamp(FVertOffset + Change, 0, FMaxVScroll);
    SyncBars();
    viewport()->update();
}

void TNicePreview::SetPreviewMode(TPreviewMode Mode)
{
    FPreviewMode = Mode;
    switch (Mode) {
    case pmNormal: viewport()->setCursor(Qt::ArrowCursor); break;
    case pmDrag: viewport()->setCursor(Qt::OpenHandCursor); break;
    case pmZoomIn:
    case pmZoomOut:
        viewport()->setCursor(Qt::CrossCursor);
        // Without this the next RecalcLayout() would replace a clicked magnification by the fitted
        // one.
        FLastZoom = zmCustom;
        break;
    }
    emit Changed();
}

QRect TNicePreview::PageRect(int i) const
{
    const int W = ScaledWidth(), H = ScaledHeight();
    // With three columns, W 300, H 400, a shift of 30 and no scrolling, page 4 starts at x 310 +
    // 10 + 30 = 350 and y 410 + 10 = 420.
    return QRect((i % FPageCol) * (W + kGap) + kGap + FDeltaX - FHorzOffset,
                 (i / FPageCol) * (H + kGap) + kGap - FVertOffset, W, H);
}

void TNicePreview::paintEvent(QPaintEvent*)
{
    if (FUpdateCount > 0) return;
    QPainter P(viewport());
    P.fillRect(viewport()->rect(), viewport()->palette().color(QPalette::Window));
    P.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    bool First = true;
    for (int i = 0; i < FPages.size(); ++i) {
        const QRect R = PageRect(i);
        // Pages out of sight are skipped, so their pictures are not requested until they scroll
        // into view.
        if (!R.intersects(viewport()->rect())) continue;
        if (First) FPageIndex = i;
        First = false;
        P.fillRect(R, Qt::white);
        P.setPen(i == FPageIndex ? Qt::red : Qt::black);
        P.setBrush(Qt::NoBrush);
        P.drawRect(R.adjusted(0, 0, -1, -1));
        P.fillRect(QRect(R.right() + 1, R.top() + 4, 4, R.height()), FShadowColor);
        P.fillRect(QRect(R.left() + 4, R.bottom() + 1, R.width(), 4), FShadowColor);
        if (FPages[i].isNull() && OnPageRequest) {
            // A picture received is kept for later paints; a null one is asked for again at the
            // next paint.
            const QImage Picture = OnPageRequest(i);
            if (!Picture.isNull()) FPages[i] = Picture;
        }
        if (!FPages[i].isNull()) P.drawImage(R, FPages[i]);
        P.setPen(Qt::gray);
        P.drawRect(R.adjusted(0, 0, -1, -1));
    }
}

void TNicePreview::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    if (!FSyncing) RecalcLayout();
}

void TNicePreview::wheelEvent(QWheelEvent* Event)
{
    // A usual wheel notch reports 120, so it scrolls 120 pixels.
    FVertOffset = std::clamp(FVertOffset - Event->angleDelta().y(), 0, FMaxVScroll);
    SyncBars();
    viewport()->update();
    emit Changed();
}

TPageAnchor TNicePreview::AnchorAt(const QPoint& P) const
{
    const int W = ScaledWidth(), H = ScaledHeight();
    // Undoes the shifts of PageRect(), then the zoom. With W 300, magnification 0.5 and no shifts,
    // x 400 is in column 1, 80 pixels into the page, so AX is 160.
    const int X = P.x() + FHorzOffset - FDeltaX, Y = P.y() + FVertOffset;
    if (X < 0 || Y < 0) return {};
    const int Col = X / (W + kGap);
    const int Page = Col + Y / (H + kGap) * FPageCol;
    const int AX = qRound(((X % (W + kGap)) - kGap) / FMagnification);
    const int AY = qRound(((Y % (H + kGap)) - kGap) / FMagnification);
    // The column test matters: right of the last column, Page would name a page of the next row.
    if (Col >= FPageCol || Page >= FPages.size() || AX < 0 || AY < 0 || AX > FPageWidth || AY > FPageHeight) return {};
    return {Page, AX, AY};
}

void TNicePreview::mousePressEvent(QMouseEvent* Event)
{
    setFocus();
    if (Event->button() != Qt::LeftButton) return;
    const TPageAnchor A = AnchorAt(Event->position().toPoint());
    if (A.Page < 0) return;
    // Set before the zoom below, because RecalcLayout() positions the view by this anchor.
    FPageAnchor = A;
    FPageIndex = A.Page;
    switch (FPreviewMode) {
    case pmDrag:
        FDragging = true;
        FLastPos = Event->position().toPoint();
        FLastOffX = FHorzOffset;
        FLastOffY = FVertOffset;
        viewport()->setCursor(Qt::ClosedHandCursor);
        break;
    case pmZoomIn:
        FIsWholePage = false;
        SetMagnification(std::min(FMagnification + 0.1, kMaxMagnification));
        break;
    case pmZoomOut:
        FIsWholePage = false;
        SetMagnification(std::max(FMagnification - 0.1, kMinMagnification));
        break;
    case pmNormal: break;
    }
    viewport()->update();
    emit Changed();
}

void TNicePreview::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FDragging) return;
    // Measured from the press, not the last move, so dragging past an edge and back returns to the
    // same offset. From offset 200, a drag 50 down gives 150.
    const QPoint D = Event->position().toPoint() - FLastPos;
    FHorzOffset = std::clamp(FLastOffX - D.x(), 0, FMaxHScroll);
    FVertOffset = std::clamp(FLastOffY - D.y(), 0, FMaxVScroll);
    SyncBars();
    viewport()->update();
}

void TNicePreview::mouseReleaseEvent(QMouseEvent*)
{
    if (!FDragging) return;
    FDragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    emit Changed();
}
