#pragma once
// Imports the messages of a run into one PST file, the options'
// destination. Each message is built as an Internet message by the EML task
// and added to the PST folder that follows its archive folder: the archive's
// inbox, sent, drafts, deleted-items and outbox folders go to the PST's
// default folder of the same kind; other folders become folders below the
// inbox, or below the nearest such special folder. A folder path takes at
// most 10,000 messages of a run; the next ones go to its subfolder "1",
// then "2", and so on.

#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/PSTImport.h"

class TMailPSTTask : public TMailEMLTask {
public:
    using TMailEMLTask::TMailEMLTask;
    ~TMailPSTTask() override;

    // Every entry goes into the store: the store is each entry's output.
    TConvertResult DoConvert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    QString MakeOutputName(const QString& Destination) override { return Destination; }
    TConvertResult Commit(TObject* Context, const QString& FileName) override;
    // Workers build each message's Internet form and read it back into the
    // message the store writes: the run's thread only writes it.
    TMailReadAhead::TPrepare Preparer() const override;
    // The store's writer on the run's thread sets the pace: a deeper window
    // would only hold more messages.
    int ReadAheadPerWorker() const override { return 4; }
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailPSTTask>(P); }
    // The PST file is the run's one output, recorded by the converter as
    // each entry's output.
    bool WritesOutputName() const override { return false; }
    // Every message goes into the PST file: combining changes nothing.
    void StartCombine(const QString& Dest) override {}
    TConvertResult EndCombine(const QString& Dest) override { return crOK; }
    // Finishes the store and gives it its name.
    void EndRun() override;

    // The PST folder of a message whose entry lies in the archive folder
    // Path; Path becomes the folder path still to make below it.
    void GetTargetFolder(QString& Path, TPSTFolder& Folder);
    TPSTImport* Import() const { return FImport.get(); }

    // Messages per folder path before the next go to a numbered subfolder.
    static constexpr int kFolderLimit = 10000;

protected:
    TConvertResult OpenPSTImport();

private:
    std::unique_ptr<TPSTImport> FImport;
    QString FLastPath;
    int FFolderIndex = 0;
    int FFolderNum = 0;
};
