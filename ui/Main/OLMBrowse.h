#pragma once
// The archive views: one record store and one browse frame per kind of
// archive folder (mail, contacts, calendar). A folder's rows are listed at
// once; their columns are filled afterwards from the archive items.

#include "ui/Browse/MailDataStore.h"
#include "ui/Browse/frMailBrowse.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;
class TOLMFolder;
class TOLMItem;
class TOLMXMLFolder;

class TOLMDataStore : public TMailDataStore {
public:
    using TMailDataStore::TMailDataStore;
    ~TOLMDataStore() override;
    TOLMFolder* Folder() const { return FFolder; }
    // Lists the folder's items (none clears the store). A contact or
    // calendar folder not read yet lists the count its XML announces; the
    // XML is read beside the window, and items found beyond that count are
    // added as rows when it has been read (rows beyond the items found stay
    // without details).
    void LoadFolder(TOLMFolder* Folder);
    // Rows were added after the folder's XML was read, from FirstRecNo on.
    std::function<void(int FirstRecNo)> OnRowsAdded;
    // Whether a folder's XML is still being read for this store.
    bool Reading() const { return !FReaders.empty(); }
    // On the store's worker thread: the item of the row is parsed and its
    // column values read; the item is let go there too.
    std::unique_ptr<TObject> MakeFileInfo(const QVariant& ID, int Level) override;
    // On the window's thread: the values into the row.
    void WriteFileInfo(TObject* Info, int Level) override;

    // The column values read from an item, by field name.
    class TRowValues : public TObject {
    public:
        void Put(const QString& Field, const QVariant& Value) { Values.emplace_back(Field, Value); }
        std::vector<std::pair<QString, QVariant>> Values;
    };

protected:
    // On the worker thread: the columns of this kind of item.
    virtual void ReadItem(TOLMItem* Item, TRowValues& V) const = 0;

    TOLMFolder* FFolder = nullptr;

private:
    // Reads the folder's XML on a thread of its own; FolderRead follows on
    // the window's thread.
    void ReadFolder(TOLMXMLFolder* Folder);
    void FolderRead(TOLMXMLFolder* Folder, const QString& Error);
    // Ends the readers (they only touch their folder) before the folders may go.
    void WaitForReaders();

    // Receives the readers' ends on the window's thread.
    std::unique_ptr<QObject> FReceiver;
    std::vector<QThread*> FReaders;
};

class TOLMMailDataStore : public TOLMDataStore {
public:
    using TOLMDataStore::TOLMDataStore;

protected:
    void ReadItem(TOLMItem* Item, TRowValues& V) const override;
};

class TOLMContactDataStore : public TOLMDataStore {
public:
    using TOLMDataStore::TOLMDataStore;
    QString MessageFileName(int RecNo) override;
    QString FilterFields() const override { return QStringLiteral("FullName,Company,EMail"); }

protected:
    void CreateFields() override;
    void ReadItem(TOLMItem* Item, TRowValues& V) const override;
};

class TOLMCalendarDataStore : public TOLMDataStore {
public:
    using TOLMDataStore::TOLMDataStore;
    QString MessageFileName(int RecNo) override;
    QString FilterFields() const override { return QStringLiteral("Subject,Location,StartTime"); }

protected:
    void CreateFields() override;
    void ReadItem(TOLMItem* Item, TRowValues& V) const override;
};

class TOLMBrowseFrame : public TMailBrowseFrame {
    Q_OBJECT
public:
    explicit TOLMBrowseFrame(QWidget* Parent = nullptr);
    ~TOLMBrowseFrame() override;
    // Makes the frame's store; called once by the window after creation.
    void CreateStore();
    TOLMDataStore* OLMStore() const { return FStoreOwned.get(); }

    IMailMessagePtr GetMessage(int RecNo) override;
    void* GetListData(int RecNo) override;
    bool SameListData(int RecNo, const void* Data) override;
    QString CurrentFolder() override;
    int ListDataRecNo(const void* Data) override;
    void* CopyListData(const void* Data) override;
    const void* ListDataFolder(const void* Data) override;
    QString EntryFolder() override;
    // Shows a folder's items.
    void Navigate(TOLMFolder* Folder);

protected:
    virtual std::unique_ptr<TOLMDataStore> MakeStore() = 0;

private:
    std::unique_ptr<TOLMDataStore> FStoreOwned;
};

class TOLMMailBrowseFrame : public TOLMBrowseFrame {
    Q_OBJECT
public:
    using TOLMBrowseFrame::TOLMBrowseFrame;

protected:
    std::unique_ptr<TOLMDataStore> MakeStore() override { return TDataStore::Create<TOLMMailDataStore>(QStringLiteral("mail")); }
};

class TOLMContactBrowseFrame : public TOLMBrowseFrame {
    Q_OBJECT
public:
    using TOLMBrowseFrame::TOLMBrowseFrame;

protected:
    std::unique_ptr<TOLMDataStore> MakeStore() override { return TDataStore::Create<TOLMContactDataStore>(QStringLiteral("contact")); }
};

class TOLMCalendarBrowseFrame : public TOLMBrowseFrame {
    Q_OBJECT
public:
    using TOLMBrowseFrame::TOLMBrowseFrame;

protected:
    std::unique_ptr<TOLMDataStore> MakeStore() override { return TDataStore::Create<TOLMCalendarDataStore>(QStringLiteral("calendar")); }
};
