/*
 * Checks the command-line help page and the colour mapping applied to message HTML. Both tests
 * build the same small key set, hand its address to the dialog with SetHelp and then look at the
 * outcome. The first reads the page back with PageHTML after each change of state; the second
 * shows the dialog while a Qt message handler gathers whatever is logged.
 */
#include "tests/ui/UITestSupport.h"

#include "Converter/Core/CmdKeys.h"
#include "ui/Dialogs/CmdHelpDlg.h"
#include "ui/Dialogs/HtmlColors.h"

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
    // Dlg is given the address of K.Keys, so K is declared first and is destroyed after the
    // dialog.
    TKeys K;
    TCmdHelpDialog Dlg;
    Dlg.SetHelp(&K.Keys, QStringLiteral("<p>Error in command line</p>"));
    QString Page = Dlg.PageHTML();
    EXPECT_TRUE(Page.startsWith(QStringLiteral("<p>Error in command line</p>")));
    EXPECT_FALSE(Page.contains(QStringLiteral("<script")));
    EXPECT_TRUE(Page.contains(QStringLiteral("A red page")));
    EXPECT_TRUE(Page.contains(QStringLiteral("Small pages")));
    // Table 0 is that of the Color key. Closing it removes its values and turns its marker to
    // plus.gif, while the Size table stays open.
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
    // With an empty message nothing precedes the page itself, so it starts at its own basefont
    // tag.
    Menu.SetHelp(&K.Keys, QString());
    EXPECT_TRUE(Menu.PageHTML().startsWith(QStringLiteral("<basefont")));
}

namespace {

// Global because a Qt message handler is a plain function pointer and can not capture a local
// list.
QStringList GWarnings;
void CollectWarnings(QtMsgType, const QMessageLogContext&, const QString& Text)
{
    GWarnings << Text;
}

} // namespace

TEST(HtmlColors, TheDefinitionsColourNamesBecomeHtmlOnes)
{
    struct Case {
        const char *Html, *Expected;
    };
    // A mapped attribute is rewritten as color="...", whatever quotes, case or spaces it had; an
    // attribute that needs no mapping keeps its spelling, as maroon without quotes does. An
    // unknown name takes the attribute with it but leaves the space before it, hence "<font >".
    const Case Cases[] = {
        {"<font color=clNavy>x</font>", "<font color=\"navy\">x</font>"},
        {"<font color=\"clRed\">x</font>", "<font color=\"red\">x</font>"},
        {"<font color='clSkyBlue'>x</font>", "<font color=\"#a6caf0\">x</font>"},
        {"<FONT COLOR = clGray>x</FONT>", "<FONT color=\"gray\">x</FONT>"},
        // A name no one knows goes; other colours and plain text stay.
        {"<font color=clNoSuch>x</font>", "<font >x</font>"},
        {"<font color=maroon>clNavy</font>", "<font color=maroon>clNavy</font>"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(MapColorNames(QString::fromUtf8(C.Html)), QString::fromUtf8(C.Expected)) << C.Html;

    // The help page draws them without a word on the console.
    TKeys K;
    TCmdHelpDialog Dlg;
    GWarnings.clear();
    const QtMessageHandler Old = qInstallMessageHandler(CollectWarnings);
    Dlg.SetHelp(&K.Keys, QStringLiteral("<b><font color=clNavy>&lt;DATE&gt;</font></b> <font color=clRed>Error:</font>"));
    Dlg.show();
    // Showing only queues the painting, so the events run before the old handler is put back.
    QApplication::processEvents();
    qInstallMessageHandler(Old);
    // Other messages are let through; only one that mentions a colour, in any letter case, fails
    // the test.
    for (const QString& W : GWarnings) EXPECT_FALSE(W.contains(QStringLiteral("color"), Qt::CaseInsensitive)) << W.toStdString();
}
