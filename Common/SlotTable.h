#pragma once
// The hash table under the generic and the typed hash maps.
//
// Entries live in numbered slots in order of insertion. Removing an entry
// leaves a free slot that the next insertion takes; Compact closes the free
// slots and renumbers the rest (a removal compacts by itself once the entries
// fall well below the slots in use). Keys are found through an index from a
// match key (the key itself, or its case-folded form for caseless keys) to the
// slot number. Each entry is allocated on its own, so a pointer to a stored
// key stays valid until that entry is removed, whatever happens to the others.
//
// The table never frees what its values point to: the maps above it decide.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The slot errors of every hash table.
inline void RaiseSlotOutOfBounds(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

inline void RaiseSlotDeleted()
{
    throw EListError(QStringLiteral("Item is deleted"));
}

// Match keys of the kinds of keys the tables hold.
namespace HashMatch {

// Unicode case folding; an already folded text is shared, not copied.
inline QString Caseless(const QString& key) { return key.toCaseFolded(); }

// The 8-bit case table: ASCII and Latin-1 capitals to small letters. Bytes
// 0x80..0xBF stay as they are, so UTF-8 texts never match wrongly.
inline QByteArray Caseless(const QByteArray& key)
{
    QByteArray result = key;
    char* p = nullptr;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            if (!p) p = result.data();  // detach only when something changes
            p[i] = static_cast<char>(c + 0x20);
        }
    }
    return result;
}

} // namespace HashMatch

template <typename K, typename V, typename M>
class TSlotTable {
public:
    struct TSlot {
        K Key;
        V Value;
    };
    // Turns a key into the form that is hashed and compared.
    using TMatchFunc = M (*)(const K&);

    explicit TSlotTable(TMatchFunc match) : FMatch(match) {}
    TSlotTable(const TSlotTable&) = delete;
    TSlotTable& operator=(const TSlotTable&) = delete;

    int Count() const { return static_cast<int>(FIndex.size()); }
    int SlotCount() const { return static_cast<int>(FSlots.size()); }

    // The slot of the key, -1 when absent.
    int Find(const K& key) const
    {
        const auto it = FIndex.constFind(FMatch(key));
        return it == FIndex.cend() ? -1 : it.value();
    }

    TSlot* Lookup(const K& key)
    {
        const int slot = Find(key);
        return slot < 0 ? nullptr : FSlots[slot].get();
    }
    const TSlot* Lookup(const K& key) const
    {
        const int slot = Find(key);
        return slot < 0 ? nullptr : FSlots[slot].get();
    }

    // Inserts a key that is absent and gives its new entry; null, with
    // nothing changed, when the key is present already.
    TSlot* Insert(const K& key, const V& value)
    {
        M match = FMatch(key);
        if (FIndex.contains(match)) return nullptr;
        int slot;
        if (!FFree.empty()) {
            slot = FFree.back();
            FFree.pop_back();
        } else {
            slot = SlotCount();
            FSlots.emplace_back();
        }
        FSlots[slot] = std::make_unique<TSlot>(TSlot{key, value});
        FIndex.insert(std::move(match), slot);
        return FSlots[slot].get();
    }

    // Removes the entry of the key and hands it over; null when absent.
    std::unique_ptr<TSlot> Take(const K& key, bool compact = false)
    {
        const auto it = FIndex.find(FMatch(key));
        if (it == FIndex.end()) return nullptr;
        const int slot = it.value();
        FIndex.erase(it);
        std::unique_ptr<TSlot> entry = std::move(FSlots[slot]);
        FFree.push_back(slot);
        if (compact || (SlotCount() >= 16 && Count() < SlotCount() / 4)) Compact();
        return entry;
    }

    // Closes the free slots, keeping the entries in order.
    void Compact()
    {
        if (FFree.empty()) return;
        std::vector<std::unique_ptr<TSlot>> kept;
        kept.reserve(FIndex.size());
        for (auto& s : FSlots)
            if (s) kept.push_back(std::move(s));
        FSlots = std::move(kept);
        FFree.clear();
        for (int i = 0; i < SlotCount(); ++i) FIndex[FMatch(FSlots[i]->Key)] = i;
    }

    void Clear()
    {
        FIndex.clear();
        FSlots.clear();
        FFree.clear();
    }

    bool IsDeleted(int slot) const
    {
        CheckBounds(slot);
        return !FSlots[slot];
    }

    // The entry of a slot; raises for a free slot or a slot outside the table.
    TSlot& At(int slot)
    {
        CheckBounds(slot);
        if (!FSlots[slot]) RaiseSlotDeleted();
        return *FSlots[slot];
    }
    const TSlot& At(int slot) const { return const_cast<TSlotTable*>(this)->At(slot); }

    // The entry of a slot, null for a free slot (no bounds check).
    TSlot* SlotPtr(int slot) const { return FSlots[slot].get(); }

private:
    void CheckBounds(int slot) const
    {
        if (slot < 0 || slot >= SlotCount()) RaiseSlotOutOfBounds(slot);
    }

    TMatchFunc FMatch;
    std::vector<std::unique_ptr<TSlot>> FSlots;
    std::vector<int> FFree;
    QHash<M, int> FIndex;
};
