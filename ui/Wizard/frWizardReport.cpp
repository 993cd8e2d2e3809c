/*
 * Lets the user choose the format and the columns of a report. Both pages reach the job through
 * ReportProperties, read it in Load and write it back in Save; for a job of another kind they
 * leave the properties alone. The format page maps its radio buttons to convert types by a fixed
 * offset. The column page makes one check box per column of the project the first time it finds
 * some, and turns the checked ones into the report's layout.
 */
#include "ui/Wizard/frWizardReport.h"

#include "Converter/Core/ReportLayout.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Core/pmReportProp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

// The cast gives null for other kinds of job and when there are no properties, so callers have to
// test the result.
TPMReportProperties* TCommonWizardReportFrame::ReportProperties() const
{
    return dynamic_cast<TPMReportProperties*>(Properties());
}

// ---- Format --------------------------------------------------------------------------

TWizardReportTypeFrame::TWizardReportTypeFrame(QWidget* Owner) : TCommonWizardReportFrame(Owner)
{
    SetDescription(N_("Select report file format"));
    auto* Box = new QGroupBox(N_("Format"), this);
    Box->setObjectName(QStringLiteral("rgFormat"));
    auto* L = new QVBoxLayout(Box);
    rgFormat = new QButtonGroup(this);
    // The position in this array is the button's id and, plus 100, the convert type. Reordering
    // the items would change the meaning of stored types, and the loop's count must match.
    const char* Items[] = {"Text", "Excel", "CSV", "PDF", "HTML"};
    for (int i = 0; i < 5; ++i) {
        auto* R = new QRadioButton(QString::fromLatin1(Items[i]), Box);
        R->setObjectName(QStringLiteral("rbFormat%1").arg(i));
        rgFormat->addButton(R, i);
        L->addWidget(R);
    }
    Content()->addWidget(Box);
    // idClicked answers to clicks and not to setChecked, so Load doesn't report a change.
    connect(rgFormat, &QButtonGroup::idClicked, this, [this] { Changed(); });
}

// Gives -1 while no button is checked; Save tests for that.
int TWizardReportTypeFrame::ItemIndex() const
{
    return rgFormat->checkedId();
}

// An index without a button is ignored and the present choice stays.
void TWizardReportTypeFrame::SetItemIndex(int Index)
{
    if (QAbstractButton* B = rgFormat->button(Index)) B->setChecked(true);
}

void TWizardReportTypeFrame::Load()
{
    TCommonWizardReportFrame::Load();
    // Type 103 becomes index 3, the "PDF" button.
    if (TPMReportProperties* P = ReportProperties()) SetItemIndex(P->ConvertType() - 100);
}

void TWizardReportTypeFrame::Save()
{
    TCommonWizardReportFrame::Save();
    if (TPMReportProperties* P = ReportProperties(); P && ItemIndex() >= 0) P->SetConvertType(ItemIndex() + 100);
}

// ---- Columns -------------------------------------------------------------------------

TWizardReportColumnsFrame::TWizardReportColumnsFrame(QWidget* Owner) : TCommonWizardReportFrame(Owner)
{
    SetDescription(N_("Set columns to print"));
    gbColumns = new QGroupBox(N_("Columns"), this);
    gbColumns->setObjectName(QStringLiteral("gbColumns"));
    auto* Grid = new QGridLayout(gbColumns);
    Grid->setContentsMargins(15, 15, 15, 15);
    Grid->setVerticalSpacing(6);
    Content()->addWidget(gbColumns);
}

void TWizardReportColumnsFrame::BuildBoxes()
{
    // Without project data or columns no box is made, and the next Load tries again.
    const TReportColumns* Columns = ProjectData() ? ProjectData()->ReportColumns() : nullptr;
    if (!Columns) return;
    auto* Grid = static_cast<QGridLayout*>(gbColumns->layout());
    int i = 0;
    for (const auto& D : *Columns) {
        auto* B = new QCheckBox(TReportLayout::Heading(D->Column), gbColumns);
        B->setObjectName(QStringLiteral("cb") + D->Column.Name);
        // Load and Save find the column through this property, which keeps them independent of the
        // heading shown.
        B->setProperty("column", D->Column.Name);
        // Nine boxes in the left column, the rest in the right one.
        Grid->addWidget(B, i % 9, i / 9);
        // A child added to a parent that is already visible stays hidden until it is shown; Load
        // runs after the page has been made current.
        B->show();
        FBoxes.push_back(B);
        ++i;
    }
}

void TWizardReportColumnsFrame::Load()
{
    TCommonWizardReportFrame::Load();
    if (FBoxes.empty()) BuildBoxes();
    const TPMReportProperties* P = ReportProperties();
    if (!P) return;
    for (QCheckBox* B : FBoxes) B->setChecked(P->Layout()->Find(B->property("column").toString()) != nullptr);
}

void TWizardReportColumnsFrame::Save()
{
    TCommonWizardReportFrame::Save();
    TPMReportProperties* P = ReportProperties();
    if (!P) return;
    // The layout is rebuilt from nothing, so its columns end up in the order of the boxes and not
    // in the order they had before.
    P->Layout()->Clear();
    for (QCheckBox* B : FBoxes)
        if (B->isChecked()) P->Layout()->Add(B->property("column").toString());
}
