// Both vCard readers: the card collection (read, then written again) and
// the contact of a .vcf file behind the contact interface.
#include "../FuzzCommon.h"

#include "Converter/Mail/VcfContact.h"
#include "Converter/Mail/vCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Bytes = Fuzz::Bytes(Data, Size);
    Fuzz::Guard([&] {
        auto Stream = Fuzz::Stream(Bytes);
        TvCard Card;
        Card.LoadFromStream(*Stream);
        Card.SaveToString();
    });
    Fuzz::Guard([&] {
        TVcfContact Contact(Fuzz::ScratchFile(Bytes, QStringLiteral(".vcf")));
        Fuzz::WalkContact(Contact);
    });
    return 0;
}
