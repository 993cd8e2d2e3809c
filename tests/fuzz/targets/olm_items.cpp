// One archive item's XML: the input is put into a small archive of the real
// shape three times, as a message file, as a folder's "Contacts.xml" and as
// a folder's "Calendar.xml", and the archive is walked like a whole one.
// The archive also holds one attachment item (a short Internet message) for
// a message that names it.
#include "../FuzzCommon.h"

#include "Converter/Mail/OLM/OLMMailMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::RegisterMailReaders();
    const QByteArray Item = Fuzz::Bytes(Data, Size);
    const QByteArray Inbox = "Local/com.microsoft.__Messages/Inbox/";
    const QByteArray Archive = Fuzz::StoredZip({
        {"Local/", {}},
        {"Local/com.microsoft.__Messages/", {}},
        {Inbox, {}},
        {Inbox + "message_00001.xml", Item},
        {Inbox + "com.microsoft.__Attachments/", {}},
        {Inbox + "com.microsoft.__Attachments/fuzz@host_0001",
         "From: a@example.org\r\nSubject: inner\r\nContent-Type: text/plain\r\n\r\nbody\r\n"},
        {"Local/Address Book/", {}},
        {"Local/Address Book/Contacts.xml", Item},
        {"Local/Calendar/", {}},
        {"Local/Calendar/Calendar.xml", Item},
    });
    const QString Name = Fuzz::ScratchFile(Archive, QStringLiteral(".olm"));
    Fuzz::Guard([&] {
        TOLMFile File(Name);
        Fuzz::WalkFolder(std::make_shared<OLMMailMsg::TOLMMailFolder>(File.Root()));
    });
    return 0;
}
