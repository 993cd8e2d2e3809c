#pragma once
// The last page of the wizard ("finish"): the options in short, "Delete
// originals", "Open destination folder when conversion is done", and a
// command file that runs the same job from the command line.

#include "ui/Wizard/cmWizardFrame.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

class TFinishWizardFrame : public TCommonWizardFrame {
    Q_OBJECT

public:
    explicit TFinishWizardFrame(QWidget* Owner = nullptr);
    void Load() override;
    void Save() override;
    // The source argument and the extra parameters of the command file.
    virtual void GetCmdSource(QString& Text);
    virtual void GetCmdParams(QStringList& Params);
    // The command file's text; WithSecrets keeps passwords in it.
    QString CommandScript(bool WithSecrets);
    // Whether the options hold a password that a command file would carry.
    bool HasSecrets();
    // Asks for a name and writes the command file.
    void SaveCommandFile();
    QLabel* View() const { return FView; }

private:
    QLabel* FView;
    QScrollArea* pnOptions;
    QCheckBox* cbDeleteOriginals;
    QCheckBox* cbOpenDestination;
    QPushButton* btnSaveBat;
};

// The program a command file runs; the running program unless set.
QString& CommandFileProgram();
// Answers whether passwords go into a command file; a question unless set.
using TAskSecretsProc = bool (*)();
TAskSecretsProc& AskSecretsProc();
