#pragma once
// GUI objects raised by a conversion run: a task never opens a window, it
// raises an event number through its controller, and the dialog-based
// controller looks the dialog up here by that number.

#include "Common/TObject.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// GUI event numbers.
enum : quint32 {
    guiMessage = 1,         // TGUIMessageData
    guiRename = 4,          // the "Rename file" dialog's own record
    guiPDFMerge = 6,        // the mail task's PDF merge question
    guiTaskDialog = 10,     // TGUITaskDialogData
    guiMailErrors = 13,     // the mail task's error list
    guiPSTQuestion = 14,    // the PST task's question
    guiAttachSelect = 15,   // attachment selection
};

class IGUIObject {
public:
    virtual ~IGUIObject() = default;
    virtual int Execute(TObject* Sender, void* Data) = 0;
};

struct TGUIMessageData {
    QString Message;
    TMsgDlgType MessageType = mtInformation;
    QString FileName; // the source the message is about; empty when none
};

// Buttons of a task dialog; the pressed one is answered as its id.
enum TTaskDialogButton { tdbOK = 1, tdbCancel = 2 };
enum : unsigned { tdfAllowDialogCancellation = 8 };

// What a task dialog shows (the portable form of a platform task-dialog block).
struct TTaskDialogConfig {
    unsigned Flags = 0;
    QString WindowTitle;
    QString MainInstruction;
    QString Content;
    QString VerificationText;
    QString ExpandedInformation;
    QString Footer;
    QStringList CustomButtons;
    // Bits 0 (OK) and 3 (Cancel) as in the platform's common-button mask.
    unsigned CommonButtons = 0;
    int DefaultButton = 0;
};

// GUI event 13: the run's text log, whose errors the desktop offers to show.
struct TGUIMailError {
    QString LogFileName;
};

// GUI event 6: the report of a join of PDF files that left some out.
struct TGUIPDFMergeChunk {
    QString Caption;
    QString Files;   // one name a line
    QString Status;  // the join's text for each, a line each
    int MergeFileCount = 0;
};

struct TGUIPDFMergeData {
    QString Info;
    bool AutoClose = false;
    std::vector<TGUIPDFMergeChunk> Data;
};

struct TGUITaskDialogData {
    QByteArray ID;                  // the kind of error, chosen by the caller
    TTaskDialogConfig* Config = nullptr;
    TMsgDlgType MessageType = mtError;
    int Button = 0;                 // filled by the dialog
    int RadioButton = 0;
    bool FlagChecked = false;
};

// Makes the GUI object of one event.
using TGUIObjectFactory = std::function<std::shared_ptr<IGUIObject>()>;

class TGUIObjectManager : public TObject {
public:
    // Several registrations of one ID may exist; the first one wins.
    void RegisterGUI(quint32 ID, const TGUIObjectFactory& Factory);
    // The answer of the first registered object for ID; 1 when none.
    int ExecuteEvent(TObject* Sender, quint32 ID, void* Data);
    void Check() {}
    void Check(int ID) {}

private:
    struct TRegistration {
        quint32 ID;
        TGUIObjectFactory Factory;
    };
    std::vector<TRegistration> FList;
};

// The process-wide registry.
TGUIObjectManager& GUIObjectManager();
