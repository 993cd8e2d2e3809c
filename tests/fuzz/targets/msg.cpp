// An Outlook message file (a compound file) read as the program reads a
// mail file: message, recipients, bodies (RTF included), attachments,
// attached messages, or a contact.
#include "../FuzzCommon.h"

#include "Converter/Mail/FileMailMsg.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::RegisterMailReaders();
    QBuffer Stream;
    Stream.setData(Fuzz::Bytes(Data, Size));
    Stream.open(QIODevice::ReadOnly);
    Fuzz::Guard([&] {
        auto Request = TFileMailMsgRequest::Create(&Stream);
        Fuzz::WalkMessage(Request->Msg());
        if (IContactPtr C = Request->Contact()) Fuzz::WalkContact(*C);
    });
    return 0;
}
