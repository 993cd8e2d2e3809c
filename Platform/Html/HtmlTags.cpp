#include "Platform/Html/HtmlTags.h"

QString THtmlTag::Attr(const QString& AName) const
{
    for (const auto& A : Attributes)
        if (A.first == AName) return A.second;
    return QString();
}

bool THtmlTag::HasAttr(const QString& AName) const
{
    for (const auto& A : Attributes)
        if (A.first == AName) return true;
    return false;
}

namespace {

bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
           || c == QLatin1Char('\f');
}

// Tags begin with an ASCII letter: a browser reads "<é" as text.
bool IsNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

int DigitValue(QChar c, bool Hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (Hex && u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (Hex && u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

} // namespace

bool ReadNumericReference(QStringView Text, qsizetype i, char32_t& Code, qsizetype& End)
{
    if (i + 2 >= Text.size() || Text[i] != u'&' || Text[i + 1] != u'#') return false;
    qsizetype p = i + 2;
    const bool Hex = Text[p] == u'x' || Text[p] == u'X';
    if (Hex) ++p;
    const qsizetype Digits = p;
    Code = 0;
    for (int d; p < Text.size() && (d = DigitValue(Text[p], Hex)) >= 0; ++p)
        Code = Code > 0x10FFFF ? Code : Code * (Hex ? 16 : 10) + char32_t(d);
    if (p == Digits) return false;
    if (p < Text.size() && Text[p] == u';') ++p;
    End = p;
    return true;
}

qsizetype NextHtmlDeclaration(const QString& Text, qsizetype From)
{
    for (qsizetype i = Text.indexOf(u'<', From); i >= 0 && i + 1 < Text.size(); i = Text.indexOf(u'<', i + 1)) {
        const QChar c = Text[i + 1];
        if (c == u'!' || c == u'?' || c == u'/') return i;
    }
    return -1;
}

qsizetype HtmlDeclarationEnd(const QString& S, qsizetype i)
{
    const QStringView At = QStringView(S).mid(i);
    if (At.startsWith(u"<!--")) {
        const QStringView After = At.mid(4);
        if (After.startsWith(u'>')) return i + 5;
        if (After.startsWith(u"->")) return i + 6;
        for (qsizetype d = S.indexOf(QLatin1String("--"), i + 4); d >= 0; d = S.indexOf(QLatin1String("--"), d + 1)) {
            if (QStringView(S).mid(d + 2).startsWith(u'>')) return d + 3;
            if (QStringView(S).mid(d + 2).startsWith(u"!>")) return d + 4;
        }
        return S.size();
    }
    if (At.startsWith(u"</>")) return i + 3;
    qsizetype e = S.indexOf(QLatin1Char('>'), i + 2);
    e = e < 0 ? S.size() : e + 1;
    // Inside SVG or MathML a CDATA section runs to "]]>", elsewhere to ">":
    // both are stepped over.
    if (At.startsWith(u"<![CDATA[")) {
        const qsizetype c = S.indexOf(QLatin1String("]]>"), i + 9);
        if (c >= 0) e = std::max(e, c + 3);
    }
    return e;
}

bool IsRawTextElement(QStringView Name)
{
    static const QStringView Names[] = {u"script", u"style",   u"textarea", u"title",    u"xmp",
                                        u"iframe", u"noembed", u"noframes", u"noscript", u"plaintext"};
    for (QStringView N : Names)
        if (Name == N) return true;
    return false;
}

namespace {

// Where the raw text of element Name that starts at i ends: at its end tag
// ("</name" followed by a blank, "/", ">" or the end of the text), or at the
// end of the text.
// The name matches in ASCII letters only, as in a browser: "</ſtyle>" (long
// s) ends no style element.
qsizetype RawTextEnd(const QString& S, qsizetype i, const QString& Name)
{
    if (Name == QLatin1String("plaintext")) return S.size();
    auto Matches = [&](qsizetype At) {
        if (At + Name.size() > S.size()) return false;
        for (qsizetype k = 0; k < Name.size(); ++k) {
            char16_t c = S[At + k].unicode();
            if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
            if (c != Name[k].unicode()) return false;
        }
        return true;
    };
    for (qsizetype e = S.indexOf(QLatin1String("</"), i); e >= 0; e = S.indexOf(QLatin1String("</"), e + 1)) {
        if (!Matches(e + 2)) continue;
        const qsizetype After = e + 2 + Name.size();
        if (After == S.size() || IsSpace(S[After]) || S[After] == QLatin1Char('/') || S[After] == QLatin1Char('>')) return e;
    }
    return S.size();
}

// Reads one tag at i ('<' followed by a letter or "/" and a letter); false
// when the text there is no tag.
bool ReadTag(const QString& S, qsizetype i, THtmlTag& T)
{
    const qsizetype n = S.size();
    qsizetype p = i + 1;
    T = THtmlTag();
    T.Start = i;
    if (p < n && S[p] == QLatin1Char('/')) {
        T.Closing = true;
        ++p;
    }
    if (p >= n || !IsNameStart(S[p])) return false;
    const qsizetype NameStart = p;
    while (p < n && !IsSpace(S[p]) && S[p] != QLatin1Char('>') && S[p] != QLatin1Char('/')) ++p;
    T.Name = S.mid(NameStart, p - NameStart).toLower();
    while (p < n) {
        while (p < n && (IsSpace(S[p]) || S[p] == QLatin1Char('/'))) {
            if (S[p] == QLatin1Char('/') && p + 1 < n && S[p + 1] == QLatin1Char('>')) T.SelfClosing = true;
            ++p;
        }
        if (p >= n) break;
        if (S[p] == QLatin1Char('>')) {
            T.End = p + 1;
            T.Complete = true;
            return true;
        }
        // A name ends where a browser ends it: at a blank, "=", ">" or "/"
        // ("a/onclick" is two attributes); an "=" in first place is part of it.
        const qsizetype AStart = p;
        if (S[p] == QLatin1Char('=')) ++p;
        while (p < n && !IsSpace(S[p]) && S[p] != QLatin1Char('=') && S[p] != QLatin1Char('>') && S[p] != QLatin1Char('/'))
            ++p;
        QString AName = S.mid(AStart, p - AStart).toLower();
        while (p < n && IsSpace(S[p])) ++p;
        QString Value;
        QPair<qsizetype, qsizetype> Range(-1, -1);
        if (p < n && S[p] == QLatin1Char('=')) {
            ++p;
            while (p < n && IsSpace(S[p])) ++p;
            if (p < n && (S[p] == QLatin1Char('"') || S[p] == QLatin1Char('\''))) {
                const QChar Q = S[p++];
                const qsizetype e = S.indexOf(Q, p);
                const qsizetype Stop = e < 0 ? n : e;
                Value = S.mid(p, Stop - p);
                Range = {p, Stop};
                p = e < 0 ? n : e + 1;
            } else {
                const qsizetype VStart = p;
                while (p < n && !IsSpace(S[p]) && S[p] != QLatin1Char('>')) ++p;
                Value = S.mid(VStart, p - VStart);
                Range = {VStart, p};
            }
        }
        if (!AName.isEmpty()) {
            T.Attributes.append({AName, Value});
            T.ValueRanges.append(Range);
        }
    }
    T.End = n;
    return true;
}

} // namespace

void ScanHtmlTags(const QString& Html, const std::function<bool(const THtmlTag& Tag)>& Visit)
{
    const qsizetype n = Html.size();
    qsizetype i = 0;
    THtmlTag T;
    while (i < n) {
        i = Html.indexOf(QLatin1Char('<'), i);
        if (i < 0) return;
        // Comments, declarations and, as a browser reads them, "</" without
        // a name ("</>", "</ x>").
        if (i + 1 < n
            && (Html[i + 1] == QLatin1Char('!') || Html[i + 1] == QLatin1Char('?')
                || (Html[i + 1] == QLatin1Char('/') && i + 2 < n && !IsNameStart(Html[i + 2])))) {
            i = HtmlDeclarationEnd(Html, i);
            continue;
        }
        if (!ReadTag(Html, i, T)) {
            ++i;
            continue;
        }
        if (!Visit(T)) return;
        i = T.End;
        // The content of raw-text elements is text, whatever it holds (a
        // browser ignores "/>" on them).
        if (!T.Closing && T.Complete && IsRawTextElement(T.Name)) i = RawTextEnd(Html, i, T.Name);
    }
}
