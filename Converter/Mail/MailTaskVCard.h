#pragma once
// The vCard mail task: writes no messages but the people of them, one vCard
// file per e-mail address (the sender and the To, Cc and Bcc recipients),
// each address once in a run, letter case ignored. A file is named after
// the person's name, else the address.

#include "Converter/Mail/MailTask.h"

#include <QHash>

class TvCard;

class TMailVCardTask : public TMailTask {
public:
    explicit TMailVCardTask(TCustomProperties* Properties);
    ~TMailVCardTask() override;

    // The people of the message (or of a combined run) to write: a TvCard.
    std::unique_ptr<TObject> CreateContext() override;
    // Adds the message's people not met before.
    TConvertResult ConvertMail(TObject* Context) override;
    // Writes each person of the card beside FileName; FileName itself is not written.
    TConvertResult Commit(TObject* Context, const QString& FileName) override;
    bool WritesOutputName() const override { return false; }
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailVCardTask>(P); }

private:
    // Adds a person not met before; a recipient without an address is none.
    void AddPerson(TvCard& Card, const IMailRecipientPtr& Recipient);

    // The addresses made a contact of (case-folded), each with the file
    // written for it (empty until written).
    QHash<QString, QString> FMails;
    // The first address of the current message.
    QString FFirstPerson;
};
