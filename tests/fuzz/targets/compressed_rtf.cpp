// The decompressor of Outlook's compressed RTF container.
#include "../FuzzCommon.h"

#include "Converter/Mail/CompressedRtf.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const int64_t Need = libfmapi_lzfu_get_uncompressed_data_size(Data, int64_t(Size));
    // The header's raw size is a claim of up to 4 GiB; a real body is far smaller.
    if (Need <= 0 || Need > (int64_t(64) << 20)) return 0;
    std::vector<uint8_t> Out(static_cast<size_t>(Need));
    int64_t OutSize = Need;
    libfmapi_lzfu_decompress(Out.data(), &OutSize, Data, int64_t(Size));
    // A buffer too small must be refused, not overrun.
    if (Need > 1) {
        std::vector<uint8_t> Small(static_cast<size_t>(Need / 2));
        int64_t SmallSize = int64_t(Small.size());
        libfmapi_lzfu_decompress(Small.data(), &SmallSize, Data, int64_t(Size));
    }
    return 0;
}
