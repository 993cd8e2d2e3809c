// Our RTF reader: RTF text to HTML (pictures written out) and to plain text.
#include "../FuzzCommon.h"

#include "Converter/Mail/RTFHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // One byte per character, as message bodies hand it over.
    const QString Source = QString::fromLatin1(Fuzz::Bytes(Data, Size));
    Fuzz::Guard([&] { RtfToHTML(Source, Fuzz::ScratchFolder() + QStringLiteral("/img")); });
    Fuzz::Guard([&] { RtfToText(Source); });
    return 0;
}
