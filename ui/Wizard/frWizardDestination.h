#pragma once
// What the destination pages share: the name edit with its "..." button,
// "Copy original timestamps", "Use source folder", "Set this path as
// default", the panel of the format's frame and the error line. The page
// keeps Next and Start in step with its last check.

#include "ui/Wizard/cmWizardFrame.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TButtonEdit;
class TCommonFileFormatFrame;

class TDestinationWizardFrame : public TCommonWizardFrame {
    Q_OBJECT

public:
    bool CanNext() override { return FValid; }
    QString ErrorText() const;
    TCommonFileFormatFrame* FormatFrame() const { return FFormatFrame; }

protected:
    TDestinationWizardFrame(QWidget* Owner, const QString& Description, const QString& EditCaption,
                            const QString& EditName);
    // Shows the check's outcome: the error text, Next and Start.
    void ShowCheck(bool Valid, const QString& Error);
    // Places the format frame of the job; copy time stamps only for file jobs.
    void PrepareDestination();
    void LoadFormat();
    void SaveFormat();
    // The folder of the sources: the list's base path, else the folder of
    // its first entry; empty without entries.
    QString SourceFolder() const;
    void SetDefaultFolder(const QString& Folder);

    TButtonEdit* FEdit;
    QWidget* FExtraRow;
    QCheckBox* cbCopyDateStamps;
    QPushButton* btnUseSource;
    QPushButton* bnSetDefault;
    QWidget* pnSubType;
    QLabel* lbError;
    TCommonFileFormatFrame* FFormatFrame = nullptr;
    bool FValid = true;
};
