#include "Platform/Html/HtmlParser.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Whether the bytes at P (ahead of End) start with Lower, a lower-case
// ASCII text, in any case.
template <typename Byte>
bool StartsWithNoCase(const Byte* P, const Byte* End, const char* Lower)
{
    for (; *Lower; ++P, ++Lower)
        if (P == End || (*P >= 'A' && *P <= 'Z' ? uchar(*P + 32) : uchar(*P)) != uchar(*Lower)) return false;
    return true;
}

// Long runs of plain text are handed to the parser as short stand-ins and
// put back when it hands them over: the parser reads text a character at a
// time, and mail bodies are mostly text. A stand-in is a mark character
// and the run's number in digit characters, all from the private use area
// (U+E000, then U+E001..U+E010 for the hex digits); a document holding any
// of these characters itself is parsed as it is.
//
// A run is taken only where the parser can do nothing with it but hand it
// over as text, or drop it with what holds it: it follows a ">" with only
// blanks and other runs between, lies on one line, holds no character that
// could start or end markup, a reference or a value, nor one the parser
// leaves out, and neither begins nor ends with a blank. Put in place of
// such a run, a stand-in (no blank either) gives the same tags at the same
// places; if the ">" was not a tag's end (a ">" in a comment or a quoted
// value), the stand-in is dropped with the comment or value, as the run.
namespace StandIn {

constexpr qsizetype kShortest = 24; // shorter runs are left as they are

// What a byte is to the search for runs.
enum TByteKind : uchar { bkOther, bkRun, bkBlank, bkWide, bkEnd };

struct TByteKinds {
    TByteKind Kind[256];
    constexpr TByteKinds() : Kind()
    {
        for (int c = 0x21; c <= 0x7E; ++c) Kind[c] = bkRun;
        for (const char c : "<&\"'-]?/=![") Kind[uchar(c)] = bkOther;
        Kind[uchar('>')] = bkEnd;
        for (const char c : " \t\r\n") Kind[uchar(c)] = bkBlank;
        for (int c = 0x80; c <= 0xFF; ++c) Kind[c] = bkWide; // checked as characters
        Kind[0] = bkOther; // the loops above took the strings' ends too
    }
};
constexpr TByteKinds kKinds;

// Length of the UTF-8 character at P (ahead of End) the parser keeps as
// text; 0 when it is none (broken, U+FFFE, U+FFFF).
qsizetype CharLength(const uchar* P, const uchar* End)
{
    const qsizetype N = P[0] < 0xE0 ? 2 : P[0] < 0xF0 ? 3 : 4;
    if (P[0] < 0xC2 || P[0] > 0xF4 || End - P < N) return 0;
    for (qsizetype i = 1; i < N; ++i)
        if ((P[i] & 0xC0) != 0x80) return 0;
    if (N == 3 && P[0] == 0xEF && P[1] == 0xBF && P[2] >= 0xBE) return 0;
    return N;
}

void PutDigit(QByteArray& Out, int Digit)
{
    const char D[3] = {char(0xEE), char(0x80), char(0x81 + Digit)};
    Out.append(D, 3);
}

bool IsNameByte(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_'
           || c == '.';
}

// Where the document's body element starts: the first "<body" tag outside
// comments, scripts, styles and other tags; End when there is none. Where
// this reading and the parser's could differ, it finds the body later.
const uchar* BodyStart(const uchar* B, const uchar* End)
{
    auto Find = [End](const uchar* From, const char* What) {
        const void* At = memmem(From, size_t(End - From), What, std::strlen(What));
        return At ? static_cast<const uchar*>(At) : End;
    };
    auto FindNoCase = [End](const uchar* From, const char* Lower) {
        for (const uchar* P = From; (P = static_cast<const uchar*>(std::memchr(P, '<', size_t(End - P)))); ++P)
            if (StartsWithNoCase(P, End, Lower)) return P;
        return End;
    };
    for (const uchar* P = B; (P = static_cast<const uchar*>(std::memchr(P, '<', size_t(End - P))));) {
        if (StartsWithNoCase(P, End, "<!--")) {
            P = Find(P + 4, "-->");
        } else if (StartsWithNoCase(P, End, "<script") && (P + 7 == End || !IsNameByte(P[7]))) {
            P = FindNoCase(P + 7, "</script");
        } else if (StartsWithNoCase(P, End, "<style") && (P + 6 == End || !IsNameByte(P[6]))) {
            P = FindNoCase(P + 6, "</style");
        } else if (StartsWithNoCase(P, End, "<body") && (P + 5 == End || !IsNameByte(P[5]))) {
            return P;
        } else if (End - P > 1 && ((P[1] | 0x20) >= 'a' && (P[1] | 0x20) <= 'z')) {
            // A tag, to its end: a quote opens a value to its closing quote.
            ++P;
            for (uchar Quote = 0; P < End && (Quote || *P != '>'); ++P)
                if (Quote ? *P == Quote : (*P == '"' || *P == '\'')) Quote = Quote ? 0 : *P;
        } else {
            ++P;
        }
        if (P >= End) break;
    }
    return End;
}

// Where the parser may read the content of a script or style element. That
// content is dropped, but content that starts with an end tag is markup
// ("<script></p>" ends the paragraph): an empty "o:p" at its start is not
// nothing there. So no "o:p" goes from a "<script" or "<style" (wherever it
// stands: in a comment or a value it is only a needless caution) to the
// first end tag of that name after the tag. Where the tag itself ends is
// plain only when no quote and no "<" comes before its first ">": a quoted
// value may hold ">" and end tags, and the parser's reading of broken
// quotes is its own. From a tag that is not plain on, no "o:p" goes at all.
class TRawTextZones {
public:
    TRawTextZones(const uchar* B, const uchar* End) : FStop(End)
    {
        struct TKind {
            const char* Open;
            const char* Close;
            const uchar* Found = nullptr; // the first Close after the last tag searched from
        } Kinds[] = {{"<script", "</script"}, {"<style", "</style"}};
        for (const uchar* P = B; (P = static_cast<const uchar*>(std::memchr(P, '<', size_t(End - P)))); ++P) {
            TKind* K = nullptr;
            for (TKind& Kind : Kinds)
                if (!K && StartsWithNoCase(P, End, Kind.Open)) K = &Kind;
            if (!K) continue;
            const uchar* Q = P + 1;
            while (Q < End && *Q != '>' && *Q != '"' && *Q != '\'' && *Q != '<') ++Q;
            if (Q == End || *Q != '>') {
                FStop = P;
                break;
            }
            // Tags inside a zone are looked at too (the zone's own tag may be
            // no tag to the parser); the end found for an earlier one serves
            // while it lies after this one's tag.
            if (!K->Found || K->Found <= Q) {
                K->Found = End;
                for (const uchar* E = Q; (E = static_cast<const uchar*>(std::memchr(E, '<', size_t(End - E)))); ++E)
                    if (StartsWithNoCase(E, End, K->Close)) {
                        K->Found = E;
                        break;
                    }
            }
            if (!FZones.empty() && P <= FZones.back().second) FZones.back().second = std::max(FZones.back().second, K->Found);
            else FZones.push_back({P, K->Found});
        }
    }

    // Whether an "o:p" at P, asked in document order, must stay.
    bool Keeps(const uchar* P)
    {
        if (P >= FStop) return true;
        while (FNext < FZones.size() && FZones[FNext].second <= P) ++FNext;
        return FNext < FZones.size() && FZones[FNext].first <= P;
    }

private:
    std::vector<std::pair<const uchar*, const uchar*>> FZones; // in document order, apart
    size_t FNext = 0;
    const uchar* FStop;
};

// Bytes with the runs replaced; Runs receives the runs in order. In the
// body, the empty "<o:p></o:p>" word processors end paragraphs with go too
// where they follow a tag's end and text: an element the parser does not
// know costs it much, and one with nothing in it changes nothing once the
// body is open. (After a tag left unclosed, as in "<p<o:p></o:p>x", the
// parser takes it for part of that tag; without it, the text would be.
// After the body's or the document's end tag, it makes new elements. In a
// script or style element, see TRawTextZones.) False (and nothing to do)
// when nothing was taken.
bool Shorten(const QByteArray& Bytes, QByteArray& Out, std::vector<QByteArrayView>& Runs)
{
    const uchar* const B = reinterpret_cast<const uchar*>(Bytes.constData());
    const uchar* const End = B + Bytes.size();
    // Lead bytes of the private use area are rare: a byte search finds them.
    for (const uchar* P = B; (P = static_cast<const uchar*>(std::memchr(P, 0xEE, size_t(End - P)))); ++P)
        if (End - P > 1 && P[1] == 0x80) return false;
    // The parser reads a zero byte as the end in some places and as a blank
    // in others: a document holding one is parsed as it is.
    if (std::memchr(B, 0, size_t(End - B))) return false;
    const uchar* const Body = BodyStart(B, End);
    // Once the body or the document is closed, the parser opens new
    // elements for what follows: there an empty element is not nothing.
    const uchar* BodyEnd = Body;
    for (; (BodyEnd = static_cast<const uchar*>(std::memchr(BodyEnd, '<', size_t(End - BodyEnd)))); ++BodyEnd)
        if (StartsWithNoCase(BodyEnd, End, "</body") || StartsWithNoCase(BodyEnd, End, "</html")) break;
    if (!BodyEnd) BodyEnd = End;
    TRawTextZones Raw(B, End);
    const uchar* Copied = B;
    bool Content = false;
    bool Changed = false;
    Out.reserve(Bytes.size());
    for (const uchar* P = B; P < End;) {
        const TByteKind K = kKinds.Kind[*P];
        if (K == bkEnd) {
            Content = true;
            ++P;
            continue;
        }
        if (K == bkBlank) {
            ++P;
            continue;
        }
        if (K == bkOther) {
            if (*P == '<' && Content && P >= Body && P < BodyEnd && End - P >= 11
                && std::memcmp(P, "<o:p></o:p>", 11) == 0 && !Raw.Keeps(P)) {
                Out.append(reinterpret_cast<const char*>(Copied), P - Copied);
                Copied = P += 11;
                Changed = true;
                Content = true;
                continue;
            }
            Content = false;
            ++P;
            continue;
        }
        // A run: words of run characters with blanks and tabs between them.
        const uchar* Start = P;
        const uchar* Last = P; // after the last run character
        while (P < End) {
            const TByteKind C = kKinds.Kind[*P];
            if (C == bkRun) {
                Last = ++P;
            } else if (*P == ' ' || *P == '\t') {
                ++P;
            } else if (C == bkWide) {
                const qsizetype N = CharLength(P, End);
                if (!N) break;
                Last = P += N;
            } else {
                break;
            }
        }
        P = Last;
        if (Start == Last) {
            // A character the parser leaves out.
            Content = false;
            ++P;
            continue;
        }
        if (!Content || Last - Start < kShortest) continue;
        Out.append(reinterpret_cast<const char*>(Copied), Start - Copied);
        Out.append("\xEE\x80\x80");
        const size_t Index = Runs.size();
        for (int Shift = (Index >= 0x1000 ? 28 : 8); Shift >= 0; Shift -= 4) PutDigit(Out, int(Index >> Shift) & 15);
        Runs.push_back(QByteArrayView(reinterpret_cast<const char*>(Start), Last - Start));
        Copied = Last;
    }
    if (Runs.empty() && !Changed) return false;
    Out.append(reinterpret_cast<const char*>(Copied), End - Copied);
    return true;
}

// Text with its stand-ins replaced by their runs.
void PutBack(QByteArray& Text, const std::vector<QByteArrayView>& Runs, QByteArray& Scratch)
{
    if (Runs.empty() || !Text.contains("\xEE\x80\x80")) return;
    Scratch.resize(0);
    const char* P = Text.constData();
    const char* const End = P + Text.size();
    while (P < End) {
        const char* Mark = static_cast<const char*>(memmem(P, size_t(End - P), "\xEE\x80\x80", 3));
        if (!Mark) {
            Scratch.append(P, End - P);
            break;
        }
        Scratch.append(P, Mark - P);
        P = Mark + 3;
        size_t Index = 0;
        while (End - P >= 3 && uchar(P[0]) == 0xEE && uchar(P[1]) == 0x80 && uchar(P[2]) >= 0x81 && uchar(P[2]) <= 0x90) {
            Index = Index * 16 + size_t(uchar(P[2]) - 0x81);
            P += 3;
        }
        if (Index < Runs.size()) Scratch.append(Runs[Index]);
    }
    Text.swap(Scratch);
}

} // namespace StandIn

// What the parser's callbacks share: the receiver, the text gathered since
// the last tag (the parser hands text over in pieces) and the runs of text
// the parser was given stand-ins for.
struct TParseState {
    THtmlParserEvents* Events;
    QByteArray Text;
    std::vector<QByteArrayView> Runs;
    QByteArray Scratch;

    void FlushText()
    {
        if (Text.isEmpty()) return;
        StandIn::PutBack(Text, Runs, Scratch);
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

void ParseHtml(const QString& Html, THtmlParserEvents& Events, bool Shorten)
{
    // The library sets itself up once before any thread parses: its first
    // use on several threads at once can hang them all.
    static const bool Ready = (xmlInitParser(), true);
    (void)Ready;
    const QByteArray Whole = WithoutRevealedConditions(Html);
    TParseState State{&Events, {}, {}, {}};
    QByteArray Short;
    const QByteArray& Bytes = Shorten && StandIn::Shorten(Whole, Short, State.Runs) ? Short : Whole;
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
    Ctxt->_private = &State;
    // The text is given as UTF-8: a charset named by the document's own meta
    // element must not change how it is read. Nothing is fetched.
    htmlDocPtr Doc = htmlCtxtReadMemory(Ctxt.get(), Bytes.constData(), int(Bytes.size()), nullptr, "UTF-8",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                            | HTML_PARSE_NONET);
    State.FlushText();
    if (Doc) xmlFreeDoc(Doc);
}
