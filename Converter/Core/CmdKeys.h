#pragma once
// Command-line keys: a parser that splits a command line into named and
// numbered parameters, value tables of keys, and the key table of a program
// bound by name to the published properties of an options object.
//
// Keys start with "-" only: a "/" on Linux starts an absolute path.

#include "Common/Exceptions.h"
#include "Common/FormatSettings.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Core/cmTranslate.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

WENDLORE_EXCEPTION(EInvalidCommandKey, Exception)
WENDLORE_EXCEPTION(EInvalidCommandKeyValue, Exception)

// The error of a value a key does not take (none at all among them), the
// key named as it was typed.
EInvalidCommandKeyValue InvalidKeyValue(const QString& Value, const QString& Name);

// Splits a command line (program path first) into "Name=Value" parameters:
// keys by name, positional parameters as "%1", "%2", ...
class TCmdParser {
public:
    // Keys: one name a line; a leading "-" marks a switch (no value).
    TCmdParser(const QString& Keys, const QString& Cmd);
    // Fills Params and UnknowParams; raises EInvalidParam.
    void Execute();
    const QStringList& Params() const { return FParams; }

    // Positional parameters met before the first key, counted from -1 (the
    // program path); the value of a "list" key counts as one.
    int UnknowParams = -1;

private:
    int FindKey(const QString& Name) const;

    QString FCmd;
    int FPos = 1;
    QStringList FKeys;
    std::vector<bool> FSwitch;
    QStringList FParams;
};

// One named value of a key.
struct TPropertyRecord {
    QVariant Value;
    QString LongName;
    QString ShortName;
    QString Description;
};

// The named values of one key: typed name to stored value and back.
class TPropertyFormat : public TObject {
public:
    TPropertyFormat() = default;
    virtual QString GetItemDescription(const TPropertyRecord& Record) const;
    virtual void Add(const QVariant& Value, const QString& LongName, const QString& ShortName,
                     const QString& Description = QString());
    // The value of the first record named Name (either name, case ignored);
    // Name itself when none matches.
    virtual QVariant Convert(const QString& Name) const;

    void Remove(const QVariant& Value);
    bool CanConvert(const QString& Name) const;
    QString GetName(const QVariant& Value, bool bLong) const;
    QString GetHelp(bool Interactive) const;
    QString GetTextHelp() const;

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    int Count() const { return static_cast<int>(FList.size()); }
    const TPropertyRecord& Item(int Index) const { return FList[static_cast<size_t>(Index)]; }

protected:
    std::vector<TPropertyRecord> FList;
    bool FVisible = false;
};

// One key of the table.
struct TCommandRecord {
    // The property path in the owner ("PDF.Title"); may name no property.
    QString LongName;
    // The key as typed; a leading "-" makes a switch ("-do").
    QString ShortName;
    QString Description;
    std::unique_ptr<TPropertyFormat> Format;
    QString Comment;
    bool Visible = true;
    // The value counts something (files, threads, levels): a negative
    // number is an invalid value.
    bool Count = false;
    // For descendants (the definition's keys keep their element here).
    void* UserData = nullptr;

    bool IsSwitch() const { return ShortName.startsWith(QLatin1Char('-')); }
};
using PCommandRecord = TCommandRecord*;

// Whether the HTML help is the interactive form (on by default).
bool& CmdHelpInteractive();

class TCommandKeys : public TObject {
public:
    explicit TCommandKeys(TPersistent* Owner);
    ~TCommandKeys() override;

    virtual void SetKeyValue(const QString& Name, const QString& Value);
    virtual void Commit() {}
    virtual void Start() {}
    virtual QString FormatExample(const QString& Example, int CustomData) const;
    virtual void AddParserKeys(QStringList& List) {}
    // The object holding the last property of a dotted path; null when an
    // object on the way is missing.
    virtual TPersistent* ResolveOwner(const QString& Path) const;
    virtual QString GetHelpFooter() const { return QString(); }
    virtual bool IsKeyVisible(const TCommandRecord& Record) const { return Record.Visible; }
    virtual bool ShowOffHint(const TCommandRecord& Record) const { return Record.IsSwitch(); }
    // Whether the parameter Name may come without a value: a switch, a
    // positional parameter, or a key whose property is a Boolean or an
    // enumeration (ApplyToProperty sets one of two values, leaves one of
    // more). Any other key is refused without one: it would set an empty
    // name, or nothing at all.
    virtual bool TakesEmptyValue(const QString& Name) const;
    // Whether the key Name is refused without a value wherever it is given,
    // on the command line and on an option file's line alike: its value is
    // a file, a type or a count the run needs (a record marked Count here).
    // An empty value would undo what the command line gave, or name nothing.
    virtual bool NeedsValue(const QString& Name) const;
    // True when at least one parameter was found. Every error passes on;
    // parameters applied before it stay applied.
    virtual bool ProcessCommandLine(const QString& Cmd);
    virtual void Clear() { FParams.clear(); }

    // Appends a visible record; it owns Format.
    PCommandRecord Add(const QString& LongName, const QString& ShortName, const QString& Description,
                       TPropertyFormat* Format = nullptr, void* UserData = nullptr);
    void DeleteCommand(PCommandRecord Record);
    PCommandRecord FindCommand(const QString& Key) const;
    bool KeyExists(const QString& ShortName, const QString& LongName = QString()) const;
    // The value of the last parsed parameter Name (case ignored); null when absent.
    QString ParamValue(const QString& Name) const;
    void AddExample(const QString& Example, int CustomData = 0);
    int CommandCount() const { return static_cast<int>(FList.size()); }
    PCommandRecord GetCommands(int Index) const { return FList[static_cast<size_t>(Index)].get(); }
    const QStringList& Params() const { return FParams; }
    const QList<QPair<QString, int>>& Examples() const { return FExamples; }

    QString GetHelp(bool Clipboard) const;
    QString GetTextHelp() const;
    QString GetOptions() const;

    TPersistent* Owner() const { return FOwner; }

    // "\\" becomes one backslash and "\n" a line feed.
    static QString ExpandValue(const QString& Value);
    // Translated, "{" "}" made into "<" ">", HTML-encoded keeping markup.
    static QString FormatHelpText(const QString& Text);
    // The name of the program file.
    static QString ExeName();

    int UnknowParams = -1;
    // The arguments after the program's name, translated where shown.
    QString Usage = N_("<source> <destination> <options>");
    bool AllowEmptyFileList = false;
    // Separators used to read floating-point values.
    TFormatSettings FormatSettings;

protected:
    // The display name of a key: its short name without leading "-", "/", "\".
    static QString DisplayName(const TCommandRecord& Record);
    // The record of the key Name as typed ("-do:off" is the one of "-do");
    // null when there is none.
    const TCommandRecord* KeyRecord(const QString& Name) const;
    // The property Record names and the object holding it; null when it
    // names none there.
    const TPropInfo* KeyProperty(const TCommandRecord& Record, TPersistent*& Target) const;
    // Applies Value to the property named by Record (steps shared with descendants).
    void ApplyToProperty(const TCommandRecord& Record, const QString& Name, const QString& Value);

    TPersistent* FOwner;
    std::vector<std::unique_ptr<TCommandRecord>> FList;
    QStringList FParams;
    QList<QPair<QString, int>> FExamples;
};
