#pragma once
// Writes messages into a PST file: opens the file as a message store
// (making it, with its default folders, when it does not exist), finds the
// default folders, makes folder paths, and adds a message given as an
// Internet message (MIME) stream.

#include "Common/TObject.h"
#include "Platform/Pst/PstStore.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <memory>

class TMimeMessage;
struct TMimeAddressBook;

// A folder of the store; 0 for none.
using TPSTFolder = TPstNid;

class TPSTImport : public TObject {
public:
    explicit TPSTImport(const QString& PSTFileName);
    // Without Close the file stays as it was before: what was added goes.
    ~TPSTImport() override;
    // Writes the folder tables and indexes and gives the file its name;
    // raises when that fails, the file left as it was.
    void Close();

    TPSTFolder GetInbox() const { return GetDefaultFolder(TPstStore::dfInbox); }
    // Outlook's default-folder numbers: 3 deleted items, 4 outbox, 5 sent items, 6 inbox, 16 drafts.
    TPSTFolder GetDefaultFolder(int Number) const { return FStore->DefaultFolder(Number); }
    // The folder at the "\"-separated path Name below Root, made where missing.
    void AddFolder(TPSTFolder Root, const QString& Name, TPSTFolder& Folder, const QString& FolderType);
    // The same for a path given as its folders' names, each one folder
    // whatever it holds.
    void AddFolder(TPSTFolder Root, const QStringList& Names, TPSTFolder& Folder, const QString& FolderType);
    // Adds the message in Stream (from its position) to Folder. Raises for
    // bytes that hold no message, and for an attachment that can't be read;
    // nothing of such a message is kept. Delivered: see PstMessageFromMime.
    void AddMail(TPSTFolder Folder, QIODevice& Stream, const QDateTime& Delivered = {});

    const QString& FileName() const { return FPSTFileName; }
    TPstStore& Store() { return *FStore; }

private:
    QString FPSTFileName;
    std::unique_ptr<TPstStore> FStore;
};

// The PST message a MIME message makes: subject, sender, recipients, dates,
// bodies, the header block, attachments (attached messages as messages).
// Addresses, when given, are the senders and recipients of the message and
// of its attached messages as their source gave them: a header has to
// write a domain in its ASCII form and an address it can't hold as a name
// only, the store keeps each name and address as it is. Delivered, when
// valid, is the time the message was received (a message holds only the
// time it was sent); without it the delivery time is the message's date.
TPstMessage PstMessageFromMime(const std::shared_ptr<TMimeMessage>& Mime, const TMimeAddressBook* Addresses = nullptr,
                               const QDateTime& Delivered = {});
