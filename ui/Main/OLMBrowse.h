#pragma once
// The archive views: one record store and one browse frame per kind of
// archive folder (mail, contacts, calendar). A folder's rows are listed at
// once; their columns are filled afterwards from the archive items.

#include "ui/Browse/MailDataStore.h"
#include "ui/Browse/frMailBrowse.h"

#include <memory>

class TOLMFolder;

class TOLMDataStore : public TMailDataStore {
public:
    using TMailDataStore::TMailDataStore;
    ~TOLMDataStore() override;
    TOLMFolder* Folder() const { return FFolder; }
    // Lists the folder's items (none clears the store). A contact or
    // calendar folder reads its XML first: its count before that is an estimate.
    void LoadFolder(TOLMFolder* Folder);
    std::unique_ptr<TObject> MakeFileInfo(const QVariant& ID, int Level) override;

protected:
    // Hides columns that mean nothing for this kind of item.
    void HideFields(const QStringList& Names);
    TOLMFolder* FFolder = nullptr;
};

class TOLMMailDataStore : public TOLMDataStore {
public:
    using TOLMDataStore::TOLMDataStore;
    void WriteFileInfo(int RecNo, TObject* Info, int Level) override;
};

class TOLMContactDataStore : public TOLMDataStore {
public:
    using TOLMDataStore::TOLMDataStore;
    void WriteFileInfo(int RecNo, TObject* Info, int Level) override;
    QString MessageFileName(int RecNo) const override;
    QString FilterFields() const override { return QStringLiteral("FullName,Company,EMail"); }

protected:
    void CreateFields() override;
};

class TOLMCalendarDataStore : public TOLMDataStore {
public:
    using TOLMDataStore::TOLMDataStore;
    void WriteFileInfo(int RecNo, TObject* Info, int Level) override;
    QString MessageFileName(int RecNo) const override;
    QString FilterFields() const override { return QStringLiteral("Subject,Location,StartTime"); }

protected:
    void CreateFields() override;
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
    std::unique_ptr<TOLMDataStore> MakeStore() override { return TBrowseStore::Create<TOLMMailDataStore>(QStringLiteral("mail")); }
};

class TOLMContactBrowseFrame : public TOLMBrowseFrame {
    Q_OBJECT
public:
    using TOLMBrowseFrame::TOLMBrowseFrame;

protected:
    std::unique_ptr<TOLMDataStore> MakeStore() override { return TBrowseStore::Create<TOLMContactDataStore>(QStringLiteral("contact")); }
};

class TOLMCalendarBrowseFrame : public TOLMBrowseFrame {
    Q_OBJECT
public:
    using TOLMBrowseFrame::TOLMBrowseFrame;

protected:
    std::unique_ptr<TOLMDataStore> MakeStore() override { return TBrowseStore::Create<TOLMCalendarDataStore>(QStringLiteral("calendar")); }
};
