// TIFF reading: every page's format and picture (the first pages of a long file).
#include "../FuzzCommon.h"

#include "Platform/Imaging/TiffFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString Name = Fuzz::ScratchFile(Fuzz::Bytes(Data, Size), QStringLiteral(".tif"));
    Fuzz::Guard([&] {
        TTiffReader Reader(Name);
        for (int i = 0; i < std::min(Reader.PageCount(), 8); ++i) {
            Fuzz::Guard([&] { Reader.PageFormat(i); });
            Fuzz::Guard([&] { Reader.ReadPage(i); });
        }
    });
    return 0;
}
