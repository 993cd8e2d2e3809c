#include "Converter/Core/ConvMan.h"

#include <QLoggingCategory>

#include "Common/FileList.h"
#include "Common/MadeFolders.h"
#include "Common/OutputSet.h"
#include "Common/StopSignals.h"
#include "Common/TxmlNode.h"
#include "Common/XMLLog.h"
#include "Common/xFileUtil.h"
#include "Common/xToken.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/cmZipPack.h"
#include "Platform/HtmlLayout/LayoutProcess.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <optional>

// ---- Progress properties ----------------------------------------------------

void TProgressProperties::Load(const QString& ConvertType, const TxmlNode* Converters)
{
    if (!Converters) return;
    auto Read = [this](const TxmlNode* N) {
        if (N->ValueExists(QStringLiteral("progressname"))) Name = N->GetValues(QStringLiteral("progressname"));
        if (N->ValueExists(QStringLiteral("progress"))) Caption = Translate(N->GetValues(QStringLiteral("progress")));
        if (N->ValueExists(QStringLiteral("progresstype")))
            Style = N->GetValues(QStringLiteral("progresstype")).compare(QLatin1String("single"), Qt::CaseInsensitive) == 0
                        ? psSingle
                        : psDouble;
    };
    Read(Converters);
    for (const TxmlNode* Child : *Converters) {
        if (Child->Name().compare(QLatin1String("convert"), Qt::CaseInsensitive) != 0) continue;
        if (Child->GetValues(QStringLiteral("value")) == ConvertType) {
            Read(Child);
            break;
        }
    }
}

Q_LOGGING_CATEGORY(lcStartup, "wendlore.startup", QtWarningMsg)

// ---- Converter manager --------------------------------------------------------

void TConverterManager::SetTask(int Index, const TCustomTaskClass& Value)
{
    // A trace of the start-up, shown only when the category is switched on.
    qCDebug(lcStartup).noquote() << "task" << Index << Value.ClassName;
    if (FTasks.contains(Index)) throw EListError(QStringLiteral("Duplicates not allowed (%1)").arg(Index));
    FTasks.insert(Index, Value);
}

void TConverterManager::RegisterTask(const TByteSet& IndexSet, int Origin, const TCustomTaskClass& TaskClass)
{
    for (size_t i = 0; i < IndexSet.size(); ++i)
        if (IndexSet.test(i)) SetTask(Origin + int(i), TaskClass);
}

void TConverterManager::RegisterCombine(const QString& ConvertType, const TCombineFunction& Combine)
{
    if (FCombine.contains(ConvertType)) throw EListError(QStringLiteral("Duplicates not allowed (%1)").arg(ConvertType));
    FCombine.insert(ConvertType, Combine);
}

TCustomTaskClass TConverterManager::GetTask(int Index) const
{
    return FTasks.value(Index);
}

TCombineFunction TConverterManager::GetCombine(const QString& ConvertType) const
{
    return FCombine.value(ConvertType);
}

void TConverterManager::Clear()
{
    FTasks.clear();
}

TConverterManager& ConverterManager()
{
    static TConverterManager M;
    return M;
}

TConverterManager& ContactConverterManager()
{
    static TConverterManager M;
    return M;
}

// ---- Task ------------------------------------------------------------------

TCustomTask::TCustomTask(TCustomProperties* Properties)
    : FProperties(Properties)
{
    if (Properties->CombineFiles() && !Properties->PropertyOptions().Contains(potControlCombine))
        FCombineFiles = std::make_unique<std::vector<TCombineFile>>();
}

TCustomTask::~TCustomTask()
{
    for (const QString& F : std::as_const(FDownloads)) QFile::remove(F);
    ClearCombineFiles();
}

std::unique_ptr<TCustomTask> TCustomTask::CreateChild(const TCustomTaskClass& Class, TCustomTask& Owner,
                                                      TCustomProperties* Properties)
{
    auto T = Class.Create(Properties ? Properties : Owner.FProperties);
    T->FController = Owner.FController;
    T->FOnProgress = Owner.FOnProgress;
    return T;
}

TConvertResult TCustomTask::CheckDestination(QString& FileName, bool Delete)
{
    TCustomProperties& P = *FProperties;
    if (!QFileInfo(FileName).isFile()) return crOK;
    if (P.CombineFiles() && FFileIndex > 0 && !P.PropertyOptions().Contains(potControlCombine)) return crOK;
    // A file the run reads (its archive, by any name or link) is no output
    // to replace: the entry fails, and the run goes on. A new name leaves it be.
    if (P.CheckFileMode() != cfmRename && IsRunSource(FileName)) {
        if (P.PropertyOptions().Contains(potAutoRenameIfExists) && FConverter) {
            FileName = FConverter->AutoRenameDestination(FileName);
            return crOK;
        }
        const TConvertResult R = ShowMessage(FileName + QLatin1Char('\r') + Translate(QStringLiteral("Can not convert file to itself")), mtError);
        return R == crOK ? crSkip : R;
    }
    const QString Ext = ExtractFileExt(FileName);
    TConvertResult R = crOK;
    switch (P.CheckFileMode()) {
    case cfmAsk:
        if (FController) FController->AskOverwrite(this, FileName, R);
        break;
    case cfmSkip: R = crSkip; break;
    case cfmCancel: R = crCancel; break;
    case cfmOverwrite: R = crOK; break;
    case cfmRename:
        // A new free name; the existing output is kept.
        if (FConverter) FileName = FConverter->AutoRenameDestination(FileName);
        else R = crSkip;
        break;
    }
    FileName = ChangeFileExt(FileName, Ext);
    if (R == crOK && Delete && QFileInfo(FileName).isFile()) {
        if (P.List().IndexOF(FileName) < 0) {
            QFile F(FileName);
            if (!F.remove()) throw EInOutError(F.errorString());
        } else if (P.PropertyOptions().Contains(potAutoRenameIfExists) && FConverter) {
            FileName = FConverter->AutoRenameDestination(FileName);
        } else {
            R = ShowMessage(FileName + QLatin1Char('\r') + Translate(QStringLiteral("Can not convert file to itself")), mtError);
            if (R == crOK) R = crSkip;
        }
    }
    return R;
}

QString TCustomTask::GetSourcePath() const
{
    const TFileList& L = FProperties->List();
    return FFileIndex < L.Count() ? L.GetPath(FFileIndex) : QString();
}

TConvertResult TCustomTask::DoConvert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    QElapsedTimer Timer;
    Timer.start();
    FDestination = Dest;
    TConvertResult R = CheckDestination(FDestination, true);
    if (R != crOK) return R;
    MakeFolder(ExtractPathEx(FDestination));
    if (FCombineFiles) FCombineFiles->push_back({FDestination, std::make_unique<TCombineSource>(Source)});
    R = Convert(Source, FDestination, CustomInfo);
    FProperties->AddLog(liDebug, QString(),
                        QStringLiteral("end DoConvert ") + Dest + QLatin1Char(' ') + QString::number(Timer.elapsed()));
    return R;
}

void TCustomTask::StartCombine(const QString& Dest)
{
    FDestination = Dest;
    // The group names its outputs once they are written (the converter
    // records them when the combine has ended, and closes the group).
    if (TXMLLog* X = FProperties->XMLLog()) X->StartCombine();
}

TConvertResult TCustomTask::EndCombine(const QString& Dest)
{
    if (TCombineFunction F = ConverterManager().GetCombine(FProperties->GetConvertTypeCmd())) return F(*this, Dest);
    return crOK;
}

TConvertResult TCustomTask::ShowMessage(const QString& Msg, TMsgDlgType MsgType)
{
    return ShowMessageFor(FInEntry ? GetSourcePath() : QString(), Msg, MsgType);
}

TConvertResult TCustomTask::ShowMessageFor(const QString& Source, const QString& Msg, TMsgDlgType MsgType)
{
    if (!FController) return crCancel;
    TGUIMessageData Data{TOutputSet::Shown(Msg), MsgType, Source};
    // An error message that the controller only logs skips the entry.
    TConvertResult R = crSkip;
    FController->CustomEvent(this, guiMessage, &Data, R);
    return R;
}

TConvertResult TCustomTask::ShowMessage(const QString& ID, const QString& Msg, TMsgDlgType MsgType)
{
    if (!FController) return crCancel;
    TTaskDialogConfig Config;
    Config.Flags = tdfAllowDialogCancellation;
    Config.CommonButtons = 9; // OK and Cancel
    Config.Content = Msg;
    Config.VerificationText = Translate(QStringLiteral("Do not stop on this error"));
    Config.DefaultButton = tdbOK;
    TGUITaskDialogData Data;
    Data.ID = ID.toUtf8();
    Data.Config = &Config;
    Data.MessageType = MsgType;
    TConvertResult R = crOK;
    FController->CustomEvent(this, guiTaskDialog, &Data, R);
    return Data.Button == tdbCancel ? crCancel : crSkip;
}

void TCustomTask::DoProgress(int Percent, bool& Cancel)
{
    if (FOnProgress) FOnProgress(this, (FProgressStep * 100 + Percent - 100) / FProgressSteps, Cancel);
    else Cancel = FCancel;
    FCancel = FCancel || Cancel;
}

void TCustomTask::CheckStopped()
{
    CheckStopSignal();
    bool Cancel = false;
    DoProgress(100, Cancel);
    if (FCancel) throw ERunStopped(QStringLiteral("The run was cancelled"));
}

void TCustomTask::SetFileIndex(int Index)
{
    FFileIndex = Index;
    const TPropInfo* TitleProp = FProperties->PropTable().Find(QStringLiteral("Title"));
    TPersistent* Title = TitleProp ? GetObjectProp(*FProperties, *TitleProp) : nullptr;
    if (!Title) return;
    const TPropInfo* NumProp = Title->PropTable().Find(QStringLiteral("Numeration"));
    TPersistent* Numeration = NumProp ? GetObjectProp(*Title, *NumProp) : nullptr;
    if (!Numeration) return;
    const TPropInfo* Idx = Numeration->PropTable().Find(QStringLiteral("FileIndex"));
    if (Idx && !Idx->IsReadOnly() && (Idx->Kind == TPropKind::Integer || Idx->Kind == TPropKind::Int64))
        SetPropValue(*Numeration, *Idx, Index);
}

bool TCustomTask::IsURL(const QString& Source)
{
    return Source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || Source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

namespace {

struct THttpResult {
    QByteArray Body;
    QList<QNetworkReply::RawHeaderPair> Headers;
};

// A synchronous GET; raises EInOutError when it fails or the connection
// does not come up within TimeoutMs.
THttpResult HttpGet(const QString& URL, int TimeoutMs)
{
    QNetworkAccessManager Manager;
    QNetworkRequest Request{QUrl(URL)};
    Request.setTransferTimeout(TimeoutMs);
    std::unique_ptr<QNetworkReply> Reply(Manager.get(Request));
    QEventLoop Loop;
    QObject::connect(Reply.get(), &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    if (!Reply->isFinished()) Loop.exec();
    if (Reply->error() != QNetworkReply::NoError) throw EInOutError(Reply->errorString() + QLatin1Char(' ') + URL);
    return {Reply->readAll(), Reply->rawHeaderPairs()};
}

// The extension of a download: from the name in "Content-Disposition", kept
// to letters and digits so that it can't change the folder, else DefaultExt.
QString DownloadExt(const QList<QNetworkReply::RawHeaderPair>& Headers, const QString& DefaultExt)
{
    for (const auto& H : Headers) {
        if (H.first.compare("Content-Disposition", Qt::CaseInsensitive) != 0) continue;
        const QString V = QString::fromUtf8(H.second);
        const qsizetype Dot = V.lastIndexOf(QLatin1Char('.'));
        if (Dot < 0) break;
        QString Ext = QStringLiteral(".");
        for (qsizetype i = Dot + 1; i < V.size() && V[i].isLetterOrNumber() && V[i].unicode() < 128; ++i) Ext += V[i];
        if (Ext.size() > 1) return Ext;
        break;
    }
    return DefaultExt.startsWith(QLatin1Char('.')) ? DefaultExt : QLatin1Char('.') + DefaultExt;
}

} // namespace

void TCustomTask::DownloadURL(const QString& URL, const QString& DefaultExt, QString& FileName, QString& Headers,
                              int TimeoutMs)
{
    const THttpResult R = HttpGet(URL, TimeoutMs);
    FileName = GetUniqueFileName(GetTempFolder() + QStringLiteral("tmp") + DownloadExt(R.Headers, DefaultExt));
    if (const QString Error = WriteWholeFile(FileName, R.Body); !Error.isEmpty()) throw EFCreateError(Error);
    FDownloads << FileName;
    QStringList Lines;
    for (const auto& H : R.Headers) Lines << QString::fromUtf8(H.first + ": " + H.second);
    Headers = Lines.join(QStringLiteral("\r\n"));
}

void TCustomTask::LoadSourceToStream(const QString& FileName, QIODevice& Stream)
{
    if (QFileInfo(FileName).isFile()) {
        QFile F(FileName);
        if (!F.open(QIODevice::ReadOnly)) throw EFOpenError(F.errorString() + QLatin1Char(' ') + FileName);
        while (!F.atEnd()) Stream.write(F.read(64 * 1024));
        Stream.seek(0);
        return;
    }
    if (!IsURL(FileName)) return; // a local path that does not exist
    const THttpResult R = HttpGet(FileName, 2000);
    Stream.write(R.Body);
    Stream.seek(0);
}

QString TCustomTask::GetUniDestination(const QString& FileName) const
{
    if (!FDestinations.contains(FileName)) return FileName;
    const QString Ext = ExtractFileExt(FileName);
    const QString Stem = FileName.left(FileName.size() - Ext.size());
    for (int n = 1;; ++n) {
        const QString S = Stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + Ext;
        if (!FDestinations.contains(S)) return S;
    }
}

void TCustomTask::ClearCombineFiles()
{
    if (!FCombineFiles) return;
    for (const TCombineFile& F : *FCombineFiles) QFile::remove(F.FileName);
    FCombineFiles.reset();
}

// ---- Converter ---------------------------------------------------------------

namespace {
std::atomic<TCommandKeysCheck> GCommandKeysCheck{nullptr};

// What an error says, the files it names by the names they get (a file
// written in a set of outputs).
QString Told(const Exception& E)
{
    return TOutputSet::Shown(E.Message());
}

// Whether FileName is a part of a combined run's document that Task listed
// from part Since on, or a file named after one (the pages of an EMF part):
// files on the way to the document, no outputs.
bool IsCombinePart(TCustomTask& Task, size_t Since, const QString& FileName)
{
    const std::vector<TCombineFile>* Parts = Task.CombineFiles();
    if (!Task.Properties()->CombineFiles() || !Parts) return false;
    for (size_t i = Since; i < Parts->size(); ++i) {
        const QString& Part = (*Parts)[i].FileName;
        if (FileName == Part || FileName.startsWith(ExtractFileBaseName(Part, true) + QLatin1Char('.'))) return true;
    }
    return false;
}

// An error about Where, logged once: the task's controller logs what it
// shows; without one it is only logged.
void LogError(TCustomTask& Task, const QString& Where, const QString& Why)
{
    if (Task.Controller()) Task.ShowMessageFor(Where, Why, mtError);
    else Task.Properties()->AddLog(liError, Where, Why);
}

// What tells whether a step wrote a file: it is there, and not as it was.
struct TFileStamp {
    explicit TFileStamp(const QString& FileName)
    {
        const QFileInfo Info(FileName);
        Exists = Info.isFile();
        if (Exists) {
            Size = Info.size();
            Modified = Info.lastModified();
        }
    }
    bool WrittenSince(const TFileStamp& Before) const
    {
        return Exists && (!Before.Exists || Size != Before.Size || Modified != Before.Modified);
    }
    bool Exists = false;
    qint64 Size = 0;
    QDateTime Modified;
};

// The files a combine that has ended wrote: the combined document when it
// was written under its name (EMF pages, vCards are files of names of their
// own), then the files the task listed from Listed on.
QStringList CombinedOutputs(TCustomTask& Task, qsizetype Listed, const TFileStamp& Before)
{
    const QString& Dest = Task.Properties()->Destination();
    QStringList Files;
    if (TFileStamp(Dest).WrittenSince(Before)) Files << Dest;
    for (const QString& F : Task.Destinations().mid(Listed))
        if (!Files.contains(F)) Files << F;
    return Files;
}

TLogConvertResult ToLogResult(TConvertResult R)
{
    switch (R) {
    case crOK: return lcrOK;
    case crCancel: return lcrCancel;
    case crSkip: return lcrSkip;
    default: return lcrRetry;
    }
}

// Records in the XML log that the run ended at entry Index: that entry with
// Result and Reason (its record made when the end came before it), every
// entry after it (up to LimitCount) cancelled for Rest.
void LogRunEnd(TXMLLog& X, const TCustomProperties& P, int Index, TLogConvertResult Result, const QString& Reason,
               const QString& Rest)
{
    const TFileList& L = P.List();
    const QString Failed = L.GetPath(Index);
    TxmlNode* Current = X.GetCurrentSource();
    if (!Current || Current->GetValues(QStringLiteral("path")) != TXMLLog::HeldValue(Failed))
        X.AddSource(Failed, ExtractFileExtNoDot(Failed), Result);
    X.SetConvertResult(Result, Reason);
    const int End = P.LimitCount() > 0 ? std::min(L.Count(), P.LimitCount()) : L.Count();
    for (int i = Index + 1; i < End; ++i) {
        X.AddSource(L.GetPath(i), ExtractFileExtNoDot(L.GetPath(i)), lcrCancel);
        X.SetConvertResult(lcrCancel, Rest);
    }
}
} // namespace

void SetCommandKeysCheck(TCommandKeysCheck Check)
{
    GCommandKeysCheck = Check;
}

TCustomConverter::TCustomConverter(TCustomProperties* Properties)
    : FProperties(Properties)
{
}

TCustomConverter::~TCustomConverter() = default;

TCustomTaskClass TCustomConverter::GetTaskClass()
{
    int Index = FProperties->ConvertTypeOrigin();
    if (const TPropInfo* P = FProperties->PropTable().Find(QStringLiteral("ConvertType")))
        Index += GetPropValue(*FProperties, *P).toInt();
    return ConverterManager().GetTask(Index);
}

void TCustomConverter::DoComplete(const QString& FileName)
{
    if (FOnComplete) FOnComplete(this, FileName);
}

QString TCustomConverter::AutoRenameDestination(const QString& FileName) const
{
    const QString Ext = ExtractFileExt(FileName);
    return GetUniqueNameByPattern(FileName.left(FileName.size() - Ext.size()) + QStringLiteral(" (??" "?)") + Ext);
}

QString TCustomConverter::KeepFolderName(int Index) const
{
    const TFileList& L = FProperties->List();
    const QString Full = L.GetPath(Index);
    const int Level = FProperties->KeepFolderLevel();
    if (Level <= 0) return Full.mid(L.BasePath().size());
    const QString Folder = ExtractPathEx(Full);
    int Seen = 0;
    qsizetype Cut = Folder.size();
    for (qsizetype i = 0; i < Folder.size(); ++i) {
        if (Folder[i] == QLatin1Char('/') || Folder[i] == QLatin1Char('\\')) {
            if (++Seen == Level) {
                Cut = i + 1;
                break;
            }
        }
    }
    QString Kept = Folder.left(Cut);
    // The root (the first delimiter) is not part of the kept structure.
    while (Kept.startsWith(QLatin1Char('/')) || Kept.startsWith(QLatin1Char('\\'))) Kept.remove(0, 1);
    return Kept + ExtractNameEx(Full);
}

QString TCustomConverter::BuildDestination(int Index, bool ForceList)
{
    TCustomProperties& P = *FProperties;
    const TFileList& L = P.List();
    const QString Ext = P.DefaultExt;
    const QString DotExt = QLatin1Char('.') + Ext;
    QString R;
    if (P.CombineFiles()) {
        if (P.PropertyOptions().Contains(potControlCombine)) R = P.Destination();
        else R = GetUniqueFileName(GetTempFolder() + QStringLiteral("combine") + QString::number(Index) + DotExt);
    } else if (L.Count() == 1 && !ForceList) {
        const QString Src = L.GetPath(Index);
        bool Check = true;
        if (P.Destination().isEmpty()) R = ChangeFileExt(Src, DotExt);
        else if (IsFolderLike(P.Destination())) {
            // An entry outside any base path keeps its name only.
            const QString Files = L.GetFile(Index);
            R = IncludeTrailingDelimiter(P.Destination())
                + ChangeFileExt(QDir::isAbsolutePath(Files) ? ExtractNameEx(Files) : Files, DotExt);
        }
        else {
            R = P.Destination();
            Check = false;
        }
        if (Check && QFileInfo(R).isDir()) R = GetUniqueNameByPattern(ChangeFileExt(R, QString()) + QStringLiteral("?") + DotExt);
    } else {
        if (Index >= L.Count()) return P.Destination();
        QString Folder = P.Destination();
        // A destination whose name holds '*' ("out/*.pdf") is a folder and
        // a name pattern for every entry.
        QString Pattern;
        if (ExtractNameEx(Folder).contains(QLatin1Char('*'))) {
            Pattern = ExtractNameEx(Folder);
            Folder = ExtractPathEx(Folder);
        }
        if (Folder.isEmpty()) Folder = ExtractPathEx(L.GetPath(Index));
        const QString Files = L.GetFile(Index);
        QString Name;
        if (P.KeepFolderStructure()) {
            // An entry outside the list's common base keeps its name only.
            if (QDir::isAbsolutePath(Files) || Files.startsWith(QLatin1String("\\\\"))) Name = ExtractNameEx(Files);
            else Name = KeepFolderName(Index);
        } else {
            Name = ExtractNameEx(Files);
        }
        const QString Path = L.GetPath(Index);
        if (Path.startsWith(QLatin1String("http://")) || Path.startsWith(QLatin1String("https://"))) {
            Name.replace(QLatin1Char('?'), QLatin1Char('_'));
            if (Files.contains(QLatin1Char('>')))
                R = IncludeTrailingDelimiter(Folder) + ExtractWord(Name, 2, CharSet{u'>'}).trimmed() + DotExt;
            else R = IncludeTrailingDelimiter(Folder) + Name + DotExt;
        } else {
            R = IncludeTrailingDelimiter(Folder) + ChangeFileExt(Name, DotExt);
        }
        if (!Pattern.isEmpty()) R = ExtractPathEx(R) + Pattern;
    }
    if (R.contains(QLatin1Char('*')) && Index < L.Count())
        R.replace(QLatin1String("*."), ExtractFileNameNoExt(L.GetFile(Index)) + QLatin1Char('.'));
    return R;
}

QString TCustomConverter::RunFolder() const
{
    const TCustomProperties& P = *FProperties;
    const QString& D = P.Destination();
    if (D.isEmpty()) return QString();
    // A file (one output, or one entry) lies in a folder; several outputs go
    // into the folder given, or the folder of a name pattern ("out/*.pdf").
    if (P.WritesSingleFile() || P.List().Count() == 1) return DestinationFolder(D);
    return ExtractNameEx(D).contains(QLatin1Char('*')) ? ExtractPathEx(D) : D;
}

TConvertResult TCustomConverter::ConvertFile(TCustomTask& Task, int Index)
{
    TCustomProperties& P = *FProperties;
    TFileList& L = P.List();
    QString Dest = GetDestination(Index);
    QString Src = L.GetPath(Index);
    if (IsFileExt(Src, QStringLiteral("lnk"))) {
        const QString Target = ResolveShortcut(Src);
        if (!Target.isEmpty()) Src = Target;
    }
    // Paths are compared exactly: the file systems here tell letter case apart.
    if (!P.PropertyOptions().Contains(potCanConvertToItself) && Dest == Src) {
        if (P.PropertyOptions().Contains(potAutoRenameIfExists)) Dest = AutoRenameDestination(Dest);
        else
            return Task.ShowMessage(Src + QStringLiteral("\r\n") + Translate(QStringLiteral("Can not convert file to itself")),
                                    mtError);
    }
    const int N = Task.Destinations().size();
    Task.SetProgressStep(1);
    Task.SetFileIndex(Index);
    P.LogMacro().Add(QStringLiteral("convert date"), QDateTime::currentDateTime());
    P.LogMacro().Add(QStringLiteral("file index"), Index + 1);
    P.LogMacro().Add(QStringLiteral("source"), Src);
    P.LogMacro().Add(QStringLiteral("destination"), Dest);
    TXMLLog* X = P.XMLLog();
    if (X) X->AddSource(Src, ExtractFileExtNoDot(Src), lcrOK);
    const size_t Parts = Task.CombineFiles() ? Task.CombineFiles()->size() : 0;
    const int Problems = X ? X->ProblemCount() : 0;
    Task.FInEntry = true;
    const auto EntryDone = qScopeGuard([&Task] { Task.FInEntry = false; });
    const TConvertResult R = Task.DoConvert(AddLongPathPrefix(Src), AddLongPathPrefix(Dest), L.GetCustomInfo(Index));
    // The outcome is recorded whoever recorded the outputs, so that the XML
    // log says what the text log says: a converted entry it warned of (an
    // attachment that could not be read) is a warning, and an entry skipped
    // after an error has that error as its reason.
    if (X) {
        const bool Told = X->ProblemCount() != Problems;
        const bool Warned = R == crOK && Told;
        X->SetConvertResult(Warned ? lcrWarning : ToLogResult(R), Told ? X->LastProblem() : QString());
    }
    QStringList& Listed = Task.Destinations();
    // A task that lists nothing has written its destination, when it converted.
    if (Listed.size() == N && !Task.RecordsOutputs() && R == crOK) Listed << Task.Destination();
    // The entry's record names what the entry wrote and nothing else, its
    // own document first; the list keeps each file once (every entry of a
    // PST run writes the store).
    QStringList Written = Listed.mid(N);
    Listed.resize(N);
    if (const qsizetype Own = Written.indexOf(Task.Destination()); Own > 0) Written.move(Own, 0);
    for (const QString& F : Written) {
        // In a combined run the entry's part of the document is no output;
        // what it wrote beside the document (pictures, cards) is one of the group.
        if (!IsCombinePart(Task, Parts, F)) {
            if (X) X->AddDestination(F);
            if (P.CombineFiles() && P.PackAfterConvert()) FCombinedOutputs << F;
        }
        if (!Listed.contains(F)) Listed << F;
    }
    return R;
}

QString TCustomConverter::SingleOutputError() const
{
    const TCustomProperties& P = *FProperties;
    if (!P.WritesSingleFile() || !P.PropertyOptions().Contains(potFileDestination) || P.Destination().isEmpty()
        || P.List().Count() == 0)
        return {};
    // A file without a name in the target's folder, gone when dropped.
    TOutputFile Probe(P.Destination());
    if (Probe.Open(false, true)) return {};
    return QStringLiteral("Cannot create file \"%1\". %2").arg(P.Destination(), Probe.errorString());
}

TConvertResult TCustomConverter::RefusedOutput(TCustomTask& Task, const QString& Error)
{
    const QString Source = Task.GetSourcePath();
    const QString Msg =
        Error.isEmpty() ? Source + QStringLiteral("\r\n") + Translate(QStringLiteral("Can not convert file to itself")) : Error;
    if (TXMLLog* X = FProperties->XMLLog()) X->SetConvertResult(lcrSkip, Msg);
    const TConvertResult R = Task.ShowMessage(Msg, mtError);
    return R == crCancel ? crCancel : crSkip;
}

void TCustomConverter::LogNotConverted(int Index, const QString& Error)
{
    if (TXMLLog* X = FProperties->XMLLog())
        LogRunEnd(*X, *FProperties, Index, lcrSkip, Error, QStringLiteral("not converted: an error ended the run"));
}

void TCustomConverter::LogCancelled(int Index)
{
    FProperties->AddLog(liWarning, FProperties->List().GetPath(Index), Translate(QStringLiteral("operation cancelled")));
    TXMLLog* X = FProperties->XMLLog();
    if (!X) return;
    const QString NotConverted = QStringLiteral("not converted: the run was cancelled");
    // A cancelled run writes no combined document: what was joined so far is not on disk.
    if (FProperties->CombineFiles()) X->CombineNotWritten(lcrCancel, NotConverted);
    LogRunEnd(*X, *FProperties, Index, lcrCancel, QStringLiteral("operation cancelled"), NotConverted);
}

QString TCustomConverter::LogStopSignal()
{
    const int Signal = StopSignal();
    if (Signal == 0 || !FCancelled) return QString();
    const QString Text = Translate(QStringLiteral("The run was cancelled by %1")).arg(StopSignalName(Signal));
    FProperties->AddLog(liError, QString(), Text);
    return Text;
}

bool TCustomConverter::HandleConvertException(const Exception& E, const QString& Source, TCustomTask& Task,
                                              const QString& Destination)
{
    TCustomProperties& P = *FProperties;
    // An entry of a combined run is written into the combined document: the
    // part it is joined from first is a private file of the run.
    const bool Joined = P.CombineFiles() && !P.PropertyOptions().Contains(potControlCombine);
    const QString Dest = !Destination.isEmpty() ? Destination : Joined ? P.Destination() : Task.Destination();
    // A run's end (a store finished) has no source of its own.
    const QString From = Source.isEmpty() ? QString() : QStringLiteral("\r\n\tSource=") + Source;
    if (dynamic_cast<const EInOutError*>(&E)) {
        LogError(Task, From + QStringLiteral("\r\n\r\n\tDestination=") + Dest, E.Message());
        return true;
    }
    FLastErrorDetails.clear();
    FLastExceptionSource.clear();
    try {
        FLastErrorDetails = Task.GetErrorDetails();
        if (!FLastErrorDetails.isEmpty()) FLastExceptionSource = Task.GetExceptionSource(Source);
    } catch (const Exception& E2) {
        P.AddLog(liError, Source, E2.Message());
        FLastErrorDetails.clear();
    }
    try {
        SavePropertiesForErrorReport(&P);
    } catch (const Exception&) {
        // The report is a help; the original error is what the caller must see.
    }
    P.AddLog(liError, From + QStringLiteral("\r\n\tDestination=") + Dest, E.Message());
    return false;
}

bool TCustomConverter::Execute()
{
    FConvertedCount = 0;
    FStoppedBy.clear();
    FCancelled = false;
    RetryHtmlLayoutStart();
    const TCustomTaskClass C = GetTaskClass();
    TCustomProperties& P = *FProperties;
    TFileList& L = P.List();
    if (!C) {
        // Nothing can convert to this type: say so for every entry rather
        // than ending the run without a word.
        for (int i = 0; i < L.Count(); ++i)
            P.AddLog(liError, L.GetPath(i), Translate(QStringLiteral("no conversion task for this output type")));
        return false;
    }
    if (QString Error; !P.SettleSingleOutput(Error)) {
        P.AddLog(liError, P.Destination(), Error);
        return false;
    }
    // The folders the run makes for its outputs: those that end empty (an
    // entry cancelled or failed before it wrote anything, outputs a pack
    // took away) go when the run ends.
    const TMadeFolders Made;
    // The destination folder is there before the first entry, also for what
    // is written beside a combined document rather than into its parts.
    if (P.PropertyOptions().Contains(potFileDestination)) ForceFolder(RunFolder());
    // The one file of a run that writes one (a store, a combined document)
    // must be possible before the run converts anything for it: otherwise
    // the run stops with the reason, as one stopped by an output does.
    if (const QString Error = SingleOutputError(); !Error.isEmpty()) {
        P.AddLog(liError, QString(), Error);
        LogNotConverted(0, Error);
        FStoppedBy = Error;
        return false;
    }
    const TCommandKeysCheck HasKeys = GCommandKeysCheck;
    if (HasKeys && HasKeys())
        P.AddLog(liMessage, QStringLiteral("Properties"), Translate(QStringLiteral("Convert to: ")) + P.GetConvertTypeCmd());

    const bool Combine = P.CombineFiles();
    const bool CollectOriginals = Combine && P.DeleteOriginals();
    QStringList Originals;

    // The entry under way, for the progress the task reports.
    int Current = 0;
    std::unique_ptr<TCustomTask> T = C.Create(&P);
    T->FConverter = this;
    InitTask(*T);
    T->SetController(FController);
    if (FOnProgress && !T->OnProgress())
        T->SetOnProgress([this, &Current, &L](TObject*, int, bool& Cancel) { FOnProgress(this, Current, L.Count(), Cancel); });
    // No output replaces a file the run reads: TOutputFile refuses to, and
    // the entry that tried fails (RefusedOutput).
    std::optional<TRunSources> Sources;
    if (!P.PropertyOptions().Contains(potCanConvertToItself)) Sources.emplace(P.RunSourceFiles());
    // Nor a file the run's logs are written to: the outputs' names pass it
    // by, and TOutputFile refuses it.
    const TRunLogs Logs({P.LogFileName(), P.XMLLogFileName()});
    if (Combine) T->StartCombine(P.Destination());
    // The group of a combined run closes however the run ends.
    auto CloseGroup = qScopeGuard([&P, Combine] {
        if (Combine && P.XMLLog()) P.XMLLog()->EndCombine();
    });

    L.Move(L.IndexOF(GetDestination(0)), 0);

    TConvertResult R = crOK;
    // Set when an error stopped the run: it is then not reported as a success.
    bool Failed = false;
    // The entries told as written into the run's one file as they went (a
    // store): should that file not be finished, they were not.
    QStringList IntoSingleOutput;
    const bool SingleOutput = !Combine && P.WritesSingleFile();
    for (int i = 0; i < L.Count(); ++i) {
        if (P.LimitCount() > 0 && i >= P.LimitCount()) {
            LimitReached();
            break;
        }
        // The files written are listed for packing them at the end; a run
        // that does not pack lets the names go entry by entry, so that a run
        // over a large archive does not hold every path it wrote.
        if (!P.PackAfterConvert()) T->Destinations().clear();
        const QString S = L.GetPath(i);
        Current = i;
        // A cancel that came once the entry before had named its files is
        // taken here: that entry was converted, this one is not begun.
        bool Cancel = T->IsCanceled();
        if (FOnProgress && !Cancel) FOnProgress(this, i, L.Count(), Cancel);
        if (Cancel) {
            R = crCancel;
            LogCancelled(i);
            break;
        }
        const int Refused = RefusedRunSourceWrites();
        const qsizetype Listed = T->Destinations().size();
        try {
            if (P.DoAccessViolation()) throw EAccessViolation(QStringLiteral("Debug AV"));
            R = ConvertFile(*T, i);
            // A writer that was refused may have said nothing, or told the
            // entry's result only.
            if (R != crCancel && RefusedRunSourceWrites() != Refused) R = RefusedOutput(*T, QString());
            // An entry that named its files is converted, whatever came
            // after: the logs name what is on disk.
            if (R == crCancel) {
                LogCancelled(i);
                break;
            }
            if (R != crOK) {
                P.AddLog(liWarning, S, Translate(QStringLiteral("skipped")));
                continue;
            }
            ++FConvertedCount;
            if (!Combine) P.AddLog(liSuccess, S, Translate(QStringLiteral("operation completed successfully")));
            if (SingleOutput) IntoSingleOutput << S;
            const TPropertyOptions O = P.PropertyOptions();
            if (O.Contains(potFiles) && O.Contains(potFileDestination)) {
                if (P.CopyDateStamps() && QFileInfo(T->Destination()).isFile()) CopyFileTimes(S, T->Destination());
                if (P.DeleteOriginals()) {
                    if (CollectOriginals) Originals << S;
                    else DeleteOriginalFiles({S});
                }
            }
            DoComplete(T->Destination());
        } catch (const ERunStopped&) {
            // A stop signal ended what the entry waited for: the entry is
            // dropped as a cancelled one.
            RemoveFailedOutputs(*T, Listed);
            R = crCancel;
            LogCancelled(i);
            break;
        } catch (const Exception& E) {
            if (RefusedRunSourceWrites() != Refused) {
                R = RefusedOutput(*T, Told(E));
                if (R == crCancel) break;
                P.AddLog(liWarning, S, Translate(QStringLiteral("skipped")));
                continue;
            }
            // What the entry wrote before it failed goes with it.
            RemoveFailedOutputs(*T, Listed);
            LogNotConverted(i, Told(E));
            if (!HandleConvertException(E, S, *T)) throw;
            R = crSkip;
            Failed = true;
            FStoppedBy = Told(E);
            break;
        }
    }

    // A run an error stopped writes no document of the part it got through.
    if (Combine) EndCombinedRun(*T, R, Failed, Originals);
    EndRunOutput(*T, R, Failed, IntoSingleOutput);
    // The group is whole: a pack stopped after it has an entry of its own.
    if (Combine && P.XMLLog()) P.XMLLog()->EndCombine();
    CloseGroup.dismiss();

    // A stop is taken where what follows can still be left undone (an
    // entry, the combined document before it is named, the pack): one that
    // comes once the last of it is named finds the run complete, as its
    // logs and its files say.
    QStringList Packed;
    if (R != crCancel && P.PackAfterConvert()) {
        try {
            if (!PackDestinationFiles(*T, &Packed)) Failed = true;
        } catch (const ERunStopped&) {
            // Stopped while packing: the archive is not written (an earlier
            // one stays as it was) and the outputs stay; the run is cancelled.
            R = crCancel;
        }
    }
    // The task's own folders (the hidden ones its outputs were written in)
    // go with it; then the folders the run made and left empty go too: for
    // what the pack took away, for entries that wrote nothing.
    T.reset();
    Made.RemoveEmptied(Packed);
    Made.RemoveEmptiedBelow(RunFolder());

    FCancelled = R == crCancel;
    // Entries of which none was converted are no success; an empty list is
    // a job done, with nothing to say.
    const bool NoneConverted = FConvertedCount == 0 && L.Count() > 0;
    if (NoneConverted && R != crCancel && !Failed)
        P.AddLog(liWarning, QString(), Translate(QStringLiteral("no files were converted")));
    return R == crOK && !Failed && !NoneConverted;
}

void TCustomConverter::EndCombinedRun(TCustomTask& Task, TConvertResult& R, bool& Failed, const QStringList& Originals)
{
    TCustomProperties& P = *FProperties;
    // Why the entries joined so far are in no document, when they are not.
    TLogConvertResult Lost = lcrCancel;
    QString Why = R == crCancel ? Translate(QStringLiteral("operation cancelled"))
                                : QStringLiteral("not converted: an error ended the run");
    if (R != crCancel && !Failed) {
        try {
            // A stop that came while the last entry was converted: the
            // document is not made.
            Task.CheckStopped();
            const qsizetype Listed = Task.Destinations().size();
            const TFileStamp Before(P.Destination());
            R = Task.EndCombine(P.Destination());
            const QStringList Written = CombinedOutputs(Task, Listed, Before);
            switch (R) {
            case crOK:
                Why.clear();
                DoComplete(P.Destination());
                // Each file the combine wrote; one that wrote none of its own
                // (its entries wrote everything) names the destination's folder.
                for (const QString& F : Written.isEmpty() ? QStringList{ExcludeDelimiter(ExtractPathEx(P.Destination()))} : Written)
                    P.AddLog(liSuccess, F, Translate(QStringLiteral("combine complete")));
                break;
            case crCancel:
                Why = Translate(QStringLiteral("combine canceled"));
                P.AddLog(liWarning, P.Destination(), Why);
                break;
            case crSkip:
                Lost = lcrSkip;
                Why = Translate(QStringLiteral("combine skipped"));
                P.AddLog(liWarning, P.Destination(), Why);
                if (!Task.CombineSkipReason().isEmpty()) Why = Task.CombineSkipReason();
                break;
            default: break;
            }
            // A document skipped with part of its entries is there.
            if (R != crOK && QFileInfo::exists(P.Destination())) Why.clear();
            if (Why.isEmpty() && P.PackAfterConvert()) FCombinedOutputs << Written;
            if (TXMLLog* X = P.XMLLog(); X && Why.isEmpty())
                for (const QString& F : Written) X->AddDestination(F);
        } catch (const ERunStopped&) {
            // Stopped while the document was made: it is not written.
            R = crCancel;
            Why = Translate(QStringLiteral("operation cancelled"));
            P.AddLog(liWarning, P.Destination(), Why);
        } catch (const Exception& E) {
            Lost = lcrSkip;
            Why = Told(E);
            // What the combine was writing (the joined parts) is its source,
            // the combined document its destination.
            if (!HandleConvertException(E, Task.Destination(), Task, P.Destination())) throw;
            R = crSkip;
            Failed = true;
            FStoppedBy = Told(E);
        }
        if (R == crOK && !Originals.isEmpty()) DeleteOriginalFiles(Originals);
    }
    // The group names no document, and its entries are in none.
    if (TXMLLog* X = P.XMLLog(); X && !Why.isEmpty()) X->CombineNotWritten(Lost, Why);
    if (!Why.isEmpty()) FCombinedOutputs.clear();
    // A cancelled run that wrote no document converted nothing the user has.
    if (R == crCancel && !Why.isEmpty()) FConvertedCount = 0;
}

void TCustomConverter::EndRunOutput(TCustomTask& Task, TConvertResult& R, bool& Failed, const QStringList& Written)
{
    // Finished now, before the run's outcome is told: a file that can't be
    // leaves the entries written into it unwritten.
    try {
        Task.EndRun();
    } catch (const Exception& E) {
        if (!Failed && !HandleConvertException(E, QString(), Task, FProperties->Destination())) throw;
        RevokeSingleOutput(Written, lcrSkip, Told(E));
        FConvertedCount -= int(Written.size());
        if (R != crCancel) R = crSkip;
        Failed = true;
        if (FStoppedBy.isEmpty()) FStoppedBy = Told(E);
    }
}

void TCustomConverter::RevokeSingleOutput(const QStringList& Sources, TLogConvertResult Result, const QString& Reason)
{
    TCustomProperties& P = *FProperties;
    for (const QString& S : Sources) P.AddLog(liError, S, Reason);
    if (TXMLLog* X = P.XMLLog()) X->RevokeOutput(P.Destination(), Result, Reason);
}

void TCustomConverter::RemoveFailedOutputs(TCustomTask& Task, qsizetype Listed)
{
    QStringList& Files = Task.Destinations();
    for (qsizetype i = Listed; i < Files.size(); ++i)
        if (!Files.first(Listed).contains(Files[i])) QFile::remove(Files[i]);
    Files.resize(Listed);
}

bool TCustomConverter::PackDestinationFiles(TCustomTask& Task, QStringList* Packed)
{
    TCustomProperties& P = *FProperties;
    QStringList Files = Task.Destinations();
    QString Last = Task.Destination();
    // Combined parts are intermediate files: what the combined run wrote is
    // packed (the document, its further pages, the pictures and cards its
    // entries wrote beside it), none of it when it wrote no document.
    if (P.CombineFiles() && !P.PropertyOptions().Contains(potControlCombine)) {
        Last = P.Destination();
        Files.clear();
        for (const QString& F : std::as_const(FCombinedOutputs))
            if (!Files.contains(F) && QFileInfo(F).isFile()) Files << F;
    }
    if (Files.isEmpty() || P.Destination().isEmpty()) return true;
    const QString Base = ExtractPathEx(Last);
    QString Zip = P.PackFileName();
    if (!Zip.isEmpty() && !QDir::isAbsolutePath(Zip)) Zip = Base + Zip;
    if (Zip.isEmpty()) {
        Zip = Last;
        if (IsFolderLike(Zip)) Zip = IncludeTrailingDelimiter(Zip) + QStringLiteral("archive.zip");
        else Zip = ChangeFileExt(Zip, QStringLiteral(".zip"));
    }
    try {
        // Written over, a file the run reads, a log or a file being packed
        // (removed once packed) would be lost.
        if (IsOneOfFiles(Zip, P.RunSourceFiles() + QStringList{P.LogFileName(), P.XMLLogFileName()} + Files))
            throw EInOutError(Translate(QStringLiteral("Can not pack the outputs into a file the run converts or writes")) +
                              QLatin1Char(' ') + Zip);
        WriteZipArchive(Zip, Files, Base, [&Task] { Task.CheckStopped(); });
    } catch (const ERunStopped&) {
        P.AddLog(liWarning, Zip, Translate(QStringLiteral("operation cancelled")));
        LogPack(Zip, lcrCancel, QStringLiteral("operation cancelled"));
        throw;
    } catch (const Exception& E) {
        LogError(Task, Zip, E.Message());
        LogPack(Zip, lcrSkip, E.Message());
        // The disk did not take it: that ends the run, as any output it
        // can't write (the outputs stay).
        if (dynamic_cast<const EOutputWriteError*>(&E) && FStoppedBy.isEmpty()) FStoppedBy = Told(E);
        return false;
    }
    for (const QString& F : std::as_const(Files)) QFile::remove(F);
    if (Packed) *Packed = Files;
    Task.Destinations().clear();
    if (TXMLLog* X = P.XMLLog()) X->MoveOutputs(Files, Zip);
    LogPack(Zip, lcrOK, QString());
    return true;
}

void TCustomConverter::LogPack(const QString& Zip, TLogConvertResult Result, const QString& Reason)
{
    // An entry of its own after the run's entries, as the text log's line:
    // the archive it wrote, or why it wrote none.
    TXMLLog* X = FProperties->XMLLog();
    if (!X) return;
    X->AddSource(Zip, ExtractFileExtNoDot(Zip), Result);
    X->SetConvertResult(Result, Reason);
    if (Result == lcrOK) X->AddDestination(Zip);
}

// ---- Helpers -------------------------------------------------------------------

void CopyFileTimes(const QString& Source, const QString& Dest)
{
    const QFileInfo Info(Source);
    if (!Info.exists()) return;
    QFile F(Dest);
    if (!F.open(QIODevice::ReadWrite)) return;
    F.setFileTime(Info.lastRead(), QFileDevice::FileAccessTime);
    F.setFileTime(Info.lastModified(), QFileDevice::FileModificationTime);
}

void DeleteOriginalFiles(const QStringList& Files)
{
    for (const QString& F : Files) {
        if (!QFileInfo(F).isFile()) continue;
        if (!QFile::moveToTrash(F)) QFile::remove(F);
    }
}
