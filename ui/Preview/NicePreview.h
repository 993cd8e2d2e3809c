#pragma once
// The scrollable page view of the print preview: pages of one size laid out
// in rows and columns at a magnification, drawn white with a frame and a
// drop shadow, scrolled, dragged and zoomed around an anchor point. Page
// pictures are asked of the owner (OnPageRequest) the first time a page
// shows; a page without a picture stays white and is asked again.

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>

#include <functional>

class QPageLayout;

enum TPreviewMode { pmNormal, pmDrag, pmZoomIn, pmZoomOut };
enum TZoomMode { zmFitToWidth, zmActualSize, zmWholePage, zmTwoPages, zmFourPages, zmCustom };

// The point of a page (in unscaled page pixels) that zooming keeps in view.
struct TPageAnchor {
    int Page = -1;
    int X = -1;
    int Y = -1;
};

class TNicePreview : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TNicePreview(QWidget* Parent = nullptr);

    // Filling. The last EndUpdate resets the scroll position and lays out.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    void Clear();
    // Adds a page without a picture yet.
    void AddPage(const QImage& Picture = QImage());
    void SetPagePicture(int Page, const QImage& Picture);
    int PageCount() const { return int(FPages.size()); }

    // The page size in screen pixels from the printer's paper (8.5 x 11
    // inches when there is none).
    void ReadPrinterConfig(const QPageLayout* Layout);
    int PageWidth() const { return FPageWidth; }
    int PageHeight() const { return FPageHeight; }

    double Magnification() const { return FMagnification; }
    // Ignored at or beyond the limits 0.1 and 5, and for the current value.
    void SetMagnification(double Value);
    void ViewFitToWidth();
    void ViewActualSize();
    void ViewWholePage();
    void ViewTwoPage();
    void ViewFourPage();
    void LoadZoom(TZoomMode Mode);
    TZoomMode LastZoom() const { return FLastZoom; }
    void SetLastZoom(TZoomMode Mode) { FLastZoom = Mode; }

    int PageIndex() const { return FPageIndex; }
    // Scrolls the top of page N to the top of the view.
    void SetPageIndex(int N);
    void Scroll(int Change);
    TPreviewMode PreviewMode() const { return FPreviewMode; }
    void SetPreviewMode(TPreviewMode Mode);
    int SmallChange() const { return FSmallChange; }
    int LargeChange() const { return FLargeChange; }

    // The layout grid and the scroll position, as laid out.
    int PageCol() const { return FPageCol; }
    int PageRow() const { return FPageRow; }
    int HorzOffset() const { return FHorzOffset; }
    int VertOffset() const { return FVertOffset; }
    // The rectangle of page i in the view (scrolled).
    QRect PageRect(int i) const;

    // Asked for the picture of a page (0-based) as it comes into view.
    std::function<QImage(int Page)> OnPageRequest;

signals:
    // After layout, scrolling, page or mode changes.
    void Changed();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    void RecalcLayout();
    double ZoomFactor(TZoomMode Mode) const;
    int ScaledWidth() const { return qRound(FPageWidth * FMagnification); }
    int ScaledHeight() const { return qRound(FPageHeight * FMagnification); }
    void SyncBars();
    TPageAnchor AnchorAt(const QPoint& P) const;

    QList<QImage> FPages;
    int FHorzOffset = 0, FVertOffset = 0, FMaxHScroll = 0, FMaxVScroll = 0;
    int FSmallChange = 5, FLargeChange = 20;
    int FPageCol = 1, FPageRow = 0, FDeltaX = 0;
    bool FDragging = false;
    QPoint FLastPos;
    int FLastOffX = 0, FLastOffY = 0;
    int FPageIndex = -1;
    int FPageWidth = 816, FPageHeight = 1056;
    double FMagnification = 1.0;
    TPageAnchor FPageAnchor;
    TPreviewMode FPreviewMode = pmNormal;
    bool FIsWholePage = false;
    TZoomMode FLastZoom = zmFitToWidth;
    int FUpdateCount = 0;
    bool FSyncing = false;
    QColor FShadowColor = Qt::black;
};
