#pragma once
// Hash tables with fixed key and value types. Common rules:
// - string keys ignore letter case (except a TWideStringObjectHash made
//   case-sensitive); 8-bit keys go through the 8-bit case table;
// - Add never replaces: when the key is present the table keeps its value;
// - replacing is a separate operation (SetValue, Put or Update);
// - entries sit in numbered slots (see SlotTable.h); reading a free slot
//   raises "Item is deleted", a slot outside the table
//   "List index out of bounds (%d)".

#include "Common/SlotTable.h"
#include "Common/TObject.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

// String keys to objects.
class TWideStringObjectHash : public TObject {
public:
    explicit TWideStringObjectHash(bool AOwnObjects = false, bool ACaseSensitive = false);
    ~TWideStringObjectHash() override;
    TWideStringObjectHash(const TWideStringObjectHash&) = delete;
    TWideStringObjectHash& operator=(const TWideStringObjectHash&) = delete;

    // When Key is present the stored object stays and Value remains the caller's.
    void Add(const QString& Key, TObject* Value);
    TObject* Get(const QString& Key) const;
    bool Exists(const QString& Key) const;
    void Clear();
    // Frees every object, owned or not, and empties the table.
    void DestroyObjects();
    int Count() const { return FHash.Count(); }
    bool IsDeleted(int Index) const { return FHash.IsDeleted(Index); }
    void Delete(const QString& Key);
    TObject* Objects(int Index) const { return FHash.At(Index).Value; }
    QString Keys(int Index) const { return FHash.At(Index).Key; }

private:
    TSlotTable<QString, TObject*, QString> FHash;
    bool FOwnObjects;
};

// 8-bit string keys to objects. The QString overloads convert the key to the
// system code page (UTF-8) first.
class TStringObjectHash : public TObject {
public:
    explicit TStringObjectHash(bool AOwnObjects = false);
    ~TStringObjectHash() override;
    TStringObjectHash(const TStringObjectHash&) = delete;
    TStringObjectHash& operator=(const TStringObjectHash&) = delete;

    void Add(const QByteArray& Key, TObject* Value);
    void Add(const QString& Key, TObject* Value) { Add(Key.toUtf8(), Value); }
    void Add(const char* Key, TObject* Value) { Add(QByteArray(Key), Value); }
    TObject* Get(const QByteArray& Key) const;
    TObject* Get(const QString& Key) const { return Get(Key.toUtf8()); }
    TObject* Get(const char* Key) const { return Get(QByteArray(Key)); }
    bool Exists(const QByteArray& Key) const { return FHash.Find(Key) >= 0; }
    bool Exists(const QString& Key) const { return Exists(Key.toUtf8()); }
    bool Exists(const char* Key) const { return Exists(QByteArray(Key)); }
    // Replaces the object of a present key (an owning table frees the one it
    // replaces), or adds the key.
    void Update(const QByteArray& Key, TObject* Value);
    void Delete(const QByteArray& Key);
    // Removes the entry of a slot the same way as Delete (Key).
    void Delete(int Index);
    void Clear();
    void DestroyObjects();
    int Count() const { return FHash.Count(); }
    QByteArray GetKey(int Index) const { return FHash.At(Index).Key; }
    TObject* GetObject(int Index) const { return FHash.At(Index).Value; }
    QByteArray Keys(int Index) const { return GetKey(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }

private:
    TSlotTable<QByteArray, TObject*, QByteArray> FHash;
    bool FOwnObjects;
};

// String keys to native-size integers (which may carry a reference).
class TWideStringIntegerHash : public TObject {
public:
    TWideStringIntegerHash();
    TWideStringIntegerHash(const TWideStringIntegerHash&) = delete;
    TWideStringIntegerHash& operator=(const TWideStringIntegerHash&) = delete;

    void Add(const QString& Key, qintptr Value) { FHash.Insert(Key, Value); }
    qintptr Get(const QString& Key) const;
    bool Exists(const QString& Key) const { return FHash.Find(Key) >= 0; }
    void Update(const QString& Key, qintptr Value);
    // Update with the current number plus 1 (an absent key ends at 1).
    void Inc(const QString& Key);
    void Delete(const QString& Key) { FHash.Take(Key, true); }
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    bool IsDeleted(int Index) const { return FHash.IsDeleted(Index); }
    QString GetKey(int Index) const { return FHash.At(Index).Key; }
    qintptr GetNumber(int Index) const { return FHash.At(Index).Value; }
    QString Keys(int Index) const { return GetKey(Index); }
    qintptr Numbers(int Index) const { return GetNumber(Index); }

private:
    TSlotTable<QString, qintptr, QString> FHash;
};

// A set of strings.
class TWideStringHash : public TObject {
public:
    TWideStringHash();
    TWideStringHash(const TWideStringHash&) = delete;
    TWideStringHash& operator=(const TWideStringHash&) = delete;

    // The stored copy of Key; null, with nothing changed, when Key is present.
    const QString* Add(const QString& Key);
    // The stored copy of Key, null when absent. Valid until that key is removed.
    const QString* KeyPointer(const QString& Key) const;
    bool Exists(const QString& Key) const { return FHash.Find(Key) >= 0; }
    void Remove(const QString& Key) { FHash.Take(Key, true); }
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    // Adds each non-empty ';'-separated item, with a '.' in front unless it has one.
    void LoadFileMask(const QString& FileMask);
    // Adds every line, empty ones included.
    void LoadStrings(const QStringList& SL);
    void LoadArray(std::initializer_list<QString> Str);
    void LoadArray(const QStringList& Str) { LoadStrings(Str); }
    QString Strings(int Index) const { return FHash.At(Index).Key; }

private:
    struct TNone {};
    TSlotTable<QString, TNone, QString> FHash;
};

// 8-bit strings to 8-bit strings.
class TStringStringHash : public TObject {
public:
    using TTable = TSlotTable<QByteArray, QByteArray, QByteArray>;

    TStringStringHash();
    TStringStringHash(const TStringStringHash&) = delete;
    TStringStringHash& operator=(const TStringStringHash&) = delete;

    void Add(const QByteArray& Key, const QByteArray& Value) { FHash.Insert(Key, Value); }
    QByteArray Get(const QByteArray& Key) const;
    bool Exists(const QByteArray& Key) const { return FHash.Find(Key) >= 0; }
    void SetValue(const QByteArray& Key, const QByteArray& Value);
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    QByteArray Keys(int Index) const { return FHash.At(Index).Key; }
    QByteArray Values(int Index) const { return FHash.At(Index).Value; }
    // The underlying table.
    const TTable& Hash() const { return FHash; }

private:
    TTable FHash;
};

// 32-bit integers to strings.
class TIntegerWideStringHash : public TObject {
public:
    TIntegerWideStringHash();
    TIntegerWideStringHash(const TIntegerWideStringHash&) = delete;
    TIntegerWideStringHash& operator=(const TIntegerWideStringHash&) = delete;

    void Add(qint32 Key, const QString& Value) { FHash.Insert(Key, Value); }
    QString Get(qint32 Key) const;
    bool Exists(qint32 Key) const { return FHash.Find(Key) >= 0; }
    void SetValue(qint32 Key, const QString& Value);
    void Delete(qint32 Key) { FHash.Take(Key); }
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    qint32 Keys(int Index) const { return FHash.At(Index).Key; }

private:
    TSlotTable<qint32, QString, qint32> FHash;
};

// 32-bit integers to 32-bit integers.
class TIntegerIntegerHash : public TObject {
public:
    TIntegerIntegerHash();
    TIntegerIntegerHash(const TIntegerIntegerHash&) = delete;
    TIntegerIntegerHash& operator=(const TIntegerIntegerHash&) = delete;

    void Add(qint32 Key, qint32 Value) { FHash.Insert(Key, Value); }
    qint32 Get(qint32 Key) const;
    bool Exists(qint32 Key) const { return FHash.Find(Key) >= 0; }
    void Put(qint32 Key, qint32 Value);
    void Delete(qint32 Key) { FHash.Take(Key); }
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    qint32 Keys(int Index) const { return FHash.At(Index).Key; }
    qint32 Values(int Index) const { return FHash.At(Index).Value; }

private:
    TSlotTable<qint32, qint32, qint32> FHash;
};

// 32-bit integers to pointers (never freed by the table).
class TIntegerPointerHash : public TObject {
public:
    TIntegerPointerHash();
    TIntegerPointerHash(const TIntegerPointerHash&) = delete;
    TIntegerPointerHash& operator=(const TIntegerPointerHash&) = delete;

    void Add(qint32 Key, void* Value) { FHash.Insert(Key, Value); }
    void* Get(qint32 Key) const;
    bool Exists(qint32 Key) const { return FHash.Find(Key) >= 0; }
    void Delete(qint32 Key) { FHash.Take(Key); }
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    qint32 Keys(int Index) const { return FHash.At(Index).Key; }
    void* Values(int Index) const { return FHash.At(Index).Value; }

private:
    TSlotTable<qint32, void*, qint32> FHash;
};
