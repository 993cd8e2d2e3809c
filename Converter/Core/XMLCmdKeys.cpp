/*
 * Builds the command line's table of keys from XML. The convert-type keys come first, then the
 * source file filter, and last the keys of the command definition, which can remove earlier ones.
 * The table works on an options object that it creates for itself, and XML keys are tied to
 * properties of that object by name. A key's "description" node stays attached to its record and
 * can later override how the key is shown, so the XML tree must outlive this object.
 */
#include "Converter/Core/XMLCmdKeys.h"

#include "Common/TxmlNode.h"
#include "Common/xUtils.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"

#include <QRegularExpression>

#include <functional>

namespace {

bool SameText(const QString& A, const QString& B)
{
    return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

// The base class constructor needs the options object before any member exists, so it is handed
// over as a raw pointer; the constructor then picks it up again through GetProperties.
TCustomProperties* NewOwner()
{
    return TXMLCommandKeys::CreateOwner().release();
}

// Every "convert" element below Node, depth first, skipping "nocmd" branches;
// each type followed by its other spellings (its "alt" elements: "TEXT" for
// "TXT"), which the key takes as well. With Take, only the types it takes.
void CollectConverts(const TxmlNode* Node, TPropertyFormat& Format,
                     const std::function<bool(const TxmlNode*)>& Take = nullptr)
{
    for (const TxmlNode* C : *Node) {
        if (!C->IsName(QStringLiteral("convert"))) continue;
        if (C->GetValues(QStringLiteral("options")).contains(QStringLiteral("nocmd"), Qt::CaseInsensitive)) continue;
        const QString Value = C->GetValues(QStringLiteral("value"));
        // Take sees only elements that have a value. A refused type loses its other spellings too,
        // but not the elements below it.
        if (!Value.isEmpty() && (!Take || Take(C))) {
            const TxmlNode* W = C->FindNode(QStringLiteral("wizard"));
            Format.Add(Value, Value, Value, W ? W->GetValues(QStringLiteral("caption")) : QString());
            for (const TxmlNode* Alt : *C) {
                const QString Other = Alt->IsName(QStringLiteral("alt")) ? Alt->GetValues(QStringLiteral("value")) : QString();
                // The record pairs the main type with the other spelling: typing "TEXT" selects
                // "TXT". A spelling the table already knows is not added again, so the earlier
                // entry keeps it.
                if (!Other.isEmpty() && !Format.CanConvert(Other)) Format.Add(Value, Other, Other);
            }
        }
        // The descent doesn't depend on the test above: an element without a value, or one refused
        // by Take, can still hold types that are listed.
        CollectConverts(C, Format, Take);
    }
}

// The convert types the options know beyond the definition's list that a
// task of the converter converts to (the definition lists what the window
// offers; the command line converts to these too).
void AddTaskTypes(const TCustomProperties* Options, TPropertyFormat& Format)
{
    const TPropInfo* P = Options ? Options->PropTable().Find(QStringLiteral("ConvertType")) : nullptr;
    // Without a "ConvertType" enumeration that has value names there is nothing to add, and the
    // table keeps just the types of the definition.
    if (!P || P->Kind != TPropKind::Enum || !P->ValueNames) return;
    for (int i = 0; i < P->ValueNames->size(); ++i) {
        // "mctEMF": the type's word follows the lower-case prefix.
        QString Type = P->ValueNames->at(i);
        while (!Type.isEmpty() && Type.front().isLower()) Type.remove(0, 1);
        // Here i is both the position of the name and the number of the task. A name made of
        // lower-case letters alone is empty by now and is skipped.
        if (Type.isEmpty() || Format.CanConvert(Type) || !ConverterManager().GetTask(i)) continue;
        Format.Add(Type, Type, Type);
    }
}

// The table of the convert types the command line takes.
TConverterPropertyFormat* ConvertTypes(const TxmlNode* ConvNode, const TCustomProperties* Options)
{
    auto* F = new TConverterPropertyFormat;
    CollectConverts(ConvNode, *F);
    // Must follow CollectConverts: types already listed are skipped, so they keep the wizard
    // caption as their description.
    AddTaskTypes(Options, *F);
    return F;
}

// The table of the convert types the wizard takes: those of the definition
// whose branch names a wizard whose definition is there. The options' other
// types have none.
TConverterPropertyFormat* WizardTypes(const TxmlNode* ConvNode)
{
    auto* F = new TConverterPropertyFormat;
    CollectConverts(ConvNode, *F, [](const TxmlNode* C) {
        const QString Wizard = TProjectData::FindWizard(C);
        return !Wizard.isEmpty() && XMLFileOrResourceExists(XMLFolder() + Wizard + QStringLiteral(".xml"));
    });
    return F;
}

} // namespace

// ---- TXMLPropertyFormat -----------------------------------------------------

TXMLPropertyFormat::TXMLPropertyFormat(TCustomProperties* Owner, const QString& PropName)
{
    if (!Owner) return;
    TPersistent* Cur = Owner;
    const QStringList Parts = PropName.split(QLatin1Char('.'));
    const TPropInfo* Found = nullptr;
    // Follows a dotted path. In "A.B.C" the names A and B lead from object to object, and C is
    // looked up as a property of the last one. A name that is no published property is tried with
    // FindProperty; if a step fails, Found stays null.
    for (int i = 0; i < Parts.size() && Cur; ++i) {
        const TPropInfo* P = Cur->PropTable().Find(Parts[i]);
        if (i + 1 == Parts.size()) {
            Found = P;
            break;
        }
        if (P && P->Kind == TPropKind::Object) {
            Cur = GetObjectProp(*Cur, *P);
        } else if (!P && dynamic_cast<TCustomProperties*>(Cur)) {
            Cur = static_cast<TCustomProperties*>(Cur)->FindProperty(Parts[i]);
            if (!Cur) break;
        } else {
            break;
        }
    }
    // Only an enumeration limits the values. For other kinds, or a path that leads nowhere, Add
    // stores values as they are given.
    if (Found && Found->Kind == TPropKind::Enum && Found->ValueNames) {
        FValues = *Found->ValueNames;
        FHasValues = true;
    }
}

void TXMLPropertyFormat::Add(const QVariant& Value, const QString& LongName, const QString& ShortName,
                             const QString& Description)
{
    const QString Desc = HTMLEncode(Description, false);
    if (!FHasValues) {
        TPropertyFormat::Add(Value, LongName, ShortName, Desc);
        return;
    }
    // The record holds the ordinal instead of the name: with the names whpLeft, whpCenter and
    // whpRight, "whpRight" is stored as 2.
    const int Ord = EnumValueOf(FValues, Value.toString());
    if (Ord < 0) return; // not a value of the enumeration
    TPropertyFormat::Add(Ord, LongName, ShortName, Desc);
}

// ---- TConverterPropertyFormat -----------------------------------------------

QString TConverterPropertyFormat::GetItemDescription(const TPropertyRecord& Record) const
{
    // The template is translated before the name goes in, so one translation serves all types. A
    // type "EMF" without a description reads "convert to EMF" when no translation exists.
    const QString S = Record.Description.isEmpty() ? Translate(QStringLiteral("convert to %s")).replace(
                                                         QStringLiteral("%s"), Record.LongName)
                                                   : Translate(Record.Description);
    return HTMLEncode(S, false);
}

// ---- TXMLCommandKeys --------------------------------------------------------

std::unique_ptr<TCustomProperties> TXMLCommandKeys::CreateOwner()
{
    std::unique_ptr<TCustomProperties> P = CmdProjectCreateOptions();
    // Keys need an object whose properties they set, so a missing one raises here instead of
    // failing later at the first lookup.
    if (!P) throw Exception(QStringLiteral("PropertiesClass not defined"));
    P->InitCmd();
    return P;
}

TXMLCommandKeys::TXMLCommandKeys(const TxmlNode* CmdXML, const TxmlNode* ConvNode, const TxmlNode* FilterNode)
    : TConverterCommandKeys(NewOwner())
    , FOptions(GetProperties())
    , FCmdXML(CmdXML)
{
    // These keys must be added before ReadCmd runs, because a "key" element marked "ignore" can
    // only delete a command that is already in the table.
    if (ConvNode) {
        Add(QStringLiteral("ConvertTypeCmd"), QStringLiteral("c"), N_("Convert to"), ConvertTypes(ConvNode, GetProperties()));
        // Read by the keys themselves: no property of that name.
        Add(QStringLiteral("wizard"), QStringLiteral("wizard"),
            N_("<type> Show the conversion wizard for that type first, with the window's saved settings (needs a display)"),
            WizardTypes(ConvNode));
    }
    if (FilterNode) {
        QString All, Primary;
        for (const TxmlNode* I : *FilterNode) {
            if (!I->IsName(QStringLiteral("item"))) continue;
            const QString Ext = I->GetValues(QStringLiteral("ext")) + QLatin1Char(';');
            All += Ext;
            if (I->GetValueBool(QStringLiteral("primary"))) Primary += Ext;
        }
        // Items marked "primary" replace the full list as soon as one of them has been found. With
        // "*.doc" and a primary "*.txt" the filter is "*.txt"; with neither primary it is
        // "*.doc;*.txt". The chop drops the last ";" and does nothing to an empty filter.
        FFilter = Primary.isEmpty() ? All : Primary;
        FFilter.chop(1);
    }
    if (FCmdXML) {
        AcceptRelativePaths = FCmdXML->GetValueBool(QStringLiteral("relative_paths"));
        ReadCmd();
    }
}

TXMLCommandKeys::~TXMLCommandKeys()
{
    // This body runs before the members and the base class are destroyed, so their destructors
    // find FOwner already null.
    FOwner = nullptr;
}

void TXMLCommandKeys::ReadCmd()
{
    // The whole attribute must equal "no_destination", ignoring letter case; it is not searched as
    // a list of options.
    NoDestination = SameText(FCmdXML->GetValues(QStringLiteral("options")), QStringLiteral("no_destination"));
    for (const TxmlNode* C : *FCmdXML) {
        if (C->IsName(QStringLiteral("example"))) {
            QString E = C->GetValue().trimmed();
            // The definition writes "{name}" for "<name>", which spares it the escaping that angle
            // brackets need in XML.
            E.replace(QLatin1Char('{'), QLatin1Char('<')).replace(QLatin1Char('}'), QLatin1Char('>'));
            AddExample(E);
            continue;
        }
        if (!C->IsName(QStringLiteral("key"))) continue;
        const bool Ignore = SameText(C->GetValues(QStringLiteral("options")), QStringLiteral("ignore"));
        // A name that is already in the table is never added twice: the existing command stays, or
        // goes when the element says "ignore". An "ignore" for an unknown name has no effect.
        if (PCommandRecord R = FindCommand(C->GetValues(QStringLiteral("name")))) {
            if (Ignore) DeleteCommand(R);
            continue;
        }
        if (!Ignore) AddXMLKey(C);
    }
}

void TXMLCommandKeys::AddXMLKey(const TxmlNode* Key)
{
    const QString Property = Key->GetValues(QStringLiteral("property"));
    TXMLPropertyFormat* Format = nullptr;
    for (const TxmlNode* S : *Key) {
        if (!S->IsName(QStringLiteral("subkey"))) continue;
        // Created at the first subkey, so a key without subkeys passes a null format to Add.
        if (!Format) Format = new TXMLPropertyFormat(GetProperties(), Property);
        const QString Name = S->GetValues(QStringLiteral("name"));
        QString Long = Name, Short = Name;
        const qsizetype Open = Name.indexOf(QLatin1Char('('));
        const qsizetype Close = Name.indexOf(QLatin1Char(')'), Open + 1);
        // The text in parentheses becomes Long and the name without the parentheses becomes Short:
        // "ab(cd)" gives "cd" and "abcd". Without a proper pair both are the plain name.
        if (Open >= 0 && Close > Open) {
            Long = Name.mid(Open + 1, Close - Open - 1);
            Short = QString(Name).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        }
        // Long stands in for a missing "value"; an attribute that is present but empty is used as
        // it is.
        const QString Value = S->ValueExists(QStringLiteral("value")) ? S->GetValues(QStringLiteral("value")) : Long;
        Format->Add(Value, Long, Short, S->GetValues(QStringLiteral("desc")));
    }
    const TxmlNode* Description = Key->FindNode(QStringLiteral("description"));
    // The description node travels with the record as its user data, which the display methods
    // below read back. The cast only fits the parameter type; they use the node as const. It is
    // null when the key has no description.
    PCommandRecord R = Add(Property, Key->GetValues(QStringLiteral("name")),
                           HTMLEncode(Key->GetValues(QStringLiteral("desc")), false), Format,
                           const_cast<TxmlNode*>(Description));
    // The definition holds a backslash followed by an "n" as two characters, and each such pair
    // becomes a line break in the help's HTML.
    if (const TxmlNode* Comment = Key->FindNode(QStringLiteral("comment")))
        R->Comment = Comment->GetValues(QStringLiteral("value")).replace(QStringLiteral("\\n"), QStringLiteral("<br>"));
}

bool TXMLCommandKeys::IsKeyVisible(const TCommandRecord& Record) const
{
    const auto* D = static_cast<const TxmlNode*>(Record.UserData);
    // A "help" attribute, whether true or false, overrules the base class; without one the base
    // class decides.
    if (D && D->ValueExists(QStringLiteral("help"))) return D->GetValueBool(QStringLiteral("help"));
    return TConverterCommandKeys::IsKeyVisible(Record);
}

bool TXMLCommandKeys::ShowInDescription(TPersistent* Object, const TCommandRecord& Record) const
{
    const auto* D = static_cast<const TxmlNode*>(Record.UserData);
    // "visible" is either "false" or the name of a property of Object, and then the key is
    // described only while that property equals 1. An unknown name or a null Object hides it.
    if (!D || !D->ValueExists(QStringLiteral("visible"))) return TConverterCommandKeys::ShowInDescription(Object, Record);
    const QString V = D->GetValues(QStringLiteral("visible"));
    if (SameText(V, QStringLiteral("false"))) return false;
    const TPropInfo* P = Object ? Object->PropTable().Find(V) : nullptr;
    return P && GetPropValue(*Object, *P).toLongLong() == 1;
}

QString TXMLCommandKeys::GetKeyCaption(const TCommandRecord& Record) const
{
    const auto* D = static_cast<const TxmlNode*>(Record.UserData);
    if (!D || !D->ValueExists(QStringLiteral("caption"))) return TConverterCommandKeys::GetKeyCaption(Record);
    // Translated first and encoded after, since encoding could change the text that the
    // translation is looked up by.
    return HTMLEncode(Translate(D->GetValues(QStringLiteral("caption"))), true);
}

QString TXMLCommandKeys::GetValueText(const QVariant& Value, const TCommandRecord& Record) const
{
    const auto* D = static_cast<const TxmlNode*>(Record.UserData);
    if (!D || !D->ValueExists(QStringLiteral("value_format"))) return TConverterCommandKeys::GetValueText(Value, Record);
    const QString Fmt = D->GetValues(QStringLiteral("value_format"));
    // One directive: %s, %d, %f or %.Nf.
    static const QRegularExpression Directive(QStringLiteral("%(\\.(\\d+))?([sdfg])"));
    const QRegularExpressionMatch M = Directive.match(Fmt);
    // A format with no directive is a fixed text shown in place of the value.
    if (!M.hasMatch()) return Fmt;
    QString Text;
    switch (Value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Only "f" honours the digits: "%.1f" shows 2.54 as "2.5", and "%f" defaults to two
        // decimals, so 2.5 becomes "2.50". Other letters use the general notation of
        // QString::number.
        Text = M.captured(3) == QLatin1String("f") ? QString::number(Value.toDouble(), 'f', M.captured(2).isEmpty() ? 2 : M.captured(2).toInt())
                                                   : QString::number(Value.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::QDateTime:
    case QMetaType::UnknownType:
        Text = Value.toString();
        break;
    // Types outside the list raise, a 64-bit integer among them.
    default:
        throw Exception(QStringLiteral("Unsuported variant type"));
    }
    // Only the matched span is replaced, so the text around it survives: "%d%" with 40 gives
    // "40%". A second directive would stay as written.
    return QString(Fmt).replace(M.capturedStart(), M.capturedLength(), Text);
}
