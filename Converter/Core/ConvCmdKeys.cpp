/*
 * Turns a command line, or the lines of option files, into the settings and source list of a
 * conversion run, and turns settings back into a command line or an HTML description.
 * ProcessCommandLine expands date and time macros and hands the line to the base class; Start
 * applies the log keys and the convert type ahead of the rest, SetKeyValue takes keys one at a
 * time, and Commit finishes the setup. In between, sources wait in FListPath, the destination in
 * FDestination and keys that depend on the convert type in FWaitValues. Commit settles the type
 * before it replays those keys.
 */
#include "Converter/Core/ConvCmdKeys.h"

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Common/xToken.h"
#include "Common/xUtils.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Core/UnpackFiles.h"
#include "Converter/Core/cmTranslate.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool SameText(const QString& A, const QString& B)
{
    return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

// Returns a bare pointer made with new; the calls below pass it straight to Add together with the
// key it describes.
TPropertyFormat* MakeFormat(std::initializer_list<TPropertyRecord> Items)
{
    auto* F = new TPropertyFormat;
    for (const TPropertyRecord& R : Items) F->Add(R.Value, R.LongName, R.ShortName, R.Description);
    return F;
}

// Reads the whole file at once and keeps blank lines, which the callers deal with themselves. A
// file that cannot be opened, for whatever reason, ends in EFileNotFound.
QStringList ReadTextLines(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EFileNotFound(QStringLiteral("Can not open file ") + FileName);
    QStringList Lines;
    QTextStream In(&F);
    while (!In.atEnd()) Lines << In.readLine();
    return Lines;
}

} // namespace

// ---- TSortFileList ----------------------------------------------------------

void TSortFileList::Add(const QString& FileName)
{
    // Only the field that the chosen criteria compares is filled in, so the file date is not
    // looked up unless the sort needs it.
    TInfo I;
    I.FullName = FileName;
    I.Name = QFileInfo(FileName).fileName();
    if (FCriteria == scDate) I.Date = GetFileDateTime(FileName);
    if (FCriteria == scNumbers) {
        // The digits of the whole name are joined into one number, extension included:
        // "part2of10.txt" gives 210 and "scan12.jp2" gives 122. A name without digits, or with
        // more than an int can hold, counts as 0 and so comes first.
        QString Digits;
        for (QChar C : I.Name)
            if (C.isDigit() && C.unicode() < 128) Digits += C;
        bool Ok = false;
        const int N = Digits.toInt(&Ok);
        I.Nums = Ok ? N : 0;
    }
    FFiles.push_back(I);
}

// The sorts are stable, so files that compare equal keep the order in which they were added.
void TSortFileList::Sort()
{
    switch (FCriteria) {
    case scUnsorted:
        return;
    // Compares by the rules of the locale and without regard to case. Numeric mode is not switched
    // on, so "10.txt" comes before "2.txt"; sorting by numbers is there for the other order.
    case scName: {
        QCollator C;
        C.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(FFiles.begin(), FFiles.end(),
                         [&](const TInfo& A, const TInfo& B) { return C.compare(A.Name, B.Name) < 0; });
        return;
    }
    case scDate:
        // Files written less than a day apart count as equal.
        std::stable_sort(FFiles.begin(), FFiles.end(),
                         [](const TInfo& A, const TInfo& B) { return std::trunc(A.Date - B.Date) < 0; });
        return;
    case scNumbers:
        std::stable_sort(FFiles.begin(), FFiles.end(), [](const TInfo& A, const TInfo& B) { return A.Nums < B.Nums; });
        return;
    }
}

// Appends to List without clearing it. Since ScanFolder keeps one sort list per folder, files are
// ordered within their folder and not across the whole run.
void TSortFileList::AssignTo(TFileList& List)
{
    Sort();
    for (const TInfo& I : FFiles) List.Add(I.FullName);
}

// ---- TConverterCommandKeys --------------------------------------------------

TConverterCommandKeys::TConverterCommandKeys(TCustomProperties* Owner)
    : TCommandKeys(Owner)
{
    // Add returns the new record, so its flags can be set in the same statement. Switches have
    // short names that begin with a dash, and GenerateCommandArgs writes those as they stand,
    // while it puts a dash before the short name of a key with a value.
    Add(QStringLiteral("ForceInternal"), QStringLiteral("-ForceInternal"), QStringLiteral("Force Internal"))->Visible = false;
    Add(QStringLiteral("Debug"), QStringLiteral("-Debug"), QStringLiteral("Debug"))->Visible = false;
    // The interface languages, from the desktop's language support; their
    // names are told in the language in force when the help is shown.
    class TLanguageFormat : public TPropertyFormat {
    public:
        QString GetItemDescription(const TPropertyRecord& Record) const override
        {
            if (CmdLineProject().Languages)
                for (const auto& [Code, Name] : CmdLineProject().Languages())
                    if (Code == Record.ShortName && !Name.isEmpty()) return HTMLEncode(Name, true);
            return TPropertyFormat::GetItemDescription(Record);
        }
    };
    // Languages is a callback that may be unset. The key is then still registered, with no
    // languages in its list.
    auto* Languages = new TLanguageFormat;
    if (CmdLineProject().Languages)
        for (const auto& [Code, Name] : CmdLineProject().Languages()) Languages->Add(Code, Code, Code, Name.isEmpty() ? Code : Name);
    // Descriptions are stored untranslated; GetKeyCaption translates them when they are shown, so
    // they follow a language chosen later.
    Add(QStringLiteral("lang"), QStringLiteral("lang"), N_("Used language"), Languages);
    Add(QStringLiteral("LogFileName"), QStringLiteral("log"),
        N_("<Log file name> Don`t show errors. Write them to the log file"));
    Add(QStringLiteral("LogVerbosity"), QStringLiteral("verbosity"), N_("Log file verbosity"),
        MakeFormat({{0, QStringLiteral("error"), QStringLiteral("error"), N_("Write to log file only errors (default)")},
                    {1, QStringLiteral("detail"), QStringLiteral("detail"), N_("Write detailed log file")}}));
    Add(QStringLiteral("LogMode"), QStringLiteral("logmode"), N_("Log file mode"),
        MakeFormat({{0, QStringLiteral("o"), QStringLiteral("overwrite"), N_("Overwrite (default)")},
                    {1, QStringLiteral("a"), QStringLiteral("append"), N_("Append")}}));
    Add(QStringLiteral("XMLLogFileName"), QStringLiteral("xmllog"), N_("XML format log file name"));
    Add(QStringLiteral("List"), QStringLiteral("list"),
        N_("File with files mask to convert. Simple text file, each file on new line"));
    Add(QStringLiteral("-r"), QStringLiteral("-Recurse"), N_("Include subfolders"));
    // The same two names the other way round, so that either can be found as the long or the short
    // one. It is not visible, as the key above already stands for both.
    Add(QStringLiteral("-recurse"), QStringLiteral("-r"), N_("Include subfolders"))->Visible = false;
    Add(QStringLiteral("DeleteOriginals"), QStringLiteral("-do"), N_("Delete originals"));
    Add(QStringLiteral("KeepFolderStructure"), QStringLiteral("-kfs"), N_("Keep folder structure"));
    // The level is the key's value: a switch has none to give it.
    Add(QStringLiteral("KeepFolderLevel"), QStringLiteral("kfl"),
        N_("<level> Keep folder level: how many leading folders of each source's path the outputs keep (0 - the folders below the sources' common folder, the default)"))
        ->Count = true;
    Add(QStringLiteral("ForceOverwrite"), QStringLiteral("-fo"), N_("Force overwrite existed files"));
    Add(QStringLiteral("ThreadCount"), QStringLiteral("threads"),
        N_("Multi thread processing (0 - auto, the default; 1 - the run's own thread only; more than the computer can carry is lowered to that)"))
        ->Count = true;
    Add(QStringLiteral("LimitCount"), QStringLiteral("limit"), N_("Limit converted files to count"))->Count = true;
    Add(QStringLiteral("CombineFiles"), QStringLiteral("-combine"),
        N_("Combine all files into one document (every type but EML, VCard and PST; JPEG and EMF: the pages of one document)"));
    Add(QStringLiteral("CopyDateStamps"), QStringLiteral("-ds"),
        N_("Copy original date stamps to converted documents"));
    Add(QStringLiteral("PackFileName"), QStringLiteral("pack"), QStringLiteral("Pack files to zip archive after convert"))
        ->Visible = false;
    // SortCriteria casts these numbers straight to TSortCriteria, so they have to match the values
    // of that enumeration.
    Add(QStringLiteral("Sort"), QStringLiteral("sort"), N_("Sort source file list"),
        MakeFormat({{0, QStringLiteral("u"), QStringLiteral("unsorted"), N_("Unsorted, natural order (default)")},
                    {1, QStringLiteral("n"), QStringLiteral("name"), N_("Sort by file name")},
                    {2, QStringLiteral("d"), QStringLiteral("date"), N_("Sort by file modification date")},
                    {3, QStringLiteral("s"), QStringLiteral("numbers"), N_("Sort by numbers in file name")}}));
    Add(QStringLiteral("Ext"), QStringLiteral("ext"), N_("Use custom extension for output files"));
    Add(QStringLiteral("OptionFile"), QStringLiteral("optionfile"),
        N_("text file with options to use, \"opt=value\", one line - one option definition"));
}

void TConverterCommandKeys::AddParserKeys(QStringList& List)
{
    // Words the parser has to accept although the constructor adds no key for them. SetKeyValue
    // acts on the first two.
    List << QStringLiteral("-nogui") << QStringLiteral("wizard");
    // Help and version; the runner reads them from the parameters.
    List << QStringLiteral("-h") << QStringLiteral("-help") << QStringLiteral("-?") << QStringLiteral("-v")
         << QStringLiteral("-version");
}

bool TConverterCommandKeys::ShowOffHint(const TCommandRecord& Record) const
{
    // Tells whether the ":off" form of a switch is worth a hint: "-ds" gets one, the four switches
    // below do not, and neither does a name that already ends in ":off".
    if (!Record.IsSwitch()) return false;
    for (const char* N : {"-do", "-fo", "-r", "-kfs"})
        if (SameText(Record.ShortName, QLatin1String(N))) return false;
    return !Record.ShortName.endsWith(QStringLiteral(":off"), Qt::CaseInsensitive);
}

TPersistent* TConverterCommandKeys::ResolveOwner(const QString& Path) const
{
    // Finds the object that holds the last property of a dotted path. For a path like "A.B.C" it
    // looks up A in the settings, steps into B if that is an object, and stops at C, which is a
    // plain value, returning B. A path without a dot, or whose first part is unknown here, goes to
    // the base class.
    const qsizetype Dot = Path.indexOf(QLatin1Char('.'));
    if (Dot >= 0 && GetProperties()) {
        if (TPersistent* Sub = GetProperties()->FindProperty(Path.left(Dot))) {
            TPersistent* Cur = Sub;
            for (const QString& Part : Path.mid(Dot + 1).split(QLatin1Char('.'))) {
                const TPropInfo* P = Cur->PropTable().Find(Part);
                if (!P || P->Kind != TPropKind::Object) break;
                Cur = GetObjectProp(*Cur, *P);
                // The property exists but has no object at present. The result is null, and
                // GenerateCommandArgs leaves such a key out.
                if (!Cur) return nullptr;
            }
            return Cur;
        }
    }
    return TCommandKeys::ResolveOwner(Path);
}

// Brings back the state for a new command line. FOptionFiles needs no reset, because
// LoadOptionFile takes its own entry back even when it fails.
void TConverterCommandKeys::Clear()
{
    TCommandKeys::Clear();
    if (GetProperties()) GetList().Clear();
    FListPath.clear();
    FListByFile = false;
    FDestination.clear();
    InvalidFile.clear();
    FConvertTypeInit = false;
    FShowWizard = false;
    FCustomExt.clear();
    FWaitValues.clear();
    FScanned.clear();
    FXMLLogTaken = false;
}

QString TConverterCommandKeys::ExpandMacros(const QString& Template)
{
    TTemplate T(Template, QStringLiteral("<>:"));
    // The time is taken once, before the loop, so that a date and a time in the same line belong
    // to the same moment even around midnight.
    const TDateTime N = DateTimeUtil::Now();
    for (TMacro& M : T) {
        QString V;
        // A TDateTime counts days, with the time of day as the fraction. Taking off the floor
        // leaves the time alone: a fraction of 0.75 is 18:00, which the default format writes as
        // 180000.
        if (M.IsName(QStringLiteral("date")))
            V = TMacro::FormatDateTime(M.Format.isEmpty() ? QStringLiteral("yyyymmdd") : M.Format, N);
        else if (M.IsName(QStringLiteral("time")))
            V = TMacro::FormatDateTime(M.Format.isEmpty() ? QStringLiteral("hhnnss") : M.Format, N - std::floor(N));
        // A format given by the user, such as yyyy/mm/dd, can bring in characters that mean
        // something in a path, so the value goes through PrepareFileName. A macro of another name
        // gets an empty value.
        M.Value = V.isEmpty() ? V : PrepareFileName(V, {pfnTrim}, 0);
    }
    return T.Value();
}

bool TConverterCommandKeys::ProcessCommandLine(const QString& Cmd)
{
    // Macros are expanded in the whole line before it is taken apart, so they work in the value of
    // any key and not just in the destination.
    try {
        return TCommandKeys::ProcessCommandLine(ExpandMacros(Cmd));
    } catch (...) {
        // Whatever refused the line (a word that is no key, a text log that
        // can't be made), the XML log it names is this run's: the one of
        // the run before must not be read for it. A log that can't be named
        // gives way to the error that ended the keys.
        try {
            if (!FXMLLogTaken) TakeXMLLog();
        } catch (const Exception&) {
        }
        // The log held back (Start) takes the error that ended the keys;
        // one that can't be written is let go, and the error goes to the
        // console.
        try {
            if (TCustomProperties* P = GetProperties()) P->ReleaseLog();
        } catch (const Exception&) {
        }
        // Passes on the error that ended the keys. The two attempts above catch their own
        // exceptions, so those do not take its place.
        throw;
    }
}

void TConverterCommandKeys::TakeXMLLog()
{
    // Once: a log the keys let go (named as an output of the run) is not
    // named again.
    FXMLLogTaken = true;
    // The flag is already up at this point. If setting the name throws, the handler in
    // ProcessCommandLine does not try the same name a second time.
    if (const QString Xml = ParamValue(QStringLiteral("xmllog")); !Xml.isEmpty() && GetProperties())
        TCommandKeys::SetKeyValue(QStringLiteral("xmllog"), Xml);
}

// Applies the keys that the others depend on, wherever they stand in the line. The log comes
// first, so that what goes wrong later can be written to it; the convert type comes last, and the
// format keys need it before they can be set.
void TConverterCommandKeys::Start()
{
    // A bare log name lies in the current folder, as a bare destination
    // does; "stdout" and "stderr" are the console.
    QString Log = ParamValue(QStringLiteral("log"));
    if (Log.compare(QLatin1String("stdout"), Qt::CaseInsensitive) != 0 &&
        Log.compare(QLatin1String("stderr"), Qt::CaseInsensitive) != 0)
        Log = MakeAbsolute(Log);
    // Given without a value, "-logmode" appends and "-verbosity" writes
    // the detailed log, from the log's first line.
    if (KeyExists(QStringLiteral("logmode")))
        TCommandKeys::SetKeyValue(QStringLiteral("logmode"), ParamValue(QStringLiteral("logmode")));
    // The log keeps its lines back, and an old file of its name as it is,
    // until the run's outputs are known (Commit): a log named as one of
    // them is refused with that file untouched.
    if (!Log.isEmpty() && GetProperties()) GetProperties()->HoldLog();
    if (!Log.isEmpty()) TCommandKeys::SetKeyValue(QStringLiteral("log"), Log);
    if (KeyExists(QStringLiteral("verbosity")))
        TCommandKeys::SetKeyValue(QStringLiteral("verbosity"), ParamValue(QStringLiteral("verbosity")));
    TakeXMLLog();
    // A "-c" without a type is refused with the other keys given no value.
    if (!ParamValue(QStringLiteral("c")).isEmpty()) {
        // The check comes before the setting, so an unknown type raises EConvertMethod while the
        // settings still hold their old type.
        CheckConvertType(ParamValue(QStringLiteral("c")));
        TCommandKeys::SetKeyValue(QStringLiteral("c"), ParamValue(QStringLiteral("c")));
        // From here on format keys no longer wait (WaitsForConvertType), and Commit does not fall
        // back on the default type.
        FConvertTypeInit = true;
    }
}

QString TConverterCommandKeys::MakeAbsolute(const QString& Path) const
{
    // Web and ftp addresses, absolute paths and empty text come back unchanged. Anything else is
    // taken from the current folder: with /work as that folder, "out/a.txt" becomes
    // "/work/out/a.txt". AcceptRelativePaths turns all of this off.
    if (AcceptRelativePaths || Path.isEmpty()) return Path;
    for (const char* P : {"http:", "https:", "ftp:"})
        if (Path.startsWith(QLatin1String(P), Qt::CaseInsensitive)) return Path;
    if (QDir::isAbsolutePath(Path)) return Path;
    return QDir::current().absoluteFilePath(Path);
}

void TConverterCommandKeys::CheckConvertType(const QString& Value) const
{
    // Passes without a word when there is nothing to check against: a blank value, no "c" key, or
    // a key without a list of types. Callers that need a type must test for an empty value
    // themselves, as Start does.
    const TCommandRecord* C = FindCommand(QStringLiteral("c"));
    if (Value.trimmed().isEmpty() || !C || !C->Format || C->Format->Count() == 0) return;
    // "_" is left out, as the options read a convert type: "p_d_f" is PDF.
    if (!C->Format->CanConvert(QString(Value.trimmed()).remove(QLatin1Char('_'))))
        throw EConvertMethod(QStringLiteral("Invalid convert method: ") + Value);
}

void TConverterCommandKeys::CheckWizardType(const QString& Value) const
{
    // Two checks, so that the error fits the case: a type nobody knows is refused here, while a
    // known one that the wizard lacks gets the message below, which lists the types it has.
    CheckConvertType(Value);
    const TCommandRecord* W = FindCommand(QStringLiteral("wizard"));
    if (Value.trimmed().isEmpty() || !W || !W->Format) return;
    if (W->Format->CanConvert(QString(Value.trimmed()).remove(QLatin1Char('_')))) return;
    QStringList Types;
    for (int i = 0; i < W->Format->Count(); ++i) Types << W->Format->Item(i).ShortName;
    throw EConvertMethod(QStringLiteral("The wizard does not convert to %1: it converts to %2")
                             .arg(Value, Types.isEmpty() ? QStringLiteral("no type") : Types.join(QStringLiteral(", "))));
}

void TConverterCommandKeys::SetDestinationParam(const QString& Value, bool Replace)
{
    // A second destination is an error unless the caller asks to replace. An empty one does not
    // count as given.
    if (!Replace && !FDestination.isEmpty()) throw Exception(QStringLiteral("Odd destination ") + Value);
    FDestination = MakeAbsolute(Value);
}

void TConverterCommandKeys::SetKeyValue(const QString& Name, const QString& Value)
{
    // Words without a key come in as %1, %2 and so on, and are told apart by their number against
    // UnknowParams. With UnknowParams at 3 and no list file, %1 and %2 are sources and %3 is the
    // destination; at 1, the lone %1 is a source. With a list file the sources are named already,
    // so at 1 the lone %1 is the destination.
    const int U = UnknowParams;
    const bool HasList = KeyExists(QStringLiteral("list"), QStringLiteral("l"));
    if (Name.startsWith(QLatin1Char('%'))) {
        bool Ok = false;
        int n = Name.mid(1).toInt(&Ok);
        if (!Ok) n = 0;
        if (U == 1 && n == 1 && !HasList) {
            FListPath << Value;
        } else if (n == U || (n == 1 && U == 0)) {
            SetDestinationParam(Value, false);
        } else if (n > U) {
            // A number beyond the count is accepted only for a file that exists, and then as one
            // more source.
            if (!QFileInfo(Value).isFile()) throw EInvalidParam(QStringLiteral("Unknown param \"%1\"").arg(Value));
            FListPath << Value;
        } else if (HasList) {
            SetDestinationParam(Value, true);
            // Without an explicit type, the extension of the destination gives it: "/out/all.PDF"
            // sets "pdf". An extension that is no known type is refused before the settings
            // change.
            if (!FConvertTypeInit) {
                CheckConvertType(ExtractFileExtNoDot(Value));
                GetProperties()->SetConvertTypeStr(ExtractFileExtNoDot(Value).toLower());
            }
        } else {
            FListPath << Value;
        }
        return;
    }
    // Replaces the sources gathered so far with the list file. It is not opened here; Commit reads
    // its lines.
    if (SameText(Name, QStringLiteral("list")) || SameText(Name, QStringLiteral("l"))) {
        FListPath = QStringList{Value};
        FListByFile = true;
        return;
    }
    // Nothing to store for these: CreateFileList asks KeyExists about the recursion, and the log
    // mode is applied by Start or along with the log's name.
    for (const char* N : {"-recurse", "-r", "-fo", "logmode", "-h", "-help", "-?", "-v", "-version"})
        if (SameText(Name, QLatin1String(N))) return;
    // Read where the sources are listed (SortCriteria); a value it does not
    // know would be taken as "unsorted" without a word.
    if (SameText(Name, QStringLiteral("sort"))) {
        const TCommandRecord* R = FindCommand(Name);
        if (!R || !R->Format || !R->Format->CanConvert(Value))
            throw InvalidKeyValue(Value, Name);
        return;
    }
    if (SameText(Name, QStringLiteral("wizard"))) {
        FShowWizard = true;
        // The type is checked before the stored settings are read, so a refused one leaves the
        // properties as they were.
        CheckWizardType(Value);
        // From the settings' root: the store stands wherever its last reader left it.
        if (IXMLIni* Ini = CmdProjectDesktopIni(); Ini && Ini->OpenKey(QStringLiteral("\\Desktop\\Properties"), false))
            GetProperties()->LoadRunSettings(*Ini, Value);
        else GetProperties()->SetConvertTypeCmd(Value);
        // On both ways the properties have been given their type, so format keys that follow apply
        // at once and override what was loaded.
        FConvertTypeInit = true;
        return;
    }
    if (SameText(Name, QStringLiteral("optionfile"))) {
        // The lines of that file come back through this method, so one option file may name
        // another. LoadOptionFile stops a circle.
        LoadOptionFile(Value);
        return;
    }
    if (SameText(Name, QStringLiteral("-nogui"))) {
        GetProperties()->SetNoGUI(true);
        return;
    }
    if (SameText(Name, QStringLiteral("ext"))) {
        // An extension ends a name: a delimiter in it would make folders; a
        // control character, or one XML can't hold, a name that the XML log
        // can't record as it is on disk.
        const bool Control = std::any_of(Value.cbegin(), Value.cend(), [](QChar C) { return C.unicode() < 0x20 || C.unicode() == 0x7F; });
        if (Value.contains(QLatin1Char('/')) || Value.contains(QLatin1Char('\\')) || Control
            || LeaveOutNonXmlChars(Value) != Value)
            throw InvalidKeyValue(Value, Name);
        // Kept as written until Commit, which takes off a leading dot.
        FCustomExt = Value;
        return;
    }
    if (SameText(Name, QStringLiteral("log"))) {
        // The mode goes ahead of the name, as in Start, so that the log is not named while it is
        // still open whether to append or overwrite.
        if (KeyExists(QStringLiteral("logmode")))
            TCommandKeys::SetKeyValue(QStringLiteral("logmode"), ParamValue(QStringLiteral("logmode")));
        TCommandKeys::SetKeyValue(Name, Value);
        return;
    }
    if (SameText(Name, QStringLiteral("lang"))) {
        // Every text the program shows from here on is in that language.
        const TCommandRecord* R = FindCommand(Name);
        // The value has to be in the key's list, and the callback has to exist and accept it. If
        // one of these fails, the key is refused rather than leaving the old language in force
        // unnoticed.
        const bool Known = R && R->Format && R->Format->CanConvert(Value);
        if (!Known || !CmdLineProject().UseLanguage || !CmdLineProject().UseLanguage(R->Format->Convert(Value).toString()))
            throw InvalidKeyValue(Value, Name);
        return;
    }
    // Start has already applied the type of the command line, so only the flag is raised. A type
    // line in an option file is dealt with in LoadOptionFile and does not get here.
    if (SameText(Name, QStringLiteral("c")) || SameText(Name, QStringLiteral("ConvertType"))) {
        FConvertTypeInit = true;
        return;
    }
    // A relative pack archive lies in the current folder, as a log does,
    // also where relative paths are the archive's folders: it is known, and
    // checked, before the run.
    if ((SameText(Name, QStringLiteral("pack")) || SameText(Name, QStringLiteral("PackFileName"))) && !Value.isEmpty()) {
        TCommandKeys::SetKeyValue(Name, QFileInfo(Value).absoluteFilePath());
        return;
    }
    // Such a key is set aside with its value until Commit knows the type. The last field records
    // whether it came from the command line itself, which decides if an empty value is refused
    // later.
    if (WaitsForConvertType(Name)) {
        // An option file's line keeps its empty value.
        FWaitValues.push_back({Name, Value, FOptionFiles.isEmpty()});
        return;
    }
    TCommandKeys::SetKeyValue(Name, Value);
}

bool TConverterCommandKeys::WaitsForConvertType(const QString& Name) const
{
    // Once the type is set no key waits. Before that, the ones that do are found by the long name
    // of their record, so "-combine" is recognised as CombineFiles.
    if (FConvertTypeInit) return false;
    const TCommandRecord* R = KeyRecord(Name);
    return R && (R->LongName.startsWith(QStringLiteral("format."), Qt::CaseInsensitive) ||
                 SameText(R->LongName, QStringLiteral("combinefiles")));
}

bool TConverterCommandKeys::TakesEmptyValue(const QString& Name) const
{
    // The property of a key that waits is known once the convert type is:
    // its value is weighed then (Commit).
    return WaitsForConvertType(Name) || TCommandKeys::TakesEmptyValue(Name);
}

bool TConverterCommandKeys::NeedsValue(const QString& Name) const
{
    if (TCommandKeys::NeedsValue(Name)) return true;
    // By the key's record, so that a property's name on an option file's
    // line ("PackFileName=") is the key's.
    const TCommandRecord* R = KeyRecord(Name);
    // Without a record the name is compared as it was written, so the list holds both spellings of
    // some keys.
    const QString Key = R ? R->ShortName : Name;
    for (const char* N : {"pack", "log", "xmllog", "olm", "optionfile", "wizard", "ext", "c", "ConvertType", "sort", "lang",
                          "list", "l"})
        if (SameText(Key, QLatin1String(N))) return true;
    return false;
}

void TConverterCommandKeys::LoadOptionFile(const QString& FileName)
{
    const QString Path = QFileInfo(MakeAbsolute(FileName)).absoluteFilePath();
    // The canonical path sees through links, so the same file under two names is still recognised.
    // It is empty for a file that does not exist; the absolute path stands in, and reading then
    // raises the error.
    const QString Key = QFileInfo(Path).canonicalFilePath().isEmpty() ? Path : QFileInfo(Path).canonicalFilePath();
    if (FOptionFiles.contains(Key))
        throw EInvalidParam(QStringLiteral("The option file refers to itself: ") + FileName);
    const QStringList Lines = ReadTextLines(Path);
    // Holds the files being read at the moment, not those read before: a file that leads back to
    // itself through another is refused, while naming one file twice in a row is allowed. The
    // entry is made after the reading, so a file that cannot be opened leaves none.
    FOptionFiles << Key;
    try {
        for (const QString& Raw : Lines) {
            const QString Line = Raw.trimmed();
            if (Line.isEmpty() || Line.startsWith(QLatin1Char(';'))) continue;
            // A line with a leading dash is a switch as a whole: it is not split at an equals sign
            // and has no value.
            if (Line.startsWith(QLatin1Char('-'))) {
                SetKeyValue(Line, QString());
                continue;
            }
            const qsizetype Eq = Line.indexOf(QLatin1Char('='));
            // A line with neither a leading dash nor an equals sign is passed over without an
            // error.
            if (Eq < 0) continue;
            const QString Name = Line.left(Eq).trimmed();
            // Split at the first equals sign, so the value may contain more of them. The value is
            // not trimmed in front: "ext= txt" keeps its blank.
            const QString Value = Line.mid(Eq + 1);
            // The rule of the command line: an empty "pack=" or "log=" would
            // undo the key given there, and leave the run's files unsaid.
            if (Value.isEmpty() && NeedsValue(Name)) throw InvalidKeyValue(Value, Name);
            if (SameText(Name, QStringLiteral("c")) || SameText(Name, QStringLiteral("ConvertType"))) {
                // The convert type of a file line is applied here: the one of
                // the command line was applied before any other key.
                CheckConvertType(Value);
                TCommandKeys::SetKeyValue(QStringLiteral("c"), Value);
                FConvertTypeInit = true;
                continue;
            }
            SetKeyValue(Name, Value);
        }
    } catch (...) {
        // Taken back on failure as well, or the next command line would see this file as referring
        // to itself.
        FOptionFiles.removeAll(Key);
        throw;
    }
    FOptionFiles.removeAll(Key);
}

TSortCriteria TConverterCommandKeys::SortCriteria() const
{
    // A missing key gives unsorted. Otherwise the number of the matching item in the key's list is
    // the criteria itself: "name" is item 1.
    const QString V = ParamValue(QStringLiteral("sort"));
    const TCommandRecord* R = FindCommand(QStringLiteral("sort"));
    if (V.isNull() || !R || !R->Format || !R->Format->CanConvert(V)) return scUnsorted;
    return static_cast<TSortCriteria>(R->Format->Convert(V).toInt());
}

// Gathers the matching files of one folder into its own list in FScanned, going into subfolders
// when Recurse is set. The result tells whether this call found a file, here or further down.
bool TConverterCommandKeys::ScanFolder(const QString& Folder, const TRegExFileFilter& Filter, bool Recurse,
                                       TSortCriteria Criteria, QSet<QString>& Visited)
{
    const QFileInfo FI(Folder);
    const QString Canon = FI.canonicalFilePath();
    // An empty canonical path means that the folder does not exist. Comparing canonical paths also
    // ends the recursion when a link leads back to a folder above.
    if (Canon.isEmpty() || Visited.contains(Canon)) return false;
    Visited.insert(Canon);
    const QString Key = QDir::cleanPath(Folder);
    TSortFileList* List = nullptr;
    for (auto& E : FScanned)
        if (E.first == Key) List = E.second.get();
    if (!List) {
        // The list sits behind a unique_ptr because the recursion below adds to FScanned and may
        // move its elements; List stays valid, as only the pointer to it moves.
        FScanned.emplace_back(Key, std::make_unique<TSortFileList>(Criteria));
        List = FScanned.back().second.get();
    }
    bool Any = false;
    // Hidden and system entries are taken too. No order is asked for here, since the sort criteria
    // decides it later.
    const QFileInfoList Entries = QDir(Folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& E : Entries) {
        if (E.isDir()) {
            if (Recurse && ScanFolder(E.filePath(), Filter, Recurse, Criteria, Visited)) Any = true;
            continue;
        }
        // Names that begin with "~$" are the owner files that Microsoft Office leaves beside an
        // open document, and they are not documents themselves.
        if (E.fileName().startsWith(QStringLiteral("~$")) || !Filter.IsValidFile(E.fileName())) continue;
        List->Add(E.filePath());
        Any = true;
    }
    return Any;
}

void TConverterCommandKeys::CreateFileList(const QString& Source)
{
    QString FilePath = Source;
    if (IsFileExt(FilePath, QStringLiteral("lnk"))) {
        const QString T = ResolveShortcut(FilePath);
        if (!T.isEmpty()) FilePath = T;
    }
    FilePath = MakeAbsolute(FilePath);
    // A handler takes over the whole job: nothing below runs, and it is given the path after
    // shortcuts and relative names have been resolved.
    if (FOnCreateFileList) {
        FOnCreateFileList(this, FilePath);
        return;
    }
    if (IsArchiveFile(FilePath)) {
        TUnpackFiles(GetList(), FilePath, FilterExts()).Extract();
        return;
    }
    const bool Recurse = KeyExists(QStringLiteral("-r"), QStringLiteral("-Recurse"));
    TFileList& List = GetList();
    // A web address is listed as it stands. It must not reach the steps below, which would look
    // for it on disk and read a question mark in it as a mask.
    if (FilePath.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        FilePath.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        List.Add(FilePath);
        return;
    }
    const TSortCriteria Criteria = SortCriteria();
    // Cleared here as well as at the end, because an error further down leaves the method with
    // lists still in it.
    FScanned.clear();
    QSet<QString> Visited;
    // The whole text is tried as one file before it is split, so a file whose name contains a
    // semicolon is still found.
    if (QFileInfo(FilePath).isFile()) {
        List.Add(FilePath);
    } else {
        for (const QString& W : FilePath.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString Word = W.trimmed();
            if (Word.isEmpty()) continue;
            const QString Plain = ExcludeTrailingDelimiter(Word);
            const bool Masked = Word.contains(QLatin1Char('*')) || Word.contains(QLatin1Char('?'));
            if (!Masked && QFileInfo(Plain).isDir()) {
                // A bare folder is searched with the extensions of the filter: doc and txt make
                // "*.doc;*.txt". With an empty filter the mask is "*.*".
                QStringList Masks;
                for (const QString& E : FilterExts()) Masks << QStringLiteral("*.") + E;
                const QString Mask = Masks.isEmpty() ? QStringLiteral("*.*") : Masks.join(QLatin1Char(';'));
                TRegExFileFilter Filter(Mask);
                // A folder that yields nothing is an error whatever IgnoreInvalidSource says; that
                // flag covers only words without a mask further down.
                if (!ScanFolder(Plain, Filter, Recurse, Criteria, Visited))
                    throw EFileNotFound(QStringLiteral("No files found in the folder\r\n") + Word);
                continue;
            }
            if (!Masked && QFileInfo(Word).isFile()) {
                List.Add(Word);
                continue;
            }
            // Here the word is a mask, or a name that is neither a folder nor a file. It is parted
            // into folder and mask, and a word without a folder is searched for in the current
            // one.
            const QString Folder = ExtractPathEx(Word);
            const QString Mask = ExtractNameEx(Word);
            TRegExFileFilter Filter(Mask);
            const bool Found = QFileInfo(Folder.isEmpty() ? QStringLiteral(".") : Folder).isDir() &&
                               ScanFolder(Folder.isEmpty() ? QStringLiteral(".") : Folder, Filter, Recurse, Criteria, Visited);
            if (!Found) {
                if (Masked)
                    throw EFileNotFound(QStringLiteral("No files found in the folder\r\n") + Word +
                                        QStringLiteral("\rmatching mask\r\n") + Mask);
                if (!IgnoreInvalidSource)
                    throw EFileNotFound(QStringLiteral("No files found matching mask\r") + Word);
            }
        }
    }
    // Scanned files are added after the loop, so files named outright in the same source come
    // before them: "in;b.txt" lists b.txt first.
    for (auto& E : FScanned) E.second->AssignTo(List);
    FScanned.clear();
}

QStringList TConverterCommandKeys::FilterExts() const
{
    QStringList Exts;
    for (const QString& E : GetFilterText().split(QLatin1Char(';'), Qt::SkipEmptyParts)) Exts << E.trimmed();
    return Exts;
}

void TConverterCommandKeys::xCreateFileList(const QStringList& SourceFiles)
{
    // Cleared so that a later Commit does not add the sources of the command line to the files
    // given here.
    FListPath.clear();
    GetList().Clear();
    for (const QString& S : SourceFiles) CreateFileList(S);
}

void TConverterCommandKeys::AddFileToList(const QString& FileName)
{
    QString Name = FileName;
    if (IsFileExt(Name, QStringLiteral("lnk"))) {
        const QString T = ResolveShortcut(Name);
        if (!T.isEmpty()) Name = T;
    }
    // Blank lines of a list file end here. Unlike CreateFileList, this method takes one name at a
    // time and knows no masks or folders.
    if (Name.isEmpty()) return;
    if (IsArchiveFile(Name)) {
        TUnpackFiles(GetList(), MakeAbsolute(Name), FilterExts()).Extract();
        return;
    }
    GetList().Add(MakeAbsolute(Name));
}

// Completes the settings once the keys are in. The steps build on each other: the sources first,
// then the destination and the convert type, then the keys that waited for the type, and last the
// checks that need all of these.
void TConverterCommandKeys::Commit()
{
    TCustomProperties* P = GetProperties();
    TFileList& List = GetList();
    if (FListByFile) {
        if (FListPath.isEmpty()) throw EFileNotFound(QStringLiteral("The file list not defined"));
        for (QString Line : ReadTextLines(MakeAbsolute(FListPath.first()))) {
            Line = Line.trimmed();
            // The two quotes are removed independently, so a line with only one of them loses that
            // one.
            if (Line.startsWith(QLatin1Char('"'))) Line.remove(0, 1);
            if (Line.endsWith(QLatin1Char('"'))) Line.chop(1);
            AddFileToList(Line);
        }
        List.FindBasePath();
    } else {
        for (const QString& S : FListPath) CreateFileList(S);
    }
    // In this mode there is no output path, so the word that SetKeyValue took for the destination
    // is really the last source.
    if (NoDestination && !FDestination.isEmpty()) {
        AddFileToList(FDestination);
        FDestination.clear();
        P->SetDestination(QString());
    }
    // Worked out again, because the step above may have added a file and sources from the command
    // line have not been through it yet.
    List.FindBasePath();
    // One leading dot is dropped, so "ext=.txt" and "ext=txt" mean the same.
    if (!FCustomExt.isEmpty()) P->DefaultExt = FCustomExt.startsWith(QLatin1Char('.')) ? FCustomExt.mid(1) : FCustomExt;
    if (!NoDestination) P->CmdSetDestination(FDestination);
    // No key named a type, so the settings' own default is used. It has to be settled before the
    // loop below, whose keys belong to the type.
    if (!FConvertTypeInit) {
        const QString T = P->GetDefaultConvertType();
        CheckConvertType(T);
        if (!T.isEmpty()) P->SetConvertTypeStr(T);
        FConvertTypeInit = true;
    }
    // The member is emptied before the loop, so an error part way leaves no keys behind for a
    // later Commit. The keys are applied in the order in which they were given.
    const std::vector<TWaitingKey> Wait = std::exchange(FWaitValues, {});
    for (const TWaitingKey& W : Wait) {
        // The empty value could not be judged earlier, as the property was not yet known. The test
        // applies to keys of the command line; option file lines keep theirs.
        if (W.Given && W.Value.isEmpty() && !TCommandKeys::TakesEmptyValue(W.Name)) throw InvalidKeyValue(W.Value, W.Name);
        TCommandKeys::SetKeyValue(W.Name, W.Value);
    }
    {
        QString Invalid;
        // Not an error at this point: the name is left in InvalidFile for the caller.
        if (!CmdProjectCanConvertFiles(List, Invalid)) InvalidFile = Invalid;
    }
    // No destination was given and none could be worked out. With no sources at all that is an
    // error; otherwise the first source is reported through InvalidFile.
    if (!NoDestination && P->Destination().isEmpty() && !P->InitDestination()) {
        if (List.Count() == 0) throw ECanNotConvert(QStringLiteral("Can not convert files"));
        InvalidFile = List.GetFile(0);
    }
    P->CommitCmd();
    if (!NoDestination) {
        QString Error;
        if (!P->SettleSingleOutput(Error)) throw Exception(Error);
    }
    P->SettleRunTargets();
}

QString TConverterCommandKeys::GetHelpFooter() const
{
    // The words are translated one by one; the markup stays ours.
    const QString Macro = QStringLiteral("<li>&nbsp;<b><font color=clNavy>&lt;%1[:format]&gt;</font></b> - %2 <b>%3</b>");
    QString S = QStringLiteral("<br><b><i>") + Translate(QStringLiteral("By the way")) + QStringLiteral("</i></b> ") +
                Translate(QStringLiteral("You can use macroses in the Destination path")) + QStringLiteral("<UL>") +
                Macro.arg(QStringLiteral("DATE"), Translate(QStringLiteral("current date, default format is")),
                          QStringLiteral("yyyymmdd")) +
                Macro.arg(QStringLiteral("TIME"), Translate(QStringLiteral("current time, default format")),
                          QStringLiteral("hhmmss")) +
                QStringLiteral("</UL>");
    // The result in the example comes from ExpandMacros itself, so the help shows what the
    // template gives at the moment it is read.
    if (FOwner)
        S += QStringLiteral("<br><font color=clGray><b>") + Translate(QStringLiteral("For example:")) +
             QStringLiteral("</b> ") + Translate(QStringLiteral("destination")) +
             QStringLiteral(" <b>/tmp/&lt;DATE&gt;_&lt;TIME:hhmm&gt;</b> ") + Translate(QStringLiteral("produce file")) +
             QStringLiteral(" <b>") + ExpandMacros(QStringLiteral("/tmp/<DATE>_<TIME:hhmm>")) +
             QStringLiteral("</b></font><br>");
    return S;
}

bool TConverterCommandKeys::ShowInDescription(TPersistent*, const TCommandRecord& Record) const
{
    // Left out of the description, mostly because the log keys say how a run reports and nothing
    // about the documents. The comparison is with the long name.
    for (const char* N : {"LogVerbosity", "LogFileName", "LogMode", "DoAccessViolation"})
        if (SameText(Record.LongName, QLatin1String(N))) return false;
    return true;
}

QString TConverterCommandKeys::GetKeyCaption(const TCommandRecord& Record) const
{
    return Translate(Record.Description);
}

QString TConverterCommandKeys::GetValueText(const QVariant& Value, const TCommandRecord&) const
{
    return Value.toString();
}

bool TConverterCommandKeys::IncludeInCommandLine(const QString& PropName) const
{
    // Takes the bare property name, without the path before it, so it also leaves out a property
    // of that name inside a nested object.
    return !SameText(PropName, QStringLiteral("LogVerbosity")) && !SameText(PropName, QStringLiteral("LogFileName"));
}

std::vector<TCommandArg> TConverterCommandKeys::GenerateCommandArgs(bool WithSecrets) const
{
    std::vector<TCommandArg> S;
    const TCustomProperties* P = GetProperties();
    if (!P) return S;
    // Has to be the first argument: GenerateCommandLine quotes a value at index 0 without looking
    // at its content.
    if (!P->Destination().isEmpty()) S.push_back({P->Destination(), true});
    for (const auto& R : FList) {
        TPersistent* Target = ResolveOwner(R->LongName);
        if (!Target) continue;
        const QString PropName = R->LongName.section(QLatin1Char('.'), -1);
        const TPropInfo* Info = Target->PropTable().Find(PropName);
        // Passes over keys with no plain property behind them and those marked to be ignored.
        // Secret ones are dropped only when WithSecrets is false; GenerateCommandLine passes true,
        // so its text contains them.
        if (!Info || Info->Kind == TPropKind::Object || Info->Has(pfCmdIgnore) || !IncludeInCommandLine(PropName) ||
            (!WithSecrets && Info->Has(pfSecret)))
            continue;
        const QString Text = GetPropText(*Target, *Info);
        const bool Ordinal = Info->Kind != TPropKind::String && Info->Kind != TPropKind::Float &&
                             Info->Kind != TPropKind::Set;
        if (R->IsSwitch()) {
            // A switch at its default is not written. Where no default is declared, off counts as
            // the default.
            if (Info->Default.isNull() ? (GetPropValue(*Target, *Info).toLongLong() == 0)
                                       : SameText(Text, Info->Default))
                continue;
            // Reached only when the switch differs from its default. One that is on by default and
            // now off comes out as "-ds:off", and one turned on as "-ds".
            const bool Off = GetPropValue(*Target, *Info).toLongLong() == 0;
            S.push_back({R->ShortName + (Off ? QStringLiteral(":off") : QString()), false});
            continue;
        }
        if (Ordinal || Info->Kind == TPropKind::Float) {
            // Numbers and enumerations at their default are left out too, with 0 standing in where
            // none is declared. Strings and sets are not compared with a default.
            if (!Info->Default.isNull() && SameText(Text, Info->Default)) continue;
            if (Info->Default.isNull() && GetPropValue(*Target, *Info).toDouble() == 0) continue;
        }
        QString V;
        if (Info->Kind == TPropKind::Set) {
            // A set is written as "[a,b]", with names from the key's list where it knows the item.
            // An empty set becomes "[]", so the test for empty text below does not drop it.
            QStringList Items = Text.split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (R->Format)
                for (QString& I : Items) {
                    const QString L = R->Format->GetName(I, true);
                    if (!L.isEmpty()) I = L;
                }
            V = QLatin1Char('[') + Items.join(QLatin1Char(',')) + QLatin1Char(']');
        } else if (R->Format) {
            const QVariant Raw = GetPropValue(*Target, *Info);
            // The name is looked up by the raw value and then by its text. If both fail the method
            // throws, since a line without the key would run with another setting.
            V = R->Format->GetName(Raw, true);
            if (V.isEmpty()) V = R->Format->GetName(Text, true);
            if (V.isEmpty())
                throw Exception(QStringLiteral("Can not process property %1 for value %2").arg(R->LongName, Text));
        } else {
            V = Text;
        }
        if (V.isEmpty()) continue;
        // Key and value are separate arguments and carry no quotes; only GenerateCommandLine adds
        // them, for text.
        S.push_back({QLatin1Char('-') + R->ShortName, false});
        S.push_back({V, true});
    }
    return S;
}

QString TConverterCommandKeys::GenerateCommandLine() const
{
    QStringList Parts;
    const std::vector<TCommandArg> Args = GenerateCommandArgs(true);
    for (size_t i = 0; i < Args.size(); ++i) {
        QString A = Args[i].Text;
        // The destination is always quoted, values with blanks or dashes too.
        if (Args[i].IsValue && (i == 0 || A.contains(QLatin1Char(' ')) || A.contains(QLatin1Char('-'))))
            A = QLatin1Char('"') + A + QLatin1Char('"');
        Parts << A;
    }
    return Parts.join(QLatin1Char(' '));
}

QString TConverterCommandKeys::GenerateDescription(TCustomProperties* Properties) const
{
    QString S = QStringLiteral("<UL>");
    if (!Properties) return S + QStringLiteral("</UL>");
    if (!Properties->Destination().isEmpty())
        S += QStringLiteral("<li>") + Translate(QStringLiteral("Destination")) + QStringLiteral(": ") +
             Properties->Destination() + QStringLiteral("</li>");
    for (const auto& R : FList) {
        TPersistent* Cur = Properties;
        const QStringList Parts = R->LongName.split(QLatin1Char('.'));
        // Walks the path from the Properties passed in, which need not be the object that
        // ResolveOwner starts from. The loop stops before the last part, which is the property
        // itself, and a missing step ends it with null.
        for (int i = 0; Cur && i + 1 < Parts.size(); ++i) {
            const TPropInfo* P = Cur->PropTable().Find(Parts[i]);
            Cur = P && P->Kind == TPropKind::Object ? GetObjectProp(*Cur, *P) : nullptr;
        }
        if (!Cur) continue;
        const TPropInfo* Info = Cur->PropTable().Find(Parts.last());
        if (!Info || Info->Kind == TPropKind::Object || !ShowInDescription(Cur, *R) ||
            !Properties->ShowDescription(Info->Name))
            continue;
        // Switches are shown as Yes or No even at their default, unlike in GenerateCommandArgs.
        if (R->IsSwitch()) {
            const bool On = GetPropValue(*Cur, *Info).toLongLong() != 0;
            S += QStringLiteral("<li>") + GetKeyCaption(*R) + QStringLiteral(": ") +
                 Translate(On ? N_("Yes") : N_("No")) + QStringLiteral("</li>");
            continue;
        }
        QString V;
        if (Info->Kind == TPropKind::Set) {
            QStringList Items = GetPropText(*Cur, *Info).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString& I : Items) {
                // Items the key's list does not know are shown by their own text rather than
                // dropped.
                const QString N = R->Format ? R->Format->GetName(I, false) : QString();
                I = N.isEmpty() ? GetValueText(I, *R) : Translate(N);
            }
            V = QLatin1Char('[') + Items.join(QLatin1Char(',')) + QLatin1Char(']');
        } else if (R->Format) {
            // Tried by value and then by text, as for the command line, but a value without a name
            // raises no error here.
            V = R->Format->GetName(GetPropValue(*Cur, *Info), false);
            if (V.isEmpty()) V = R->Format->GetName(GetPropText(*Cur, *Info), false);
            V = Translate(V);
        } else {
            V = GetValueText(GetPropValue(*Cur, *Info), *R);
        }
        if (V.isEmpty()) continue;
        S += QStringLiteral("<li>") + GetKeyCaption(*R) + QStringLiteral(": ") + V + QStringLiteral("</li>");
    }
    return S.trimmed() + QStringLiteral("</UL>");
}
