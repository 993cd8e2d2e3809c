#pragma once
// What the command line asks of the project data module. The project fills
// these in at start-up; unset entries answer as a project without a
// definition would (no keys, every file acceptable, no wizard).

#include "Common/XMLIni.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TConverterCommandKeys;
class TCustomProperties;
class TCustomConverter;
class TFileList;
class TxmlNode;

struct TCmdLineProject {
    // Creates the command keys when needed (CheckCommandKeys) and answers
    // them; null when the project has none.
    std::function<TConverterCommandKeys*()> CommandKeys;
    // A new options object of the product's options class; null when no
    // class is registered.
    std::function<std::unique_ptr<TCustomProperties>()> CreateOptions;
    // CanConvertFiles: false with the first rejected file in InvalidFile.
    std::function<bool(TFileList& List, QString& InvalidFile)> CanConvertFiles;
    // The desktop settings store; null when none is open.
    std::function<IXMLIni*()> DesktopIni;
    // The "init" run.
    std::function<void()> UpdateRegistry;
    // The wizard name of a convert type, and running it on an options object.
    std::function<QString(const QString& ConvertType)> FindWizard;
    std::function<bool(const QString& Name, TCustomProperties* Properties)> ExecuteWizard;
    // The definition's "converters" element (for the progress captions).
    std::function<const TxmlNode*()> Converters;
    // Whether a person can see and answer dialogs (a real display); unset:
    // nobody can, and every run takes the silent controller.
    std::function<bool()> CanShowDialogs;
    // The interface languages as (code, name) pairs, and the switch to one
    // (false when its translations can't be loaded); unset: English only.
    std::function<std::vector<std::pair<QString, QString>>()> Languages;
    std::function<bool(const QString& Code)> UseLanguage;
    // The converter class global; TWendloreConverter when unset.
    std::function<std::unique_ptr<TCustomConverter>(TCustomProperties* Properties)> CreateConverter;
};

// The process-wide hooks; the command line uses them where they are set
// (tests set them) and the current project data module otherwise.
TCmdLineProject& CmdLineProject();

// What the command line uses: the hook when set, else the project's answer.
TConverterCommandKeys* CmdProjectKeys();
std::unique_ptr<TCustomProperties> CmdProjectCreateOptions();
bool CmdProjectCanConvertFiles(TFileList& List, QString& InvalidFile);
IXMLIni* CmdProjectDesktopIni();
void CmdProjectUpdateRegistry();
QString CmdProjectFindWizard(const QString& ConvertType);
bool CmdProjectExecuteWizard(const QString& Name, TCustomProperties* Properties);
const TxmlNode* CmdProjectConverters();
std::unique_ptr<TCustomConverter> CmdProjectCreateConverter(TCustomProperties* Properties);
