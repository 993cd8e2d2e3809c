#pragma once
// The project data module of mail products: turns a mail-folder path given
// on the command line into file-list entries, one per message, and obtains
// the mail object of an entry over the message bus ("request.mail").

#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailFolderInfo.h"
#include "Converter/Mail/MailIntf.h"

WENDLORE_EXCEPTION(EMailPathException, Exception)

class TMailProjectData : public TProjectData {
    WENDLORE_PUBLISHED()

public:
    TMailProjectData();
    ~TMailProjectData() override;

    void DataModuleCreate() override;
    std::unique_ptr<TConverterOptions> GetOptionsClass() const override;
    // The keys' sources are mail-folder paths.
    void CheckCommandKeys() override;

    // The root folder of the mail source; raises when there is none.
    virtual IMailFolderPtr GetRootFolder() = 0;
    // The mail source as the user named it (the archive file); empty when
    // there is no such name.
    virtual QString SourceName() const { return QString(); }
    // True for an empty path, "root" and "all" (letter case ignored).
    virtual bool IsRootPath(const QString& Path) const;
    // Lets List free the "mail" blocks of its entries.
    virtual void InitFileList(TFileList& List);
    virtual void FinalizeReport() {}
    // Logs in P what could not be read of the sources behind List's entries
    // (a damaged archive's lost items), once for each source; nothing here.
    virtual void LogSourceDamage(TFileList& List, TCustomProperties& P) {}

    // The message of entry Idx: the one stored in its "mail" block, else the
    // answer to "request.mail" (then stored); null when there is none or it
    // could not be made.
    IMailMessagePtr GetMailMsg(TFileList& List, int Idx);
    // Adds one entry per message of the folder that FilePath names ("root",
    // "Inbox", "Archive/2019\\Q1", ...) to List, with the sub-folders when
    // Recurse is set or the path names the root, and takes the common base
    // path off. Raises EMailPathException when no folder has that path, and
    // ENothingToConvert when the root holds no item at all.
    void ExpandMailPath(const QString& FilePath, TFileList& List, bool Recurse);

    TMailFolderInfo* MailFolderInfo() const { return FMailFolderInfo.get(); }
    bool MailPro() const { return false; }

    // The first sub-folder of Folder with caption Name (letter case
    // ignored); with Deep, each non-matching sub-folder's own sub-folders
    // are searched before its next sibling. Null when none.
    static IMailFolderPtr FindSubFolder(const IMailFolderPtr& Folder, const QString& Name, bool Deep);

protected:
    void AddFolderItems(const IMailFolderPtr& Folder, const QString& Path, bool Recurse, TFileList& List);

    std::unique_ptr<TMailFolderInfo> FMailFolderInfo;
};

// The mail project module; null when none exists.
TMailProjectData* MailProjectData();
