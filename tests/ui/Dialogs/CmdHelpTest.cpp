#include "tests/ui/UITestSupport.h"

#include "Converter/Core/CmdKeys.h"
#include "ui/Dialogs/CmdHelpDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Two keys with value tables and one without.
struct TKeys {
    TKeys() : Keys(nullptr)
    {
        auto* Colors = new TPropertyFormat;
        Colors->Add(0, QStringLiteral("Red"), QStringLiteral("red"), QStringLiteral("A red page"));
        Colors->Add(1, QStringLiteral("Blue"), QStringLiteral("blue"), QStringLiteral("A blue page"));
        Keys.Add(QStringLiteral("Color"), QStringLiteral("color"), QStringLiteral("Page colour"), Colors);
        Keys.Add(QStringLiteral("Quiet"), QStringLiteral("quiet"), QStringLiteral("No output"));
        auto* Sizes = new TPropertyFormat;
        Sizes->Add(0, QStringLiteral("Small"), QStringLiteral("small"), QStringLiteral("Small pages"));
        Keys.Add(QStringLiteral("Size"), QStringLiteral("size"), QStringLiteral("Page size"), Sizes);
    }
    TCommandKeys Keys;
};

} // namespace

TEST(CmdHelpDialog, TablesOpenAndCloseAndTheMessageComesFirst)
{
    TKeys K;
    TCmdHelpDialog Dlg;
    Dlg.SetHelp(&K.Keys, QStringLiteral("<p>Error in command line</p>"));
    QString Page = Dlg.PageHTML();
    EXPECT_TRUE(Page.startsWith(QStringLiteral("<p>Error in command line</p>")));
    EXPECT_FALSE(Page.contains(QStringLiteral("<script")));
    EXPECT_TRUE(Page.contains(QStringLiteral("A red page")));
    EXPECT_TRUE(Page.contains(QStringLiteral("Small pages")));
    Dlg.ToggleTable(0);
    Page = Dlg.PageHTML();
    EXPECT_FALSE(Page.contains(QStringLiteral("A red page")));
    EXPECT_TRUE(Page.contains(QStringLiteral("Small pages")));
    EXPECT_TRUE(Page.contains(QStringLiteral("toggle:0\"><img src=\"plus.gif\"")));
    Dlg.show();
    SaveShot(&Dlg, QStringLiteral("cmdhelp"));
    // Copying gives every table and no markers; the page keeps its state.
    QTest::keyClick(&Dlg, Qt::Key_C, Qt::ControlModifier);
    const QString Copied = QApplication::clipboard()->text();
    EXPECT_TRUE(Copied.contains(QStringLiteral("A red page")));
    EXPECT_FALSE(Copied.contains(QStringLiteral("toggle:")));
    EXPECT_FALSE(Dlg.PageHTML().contains(QStringLiteral("A red page")));
    EXPECT_TRUE(CmdHelpInteractive());
    Dlg.close();
    TCmdHelpDialog Menu;
    Menu.SetHelp(&K.Keys, QString());
    EXPECT_TRUE(Menu.PageHTML().startsWith(QStringLiteral("<basefont")));
}
