/*
 * Turns a command line into property values on an owner object, and describes the same keys as
 * HTML or plain-text help. TCommandKeys::ProcessCommandLine derives the parser's key list from its
 * records, and TCmdParser cuts the line into "Name=Value" entries. These pass through SetKeyValue
 * to ApplyToProperty, which finds the property by the record's LongName and writes it, with a
 * TPropertyFormat translating value names where the record has one. Records have to be added
 * before a line is processed; KeyExists and ParamValue then answer from the entries that line left
 * in FParams.
 */
#include "Converter/Core/CmdKeys.h"

#include "Common/xUtils.h"
#include "Converter/Core/cmTranslate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Double quotes and dashes count as blanks, so a token ends at either of them and the skipped text
// tells whether the next word was dashed or quoted. ':' and '=' are not blanks: "do:off" stays one
// token.
bool IsBlank(QChar C)
{
    return C == QLatin1Char(' ') || C == QLatin1Char('"') || C == QLatin1Char('-');
}

bool SameText(const QString& A, const QString& B)
{
    return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

// The name part of a "Name=Value" line.
QString LineName(const QString& Line)
{
    // The first '=' is the separator, so a value may hold more of them: "log==x.txt" has the name
    // "log" and the value "=x.txt".
    const qsizetype i = Line.indexOf(QLatin1Char('='));
    return i < 0 ? Line : Line.left(i);
}

QString LineValue(const QString& Line)
{
    const qsizetype i = Line.indexOf(QLatin1Char('='));
    return i < 0 ? QString() : Line.mid(i + 1);
}

} // namespace

// ---- TCmdParser -------------------------------------------------------------

TCmdParser::TCmdParser(const QString& Keys, const QString& Cmd)
    : FCmd(Cmd)
{
    // One key per line; a leading dash marks a switch, which takes no value, and is removed from
    // the stored name. "-do" becomes the key "do" with its switch flag set. Blank lines are
    // skipped before either list grows, because FKeys and FSwitch are read by the same index.
    for (const QString& Line : Keys.split(QLatin1Char('\n'))) {
        QString K = Line.trimmed();
        if (K.isEmpty()) continue;
        const bool Switch = K.startsWith(QLatin1Char('-'));
        if (Switch) K.remove(0, 1);
        FKeys << K;
        FSwitch.push_back(Switch);
    }
}

int TCmdParser::FindKey(const QString& Name) const
{
    for (int i = 0; i < FKeys.size(); ++i)
        if (SameText(FKeys[i], Name)) return i;
    return -1;
}

// Scans the line once, left to right, filling FParams in the order typed. With the keys "c" and
// "-do", the line "app in.txt -c PDF -do" gives "%1=in.txt", "c=PDF" and "-do=". The first plain
// word is taken as the program path: it uses up number 0 and is not stored.
void TCmdParser::Execute()
{
    FPos = 1;
    FParams.clear();
    // Starts at -1 so that the program path brings it to 0. It then counts the positional
    // parameters typed before the first key; once LastWasKey is set, later ones are still stored
    // but no longer counted, until a "list" or "l" key clears it.
    UnknowParams = -1;
    const QString& S = FCmd;
    const qsizetype L = S.size();
    qsizetype i = 0;
    int Counter = 0;
    bool LastWasKey = false;
    // What a "-" written straight after a word continues ("2019-01-02"
    // unquoted): the parameter of that word, kProgram for the program
    // path, kNothing after a switch or a blank.
    constexpr int kNothing = -1, kProgram = -2;
    int GlueTo = kNothing;
    // Where the word being read began, to name it as it was typed.
    qsizetype WordStart = 0;
    // The first word that names no key: the line is refused with it once
    // the rest is read, so that what comes after it (the run's logs) is
    // known to the refusal.
    QString Unknown;
    // Records only the first refusal, and leaves throwing to the end of the scan. Needs i to stand
    // just past the word, since the reported text runs from WordStart to i, dashes included.
    const auto Refuse = [&]() {
        if (Unknown.isEmpty()) Unknown = S.mid(WordStart, i - WordStart);
    };

    auto ReadToken = [&]() {
        const qsizetype Start = i;
        while (i < L && !IsBlank(S[i])) ++i;
        return S.mid(Start, i - Start);
    };
    // Reads up to the closing double quote and skips it; two double quotes
    // in a row stand for one inside the text.
    auto ReadQuoted = [&]() { return ReadQuotedText(S, i, QLatin1Char('"')); };
    // Skips blanks up to and including the first double quote.
    auto SkipBlanks = [&]() {
        const qsizetype Start = i;
        while (i < L && IsBlank(S[i])) {
            ++i;
            // Stopping just past the quote leaves i where ReadQuoted expects it, on the first
            // character of the quoted text. Skipping further would eat leading spaces or dashes
            // that belong to that text.
            if (S[i - 1] == QLatin1Char('"')) break;
        }
        return S.mid(Start, i - Start);
    };

    while (true) {
        const qsizetype SkipStart = i;
        const QString Skipped = SkipBlanks();
        const bool Prefixed = Skipped.contains(QLatin1Char('-'));
        // Dashes alone, straight after a word: the word goes on.
        const bool Glued = !Skipped.isEmpty() && Skipped.count(QLatin1Char('-')) == Skipped.size() && SkipStart > 0
                           && S[SkipStart - 1] != QLatin1Char(' ') && S[SkipStart - 1] != QLatin1Char('"');

        // Quoted text is positional here; a quoted value of a key has already been consumed in the
        // key branch below. An empty "" adds no entry but still takes a number, so the words after
        // it keep their typed positions.
        if (Skipped.contains(QLatin1Char('"'))) {
            const QString Text = ReadQuoted();
            if (Counter > 0 && !Text.isEmpty())
                FParams << QLatin1Char('%') + QString::number(Counter) + QLatin1Char('=') + Text;
            ++Counter;
            if (!LastWasKey) ++UnknowParams;
            GlueTo = kNothing;
            continue;
        }

        // A glued part keeps the earlier WordStart, so a refusal names the whole word. For a
        // dashed word the start is its first dash, not the token after it.
        if (!Glued) WordStart = Prefixed ? SkipStart + Skipped.indexOf(QLatin1Char('-')) : i;
        const QString Token = ReadToken();
        if (Token.isEmpty()) {
            if (i >= L) break;
            continue;
        }

        // "2019-01-02" arrives as three tokens: "2019" makes the entry, then "-01" and "-02" are
        // appended to it. Dashes inside the program path are dropped along with the path, while a
        // dash right after a switch makes the word unknown.
        if (Glued) {
            if (GlueTo >= 0) FParams[GlueTo] += QLatin1Char('-') + Token;
            else if (GlueTo != kProgram) Refuse();
            continue;
        }

        // Keys start with "-": a word without one is a positional parameter
        // even where it spells a key ("fo" or "c" as a destination).
        const int Key = Prefixed ? FindKey(Token) : -1;
        if (Key >= 0) {
            LastWasKey = true;
            const QString& Name = FKeys[Key];
            if (FSwitch[static_cast<size_t>(Key)]) {
                // Only spaces are passed over, so that a quoted text or a
                // dashed word after a switch keeps its meaning.
                while (i < L && S[i] == QLatin1Char(' ')) ++i;
                // The dash is put back in front of a switch's name, so the entry matches a record
                // whose ShortName is "-do" and TakesEmptyValue can recognise a switch by its first
                // character.
                FParams << QLatin1Char('-') + Name + QLatin1Char('=');
                GlueTo = kNothing;
            } else {
                // The gap decides how the value is read: a quote in it means quoted text, and a
                // lone dash belongs to the value, so "-o -5" gives "o=-5". At the end of the line
                // the value is simply empty, and ProcessCommandLine decides whether that is
                // allowed.
                const QString Gap = SkipBlanks().trimmed();
                QString Value;
                if (Gap.startsWith(QLatin1Char('"')) || Gap.endsWith(QLatin1Char('"'))) {
                    Value = ReadQuoted();
                    GlueTo = kNothing;
                } else {
                    Value = ReadToken();
                    if (Gap == QLatin1String("-")) Value.prepend(QLatin1Char('-'));
                    // The index of the entry appended just below, taken before the append so that
                    // later glued parts are added to this value.
                    GlueTo = int(FParams.size());
                }
                FParams << Name + QLatin1Char('=') + Value;
                // The value of these keys counts as a positional parameter too: it takes a number
                // and raises UnknowParams, and plain words after it are counted again.
                if (SameText(Name, QStringLiteral("list")) || SameText(Name, QStringLiteral("l"))) {
                    LastWasKey = false;
                    ++UnknowParams;
                    ++Counter;
                }
            }
            continue;
        }

        if (Prefixed) {
            // A value key written with "=" straight after its name is split
            // there ("-log=x.txt" gives the value "=x.txt"). Any other word
            // that names no key is refused as it was typed: a key and its
            // value written together ("-limits" for "-limit s") would read
            // a misspelt key as another one.
            const qsizetype Eq = Token.indexOf(QLatin1Char('='));
            // Only a value key may be split at "="; a switch written that way is refused like an
            // unknown word. Eq has to be above 0, as a word starting with "=" has no name to look
            // up.
            const int Found = Eq > 0 ? FindKey(Token.left(Eq)) : -1;
            if (Found < 0 || FSwitch[static_cast<size_t>(Found)]) {
                Refuse();
                GlueTo = kNothing;
                continue;
            }
            GlueTo = int(FParams.size());
            FParams << FKeys[Found] + QLatin1Char('=') + Token.mid(Eq);
        } else {
            if (!LastWasKey) ++UnknowParams;
            // The program path gets kProgram instead of an index because it has no entry in
            // FParams to extend.
            GlueTo = Counter > 0 ? int(FParams.size()) : kProgram;
            if (Counter > 0) FParams << QLatin1Char('%') + QString::number(Counter) + QLatin1Char('=') + Token;
            ++Counter;
        }
    }
    if (!Unknown.isEmpty()) throw EInvalidParam(QStringLiteral("Unknown param ") + Unknown);
}

// ---- TPropertyFormat --------------------------------------------------------

QString TPropertyFormat::GetItemDescription(const TPropertyRecord& Record) const
{
    return TCommandKeys::FormatHelpText(Record.Description.isEmpty() ? Record.ShortName : Record.Description);
}

void TPropertyFormat::Add(const QVariant& Value, const QString& LongName, const QString& ShortName,
                          const QString& Description)
{
    FList.push_back(TPropertyRecord{Value, LongName, ShortName, Description});
}

// Matches either name, ignoring case. Unknown text comes back unchanged, so a value outside the
// list still reaches the property's own parsing; CanConvert is the way to tell the two cases
// apart.
QVariant TPropertyFormat::Convert(const QString& Name) const
{
    for (const TPropertyRecord& R : FList)
        if (SameText(R.LongName, Name) || SameText(R.ShortName, Name)) return R.Value;
    return Name;
}

namespace {
// If either side is a string, both are compared as text without case; otherwise the variants
// themselves are compared. This lets a list filled with value names be searched by text as well as
// one filled with numbers.
bool SameValue(const QVariant& A, const QVariant& B)
{
    if (A.typeId() == QMetaType::QString || B.typeId() == QMetaType::QString)
        return SameText(A.toString(), B.toString());
    return A == B;
}
} // namespace

// Removes the first match only and returns at once, as the erase has invalidated the iterator.
void TPropertyFormat::Remove(const QVariant& Value)
{
    for (auto It = FList.begin(); It != FList.end(); ++It)
        if (SameValue(It->Value, Value)) {
            FList.erase(It);
            return;
        }
}

bool TPropertyFormat::CanConvert(const QString& Name) const
{
    for (const TPropertyRecord& R : FList)
        if (SameText(R.LongName, Name) || SameText(R.ShortName, Name)) return true;
    return false;
}

// The reverse of Convert: the first record with this value wins, and an empty string means that
// the value has no name. GetOptions relies on that to try a second lookup.
QString TPropertyFormat::GetName(const QVariant& Value, bool bLong) const
{
    for (const TPropertyRecord& R : FList)
        if (SameValue(R.Value, Value)) return bLong ? R.LongName : R.ShortName;
    return QString();
}

QString TPropertyFormat::GetHelp(bool Interactive) const
{
    QString S = Interactive ? QStringLiteral("<UL style=\"list-style: none\">") : QStringLiteral("<UL>");
    for (const TPropertyRecord& R : FList)
        S += QStringLiteral("<li><font color=Navy><b>  ") + R.ShortName + QStringLiteral("</b></font> - ") +
             GetItemDescription(R);
    return S + QStringLiteral("</UL>");
}

QString TPropertyFormat::GetTextHelp() const
{
    QString S;
    for (const TPropertyRecord& R : FList) S += R.ShortName + QStringLiteral(", ");
    if (S.endsWith(QStringLiteral(", "))) S.chop(2);
    // The closing carriage return becomes a line feed when TCommandKeys::GetTextHelp normalises
    // its finished text.
    return QStringLiteral("{ ") + S.trimmed() + QStringLiteral(" }\r");
}

// ---- TCommandKeys -----------------------------------------------------------

EInvalidCommandKeyValue InvalidKeyValue(const QString& Value, const QString& Name)
{
    // Both texts go into one arg call, so a "%2" inside the typed value is shown as it is. Chained
    // calls would replace it with the key name.
    return EInvalidCommandKeyValue(QStringLiteral("invalid value \"%1\" for key %2").arg(Value, Name));
}

// One flag for the whole program, returned by reference so that a caller can assign to it. It
// chooses between collapsible and plain lists in GetHelp.
bool& CmdHelpInteractive()
{
    static bool Interactive = true;
    return Interactive;
}

TCommandKeys::TCommandKeys(TPersistent* Owner)
    : FOwner(Owner)
{
}

TCommandKeys::~TCommandKeys() = default;

// Takes ownership of Format, which may be null. The returned pointer stays valid while more keys
// are added, since each record has its own allocation; it ends with DeleteCommand or with this
// object.
PCommandRecord TCommandKeys::Add(const QString& LongName, const QString& ShortName, const QString& Description,
                                 TPropertyFormat* Format, void* UserData)
{
    auto R = std::make_unique<TCommandRecord>();
    R->LongName = LongName;
    R->ShortName = ShortName;
    R->Description = Description;
    R->Format.reset(Format);
    R->UserData = UserData;
    FList.push_back(std::move(R));
    return FList.back().get();
}

void TCommandKeys::DeleteCommand(PCommandRecord Record)
{
    for (auto It = FList.begin(); It != FList.end(); ++It)
        if (It->get() == Record) {
            FList.erase(It);
            return;
        }
}

PCommandRecord TCommandKeys::FindCommand(const QString& Key) const
{
    for (const auto& R : FList)
        if (SameText(R->LongName, Key) || SameText(R->ShortName, Key)) return R.get();
    return nullptr;
}

// Looks at what was typed, not at which keys are defined. Switches are stored with their dash and
// suffix, so "-do" is found only under that name and "-do:off" is a different one.
bool TCommandKeys::KeyExists(const QString& ShortName, const QString& LongName) const
{
    for (const QString& P : FParams) {
        const QString N = LineName(P);
        if (SameText(N, ShortName) || (!LongName.isEmpty() && SameText(N, LongName))) return true;
    }
    return false;
}

QString TCommandKeys::ParamValue(const QString& Name) const
{
    for (const QString& P : FParams)
        if (SameText(LineName(P), Name)) {
            const QString V = LineValue(P);
            // A null result means the key was not given, and an empty but non-null one means it
            // was given without a value. Callers can tell them apart only because a null value is
            // replaced here.
            return V.isNull() ? QStringLiteral("") : V;
        }
    return QString();
}

void TCommandKeys::AddExample(const QString& Example, int CustomData)
{
    FExamples.append({Example, CustomData});
}

QString TCommandKeys::ExeName()
{
    const QString Path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QString Name = QFileInfo(Path).fileName();
    return Name.isEmpty() ? QStringLiteral("wendlore") : Name;
}

QString TCommandKeys::FormatExample(const QString& Example, int) const
{
    return QLatin1Char(' ') + ExeName() + QLatin1Char(' ') + Example;
}

// Walks a dotted path from the owner down through object properties and stops at the first part
// that is not one. For "Page.Margins.Left" it returns the Margins object, leaving "Left" for
// KeyProperty to look up. Null when the owner or an object on the way is null.
TPersistent* TCommandKeys::ResolveOwner(const QString& Path) const
{
    TPersistent* Cur = FOwner;
    for (const QString& Part : Path.split(QLatin1Char('.'))) {
        if (!Cur) return nullptr;
        const TPropInfo* P = Cur->PropTable().Find(Part);
        if (!P || P->Kind != TPropKind::Object) break;
        Cur = GetObjectProp(*Cur, *P);
        if (!Cur) return nullptr;
    }
    return Cur;
}

bool TCommandKeys::ProcessCommandLine(const QString& Cmd)
{
    Clear();
    QStringList Keys;
    for (const auto& R : FList) {
        QString Word = R->ShortName;
        // The parser must get the bare key word, so a value hint in the ShortName is cut off: "w
        // <n>" becomes "w".
        const qsizetype End = Word.indexOf(QRegularExpression(QStringLiteral("[ <]")));
        if (End >= 0) Word.truncate(End);
        if (Word.isEmpty()) continue;
        Keys << Word;
        // A switch is registered in three spellings, because the parser matches whole words and
        // would refuse "-do:off" if only "do" were known.
        if (R->IsSwitch()) Keys << Word + QStringLiteral(":off") << Word + QStringLiteral(":on");
    }
    AddParserKeys(Keys);

    TCmdParser Parser(Keys.join(QLatin1Char('\n')), Cmd);
    // A line that is refused keeps what could be read of it: a refusal
    // still serves the keys that outlast it (a run's logs).
    const auto Read = [&] {
        FParams = Parser.Params();
        UnknowParams = Parser.UnknowParams;
    };
    try {
        Parser.Execute();
    } catch (const Exception&) {
        Read();
        throw;
    }
    Read();
    const bool Found = !FParams.isEmpty();

    Start();
    // Iterates over a copy, so a change to FParams while keys are being applied cannot disturb the
    // loop.
    const QStringList Params = FParams;
    for (const QString& P : Params) {
        const QString Name = LineName(P), Value = LineValue(P);
        // A key that takes a value is given one ("-pack" would pack
        // nothing); TakesEmptyValue tells which take none.
        if (Value.isEmpty() && !TakesEmptyValue(Name)) throw InvalidKeyValue(Value, Name);
        SetKeyValue(Name, Value);
    }
    // Reached only when every entry was accepted. If one throws, the properties set before it keep
    // their new values but Commit does not run.
    Commit();
    return Found;
}

void TCommandKeys::SetKeyValue(const QString& Name, const QString& Value)
{
    if (Name.isEmpty() || !FOwner) return;
    // Handled ahead of the record lookup, so this switch needs no record of its own. An owner
    // without a NoGUI property ignores it.
    if (SameText(Name, QStringLiteral("-nogui"))) {
        if (const TPropInfo* P = FOwner->PropTable().Find(QStringLiteral("NoGUI")))
            SetPropValue(*FOwner, *P, true);
        return;
    }
    // Positional entries take the same route: "%1" is accepted only if a record carries that name.
    const TCommandRecord* Found = KeyRecord(Name);
    if (!Found) throw EInvalidCommandKey(QStringLiteral("Invalid command key name ") + Name);
    ApplyToProperty(*Found, Name, Value);
}

// Unlike FindCommand, also accepts the ":off" and ":on" spellings, which share the record of the
// plain switch. The caller has to look at Name itself to learn which was typed.
const TCommandRecord* TCommandKeys::KeyRecord(const QString& Name) const
{
    for (const auto& R : FList)
        if (SameText(Name, R->LongName) || SameText(Name, R->ShortName) ||
            SameText(Name, R->ShortName + QStringLiteral(":off")) ||
            SameText(Name, R->ShortName + QStringLiteral(":on")))
            return R.get();
    return nullptr;
}

const TPropInfo* TCommandKeys::KeyProperty(const TCommandRecord& Record, TPersistent*& Target) const
{
    // An undotted LongName is looked up on the owner directly; for a dotted one only the last part
    // names the property. Target is set even when the lookup fails, so callers test the returned
    // pointer.
    Target = Record.LongName.contains(QLatin1Char('.')) ? ResolveOwner(Record.LongName) : FOwner;
    return Target ? Target->PropTable().Find(Record.LongName.section(QLatin1Char('.'), -1)) : nullptr;
}

bool TCommandKeys::NeedsValue(const QString& Name) const
{
    const TCommandRecord* R = KeyRecord(Name);
    return R && R->Count;
}

bool TCommandKeys::TakesEmptyValue(const QString& Name) const
{
    // Switches ("-do=") and positional parameters ("%1=").
    if (Name.startsWith(QLatin1Char('-')) || Name.startsWith(QLatin1Char('%'))) return true;
    // A record with Count set demands a value whatever its property's kind. Without it, Bool and
    // Enum keys may stand alone, since ApplyToProperty has a meaning for an empty value there.
    if (NeedsValue(Name)) return false;
    const TCommandRecord* R = KeyRecord(Name);
    TPersistent* Target = nullptr;
    const TPropInfo* P = R ? KeyProperty(*R, Target) : nullptr;
    return P && (P->Kind == TPropKind::Bool || P->Kind == TPropKind::Enum);
}

void TCommandKeys::ApplyToProperty(const TCommandRecord& Record, const QString& Name, const QString& Value)
{
    TPersistent* Target = nullptr;
    const TPropInfo* P = KeyProperty(Record, Target);
    // A key with no matching property, or one marked pfCmdIgnore, is accepted and has no effect,
    // rather than being an error.
    if (!P || P->Has(pfCmdIgnore) || P->Kind == TPropKind::Object) return;

    const auto Invalid = [&]() { return InvalidKeyValue(Value, Name); };

    const bool TwoValued =
        P->Kind == TPropKind::Bool || (P->Kind == TPropKind::Enum && P->ValueNames && P->ValueNames->size() <= 2);
    // An enum with at most two names acts as a flag: "-do:off" writes 0, while "-do" and "-do:on"
    // write 1. A setter that raises here is ignored, so such a switch never stops the command
    // line.
    if (Value.isEmpty() && TwoValued) {
        const bool Off = Name.endsWith(QStringLiteral(":off"), Qt::CaseInsensitive);
        try {
            if (P->Kind == TPropKind::Bool) SetPropValue(*Target, *P, !Off);
            else SetPropValue(*Target, *P, Off ? 0 : 1);
        } catch (const Exception&) {
        }
        return;
    }
    // With more than two names an empty value picks none of them, so the property keeps what it
    // had.
    if (Value.isEmpty() && P->Kind == TPropKind::Enum) return;

    // The listed items replace the whole set instead of adding to it. "[A,C]", with A at ordinal 0
    // and C at 2, gives 1 | 4 = 5. Names that are not found, and ordinals from 32 up, are skipped
    // without an error.
    if (P->Kind == TPropKind::Set) {
        QString Text = Value;
        if (Text.startsWith(QLatin1Char('['))) Text = Text.mid(1, Text.size() - 2);
        quint64 Bits = 0;
        for (const QString& Part : Text.split(QLatin1Char(','))) {
            const QString Item = Part.trimmed();
            const QString Name_ = Record.Format ? Record.Format->Convert(Item).toString() : Item;
            const int Ord = P->ValueNames ? EnumValueOf(*P->ValueNames, Name_) : -1;
            if (Ord < 0 || Ord >= 32) continue;
            Bits |= quint64(1) << Ord;
        }
        SetPropValue(*Target, *P, qulonglong(Bits));
        return;
    }

    QString Text = Record.Format ? Record.Format->Convert(Value).toString() : Value;
    switch (P->Kind) {
    case TPropKind::Float: {
        Text.remove(QLatin1Char(' '));
        // The thousand separator has to go before the comma is turned into a point. With ',' as
        // the separator, "1,234.5" becomes "1234.5"; in the reverse order it would become
        // "1.234.5". With another separator, "12,5" is read as 12.5.
        Text.remove(FormatSettings.ThousandSeparator);
        Text.replace(QLatin1Char(','), QLatin1Char('.'));
        // A number-parsing error keeps its own message.
        SetPropText(*Target, *P, Text);
        return;
    }
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Char: {
        bool Ok = false;
        // Parsed here only to check it, so that text which is no number is reported with the key's
        // name. A record with Count set also refuses negative numbers.
        const qint64 Number = Text.trimmed().toLongLong(&Ok);
        if (!Ok || (Record.Count && Number < 0)) throw Invalid();
        // A range error keeps its own message.
        SetPropText(*Target, *P, Text.trimmed());
        return;
    }
    default:
        try {
            SetPropText(*Target, *P, Text);
        } catch (const EPropertyError&) {
            throw Invalid();
        }
    }
}

// Turns a typed "\n" into a line feed and a doubled backslash into one; a backslash before
// anything else, or at the end, stays. Pairs are consumed from left to right, so "\\n" gives a
// backslash and the letter n, not a line feed.
QString TCommandKeys::ExpandValue(const QString& Value)
{
    if (!Value.contains(QLatin1Char('\\'))) return Value;
    QString R;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (Value[i] == QLatin1Char('\\') && i + 1 < Value.size()) {
            if (Value[i + 1] == QLatin1Char('\\')) {
                R += QLatin1Char('\\');
                ++i;
                continue;
            }
            if (Value[i + 1] == QLatin1Char('n')) {
                R += QLatin1Char('\n');
                ++i;
                continue;
            }
        }
        R += Value[i];
    }
    return R;
}

// Braces become angle brackets after translation and before encoding, so help texts can write
// markup as {b}. The encoding then has to run with KeepMarkup set, or those tags would appear as
// text.
QString TCommandKeys::FormatHelpText(const QString& Text)
{
    QString S = Translate(Text);
    S.replace(QLatin1Char('{'), QLatin1Char('<'));
    S.replace(QLatin1Char('}'), QLatin1Char('>'));
    return HTMLEncode(S, true);
}

// Strips the prefix characters from a switch's ShortName, because both help builders write their
// own dash before every key.
QString TCommandKeys::DisplayName(const TCommandRecord& Record)
{
    QString N = Record.ShortName;
    while (!N.isEmpty() && (N[0] == QLatin1Char('-') || N[0] == QLatin1Char('/') || N[0] == QLatin1Char('\\')))
        N.remove(0, 1);
    return N;
}

QString TCommandKeys::GetHelp(bool Clipboard) const
{
    const bool Interactive = CmdHelpInteractive();
    QString S = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    if (Interactive)
        S += QStringLiteral(
            "<script>function Toggle(node){var d=node.nextSibling;var i=node.getElementsByTagName('img')[0];"
            "if(d.style.display=='none'){d.style.display='';i.src='minus.gif';}"
            "else{d.style.display='none';i.src='plus.gif';}}</script>");
    S += QStringLiteral("<basefont face=\"Calibri\"><b>") + FormatHelpText(N_("Usage:")) +
         QStringLiteral("</b> ") + ExeName() + QLatin1Char(' ') + HTMLEncode(Translate(Usage), false) +
         QStringLiteral("<BR><font color=maroon>") +
         FormatHelpText(N_("If you have a path with spaces use quotation marks.")) +
         QStringLiteral("</font>\r");
    S += GetHelpFooter();
    S += QStringLiteral("<P><b>") + FormatHelpText(N_("Options:")) + QStringLiteral("</b>\r");
    S += (Interactive ? QStringLiteral("<UL style=\"list-style: none\">") : QStringLiteral("<UL>")) +
         QLatin1Char('\r');
    for (const auto& R : FList) {
        if (!IsKeyVisible(*R)) continue;
        QString Name = DisplayName(*R);
        if (ShowOffHint(*R)) Name += QStringLiteral("<font color=gray>:off</font>");
        const bool Opener = R->Format && Interactive && !Clipboard;
        S += QStringLiteral("<li>");
        if (Opener) S += QStringLiteral("<A onClick=\"Toggle(this)\" style=\"cursor: hand\"><IMG SRC=\"minus.gif\">");
        S += QStringLiteral("<font color=Navy><b> -") + Name + QStringLiteral("</b></font> - ") +
             FormatHelpText(R->Description) + QStringLiteral("</li>\r");
        if (!R->Comment.isEmpty())
            S += QStringLiteral("<br><font color=gray>") + Translate(R->Comment) + QStringLiteral("</font>\r");
        // The DIV has to follow the link directly: Toggle hides the link's nextSibling, and even a
        // line break between them would become that sibling.
        if (Opener) S += QStringLiteral("</A><DIV>");
        // Interactive help lists the values of every format, as the reader can fold them away;
        // plain help keeps to the formats that report themselves visible.
        if (R->Format && (Interactive || R->Format->Visible())) S += R->Format->GetHelp(Interactive);
        if (R->Format && Interactive) S += QStringLiteral("</DIV>");
    }
    S += QStringLiteral("</UL>\r");
    if (!FExamples.isEmpty()) {
        QStringList Lines;
        for (const auto& E : FExamples) {
            const QString Line = FormatExample(E.first, E.second);
            if (!Line.isEmpty()) Lines << QStringLiteral("<li>") + Line;
        }
        S += QStringLiteral("<p><b>") + FormatHelpText(N_("Examples:")) + QStringLiteral("</b><UL>") +
             Lines.join(QStringLiteral("<br>")) + QStringLiteral("</UL>\r");
    }
    return S;
}

QString TCommandKeys::GetTextHelp() const
{
    // The widest visible name is measured first, because the padding of each line depends on it.
    int Longest = 0;
    for (const auto& R : FList)
        if (IsKeyVisible(*R)) Longest = std::max(Longest, int(DisplayName(*R).size()));
    QString S = Translate(N_("Options:")) + QLatin1Char('\n');
    for (const auto& R : FList) {
        if (!IsKeyVisible(*R)) continue;
        const QString Name = DisplayName(*R);
        // Keys are written with "-" here: "/" starts a path on Linux.
        S += QStringLiteral("  -") + Name + QString((Longest - int(Name.size())) / 8 + 1, QLatin1Char('\t')) +
             Translate(R->Description);
        if (!R->Comment.isEmpty()) S += QLatin1Char('\n') + Translate(R->Comment);
        if (R->Format && R->Format->Count() > 0) S += QLatin1Char(' ') + R->Format->GetTextHelp();
        S += QLatin1Char('\n');
    }
    // Descriptions are shared with the HTML help and may hold these entities, which plain text has
    // to show as the characters themselves.
    S.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    S.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    S.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return S;
}

QString TCommandKeys::GetOptions() const
{
    QString S = QStringLiteral("<UL>");
    for (const auto& R : FList) {
        TPersistent* Target = nullptr;
        const TPropInfo* P = KeyProperty(*R, Target);
        if (!P || P->Kind == TPropKind::Object) continue;
        QString V;
        if (R->Format) {
            const QVariant Raw = GetPropValue(*Target, *P);
            V = R->Format->GetName(Raw, true);
            // A format may hold its values as numbers or as names, so the raw value is tried first
            // and the property's text second. If neither is listed, the line ends after the "=".
            if (V.isEmpty()) V = R->Format->GetName(GetPropText(*Target, *P), true);
        } else {
            V = GetPropText(*Target, *P);
        }
        S += QStringLiteral("<li>  ") + R->LongName + QLatin1Char('=') + V;
    }
    return S + QStringLiteral("</UL>");
}
