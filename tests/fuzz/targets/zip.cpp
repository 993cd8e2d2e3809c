// The ZIP reader: the central directory listed, every name decoded, every
// item's data found and (within a size the harness can afford) extracted
// and checked; the same for the items read from the local headers alone.
#include "../FuzzCommon.h"

#include "Platform/Zip/ZipArchive.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Bytes = Fuzz::Bytes(Data, Size);
    const auto* Begin = reinterpret_cast<const uchar*>(Bytes.constData());
    const auto Walk = [](const TZipArchive& Arc) {
        for (int i = 0; i < Arc.Count(); ++i) {
            Arc.EntryName(i);
            Fuzz::Guard([&] { Arc.DataOffset(i); });
            // A declared size is only a claim; extraction checks it, but
            // the harness need not inflate a bomb to learn that.
            if (Arc.Entry(i).UncompressedSize > (quint64(16) << 20)) continue;
            Fuzz::Guard([&] {
                QBuffer Out;
                Out.open(QIODevice::WriteOnly);
                Arc.ExtractItem(i, &Out);
            });
        }
    };
    Fuzz::Guard([&] { Walk(TZipArchive(Begin, Bytes.size())); });
    Fuzz::Guard([&] { Walk(*TZipArchive::FromLocalHeaders(Begin, Bytes.size())); });
    return 0;
}
