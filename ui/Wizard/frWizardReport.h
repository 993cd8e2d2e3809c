#pragma once
// The report wizard's pages: "ReportType" (the output format) and
// "ReportColumns" (the columns of the report).

#include "ui/Wizard/cmWizardFrame.h"

#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class TPMReportProperties;

class TCommonWizardReportFrame : public TCommonWizardFrame {
    Q_OBJECT

public:
    using TCommonWizardFrame::TCommonWizardFrame;
    TPMReportProperties* ReportProperties() const;
};

class TWizardReportTypeFrame : public TCommonWizardReportFrame {
    Q_OBJECT

public:
    explicit TWizardReportTypeFrame(QWidget* Owner = nullptr);
    void Load() override;
    void Save() override;
    int ItemIndex() const;
    void SetItemIndex(int Index);

private:
    QButtonGroup* rgFormat;
};

class TWizardReportColumnsFrame : public TCommonWizardReportFrame {
    Q_OBJECT

public:
    explicit TWizardReportColumnsFrame(QWidget* Owner = nullptr);
    void Load() override;
    void Save() override;
    // The boxes in order, each with its column's name.
    const std::vector<QCheckBox*>& Boxes() const { return FBoxes; }

private:
    void BuildBoxes();

    QGroupBox* gbColumns;
    std::vector<QCheckBox*> FBoxes;
};
