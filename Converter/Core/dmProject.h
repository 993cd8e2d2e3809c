#pragma once
// The process-wide project: where the program's XML files and the user's
// settings live, the product definition XML (output types, main-window
// layout, file filter, wizard pages, command-line keys), the desktop
// settings, the message bus and the timers, and the command keys made from
// the definition. The product's modules derive from TProjectData.

#include "Common/Exceptions.h"
#include "Common/MessageBusIntf.h"
#include "Common/TimersIntf.h"
#include "Common/TxmlNode.h"
#include "Common/Types.h"
#include "Common/XMLIni.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/GUIMan.h"
#include "Converter/Core/PropInfo.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class IXMLNode;
class TConverterCommandKeys;
class TCustomConverter;
class TCustomProperties;
class TFileList;
class TMessageBus;
class TReportColumns;
class TTimers;
class TWideStringHash;

// The product id: names the per-user settings folder and the registry file
// of the "init" run.
QString& ProductId();
// The name of the product definition ("<name>.xml", resource "<NAME>XML");
// empty until the start-up sets it.
QString& ProjectName();
// The program's "XML" folder and the per-user settings folder, with a
// trailing delimiter; set by InitProjectPaths.
const QString& XMLFolder();
const QString& SettingsFolder();
void InitProjectPaths();
// The shared definition folder of an installed program (<prefix>/share/wendlore/XML/).
QString SharedXMLFolder();

// The message bus and the timers of the process; null until the first
// project module made them and after it was freed.
IMessageBusEx* MessageBus();
ITimers* Timers();

// The seven interface colours of the main window and the wizard.
std::array<TColor, 7>& InterfaceColors();
void InitInterfaceColors();

// Class globals: the converter of every job, the options object of a job,
// and the command keys made from the definition.
struct TConverterClass {
    QString ClassName;
    std::function<std::unique_ptr<TCustomConverter>(TCustomProperties* Properties)> Create;
    explicit operator bool() const { return static_cast<bool>(Create); }
};
TConverterClass& ConverterClass();

struct TPropertiesClass {
    QString ClassName;
    std::function<std::unique_ptr<TCustomProperties>()> Create;
    explicit operator bool() const { return static_cast<bool>(Create); }
};
TPropertiesClass& PropertiesClass();

// The check run over the definition when it was loaded; raises when the
// definition names tasks, pages or classes that the program lacks.
using TDefinitionCheck = std::function<void(TxmlNode* Definition)>;
TDefinitionCheck& DefinitionCheck();

// Gives the report definition of a report mode: a tree whose "columns"
// children define the columns the mode offers. Raises for a mode it does not
// serve. Installed at start-up by the report source of the product.
using TReportDefinitionProvider = std::function<std::unique_ptr<TxmlNode>(int Mode)>;
TReportDefinitionProvider& ReportDefinitionProvider();

// How the project shows a message to the user; the desktop installs its
// dialog. Without one the text goes to the standard error stream.
using TProjectMessageProc = std::function<void(const QString& Text, TMsgDlgType Type)>;
void SetProjectMessageProc(const TProjectMessageProc& Proc);
void ShowProjectMessage(const QString& Text, TMsgDlgType Type);

// Whether the application was told to end (a definition that failed its
// check, command keys that could not be built).
bool& ApplicationTerminated();

// The data of the bus subject "message.show".
struct TShowMessage {
    QString FMsg;
    TMsgDlgType FMsgType = mtInformation;
};
void* NewShowMessage(const QString& Msg, TMsgDlgType MsgType);

WENDLORE_EXCEPTION(EProjectError, Exception)
WENDLORE_EXCEPTION(EAssertionFailed, Exception)

// Makes the embedded definitions available (they live in a static library).
void InitProjectResources();

// ---------------------------------------------------------------------------

// The tree of FileName, or of the embedded resource of the same name (the
// name part with every '.' removed, letter case ignored) when there is no
// such file; includes expanded relative to FileName's folder. Raises
// EProjectError when neither exists.
std::unique_ptr<TxmlNode> LoadXMLFileOrResource(const QString& FileName);
bool XMLFileOrResourceExists(const QString& FileName);
// Replaces every "include" element below Root by the elements of the file it
// names (looked up in Folder, then in Folder + "Formats/"). An include with
// "if" is dropped unless Project publishes a property of that name whose
// value is not 0 (false).
class TProjectData;
void ExpandXMLIncludes(TxmlNode* Root, const QString& Folder, const TProjectData* Project = nullptr);
// Value * the screen's dots per inch / 96, rounded.
int ScaleToScreenDPI(int Value);

class TProjectData : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    // Create runs the creation steps (the constructor alone does not, so
    // that the virtual steps of a descendant take part).
    template <class T> static std::unique_ptr<T> Create()
    {
        auto P = std::make_unique<T>();
        P->DataModuleCreate();
        return P;
    }
    TProjectData();
    ~TProjectData() override;
    TProjectData(const TProjectData&) = delete;
    TProjectData& operator=(const TProjectData&) = delete;

    virtual void DataModuleCreate();
    // Loads the definition and the desktop settings.
    virtual void LoadProject();
    // A new object of the class of GlobalOptions.
    virtual std::unique_ptr<TConverterOptions> GetOptionsClass() const;
    // Makes the command keys once, when the definition has a "cmd" element.
    virtual void CheckCommandKeys();
    virtual bool CanConvertFile(const QString& FileName);
    // With file sources: false and the first refused entry in InvalidFile.
    virtual bool CanConvertFiles(TFileList& List, QString& InvalidFile);
    virtual bool IsFileAcceptable(const QString& FileName);
    static QString DefaultSkinName() { return QStringLiteral("Windows10 Office Light"); }
    virtual int ReportModeCount() const { return 1; }
    // Builds the column set of the current report mode once, from the
    // report definition provider; without a provider nothing is built.
    virtual void PrepareReport();
    int ReportMode() const { return FReportMode; }
    // The column set of the current report mode; null until prepared.
    TReportColumns* ReportColumns() const;

    bool CanPause() const;
    // The wizard of a convert type: its own "wizard" or the nearest ancestor's.
    QString FindWizard(const QString& ConvertType) const;
    static QString FindWizard(const TxmlNode* Node);
    // Maps a convert type or one of its alternatives to the type's value.
    void PropertyGetConvertType(TObject* Sender, QString& Value) const;
    // Removes entries that the definition's primary file types reject.
    void RefilterList(TFileList& List) const;
    void SetDefaultFolder(const QString& Folder);
    // Writes the product's entries of the "init" run.
    void UpdateRegistry();
    // The settings file of the "init" run.
    static QString RegistryFileName();

    TxmlNode* SchemeXML() const { return FSchemeXML.get(); }
    const std::shared_ptr<IXMLIni>& DesktopIni() const { return FDesktopIni; }
    TConverterOptions* GlobalOptions() const { return FGlobalOptions.get(); }
    const TWideStringHash& SupportedExt();
    bool IsSlave() const { return FSlave; }
    // Whether this module created the bus and the timers.
    bool OwnsBus() const { return FBus != nullptr; }

    std::shared_ptr<TConverterCommandKeys> CommandKeys;
    bool FirstRun = false;

protected:
    std::unique_ptr<TxmlNode> FSchemeXML;
    std::shared_ptr<IXMLIni> FDesktopIni;
    std::unique_ptr<TWideStringHash> FSupportedExt;
    bool FSlave = false;
    std::unique_ptr<TTimers> FTimers;
    std::unique_ptr<TMessageBus> FBus;
    std::unique_ptr<TConverterOptions> FGlobalOptions;
    bool FCreated = false;
    // One slot per report mode: the report definition, a node over it and
    // the column set read from it (freed in that order's reverse).
    std::vector<std::unique_ptr<TxmlNode>> FReportXMLSrc;
    std::vector<std::shared_ptr<IXMLNode>> FReportXML;
    std::vector<std::unique_ptr<TReportColumns>> FReportColumns;
    int FReportMode = 0;

private:
    void ShowMessageHandler(TObject* Sender, const QString& Subject, void* Data);
};

// The current project: the last module created (null when none).
TProjectData* ProjectData();
