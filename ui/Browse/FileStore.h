#pragma once
// The files of one disk folder as a record store: one row per file and, on
// request, per subfolder, filled by the file enumerator.

#include "Converter/Core/FileEnum.h"
#include "ui/Browse/BrowseStore.h"

#include <QSet>

class TFileStore : public TBrowseStore, public IFileEnumClient, public IFileEnumClient2 {
public:
    explicit TFileStore(const QString& AName);

    QString MainField() const override { return QStringLiteral("FileName"); }
    QString IDField() const override { return QStringLiteral("FilePath"); }
    bool RequestFileInfo(int RecNo) const override { return false; }
    void Clear() override;

    // Whether a reported file gets a row.
    virtual bool AllowFile(const QString& FileName) { return true; }
    // Called with a new file row filled, before it is announced.
    virtual void DoAddFile(int RecNo) {}

    // The enumerator's reports.
    void AddFile(IFileEnum& Enum, const QString& FileName) override;
    void AddFolder(IFileEnum& Enum, const QString& Folder) override;
    IFileEnum* GetFileEnum() const override { return FEnum; }
    void SetFileEnum(IFileEnum* Enum) override { FEnum = Enum; }

    bool AllowFolders() const { return FAllowFolders; }
    void SetAllowFolders(bool Value) { FAllowFolders = Value; }
    // The row of that path; 0 when none.
    int Locate(const QString& FilePath) const { return TBrowseStore::Locate(QStringLiteral("FilePath"), FilePath); }
    void CancelEnum();
    // A load has ended: later additions skip paths already listed.
    void EndLoad();
    bool CheckAdd() const { return FCheckAdd; }

protected:
    void CreateFields() override;

private:
    void SetSizeAndDate(int RecNo, const QString& Path);
    void Announce(int RecNo);

    bool FCheckAdd = false;
    bool FAllowFolders = false;
    bool FCancelEnum = false;
    QSet<QString> FFolderHash;
    IFileEnum* FEnum = nullptr;
};
