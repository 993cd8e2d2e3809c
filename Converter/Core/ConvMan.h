#pragma once
// The engine of every conversion job: the registry of task classes by
// convert type and of combine functions, the converter that walks a job's
// file list, and the base of every output-format task.

#include "Common/CustomInfo.h"
#include "Common/Exceptions.h"
#include "Common/TObject.h"
#include "Common/XMLLog.h"
#include "Converter/Core/GUIMan.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QIODevice;
class TCustomProperties;
class TCustomConverter;
class TCustomTask;

// The answer to every decision about one entry of a job.
enum TConvertResult : quint8 {
    crOK,      // converted; go on
    crCancel,  // stop the whole run
    crSkip,    // this entry was skipped; go on
    crRetry,   // declared; never produced here
};

WENDLORE_EXCEPTION(EAccessViolation, Exception)

// The host of a task: asked when an output exists, a source is missing or
// something must be shown. Held by counted reference.
class ITaskController {
public:
    virtual ~ITaskController() = default;
    virtual void AskOverwrite(TObject* Sender, QString& FileName, TConvertResult& CheckResult) = 0;
    virtual void FileNotFound(TObject* Sender, QString& FileName, TConvertResult& CheckResult) = 0;
    virtual void CustomEvent(TObject* Sender, int GUIObjectType, void* Data, TConvertResult& CheckResult) = 0;
};
using ITaskControllerPtr = std::shared_ptr<ITaskController>;

// A task class: its name and its (virtual) constructor.
struct TCustomTaskClass {
    QString ClassName;
    std::function<std::unique_ptr<TCustomTask>(TCustomProperties* Properties)> Create;
    explicit operator bool() const { return static_cast<bool>(Create); }
};

template <typename T> TCustomTaskClass TaskClassOf(const QString& ClassName)
{
    return {ClassName, [](TCustomProperties* P) -> std::unique_ptr<TCustomTask> { return std::make_unique<T>(P); }};
}

using TByteSet = std::bitset<256>;
inline TByteSet ByteSet(std::initializer_list<int> Values)
{
    TByteSet S;
    for (int v : Values) S.set(static_cast<size_t>(v));
    return S;
}

// Joins the intermediate files collected by Task into Dest.
using TCombineFunction = std::function<TConvertResult(TCustomTask& Task, const QString& Dest)>;
using TConvertProgressEvent = std::function<void(TObject* Sender, int Percent, bool& Cancel)>;
using TConverterProgressEvent = std::function<void(TObject* Sender, int Current, int Count, bool& Cancel)>;
using TConverterCompleteEvent = std::function<void(TObject* Sender, const QString& FileName)>;

enum TProgressStyle { psDouble, psSingle };

// How the host shows the progress of a run of one convert type.
class TProgressProperties : public TObject {
public:
    QString Caption = QStringLiteral("Converting");
    TProgressStyle Style = psDouble;
    QString Name;
    // Reads "progressname", "progress" and "progresstype" from the
    // definition's "converters" element (Converters) and then from its child
    // "convert" whose "value" is ConvertType; absent attributes change nothing.
    void Load(const QString& ConvertType, const class TxmlNode* Converters);
};

class TCombineSource : public TObject {
public:
    explicit TCombineSource(const QString& SourceFile) : FSourceFile(SourceFile) {}
    const QString& SourceFile() const { return FSourceFile; }

private:
    QString FSourceFile;
};

class TCombineInstructions : public TObject {};

class TConverterManager : public TObject {
public:
    // Raises EListError when Index is registered already.
    void SetTask(int Index, const TCustomTaskClass& Value);
    void RegisterTask(const TByteSet& IndexSet, int Origin, const TCustomTaskClass& TaskClass);
    void RegisterTask(const TByteSet& IndexSet, const TCustomTaskClass& TaskClass)
    {
        RegisterTask(IndexSet, 0, TaskClass);
    }
    // Keys compare exactly; raises EListError for a key registered already.
    void RegisterCombine(const QString& ConvertType, const TCombineFunction& Combine);
    // An empty class when none is registered.
    TCustomTaskClass GetTask(int Index) const;
    TCombineFunction GetCombine(const QString& ConvertType) const;
    // Forgets the task classes; combine functions stay.
    void Clear();

private:
    QHash<int, TCustomTaskClass> FTasks;
    QHash<QString, TCombineFunction> FCombine;
};

// The main manager (mail and report tasks) and the one of contact tasks.
TConverterManager& ConverterManager();
TConverterManager& ContactConverterManager();

// One intermediate file of a combined output with the source it came from.
struct TCombineFile {
    QString FileName;
    std::unique_ptr<TCombineSource> Source;
};

class TCustomTask : public TObject {
public:
    explicit TCustomTask(TCustomProperties* Properties);
    ~TCustomTask() override;
    TCustomTask(const TCustomTask&) = delete;
    TCustomTask& operator=(const TCustomTask&) = delete;

    // A task of Class working for Owner: Owner's options when Properties is
    // null, Owner's controller and progress handler.
    static std::unique_ptr<TCustomTask> CreateChild(const TCustomTaskClass& Class, TCustomTask& Owner,
                                                    TCustomProperties* Properties);

    // Decides about an output that exists already; may change FileName.
    virtual TConvertResult CheckDestination(QString& FileName, bool Delete);
    virtual QString GetSourcePath() const;
    // Extra text for the error report of an unexpected failure.
    virtual QString GetErrorDetails() { return QString(); }
    // The frame around Convert: destination check, folder, combine list, log.
    virtual TConvertResult DoConvert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo);
    // The format task's own work: writes Dest (or several files) from Source.
    virtual TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) = 0;
    virtual void StartCombine(const QString& Dest);
    virtual TConvertResult EndCombine(const QString& Dest);
    // Finishes, at the end of a run, the one file its entries were written
    // into as they went (a store), so that it gets its name whole; raises
    // when it can't. Nothing in the base.
    virtual void EndRun() {}
    virtual void ProcessCombineInstructions(TCombineInstructions* Instructions) {}
    virtual QString GetExceptionSource(const QString& SourceFile) { return SourceFile; }
    // True when the task lists in Destinations every file it writes for an
    // entry, so that an entry that adds none wrote none; otherwise an entry
    // that adds none is taken to have written Destination.
    virtual bool RecordsOutputs() const { return false; }

    // Raises GUI event 1; crCancel without a controller. A message the
    // controller does not answer skips the entry. While an entry is
    // converted, a log of the message names the entry's source.
    TConvertResult ShowMessage(const QString& Msg, TMsgDlgType MsgType);
    // The same for a message about one source (an entry whose item cannot
    // be read): a log of it names the source.
    TConvertResult ShowMessageFor(const QString& Source, const QString& Msg, TMsgDlgType MsgType);
    // Raises GUI event 10 (a task dialog with "Do not stop on this error"):
    // crCancel when Cancel was pressed, else crSkip; crCancel without a controller.
    TConvertResult ShowMessage(const QString& ID, const QString& Msg, TMsgDlgType MsgType);
    void DoProgress(int Percent, bool& Cancel);
    // For the long steps of a run outside its entries (a combined document
    // joined and written, the outputs packed): raises ERunStopped once a
    // stop signal has come or the user has cancelled the run. It reports
    // progress, so that the window's events run meanwhile.
    void CheckStopped();
    void SetFileIndex(int Index);
    static bool IsURL(const QString& Source);
    // Fetches URL into a new temporary file that the task deletes when freed.
    // Raises EInOutError when the fetch fails.
    void DownloadURL(const QString& URL, const QString& DefaultExt, QString& FileName, QString& Headers,
                     int TimeoutMs = 10000);
    // Copies an existing file, or fetches a URL, into Stream (left at 0).
    void LoadSourceToStream(const QString& FileName, QIODevice& Stream);
    // FileName, or the first "name (n).ext" not yet among the destinations.
    QString GetUniDestination(const QString& FileName) const;
    bool IsNeedCombine() const { return FCombineFiles && !FCombineFiles->empty(); }
    // Deletes the intermediate files of a combined output and forgets them.
    void ClearCombineFiles();

    const TConvertProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(const TConvertProgressEvent& Value) { FOnProgress = Value; }
    const ITaskControllerPtr& Controller() const { return FController; }
    void SetController(const ITaskControllerPtr& Value) { FController = Value; }
    int ProgressStep() const { return FProgressStep; }
    void SetProgressStep(int Value) { FProgressStep = Value; }
    int ProgressSteps() const { return FProgressSteps; }
    void SetProgressSteps(int Value) { FProgressSteps = Value > 0 ? Value : 1; }
    QStringList& Destinations() { return FDestinations; }
    const QString& Destination() const { return FDestination; }
    void SetDestination(const QString& Value) { FDestination = Value; }
    TCustomConverter* Converter() const { return FConverter; }
    TCustomProperties* Properties() const { return FProperties; }
    bool IsCanceled() const { return FCancel; }
    int FileIndex() const { return FFileIndex; }
    // The intermediate files of a combined output; null when not combining.
    std::vector<TCombineFile>* CombineFiles() { return FCombineFiles.get(); }
    // Why EndCombine skipped the combined document, where the task told
    // it (the XML log gives it as its entries' reason); empty otherwise.
    const QString& CombineSkipReason() const { return FCombineSkipReason; }

protected:
    QStringList FDownloads;
    TConvertProgressEvent FOnProgress;
    ITaskControllerPtr FController;
    int FProgressStep = 1;
    QStringList FDestinations;
    QString FDestination;
    TCustomConverter* FConverter = nullptr;
    TCustomProperties* FProperties;
    bool FCancel = false;
    int FFileIndex = 0;
    int FProgressSteps = 1;
    std::unique_ptr<std::vector<TCombineFile>> FCombineFiles;
    QString FCombineSkipReason;

private:
    friend class TCustomConverter;
    // Set by the converter while it converts an entry.
    bool FInEntry = false;
};

// Whether the project has command keys (a command-line job); installed by
// the project data module.
using TCommandKeysCheck = bool (*)();
void SetCommandKeysCheck(TCommandKeysCheck Check);

class TCustomConverter : public TObject {
public:
    explicit TCustomConverter(TCustomProperties* Properties);
    ~TCustomConverter() override;
    TCustomConverter(const TCustomConverter&) = delete;
    TCustomConverter& operator=(const TCustomConverter&) = delete;

    virtual QString GetDestination(int Index) { return BuildDestination(Index, false); }
    // The destination of entry Index; ForceList makes a one-entry list follow
    // the rules of a many-entry list.
    QString BuildDestination(int Index, bool ForceList);
    virtual TConvertResult ConvertFile(TCustomTask& Task, int Index);
    virtual TCustomTaskClass GetTaskClass();
    // Prepares a new task; nothing in the base.
    virtual void InitTask(TCustomTask& Task) {}
    virtual void DoComplete(const QString& FileName);
    // Called when LimitCount stops a run; nothing in the base.
    virtual void LimitReached() {}
    // The first free "name (000).ext", "name (001).ext", ...
    QString AutoRenameDestination(const QString& FileName) const;
    // Runs the job; true when it converted something and ended with crOK.
    virtual bool Execute();

    TProgressProperties& Progress() { return FProgress; }
    const ITaskControllerPtr& Controller() const { return FController; }
    void SetController(const ITaskControllerPtr& Value) { FController = Value; }
    int ConvertedCount() const { return FConvertedCount; }
    // Called on the run's thread before each entry, and while an entry
    // reports its own progress, with the entry's index and the entry count;
    // a Cancel set there stops the run as a cancel of the entry would.
    const TConverterProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(const TConverterProgressEvent& Value) { FOnProgress = Value; }
    const TConverterCompleteEvent& OnComplete() const { return FOnComplete; }
    void SetOnComplete(const TConverterCompleteEvent& Value) { FOnComplete = Value; }
    TCustomProperties* Properties() const { return FProperties; }
    // What the task told about the last unexpected failure, for the error report.
    const QString& LastErrorDetails() const { return FLastErrorDetails; }
    const QString& LastExceptionSource() const { return FLastExceptionSource; }
    // The error that stopped the last run before its end (an output that
    // could not be written); empty when none did.
    const QString& StoppedBy() const { return FStoppedBy; }
    // Whether the last run was cancelled (by the user or a task) before its end.
    bool Cancelled() const { return FCancelled; }
    // When a stop signal (Ctrl+C, SIGTERM) cancelled the last run: logs the
    // run's error that says so and answers it ("The run was cancelled by
    // SIGINT"); empty otherwise.
    QString LogStopSignal();

protected:
    // Answers whether the run stops quietly (input-output errors) or the
    // error is raised again. The log names Source and Destination (the
    // task's destination when empty).
    virtual bool HandleConvertException(const Exception& E, const QString& Source, TCustomTask& Task,
                                        const QString& Destination = QString());
    // Packs the outputs into a ZIP archive, which has an entry of its own in
    // the XML log: the outputs are removed (listed in Packed) and the log
    // names the archive for them. False (outputs kept, the entry telling
    // the error) when the archive could not be written.
    bool PackDestinationFiles(TCustomTask& Task, QStringList* Packed = nullptr);
    // The pack's entry in the XML log, named by its archive.
    void LogPack(const QString& Zip, TLogConvertResult Result, const QString& Reason);

    TProgressProperties FProgress;
    ITaskControllerPtr FController;
    int FConvertedCount = 0;
    TConverterProgressEvent FOnProgress;
    TConverterCompleteEvent FOnComplete;
    TCustomProperties* FProperties;

private:
    QString KeepFolderName(int Index) const;
    // Records in the XML log that the error Error ended the run at entry
    // Index: that entry skipped for it, the entries after it not converted.
    void LogNotConverted(int Index, const QString& Error);
    // The run was cancelled at entry Index: the text log says so of that
    // entry, the XML log lists it and the entries after it as cancelled.
    void LogCancelled(int Index);
    // Why the one file of a run that writes one can't be made (the system's
    // reason), empty when it can or the run writes several.
    QString SingleOutputError() const;
    // The entry of Task wrote, or tried to write, over a file the run reads
    // and was refused: it fails with Error (or "to itself" when the writer
    // said nothing) and the run goes on; crCancel when the user stops it.
    TConvertResult RefusedOutput(TCustomTask& Task, const QString& Error);
    // The folder the run writes into; empty without a destination.
    QString RunFolder() const;
    // The end of a combined run: the combined document is written unless
    // the run was cancelled or stopped (R, Failed); when it is not, no log
    // tells its entries as written into it.
    void EndCombinedRun(TCustomTask& Task, TConvertResult& R, bool& Failed, const QStringList& Originals);
    // Finishes the one file the entries went into as they went (EndRun);
    // when it can't be, the run fails and the entries of Written are told
    // as not written.
    void EndRunOutput(TCustomTask& Task, TConvertResult& R, bool& Failed, const QStringList& Written);
    // The run's one output (a combined document, a store) was not written
    // after all: no log names it, and each entry of Sources that was told
    // as written into it is told with Reason, in both logs (Result in the
    // XML log); Sources empty for the entries of a combined document.
    void RevokeSingleOutput(const QStringList& Sources, TLogConvertResult Result, const QString& Reason);
    // Removes the files entry's task listed after its first Listed ones:
    // what an entry that failed had written goes with it.
    static void RemoveFailedOutputs(TCustomTask& Task, qsizetype Listed);

    QString FLastErrorDetails;
    QString FLastExceptionSource;
    QString FStoppedBy;
    // The files a combined run wrote, as its group in the XML log names
    // them: what its entries wrote beside the document, then the document
    // and its pages; what its pack takes.
    QStringList FCombinedOutputs;
    bool FCancelled = false;
};

// The product's converter; adds nothing.
class TWendloreConverter : public TCustomConverter {
public:
    using TCustomConverter::TCustomConverter;
};

// Gives sources' file times to their outputs; silent when it can't.
void CopyFileTimes(const QString& Source, const QString& Dest);
// Moves the files to the user's trash (deletes them where there is none);
// failures are not reported.
void DeleteOriginalFiles(const QStringList& Files);
