// A calendar file (vCalendar or iCalendar) read as the program reads an
// .ics file: a container whose attachments are its events, each read back
// as a meeting; the calendar is also written out again.
#include "../FuzzCommon.h"

#include "Converter/Mail/ICSMailMsg.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::RegisterMailReaders();
    Fuzz::Guard([&] {
        auto Stream = Fuzz::Stream(Fuzz::Bytes(Data, Size));
        auto Msg = std::make_shared<TICSMailMsg>(*Stream);
        Fuzz::WalkMessage(Msg);
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        Msg->Calendar().SaveToStream(Out);
    });
    return 0;
}
