#pragma once
// The destination-file pages: "SelectFile" and, for mail jobs,
// "MailSelectFile" (the named file replaces the naming template).

#include "ui/Wizard/frWizardDestination.h"

class TWizardFileFrame : public TDestinationWizardFrame {
    Q_OBJECT

public:
    explicit TWizardFileFrame(QWidget* Owner = nullptr);
    void Load() override;
    void Save() override;
    void Prepare() override;
    // Hooks: the save dialog just before it shows (its filter can change),
    // and each failed check.
    virtual void PrepareDialog(QString& Filter) {}
    virtual void CheckFailed() {}
    bool CheckFile();
    void UseSourceFolder();
    QString FileName() const;

private:
    void ChooseFile();
    // While the named file exists, "(converted)" goes into its name.
    void AvoidExisting();
};

class TMailWizardFileFrame : public TWizardFileFrame {
    Q_OBJECT

public:
    explicit TMailWizardFileFrame(QWidget* Owner = nullptr);
    void Save() override;
};

// The name the file page proposes for Destination, DefaultExt and the
// first source: a folder gets the first source's name (or its own last
// component, or "converted"), and the extension becomes DefaultExt.
QString ProposedFileName(const QString& Destination, const QString& DefaultExt, const QString& FirstSource);
