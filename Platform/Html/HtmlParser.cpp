#include "Platform/Html/HtmlParser.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <QRegularExpression>

#include <cstring>
#include <memory>

namespace {

// What the parser's callbacks share: the receiver and the text gathered
// since the last tag (the parser hands text over in pieces).
struct TParseState {
    THtmlParserEvents* Events;
    QByteArray Text;

    void FlushText()
    {
        if (Text.isEmpty()) return;
        Events->Text(QString::fromUtf8(Text));
        Text.clear();
    }
};

TParseState* StateOf(void* Ctx)
{
    return static_cast<TParseState*>(static_cast<htmlParserCtxtPtr>(Ctx)->_private);
}

void OnStart(void* Ctx, const xmlChar* Name, const xmlChar**)
{
    TParseState* S = StateOf(Ctx);
    S->FlushText();
    S->Events->StartTag(QString::fromUtf8(reinterpret_cast<const char*>(Name)).toLower());
}

void OnEnd(void* Ctx, const xmlChar* Name)
{
    TParseState* S = StateOf(Ctx);
    S->FlushText();
    S->Events->EndTag(QString::fromUtf8(reinterpret_cast<const char*>(Name)).toLower());
}

void OnText(void* Ctx, const xmlChar* Chars, int Len)
{
    StateOf(Ctx)->Text.append(reinterpret_cast<const char*>(Chars), Len);
}

// Script and style content: without a handler of its own the parser would
// hand it over as text.
void OnRawText(void*, const xmlChar*, int) {}

struct CtxtFree {
    void operator()(htmlParserCtxtPtr C) const { htmlFreeParserCtxt(C); }
};

// Word processors mark what only other readers show with "<![if !vml]>" and
// "<![endif]>" around it; a browser shows that content and drops the marks,
// where the parser would take the marks for text.
QByteArray WithoutRevealedConditions(const QString& Html)
{
    if (!Html.contains(QLatin1String("<![")) ) return Html.toUtf8();
    static const QRegularExpression Mark(QStringLiteral("<!\\[(if\\b[^\\]>]*|endif)\\]>"),
                                         QRegularExpression::CaseInsensitiveOption);
    return QString(Html).remove(Mark).toUtf8();
}

} // namespace

void ParseHtml(const QString& Html, THtmlParserEvents& Events)
{
    // The library sets itself up once before any thread parses: its first
    // use on several threads at once can hang them all.
    static const bool Ready = (xmlInitParser(), true);
    (void)Ready;
    const QByteArray Bytes = WithoutRevealedConditions(Html);
    std::unique_ptr<htmlParserCtxt, CtxtFree> Ctxt(htmlNewParserCtxt());
    if (!Ctxt) return;
    // Only the events we ask for: no tree is built, script and style
    // content (handed over as character data blocks) and comments are dropped.
    htmlSAXHandler Sax;
    std::memset(&Sax, 0, sizeof Sax);
    Sax.initialized = 1;
    Sax.startElement = OnStart;
    Sax.endElement = OnEnd;
    Sax.characters = OnText;
    Sax.ignorableWhitespace = OnText;
    Sax.cdataBlock = OnRawText;
    *Ctxt->sax = Sax;
    Ctxt->userData = Ctxt.get();
    TParseState State{&Events, {}};
    Ctxt->_private = &State;
    // The text is given as UTF-8: a charset named by the document's own meta
    // element must not change how it is read. Nothing is fetched.
    htmlDocPtr Doc = htmlCtxtReadMemory(Ctxt.get(), Bytes.constData(), int(Bytes.size()), nullptr, "UTF-8",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                            | HTML_PARSE_NONET);
    State.FlushText();
    if (Doc) xmlFreeDoc(Doc);
}
