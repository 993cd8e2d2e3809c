/*
 * Copies style sheets, declaration lists and whole HTML documents, leaving out what sets pages,
 * paper sizes and page breaks. The HTML pass takes tags from ScanHtmlTags, sends the text of style
 * elements to the sheet pass and the values of style attributes to the declaration pass. The sheet
 * pass sends the inside of a plain rule to the declaration pass and calls itself for blocks that
 * hold rules. The passes share no state and work by position: the skipping helpers return an index
 * no further than the end of the text, so unclosed constructs simply run to that end.
 */
#include "Platform/Html/HtmlPrintRules.h"

#include "Platform/Html/HtmlTags.h"

namespace {

bool IsCssSpace(QChar C)
{
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

bool IsNameChar(QChar C)
{
    return C.isLetterOrNumber() || C == u'-' || C == u'_';
}

// Position after the comment that starts at i ("/*").
qsizetype SkipComment(QStringView S, qsizetype i)
{
    const qsizetype E = S.indexOf(u"*/", i + 2);
    return E < 0 ? S.size() : E + 2;
}

// Position after the string whose quote is at i; an unclosed string ends
// at its line's end, as the style sheet parser of a browser has it.
qsizetype SkipString(QStringView S, qsizetype i)
{
    const QChar Quote = S[i];
    const qsizetype N = S.size();
    for (++i; i < N; ++i) {
        // The character after a backslash is stepped over whatever it is, so an escaped quote or
        // line break does not end the string.
        if (S[i] == u'\\') ++i;
        else if (S[i] == Quote) return i + 1;
        else if (S[i] == u'\n') return i;
    }
    return N;
}

// Position after the block whose "{" is at Open, or the end of the text
// when it is never closed.
qsizetype BlockEnd(QStringView S, qsizetype Open)
{
    const qsizetype N = S.size();
    // One counter serves braces, parentheses and brackets alike.
    int Depth = 0;
    for (qsizetype i = Open; i < N;) {
        const QChar C = S[i];
        if (C == u'/' && i + 1 < N && S[i + 1] == u'*') i = SkipComment(S, i);
        else if (C == u'"' || C == u'\'') i = SkipString(S, i);
        else {
            if (C == u'{' || C == u'(' || C == u'[') ++Depth;
            else if (C == u'}' || C == u')' || C == u']') {
                // A stray closer may bring the count to zero or below without ending the block;
                // only a "}" ends it. In "{a)}" the count goes 1, 0, -1 and the result is 4.
                if (--Depth <= 0 && C == u'}') return i + 1;
            }
            ++i;
        }
    }
    return N;
}

// The first of Stops outside comments, strings, parentheses and brackets
// from i; the end of the text when there is none. A "{" among Stops is
// found; otherwise a block is passed over whole.
qsizetype FindAtTopLevel(QStringView S, qsizetype i, QStringView Stops)
{
    const qsizetype N = S.size();
    int Depth = 0;
    while (i < N) {
        const QChar C = S[i];
        if (C == u'/' && i + 1 < N && S[i + 1] == u'*') {
            i = SkipComment(S, i);
            continue;
        }
        if (C == u'"' || C == u'\'') {
            i = SkipString(S, i);
            continue;
        }
        // Tested before the bracket cases below, so a "{" the caller asks for is returned and not
        // skipped as a block. In "background:url(a;b);" the first semicolon is met at depth 1 and
        // passed over; the one at index 19 is returned.
        if (Depth == 0 && Stops.contains(C)) return i;
        if (C == u'(' || C == u'[') ++Depth;
        else if ((C == u')' || C == u']') && Depth > 0) --Depth;
        else if (C == u'{' && Depth == 0) {
            i = BlockEnd(S, i);
            continue;
        }
        ++i;
    }
    return N;
}

// Whether a declaration sets a print property. Column breaks are layout,
// not paper, and stay.
bool IsPrintDeclaration(QStringView Declaration)
{
    qsizetype i = 0;
    const qsizetype N = Declaration.size();
    for (;;) {
        while (i < N && IsCssSpace(Declaration[i])) ++i;
        if (i + 1 < N && Declaration[i] == u'/' && Declaration[i + 1] == u'*') i = SkipComment(Declaration, i);
        else break;
    }
    const qsizetype Colon = Declaration.indexOf(u':', i);
    if (Colon < 0) return false;
    const QString Name = Declaration.mid(i, Colon - i).trimmed().toString().toLower();
    // Whole names are compared, so "font-size" is no match for "size".
    if (Name == u"page" || Name == u"size" || Name.startsWith(u"page-break-")) return true;
    if (Name == u"break-before" || Name == u"break-after" || Name == u"break-inside")
        return !Declaration.mid(Colon + 1).contains(u"column", Qt::CaseInsensitive);
    return false;
}

// Names are without "@" and in lower case, as the caller looks them up.
const QStringList& GroupingRules()
{
    // At-rules whose blocks hold rules of their own.
    static const QStringList Names{QStringLiteral("media"),  QStringLiteral("supports"),
                                   QStringLiteral("document"), QStringLiteral("-moz-document"),
                                   QStringLiteral("layer"),  QStringLiteral("container"),
                                   QStringLiteral("scope"),  QStringLiteral("starting-style")};
    return Names;
}

} // namespace

QString RemoveDeclarationPrintRules(QStringView S)
{
    QString Out;
    bool Changed = false;
    const qsizetype N = S.size();
    for (qsizetype i = 0; i < N;) {
        const qsizetype Semi = FindAtTopLevel(S, i, u";");
        // A piece includes its semicolon, so a dropped declaration takes it along:
        // "color:red;size:a4;margin:0" becomes "color:red;margin:0".
        const qsizetype Next = Semi < N ? Semi + 1 : N;
        if (IsPrintDeclaration(S.mid(i, Semi - i))) Changed = true;
        else Out += S.mid(i, Next - i);
        i = Next;
    }
    return Changed ? Out : S.toString();
}

QString RemoveCssPrintRules(QStringView S)
{
    QString Out;
    Out.reserve(S.size());
    const qsizetype N = S.size();
    qsizetype i = 0;
    while (i < N) {
        const QChar C = S[i];
        if (IsCssSpace(C) || C == u'}') {
            Out += C;
            ++i;
            continue;
        }
        if (C == u'/' && i + 1 < N && S[i + 1] == u'*') {
            const qsizetype E = SkipComment(S, i);
            Out += S.mid(i, E - i);
            i = E;
            continue;
        }
        // Taken before rules are looked for: otherwise the token would count as the start of a
        // selector, and an "@page" right after it would not be seen as an at-rule.
        if (S.mid(i).startsWith(u"<!--") || S.mid(i).startsWith(u"-->")) {
            const qsizetype L = S[i] == u'<' ? 4 : 3;
            Out += S.mid(i, L);
            i += L;
            continue;
        }
        if (C == u'@') {
            // The name stops at a colon or blank, so "@page:first" gives "page" as well.
            qsizetype E = i + 1;
            while (E < N && IsNameChar(S[E])) ++E;
            const QString Name = S.mid(i + 1, E - i - 1).toString().toLower();
            const qsizetype Stop = FindAtTopLevel(S, E, u"{;}");
            // The rule ends after its semicolon or its block, whichever comes first. At a "}" or
            // the end of the text it ends there, and the main loop copies the brace.
            qsizetype End = Stop;
            if (Stop < N && S[Stop] == u';') End = Stop + 1;
            else if (Stop < N && S[Stop] == u'{') End = BlockEnd(S, Stop);
            if (Name == u"page") {
                i = End;
                continue;
            }
            if (Stop < N && S[Stop] == u'{' && GroupingRules().contains(Name)) {
                // The closing brace is kept out of the recursion and put back after it; a block
                // cut off by the end of the text gains no brace it did not have.
                const bool Closed = End <= N && S[End - 1] == u'}' && End - 1 > Stop;
                Out += S.mid(i, Stop + 1 - i);
                Out += RemoveCssPrintRules(S.mid(Stop + 1, (Closed ? End - 1 : End) - Stop - 1));
                if (Closed) Out += u'}';
            } else {
                // Other at-rules, such as "@import" or "@font-face", are copied whole, without a
                // look inside.
                Out += S.mid(i, End - i);
            }
            i = End;
            continue;
        }
        // A rule: its selectors, then its declarations.
        const qsizetype Open = FindAtTopLevel(S, i, u"{}");
        // Without a block there is no rule to filter: the text is copied, with the brace that
        // stopped the search, so the loop moves on.
        if (Open >= N || S[Open] == u'}') {
            const qsizetype E = Open < N ? Open + 1 : N;
            Out += S.mid(i, E - i);
            i = E;
            continue;
        }
        const qsizetype End = BlockEnd(S, Open);
        const bool Closed = S[End - 1] == u'}' && End - 1 > Open;
        Out += S.mid(i, Open + 1 - i);
        Out += RemoveDeclarationPrintRules(S.mid(Open + 1, (Closed ? End - 1 : End) - Open - 1));
        if (Closed) Out += u'}';
        i = End;
    }
    return Out;
}

QString RemoveHtmlPrintRules(const QString& Html)
{
    QString Out;
    // Html before Pos is already written to Out or dropped; each step below copies from Pos and
    // moves it forward.
    qsizetype Pos = 0;
    qsizetype SheetStart = -1; // where the text of an open style element starts
    // Needs Pos to equal SheetStart, which holds because both are set together and the next tag
    // seen takes the sheet first.
    auto TakeSheet = [&](qsizetype End) {
        Out += RemoveCssPrintRules(QStringView(Html).mid(SheetStart, End - SheetStart));
        Pos = End;
        SheetStart = -1;
    };
    ScanHtmlTags(Html, [&](const THtmlTag& T) {
        // The scanner steps over the raw text of a style element, so the next tag reported is its
        // end tag, and the sheet ends where that tag starts.
        if (SheetStart >= 0) TakeSheet(T.Start);
        for (qsizetype k = 0; k < T.Attributes.size(); ++k) {
            const auto [From, To] = T.ValueRanges[k];
            // An attribute without a value has the range -1, -1, which the comparison with Pos
            // rules out.
            if (T.Attributes[k].first != u"style" || From < Pos) continue;
            Out += QStringView(Html).mid(Pos, From - Pos);
            Out += RemoveDeclarationPrintRules(QStringView(Html).mid(From, To - From));
            Pos = To;
        }
        if (!T.Closing && !T.SelfClosing && T.Name == u"style") {
            // The rest of the start tag goes out first, so that the sheet begins exactly at Pos.
            Out += QStringView(Html).mid(Pos, T.End - Pos);
            Pos = SheetStart = T.End;
        }
        return true;
    });
    // A style element that is never closed holds everything up to the end of the document.
    if (SheetStart >= 0) TakeSheet(Html.size());
    Out += QStringView(Html).mid(Pos);
    return Out;
}
