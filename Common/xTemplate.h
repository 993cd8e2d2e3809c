#pragma once
// Macro templates: a text with named placeholders such as "[nn]. [date] - [subject]".
// The template is parsed once into literal parts and macros; the caller fills
// each macro's Value (shaped by the macro's own format through Get) and asks
// for the result. The opening bracket, closing bracket and the divider between
// a macro's name and its format are chosen per template ("[]:", "<>:", "[]=").

#include "Common/DateTime.h"
#include "Common/FormatSettings.h"
#include "Common/TObject.h"

#include <QFlags>
#include <QString>

#include <memory>
#include <vector>

struct TMacro {
    QString Name;
    QString Format;
    QString Value;

    // The name equals S ignoring letter case.
    bool IsName(const QString& S) const;
    // AValue in decimal, zero-padded to the width that Format gives.
    QString Get(int AValue) const { return Get(static_cast<qint64>(AValue)); }
    QString Get(qint64 AValue) const;
    // The first n characters for a numeric Format n >= 1, AValue for an empty
    // Format, else the text between the first two characters of Format.
    QString Get(const QString& AValue) const;
    // AValue formatted with Format as a date-time pattern; without a Format,
    // the short date when AValue has a day part, else "hhnnss".
    QString GetDate(TDateTime AValue, const TFormatSettings& Settings = TFormatSettings::User()) const;
    QString Get(TDateTime AValue) const { return GetDate(AValue); }
    // The macro written back as "[name]" or "[name:format]".
    QString Source() const;

    // Formats a date-time by a pattern of d, m, y, h, n, s, z, am/pm, a/p,
    // c, t, tt, ddddd, "/" (date separator), ":" (time separator) and quoted
    // literal text.
    static QString FormatDateTime(const QString& Pattern, TDateTime Value,
                                  const TFormatSettings& Settings = TFormatSettings::Default());
};

using PMacro = TMacro*;

enum TTemplateOptionsType { toFileName = 0x1, toAllowFolders = 0x2 };
Q_DECLARE_FLAGS(TTemplateOptions, TTemplateOptionsType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTemplateOptions)

class TTemplate : public TObject {
public:
    // Delimiters: opening bracket, closing bracket, divider (e.g. "[]:").
    TTemplate(const QString& Template, TTemplateOptions Options, const QString& Delimiters);
    TTemplate(const QString& Template, const QString& Delimiters, TTemplateOptions Options = {});

    int Count() const { return static_cast<int>(FMacro.size()); }
    TMacro& GetMacro(int Index) { return *FMacro.at(Index); }
    const TMacro& GetMacro(int Index) const { return *FMacro.at(Index); }

    // Enumerates the macros in order of appearance.
    class Iterator {
    public:
        Iterator(const TTemplate* Owner, int Index) : FOwner(Owner), FIndex(Index) {}
        TMacro& operator*() const { return *FOwner->FMacro[FIndex]; }
        TMacro* operator->() const { return FOwner->FMacro[FIndex].get(); }
        Iterator& operator++() { ++FIndex; return *this; }
        bool operator==(const Iterator& O) const { return FIndex == O.FIndex; }
        bool operator!=(const Iterator& O) const { return FIndex != O.FIndex; }

    private:
        const TTemplate* FOwner;
        int FIndex;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Count()); }

    // Empties the Value of every macro.
    void ClearValues();
    // The literal parts and macro values in order; with toFileName,
    // characters not allowed in file names become "_".
    QString Value() const;

private:
    struct TPart {
        QString Text;     // the literal text, or bracket + name + bracket
        PMacro Macro;     // null for a literal part
    };

    void Parse(const QString& Template);

    std::vector<std::unique_ptr<TMacro>> FMacro;
    std::vector<TPart> FTemplate;
    TTemplateOptions FOptions;
    QChar FOpenBracket;
    QChar FCloseBracket;
    QChar FFormatDivider;
};
