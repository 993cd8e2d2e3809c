/*
 * Exercises the wizard engine with small pages and test options in place of the product's own. A
 * page list is filtered from XML by conditions on the options; the form creates the pages by class
 * name through a registry, and bindings carry values between controls and options. Pages write
 * straight into the caller's options whenever they are left by Next, Start or a click in the list,
 * so Cancel does not undo earlier saves. Tests that show pages must register them first and hand
 * their steps to WhenModal before calling Execute.
 */
#include "CoreFixtures.h"
#include "tests/ui/UITestSupport.h"

#include "Common/TxmlParser.h"
#include "Common/XMLIni.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/Wizard/WizardPages.h"
#include "ui/Wizard/xWizard.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A page bound to three options: the quality, the convert type as radio
// buttons (choosing one may add a page) and the limit as text. It refuses
// to be left while the quality is 0.
class TTestPage : public TCommonWizardFrame {
public:
    explicit TTestPage(QWidget* Owner) : TCommonWizardFrame(Owner)
    {
        SetDescription(QStringLiteral("A test page"));
        auto* Q = new QSpinBox(this);
        // The object name is what ties a control to its option: the bindings at the end of the
        // constructor refer to controls by these names.
        Q->setObjectName(QStringLiteral("edQuality"));
        Q->setRange(0, 100);
        Content()->addWidget(Q);
        // Skipping two characters drops the "rb" prefix, so rbTXT is labelled TXT while its object
        // name stays whole.
        for (const char* N : {"rbTXT", "rbPDF", "rbHTML"}) {
            auto* R = new QRadioButton(QString::fromLatin1(N + 2), this);
            R->setObjectName(QString::fromLatin1(N));
            // Picking another radio button toggles two of them, the old one off and the new one
            // on. Reacting only to "on" reports one change per choice.
            connect(R, &QRadioButton::toggled, this, [this](bool On) {
                if (On) Changed();
            });
            Content()->addWidget(R);
        }
        auto* L = new QLineEdit(this);
        L->setObjectName(QStringLiteral("edLimit"));
        Content()->addWidget(L);
        // Each line reads option=control. The three radio buttons share one line because together
        // they hold a single value.
        FControls << QStringLiteral("Quality=edQuality") << QStringLiteral("ConvertType=rbTXT,rbPDF,rbHTML")
                  << QStringLiteral("LimitCount=edLimit");
    }
    // Throws before the base class saves, so a refused page writes none of its values to the
    // options.
    void Save() override
    {
        if (findChild<QSpinBox*>()->value() == 0) throw EAbort(QStringLiteral("no quality"));
        TCommonWizardFrame::Save();
    }
};

// Registers one class under three names, so the tests tell the pages apart by the class attribute
// of the current node and not by C++ type.
void RegisterTestPages()
{
    for (const char* N : {"Alpha", "Beta", "Extra"})
        RegisterWizardPage(QString::fromLatin1(N), [](QObject* Owner) { return new TTestPage(qobject_cast<QWidget*>(Owner)); });
}

// The backslash in a caption splits it into a group and a row, so "Options\First" gives the header
// Options with First below it. The XML entities spell the operator <>.
const QByteArray Definition = R"(
<wizard caption="[converter] wizard" height="420" width="512">
  <page class="Alpha" caption="Options\First"/>
  <page class="Extra" caption="Options\Only for PDF" if="ConvertType=tctPDF"/>
  <page class="Beta" caption="Destination" if="FileCount&lt;&gt;0"/>
</wizard>)";

} // namespace

TEST(WizardPageList, ConditionsOnProperties)
{
    TTestProperties P;
    P.List().Add(QStringLiteral("/in/a.eml"));
    struct Case {
        const char* Condition;
        bool Holds;
    };
    // Values are compared without regard to case, as TCTtxt shows. Since > acts as =, "Quality>75"
    // holds because the quality is 75, and "Quality>3" fails although 75 is greater. A name that
    // is no property makes the condition false.
    const Case Cases[] = {
        {"FileCount=1", true},   {"FileCount<>1", false}, {"filecount=2", false},
        {"ConvertType=TCTtxt", true}, {"ConvertType<>tctPDF", true},
        {"Quality>75", true},    // any other operator is "="
        {"Quality>3", false},    {"Unknown=1", false},    {"PDF=x", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(WizardConditionHolds(P, QString::fromLatin1(C.Condition)), C.Holds) << C.Condition;
}

// The product's own wizard: one item asks for a file, several for a folder.
TEST(WizardPageList, ProductDefinitionOffersFileOrFolder)
{
    const auto Tree = ParseXML(R"(<wizard>
  <page class="MailSelectFile" caption="Destination" if="FileCount=1"/>
  <page class="SelectFolder" caption="Destination" if="FileCount&lt;&gt;1"/></wizard>)");
    const TxmlNode* W = Tree->FindNode(QStringLiteral("wizard"));
    TTestProperties P;
    P.List().Add(QStringLiteral("/in/a.eml"));
    auto L = WizardPageList(W, P);
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0].Node->GetValues(QStringLiteral("class")), QStringLiteral("MailSelectFile"));
    P.List().Add(QStringLiteral("/in/b.eml"));
    // The list depends on the options at the time of the call, so it is asked for again now that
    // there are two files.
    L = WizardPageList(W, P);
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0].Node->GetValues(QStringLiteral("class")), QStringLiteral("SelectFolder"));
}

TEST(WizardForm, NoApplicablePageStartsAtOnce)
{
    const auto Tree = ParseXML(R"(<wizard><page class="Alpha" caption="A" if="FileCount=5"/></wizard>)");
    TTestProperties P;
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    // With no files FileCount=5 fails and no page is left. Execute then reports success without
    // opening a window, which is why no callback is set up.
    EXPECT_TRUE(W.Execute(&P));
    TCustomWizard None;
    // A wizard that was never built has no definition at all, and that counts as failure, not as
    // an empty list.
    EXPECT_FALSE(None.Execute(&P));
}

// Walks the pages: values land in the options object, a choice adds a page
// at once, a page that refuses stays, Start closes with the options saved.
TEST(WizardForm, WalkSavesPagesIntoTheOptions)
{
    RegisterTestPages();
    const auto Tree = ParseXML(Definition);
    TTestProperties P;
    // Fills the placeholder in the caption, turning "[converter] wizard" into "pdf wizard".
    P.DefaultExt = QStringLiteral("pdf");
    P.List().Add(QStringLiteral("/in/a.eml"));
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    // Set at the end of the callback. A failed ASSERT in there only leaves the callback, so this
    // flag proves that the walk was completed.
    bool Checked = false;
    WhenModal([&](QWidget*) {
        EXPECT_EQ(W.windowTitle(), QStringLiteral("pdf wizard"));
        // The definition asks for 512 by 420; the window must not come out smaller than 800 by
        // 600.
        EXPECT_GE(W.width(), 800);
        EXPECT_GE(W.height(), 600);
        TxWizardBox* Box = W.PageBox();
        // Options (header), First, Destination.
        ASSERT_EQ(Box->Lines().size(), 3u);
        EXPECT_TRUE(Box->Lines()[0].Header);
        EXPECT_EQ(Box->RowText(1), QStringLiteral("First"));
        EXPECT_FALSE(W.Button(wbBack)->isEnabled());
        TCommonWizardFrame* First = W.CurrentFrame();
        SaveShot(&W, QStringLiteral("wizard-first"));
        // Quality 0 refuses Next.
        First->findChild<QSpinBox*>()->setValue(0);
        W.Button(wbNext)->click();
        EXPECT_EQ(W.CurrentFrame(), First);
        First->findChild<QSpinBox*>()->setValue(40);
        First->findChild<QLineEdit*>()->setText(QStringLiteral("12"));
        // Choosing PDF adds the PDF page right after the first one.
        First->findChild<QRadioButton*>(QStringLiteral("rbPDF"))->setChecked(true);
        // The rows are now the header, First, Only for PDF and Destination, so the new page sits
        // in row 2.
        ASSERT_EQ(Box->Lines().size(), 4u);
        EXPECT_EQ(Box->RowText(2), QStringLiteral("Only for PDF"));
        W.Button(wbNext)->click();
        EXPECT_EQ(W.CurrentPage()->GetValues(QStringLiteral("class")), QStringLiteral("Extra"));
        EXPECT_TRUE(W.Button(wbBack)->isEnabled());
        // This page can be left because it is bound to the same quality, loaded as the 40 that the
        // first page saved. A spin box still at 0 would refuse.
        W.Button(wbNext)->click();
        EXPECT_EQ(W.CurrentPage()->GetValues(QStringLiteral("class")), QStringLiteral("Beta"));
        EXPECT_FALSE(W.Button(wbNext)->isEnabled());
        EXPECT_TRUE(W.Button(wbStart)->isEnabled());
        // Back without saving, and the page keeps its values.
        W.Button(wbBack)->click();
        W.Button(wbBack)->click();
        EXPECT_EQ(W.CurrentFrame(), First);
        EXPECT_EQ(First->findChild<QSpinBox*>()->value(), 40);
        // Start works from the first page too; the user need not be on the last one.
        W.Button(wbStart)->click();
        Checked = true;
    });
    EXPECT_TRUE(W.Execute(&P));
    EXPECT_TRUE(Checked);
    EXPECT_EQ(P.Quality, 40);
    EXPECT_EQ(P.ConvertType(), tctPDF);
    EXPECT_EQ(P.LimitCount(), 12);
    // What the wizard chose is what the settings keep.
    QTemporaryDir Dir;
    TXMLIni Ini(Dir.filePath(QStringLiteral("desktop.xml")));
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("Desktop\\Properties"), true));
    P.SaveToIni(Ini);
    // The second reader opens the same file anew, so the settings must be on disk before it is
    // created.
    ASSERT_TRUE(Ini.Flush());
    TXMLIni Again(Dir.filePath(QStringLiteral("desktop.xml")));
    ASSERT_TRUE(Again.OpenKey(QStringLiteral("Desktop\\Properties"), false));
    // Fresh options, so the 40 and 12 checked below can only come from the file.
    TTestProperties Q;
    Q.LoadFromIni(Again);
    EXPECT_EQ(Q.Quality, 40);
    EXPECT_EQ(Q.LimitCount(), 12);
}

// A click in the page list saves the page and shows the chosen one; a
// page that refuses to be left keeps the selection.
TEST(WizardForm, PageListClicks)
{
    RegisterTestPages();
    const auto Tree = ParseXML(Definition);
    TTestProperties P;
    P.List().Add(QStringLiteral("/in/a.eml"));
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    WhenModal([&](QWidget*) {
        TxWizardBox* Box = W.PageBox();
        TCommonWizardFrame* First = W.CurrentFrame();
        // Aims at the middle of a row: rows are 32 pixels high and begin 16 down, so row 2 is hit
        // at 16 + 64 + 16 = 96. The sum must follow any change to the box's layout.
        auto ClickRow = [Box](int Row) {
            QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(60, 16 + 32 * Row + 16));
        };
        First->findChild<QSpinBox*>()->setValue(33);
        ClickRow(2);  // Destination
        EXPECT_EQ(W.CurrentPage()->GetValues(QStringLiteral("class")), QStringLiteral("Beta"));
        // Read while the wizard is still open: the click itself saved the first page.
        EXPECT_EQ(P.Quality, 33);
        // The Beta page refuses (quality 0 there): the selection stays.
        W.CurrentFrame()->findChild<QSpinBox*>()->setValue(0);
        ClickRow(0);  // the group header selects the group's first page
        EXPECT_EQ(W.CurrentPage()->GetValues(QStringLiteral("class")), QStringLiteral("Beta"));
        // Beta is bound to the same quality, so leaving it replaces the 33 saved before.
        W.CurrentFrame()->findChild<QSpinBox*>()->setValue(20);
        ClickRow(0);
        EXPECT_EQ(W.CurrentFrame(), First);
        W.Button(wbCancel)->click();
    });
    EXPECT_FALSE(W.Execute(&P));
    // Execute returned false, yet the value saved by the last click stays.
    EXPECT_EQ(P.Quality, 20);
}

TEST(WizardForm, CancelKeepsTheOptions)
{
    RegisterTestPages();
    const auto Tree = ParseXML(Definition);
    TTestProperties P;
    P.List().Add(QStringLiteral("/in/a.eml"));
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    WhenModal([&](QWidget*) {
        W.CurrentFrame()->findChild<QSpinBox*>()->setValue(5);
        W.Button(wbNext)->click();
        W.Button(wbCancel)->click();
    });
    EXPECT_FALSE(W.Execute(&P));
    EXPECT_EQ(P.Quality, 5);  // saved by Next, not undone by Cancel
}

TEST(WizardForm, UnknownPageClassFails)
{
    const auto Tree = ParseXML(R"(<wizard><page class="Nowhere" caption="A"/></wizard>)");
    TTestProperties P;
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    // Build accepts the unknown class; the name is looked up only when Execute needs the page, so
    // the exception is expected here. FAIL is reached only if nothing was thrown.
    try {
        W.Execute(&P);
        FAIL();
    } catch (const EWizardError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Can not find frame Nowhere"));
    }
}

TEST(WizardHelp, PageHelpLink)
{
    EXPECT_EQ(WizardHelpURL(QStringLiteral("Wendlore"), QStringLiteral("SelectFolder")),
              WizardHelpHost() + QStringLiteral("help.php?Product=Wendlore&Frame=SelectFolder"));
}

TEST(WizardBindings, PropertyManagerFallsBackToTheFirstLine)
{
    TPropertyManager M;
    M.RegisterProperty(QStringLiteral("TMyEdit"), QStringLiteral("Text"), TPropKind::String);
    M.RegisterProperty(QStringLiteral("TMyEdit"), QStringLiteral("Value"), TPropKind::Integer);
    // The class name is found whatever its case, and the line with the wanted kind wins over the
    // first one.
    EXPECT_EQ(M.GetDefProp(QStringLiteral("tmyedit"), TPropKind::Integer), QStringLiteral("Value"));
    // No line has the kind Bool, so the first registered property, Text, is the answer. A class
    // without lines gives an empty name.
    EXPECT_EQ(M.GetDefProp(QStringLiteral("TMyEdit"), TPropKind::Bool), QStringLiteral("Text"));
    EXPECT_TRUE(M.GetDefProp(QStringLiteral("TOther")).isEmpty());
}

// Entry point of the test program; the result of RunUITests becomes the exit code.
int main(int argc, char** argv)
{
    return RunUITests(argc, argv);
}
