// The tolerant scanner of HTML tags, over text decoded as message bodies are,
// and the inert form of a document built on it.
#include "../FuzzCommon.h"

#include "Platform/Html/HtmlActiveContent.h"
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
    // Nothing active is left, and cleaning again changes nothing.
    const QString Inert = InertHtml(Html, [](const QString& R) { return R.size() == 3; });
    ScanHtmlTags(Inert, [](const THtmlTag& Tag) {
        if (Tag.Closing) return true;
        if (IsActiveElement(Tag.Name) || Tag.Name == QLatin1String("base")) __builtin_trap();
        for (const auto& [Name, Value] : Tag.Attributes)
            if (IsEventAttribute(Name) || IsScriptAddress(Value)
                || (Name == QLatin1String("href") && IsActiveLinkTarget(Value)))
                __builtin_trap();
        return true;
    });
    if (InertHtml(Inert) != Inert) __builtin_trap();
    return 0;
}
