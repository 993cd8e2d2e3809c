// An Internet message file read as the program reads a mail file, walked
// through the mail interfaces (attached messages included).
#include "../FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::WalkMailStream(Fuzz::Bytes(Data, Size));
    return 0;
}
