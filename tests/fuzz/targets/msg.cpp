// An Outlook message file (a compound file) read as the program reads a
// mail file: message, recipients, bodies (RTF included), attachments,
// attached messages, or a contact. The same road as Internet mail; the
// seeds make the difference.
#include "../FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::WalkMailStream(Fuzz::Bytes(Data, Size));
    return 0;
}
