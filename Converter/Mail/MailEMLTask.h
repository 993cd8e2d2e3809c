#pragma once
// Writes each message as an Internet message file (".eml"): headers,
// recipients, date, text and HTML bodies, attachments (attached messages as
// messages of their own). The same builder writes the message that the
// error report keeps when an entry fails, and attached messages saved as
// files.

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
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailEMLTask>(P); }
    // Each message is a file of its own: a combined run is refused.
    void StartCombine(const QString& Dest) override;
    virtual std::unique_ptr<TMailInfo> CreateMailInfo();
};

// The address as a header writes it: the caption, with the address in
// angle brackets when the caption lacks it; a caption holding "," or ";"
// is quoted.
QString MailAddressText(const IMailRecipientPtr& Recipient);

class TMailInfo : public TObject {
public:
    // Attachments above this size are held in a temporary file, not in memory.
    static constexpr qint64 kMemoryLimit = 10485760;

    TMailInfo(TMailTask* Owner, const IMailMessagePtr& Msg);
    // Writes the message with CR LF line ends.
    void SaveToStream(QIODevice& Stream) const;
    // The attachment names as they stand in the message (unique, letter case ignored).
    const QStringList& AttachNames() const { return FNames; }

private:
    std::unique_ptr<TMimeBuilder> Take() { return std::move(FMail); }
    TMailTask* FOwner;
    QStringList FNames;
    std::unique_ptr<TMimeBuilder> FMail;
};
