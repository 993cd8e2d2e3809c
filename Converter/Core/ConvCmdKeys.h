#pragma once
// The command keys of every converter product: the built-in keys, the date
// and time macros, sources and destination from positional parameters,
// option files, and the job's file list built from masks, folders and list
// files, sorted on request.

#include "Common/DateTime.h"
#include "Converter/Core/CmdKeys.h"
#include "Converter/Core/cmProp.h"

#include <QSet>
#include <QStringList>

#include <functional>

enum TSortCriteria { scUnsorted, scName, scDate, scNumbers };

// The files found in one folder, sorted by a criterion.
class TSortFileList : public TObject {
public:
    explicit TSortFileList(TSortCriteria Criteria) : FCriteria(Criteria) {}
    void Add(const QString& FileName);
    void Sort();
    // Sorts, then appends every name to List.
    void AssignTo(TFileList& List);
    void Clear() { FFiles.clear(); }

private:
    struct TInfo {
        QString FullName;
        QString Name;
        TDateTime Date = 0;
        qint64 Nums = 0;
    };
    std::vector<TInfo> FFiles;
    TSortCriteria FCriteria;
};

// One argument of a generated command line: a key ("-c", "-combine:off")
// or a value (the destination first, then the keys' values).
struct TCommandArg {
    QString Text;
    bool IsValue = false;
};

using TCreateFileListEvent = std::function<void(TObject* Sender, const QString& FilePath)>;

class TConverterCommandKeys : public TCommandKeys {
public:
    explicit TConverterCommandKeys(TCustomProperties* Owner);

    void SetKeyValue(const QString& Name, const QString& Value) override;
    void Commit() override;
    void Start() override;
    void AddParserKeys(QStringList& List) override;
    TPersistent* ResolveOwner(const QString& Path) const override;
    QString GetHelpFooter() const override;
    bool ShowOffHint(const TCommandRecord& Record) const override;
    bool ProcessCommandLine(const QString& Cmd) override;
    void Clear() override;
    bool TakesEmptyValue(const QString& Name) const override;
    // The keys of the run's files, type and order: "pack", "log", "xmllog",
    // "olm", "optionfile", "wizard", "ext", "c", "sort", "lang", "list",
    // and the counts.
    bool NeedsValue(const QString& Name) const override;

    virtual QString GetFilterText() const { return QString(); }
    // The extensions of GetFilterText, without dots.
    QStringList FilterExts() const;
    virtual bool ShowInDescription(TPersistent* Object, const TCommandRecord& Record) const;
    virtual QString GetKeyCaption(const TCommandRecord& Record) const;
    virtual QString GetValueText(const QVariant& Value, const TCommandRecord& Record) const;
    virtual bool IncludeInCommandLine(const QString& PropName) const;

    // The date and time macros of a text expanded ("<DATE>", "<TIME:hhnn>").
    static QString ExpandMacros(const QString& Template);
    void CreateFileList(const QString& FilePath);
    void xCreateFileList(const QStringList& SourceFiles);
    void AddFileToList(const QString& FileName);
    // Applies the keys of an option file. A file that takes part in its own
    // chain of option files is refused.
    void LoadOptionFile(const QString& FileName);
    QString GenerateCommandLine() const;
    // The same line as separate arguments; passwords only WithSecrets.
    std::vector<TCommandArg> GenerateCommandArgs(bool WithSecrets) const;
    QString GenerateDescription(TCustomProperties* Properties) const;

    TCustomProperties* GetProperties() const { return static_cast<TCustomProperties*>(FOwner); }
    void SetProperties(TCustomProperties* Value) { FOwner = Value; }
    TFileList& GetList() const { return GetProperties()->List(); }
    bool ShowWizard() const { return FShowWizard; }
    const QString& Destination() const { return FDestination; }
    const QStringList& Sources() const { return FListPath; }
    const TCreateFileListEvent& OnCreateFileList() const { return FOnCreateFileList; }
    void SetOnCreateFileList(const TCreateFileListEvent& Value) { FOnCreateFileList = Value; }

    bool NoDestination = false;
    bool IgnoreInvalidSource = false;
    bool AcceptRelativePaths = false;
    QString InvalidFile;

protected:
    QString MakeAbsolute(const QString& Path) const;
    void SetDestinationParam(const QString& Value, bool Replace);
    // Raises EConvertMethod for a convert type that the table of the "c"
    // key (when it has one) does not list: a type without a task would
    // fail every item of the run. Nothing is checked for an empty value.
    void CheckConvertType(const QString& Value) const;
    // The same for "-wizard", whose table lists the types that have a
    // wizard: another type is refused with the list of those.
    void CheckWizardType(const QString& Value) const;
    // Scans one folder (and its subfolders with Recurse) for Filter's files.
    bool ScanFolder(const QString& Folder, const class TRegExFileFilter& Filter, bool Recurse,
                    TSortCriteria Criteria, QSet<QString>& Visited);
    TSortCriteria SortCriteria() const;
    // Names the XML log of the parameters ("xmllog"), once a line: with
    // the text log, before the other keys, and when the line is refused
    // before that (a word that is no key, a text log that can't be made),
    // so that every run that names one writes its own.
    void TakeXMLLog();
    // Whether the key Name waits for the convert type (Commit): a format's
    // key, whose property lies in the type's format, and "-combine".
    bool WaitsForConvertType(const QString& Name) const;

    TCreateFileListEvent FOnCreateFileList;
    bool FConvertTypeInit = false;
    bool FShowWizard = false;
    bool FListByFile = false;
    QString FDestination;
    QString FCustomExt;
    // The keys that wait for the convert type, in order; Given: from the
    // command line itself, not an option file.
    struct TWaitingKey {
        QString Name;
        QString Value;
        bool Given = false;
    };
    std::vector<TWaitingKey> FWaitValues;
    QStringList FListPath;
    // The option files being read, to refuse loops.
    QStringList FOptionFiles;
    // Per scanned folder, in order of first scan.
    std::vector<std::pair<QString, std::unique_ptr<TSortFileList>>> FScanned;
    bool FXMLLogTaken = false;
};

// Lends the command keys to an options object while it lives; the keys get
// their own options back afterwards.
class TCommandKeysLoan {
public:
    TCommandKeysLoan(TConverterCommandKeys& Keys, TCustomProperties* Properties)
        : FKeys(Keys), FPrevious(Keys.GetProperties())
    {
        Keys.SetProperties(Properties);
    }
    ~TCommandKeysLoan() { FKeys.SetProperties(FPrevious); }
    TCommandKeysLoan(const TCommandKeysLoan&) = delete;
    TCommandKeysLoan& operator=(const TCommandKeysLoan&) = delete;

private:
    TConverterCommandKeys& FKeys;
    TCustomProperties* FPrevious;
};
