// The tolerant scanner of HTML tags, over text decoded as message bodies are.
#include "../FuzzCommon.h"

#include "Platform/Html/HtmlTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString Html = QString::fromUtf8(Fuzz::Bytes(Data, Size));
    qsizetype Last = 0;
    ScanHtmlTags(Html, [&](const THtmlTag& Tag) {
        // Tags come in order and lie within the text.
        if (Tag.Start < Last || Tag.End > Html.size() || Tag.Start >= Tag.End) __builtin_trap();
        Last = Tag.End;
        Tag.Attr(QStringLiteral("src"));
        Tag.HasAttr(QStringLiteral("href"));
        return true;
    });
    return 0;
}
