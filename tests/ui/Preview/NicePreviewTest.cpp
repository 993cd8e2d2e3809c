// The page view: layout in rows and columns, zoom limits, pictures asked for
// as pages show, clicks on and beside pages.
#include <gtest/gtest.h>

#include "ui/Preview/NicePreview.h"

#include <QTest>

namespace {

struct TView {
    TNicePreview V;
    QList<int> Asked;
    bool Answer = true;
    TView(int W, int H, int Pages)
    {
        V.resize(W, H);
        V.OnPageRequest = [this](int Page) {
            Asked << Page;
            if (!Answer) return QImage();
            QImage I(85, 110, QImage::Format_RGB32);
            I.fill(Qt::blue);
            return I;
        };
        V.BeginUpdate();
        for (int i = 0; i < Pages; ++i) V.AddPage();
        V.EndUpdate();
        V.show();
    }
};

} // namespace

TEST(NicePreview, ColumnsAndRowsFollowTheWidthAndMagnification)
{
    struct TCase {
        int Width;
        double Magnification;
        int Pages, Columns, Rows;
    };
    // A page is 816 x 1056 pixels at magnification 1.
    const TCase Cases[] = {
        {500, 1.0, 3, 1, 3},   // narrower than one page: one column
        {900, 0.5, 5, 2, 3},   // 408 wide pages: two columns, five pages in three rows
        {1400, 0.5, 5, 3, 2},
    };
    for (const TCase& C : Cases) {
        TView T(C.Width, 600, C.Pages);
        T.V.SetLastZoom(zmCustom);
        T.V.SetMagnification(C.Magnification);
        EXPECT_EQ(T.V.PageCol(), C.Columns) << C.Width;
        EXPECT_EQ(T.V.PageRow(), C.Rows) << C.Width;
        EXPECT_EQ(T.V.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, C.Width < 816 * C.Magnification + 20) << C.Width;
    }
}

TEST(NicePreview, MagnificationLimitsAndWholePage)
{
    TView T(800, 600, 2);
    T.V.SetLastZoom(zmCustom);
    T.V.SetMagnification(2);
    for (double Refused : {5.0, 0.1, 7.0, 0.05}) {
        T.V.SetMagnification(Refused);
        EXPECT_EQ(T.V.Magnification(), 2) << Refused;
    }
    T.V.ViewWholePage();
    EXPECT_EQ(T.V.PageCol(), 1);
    EXPECT_LE(T.V.PageRect(0).height(), 600);
    EXPECT_LE(T.V.PageRect(0).width(), 800);
    T.V.ViewActualSize();
    EXPECT_EQ(T.V.Magnification(), 1);
}

TEST(NicePreview, PicturesAreAskedForAsPagesShowAndAgainWhenMissing)
{
    TView T(400, 300, 4);
    T.V.SetLastZoom(zmCustom);
    T.V.SetMagnification(0.25); // 204 x 264: one column, about one page in view
    T.Answer = false;
    T.V.grab();
    ASSERT_FALSE(T.Asked.isEmpty());
    EXPECT_EQ(T.Asked.first(), 0);
    EXPECT_FALSE(T.Asked.contains(3));
    const int Before = T.Asked.count(0);
    T.Answer = true;
    T.V.grab(); // page 0 had no picture: asked again, then kept
    T.V.grab();
    EXPECT_EQ(T.Asked.count(0), Before + 1);
    T.V.SetPageIndex(3);
    T.V.grab();
    EXPECT_TRUE(T.Asked.contains(3));
    // The current page is the first one in view (the last can't reach the top).
    EXPECT_EQ(T.V.PageIndex(), 2);
}

TEST(NicePreview, ClicksZoomOnAPageOnlyAndDragScrolls)
{
    TView T(600, 400, 3);
    T.V.SetLastZoom(zmCustom);
    T.V.SetMagnification(0.5);
    T.V.SetPreviewMode(pmZoomIn);
    // Beside the page (left of the centred column): nothing happens.
    QTest::mouseClick(T.V.viewport(), Qt::LeftButton, {}, QPoint(3, 100));
    EXPECT_DOUBLE_EQ(T.V.Magnification(), 0.5);
    const QPoint OnPage = T.V.PageRect(0).center();
    QTest::mouseClick(T.V.viewport(), Qt::LeftButton, {}, OnPage);
    EXPECT_NEAR(T.V.Magnification(), 0.6, 1e-9);
    T.V.SetPreviewMode(pmZoomOut);
    QTest::mouseClick(T.V.viewport(), Qt::LeftButton, {}, T.V.PageRect(0).center());
    EXPECT_NEAR(T.V.Magnification(), 0.5, 1e-9);

    T.V.SetPreviewMode(pmDrag);
    const int Top = T.V.VertOffset();
    const QPoint Start = T.V.PageRect(0).center();
    QTest::mousePress(T.V.viewport(), Qt::LeftButton, {}, Start);
    QMouseEvent Move(QEvent::MouseMove, Start - QPoint(0, 100), T.V.viewport()->mapToGlobal(Start - QPoint(0, 100)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(T.V.viewport(), &Move);
    QTest::mouseRelease(T.V.viewport(), Qt::LeftButton, {}, Start - QPoint(0, 100));
    EXPECT_EQ(T.V.VertOffset(), Top + 100);
}
