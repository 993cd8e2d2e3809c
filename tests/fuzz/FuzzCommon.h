#pragma once
// What every fuzz target shares: the entry points libFuzzer calls, a walk
// of the mail interfaces that asks a message, folder or contact for
// everything it can answer (so the readers' lazy code runs too), and a
// private scratch file for readers that take a file name.
//
// A target raises nothing for bad input: the program's own exceptions
// (class Exception) are how a reader reports damage and are caught here;
// anything else (a crash, an overrun, a foreign exception) is a finding.

#include "Common/Exceptions.h"
#include "Converter/Mail/MailIntf.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace Fuzz {

// The input as Qt bytes (a deep copy, so that a read past its end is one
// past an allocation of exactly that size).
inline QByteArray Bytes(const uint8_t* Data, size_t Size)
{
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size));
}

// Runs Body and swallows the program's own errors.
template <class F>
void Guard(F&& Body)
{
    try {
        Body();
    } catch (const Exception&) {
    }
}

// Asks every property of the message, its recipients, bodies and
// attachments (contents read, attached messages walked to a few levels).
void WalkMessage(const IMailMessagePtr& Msg, int Depth = 0);
// Every field of the contact.
void WalkContact(IContact& Contact);
// The folder, its messages and its sub-folders.
void WalkFolder(const IMailFolderPtr& Folder, int Depth = 0);
// Reads the stream to its end in pieces, so a lazily decoding stream decodes all.
void Drain(QIODevice* Stream);

// Writes Data to a file of the given extension in a private folder of this
// process (made once) and answers its name; the same name for each call
// with the same extension.
QString ScratchFile(const QByteArray& Data, const QString& Ext);
// A private folder of this process for outputs a reader writes.
QString ScratchFolder();

// A ZIP archive of stored items in the order given; names ending in "/"
// are directory entries.
QByteArray StoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& Items);

// A read-only stream over the bytes.
std::unique_ptr<QBuffer> Stream(const QByteArray& Bytes);
// Reads the bytes as the program reads a mail file handed over as a stream
// (an attached message): Internet message or Outlook message by content.
// Walks the message, or the contact.
void WalkMailStream(const QByteArray& Bytes);

// Registers the mail-file readers the program registers at start-up.
void RegisterMailReaders();

} // namespace Fuzz
