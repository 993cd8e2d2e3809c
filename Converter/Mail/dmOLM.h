#pragma once
// The project data module of the OLM archive: opens the archive named by
// the command-line key "olm", gives the mail module the archive's root
// folder, and answers "request.mail" with an adapter over the archive item
// of a file-list entry.

#include "Converter/Mail/OLM/OLMMsg.h"
#include "Converter/Mail/dmMail.h"

#include <vector>

class TUnpackedFile;

class TOLMProjectData : public TMailProjectData {
    WENDLORE_PUBLISHED()

public:
    TOLMProjectData();
    ~TOLMProjectData() override;

    void DataModuleCreate() override;
    // An adapter over the root folder of the first archive; raises
    // EMailPathException when no archive was named.
    IMailFolderPtr GetRootFolder() override;

    // The archives of a command-line job, opened on first use.
    const std::vector<std::unique_ptr<TOLMFile>>& Files();
    // The archive named by the command line ("olm").
    const QString& ArchiveName() const { return FArchiveName; }
    QString SourceName() const override { return FArchiveName; }
    void SetArchiveName(const QString& Value) { FArchiveName = Value; }

    // Logs what was found damaged in each archive that List's entries come
    // from (of the command line's archive, told when it was opened, what
    // its folders showed since): lost items as errors, the rest as warnings.
    void LogSourceDamage(TFileList& List, TCustomProperties& P) override;

    // Answers a TMailMessage record with the message, contact or meeting of
    // its entry (null for an entry of a plain folder).
    void RequestMailHandler(TObject* Sender, const QString& Subject, void* Data);

private:
    // Logs File's damage from entry From on; the count of its entries.
    static size_t LogDamage(const TOLMFile& File, TCustomProperties& P, size_t From = 0);
    // The values of the command line's keys "olm".
    QStringList NamedArchives() const;
    // The path that opens FileName's archive: FileName, or that of the
    // archive unpacked from it when it is packed.
    QString OpenableArchive(const QString& FileName);

    std::unique_ptr<std::vector<std::unique_ptr<TOLMFile>>> FFiles;
    QString FArchiveName;
    std::unique_ptr<TUnpackedFile> FUnpacked;  // the archive unpacked from a packed one
    size_t FArchiveDamageTold = 0; // entries of the command line's archive's damage logged
};

// The OLM project module; null when none exists.
TOLMProjectData* OLMProjectData();

// The product's module: the OLM module with nothing added.
class TWendloreProjectData : public TOLMProjectData {
    WENDLORE_PUBLISHED()
};
