#pragma once
// THash<K,V>: the generic hash map. From the kinds of K and V it chooses how
// keys are hashed and compared and how values are stored and released, and
// it refuses kinds it cannot store: constructing such a map raises
// ENotImplemented ("Not implemented" for the key, "Not implemented: tk..."
// naming the value's kind).
//
// Keys: integers of up to 32 bits, enumerations, bool and pointers (objects
// by identity) as they are; QString caseless through Unicode case folding;
// QByteArray (8-bit text) caseless through the 8-bit case table.
// Values: integers of up to 32 bits, enumerations, bool, pointers and
// function pointers as they are; std::shared_ptr (interfaces) counted;
// QString and QByteArray copied; pointers to classes are objects, which a map
// made with OwnObjects frees on Remove, Clear and destruction (not on Put).

#include "Common/SlotTable.h"
#include "Common/TObject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace GenericHash {

template <typename T> struct IsSharedPtr : std::false_type {};
template <typename T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <typename T> struct IsStdFunction : std::false_type {};
template <typename T> struct IsStdFunction<std::function<T>> : std::true_type {};
template <typename T> struct IsDynArray : std::false_type {};
template <typename T, typename A> struct IsDynArray<std::vector<T, A>> : std::true_type {};
template <typename T> struct IsDynArray<QList<T>> : std::true_type {};
template <typename T> struct IsStdArray : std::false_type {};
template <typename T, std::size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};
template <typename T> struct IsBitset : std::false_type {};
template <std::size_t N> struct IsBitset<std::bitset<N>> : std::true_type {};

template <typename T>
constexpr bool IsCharType = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                            std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                            std::is_same_v<T, char32_t> || std::is_same_v<T, QChar>;

// A 32-bit value kind: integers, enumerations, bool.
template <typename T>
constexpr bool IsOrdinal = std::is_enum_v<T> || (std::is_integral_v<T> && sizeof(T) <= 4 && !IsCharType<T>);

template <typename T>
constexpr bool IsObjectPointer = std::is_pointer_v<T> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<T>>>;

// The name of a type's kind, spelt as the messages give it.
template <typename T>
constexpr const char* TypeKindName()
{
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t>) return "tkChar";
    else if constexpr (IsCharType<T>) return "tkWChar";
    else if constexpr (std::is_enum_v<T> || std::is_same_v<T, bool>) return "tkEnumeration";
    else if constexpr (std::is_integral_v<T>) return sizeof(T) <= 4 ? "tkInteger" : "tkInt64";
    else if constexpr (std::is_floating_point_v<T>) return "tkFloat";
    else if constexpr (std::is_same_v<T, QString>) return "tkUString";
    else if constexpr (std::is_same_v<T, QByteArray>) return "tkLString";
    else if constexpr (std::is_same_v<T, QVariant>) return "tkVariant";
    else if constexpr (IsSharedPtr<T>::value) return "tkInterface";
    else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) return "tkProcedure";
    else if constexpr (IsObjectPointer<T>) return "tkClass";
    else if constexpr (std::is_pointer_v<T>) return "tkPointer";
    else if constexpr (IsStdFunction<T>::value || std::is_member_function_pointer_v<T>) return "tkMethod";
    else if constexpr (IsDynArray<T>::value) return "tkDynArray";
    else if constexpr (IsStdArray<T>::value || std::is_array_v<T>) return "tkArray";
    else if constexpr (IsBitset<T>::value) return "tkSet";
    else return "tkRecord";
}

template <typename K>
struct KeyTraits {
    static constexpr bool Supported = false;
    using Match = int;
    static Match ToMatch(const K&) { return 0; }
};

template <typename K>
    requires(IsOrdinal<K> || std::is_pointer_v<K>)
struct KeyTraits<K> {
    static constexpr bool Supported = true;
    using Match = quint64;
    static Match ToMatch(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
            return static_cast<quint64>(reinterpret_cast<quintptr>(key));
        else
            return static_cast<quint64>(key);
    }
};

template <>
struct KeyTraits<QString> {
    static constexpr bool Supported = true;
    using Match = QString;
    static Match ToMatch(const QString& key) { return HashMatch::Caseless(key); }
};

template <>
struct KeyTraits<QByteArray> {
    static constexpr bool Supported = true;
    using Match = QByteArray;
    static Match ToMatch(const QByteArray& key) { return HashMatch::Caseless(key); }
};

template <typename V>
constexpr bool ValueSupported = IsOrdinal<V> || std::is_pointer_v<V> || IsSharedPtr<V>::value ||
                                std::is_same_v<V, QString> || std::is_same_v<V, QByteArray>;

} // namespace GenericHash

template <typename K, typename V>
class THash : public TObject {
    using Traits = GenericHash::KeyTraits<K>;
    using Table = TSlotTable<K, V, typename Traits::Match>;

public:
    explicit THash(bool OwnObjects = false) : FHash(&Traits::ToMatch), FOwnObjects(OwnObjects)
    {
        if constexpr (!Traits::Supported)
            throw ENotImplemented(QStringLiteral("Not implemented"));
        else if constexpr (!GenericHash::ValueSupported<V>)
            throw ENotImplemented(QStringLiteral("Not implemented: ") +
                                  QLatin1String(GenericHash::TypeKindName<V>()));
    }
    ~THash() override { Clear(); }
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // Inserts an absent key. When Key is present the stored value stays and
    // Value remains the caller's.
    void Add(const K& Key, const V& Value) { FHash.Insert(Key, Value); }

    // The value of Key, or V's default when absent.
    V Get(const K& Key) const
    {
        const auto* slot = FHash.Lookup(Key);
        return slot ? slot->Value : V{};
    }

    bool Get(const K& Key, V& Value) const
    {
        const auto* slot = FHash.Lookup(Key);
        Value = slot ? slot->Value : V{};
        return slot != nullptr;
    }

    // Overwrites the value of a present key (an owned object that is
    // overwritten is not freed), or inserts the key.
    void Put(const K& Key, const V& Value)
    {
        if (auto* slot = FHash.Lookup(Key))
            slot->Value = Value;
        else
            FHash.Insert(Key, Value);
    }

    bool Exists(const K& Key) const { return FHash.Find(Key) >= 0; }

    void Remove(const K& Key)
    {
        if (auto entry = FHash.Take(Key)) Release(entry->Value);
    }

    void Clear()
    {
        if (OwnsValues()) {
            for (int i = 0; i < FHash.SlotCount(); ++i)
                if (auto* slot = FHash.SlotPtr(i)) Release(slot->Value);
        }
        FHash.Clear();
    }

    int Count() const { return FHash.Count(); }

    V GetValue(int Index) const { return FHash.At(Index).Value; }
    K GetKey(int Index) const { return FHash.At(Index).Key; }
    V Values(int Index) const { return GetValue(Index); }
    K Keys(int Index) const { return GetKey(Index); }

private:
    bool OwnsValues() const
    {
        if constexpr (GenericHash::IsObjectPointer<V>)
            return FOwnObjects;
        else
            return false;
    }

    void Release(V& value)
    {
        if constexpr (GenericHash::IsObjectPointer<V>) {
            if (FOwnObjects) {
                static_assert(sizeof(std::remove_pointer_t<V>) > 0, "owned objects must be complete types");
                delete value;
                value = nullptr;
            }
        }
    }

    Table FHash;
    bool FOwnObjects;
};
