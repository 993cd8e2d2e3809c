#pragma once
// The browse frame over the files of one disk folder: the shared store
// "files", enumerated again whenever the folder or the main window's filter
// changes.

#include "Converter/Core/FileFilter.h"
#include "ui/Browse/FileStore.h"
#include "ui/Browse/frBrowse.h"

#include <functional>
#include <memory>

// Makes the store of the file frames; a product sets it before the first
// frame is made.
using TFileStoreClass = TDataStoreClass;
TFileStoreClass& FileStoreClass();

class TFileBrowseFrame : public TBrowseFrame {
    Q_OBJECT
public:
    explicit TFileBrowseFrame(QWidget* Parent = nullptr);
    ~TFileBrowseFrame() override;

    TFileStore* Store() const { return FStore; }
    const QString& CurrentFolder() const { return FCurrentFolder; }

    void ActiveChanged(bool Active) override;
    void FilterChanged(TFilterProperties* Filter) override;
    void Init(const TxmlNode* Node) override;

    // The list has been (re)loaded: checks what other views hold checked here.
    virtual void ShowList();
    // Called with each new enumerator before it starts.
    virtual void PrepareEnum(IFileEnum& Enum) {}
    // Shows another folder.
    virtual void FolderChanged(const QString& Folder);
    virtual void Locate(const QString& FileName) = 0;
    // Enumerates the current folder again.
    void ReloadFolder();

protected:
    TFileStore* FStore = nullptr;
    TAdvancedFileFilter FFilter;
    QString FCurrentFolder;
    // The next enumeration applies the filter.
    bool FStoreFiltered = true;
};
