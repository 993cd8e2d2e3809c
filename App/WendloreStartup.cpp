#include "App/WendloreStartup.h"

#include "Common/CustomInfo.h"
#include "Common/xLogFile.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUIMan.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/PaperProp.h"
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
#include "Converter/HTML/PDFLibrary.h"
#include "Converter/Mail/DefPDFCombine.h"
#include "Converter/HTML/HCL/hclHTMTIFFTask.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailMsgHTML.h"
#include "Converter/Mail/MailPSTTask.h"
#include "Converter/Mail/MailTXTTask.h"
#include "Converter/Mail/MailTaskOther.h"
#include "Converter/Mail/MailTaskVCard.h"
#include "Converter/Mail/MimeMailMsg.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Platform/Imaging/MetafileReader.h"
#include "Report/DataStore.h"
#include "Report/MailInfo.h"
#include "Report/MailReportSource.h"
#include "Report/dfDate.h"
#include "Report/dfFileSize.h"
#include "Report/pmReportTask.h"
#include "ui/Browse/BrowseRegister.h"
#include "ui/Dialogs/GUIObjects.h"
#include "ui/Help/GTLanguageList.h"
#include "ui/Wizard/WizardRegister.h"

#include <QGuiApplication>
#include <QScreen>

#include <clocale>

void RegisterStartup()
{
    static bool Done = false;
    if (Done) return;
    Done = true;

    // The application object set every category of the C library's locale
    // from the environment. Files write and read numbers in their format's
    // own form ("13.5", never "13,5"), also in the libraries that format
    // them with printf and read them with strtod (the workbook, TIFF, EMF
    // and PDF writers): numbers in the C form. What the user sees in the
    // user's form comes from TFormatSettings::User(), read from QLocale.
    setlocale(LC_NUMERIC, "C");

    // Registries first: the name table of per-entry blocks, the persisted
    // property lists. (The language table is created here once the desktop
    // has it; the wizard's registries are made on first use.)
    TInfoHash::Instance();
    PropertyHash();
    // Screen pixels per point (the paper's and the report paper's pixels;
    // the layout engine keeps its own 96 to the inch).
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        if (Screen->logicalDotsPerInch() > 0) PointsToPixels() = Screen->logicalDotsPerInch() / 72.0;
    InitProjectResources();
    InitInterfaceColors();
    // The GUI object, converter and report-source managers, before anything
    // registers into them.
    GUIObjectManager();
    ConverterManager();
    ReportSourceManager();
    // The record stores' manager.
    DataStoreManager();
    // The dialogs a run raises, then the wizard: its form (also the command
    // line's wizard), pages, format frames and options pages.
    RegisterGUIObjects();
    RegisterWizardUnits();
    RegisterListBrowseFrame();

    // Mail readers: the stream factory is first the EML reader, then the
    // file-message reader, which also creates the provider registry.
    // (The mail date parser builds its tables on first use.)
    RegisterCleverMailMsg();
    RegisterFileMailMsg();

    // The mail tasks: 9 EML (and the EML task class global); then 0 HTML,
    // the style-sheet loader of the message HTML, the report task (100 to
    // 104) and its data formats ("dateformat", "filesize"). The report
    // wizard pages ("ReportType", "ReportColumns") registered with the
    // wizard above.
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
    // The PDF library layer: the document object of the option groups, the
    // producer fix and the cover page's tools.
    InstallPDFLibrary();
    // The HTML-to-TIFF task of the layout engine.
    ConverterManager().SetTask(1004, TaskClassOf<ThclHTMTIFFTask>(QStringLiteral("ThclHTMTIFFTask")));
    // The definition check over the wizard-page and class registries and the
    // converter manager's task table (run when the project module loads,
    // after every task below is registered).
    RegisterDefinitionCheck(TDefinitionRegistries{[](const QString& Page) { return WizardManager().Exists(Page); },
                                                  [](const QString& Class) { return ClassManager().Exists(Class); },
                                                  [](int Task) { return bool(ConverterManager().GetTask(Task)); },
                                                  [] { return PropertiesClass(); }});

    // The product: the archive module's definition name, replaced by the
    // product's own; the product's options class.
    ProjectName() = QStringLiteral("Tessaly");
    ProjectName() = QStringLiteral("Wendlore");
    PropertiesClass() = {QStringLiteral("TOLMProperties"), [] { return std::make_unique<TOLMProperties>(); }};

    // The PDF combine routine. The rendered outputs: PDF (1) and XPS (13),
    // drawn as PDF and written as XPS at the end, TIFF (6), and DOC, RTF,
    // XLS, JPEG and EMF (3, 4, 5, 7, 8) through the HTML-viewer task. The
    // contact converter manager's tasks and the contact-converter class
    // global follow.
    ConverterManager().RegisterCombine(QStringLiteral("PDF"), DefaultPDFCombine);
    for (const TMailConvertType T : {mctPDF, mctXPS, mctTIFF, mctDOC, mctRTF, mctXLS, mctJPEG, mctEMF})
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
    Cmd.CanShowDialogs = [] { return DisplayIsReal(); };
    Cmd.Languages = [] {
        std::vector<std::pair<QString, QString>> List;
        const TGTLanguageList& L = TGTLanguageList::GetLanguageList();
        for (int i = 0; i < L.Count(); ++i) List.emplace_back(L.Codes()[i], L.Names()[i]);
        return List;
    };
    Cmd.UseLanguage = [](const QString& Code) { return UseLanguage(Code); };
    // The wizard of a "wizard" key was installed with the wizard form above.
}

void ShowProgramMessages(const TProjectMessageProc& Show)
{
    SetProjectMessageProc(Show);
    if (Show) TxLogFile::SetTargetErrorHandler([Show](const QString& Text) { Show(Text, mtError); });
    else TxLogFile::SetTargetErrorHandler({});
}
