// The reader of mail dates ("Date" and "Received" headers).
#include "../FuzzCommon.h"

#include "Converter/Mail/xMailDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TDateTime When = 0, Offset = 0;
    ParseMailDate(QString::fromUtf8(Fuzz::Bytes(Data, Size)), When, Offset);
    ParseMailDate(QString::fromLatin1(Fuzz::Bytes(Data, Size)), When, Offset);
    return 0;
}
