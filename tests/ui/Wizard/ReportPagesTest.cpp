/*
 * Runs a two-page report wizard, format and then columns, and checks that both choices reach the
 * report options. The callback steps through the pages while Execute is running; type, destination
 * and layout are checked once Start has closed it.
 */
#include "tests/Report/ReportFixtures.h"
#include "tests/ui/UITestSupport.h"

#include "Converter/Core/pmReportProp.h"
#include "ui/Wizard/WizardRegister.h"
#include "ui/Wizard/frWizardReport.h"
#include "ui/Wizard/xWizard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(ReportPages, FormatAndColumnsLandInTheReportOptions)
{
    RegisterWizardUnits();
    TReportProject Project;
    TPMReportProperties P;
    // The type number is 100 plus the item's index on the format page: 102 selects item 2, and
    // choosing item 3 gives 103 at the end.
    P.SetConvertType(102);
    const auto Tree = ParseXML(QStringLiteral(
        R"(<wizard><page class="ReportType" caption="Format"/><page class="ReportColumns" caption="Columns"/></wizard>)"));
    TCustomWizard W;
    W.Build(Tree->FindNode(QStringLiteral("wizard")), nullptr);
    WhenModal([&](QWidget*) {
        auto* Type = qobject_cast<TWizardReportTypeFrame*>(W.CurrentFrame());
        ASSERT_NE(Type, nullptr);
        EXPECT_EQ(Type->ItemIndex(), 2);  // CSV
        SaveShot(&W, QStringLiteral("report-type"));
        Type->SetItemIndex(3);              // PDF
        W.Button(wbNext)->click();
        auto* Columns = qobject_cast<TWizardReportColumnsFrame*>(W.CurrentFrame());
        ASSERT_NE(Columns, nullptr);
        // Thirteen columns: nine on the left, four on the right.
        const auto& Boxes = Columns->Boxes();
        ASSERT_EQ(Boxes.size(), 13u);
        auto* Grid = static_cast<QGridLayout*>(Columns->findChild<QGroupBox*>()->layout());
        for (size_t i = 0; i < Boxes.size(); ++i) {
            int Row, Col, RS, CS;
            Grid->getItemPosition(Grid->indexOf(Boxes[i]), &Row, &Col, &RS, &CS);
            // Boxes 0 to 8 belong in grid column 0 and boxes 9 to 12 in column 1.
            EXPECT_EQ(Col, i < 9 ? 0 : 1);
            EXPECT_TRUE(Boxes[i]->isChecked());
        }
        SaveShot(&W, QStringLiteral("report-columns"));
        // Clears boxes 2 to 12 and then checks 12 again, leaving 0, 1 and 12: Sender, Subject and
        // Body.
        for (size_t i = 2; i < Boxes.size(); ++i) Boxes[i]->setChecked(false);
        Boxes[12]->setChecked(true);
        W.Button(wbStart)->click();
    });
    EXPECT_TRUE(W.Execute(&P));
    EXPECT_EQ(P.ConvertType(), 103);
    // The destination's extension has to follow the new format.
    EXPECT_TRUE(P.Destination().endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(ColumnNames(*P.Layout()), (QStringList{QStringLiteral("Sender"), QStringLiteral("Subject"), QStringLiteral("Body")}));
}
