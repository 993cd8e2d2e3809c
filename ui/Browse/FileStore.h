#pragma once
// The files of one disk folder as a record store: one row per file and, on
// request, per subfolder, filled by the file enumerator.

#include "Converter/Core/FileEnum.h"
#include "Report/DataStore.h"

#include <QSet>

class TFileStore : public TDataStore, public IFileEnumClient, public IFileEnumClient2 {
public:
    explicit TFileStore(const QString& AName);
    ~TFileStore() override;

    QString MainField() const override { return QStringLiteral("FileName"); }
    TField* IDField() const override { return FfieldFilePath; }
    // A file row (not a folder, not owned by another row) asks for its info by its path.
    void RequestFileInfo(TFileIDList& List) override;
    std::unique_ptr<TObject> MakeFileInfo(const QVariant& ID, int Level) override { return GetFileInfo(ID.toString(), Level); }
    void WriteFileInfo(TObject* Info, int Level) override {}
    // On the store's worker thread: the info of a file; this list has none.
    virtual std::unique_ptr<TObject> GetFileInfo(const QString& FileName, int Level) { return nullptr; }
    // The load has ended: later additions skip paths already listed.
    void DoEndUpdate() override;
    // Announces "<name>.file.delete" with the row's path.
    void DoDelete() override;
    void Clear() override;

    // Whether a reported file gets a row.
    virtual bool AllowFile(const QString& FileName) { return true; }
    // Called with a new file row current and filled, before it is posted.
    virtual void DoAddFile() {}

    // The enumerator's reports.
    void AddFile(IFileEnum& Enum, const QString& FileName) override;
    void AddFolder(IFileEnum& Enum, const QString& Folder) override;
    IFileEnum* GetFileEnum() const override { return FEnum; }
    void SetFileEnum(IFileEnum* Enum) override { FEnum = Enum; }

    bool AllowFolders() const { return FAllowFolders; }
    void SetAllowFolders(bool Value) { FAllowFolders = Value; }
    // The row of that path; 0 when none.
    using TDataStore::Locate;
    int Locate(const QString& FilePath) const { return Find(QStringLiteral("FilePath"), FilePath); }
    void CancelEnum();
    bool CheckAdd() const { return FCheckAdd; }

protected:
    void CreateFields() override;

private:
    // Appends a row for a path with its name, type, size and date; posted
    // unless the enumeration was replaced meanwhile.
    bool AppendRow(IFileEnum& Enum, const QString& Path, const QString& Name, bool bFolder);

    TField* FfieldFilePath = nullptr;
    bool FCheckAdd = false;
    bool FAllowFolders = false;
    bool FCancelEnum = false;
    QSet<QString> FFolderHash;
    IFileEnum* FEnum = nullptr;
};
