// Both vCard readers: the card collection (read, then written again) and
// the contact of a .vcf file behind the contact interface.
#include "../FuzzCommon.h"

#include "Converter/Mail/VcfContact.h"
#include "Converter/Mail/vCard.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Bytes = Fuzz::Bytes(Data, Size);
    Fuzz::Guard([&] {
        QBuffer Stream;
        Stream.setData(Bytes);
        Stream.open(QIODevice::ReadOnly);
        TvCard Card;
        Card.LoadFromStream(Stream);
        Card.SaveToString();
    });
    Fuzz::Guard([&] {
        TVcfContact Contact(Fuzz::ScratchFile(Bytes, QStringLiteral(".vcf")));
        Fuzz::WalkContact(Contact);
    });
    return 0;
}
