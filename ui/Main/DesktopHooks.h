#pragma once
// Where the main windows call on windows made elsewhere (the message
// preview, the help menu, the options dialog, printing, the start window).
// Each part plugs its entry in at start-up; an entry left empty leaves that
// feature out plainly. The conversion wizard is the command line's
// ExecuteWizard hook (Converter/Core/CmdLineProject.h): without it a
// conversion starts with the last options.

#include "Converter/Core/GUIMan.h"
#include "Converter/Mail/MailIntf.h"

#include <QString>

#include <functional>

class QMenu;
class QWidget;
class TCustomProperties;

struct TDesktopHooks {
    // The preview panel of the main window, made once; null leaves it out.
    std::function<QWidget*(QWidget* Parent)> CreateInfoFrame;
    // Shows a message (a contact or a meeting too) in that panel; null: none.
    std::function<void(QWidget* InfoFrame, const IMailMessagePtr& Msg)> ShowInInfoFrame;
    // Docks the layout toolbar (preview below or right of the lists) into the
    // preview panel; Chosen gets the layout the user picks (TInfoLayout).
    // The toolbar's property "Layout" shows the layout in force. Null: none.
    std::function<QWidget*(QWidget* InfoFrame, const std::function<void(int Layout)>& Chosen)> CreateInfoLayoutToolbar;
    // Fills the Help menu (again after a change of the interface language).
    std::function<void(QMenu* HelpMenu)> BuildHelpMenu;
    // The options dialog of "Options".
    std::function<void(QWidget* Parent)> ShowOptionsDialog;
    // The print window over prepared print options; printing is offered only with it.
    std::function<void(TCustomProperties* Properties, QWidget* Parent)> ShowPrintForm;
    // The start window shown after the main window; null: none.
    std::function<QWidget*(QWidget* Parent)> CreateStartForm;
    // How the windows show a message; a message box when empty.
    std::function<void(const QString& Text, TMsgDlgType Type)> ShowMessage;
};

TDesktopHooks& DesktopHooks();
// Shows Text through the hook, else in a message box with an OK button.
void ShowDesktopMessage(const QString& Text, TMsgDlgType Type);
