#pragma once
// The options object of a conversion job: convert type, destination, the
// file list of sources, the text and XML logs, the switches of the run and,
// in descendants, every format option. Its published properties are the
// saved settings, the targets of the command-line keys and the fields of the
// wizard pages.

#include "Common/Exceptions.h"
#include "Common/FileList.h"
#include "Common/XMLIni.h"
#include "Common/XMLLog.h"
#include "Common/xLogFile.h"
#include "Converter/Core/PropInfo.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What to do with an output file that exists already.
enum TCheckFileMode { cfmAsk, cfmOverwrite, cfmRename, cfmSkip, cfmCancel };
WENDLORE_ENUM_NAMES(TCheckFileMode, "cfmAsk", "cfmOverwrite", "cfmRename", "cfmSkip", "cfmCancel")

enum TPropertyOptionType {
    potFiles,               // the sources are files on disk
    potFileDestination,     // the outputs are files on disk
    potControlCombine,      // the task writes a combined output itself
    potCanConvertToItself,  // a destination equal to its source is allowed
    potAutoRenameIfExists,  // a destination equal to a source gets a free name
    potPreview,             // the job is a preview
};
WENDLORE_ENUM_NAMES(TPropertyOptionType, "potFiles", "potFileDestination", "potControlCombine",
                    "potCanConvertToItself", "potAutoRenameIfExists", "potPreview")
using TPropertyOptions = TEnumSet<TPropertyOptionType>;

WENDLORE_ENUM_NAMES(TLogMode, "lmOverwrite", "lmAppend")
WENDLORE_ENUM_NAMES(TLogVerbosity, "lvError", "lvDetail")
WENDLORE_ENUM_NAMES(TLogInfo, "liError", "liMessage", "liSuccess", "liWarning", "liDebug")

// Maps a convert-type text to another before it is looked up.
using TGetConvertTypeEvent = std::function<void(TObject* Sender, QString& Value)>;

WENDLORE_EXCEPTION(EConvertMethod, Exception)

// The macros of a run's log lines ("source", "destination", ...) by name,
// letter case ignored. Values are integers, date-times (QDateTime), strings
// or unset.
class TLogMacro : public TObject {
public:
    void Add(const QString& Macro, const QVariant& Value);
    // An invalid QVariant when the macro was never set.
    QVariant Get(const QString& Macro) const;

private:
    QHash<QString, QVariant> FMacro;
};

// The persisted properties of a class, in table order.
using TPropList = std::vector<const TPropInfo*>;

// Per-class cache of persisted property lists, by class name (letter case ignored).
class TPropertyHash : public TObject {
public:
    void Add(const QString& AClassName, std::shared_ptr<const TPropList> PropList);
    std::shared_ptr<const TPropList> Get(const QString& AClassName) const;

private:
    QHash<QString, std::shared_ptr<const TPropList>> FHash;
};

// The process-wide cache.
TPropertyHash& PropertyHash();
// The user's default destination folder (read from and written to the
// desktop settings) and the folder of the last destination set.
QString& DefaultFolder();
QString& LastDestinationFolder();

// The list of a persistent object that is not an options object: published,
// writable or object-typed, without pfCmdIgnore.
std::shared_ptr<const TPropList> BuildPersistentPropList(const TPersistent& Object);
// Writes or reads the listed properties at the store's current key.
void SavePropsToIni(IXMLIni& Ini, const TPropList& List, const TPersistent& Object);
void LoadPropsFromIni(IXMLIni& Ini, const TPropList& List, TPersistent& Object);
// The names of the passwords (pfSecret) of Options and of the groups nested
// in it.
QStringList SecretPropertyNames(const TPersistent& Options);

// Opens Name below the current key, runs Body there and makes the previous
// key current again. Nested groups live below their parent's key, so that
// groups of one property name in different parents (the fonts of a header,
// a footer and a watermark) keep their own keys.
template <typename F> void AtNestedKey(IXMLIni& Ini, const QString& Name, bool Create, F Body)
{
    const qint32 Mark = Ini.GetBookmark();
    struct Restore {
        IXMLIni& Ini;
        qint32 Mark;
        ~Restore()
        {
            if (Mark >= 0) Ini.SetBookmark(Mark);
        }
    } R{Ini, Mark};
    if (Ini.OpenKey(Name, Create)) Body();
}

class TCustomProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    TCustomProperties();
    ~TCustomProperties() override;
    TCustomProperties(const TCustomProperties&) = delete;
    TCustomProperties& operator=(const TCustomProperties&) = delete;

    // Marks an object made for a command-line job.
    void InitCmd() { FCreateCmd = true; }
    bool IsCreateCmd() const { return FCreateCmd; }
    // Creates the text log object when there is none (no file yet).
    virtual void CreateLog();

    // ---- Convert type ----
    // The name of the "ConvertType" value without its lower-case prefix
    // (mctPDF gives "PDF"); empty without such a property.
    virtual QString GetConvertTypeCmd() const;
    void SetConvertTypeCmd(const QString& Value) { SetConvertTypeStr(Value); }
    virtual void SetConvertTypeStr(const QString& Value);
    bool IsConvertTo(const QString& Format) const;
    virtual QString GetDefaultConvertType() const;
    // Added to the "ConvertType" ordinal to form the converter manager's key.
    virtual int ConvertTypeOrigin() const { return 0; }
    virtual bool IsPagedImageFormat() const;
    virtual bool CanCombine() const;
    virtual bool CanStart() const;
    virtual bool CanDeleteOriginals() const { return true; }
    const TGetConvertTypeEvent& OnGetConvertType() const { return FOnGetConvertType; }
    void SetOnGetConvertType(const TGetConvertTypeEvent& Value) { FOnGetConvertType = Value; }

    // ---- Destination ----
    const QString& Destination() const { return FDestination; }
    void SetDestination(const QString& Value);
    virtual QString GetDefaultFolder() const;
    // The folder InitDestination writes to: DefaultFolder, else the last
    // destination folder, else the list's base path, and the default folder
    // when that is empty or read-only; with a trailing delimiter.
    virtual QString InitDestinationFolder() const;
    virtual bool InitDestination();
    virtual void CmdSetDestination(const QString& Value);
    // Where a relative destination is taken from: DefaultFolder when it is
    // set and there, else the process's current folder.
    static QString RelativeDestinationBase();
    virtual void CommitCmd() {}
    // Whether a destination names a folder (it ends with a delimiter, or a
    // folder of that name is there); otherwise the one output of a run that
    // writes one file takes it as its own name.
    static bool NamesFolder(const QString& Destination);
    // A run that writes one file (a combined document) and is given a folder
    // writes <folder>/<SingleOutputBaseName>.<DefaultExt> in it. False, with
    // Error saying what to give, when the destination can be neither a file
    // nor a folder, or when it is (or would replace) one of the run's sources.
    bool SettleSingleOutput(QString& Error);
    virtual bool WritesSingleFile() const { return CombineFiles(); }
    // The name of the one output: the list's base folder, else its first file.
    virtual QString SingleOutputBaseName() const;
    // The files on disk that the run's one output and its logs must not
    // replace: the entries, when they are files and the run writes one file.
    virtual QStringList SourceFiles() const;
    // Whether FileName names one of SourceFiles, by its path or as the same
    // file reached another way (a link, "./a.olm").
    bool IsSourceFile(const QString& FileName) const;
    // The files the run reads, which none of its outputs may replace:
    // SourceFiles, and the entries themselves when they are files.
    QStringList RunSourceFiles() const;
    // The ZIP archive the outputs are packed into, where it is known before
    // the run: the pack file name when it is a full path, or, packing the
    // one output of a run that writes one, that output's name with ".zip".
    QString PackTarget() const;
    // Once the keys have said what the run writes: refuses, by raising, a
    // log named as the other log or as a file the run writes (its one
    // output, its pack archive), and a pack archive named as a file the run
    // reads or writes. A log so named is let go unwritten and the file it
    // names is left as it was. Then lets the text log go ahead (HoldLog).
    void SettleRunTargets();

    // ---- Logging ----
    void AddLog(TLogInfo Info, const QString& FileName, const QString& Msg);
    // Options that are part of others (the HTML options of mail options)
    // log through their owner: one count of what the run logged, one
    // console, one XML log.
    void SetLogOwner(TCustomProperties* Owner) { FLogOwner = Owner; }
    // What could not be read of a source (a damaged archive's item: Lost,
    // an error; else a warning), told before or between the entries: logged
    // as AddLog does, no entry's warning, and a lost item is a "skip" entry
    // of the XML log under the same name.
    void AddSourceDamage(bool Lost, const QString& Name, const QString& Msg);
    QString LogFileName() const;
    // Opens the text log on Value ("stdout", "stderr" or a file); empty frees it.
    void SetLogFileName(const QString& Value);
    // The text log named next keeps its lines back and an old file as it
    // is until SettleRunTargets or ReleaseLog (TxLogFile::Hold).
    void HoldLog();
    // Lets a held text log go ahead; raises, dropping the log, when its
    // target can't be prepared.
    void ReleaseLog();
    TLogMode LogMode() const;
    void SetLogMode(TLogMode Value);
    TLogVerbosity LogVerbosity() const;
    void SetLogVerbosity(TLogVerbosity Value);
    QString XMLLogFileName() const;
    // Opens the XML log on Value; raises when it could not be written there
    // (the reason, a blank and the value).
    virtual void SetXMLLogFileName(const QString& Value);
    TxLogFile* Log() const { return FLog.get(); }
    // Takes Value as the text log (null: none); options that share their
    // log with others pass it on.
    virtual void SetLog(const std::shared_ptr<TxLogFile>& Value) { FLog = Value; }
    const std::shared_ptr<TxLogFile>& SharedLog() const { return FLog; }
    // The date and time form of the text log's lines: the user's locale
    // (short date, long time) unless set; applied to the log now and to one
    // made later.
    const TFormatSettings& LogFormatSettings() const { return FLogFormat; }
    void SetLogFormatSettings(const TFormatSettings& Value);
    TXMLLog* XMLLog() const { return FXMLLog.get(); }
    // Takes Value as the XML log (null: none); options that write into one
    // XML log share it, as they share the text log. The log's owner (the
    // options that made it) closes it when it goes, so a holder that
    // outlives it never writes over what the run logged.
    virtual void SetXMLLog(const std::shared_ptr<TXMLLog>& Value) { FXMLLog = Value; }
    const std::shared_ptr<TXMLLog>& SharedXMLLog() const { return FXMLLog; }
    TLogMacro& LogMacro() { return FLogMacro; }
    const QString& LogTemplate() const { return FLogTemplate; }
    void SetLogTemplate(const QString& Value) { FLogTemplate = Value; }
    const QString& Errors() const { return FErrors; }
    void SetErrors(const QString& Value) { FErrors = Value; }
    // Receives every entry of a run that has no log file, in the order the
    // entries are added and under the same lock (the command line shows
    // the errors and warnings on standard error); empty: none.
    using TUnloggedEvent = std::function<void(TLogInfo Info, const QString& FileName, const QString& Msg)>;
    void SetOnUnlogged(TUnloggedEvent Value);
    // Entries added per kind during the run.
    std::array<int, liDebug + 1> LogInfo{};

    // ---- Settings ----
    virtual void SaveToIni(IXMLIni& Ini);
    virtual void LoadFromIni(IXMLIni& Ini);
    // The saved settings of the last run, for a run to Type: the type is
    // set on them as the user left them, not after the last run's type has
    // set what it sets for itself (a store names no message files, a mail
    // file holds every field), which would stay for this run. Empty Type:
    // the saved one. SaveRunSettings saves what the type set for itself as
    // the user left it, unless the run changed it since.
    void LoadRunSettings(IXMLIni& Ini, const QString& Type);
    void SaveRunSettings(IXMLIni& Ini);
    virtual void SaveToNode(const std::shared_ptr<IXMLNode>& Root) {}
    virtual void LoadFromNode(const std::shared_ptr<IXMLNode>& Root) {}
    // Copies every saved setting, the file list and the convert type of
    // another options object.
    void Assign(const TPersistent& Source) override;
    void CopyProp(const TCustomProperties& Source);
    // The object of an object-typed property named Prop, here or in a nested
    // options object; null when none.
    TPersistent* FindProperty(const QString& Prop);
    // The option group of the current convert type.
    TPersistent* GetFormat();
    // The persisted properties of this class (built once, then cached).
    std::shared_ptr<const TPropList> BuildPropList() const;

    // ---- Wizard ----
    virtual bool ShowWizardPage(const QString& Page);
    virtual bool ShowDescription(const QString& Name) { return true; }
    virtual bool GetwizardShowThreads() const { return false; }

    // ---- Plain values ----
    TFileList& List() { return FList; }
    const TFileList& List() const { return FList; }
    int FileCount() const { return FList.Count(); }
    TPropertyOptions PropertyOptions() const { return FPropertyOptions; }
    void SetPropertyOptions(TPropertyOptions Value) { FPropertyOptions = Value; }
    bool KeepFolderStructure() const { return FKeepFolderStructure; }
    void SetKeepFolderStructure(bool Value) { FKeepFolderStructure = Value; }
    int KeepFolderLevel() const { return FKeepFolderLevel; }
    void SetKeepFolderLevel(int Value) { FKeepFolderLevel = Value; }
    bool DeleteOriginals() const { return FDeleteOriginals; }
    void SetDeleteOriginals(bool Value) { FDeleteOriginals = Value; }
    TCheckFileMode CheckFileMode() const { return FCheckFileMode; }
    void SetCheckFileMode(TCheckFileMode Value) { FCheckFileMode = Value; }
    bool NoGUI() const { return FNoGUI; }
    void SetNoGUI(bool Value) { FNoGUI = Value; }
    int LimitCount() const { return FLimitCount; }
    // Threads a run may use: 1 one (the default), 0 one per core.
    int ThreadCount() const { return FThreadCount; }
    void SetThreadCount(int Value) { FThreadCount = Value; }
    void SetLimitCount(int Value) { FLimitCount = Value; }
    bool PackAfterConvert() const { return FPackAfterConvert; }
    void SetPackAfterConvert(bool Value) { FPackAfterConvert = Value; }
    const QString& PackFileName() const { return FPackFileName; }
    void SetPackFileName(const QString& Value);
    bool OpenDestination() const { return FOpenDestination; }
    void SetOpenDestination(bool Value) { FOpenDestination = Value; }
    bool DoAccessViolation() const { return FDoAccessViolation; }
    void SetDoAccessViolation(bool Value) { FDoAccessViolation = Value; }
    bool CopyDateStamps() const { return FCopyDateStamps; }
    void SetCopyDateStamps(bool Value) { FCopyDateStamps = Value; }
    bool CombineFiles() const { return FCombineFiles; }
    virtual void SetCombineFiles(bool Value) { FCombineFiles = Value; }
    bool InternalDLL() const { return FInternalDLL; }
    bool ForceInternal() const { return FForceInternal; }
    bool Debug() const { return FDebug; }
    void SetDebug(bool Value) { FDebug = Value; }
    bool Preview() const { return FPropertyOptions.Contains(potPreview); }
    void SetPreview(bool Value);
    const QString& IgnoreProps() const { return FIgnoreProps; }
    void SetIgnoreProps(const QString& Value) { FIgnoreProps = Value; }

    // The output extension of the current convert type, without a dot.
    QString DefaultExt;
    // An object of an automation host; a job may then start with an empty list.
    std::unique_ptr<TObject> Automation;

private:
    void WriteTemplateLine();
    // Raises when the log file Value is one of the run's sources.
    void RefuseLogOverSource(const QString& Value) const;

    bool FCreateCmd = false;
    // Set while LoadRunSettings reads the settings: the saved type is not set.
    bool FLoadingRunSettings = false;
    // What the run's type set for itself: the user's value and the type's.
    struct TTypeSetting {
        const TPropInfo* Prop;
        QString User, Typed;
    };
    std::vector<TTypeSetting> FTypeSettings;
    TPropertyOptions FPropertyOptions{potFiles, potFileDestination, potControlCombine};
    TFileList FList;
    QString FDestination;
    bool FKeepFolderStructure = true;
    int FKeepFolderLevel = 0;
    bool FDeleteOriginals = false;
    TCheckFileMode FCheckFileMode = cfmAsk;
    bool FNoGUI = false;
    QString FErrors;
    TUnloggedEvent FOnUnlogged;
    int FLimitCount = 0;
    QString FLogTemplate;
    TLogMacro FLogMacro;
    QString FLogLastSuccessFile;
    bool FPackAfterConvert = false;
    int FThreadCount = 0; // one thread per core
    QString FPackFileName;
    std::shared_ptr<TxLogFile> FLog;
    std::shared_ptr<TXMLLog> FXMLLog;
    TFormatSettings FLogFormat;
    bool FOpenDestination = true;
    TGetConvertTypeEvent FOnGetConvertType;
    std::recursive_mutex FLock;
    // Set while AddSourceDamage logs: what it tells is no entry's problem.
    bool FTellingDamage = false;
    TCustomProperties* FLogOwner = nullptr;
    bool FDoAccessViolation = false;
    bool FCopyDateStamps = false;
    // The text log's name is the run's own: a saved name, set again when the
    // settings are read, would replace (delete) the log it names.
    QString FIgnoreProps = QStringLiteral("converttype;logfilename;");
    bool FCombineFiles = false;
    bool FInternalDLL = false;
    bool FForceInternal = false;
    bool FDebug = false;
};

// Writes the options of a failed job to "Properties.xml" in the temporary
// folder, for the error report.
void SavePropertiesForErrorReport(TObject* Properties);
