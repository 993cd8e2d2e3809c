#pragma once
// The destination-folder pages: "SelectFolder" and, for mail jobs,
// "MailSimpleFolder" (no "Use source folder").

#include "ui/Wizard/frWizardDestination.h"

class QLineEdit;

class TWizardFolderFrame : public TDestinationWizardFrame {
    Q_OBJECT

public:
    explicit TWizardFolderFrame(QWidget* Owner = nullptr);
    void Load() override;
    void Save() override;
    void Prepare() override;
    virtual void EnableNext(bool Enable);
    // The folder check of the edit's text; shows its outcome.
    bool CheckFolder();
    void UseSourceFolder();

private:
    // The destination the box names: a folder, or the one file of a run
    // that writes one.
    QString BoxDestination() const;
    void ChooseFolder();
    QLineEdit* edDefaultExt;
    QCheckBox* cbKeepStructure;
};

class TMailWizardSimpleFolderFrame : public TWizardFolderFrame {
    Q_OBJECT

public:
    explicit TMailWizardSimpleFolderFrame(QWidget* Owner = nullptr);
    void Save() override;
};
