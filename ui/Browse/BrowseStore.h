#pragma once
// The record store behind a browse list: a named table of rows with a fixed
// set of base fields and the fields of its class, shared by name. Costly
// columns ("details") of new rows are filled afterwards, a batch at a time
// from the event loop, so that a long list shows at once. Views hear of new
// and changed rows over the message bus: "<name>.file.add" (first new record
// number), "<name>.file.update" (record number), "<name>.file.delete".
//
// Record numbers count from 1.

#include "Common/DateTime.h"
#include "Common/TObject.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

enum TStoreFieldType { sftString, sftWideString, sftInteger, sftLargeint, sftBoolean, sftDateTime };

struct TStoreField {
    QString Name;
    TStoreFieldType Type = sftWideString;
    int Size = 0;
    QString DisplayLabel;
    // Shown as a list column now (the user may change it).
    bool Visible = true;
    // May be offered as a list column at all.
    bool StoreVisible = true;
    bool RightAligned = false;
    // Text of a value instead of the default one.
    std::function<QString(const QVariant& Value)> GetText;
    QString DisplayName() const { return DisplayLabel.isEmpty() ? Name : DisplayLabel; }
};

class TBrowseStore : public TObject {
public:
    explicit TBrowseStore(const QString& AName);
    ~TBrowseStore() override;
    TBrowseStore(const TBrowseStore&) = delete;
    TBrowseStore& operator=(const TBrowseStore&) = delete;

    // Makes a store of class T and runs its creation steps.
    template <class T, class... A> static std::unique_ptr<T> Create(A&&... Args)
    {
        auto S = std::make_unique<T>(std::forward<A>(Args)...);
        S->Init();
        return S;
    }

    const QString& Name() const { return FName; }

    // ---- Fields ----
    int FieldCount() const { return int(FFields.size()); }
    TStoreField& Field(int Index) { return FFields.at(size_t(Index)); }
    const TStoreField& Field(int Index) const { return FFields.at(size_t(Index)); }
    // -1 when absent; letter case ignored.
    int FieldIndex(const QString& Name) const;
    TStoreField* FindField(const QString& Name);
    bool HasField(const QString& Name) const { return FieldIndex(Name) >= 0; }

    // ---- Rows ----
    int RecordCount() const { return int(FRows.size()); }
    QVariant Value(int RecNo, int Field) const;
    QVariant Value(int RecNo, const QString& Field) const;
    void SetValue(int RecNo, int Field, const QVariant& Value);
    void SetValue(int RecNo, const QString& Field, const QVariant& Value);
    // The text shown for a value: dates as "yyyy-MM-dd hh:mm", Booleans
    // empty, null empty.
    QString DisplayText(int RecNo, int Field) const;
    QString DisplayText(int RecNo, const QString& Field) const;
    bool IsVisible(int RecNo) const { return Value(RecNo, FVisible).toBool(); }
    void SetVisible(int RecNo, bool Value) { SetValue(RecNo, FVisible, Value); }
    bool IsFolder(int RecNo) const { return Value(RecNo, FIsFolder).toBool(); }
    bool IsLoaded(int RecNo) const { return Value(RecNo, FIsLoaded).toBool(); }
    // Appends a row (Visible, not a folder, not loaded) and answers its number.
    int Append();
    void Delete(int RecNo);
    // Stops the detail loading and drops every row.
    virtual void Clear();
    // The first row whose field holds Value; 0 when none.
    int Locate(const QString& Field, const QVariant& Value) const;

    // ---- Loading ----
    void BeginUpdate() { ++FUpdateCount; }
    // The outermost call publishes "<name>.file.add" with the first new row
    // and, with bFindInfo, queues the new rows for their details.
    void EndUpdate(bool bFindInfo);
    int UpdateCount() const { return FUpdateCount; }
    // Stops filling details; rows not filled stay not loaded.
    void StopUpdate();
    // Fills the details of one row now, when they are still missing.
    void EnsureData(int RecNo);
    // Rows filled per turn of the event loop.
    int BatchSize = 64;

    // ---- What a store class gives ----
    virtual QString MainField() const = 0;
    virtual QString IDField() const = 0;
    virtual QString GroupField() const { return QString(); }
    virtual bool CanCheckRecord(int RecNo) const { return true; }
    // Whether the row needs details (by default: not loaded yet).
    virtual bool RequestFileInfo(int RecNo) const { return !IsLoaded(RecNo); }
    // The details of the row with that identity; null when there are none.
    virtual std::unique_ptr<TObject> MakeFileInfo(const QVariant& ID, int Level) { return nullptr; }
    // Copies the details into the row.
    virtual void WriteFileInfo(int RecNo, TObject* Info, int Level) {}
    virtual void BeforeUpdateInfo(int RecNo) {}

    static QString FormatDateTime(TDateTime Value);

protected:
    void Init();
    virtual void CreateFields();
    int AddField(const QString& Name, TStoreFieldType Type, bool Visible, int Size = 0, const QString& Label = QString());
    void Publish(const QString& Suffix, int RecNo) const;

private:
    void LoadBatch();
    void LoadRow(int RecNo);

    QString FName;
    std::vector<TStoreField> FFields;
    std::vector<std::vector<QVariant>> FRows;
    int FUpdateCount = 0;
    int FFirstNew = 0;
    int FVisible = -1;
    int FIsFolder = -1;
    int FIsLoaded = -1;
    // Rows waiting for details, in order.
    std::vector<int> FPending;
    size_t FPendingPos = 0;
    QTimer* FLoader = nullptr;
};

// Shares stores between views by name (letter case ignored), counting
// references; the last release frees the store.
class TBrowseStoreManager {
public:
    using TStoreClass = std::function<std::unique_ptr<TBrowseStore>(const QString& Name)>;
    TBrowseStore* RequestStore(const QString& Name, const TStoreClass& StoreClass);
    void ReleaseStore(TBrowseStore* Store);
    int Count() const { return int(FStores.size()); }

private:
    struct TEntry {
        std::unique_ptr<TBrowseStore> Store;
        int RefCount = 0;
    };
    std::vector<TEntry> FStores;
};

TBrowseStoreManager& BrowseStoreManager();
