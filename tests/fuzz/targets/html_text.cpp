// The HTML parser that message bodies' text is made from: the quick way
// (long runs of text handed over as stand-ins, start tags without their
// attributes) must give the same events as the plain way, for any input.
#include "../FuzzCommon.h"

#include "Platform/Html/HtmlParser.h"

#include <QList>

namespace {

// Every event, in order: the kind ("<", "/" or a quote for text) and the
// name or text. Empty "o:p" elements are left out (the quick way drops them
// in the body), and text that follows text is joined to it (the two ways
// may cut text in different pieces).
struct TEvents : THtmlParserEvents {
    QList<QByteArray> Log;
    void StartTag(QByteArrayView Name) override { Tag('<', Name); }
    void EndTag(QByteArrayView Name) override { Tag('/', Name); }
    void Tag(char Kind, QByteArrayView Name)
    {
        if (Name == "o:p") return;
        Log << Kind + Name.toByteArray();
    }
    void Text(QByteArrayView Text) override
    {
        if (!Log.isEmpty() && Log.back().startsWith('"')) Log.back() += Text;
        else Log << '"' + Text.toByteArray();
    }
};

QList<QByteArray> EventsOf(const QString& Html, bool Quick)
{
    TEvents E;
    ParseHtml(Html, E, Quick);
    return E.Log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString Html = QString::fromUtf8(Fuzz::Bytes(Data, Size));
    if (EventsOf(Html, true) != EventsOf(Html, false)) __builtin_trap();
    return 0;
}
