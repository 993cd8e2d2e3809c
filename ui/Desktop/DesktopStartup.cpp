#include "ui/Desktop/DesktopStartup.h"

#include "Common/xUtils.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "ui/Dialogs/CmdHelpDlg.h"
#include "ui/Help/dmHelp.h"
#include "ui/Help/fmStart.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMMain.h"
#include "ui/Preview/frOLMInfo.h"
#include "ui/Print/SystemPrinters.h"
#include "ui/Print/fmPrint.h"
#include "ui/Wizard/OptionsDlg.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

void InstallDesktop()
{
    InstallSystemPrinters();
    // A link nothing could open is told in a message box, not on the console.
    OpenURLMessageProc = [](const QString& Text) {
        QString Shown = Text;
        ShowDesktopMessage(Shown.replace(QLatin1Char('\r'), QLatin1Char('\n')), mtInformation);
    };
    // The help module lives as long as the application.
    if (!DataModuleHelp()) new TDataModuleHelp(qApp);
    // Connected once per help item: a second call must not open the help a
    // second time on one click.
    static QPointer<QAction> CmdParamsItem;
    if (TDataModuleHelp* Help = DataModuleHelp(); Help && Help->miCmdParams && CmdParamsItem != Help->miCmdParams) {
        CmdParamsItem = Help->miCmdParams;
        QObject::connect(Help->miCmdParams, &QAction::triggered, [] {
            TConverterCommandKeys* Keys = CmdLineProject().CommandKeys ? CmdLineProject().CommandKeys() : nullptr;
            if (Keys) ShowCommandLineHelp(Keys);
        });
    }

    TDesktopHooks& H = DesktopHooks();
    H.CreateInfoFrame = [](QWidget* Parent) -> QWidget* { return new TOLMMailInfoFrame(Parent); };
    H.ShowInInfoFrame = [](QWidget* Frame, const IMailMessagePtr& Msg) {
        if (auto* Info = dynamic_cast<TMailInfoFrame*>(Frame)) Info->Navigate(Msg);
    };
    H.CreateInfoLayoutToolbar = [](QWidget* Frame, const std::function<void(int)>& Chosen) -> QWidget* {
        auto* Info = dynamic_cast<TInfoFrame*>(Frame);
        return Info ? Info->DockLayoutToolbar(Chosen) : nullptr;
    };
    H.BuildHelpMenu = [](QMenu* Menu) {
        // The module's texts and language list in the language in force.
        if (TDataModuleHelp* Help = DataModuleHelp()) {
            Help->Retranslate();
            Help->FillLangMenu();
            Help->FillMenu(Menu);
        }
    };
    H.ShowOptionsDialog = [](QWidget*) { TOptionsDialog::Run(); };
    H.ShowPrintForm = [](TCustomProperties* Properties, QWidget*) { ShowPrintForm(Properties); };
    H.CreateStartForm = [](QWidget* Parent) -> QWidget* {
        TCustomStartForm* Card = TCustomStartForm::ShowIfWanted(Parent);
        // Step 1 of the card opens an archive as "Add file" does.
        if (auto* Main = qobject_cast<TOLMMainForm*>(Parent); Card && Main)
            Card->OnOpenFile = [Main = QPointer<TOLMMainForm>(Main)] {
                if (Main) Main->AddFileClick();
            };
        return Card;
    };
}
