/*
 * Merges the property tables of a class and its ancestors, and converts property values to and
 * from text by means of the entries. SetPropText parses a text by the property's kind and hands
 * the result to SetPropValue, which calls the setter; GetPropText goes the other way from the
 * getter. Parsing ends before the setter runs, so a text that does not fit leaves the object
 * unchanged.
 */
#include "Converter/Core/PropInfo.h"

#include <QLocale>

TPropTable::TPropTable(const QString& ClassName, const TPropTable* Parent, std::vector<TPropInfo> Own)
    : FClassName(ClassName), FParent(Parent), FOwn(std::move(Own))
{
    // Only pointers to the parent's entries are copied, so the parent table must be complete and
    // must outlive this one. The function-local statics ensure both.
    if (FParent) FAll = FParent->Items();
    for (const TPropInfo& P : FOwn) {
        // A redeclared property replaces the inherited one in its place.
        bool Replaced = false;
        for (const TPropInfo*& Q : FAll) {
            if (Q->Name.compare(P.Name, Qt::CaseInsensitive) == 0) {
                // Points into FOwn, whose entries must not move from here on. With inherited A and
                // B, own entries b and C give the order A, b, C.
                Q = &P;
                Replaced = true;
                break;
            }
        }
        if (!Replaced) FAll.push_back(&P);
    }
}

const TPropInfo* TPropTable::Find(const QString& Name) const
{
    // Searches the merged list, so a redeclared property is found in its most derived form.
    for (const TPropInfo* P : FAll)
        if (P->Name.compare(Name, Qt::CaseInsensitive) == 0) return P;
    return nullptr;
}

bool TPropTable::InheritsFrom(const QString& ClassName) const
{
    // Class names are compared with letter case, unlike property names.
    for (const TPropTable* T = this; T; T = T->FParent)
        if (T->FClassName == ClassName) return true;
    return false;
}

const TPropTable& TPersistent::ClassPropTable()
{
    static const TPropTable T(QStringLiteral("TPersistent"), nullptr, {});
    return T;
}

void TPersistent::Assign(const TPersistent& Source)
{
    throw EPropertyError(QStringLiteral("Cannot assign a %1 to a %2").arg(Source.ClassName(), ClassName()));
}

int EnumValueOf(const QStringList& Names, const QString& Name)
{
    const QString N = Name.trimmed();
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].compare(N, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString SetToText(const QStringList& Names, quint64 Bits)
{
    QStringList Members;
    // Bits without a name are left out. For TPaperMargin, bits 5 (binary 101) give
    // "pmLeft,pmRight".
    for (int i = 0; i < Names.size() && i < 64; ++i)
        if ((Bits >> i) & 1u) Members << Names[i];
    return Members.join(QLatin1Char(','));
}

quint64 TextToSet(const QStringList& Names, const QString& Text)
{
    QString S = Text.trimmed();
    // Brackets are removed only as a pair. "[pmTop, pmBottom]" gives 2 + 8 = 10.
    if (S.startsWith(QLatin1Char('[')) && S.endsWith(QLatin1Char(']'))) S = S.mid(1, S.size() - 2);
    quint64 Bits = 0;
    for (const QString& Part : S.split(QLatin1Char(','))) {
        // Skipping empty parts makes an empty text or "[]" the empty set instead of an error.
        if (Part.trimmed().isEmpty()) continue;
        const int i = EnumValueOf(Names, Part);
        // A 64-bit set has no bit for ordinal 64 or above, and such a shift would be undefined.
        if (i < 0 || i >= 64) throw EPropertyError(QStringLiteral("Invalid set member: %1").arg(Part.trimmed()));
        Bits |= quint64(1) << i;
    }
    return Bits;
}

QString FloatToText(double Value)
{
    return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

QVariant GetPropValue(const TPersistent& Obj, const TPropInfo& Prop)
{
    // Object properties made by the builder have no Getter and so yield an invalid QVariant;
    // GetObjectProp serves them.
    return Prop.Getter ? Prop.Getter(Obj) : QVariant();
}

void SetPropValue(TPersistent& Obj, const TPropInfo& Prop, const QVariant& Value)
{
    if (!Prop.Setter) throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(Prop.Name));
    Prop.Setter(Obj, Value);
}

TPersistent* GetObjectProp(const TPersistent& Obj, const TPropInfo& Prop)
{
    return Prop.Kind == TPropKind::Object && Prop.ObjectGetter ? Prop.ObjectGetter(Obj) : nullptr;
}

QString GetPropText(const TPersistent& Obj, const TPropInfo& Prop)
{
    const QVariant V = GetPropValue(Obj, Prop);
    switch (Prop.Kind) {
    case TPropKind::Integer: return QString::number(V.toInt());
    case TPropKind::Int64: return QString::number(V.toLongLong());
    case TPropKind::Float: return FloatToText(V.toDouble());
    case TPropKind::Bool: return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TPropKind::Enum: {
        const int i = V.toInt();
        // An ordinal outside the names is written as its number.
        return Prop.ValueNames && i >= 0 && i < Prop.ValueNames->size() ? Prop.ValueNames->at(i) : QString::number(i);
    }
    case TPropKind::Set: return Prop.ValueNames ? SetToText(*Prop.ValueNames, V.toULongLong()) : QString();
    case TPropKind::String: return V.toString();
    case TPropKind::Char: return QString::number(V.value<QChar>().unicode());
    case TPropKind::Object: return QString();
    }
    return QString();
}

namespace {

// Decimal is tried first, then hexadecimal after "$": "$FF" gives 255. The limits are inclusive,
// and callers rely on them before narrowing the result.
qint64 ParseInteger(const QString& Text, qint64 Min, qint64 Max)
{
    bool Ok = false;
    const QString T = Text.trimmed();
    qint64 V = T.toLongLong(&Ok, 10);
    if (!Ok && T.startsWith(QLatin1Char('$'))) V = T.mid(1).toLongLong(&Ok, 16);
    if (!Ok || V < Min || V > Max) throw EPropertyError(QStringLiteral("'%1' is not a valid number").arg(Text));
    return V;
}

} // namespace

void SetPropText(TPersistent& Obj, const TPropInfo& Prop, const QString& Text)
{
    QVariant V;
    switch (Prop.Kind) {
    case TPropKind::Integer: V = int(ParseInteger(Text, INT_MIN, INT_MAX)); break;
    case TPropKind::Int64: V = qlonglong(ParseInteger(Text, LLONG_MIN, LLONG_MAX)); break;
    case TPropKind::Float: {
        bool Ok = false;
        const double D = Text.trimmed().toDouble(&Ok);
        if (!Ok) throw EPropertyError(QStringLiteral("'%1' is not a valid number").arg(Text));
        V = D;
        break;
    }
    case TPropKind::Bool: {
        static const QStringList Names{QStringLiteral("False"), QStringLiteral("True")};
        int i = EnumValueOf(Names, Text);
        // Besides the names, 0 means False and 1 or -1 means True; "2" raises.
        if (i < 0) i = int(ParseInteger(Text, -1, 1)) != 0 ? 1 : 0;
        V = i == 1;
        break;
    }
    case TPropKind::Enum: {
        int i = Prop.ValueNames ? EnumValueOf(*Prop.ValueNames, Text) : -1;
        if (i < 0) {
            // A text that is no name may be an ordinal up to the last name: "1" for
            // TPrinterOrientation selects poLandscape. Without names, any non-negative int is
            // accepted.
            const int Max = Prop.ValueNames ? int(Prop.ValueNames->size()) - 1 : INT_MAX;
            try {
                i = int(ParseInteger(Text, 0, Max));
            } catch (const EPropertyError&) {
                // Replaces the number error with one that names the property.
                throw EPropertyError(QStringLiteral("'%1' is not a value of %2").arg(Text, Prop.Name));
            }
        }
        V = i;
        break;
    }
    case TPropKind::Set:
        V = qulonglong(Prop.ValueNames ? TextToSet(*Prop.ValueNames, Text) : 0);
        break;
    case TPropKind::String: V = Text; break;
    case TPropKind::Char: V = QVariant::fromValue(QChar(char16_t(ParseInteger(Text, 0, 0xFFFF)))); break;
    case TPropKind::Object: throw EPropertyError(QStringLiteral("Property %1 holds an object").arg(Prop.Name));
    }
    SetPropValue(Obj, Prop, V);
}
