/*
 * Tables keyed by text or by a 32-bit integer, each a thin layer over the FHash it holds. The
 * constructor hands FHash a key function, which decides whether keys are taken as they stand or
 * passed through HashMatch::Caseless first. Reads go through Lookup and turn a missing key into
 * null, zero or an empty value, while the setters look a key up first and insert only when it is
 * absent. The two object tables also carry FOwnObjects, which decides whether removing an entry
 * frees its object as well.
 */
#include "Common/xHash.h"

namespace {

QString ExactKey(const QString& key) { return key; }

qint32 IntegerKey(const qint32& key) { return key; }

QString CaselessKey(const QString& key) { return HashMatch::Caseless(key); }

QByteArray CaselessAnsiKey(const QByteArray& key) { return HashMatch::Caseless(key); }

// Frees every object of the table's entries.
template <typename Table>
void FreeObjects(Table& table)
{
    // Walks the slots by position and skips those for which SlotPtr gives null.
    for (int i = 0; i < table.SlotCount(); ++i)
        if (auto* slot = table.SlotPtr(i)) {
            delete slot->Value;
            // The entry stays in the table until the caller's Clear, so it must not keep a pointer
            // to a freed object.
            slot->Value = nullptr;
        }
}

} // namespace

// --- TWideStringObjectHash ---

TWideStringObjectHash::TWideStringObjectHash(bool AOwnObjects, bool ACaseSensitive)
    : FHash(ACaseSensitive ? &ExactKey : &CaselessKey), FOwnObjects(AOwnObjects)
{
}

// Objects are freed here only when the table owns them; otherwise they outlive it.
TWideStringObjectHash::~TWideStringObjectHash() { Clear(); }

void TWideStringObjectHash::Add(const QString& Key, TObject* Value) { FHash.Insert(Key, Value); }

TObject* TWideStringObjectHash::Get(const QString& Key) const
{
    // Null comes back both for a missing key and for an entry holding null; Exists tells the two
    // apart.
    const auto* slot = FHash.Lookup(Key);
    return slot ? slot->Value : nullptr;
}

bool TWideStringObjectHash::Exists(const QString& Key) const { return FHash.Find(Key) >= 0; }

void TWideStringObjectHash::Clear()
{
    if (FOwnObjects) FreeObjects(FHash);
    FHash.Clear();
}

// Frees the objects even when FOwnObjects is false, which Clear does not do.
void TWideStringObjectHash::DestroyObjects()
{
    FreeObjects(FHash);
    FHash.Clear();
}

void TWideStringObjectHash::Delete(const QString& Key)
{
    // The entry leaves the table before its object is deleted, so the table no longer holds it
    // when the destructor runs.
    auto entry = FHash.Take(Key, true);
    if (entry && FOwnObjects) delete entry->Value;
}

// --- TStringObjectHash ---

TStringObjectHash::TStringObjectHash(bool AOwnObjects) : FHash(&CaselessAnsiKey), FOwnObjects(AOwnObjects) {}

TStringObjectHash::~TStringObjectHash() { Clear(); }

// Unlike Update, this inserts without looking for an entry under Key and frees nothing itself.
void TStringObjectHash::Add(const QByteArray& Key, TObject* Value) { FHash.Insert(Key, Value); }

TObject* TStringObjectHash::Get(const QByteArray& Key) const
{
    const auto* slot = FHash.Lookup(Key);
    return slot ? slot->Value : nullptr;
}

void TStringObjectHash::Update(const QByteArray& Key, TObject* Value)
{
    auto* slot = FHash.Lookup(Key);
    if (!slot) {
        FHash.Insert(Key, Value);
        return;
    }
    // Storing the same object again must stop here: in an owning table the delete below would free
    // the object just stored.
    if (slot->Value == Value) return;
    TObject* old = slot->Value;
    slot->Value = Value;
    if (FOwnObjects) delete old;
}

void TStringObjectHash::Delete(const QByteArray& Key)
{
    auto entry = FHash.Take(Key, true);
    if (entry && FOwnObjects) delete entry->Value;
}

void TStringObjectHash::Delete(int Index)
{
    // A copy of the key, since the entry it comes from is removed while Delete still uses it.
    const QByteArray key = FHash.At(Index).Key;
    Delete(key);
}

void TStringObjectHash::Clear()
{
    if (FOwnObjects) FreeObjects(FHash);
    FHash.Clear();
}

void TStringObjectHash::DestroyObjects()
{
    FreeObjects(FHash);
    FHash.Clear();
}

// --- TWideStringIntegerHash ---

TWideStringIntegerHash::TWideStringIntegerHash() : FHash(&CaselessKey) {}

qintptr TWideStringIntegerHash::Get(const QString& Key) const
{
    const auto* slot = FHash.Lookup(Key);
    // A missing key reads as 0, just like a stored 0.
    return slot ? slot->Value : 0;
}

void TWideStringIntegerHash::Update(const QString& Key, qintptr Value)
{
    if (auto* slot = FHash.Lookup(Key))
        slot->Value = Value;
    else
        FHash.Insert(Key, Value);
}

// Counts occurrences: the first call for a key stores 1, the third leaves 3.
void TWideStringIntegerHash::Inc(const QString& Key)
{
    if (auto* slot = FHash.Lookup(Key))
        ++slot->Value;
    else
        FHash.Insert(Key, 1);
}

// --- TWideStringHash ---

TWideStringHash::TWideStringHash() : FHash(&CaselessKey) {}

const QString* TWideStringHash::Add(const QString& Key)
{
    const auto* slot = FHash.Insert(Key, TNone{});
    // The pointer leads to the key inside the table's entry, not to the argument, so it must not
    // be used once that entry is gone.
    return slot ? &slot->Key : nullptr;
}

const QString* TWideStringHash::KeyPointer(const QString& Key) const
{
    const auto* slot = FHash.Lookup(Key);
    return slot ? &slot->Key : nullptr;
}

// Adds to what the set already holds. "doc;;.txt" gives ".doc" and ".txt": empty parts are skipped
// and a dot is added only where there is none.
void TWideStringHash::LoadFileMask(const QString& FileMask)
{
    for (const QString& item : FileMask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        Add(item.startsWith(QLatin1Char('.')) ? item : QLatin1Char('.') + item);
}

void TWideStringHash::LoadStrings(const QStringList& SL)
{
    for (const QString& s : SL) Add(s);
}

void TWideStringHash::LoadArray(std::initializer_list<QString> Str)
{
    for (const QString& s : Str) Add(s);
}

// --- TStringStringHash ---

TStringStringHash::TStringStringHash() : FHash(&CaselessAnsiKey) {}

QByteArray TStringStringHash::Get(const QByteArray& Key) const
{
    const auto* slot = FHash.Lookup(Key);
    return slot ? slot->Value : QByteArray();
}

void TStringStringHash::SetValue(const QByteArray& Key, const QByteArray& Value)
{
    if (auto* slot = FHash.Lookup(Key))
        slot->Value = Value;
    else
        FHash.Insert(Key, Value);
}

// --- TIntegerWideStringHash ---

TIntegerWideStringHash::TIntegerWideStringHash() : FHash(&IntegerKey) {}

QString TIntegerWideStringHash::Get(qint32 Key) const
{
    const auto* slot = FHash.Lookup(Key);
    return slot ? slot->Value : QString();
}

void TIntegerWideStringHash::SetValue(qint32 Key, const QString& Value)
{
    if (auto* slot = FHash.Lookup(Key))
        slot->Value = Value;
    else
        FHash.Insert(Key, Value);
}

// --- TIntegerIntegerHash ---

TIntegerIntegerHash::TIntegerIntegerHash() : FHash(&IntegerKey) {}

qint32 TIntegerIntegerHash::Get(qint32 Key) const
{
    const auto* slot = FHash.Lookup(Key);
    return slot ? slot->Value : 0;
}

void TIntegerIntegerHash::Put(qint32 Key, qint32 Value)
{
    if (auto* slot = FHash.Lookup(Key))
        slot->Value = Value;
    else
        FHash.Insert(Key, Value);
}

// --- TIntegerPointerHash ---

TIntegerPointerHash::TIntegerPointerHash() : FHash(&IntegerKey) {}

void* TIntegerPointerHash::Get(qint32 Key) const
{
    const auto* slot = FHash.Lookup(Key);
    return slot ? slot->Value : nullptr;
}
