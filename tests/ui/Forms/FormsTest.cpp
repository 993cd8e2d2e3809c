// The form helpers: window placement in the settings, font style text, and
// the busy indicator's geometry and colour sweep.
#include "../UITestEnv.h"

#include "Common/XMLIni.h"
#include "ui/Forms/AppWindow.h"
#include "ui/Forms/cmForm.h"
#include "ui/Forms/xInfiniteProgress.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureUIEnvironment(); }
};

TEST_F(FormsTest, PlacementRoundTripAndRefusals)
{
    TXMLIni Ini{QString()};
    QWidget Form;
    Form.setObjectName(QStringLiteral("MainForm"));
    Form.setGeometry(10, 20, 500, 400);
    SaveFormPlacement(&Form, Ini, QStringLiteral("\\Desktop"));

    QWidget Again;
    Again.setObjectName(QStringLiteral("MainForm"));
    LoadFormPlacement(&Again, QRect(0, 0, 760, 590), Ini, true, QStringLiteral("\\Desktop"));
    EXPECT_EQ(Again.geometry(), QRect(10, 20, 500, 400));
    EXPECT_FALSE(Again.windowState() & Qt::WindowMaximized);

    // Closed while minimised: the earlier rectangle stays and it is not maximised next time.
    Form.setWindowState(Qt::WindowMinimized);
    SaveFormPlacement(&Form, Ini, QStringLiteral("\\Desktop"));
    QWidget Third;
    Third.setObjectName(QStringLiteral("MainForm"));
    LoadFormPlacement(&Third, QRect(0, 0, 760, 590), Ini, true, QStringLiteral("\\Desktop"));
    EXPECT_EQ(Third.geometry(), QRect(10, 20, 500, 400));
    EXPECT_FALSE(Third.windowState() & Qt::WindowMaximized);

    // A saved width of 80 leaves the window where the caller put it.
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\MainForm"), false));
    Ini.WriteRect(QStringLiteral("Rect"), TRect{5, 5, 80, 300});
    QWidget Narrow;
    Narrow.setObjectName(QStringLiteral("MainForm"));
    Narrow.setGeometry(1, 2, 300, 200);
    LoadFormPlacement(&Narrow, QRect(0, 0, 760, 590), Ini, false, QStringLiteral("\\Desktop"));
    EXPECT_EQ(Narrow.geometry(), QRect(1, 2, 300, 200));

    // No saved key: the default rectangle, maximised when asked.
    QWidget Fresh;
    Fresh.setObjectName(QStringLiteral("Other"));
    LoadFormPlacement(&Fresh, QRect(3, 4, 760, 590), Ini, true, QStringLiteral("\\Desktop"));
    EXPECT_EQ(Fresh.geometry(), QRect(3, 4, 760, 590));
    EXPECT_TRUE(Fresh.windowState() & Qt::WindowMaximized);
}

TEST_F(FormsTest, FontStyleText)
{
    struct Case {
        const char* Text;
        bool Bold, Italic, Underline, Strike;
        const char* Back;
    };
    const Case Cases[] = {
        {"bu", true, false, true, false, "BU"},
        {"IS", false, true, false, true, "IS"},
        {"", false, false, false, false, ""},
        {"xsBi", true, true, false, true, "BIS"},
    };
    for (const Case& C : Cases) {
        QFont F;
        StrToFontStyle(QString::fromLatin1(C.Text), F);
        EXPECT_EQ(F.bold(), C.Bold) << C.Text;
        EXPECT_EQ(F.italic(), C.Italic) << C.Text;
        EXPECT_EQ(F.underline(), C.Underline) << C.Text;
        EXPECT_EQ(F.strikeOut(), C.Strike) << C.Text;
        EXPECT_EQ(FontStyleToStr(F), QString::fromLatin1(C.Back)) << C.Text;
    }
}

TEST_F(FormsTest, BusyIndicatorGeometryAndSweep)
{
    TxInfiniteProgress P;
    P.resize(100, 60);
    P.show();
    ProcessPendingEvents();
    // 60 / 3.1459... / 3 = 6.36: bars 6 wide and 9 long.
    EXPECT_EQ(P.SegmentWidth(), 6);
    EXPECT_EQ(P.SegmentLength(), 9);

    // Inactive: every bar shows the disabled colour.
    P.SetColors(TxInfiniteProgress::ColorActiveStart, QColor(0, 0, 0));
    P.SetActive(false);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(P.SegmentColor(i), QColor(0xC0, 0xC0, 0xC0));

    // Active: a bar turns from the start to the finish colour in 7 ticks, then the next bar starts.
    P.SetActive(true);
    EXPECT_EQ(P.SegmentColor(0), QColor(0, 0, 0));
    for (int t = 0; t < 7; ++t) P.Tick();
    EXPECT_EQ(P.SegmentColor(0), QColor(0, 0, 0xFF));
    EXPECT_EQ(P.SegmentColor(1), QColor(0, 0, 0));
    P.Tick();
    EXPECT_EQ(P.SegmentColor(1), QColor(0, 0, 0));  // step 0 paints the start colour
    P.Tick();
    EXPECT_NE(P.SegmentColor(1), QColor(0, 0, 0));
    P.SetActive(false);
}

} // namespace

namespace {

TEST_F(FormsTest, AppWindowGivesAndTakesTheTaskbarButton)
{
    QWidget Window;
    Window.show();
    SetAppWindow(&Window, false, true);
    EXPECT_EQ(Window.windowType(), Qt::Tool);
    EXPECT_TRUE(Window.isVisible());
    // Already as asked: nothing happens, not even a hide.
    SetAppWindow(&Window, false, false);
    EXPECT_TRUE(Window.isVisible());
    // Without Restore a visible window stays hidden after the change.
    SetAppWindow(&Window, true, false);
    EXPECT_EQ(Window.windowType(), Qt::Window);
    EXPECT_FALSE(Window.isVisible());

    // A dialog gets its own type back.
    QDialog Dialog;
    SetAppWindow(&Dialog, false, true);
    EXPECT_EQ(Dialog.windowType(), Qt::Tool);
    EXPECT_FALSE(Dialog.isVisible());
    SetAppWindow(&Dialog, true, true);
    EXPECT_EQ(Dialog.windowType(), Qt::Dialog);

    // A widget inside a window is left alone.
    QWidget Child(&Window);
    SetAppWindow(&Child, false, true);
    EXPECT_EQ(Child.windowType(), Qt::Widget);
}

TEST_F(FormsTest, FirstMainFormStaysUnlessForced)
{
    auto Progress = std::make_unique<QDialog>();
    Progress->setWindowFlags(Qt::Tool);
    if (ApplicationMainForm()) SetApplicationMainForm(Progress.get(), true);
    SetApplicationMainForm(Progress.get(), false);
    EXPECT_EQ(ApplicationMainForm(), Progress.get());
    // The main form has its taskbar button.
    EXPECT_NE(Progress->windowType(), Qt::Tool);

    QWidget Main;
    SetApplicationMainForm(&Main, false);
    EXPECT_EQ(ApplicationMainForm(), Progress.get());
    // Once the dialog is gone there is no main form, and the next one takes its place.
    Progress.reset();
    EXPECT_EQ(ApplicationMainForm(), nullptr);
    SetApplicationMainForm(&Main, false);
    EXPECT_EQ(ApplicationMainForm(), &Main);
    QWidget Other;
    SetApplicationMainForm(&Other, true);
    EXPECT_EQ(ApplicationMainForm(), &Other);
}

} // namespace
