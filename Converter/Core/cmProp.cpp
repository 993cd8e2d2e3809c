/*
 * Keeps the options of a conversion run: stores them by property name, works out where output
 * goes, and routes messages to the text log, the XML log or a collected error string. Saving and
 * loading walk a cached property list and descend into nested groups, each under its own settings
 * key. Choosing a type can also change the destination, which is why the run settings are compared
 * before and after. Ahead of a run SettleSingleOutput completes the name of a single output file;
 * SettleRunTargets relies on that name when it compares logs, archive and sources.
 */
#include "Converter/Core/cmProp.h"

#include "Common/OutputSet.h"
#include "Common/TxmlNode.h"
#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/cmFormatProp.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmTranslate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>

// ---- Log macros and the property-list cache --------------------------------

void TLogMacro::Add(const QString& Macro, const QVariant& Value)
{
    // Names are case-folded here and in Get, so macros are found whatever their letter case.
    FMacro.insert(Macro.toCaseFolded(), Value);
}

QVariant TLogMacro::Get(const QString& Macro) const
{
    return FMacro.value(Macro.toCaseFolded());
}

void TPropertyHash::Add(const QString& AClassName, std::shared_ptr<const TPropList> PropList)
{
    FHash.insert(AClassName.toCaseFolded(), std::move(PropList));
}

std::shared_ptr<const TPropList> TPropertyHash::Get(const QString& AClassName) const
{
    return FHash.value(AClassName.toCaseFolded());
}

// One cache for the whole process, filled by BuildPersistentPropList and BuildPropList. Its lists
// hold pointers to entries of the property tables, not copies, so they depend on those tables
// staying alive.
TPropertyHash& PropertyHash()
{
    static TPropertyHash H;
    return H;
}

QString& DefaultFolder()
{
    static QString S;
    return S;
}

QString& LastDestinationFolder()
{
    static QString S;
    return S;
}

// ---- Property lists and settings -------------------------------------------

namespace {

// Loading takes an empty entry for "not given" and keeps the old value. These markers let a set or
// an Ansi string that is really empty survive saving and loading.
const QString EmptySet = QStringLiteral("<empty>");
const QString EmptyAnsi = QStringLiteral("<#0>");

// A read-only object property still counts, because loading fills the existing nested object
// instead of assigning a new one.
bool IsPersistable(const TPropInfo& P)
{
    return (!P.IsReadOnly() || P.Kind == TPropKind::Object) && !P.Has(pfCmdIgnore);
}

// Depth of the error-report writers running on this thread: while above 0,
// passwords are left out of what is saved.
thread_local int OmitSecrets = 0;

} // namespace

std::shared_ptr<const TPropList> BuildPersistentPropList(const TPersistent& Object)
{
    // Cached apart from the options objects' lists, which filter names too.
    const QString Key = QStringLiteral("persistent:") + Object.ClassName();
    if (auto L = PropertyHash().Get(Key)) return L;
    auto L = std::make_shared<TPropList>();
    for (const TPropInfo* P : Object.PropTable().Items())
        if (IsPersistable(*P)) L->push_back(P);
    PropertyHash().Add(Key, L);
    return L;
}

// Each entry is looked up again by name in Object's own table, so a list built from one class can
// save an object of another. Names the object does not have are skipped.
void SavePropsToIni(IXMLIni& Ini, const TPropList& List, const TPersistent& Object)
{
    for (const TPropInfo* Entry : List) {
        const TPropInfo* P = Object.PropTable().Find(Entry->Name);
        if (!P) continue;
        // Secrets are handled ahead of the switch, so an empty one is written as plain empty text
        // without a marker, and loading it leaves the property as it was.
        if (P->Has(pfSecret)) {
            if (OmitSecrets > 0) continue;
            const QString S = GetPropText(Object, *P);
            // A store that receives a password writes its file for its owner only.
            if (!S.isEmpty())
                if (auto* X = dynamic_cast<TXMLIni*>(&Ini)) X->SetOwnerOnly(true);
            Ini.WriteString(P->Name, S);
            continue;
        }
        switch (P->Kind) {
        case TPropKind::Set: {
            const QString S = GetPropText(Object, *P);
            Ini.WriteString(P->Name, S.isEmpty() ? EmptySet : S);
            break;
        }
        case TPropKind::Object: {
            TPersistent* Nested = GetObjectProp(Object, *P);
            if (!Nested) break;
            // A nested options object goes through its own SaveToIni, so that its name filter
            // applies. A plain group has no such filter and is written with its persistent list.
            AtNestedKey(Ini, P->Name, true, [&] {
                if (auto* Opt = dynamic_cast<TCustomProperties*>(Nested)) Opt->SaveToIni(Ini);
                else SavePropsToIni(Ini, *BuildPersistentPropList(*Nested), *Nested);
            });
            break;
        }
        case TPropKind::String:
            if (P->Has(pfAnsi)) {
                const QString S = GetPropText(Object, *P);
                Ini.WriteString(P->Name, S.isEmpty() ? EmptyAnsi : S);
                break;
            }
            [[fallthrough]];
        default: Ini.WriteString(P->Name, GetPropText(Object, *P)); break;
        }
    }
}

QStringList SecretPropertyNames(const TPersistent& Options)
{
    QStringList Names;
    std::vector<const TPersistent*> Pending{&Options}, Seen;
    while (!Pending.empty()) {
        const TPersistent* Object = Pending.back();
        Pending.pop_back();
        // One group can be reached twice, for instance through Format and through its own
        // property. Seen keeps it from being walked again and ends the walk if objects refer to
        // each other.
        if (std::find(Seen.begin(), Seen.end(), Object) != Seen.end()) continue;
        Seen.push_back(Object);
        for (const TPropInfo* P : Object->PropTable().Items()) {
            if (P->Has(pfSecret) && !Names.contains(P->Name, Qt::CaseInsensitive)) Names << P->Name;
            if (const TPersistent* Nested = GetObjectProp(*Object, *P)) Pending.push_back(Nested);
        }
    }
    return Names;
}

void LoadPropsFromIni(IXMLIni& Ini, const TPropList& List, TPersistent& Object)
{
    for (const TPropInfo* Entry : List) {
        const TPropInfo* P = Object.PropTable().Find(Entry->Name);
        if (!P) continue;
        if (P->Kind == TPropKind::Object) {
            TPersistent* Nested = GetObjectProp(Object, *P);
            if (!Nested) continue;
            AtNestedKey(Ini, P->Name, false, [&] {
                if (auto* Opt = dynamic_cast<TCustomProperties*>(Nested)) Opt->LoadFromIni(Ini);
                else LoadPropsFromIni(Ini, *BuildPersistentPropList(*Nested), *Nested);
            });
            continue;
        }
        QString S = Ini.ReadString(P->Name, QString());
        // A missing or empty entry changes nothing, so partial settings touch just the properties
        // they name.
        if (S.isEmpty() || P->IsReadOnly()) continue;
        // The markers become empty text again, which SetPropText then applies. This is how a
        // stored entry clears a value, since plain empty text was already passed over above.
        if (P->Kind == TPropKind::Set && S.compare(EmptySet, Qt::CaseInsensitive) == 0) S.clear();
        else if (P->Kind == TPropKind::String && S.compare(EmptyAnsi, Qt::CaseInsensitive) == 0) S.clear();
        try {
            SetPropText(Object, *P, S);
        } catch (const Exception&) {
            // A value that does not fit its property is ignored.
        }
    }
}

// ---- TCustomProperties -----------------------------------------------------

const TPropTable& TCustomProperties::ClassPropTable()
{
    using C = TCustomProperties;
    // Setters are published instead of fields where a change has further effects: Destination
    // records the last folder used, PackFileName turns packing on, and the log properties create
    // or open a log. Loading settings therefore triggers those effects and can throw inside a
    // setter.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TCustomProperties"), &TPersistent::ClassPropTable())
        .ReadOnly(QStringLiteral("FileCount"), &C::FileCount)
        .Prop(QStringLiteral("Destination"), &C::Destination, &C::SetDestination).Default(QString())
        .Field(QStringLiteral("NoGUI"), &C::FNoGUI).Default(QStringLiteral("False"))
        .Field(QStringLiteral("LimitCount"), &C::FLimitCount).Default(QStringLiteral("0"))
        .Field(QStringLiteral("ThreadCount"), &C::FThreadCount).Default(QStringLiteral("0"))
        .Field(QStringLiteral("InternalDLL"), &C::FInternalDLL).Default(QStringLiteral("False"))
        .Field(QStringLiteral("KeepFolderStructure"), &C::FKeepFolderStructure).Default(QStringLiteral("True"))
        .Field(QStringLiteral("KeepFolderLevel"), &C::FKeepFolderLevel).Default(QStringLiteral("0"))
        .Field(QStringLiteral("CheckFileMode"), &C::FCheckFileMode).Default(QStringLiteral("cfmAsk"))
        .Field(QStringLiteral("DeleteOriginals"), &C::FDeleteOriginals).Default(QStringLiteral("False"))
        .Field(QStringLiteral("OpenDestination"), &C::FOpenDestination).Default(QStringLiteral("True"))
        .Prop(QStringLiteral("CombineFiles"), &C::CombineFiles, &C::SetCombineFiles).Default(QStringLiteral("False"))
        .Field(QStringLiteral("CopyDateStamps"), &C::FCopyDateStamps).Default(QStringLiteral("False"))
        .Field(QStringLiteral("ForceInternal"), &C::FForceInternal).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("ConvertTypeCmd"), &C::GetConvertTypeCmd, [](C& O, const QString& V) {
            // While LoadRunSettings reads the settings for a run with a given type, the stored
            // type is passed over. The given type is applied afterwards, so that its effects can
            // be measured against the user's plain values.
            if (!O.FLoadingRunSettings) O.SetConvertTypeCmd(V);
        }).Ansi().Default(QString())
        .Field(QStringLiteral("DoAccessViolation"), &C::FDoAccessViolation).Default(QStringLiteral("False"))
        .Object(QStringLiteral("Format"), [](const C& O) { return const_cast<C&>(O).GetFormat(); })
        .Field(QStringLiteral("PackAfterConvert"), &C::FPackAfterConvert).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("PackFileName"), &C::PackFileName, &C::SetPackFileName).Default(QString())
        .Prop(QStringLiteral("LogMode"), &C::LogMode, &C::SetLogMode).Default(QStringLiteral("lmOverwrite"))
        .Prop(QStringLiteral("LogFileName"), &C::LogFileName, &C::SetLogFileName).Default(QString())
        .Prop(QStringLiteral("LogVerbosity"), &C::LogVerbosity, &C::SetLogVerbosity).Default(QStringLiteral("lvError"))
        .Field(QStringLiteral("LogTemplate"), &C::FLogTemplate).Default(QString())
        .Prop(QStringLiteral("XMLLogFileName"), &C::XMLLogFileName, &C::SetXMLLogFileName).Default(QString())
        .ReadOnly(QStringLiteral("wizardShowThreads"), &C::GetwizardShowThreads)
        .Build();
    return T;
}

TCustomProperties::TCustomProperties()
    : FXMLLog(std::make_shared<TXMLLog>(this)), FLogFormat(TFormatSettings::User())
{
}

TCustomProperties::~TCustomProperties()
{
    // The XML log may be shared with copies made by Assign. Only its owner closes it, so a copy
    // that goes away leaves the run's log open.
    if (FXMLLog && FXMLLog->Owner() == this) FXMLLog->Close();
}

// Does nothing when there is a log already, so mode, verbosity and file name can be set in
// whatever order and reach the same log object.
void TCustomProperties::CreateLog()
{
    if (FLog) return;
    auto Log = std::make_shared<TxLogFile>();
    Log->SetFormatSettings(FLogFormat);
    SetLog(Log);
}

void TCustomProperties::SetLogFormatSettings(const TFormatSettings& Value)
{
    // Remembered as well as applied, so that a log created later by CreateLog gets the same
    // formats.
    FLogFormat = Value;
    if (FLog) FLog->SetFormatSettings(Value);
}

// ---- Convert type ----

QString TCustomProperties::GetConvertTypeCmd() const
{
    const TPropInfo* P = PropTable().Find(QStringLiteral("ConvertType"));
    if (!P || P->Kind != TPropKind::Enum) return QString();
    QString Name = GetPropText(*this, *P);
    // Skips the prefix of the value name up to the first capital A to Z: a value named "ctPDF"
    // gives "PDF". A name without such a capital gives an empty string.
    qsizetype i = 0;
    while (i < Name.size() && !(Name[i] >= QLatin1Char('A') && Name[i] <= QLatin1Char('Z'))) ++i;
    return Name.mid(i);
}

// Finds the enumeration value whose name ends with Value, ignoring case and underscores in Value.
// An empty Value, or a class without a ConvertType enumeration, is passed over silently, while an
// unknown type raises EConvertMethod.
void TCustomProperties::SetConvertTypeStr(const QString& Value)
{
    const TPropInfo* P = PropTable().Find(QStringLiteral("ConvertType"));
    if (Value.isEmpty() || !P || P->Kind != TPropKind::Enum || !P->ValueNames) return;
    QString S = QString(Value).remove(QLatin1Char('_')).toLower();
    // The handler may replace the text, so it is lowered again for the comparison. If it leaves
    // the text empty, no name is tried and the call throws.
    if (FOnGetConvertType) {
        FOnGetConvertType(this, S);
        S = S.toLower();
    }
    int Found = -1;
    for (int i = 0; i < P->ValueNames->size() && Found < 0 && !S.isEmpty(); ++i) {
        const QString& N = P->ValueNames->at(i);
        // The character before the match must be a small letter, which marks the end of the
        // prefix. With S "pdf", "ctPDF" has Pos 2 and 't' before it, so it matches; "ctXPDF" has
        // 'X' before it and does not. Pos below 1 means that no prefix is left. The first match
        // wins.
        const qsizetype Pos = N.size() - S.size(); // 0-based start of S at the end of N
        if (Pos < 1 || !N.toLower().endsWith(S)) continue;
        const QChar Before = N[Pos - 1];
        if (Before >= QLatin1Char('a') && Before <= QLatin1Char('z')) Found = i;
    }
    if (Found < 0) throw EConvertMethod(QStringLiteral("Invalid convert method: ") + Value);
    SetPropValue(*this, *P, Found);
    // A single output file follows the new type's extension, while a destination that names a
    // folder stays as it is. FDestination is written directly, which leaves LastDestinationFolder
    // untouched.
    if (FList.Count() == 1 && !FDestination.isEmpty() && !EndsWithDelimiter(FDestination)
        && !QFileInfo(ExcludeTrailingDelimiter(FDestination)).isDir())
        FDestination = ChangeFileExt(FDestination, QLatin1Char('.') + DefaultExt);
}

bool TCustomProperties::IsConvertTo(const QString& Format) const
{
    return Format.compare(GetConvertTypeCmd(), Qt::CaseInsensitive) == 0;
}

QString TCustomProperties::GetDefaultConvertType() const
{
    // The destination's extension comes before that of the first source. "out.PDF" gives "pdf";
    // with neither extension the result is empty.
    QString Ext = ExtractFileExt(FDestination);
    if (Ext.isEmpty() && FList.Count() > 0) Ext = ExtractFileExt(FList.GetFile(0));
    return Ext.mid(1).toLower();
}

bool TCustomProperties::IsPagedImageFormat() const
{
    const QString T = GetConvertTypeCmd().toLower();
    return T == QLatin1String("pdf") || T == QLatin1String("tiff") || T == QLatin1String("tif")
           || T == QLatin1String("jpeg") || T == QLatin1String("jpg");
}

bool TCustomProperties::CanCombine() const
{
    return FList.Count() > 1 && (IsConvertTo(QStringLiteral("PDF")) || IsConvertTo(QStringLiteral("CSV")));
}

bool TCustomProperties::CanStart() const
{
    return Automation || FList.Count() > 0;
}

// ---- Destination ----

void TCustomProperties::SetDestination(const QString& Value)
{
    FDestination = Value;
    // An existing folder is remembered whole, otherwise the folder part of the value. The memory
    // is shared by the process, so InitDestinationFolder can offer it to other options objects
    // too.
    LastDestinationFolder() = !Value.isEmpty() && QFileInfo(Value).isDir() ? IncludeTrailingDelimiter(Value)
                                                                           : ExtractPathEx(Value);
}

QString TCustomProperties::GetDefaultFolder() const
{
    if (!DefaultFolder().isEmpty()) return DefaultFolder();
    const QString Docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return Docs.isEmpty() ? QDir::homePath() : Docs;
}

QString TCustomProperties::InitDestinationFolder() const
{
    // Only absolute folders: a relative one would land wherever the program
    // was started, and the entries of an archive have a base path that is
    // no folder on disk at all.
    QString Folder;
    // The first absolute folder wins, in this order: default folder, last destination folder, base
    // path of the sources. The base path must also exist as a folder.
    for (const QString& F : {DefaultFolder(), LastDestinationFolder(), FList.BasePath()})
        if (Folder.isEmpty() && QDir::isAbsolutePath(F) && (F != FList.BasePath() || QFileInfo(F).isDir())) Folder = F;
    if (Folder.isEmpty() || IsFolderReadOnly(Folder)) Folder = GetDefaultFolder();
    return IncludeTrailingDelimiter(Folder);
}

bool TCustomProperties::InitDestination()
{
    const QString Folder = InitDestinationFolder();
    // Folder already ends with a delimiter, so the name can be appended directly. With several
    // sources, or none, the destination stays a folder.
    if (FList.Count() == 1) SetDestination(Folder + ChangeFileExt(FList.GetFile(0), QLatin1Char('.') + DefaultExt));
    else SetDestination(Folder);
    return true;
}

void TCustomProperties::CmdSetDestination(const QString& Value)
{
    // A bare name takes the folder part of the first source's name. That part may be empty too, in
    // which case the last step below makes the result absolute.
    if (ExtractPathEx(Value).isEmpty() && FList.Count() > 0) SetDestination(ExtractPathEx(FList.GetFile(0)) + Value);
    else SetDestination(Value);
    // With one source a folder is completed to a file name: "out/" with source "a.doc" and
    // DefaultExt "pdf" becomes "out/a.pdf". Value itself is tested here, not the destination set
    // above.
    if (FList.Count() == 1 && !Value.isEmpty() && NamesFolder(Value))
        SetDestination(IncludeTrailingDelimiter(Value)
                       + ChangeFileExt(ExtractNameEx(FList.GetFile(0)), QLatin1Char('.') + DefaultExt));
    // A relative destination is tied to a base folder now, so that a later change of the current
    // folder does not move the output. The name is still empty here when Value was empty and the
    // source has no folder part; a single source then supplies it.
    if (!QDir::isAbsolutePath(FDestination)) {
        QString Name = FDestination;
        if (Name.isEmpty() && FList.Count() == 1)
            Name = ChangeFileExt(ExtractNameEx(FList.GetFile(0)), QLatin1Char('.') + DefaultExt);
        SetDestination(IncludeTrailingDelimiter(RelativeDestinationBase()) + Name);
    }
}

QString TCustomProperties::RelativeDestinationBase()
{
    // A default folder that does not exist is passed over in favour of the current folder.
    const QString Base = DefaultFolder();
    return Base.isEmpty() || !QFileInfo(Base).isDir() ? QDir::currentPath() : Base;
}

// Takes the last folder of the sources' base path, so "/data/mail/" gives "mail". Without one the
// first source's name is used, less its extension; the result is empty when there are no sources
// either.
QString TCustomProperties::SingleOutputBaseName() const
{
    const QString Name = ExtractNameEx(ExcludeTrailingDelimiter(FList.BasePath()));
    if (!Name.isEmpty() || FList.Count() == 0) return Name;
    return ChangeFileExt(ExtractNameEx(FList.GetFile(0)), QString());
}

// A trailing delimiter is enough, so a folder that does not exist yet counts as well if it is
// written with one.
bool TCustomProperties::NamesFolder(const QString& Destination)
{
    return EndsWithDelimiter(Destination) || QFileInfo(ExcludeTrailingDelimiter(Destination)).isDir();
}

// Completes and checks the destination ahead of a run, returning false with the reason in Error.
// The destination may already have been changed when the result is false. An empty destination is
// accepted as it is.
bool TCustomProperties::SettleSingleOutput(QString& Error)
{
    Error.clear();
    if (FDestination.isEmpty()) return true;
    if (WritesSingleFile()) {
        const QFileInfo Info(ExcludeTrailingDelimiter(FDestination));
        if (NamesFolder(FDestination)) {
            // "/out/" with the base name "mail" and DefaultExt "pdf" becomes "/out/mail.pdf". The
            // translated word is the last resort, so the name part is not left empty.
            QString Name = SingleOutputBaseName();
            if (Name.isEmpty()) Name = Translate(QStringLiteral("converted"));
            SetDestination(IncludeTrailingDelimiter(FDestination) + Name + QLatin1Char('.') + DefaultExt);
        } else {
            // A file to make or to add to: the name of something that is no
            // file (a device, a pipe) or that lies below a file can be neither.
            QFileInfo Parent(Info.absolutePath());
            // Climbs to the nearest thing that exists, since missing folders in between are no
            // reason to refuse; the root is its own parent and ends the loop. For
            // "/data/a.txt/x/out.pdf", where a.txt is a file, it stops at a.txt, which is no
            // folder, and the destination is refused.
            while (!Parent.exists() && Parent.absolutePath() != Parent.absoluteFilePath())
                Parent = QFileInfo(Parent.absolutePath());
            const bool ParentIsFolder = Parent.isDir();
            if ((Info.exists() && !Info.isFile()) || !ParentIsFolder) {
                Error = Translate(QStringLiteral("Can not write to \"%1\": give the %2 file to write, or a folder to write it in"))
                            .arg(FDestination, DefaultExt.toUpper());
                return false;
            }
            // A workbook named without an extension gets the type's, as
            // the pages of a picture run do: the file is "all.xlsx" and the
            // logs name it so (it was written as "all." and named "all").
            if (ExtractFileExtNoDot(FDestination).isEmpty() && DefaultExt.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
                SetDestination(FDestination + QLatin1Char('.') + DefaultExt);
        }
    }
    // Written over, the archive (or file) being read would be lost, and with
    // it the output: refused before anything is written.
    if (!FPropertyOptions.Contains(potCanConvertToItself) && IsSourceFile(FDestination)) {
        Error = FDestination + QStringLiteral(": ") + Translate(QStringLiteral("Can not convert file to itself"));
        return false;
    }
    return true;
}

QStringList TCustomProperties::SourceFiles() const
{
    // Each entry is compared with its own output when it is converted; the
    // one output of a run that writes one file is compared here, before it
    // is written.
    QStringList Files;
    // Runs with several outputs get an empty list, so IsSourceFile finds no match for them.
    if (!FPropertyOptions.Contains(potFiles) || !WritesSingleFile()) return Files;
    Files.reserve(FList.Count());
    for (int i = 0; i < FList.Count(); ++i) Files << FList.GetPath(i);
    return Files;
}

// Unlike SourceFiles, this also lists the sources of runs with several outputs. In a run that
// writes one file each path appears twice, which does not matter to the membership test in
// SettleRunTargets.
QStringList TCustomProperties::RunSourceFiles() const
{
    QStringList Files = SourceFiles();
    if (FPropertyOptions.Contains(potFiles))
        for (int i = 0; i < FList.Count(); ++i) Files << FList.GetPath(i);
    return Files;
}

// Gives the archive's path where it can be told beforehand: an absolute PackFileName, or the
// single output with its extension changed, "/out/all.pdf" giving "/out/all.zip". A relative name
// or a folder destination gives an empty string, and SettleRunTargets then leaves out its archive
// checks.
QString TCustomProperties::PackTarget() const
{
    if (!FPackAfterConvert || FDestination.isEmpty() || !FPropertyOptions.Contains(potFileDestination)) return {};
    if (!FPackFileName.isEmpty()) return QDir::isAbsolutePath(FPackFileName) ? FPackFileName : QString();
    return WritesSingleFile() && !EndsWithDelimiter(FDestination) ? ChangeFileExt(FDestination, QStringLiteral(".zip"))
                                                                    : QString();
}

namespace {

// A log that is a file of its own: the console and devices or pipes (written
// to as they are, never replaced) take what is written to them.
bool IsLogFile(const QString& Name)
{
    return !Name.isEmpty() && Name.compare(QLatin1String("stdout"), Qt::CaseInsensitive) != 0 &&
           Name.compare(QLatin1String("stderr"), Qt::CaseInsensitive) != 0 && !IsSpecialFile(Name);
}

} // namespace

void TCustomProperties::SettleRunTargets()
{
    // Consoles, devices and pipes are turned into empty names here, so the chain below compares
    // real files only. Several messages may go to one console without loss.
    const QString Log = IsLogFile(LogFileName()) ? LogFileName() : QString();
    const QString Xml = IsLogFile(XMLLogFileName()) ? XMLLogFileName() : QString();
    const QString Single =
        WritesSingleFile() && FPropertyOptions.Contains(potFileDestination) ? FDestination : QString();
    const QString Pack = PackTarget();
    QStringList Outputs;
    for (const QString& F : {Single, Pack})
        if (!F.isEmpty()) Outputs << F;
    // Each log that would be lost (or cost a file) is let go unwritten, so
    // that the file it names stays as it was; the error is told without it.
    QString Error;
    bool DropLog = false, DropXml = false;
    // Only the first clash found is told. When both logs name one file, both are dropped, as
    // neither can have it alone.
    if (!Log.isEmpty() && IsSameFile(Log, Xml)) {
        Error = Translate(QStringLiteral("Can not write the text log and the XML log to one file")) + QLatin1Char(' ') + Xml;
        DropLog = DropXml = true;
    } else if (!Log.isEmpty() && IsOneOfFiles(Log, Outputs)) {
        Error = Translate(QStringLiteral("Can not write the log over a file the run writes")) + QLatin1Char(' ') + Log;
        DropLog = true;
    } else if (!Xml.isEmpty() && IsOneOfFiles(Xml, Outputs)) {
        Error = Translate(QStringLiteral("Can not write the log over a file the run writes")) + QLatin1Char(' ') + Xml;
        DropXml = true;
    } else if (!Pack.isEmpty() && IsOneOfFiles(Pack, RunSourceFiles())) {
        Error = Translate(QStringLiteral("Can not pack the outputs into a file the run converts")) + QLatin1Char(' ') + Pack;
    } else if (!Pack.isEmpty() && IsSameFile(Pack, Single)) {
        Error = Translate(QStringLiteral("Can not pack the outputs into a file the run writes")) + QLatin1Char(' ') + Pack;
    }
    // The order matters: a clashing log is dropped before ReleaseLog lets the held log go to its
    // file, and the error is thrown last, when a log that stays has been released. If the release
    // itself fails, its exception is thrown instead.
    if (DropXml) SetXMLLogFileName(QString());
    if (DropLog) SetLog(nullptr);
    ReleaseLog();
    if (!Error.isEmpty()) throw Exception(Error);
}

// Pairs with ReleaseLog, which SettleRunTargets calls once the targets have been compared. The log
// is created here if need be, so that a file name set later lands on the held object.
void TCustomProperties::HoldLog()
{
    CreateLog();
    FLog->Hold();
}

void TCustomProperties::ReleaseLog()
{
    if (!FLog || !FLog->IsHeld()) return;
    if (const QString Error = FLog->Release(); !Error.isEmpty()) {
        // The name is fetched first, because FLog can no longer be asked once SetLog(nullptr) has
        // run.
        const QString Name = FLog->FileName();
        SetLog(nullptr);
        throw Exception(Error + QLatin1Char(' ') + Name);
    }
}

bool TCustomProperties::IsSourceFile(const QString& FileName) const
{
    if (FileName.isEmpty() || EndsWithDelimiter(FileName)) return false;
    return IsOneOfFiles(FileName, SourceFiles());
}

// ---- Logging ----

void TCustomProperties::AddLog(TLogInfo Info, const QString& Name, const QString& Text)
{
    // With a log owner everything is passed on, so the counts and collected errors build up there
    // and not in this object.
    if (FLogOwner) {
        FLogOwner->AddLog(Info, Name, Text);
        return;
    }
    // A file written in a set of outputs is told by the name it gets.
    const QString FileName = TOutputSet::Shown(Name), Msg = TOutputSet::Shown(Text);
    // The lock is recursive because AddSourceDamage calls AddLog while holding it; a plain mutex
    // would deadlock there.
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    ++LogInfo[Info];
    // The XML log's result of the entry being converted follows the text log.
    if ((Info == liWarning || Info == liError) && FXMLLog && !FTellingDamage) FXMLLog->NoteProblem(Msg);
    if (FLog && !FLog->FileName().isEmpty()) {
        // With a template, errors keep their usual form and successes become template lines.
        // Warnings and other kinds are counted above but do not reach the text log.
        if (FLogTemplate.isEmpty() || Info == liError) FLog->Add(Info, FileName, Msg);
        else if (Info == liSuccess) WriteTemplateLine();
    } else {
        // Without a log file, errors are collected in FErrors, each ended by a carriage return.
        // The handler runs with the lock held, so it must not wait for another thread that is
        // logging through this object.
        if (Info == liError) FErrors += FileName + QStringLiteral(": ") + Msg + QLatin1Char('\r');
        if (FOnUnlogged) FOnUnlogged(Info, FileName, Msg);
    }
}

void TCustomProperties::AddSourceDamage(bool Lost, const QString& Name, const QString& Msg)
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // While this is set, AddLog does not hand the message to NoteProblem, so damage in the source
    // is not noted as a problem of the entry being converted. The scope guard clears it even if
    // logging throws.
    FTellingDamage = true;
    const auto Told = qScopeGuard([this] { FTellingDamage = false; });
    AddLog(Lost ? liError : liWarning, Name, Msg);
    if (Lost && FXMLLog) FXMLLog->AddLostSource(Name, Msg);
}

void TCustomProperties::SetOnUnlogged(TUnloggedEvent Value)
{
    // AddLog calls the handler under the same lock, so when this returns no other thread is still
    // inside the old handler.
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    FOnUnlogged = std::move(Value);
}

void TCustomProperties::WriteTemplateLine()
{
    const QString D = FLogMacro.Get(QStringLiteral("destination")).toString();
    // Successive successes for the same destination give one line, as when many sources go into
    // one file. Only the latest destination is remembered, so going back to an earlier one writes
    // a line again.
    if (D == FLogLastSuccessFile) return;
    FLogLastSuccessFile = D;
    TTemplate T(FLogTemplate, TTemplateOptions(), QStringLiteral("[]:"));
    for (TMacro& M : T) {
        const QVariant V = FLogMacro.Get(M.Name);
        // The type of the value picks the conversion: whole numbers are widened to qint64, dates
        // go through GetDate, and text is passed as it is. Other types, and macros that were not
        // set, come out empty.
        switch (V.typeId()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: M.Value = M.Get(qint64(V.toLongLong())); break;
        case QMetaType::QDateTime: M.Value = M.GetDate(DateTimeUtil::FromQDateTime(V.toDateTime())); break;
        case QMetaType::QString: M.Value = M.Get(V.toString()); break;
        default: M.Value.clear(); break;
        }
    }
    FLog->AddRaw(T.Value());
    // The line was added raw, without a message kind, so the success is counted here.
    FLog->IncSummary(liSuccess);
}

void TCustomProperties::RefuseLogOverSource(const QString& Value) const
{
    // A slip of one letter must not cost the archive: the log would be
    // written over it (or it removed as an old log) before the run starts.
    if (IsSourceFile(Value))
        throw Exception(Translate(QStringLiteral("Can not write the log over a file the run converts")) + QLatin1Char(' ') + Value);
}

QString TCustomProperties::LogFileName() const
{
    return FLog ? FLog->FileName() : QString();
}

void TCustomProperties::SetLogFileName(const QString& Value)
{
    // Dropping the log also gives up its mode and verbosity; LogMode and LogVerbosity then report
    // lmOverwrite and lvError.
    if (Value.isEmpty()) {
        SetLog(nullptr);
        return;
    }
    // Setting the same name again leaves the log in use alone. Assign depends on this when it
    // loads settings into a copy that already shares the source's log.
    if (FLog && FLog->FileName() == Value) return;
    RefuseLogOverSource(Value);
    CreateLog();
    // A log that can't be written would hide the run's errors: the run
    // ends before it starts, with the reason.
    const QString Error = FLog->SetTarget(Value);
    if (!Error.isEmpty()) {
        SetLog(nullptr);
        throw Exception(Error + QLatin1Char(' ') + Value);
    }
}

TLogMode TCustomProperties::LogMode() const
{
    return FLog ? FLog->Mode() : lmOverwrite;
}

void TCustomProperties::SetLogMode(TLogMode Value)
{
    CreateLog();
    FLog->SetMode(Value);
}

TLogVerbosity TCustomProperties::LogVerbosity() const
{
    return FLog ? FLog->Verbosity() : lvError;
}

void TCustomProperties::SetLogVerbosity(TLogVerbosity Value)
{
    CreateLog();
    FLog->SetVerbosity(Value);
}

QString TCustomProperties::XMLLogFileName() const
{
    return FXMLLog ? FXMLLog->FileName() : QString();
}

void TCustomProperties::SetXMLLogFileName(const QString& Value)
{
    // An XML log already open on this file is left alone, because opening it again with
    // lmOverwrite would start it afresh.
    if (!FXMLLog || (FXMLLog->IsOpen() && FXMLLog->FileName() == Value)) return;
    RefuseLogOverSource(Value);
    // The log is written when the run is over: a file it can't be written
    // to ends the run before it starts, as the text log's does.
    if (const QString Error = Value.isEmpty() ? QString() : TXMLLog::WriteError(Value); !Error.isEmpty())
        throw Exception(Error + QLatin1Char(' ') + Value);
    // A device or a pipe is opened here: one no process reads is refused.
    try {
        FXMLLog->Open(Value, lmOverwrite);
    } catch (const Exception& E) {
        throw Exception(E.Message() + QLatin1Char(' ') + Value);
    }
}

void TCustomProperties::SetPackFileName(const QString& Value)
{
    FPackFileName = Value;
    // Naming an archive turns packing on, but clearing the name does not turn it off: PackTarget
    // then derives the name from a single output file.
    if (!Value.isEmpty()) FPackAfterConvert = true;
}

void TCustomProperties::SetPreview(bool Value)
{
    if (Value) FPropertyOptions.Include(potPreview);
    else FPropertyOptions.Exclude(potPreview);
}

// ---- Settings ----

std::shared_ptr<const TPropList> TCustomProperties::BuildPropList() const
{
    // Cached by class name alone, so the FIgnoreProps of the first object asked decides for the
    // whole class. It has to be set before the first save or load and should not differ between
    // objects of one class.
    if (auto L = PropertyHash().Get(ClassName())) return L;
    QStringList Ignored;
    for (const QString& W : FIgnoreProps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) Ignored << W.trimmed();
    auto L = std::make_shared<TPropList>();
    for (const TPropInfo* P : PropTable().Items()) {
        // Properties whose names start with "wizard" or "cmd" stay out of the settings, as do
        // those named in FIgnoreProps, a list separated by semicolons in which blanks around a
        // name are dropped.
        if (P->Name.startsWith(QLatin1String("wizard"), Qt::CaseInsensitive)
            || P->Name.startsWith(QLatin1String("cmd"), Qt::CaseInsensitive))
            continue;
        if (!IsPersistable(*P) || Ignored.contains(P->Name, Qt::CaseInsensitive)) continue;
        L->push_back(P);
    }
    PropertyHash().Add(ClassName(), L);
    return L;
}

void TCustomProperties::SaveToIni(IXMLIni& Ini)
{
    SavePropsToIni(Ini, *BuildPropList(), *this);
}

void TCustomProperties::LoadFromIni(IXMLIni& Ini)
{
    LoadPropsFromIni(Ini, *BuildPropList(), *this);
}

namespace {
// The saved plain values of an options object, as the settings hold them.
QStringList PlainValues(const TCustomProperties& P, const TPropList& List)
{
    QStringList Values;
    // Object properties get an empty placeholder, so that each index in the result still matches
    // the same index in the list.
    for (const TPropInfo* Prop : List) Values << (Prop->Kind == TPropKind::Object ? QString() : GetPropText(P, *Prop));
    return Values;
}
} // namespace

// Loads the settings for one run. A given Type replaces the stored one, and what it changes in
// other options is recorded, so that SaveRunSettings can store the user's own values instead.
void TCustomProperties::LoadRunSettings(IXMLIni& Ini, const QString& Type)
{
    FTypeSettings.clear();
    if (Type.isEmpty()) {
        LoadFromIni(Ini);
        return;
    }
    {
        FLoadingRunSettings = true;
        const auto Loaded = qScopeGuard([this] { FLoadingRunSettings = false; });
        LoadFromIni(Ini);
    }
    const std::shared_ptr<const TPropList> List = BuildPropList();
    // The values are taken before and after the type is set, and the differences are its effects.
    // With one source, DefaultExt "pdf" and a stored destination "/out/a.tiff", type "PDF" makes
    // it "/out/a.pdf", and both texts are recorded.
    const QStringList User = PlainValues(*this, *List);
    SetConvertTypeStr(Type);
    const QStringList Typed = PlainValues(*this, *List);
    for (size_t i = 0; i < List->size(); ++i) {
        const TPropInfo* Prop = (*List)[i];
        // ConvertTypeCmd is not recorded, so saving writes the type the run used.
        if (User[i] != Typed[i] && Prop->Name != QLatin1String("ConvertTypeCmd"))
            FTypeSettings.push_back({Prop, User[i], Typed[i]});
    }
}

void TCustomProperties::SaveRunSettings(IXMLIni& Ini)
{
    std::vector<const TTypeSetting*> Put;
    // A value that still equals what the type made of it is put back to the user's for saving. One
    // that was changed since then is saved as it stands. Put points into FTypeSettings, which must
    // not change until the guard has run.
    for (const TTypeSetting& S : FTypeSettings)
        if (GetPropText(*this, *S.Prop) == S.Typed) {
            SetPropText(*this, *S.Prop, S.User);
            Put.push_back(&S);
        }
    // Restores the run's values even when SaveToIni throws, so that saving does not alter the
    // options in use.
    const auto Back = qScopeGuard([&] {
        for (const TTypeSetting* S : Put) SetPropText(*this, *S->Prop, S->Typed);
    });
    SaveToIni(Ini);
}

void TCustomProperties::Assign(const TPersistent& Source)
{
    auto* Src = dynamic_cast<const TCustomProperties*>(&Source);
    if (!Src) {
        TPersistent::Assign(Source);
        return;
    }
    // A copy writes into the source's text log. Opened again by its name,
    // the log would start afresh and lose what the run has written so far.
    SetLog(Src->SharedLog());
    // Likewise the XML log: a log of its own on the same file would write
    // over the run's.
    SetXMLLog(Src->SharedXMLLog());
    {
        // The logs are shared before this step for a reason: the setters called while loading find
        // the same text log name, or the same open XML log, already in place and return without
        // opening it again.
        TxmlNode Tree;
        TXMLIni Ini(&Tree);
        Ini.OpenKey(QStringLiteral("\\properties"), true);
        // Saving only reads the source; it is not const because descendants
        // may add what they save.
        const_cast<TCustomProperties*>(Src)->SaveToIni(Ini);
        // The key is opened again so that loading starts at the top, wherever saving left off.
        Ini.OpenKey(QStringLiteral("\\properties"), false);
        LoadFromIni(Ini);
    }
    // The file list is not among the published settings and has to be copied separately.
    FList.Assign(Src->FList);
    SetConvertTypeCmd(Src->GetConvertTypeCmd());
}

void TCustomProperties::CopyProp(const TCustomProperties& Source)
{
    SetCombineFiles(Source.CombineFiles());
    SetPreview(Source.Preview());
}

TPersistent* TCustomProperties::FindProperty(const QString& Prop)
{
    // Looked up afresh each time: a nested group may be replaced during the
    // object's life, and a cached pointer would then dangle.
    if (const TPropInfo* P = PropTable().Find(Prop)) return GetObjectProp(*this, *P);
    for (const TPropInfo* P : PropTable().Items()) {
        // Format is left out because its getter calls FindProperty itself, and following it for a
        // group that does not exist would recurse without end.
        if (P->Kind != TPropKind::Object || P->Name.compare(QLatin1String("Format"), Qt::CaseInsensitive) == 0) continue;
        if (auto* Nested = dynamic_cast<TCustomProperties*>(GetObjectProp(*this, *P)))
            if (TPersistent* Found = Nested->FindProperty(Prop)) return Found;
    }
    return nullptr;
}

TPersistent* TCustomProperties::GetFormat()
{
    const QString T = GetConvertTypeCmd().toUpper();
    if (T == QLatin1String("JPEG") || T == QLatin1String("JPG")) return FindProperty(QStringLiteral("JPEG"));
    if (T == QLatin1String("TIFF") || T == QLatin1String("TIF")) return FindProperty(QStringLiteral("TIFF"));
    if (T == QLatin1String("PDF")) return FindProperty(QStringLiteral("PDF"));
    // Other types, an empty one included, share the "Image" group. The result is null when the
    // class has no such property, so callers must test it.
    return FindProperty(QStringLiteral("Image"));
}

bool TCustomProperties::ShowWizardPage(const QString& Page)
{
    auto StartsWith = [&](const QStringList& Prefixes) -> QString {
        for (const QString& G : Prefixes)
            if (Page.startsWith(G, Qt::CaseInsensitive)) return G;
        return QString();
    };
    static const QStringList HeaderPages{QStringLiteral("Header"), QStringLiteral("Footer"),
                                         QStringLiteral("HeaderImage"), QStringLiteral("FooterImage")};
    // The page name begins with the name of its group: "PDFSecurity" leads to the "PDF" property,
    // whose own ShowWizardPage decides. Header and footer pages belong to no group and depend on
    // the chosen type alone.
    QString Group = StartsWith({QStringLiteral("Paper"), QStringLiteral("PDF"), QStringLiteral("TIFF"), QStringLiteral("JPEG")});
    if (Group.isEmpty()) {
        if (HeaderPages.contains(Page, Qt::CaseInsensitive)) return IsPagedImageFormat();
        Group = StartsWith({QStringLiteral("Access"), QStringLiteral("SQL"), QStringLiteral("PCL"),
                            QStringLiteral("Doc"), QStringLiteral("Picture")});
        if (Group.isEmpty()) return true;
    }
    // A page whose group this object does not have falls through and is shown, just like a page of
    // no known group.
    if (auto* F = dynamic_cast<TCustomFormatProperties*>(FindProperty(Group))) return F->ShowWizardPage(Page, this);
    return true;
}

// ---- Error report ----

void SavePropertiesForErrorReport(TObject* Properties)
{
    auto* P = dynamic_cast<TCustomProperties*>(Properties);
    if (!P) return;
    // The report lives in this process's private temporary folder (mode 0700),
    // since the options may hold passwords.
    // Passwords are left out all the same.
    TXMLIni Ini(GetTempFolder() + QStringLiteral("Properties.xml"));
    Ini.OpenKey(QStringLiteral("\\properties"), true);
    Ini.WriteString(QStringLiteral("ConvertType"), P->GetConvertTypeCmd());
    // Counted per thread, so saves running on other threads meanwhile still include their
    // passwords.
    ++OmitSecrets;
    // The count must come down on both ways out, or later ordinary saves on this thread would lose
    // their passwords.
    try {
        P->SaveToIni(Ini);
    } catch (...) {
        --OmitSecrets;
        throw;
    }
    --OmitSecrets;
    Ini.Flush();
}
