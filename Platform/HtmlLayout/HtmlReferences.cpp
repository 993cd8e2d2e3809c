/*
 * Walks the markup once from left to right and copies it to the result, changing just the address
 * attributes of start tags. Tags are read into offsets into the source text, so whatever isn't
 * replaced is copied exactly as written, odd spacing and quoting included. Decoded values serve to
 * classify an address and to fill the tables; they don't go back into the markup. Each address
 * found gets the next index of its table, and the callbacks turn that index into the text written
 * in its place.
 */
#include "Platform/HtmlLayout/HtmlReferences.h"

#include "Platform/Html/HtmlActiveContent.h"

namespace {

// The five blanks of HTML markup. QChar::isSpace would also take characters such as the no-break
// space, which belong to a name or value here.
bool IsSpace(QChar C)
{
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

// ASCII letters alone open a tag after '<'; letters of other scripts leave it as text.
bool IsAsciiLetter(QChar C)
{
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// Elements whose content the parser reads as text up to their end tag.
bool IsRawTextElement(const QString& Name)
{
    // Name must already be in lower case, as ReadStartTag gives it.
    static const QStringList Names{QStringLiteral("script"),   QStringLiteral("style"),
                                   QStringLiteral("textarea"), QStringLiteral("title"),
                                   QStringLiteral("xmp"),      QStringLiteral("iframe"),
                                   QStringLiteral("noembed"),  QStringLiteral("noframes"),
                                   QStringLiteral("plaintext")};
    return Names.contains(Name);
}

// Offsets into the source text, each end being one past the last character. With src="x" whose
// name is at 5: Start 5, RawStart 9, ValueStart 10, ValueEnd 11, RawEnd 12.
struct TAttribute {
    QString Name;         // lower case
    qsizetype Start = -1; // of its name
    qsizetype ValueStart = -1; // of the value text, quotes excluded; -1 without a value
    qsizetype ValueEnd = -1;
    qsizetype RawStart = -1;   // of the value as written, quotes included
    qsizetype RawEnd = -1;
};

// Its offsets hold only for the text it was read from.
struct TTag {
    QString Name; // lower case
    QList<TAttribute> Attributes;
    qsizetype End = 0; // just after the closing '>' (or the end of the text)
};

// Reads the start tag whose '<' is at Pos.
TTag ReadStartTag(const QString& S, qsizetype Pos)
{
    TTag Tag;
    const qsizetype L = S.size();
    // Also the way out for a tag cut off by the end of the text: each loop below stops at L, so
    // End is then L.
    qsizetype i = Pos + 1;
    while (i < L && !IsSpace(S[i]) && S[i] != u'/' && S[i] != u'>') ++i;
    Tag.Name = S.mid(Pos + 1, i - Pos - 1).toLower();
    while (i < L) {
        while (i < L && (IsSpace(S[i]) || S[i] == u'/')) ++i;
        if (i >= L) break;
        if (S[i] == u'>') {
            ++i;
            break;
        }
        TAttribute A;
        const qsizetype NameStart = i;
        // A name may begin with '=' or a quote; it ends at a blank, '/', '>' or '='.
        ++i;
        while (i < L && !IsSpace(S[i]) && S[i] != u'/' && S[i] != u'>' && S[i] != u'=') ++i;
        A.Name = S.mid(NameStart, i - NameStart).toLower();
        A.Start = NameStart;
        // j looks past blanks for a '=', so that "href = x" is read as one attribute. Without a
        // '=', i stays at the end of the name and the value offsets stay -1.
        qsizetype j = i;
        while (j < L && IsSpace(S[j])) ++j;
        if (j < L && S[j] == u'=') {
            ++j;
            while (j < L && IsSpace(S[j])) ++j;
            if (j < L && (S[j] == u'"' || S[j] == u'\'')) {
                const QChar Quote = S[j];
                qsizetype Close = S.indexOf(Quote, j + 1);
                // A quote that isn't closed makes the rest of the text the value; RawEnd then has
                // no quote to include.
                if (Close < 0) Close = L;
                A.RawStart = j;
                A.ValueStart = j + 1;
                A.ValueEnd = Close;
                A.RawEnd = Close < L ? Close + 1 : L;
                i = A.RawEnd;
            } else {
                // A '/' doesn't end an unquoted value, so href=a/b is read whole. With "href=>"
                // the value is empty but present: ValueStart equals ValueEnd and isn't -1.
                qsizetype k = j;
                while (k < L && !IsSpace(S[k]) && S[k] != u'>') ++k;
                A.RawStart = A.ValueStart = j;
                A.RawEnd = A.ValueEnd = k;
                i = k;
            }
        }
        Tag.Attributes << A;
    }
    Tag.End = i;
    return Tag;
}

// The first of several attributes with the same name wins, as in an HTML parser. The pointer is
// valid as long as Tag is.
const TAttribute* FindAttribute(const TTag& Tag, QLatin1StringView Name)
{
    for (const TAttribute& A : Tag.Attributes)
        if (A.Name == Name) return &A;
    return nullptr;
}

// A refresh meta element: the engine refuses the page it opens, but its
// attempt can cut short the load of the document that comes next.
bool IsRefresh(const QString& Html, const TTag& Tag)
{
    if (Tag.Name != u"meta") return false;
    const TAttribute* Equiv = FindAttribute(Tag, QLatin1StringView("http-equiv"));
    // Compared after decoding, since the engine decodes too: "&#114;efresh" is a refresh as well.
    return Equiv && Equiv->ValueStart >= 0
           && DecodeAttributeValue(QStringView(Html).mid(Equiv->ValueStart, Equiv->ValueEnd - Equiv->ValueStart))
                      .trimmed()
                      .compare(QLatin1String("refresh"), Qt::CaseInsensitive)
                  == 0;
}

bool IsDataUrl(const QString& Value)
{
    return Value.trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

} // namespace

// Works in one pass, so decoded text isn't decoded again: "&amp;lt;" gives "&lt;". A reference
// that is unknown, out of range or without its ';' is kept as written.
QString DecodeAttributeValue(QStringView Value)
{
    if (!Value.contains(u'&')) return Value.toString();
    QString R;
    R.reserve(Value.size());
    const qsizetype L = Value.size();
    for (qsizetype i = 0; i < L;) {
        if (Value[i] != u'&') {
            R += Value[i++];
            continue;
        }
        const qsizetype Semi = Value.indexOf(u';', i + 1);
        // At most 11 characters between '&' and ';', and at least one, so a bare '&' doesn't pair
        // with a ';' far behind it.
        if (Semi > i + 1 && Semi - i <= 12) {
            const QStringView Entity = Value.mid(i + 1, Semi - i - 1);
            char32_t Code = 0;
            if (Entity.startsWith(u'#')) {
                bool Ok = false;
                // For "&#x41;" the entity is "#x41": its digits start at 2 and are read in base
                // 16, giving 0x41, 'A'. "&#65;" starts at 1 in base 10 and gives the same.
                const bool Hex = Entity.size() > 1 && (Entity[1] == u'x' || Entity[1] == u'X');
                const uint N = Entity.mid(Hex ? 2 : 1).toUInt(&Ok, Hex ? 16 : 10);
                if (Ok && N > 0 && N <= 0x10FFFF) Code = N;
            } else if (Entity == u"amp") Code = u'&';
            else if (Entity == u"lt") Code = u'<';
            else if (Entity == u"gt") Code = u'>';
            else if (Entity == u"quot") Code = u'"';
            else if (Entity == u"apos") Code = u'\'';
            else if (Entity == u"nbsp") Code = 0xA0;
            // Code is still 0 when nothing matched; the '&' is then copied below as plain text and
            // the scan goes on just behind it.
            if (Code) {
                R += QString::fromUcs4(&Code, 1);
                i = Semi + 1;
                continue;
            }
        }
        R += Value[i++];
    }
    return R;
}

// Pos is the first character not yet dealt with; each branch writes or drops what lies before its
// new Pos, so no text is copied twice.
THtmlReferences ExtractHtmlReferences(const QString& Html, const std::function<QString(int)>& ResourceUrl,
                                      const std::function<QString(int)>& LinkUrl)
{
    THtmlReferences R;
    QString& Out = R.Html;
    Out.reserve(Html.size() + 256);
    const qsizetype L = Html.size();
    qsizetype Pos = 0;
    while (Pos < L) {
        const qsizetype Lt = Html.indexOf(u'<', Pos);
        // No tag can start any more; the rest, a lone '<' at the end included, is copied after the
        // loop.
        if (Lt < 0 || Lt + 1 >= L) break;
        Out += QStringView(Html).mid(Pos, Lt - Pos);
        const QChar Next = Html[Lt + 1];
        if (QStringView(Html).mid(Lt, 4) == u"<!--") {
            const qsizetype E = Html.indexOf(QLatin1String("-->"), Lt + 4);
            Pos = E < 0 ? L : E + 3;
            Out += QStringView(Html).mid(Lt, Pos - Lt);
            continue;
        }
        // Declarations and end tags hold no address to replace, so they are copied up to the next
        // '>'.
        if (Next == u'!' || Next == u'?' || Next == u'/') {
            const qsizetype E = Html.indexOf(u'>', Lt + 1);
            Pos = E < 0 ? L : E + 1;
            Out += QStringView(Html).mid(Lt, Pos - Lt);
            continue;
        }
        if (!IsAsciiLetter(Next)) {
            Out += u'<';
            Pos = Lt + 1;
            continue;
        }

        const TTag Tag = ReadStartTag(Html, Lt);
        if (IsRefresh(Html, Tag)) {
            // Moving on without writing to the result is what drops the element.
            Pos = Tag.End;
            continue;
        }
        // The value ranges to replace, in source order, with their new texts;
        // an attribute without a text goes.
        QList<std::pair<const TAttribute*, QString>> Changes;
        // Changes keeps pointers into Tag.Attributes, so the list must not change until the splice
        // below is done.
        for (const TAttribute& A : Tag.Attributes) {
            if (A.ValueStart < 0) continue;
            const QString Value = DecodeAttributeValue(QStringView(Html).mid(A.ValueStart, A.ValueEnd - A.ValueStart));
            const bool IsLink = (Tag.Name == u"a" || Tag.Name == u"area") && A.Name == u"href";
            const bool IsImage = ((Tag.Name == u"img" || Tag.Name == u"input" || Tag.Name == u"image") && A.Name == u"src")
                                 || A.Name == u"background";
            const bool IsLinkElement = Tag.Name == u"link" && A.Name == u"href";
            if (IsLink) {
                // Places inside the document take no link number.
                if (Value.trimmed().startsWith(u'#')) continue;
                // A link that would run something is no link; its text stays.
                if (IsActiveLinkTarget(QStringView(Html).mid(A.ValueStart, A.ValueEnd - A.ValueStart))) {
                    Changes.append({&A, QString()});
                    continue;
                }
                // The size before the append is the index of the new entry, so the address must be
                // made before Value is added.
                Changes.append({&A, LinkUrl(int(R.Links.size()))});
                R.Links << Value;
            } else if (IsImage) {
                if (Value.trimmed().isEmpty() || IsDataUrl(Value)) continue;
                Changes.append({&A, ResourceUrl(int(R.Resources.size()))});
                R.Resources << THtmlReference{Value, THtmlReferenceKind::Image};
            } else if (IsLinkElement) {
                // Any rel containing "stylesheet" counts, such as "alternate stylesheet". Other
                // link elements get a numbered address too, so that their own one doesn't reach
                // the engine.
                const TAttribute* Rel = FindAttribute(Tag, QLatin1StringView("rel"));
                const QString RelText = Rel && Rel->ValueStart >= 0
                                            ? Html.mid(Rel->ValueStart, Rel->ValueEnd - Rel->ValueStart)
                                            : QString();
                const THtmlReferenceKind Kind = RelText.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive)
                                                    ? THtmlReferenceKind::StyleSheet
                                                    : THtmlReferenceKind::Inert;
                Changes.append({&A, ResourceUrl(int(R.Resources.size()))});
                R.Resources << THtmlReference{Value, Kind};
            }
        }
        // Splices the changes into the tag; From is the end of what was copied. In <a href=x
        // id=y>, with the tag at 0, the name starts at 3 and the value spans 8 to 9: a new text T
        // gives <a href="T" id=y>, while an empty one cuts from 3 to 9, name included.
        qsizetype From = Lt;
        for (const auto& [A, Text] : Changes) {
            if (Text.isEmpty()) {
                Out += QStringView(Html).mid(From, A->Start - From);
            } else {
                Out += QStringView(Html).mid(From, A->RawStart - From);
                Out += u'"' + Text + u'"';
            }
            From = A->RawEnd;
        }
        Out += QStringView(Html).mid(From, Tag.End - From);
        Pos = Tag.End;

        // Without this, a '<' inside a script or a title would be read as a tag and its contents
        // changed. Pos stops at the end tag, which the next round copies.
        if (IsRawTextElement(Tag.Name) && Pos < L) {
            const QString EndTag = QStringLiteral("</") + Tag.Name;
            qsizetype E = Html.indexOf(EndTag, Pos, Qt::CaseInsensitive);
            // "plaintext" has no end tag: all that follows is its text.
            if (Tag.Name == u"plaintext" || E < 0) E = L;
            Out += QStringView(Html).mid(Pos, E - Pos);
            Pos = E;
        }
    }
    if (Pos < L) Out += QStringView(Html).mid(Pos);
    return R;
}
