// A bare MIME file (.p7m, .smime, .mime) read through its provider, with
// its bodies and attachment parts.
#include "../FuzzCommon.h"

#include "Converter/Mail/MimeMailMsg.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::RegisterMailReaders();
    Fuzz::Guard([&] {
        QBuffer Stream;
        Stream.setData(Fuzz::Bytes(Data, Size));
        Stream.open(QIODevice::ReadOnly);
        Fuzz::WalkMessage(CreateMimeFileMsg(QStringLiteral("smime.p7m"), &Stream, true));
    });
    return 0;
}
