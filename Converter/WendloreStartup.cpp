#include "Converter/WendloreStartup.h"

#include "Common/CustomInfo.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUIMan.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Core/pmReportSource.h"
#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/Contacts/ContactTask.h"
#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/HTML/CheckDefinition.h"
#include "Converter/HTML/GlobalFilters.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailMsgHTML.h"
#include "Converter/Mail/MailPSTTask.h"
#include "Converter/Mail/MailTXTTask.h"
#include "Converter/Mail/MailTaskOther.h"
#include "Converter/Mail/MailTaskVCard.h"
#include "Converter/Mail/MimeMailMsg.h"
#include "Platform/Imaging/MetafileReader.h"
#include "Report/DataStore.h"
#include "Report/MailInfo.h"
#include "Report/MailReportSource.h"
#include "Report/dfDate.h"
#include "Report/dfFileSize.h"
#include "Report/pmReportTask.h"

void RegisterStartup()
{
    static bool Done = false;
    if (Done) return;
    Done = true;

    // Registries first: the name table of per-entry blocks, the persisted
    // property lists. (The language table, the property, wizard and class
    // managers of the wizard are created here once the desktop has them.)
    TInfoHash::Instance();
    PropertyHash();
    InitProjectResources();
    InitInterfaceColors();
    // The GUI object, converter and report-source managers, before anything
    // registers into them.
    GUIObjectManager();
    ConverterManager();
    ReportSourceManager();
    // The record stores' manager.
    DataStoreManager();
    // Wizard page "SelectFolder" and the other desktop frames register here
    // when the desktop exists.

    // Mail readers: the stream factory is first the EML reader, then the
    // file-message reader, which also creates the provider registry.
    // (The mail date parser builds its tables on first use.)
    RegisterCleverMailMsg();
    RegisterFileMailMsg();

    // The mail tasks: 9 EML (and the EML task class global); then 0 HTML,
    // the style-sheet loader of the message HTML, the report task (100 to
    // 104) and its data formats ("dateformat", "filesize"). The report
    // wizard pages ("ReportType", "ReportColumns") register here when the
    // desktop's wizard exists.
    ConverterManager().SetTask(mctEML, TaskClassOf<TMailEMLTask>(QStringLiteral("TMailEMLTask")));
    MailEMLTaskClass() = [](TMailProperties* P) -> std::unique_ptr<TMailTask> { return std::make_unique<TMailEMLTask>(P); };
    ConverterManager().SetTask(mctHTML, TaskClassOf<TMailHTMLTask>(QStringLiteral("TMailHTMLTask")));
    CSSLoader();
    RegisterReportTask();
    DataFormatManager();
    RegisterDateDataFormat();
    RegisterFileSizeDataFormat();

    RegisterICSMailMsg();
    RegisterMimeMailMsg();

    // The mail report: its column definitions as the report-definition
    // provider, and its source for report mode 0.
    RegisterMailReportColumns();
    RegisterMailReportSource();
    RegisterGlobalFilter();
    // Metafiles (EMF, WMF and their compressed forms) in every picture load.
    RegisterMetafileFileType();
    // The HTML-to-TIFF task (1004) registers here when it exists.
    // The definition check: the wizard-page and class registries join it
    // when the desktop brings them, the converter manager's task table once
    // every convert type of the definition and the report task (100) have
    // their tasks (TaskExists: a registered class for the number); until
    // then those parts of the check are skipped.
    RegisterDefinitionCheck(TDefinitionRegistries{nullptr, nullptr, nullptr, [] { return PropertiesClass(); }});

    // The product: the archive module's definition name, replaced by the
    // product's own; the product's options class.
    ProjectName() = QStringLiteral("Tessaly");
    ProjectName() = QStringLiteral("Wendlore");
    PropertiesClass() = {QStringLiteral("TOLMProperties"), [] { return std::make_unique<TOLMProperties>(); }};

    // The PDF combine routine registers here. The rendered outputs: PDF (1),
    // DOC, RTF, XLS, JPEG and EMF (3, 4, 5, 7, 8) now; TIFF and XPS (6, 13)
    // join as their renderers come. The contact converter manager's tasks
    // and the contact-converter class global follow.
    for (const TMailConvertType T : {mctPDF, mctDOC, mctRTF, mctXLS, mctJPEG, mctEMF})
        ConverterManager().SetTask(T, TaskClassOf<TMailTaskOther>(QStringLiteral("TMailTaskOther")));
    // The vCard task (15): the people of the messages as vCards.
    ConverterManager().SetTask(mctVCard, TaskClassOf<TMailVCardTask>(QStringLiteral("TMailVCardTask")));

    ConverterClass() = {QStringLiteral("TWendloreConverter"), [](TCustomProperties* P) -> std::unique_ptr<TCustomConverter> {
                            return std::make_unique<TWendloreConverter>(P);
                        }};

    // The text task and the PST task. Then the contact tasks.
    ConverterManager().SetTask(mctTXT, TaskClassOf<TMailTXTTask>(QStringLiteral("TMailTXTTask")));
    ConverterManager().SetTask(mctPST, TaskClassOf<TMailPSTTask>(QStringLiteral("TMailPSTTask")));
    RegisterContactTasks();

    // The command line asks the current project for its keys and settings.
    TCmdLineProject& Cmd = CmdLineProject();
    Cmd.CommandKeys = []() -> TConverterCommandKeys* {
        TProjectData* P = ProjectData();
        if (!P) return nullptr;
        P->CheckCommandKeys();
        return P->CommandKeys.get();
    };
    Cmd.CreateOptions = []() -> std::unique_ptr<TCustomProperties> {
        return PropertiesClass() ? PropertiesClass().Create() : nullptr;
    };
    Cmd.CanConvertFiles = [](TFileList& List, QString& InvalidFile) {
        return ProjectData() ? ProjectData()->CanConvertFiles(List, InvalidFile) : true;
    };
    Cmd.DesktopIni = []() -> IXMLIni* { return ProjectData() ? ProjectData()->DesktopIni().get() : nullptr; };
    Cmd.UpdateRegistry = [] {
        if (ProjectData()) ProjectData()->UpdateRegistry();
    };
    Cmd.FindWizard = [](const QString& ConvertType) {
        return ProjectData() ? ProjectData()->FindWizard(ConvertType) : QString();
    };
    Cmd.Converters = []() -> const TxmlNode* {
        TProjectData* P = ProjectData();
        return P && P->SchemeXML() ? P->SchemeXML()->FindNode(QStringLiteral("converters")) : nullptr;
    };
    Cmd.CreateConverter = [](TCustomProperties* Properties) { return ConverterClass().Create(Properties); };
    // The wizard joins when the desktop exists; until then a "wizard" key
    // finds none to run.
}
