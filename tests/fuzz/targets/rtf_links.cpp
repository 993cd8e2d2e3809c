// The rewriter of the HYPERLINK fields, the fields and objects that reach
// outside and the template of an RTF body (the RTF and DOC outputs of a
// message whose only body is RTF).
#include "../FuzzCommon.h"

#include "Converter/Mail/RtfLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Rtf = Fuzz::Bytes(Data, Size);
    // What it writes it leaves as it is: every HYPERLINK left leads where
    // SafeLinkUrl lets it, written as it writes one.
    const QByteArray Written = RtfWithSafeLinks(Rtf);
    if (RtfWithSafeLinks(Written) != Written) __builtin_trap();
    HyperlinkFieldTarget(QString::fromLatin1(Rtf));
    FieldReachesOutside(QString::fromLatin1(Rtf));
    return 0;
}
