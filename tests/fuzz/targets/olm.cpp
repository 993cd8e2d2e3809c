// A whole archive: opened, its folder tree walked through the mail
// interfaces, every message, contact and appointment asked for everything.
#include "../FuzzCommon.h"

#include "Converter/Mail/OLM/OLMMailMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::RegisterMailReaders();
    const QString Name = Fuzz::ScratchFile(Fuzz::Bytes(Data, Size), QStringLiteral(".olm"));
    Fuzz::Guard([&] {
        TOLMFile File(Name);
        Fuzz::WalkFolder(std::make_shared<OLMMailMsg::TOLMMailFolder>(File.Root()));
    });
    return 0;
}
