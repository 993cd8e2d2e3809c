#pragma once
// Writes each message as an Internet message file (".eml"): headers,
// recipients, date, text and HTML bodies, attachments (attached messages as
// messages of their own). The same builder writes the message that the
// error report keeps when an entry fails, and attached messages saved as
// files.

#include "Common/xFileUtil.h"
#include "Converter/Mail/MailTask.h"
#include "Platform/Mime/MimeBuilder.h"

#include <memory>
#include <vector>

class TMailInfo;

// The context of the EML task: the messages added, in order.
class TMailInfoList : public TObject {
public:
    std::vector<std::unique_ptr<TMailInfo>> Items;
};

class TMailEMLTask : public TMailTask {
public:
    using TMailTask::TMailTask;

    TConvertResult ConvertMail(TObject* Context) override;
    TConvertResult Commit(TObject* Context, const QString& FileName) override;
    std::unique_ptr<TObject> CreateContext() override { return std::make_unique<TMailInfoList>(); }
    bool WritesOneFilePerEntry() const override { return true; }
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailEMLTask>(P); }
    // Workers build each message's whole text ahead.
    TMailReadAhead::TPrepare Preparer() const override;
    // Messages take very different times to read and build, and the run's
    // thread takes them in order: with four per worker, the workers
    // finished the window behind a slow one and waited (a fifth of the
    // run's wall time). Eight do as well as sixteen, for 10 MB less.
    int ReadAheadPerWorker() const override { return 8; }
    // Each message is a file of its own: a combined run is refused.
    void StartCombine(const QString& Dest) override;
    virtual std::unique_ptr<TMailInfo> CreateMailInfo();

private:
    // The text of messages built on this thread, kept from one to the next.
    QByteArray FBuffer;
};

// The display name and the address of a recipient, as the message holds
// them (never joined into one text: a name may hold any character); the
// caption stands in for the name when there is neither.
TMimeAddress MailAddressOf(const IMailRecipientPtr& Recipient);

class TMailInfo : public TObject {
public:
    // Attachments above this size are held in a temporary file, not in memory.
    static constexpr qint64 kMemoryLimit = 10485760;
    // Messages whose content is at most this size are built whole in memory
    // and written with one call; larger ones are written piece by piece.
    static constexpr qint64 kBuildLimit = 8388608;

    // What the message's attachments gave trouble with, in the order met:
    // an attached message that can't be read, an attachment without data or
    // whose data can't be read. FileName empty: the entry's source.
    struct TProblem {
        TLogInfo Info;
        QString FileName;
        QString Msg;
    };

    // Owner (may be null) is told of the problems at once; a message built
    // without one (on a worker) tells them later, through LogProblems.
    TMailInfo(TMailTask* Owner, const IMailMessagePtr& Msg);
    // Writes the message with CR LF line ends. Scratch, when given, is a
    // buffer kept from message to message to build the text in.
    void SaveToStream(QIODevice& Stream, QByteArray* Scratch = nullptr) const;
    // Builds the message's whole text now (when it is not too large), so
    // that writing it is one call.
    void Build();
    // Logs the problems for Owner's entry, in the order they were met.
    void LogProblems(TMailTask* Owner) const;
    const std::vector<TProblem>& Problems() const { return FProblems; }
    // The text Build made; null when it made none.
    const QByteArray* Text() const { return FBuilt ? &FText : nullptr; }
    // Writes the text Build made into a file without a name in Folder (see
    // TOutputFile::Unnamed), where the file system allows: a worker does
    // this ahead, and the run's thread then only names the file. Nothing
    // changes when the file can't be made or written.
    void WriteAhead(const QString& Folder);
    // Names the file WriteAhead wrote Target; false when there is none or
    // it can't be named so (the text is still there to write).
    bool CommitWritten(const QString& Target);
    // The attachment names as they stand in the message (unique, letter case ignored).
    const QStringList& AttachNames() const { return FNames; }
    // The sender (From) and the recipients of each kind, in order, as the
    // message gave them (and those of its attached messages); the header
    // writes each as the standards let it.
    const TMimeAddressBook& Addresses() const { return FAddresses; }

private:
    std::unique_ptr<TMimeBuilder> Take() { return std::move(FMail); }
    QStringList FNames;
    TMimeAddressBook FAddresses;
    std::vector<TProblem> FProblems; // attached messages' too
    std::unique_ptr<TMimeBuilder> FMail;
    QByteArray FText;     // the built text
    bool FBuilt = false;
    std::unique_ptr<TOutputFile> FWritten; // the text, written ahead
};
