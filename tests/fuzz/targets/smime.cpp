// A bare MIME file (.p7m, .smime, .mime) read through its provider, with
// its bodies and attachment parts.
#include "../FuzzCommon.h"

#include "Converter/Mail/MimeMailMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::RegisterMailReaders();
    Fuzz::Guard([&] {
        auto Stream = Fuzz::Stream(Fuzz::Bytes(Data, Size));
        Fuzz::WalkMessage(CreateMimeFileMsg(QStringLiteral("smime.p7m"), Stream.get(), true));
    });
    return 0;
}
