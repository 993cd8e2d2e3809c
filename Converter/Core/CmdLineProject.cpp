/*
 * Answers what a command-line run needs from the project: keys, options, file checks, settings,
 * wizard and converter. A question goes first to the process-wide hooks, then to the current
 * project data module or a registered class, and last to a neutral default; running a wizard skips
 * the project step. Options and converters are new objects that the caller owns.
 */
#include "Converter/Core/CmdLineProject.h"

#include "Common/TxmlNode.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/dmProject.h"

TCmdLineProject& CmdLineProject()
{
    // Built on the first call, so hooks can be filled whatever the order of static initialisation.
    static TCmdLineProject P;
    return P;
}

TConverterCommandKeys* CmdProjectKeys()
{
    if (CmdLineProject().CommandKeys) return CmdLineProject().CommandKeys();
    TProjectData* Project = ProjectData();
    if (!Project) return nullptr;
    // Must come before CommandKeys is read, as the keys are created on demand.
    Project->CheckCommandKeys();
    // Keys of another class give null too, which the runner reports as state 5.
    return dynamic_cast<TConverterCommandKeys*>(Project->CommandKeys.get());
}

std::unique_ptr<TCustomProperties> CmdProjectCreateOptions()
{
    if (CmdLineProject().CreateOptions) return CmdLineProject().CreateOptions();
    return PropertiesClass() ? PropertiesClass().Create() : nullptr;
}

bool CmdProjectCanConvertFiles(TFileList& List, QString& InvalidFile)
{
    if (CmdLineProject().CanConvertFiles) return CmdLineProject().CanConvertFiles(List, InvalidFile);
    TProjectData* Project = ProjectData();
    // Without a project no file is refused, and InvalidFile keeps what the caller had in it.
    return Project ? Project->CanConvertFiles(List, InvalidFile) : true;
}

IXMLIni* CmdProjectDesktopIni()
{
    if (CmdLineProject().DesktopIni) return CmdLineProject().DesktopIni();
    TProjectData* Project = ProjectData();
    return Project ? Project->DesktopIni().get() : nullptr;
}

void CmdProjectUpdateRegistry()
{
    if (CmdLineProject().UpdateRegistry) CmdLineProject().UpdateRegistry();
    else if (TProjectData* Project = ProjectData()) Project->UpdateRegistry();
}

QString CmdProjectFindWizard(const QString& ConvertType)
{
    if (CmdLineProject().FindWizard) return CmdLineProject().FindWizard(ConvertType);
    TProjectData* Project = ProjectData();
    return Project ? Project->FindWizard(ConvertType) : QString();
}

bool CmdProjectExecuteWizard(const QString& Name, TCustomProperties* Properties)
{
    // The wizard belongs to the desktop; without it a wizard run is cancelled.
    return CmdLineProject().ExecuteWizard ? CmdLineProject().ExecuteWizard(Name, Properties) : false;
}

const TxmlNode* CmdProjectConverters()
{
    if (CmdLineProject().Converters) return CmdLineProject().Converters();
    TProjectData* Project = ProjectData();
    return Project && Project->SchemeXML() ? Project->SchemeXML()->FindNode(QStringLiteral("converters")) : nullptr;
}

std::unique_ptr<TCustomConverter> CmdProjectCreateConverter(TCustomProperties* Properties)
{
    if (CmdLineProject().CreateConverter) return CmdLineProject().CreateConverter(Properties);
    // A registered class wins over the built-in converter.
    if (ConverterClass()) return ConverterClass().Create(Properties);
    return std::make_unique<TWendloreConverter>(Properties);
}
