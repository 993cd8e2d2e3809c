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

bool IsNameStart(QChar c)
{
    return c.isLetter();
}

// Position after the end of a comment or declaration that starts at i ("<!"
// or "<?"). A comment ends where a browser ends it: "<!-->" and "<!--->"
// are whole comments, and "--!>" closes one as "-->" does.
qsizetype SkipDeclaration(const QString& S, qsizetype i)
{
    if (QStringView(S).mid(i, 4) == QLatin1String("<!--")) {
        const QStringView After = QStringView(S).mid(i + 4);
        if (After.startsWith(u'>')) return i + 5;
        if (After.startsWith(u"->")) return i + 6;
        const qsizetype e = S.indexOf(QLatin1String("--"), i + 4);
        for (qsizetype d = e; d >= 0; d = S.indexOf(QLatin1String("--"), d + 1)) {
            if (QStringView(S).mid(d + 2).startsWith(u'>')) return d + 3;
            if (QStringView(S).mid(d + 2).startsWith(u"!>")) return d + 4;
        }
        return S.size();
    }
    const qsizetype e = S.indexOf(QLatin1Char('>'), i + 2);
    return e < 0 ? S.size() : e + 1;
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
        if (i + 1 < n && (Html[i + 1] == QLatin1Char('!') || Html[i + 1] == QLatin1Char('?'))) {
            i = SkipDeclaration(Html, i);
            continue;
        }
        if (!ReadTag(Html, i, T)) {
            ++i;
            continue;
        }
        if (!Visit(T)) return;
        i = T.End;
        // The content of script and style is text, whatever it holds.
        if (!T.Closing && !T.SelfClosing && (T.Name == QLatin1String("script") || T.Name == QLatin1String("style"))) {
            const qsizetype e = Html.indexOf(QStringLiteral("</") + T.Name, i, Qt::CaseInsensitive);
            i = e < 0 ? n : e;
        }
    }
}
