#pragma once
// Published properties of persistent objects. Every class that publishes
// properties owns one table (name, kind, accessors, default, flags, names of
// enumeration and set values, nested objects); settings, command-line keys,
// the wizard and the error report all work from that table.
//
// A class declares its table with WENDLORE_PUBLISHED and builds it once, on
// first use, in a function-local static:
//
//     const TPropTable& TMyOptions::ClassPropTable()
//     {
//         static const TPropTable T = TPropTableBuilder<TMyOptions>(
//             "TMyOptions", &TBaseOptions::ClassPropTable())
//             .Field("Quality", &TMyOptions::FQuality).Default("75")
//             .Prop("Mode", &TMyOptions::Mode, &TMyOptions::SetMode)
//             .Object("Paper", &TMyOptions::Paper)
//             .Build();
//         return T;
//     }
//
// Enumerations name their values once with WENDLORE_ENUM_NAMES; sets of them
// are TEnumSet<E>.

#include "Common/Exceptions.h"
#include "Common/TObject.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

// Raised when a text does not fit a property (bad enumeration name, not a number).
WENDLORE_EXCEPTION(EPropertyError, Exception)

// The value names of an enumeration, in ordinal order. Specialised per
// enumeration with WENDLORE_ENUM_NAMES.
template <typename E> const QStringList& EnumNames();

#define WENDLORE_ENUM_NAMES(E, ...) \
    template <> inline const QStringList& EnumNames<E>() \
    { \
        static const QStringList N{__VA_ARGS__}; \
        return N; \
    }

// A set of the values of an enumeration with at most 64 values; bit i is the
// value of ordinal i.
template <typename E> class TEnumSet {
public:
    TEnumSet() = default;
    TEnumSet(std::initializer_list<E> Items)
    {
        for (E i : Items) Include(i);
    }
    static TEnumSet FromBits(quint64 Bits)
    {
        TEnumSet S;
        S.FBits = Bits;
        return S;
    }
    quint64 Bits() const { return FBits; }
    bool Contains(E Item) const { return (FBits >> static_cast<unsigned>(Item)) & 1u; }
    void Include(E Item) { FBits |= quint64(1) << static_cast<unsigned>(Item); }
    void Exclude(E Item) { FBits &= ~(quint64(1) << static_cast<unsigned>(Item)); }
    bool IsEmpty() const { return FBits == 0; }
    TEnumSet operator+(const TEnumSet& O) const { return FromBits(FBits | O.FBits); }
    TEnumSet operator-(const TEnumSet& O) const { return FromBits(FBits & ~O.FBits); }
    TEnumSet operator*(const TEnumSet& O) const { return FromBits(FBits & O.FBits); }
    bool operator==(const TEnumSet&) const = default;

private:
    quint64 FBits = 0;
};

template <typename T> struct IsEnumSet : std::false_type {};
template <typename E> struct IsEnumSet<TEnumSet<E>> : std::true_type {
    using Enum = E;
};

enum class TPropKind {
    Integer,  // int
    Int64,    // qint64
    Float,    // double (dates too)
    Bool,
    Enum,     // ordinal, by value name
    Set,      // bits of a TEnumSet, by value names
    String,   // QString
    Char,     // QChar, by its code
    Object,   // a nested persistent object
};

enum TPropFlag : unsigned {
    pfCmdIgnore = 1u << 0, // neither saved, copied nor bound to command keys
    pfAnsi = 1u << 1,      // an 8-bit string: an empty value is saved as "<#0>"
    pfSecret = 1u << 2,    // a password: saved only to owner-only files, never reported
};

class TPersistent;

struct TPropInfo {
    QString Name;
    TPropKind Kind = TPropKind::Integer;
    unsigned Flags = 0;
    // Value names of an enumeration or of the enumeration of a set.
    const QStringList* ValueNames = nullptr;
    // The default in text form; null when the property has none.
    QString Default;
    // Integer: int; Int64: qint64; Float: double; Bool: bool; Enum: int;
    // Set: quint64; String: QString; Char: QChar.
    std::function<QVariant(const TPersistent&)> Getter;
    // Empty for a read-only property.
    std::function<void(TPersistent&, const QVariant&)> Setter;
    // The nested object of an Object property (may be null).
    std::function<TPersistent*(const TPersistent&)> ObjectGetter;

    bool IsReadOnly() const { return !Setter; }
    bool Has(TPropFlag F) const { return (Flags & F) != 0; }
};

// The properties of one class: the inherited ones first, then its own, in
// declaration order.
class TPropTable {
public:
    TPropTable() = default;
    TPropTable(const QString& ClassName, const TPropTable* Parent, std::vector<TPropInfo> Own);
    // Moving keeps the entries where they are; copying would not.
    TPropTable(TPropTable&&) = default;
    TPropTable(const TPropTable&) = delete;
    TPropTable& operator=(const TPropTable&) = delete;

    const QString& ClassName() const { return FClassName; }
    const TPropTable* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FAll.size()); }
    const TPropInfo& operator[](int Index) const { return *FAll[Index]; }
    const std::vector<const TPropInfo*>& Items() const { return FAll; }
    // The property of that name, letter case ignored; null when none.
    const TPropInfo* Find(const QString& Name) const;
    // This class or a descendant of the class named ClassName.
    bool InheritsFrom(const QString& ClassName) const;

private:
    QString FClassName;
    const TPropTable* FParent = nullptr;
    std::vector<TPropInfo> FOwn;
    std::vector<const TPropInfo*> FAll;
};

// Base of objects whose published properties can be saved, loaded and copied.
class TPersistent : public TObject {
public:
    static const TPropTable& ClassPropTable();
    virtual const TPropTable& PropTable() const { return ClassPropTable(); }
    QString ClassName() const { return PropTable().ClassName(); }
    // Copies Source into this object; the base refuses ("Cannot assign").
    virtual void Assign(const TPersistent& Source);
};

#define WENDLORE_PUBLISHED() \
public: \
    static const TPropTable& ClassPropTable(); \
    const TPropTable& PropTable() const override { return ClassPropTable(); }

// ---- Reading and writing property values as text ---------------------------

// The value as text: enumerations and Booleans by name ("True", "False"), sets
// as their member names joined by "," (empty for the empty set), numbers in
// decimal with "." (no locale), characters by their code, strings as they are.
QString GetPropText(const TPersistent& Obj, const TPropInfo& Prop);
// Sets the value from that text form (names compared ignoring letter case,
// sets with or without brackets). Raises EPropertyError when the text does
// not fit or the property is read-only.
void SetPropText(TPersistent& Obj, const TPropInfo& Prop, const QString& Text);

QVariant GetPropValue(const TPersistent& Obj, const TPropInfo& Prop);
void SetPropValue(TPersistent& Obj, const TPropInfo& Prop, const QVariant& Value);
// The nested object of an Object property; null for other kinds.
TPersistent* GetObjectProp(const TPersistent& Obj, const TPropInfo& Prop);

// The ordinal of Name among Names, ignoring letter case; -1 when absent.
int EnumValueOf(const QStringList& Names, const QString& Name);
QString SetToText(const QStringList& Names, quint64 Bits);
// Raises EPropertyError for an unknown member name.
quint64 TextToSet(const QStringList& Names, const QString& Text);
// A number as locale-free text, as short as it reads back exactly.
QString FloatToText(double Value);

// ---- Building a table ----------------------------------------------------

namespace PropDetail {

template <typename V> constexpr TPropKind KindOf()
{
    if constexpr (std::is_same_v<V, bool>) return TPropKind::Bool;
    else if constexpr (std::is_same_v<V, qint64>) return TPropKind::Int64;
    else if constexpr (std::is_integral_v<V>) return TPropKind::Integer;
    else if constexpr (std::is_floating_point_v<V>) return TPropKind::Float;
    else if constexpr (std::is_enum_v<V>) return TPropKind::Enum;
    else if constexpr (IsEnumSet<V>::value) return TPropKind::Set;
    else if constexpr (std::is_same_v<V, QChar>) return TPropKind::Char;
    else {
        static_assert(std::is_same_v<V, QString>, "unsupported property type");
        return TPropKind::String;
    }
}

template <typename V> const QStringList* NamesOf()
{
    if constexpr (std::is_enum_v<V>) return &EnumNames<V>();
    else if constexpr (IsEnumSet<V>::value) return &EnumNames<typename IsEnumSet<V>::Enum>();
    else return nullptr;
}

template <typename V> QVariant ToVariant(const V& Value)
{
    if constexpr (std::is_enum_v<V>) return QVariant(static_cast<int>(Value));
    else if constexpr (IsEnumSet<V>::value) return QVariant(static_cast<qulonglong>(Value.Bits()));
    else if constexpr (std::is_same_v<V, qint64>) return QVariant(static_cast<qlonglong>(Value));
    else if constexpr (std::is_same_v<V, bool> || std::is_floating_point_v<V>) return QVariant(Value);
    else if constexpr (std::is_integral_v<V>) return QVariant(static_cast<int>(Value));
    else return QVariant::fromValue(Value);
}

template <typename V> V FromVariant(const QVariant& Value)
{
    if constexpr (std::is_enum_v<V>) return static_cast<V>(Value.toInt());
    else if constexpr (IsEnumSet<V>::value) return V::FromBits(Value.toULongLong());
    else if constexpr (std::is_same_v<V, qint64>) return Value.toLongLong();
    else if constexpr (std::is_same_v<V, bool>) return Value.toBool();
    else if constexpr (std::is_floating_point_v<V>) return static_cast<V>(Value.toDouble());
    else if constexpr (std::is_integral_v<V>) return static_cast<V>(Value.toInt());
    else if constexpr (std::is_same_v<V, QChar>) return Value.value<QChar>();
    else return Value.toString();
}

template <typename T> T* RawPointer(T* P) { return P; }
template <typename T> T* RawPointer(const std::unique_ptr<T>& P) { return P.get(); }
template <typename T> T* RawPointer(const std::shared_ptr<T>& P) { return P.get(); }

} // namespace PropDetail

template <typename C> class TPropTableBuilder {
public:
    TPropTableBuilder(const QString& ClassName, const TPropTable* Parent)
        : FClassName(ClassName), FParent(Parent) {}

    // A read-write property over a data member.
    template <typename V> TPropTableBuilder& Field(const QString& Name, V C::*Member)
    {
        TPropInfo& P = Start<V>(Name);
        P.Getter = [Member](const TPersistent& O) {
            return PropDetail::ToVariant<V>(static_cast<const C&>(O).*Member);
        };
        P.Setter = [Member](TPersistent& O, const QVariant& V_) {
            static_cast<C&>(O).*Member = PropDetail::FromVariant<V>(V_);
        };
        return *this;
    }

    // A property with a getter (a const member function or a callable taking
    // const C&) and a setter (a member function or callable taking C& and the
    // value), either of which may be a member of a base class.
    template <typename G, typename S> TPropTableBuilder& Prop(const QString& Name, G Get, S Set)
    {
        using V = std::decay_t<std::invoke_result_t<G, const C&>>;
        TPropInfo& P = Start<V>(Name);
        P.Getter = [Get](const TPersistent& O) {
            return PropDetail::ToVariant<V>(std::invoke(Get, static_cast<const C&>(O)));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            P.Setter = [Set](TPersistent& O, const QVariant& V_) {
                std::invoke(Set, static_cast<C&>(O), PropDetail::FromVariant<V>(V_));
            };
        }
        return *this;
    }

    template <typename G> TPropTableBuilder& ReadOnly(const QString& Name, G Get)
    {
        return Prop(Name, Get, nullptr);
    }

    // A nested persistent object, held by a data member (plain, unique or
    // shared pointer) or given by a getter.
    template <typename M> TPropTableBuilder& Object(const QString& Name, M Member)
    {
        TPropInfo& P = Add(Name);
        P.Kind = TPropKind::Object;
        P.ObjectGetter = [Member](const TPersistent& O) -> TPersistent* {
            return PropDetail::RawPointer(std::invoke(Member, static_cast<const C&>(O)));
        };
        return *this;
    }

    // Modifiers of the property added last.
    TPropTableBuilder& Default(const QString& Text)
    {
        FOwn.back().Default = Text.isNull() ? QString(QLatin1String("")) : Text;
        return *this;
    }
    TPropTableBuilder& CmdIgnore()
    {
        FOwn.back().Flags |= pfCmdIgnore;
        return *this;
    }
    TPropTableBuilder& Ansi()
    {
        FOwn.back().Flags |= pfAnsi;
        return *this;
    }
    TPropTableBuilder& Secret()
    {
        FOwn.back().Flags |= pfSecret;
        return *this;
    }

    TPropTable Build() { return TPropTable(FClassName, FParent, std::move(FOwn)); }

private:
    TPropInfo& Add(const QString& Name)
    {
        FOwn.emplace_back();
        FOwn.back().Name = Name;
        return FOwn.back();
    }
    template <typename V> TPropInfo& Start(const QString& Name)
    {
        TPropInfo& P = Add(Name);
        P.Kind = PropDetail::KindOf<V>();
        P.ValueNames = PropDetail::NamesOf<V>();
        return P;
    }

    QString FClassName;
    const TPropTable* FParent;
    std::vector<TPropInfo> FOwn;
};
