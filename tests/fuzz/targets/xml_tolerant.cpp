// The tolerant reader of the program's own XML files: the tree built from
// any bytes, then written out again (which visits every node).
#include "../FuzzCommon.h"

#include "Common/TxmlParser.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Fuzz::Guard([&] {
        TxmlParser P;
        std::unique_ptr<TxmlNode> Root(P.Root());
        P.LoadFromBytes(Fuzz::Bytes(Data, Size));
        P.Encoding();
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        Root->SaveToStream(&Out);
    });
    return 0;
}
