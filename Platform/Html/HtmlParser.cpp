#include "Platform/Html/HtmlParser.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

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
        Events->Text(Text);
        Text.resize(0);
    }
};

// Tag names come from the parser in lower case already; what it does not
// know is passed on as it came, so it is lowered here if need be.
QByteArrayView LowerName(const xmlChar* Name, QByteArray& Scratch)
{
    const QByteArrayView V(reinterpret_cast<const char*>(Name));
    for (const char c : V)
        if (c >= 'A' && c <= 'Z') {
            Scratch = V.toByteArray().toLower();
            return Scratch;
        }
    return V;
}

TParseState* StateOf(void* Ctx)
{
    return static_cast<TParseState*>(static_cast<htmlParserCtxtPtr>(Ctx)->_private);
}

void OnStart(void* Ctx, const xmlChar* Name, const xmlChar**)
{
    TParseState* S = StateOf(Ctx);
    S->FlushText();
    QByteArray Scratch;
    S->Events->StartTag(LowerName(Name, Scratch));
}

void OnEnd(void* Ctx, const xmlChar* Name)
{
    TParseState* S = StateOf(Ctx);
    S->FlushText();
    QByteArray Scratch;
    S->Events->EndTag(LowerName(Name, Scratch));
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

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool StartsWithNoCase(const char* P, const char* End, const char* Lower)
{
    for (; *Lower; ++P, ++Lower)
        if (P == End || (*P >= 'A' && *P <= 'Z' ? char(*P + 32) : *P) != *Lower) return false;
    return true;
}

// Length of the mark "<![if ...]>" (anything but "]" and ">" after a whole
// word "if") or "<![endif]>" at P, in any case; 0 when there is none.
qsizetype RevealedMarkAt(const char* P, const char* End)
{
    if (End - P < 5 || P[0] != '<' || P[1] != '!' || P[2] != '[') return 0;
    const char* Q = P + 3;
    if (StartsWithNoCase(Q, End, "if") && (Q + 2 == End || !IsWordChar(Q[2]))) {
        const char* R = Q + 2;
        while (R != End && *R != ']' && *R != '>') ++R;
        if (End - R >= 2 && R[0] == ']' && R[1] == '>') return R + 2 - P;
    }
    if (StartsWithNoCase(Q, End, "endif]>")) return Q + 7 - P;
    return 0;
}

} // namespace

QByteArray WithoutRevealedConditions(const QString& Html)
{
    QByteArray Bytes = Html.toUtf8();
    char* const Data = Bytes.data();
    const char* const End = Data + Bytes.size();
    auto Find = [End](const char* From) {
        return static_cast<const char*>(memmem(From, size_t(End - From), "<![", 3));
    };
    const char* Next = Find(Data);
    if (!Next) return Bytes;
    // Marks are removed in place, the bytes between them moved down once.
    char* Out = Data + (Next - Data);
    const char* In = Next;
    for (;;) {
        const char* Stop = Next ? Next : End;
        std::memmove(Out, In, size_t(Stop - In));
        Out += Stop - In;
        In = Stop;
        if (!Next) break;
        if (const qsizetype Mark = RevealedMarkAt(In, End)) {
            In += Mark;
        } else {
            *Out++ = *In++;
        }
        Next = Find(In);
    }
    Bytes.truncate(Out - Data);
    return Bytes;
}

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
