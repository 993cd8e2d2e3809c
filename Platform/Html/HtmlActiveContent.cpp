#include "Platform/Html/HtmlActiveContent.h"

#include "Platform/Html/HtmlTags.h"

#include <QUrl>

#include <cctype>

namespace {

// An attribute value with its character references decoded as a browser
// decodes them where an address is concerned: numeric ones with or without
// ";", and the named ones that can stand in an address or hide its scheme.
QString DecodeValue(QStringView V)
{
    struct TNamed {
        QStringView Name;
        char16_t Ch;
    };
    static const TNamed Named[] = {{u"&amp;", u'&'},  {u"&lt;", u'<'},     {u"&gt;", u'>'},        {u"&quot;", u'"'},
                                   {u"&apos;", u'\''}, {u"&nbsp;", 0xA0}, {u"&Tab;", u'\t'}, {u"&NewLine;", u'\n'},
                                   {u"&colon;", u':'}};
    QString Out;
    Out.reserve(V.size());
    qsizetype i = 0;
    while (i < V.size()) {
        if (V[i] != u'&') {
            Out += V[i++];
            continue;
        }
        char32_t Code = 0;
        qsizetype End = 0;
        if (ReadNumericReference(V, i, Code, End)) {
            if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
            Out += QString::fromUcs4(&Code, 1);
            i = End;
            continue;
        }
        const QStringView Rest = V.mid(i);
        const TNamed* Found = nullptr;
        for (const TNamed& N : Named)
            if (Rest.startsWith(N.Name)) Found = &N;
        if (Found) {
            Out += QChar(Found->Ch);
            i += Found->Name.size();
            continue;
        }
        Out += V[i++];
    }
    return Out;
}

// A decoded value as a URL parser reads it: without the blanks and control
// characters around it and the tabs and line breaks inside it.
QString AsAddress(const QString& Decoded)
{
    qsizetype b = 0;
    qsizetype e = Decoded.size();
    while (b < e && Decoded[b].unicode() <= 0x20) ++b;
    while (e > b && Decoded[e - 1].unicode() <= 0x20) --e;
    QString R;
    R.reserve(e - b);
    for (qsizetype i = b; i < e; ++i)
        if (Decoded[i] != u'\t' && Decoded[i] != u'\n' && Decoded[i] != u'\r') R += Decoded[i];
    return R;
}

// Where the scheme of an address ends (its ":"): a letter, then letters,
// digits, "+", "-" or "."; -1 when it names none.
qsizetype SchemeEnd(const QString& Address)
{
    auto IsLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto IsSchemeChar = [&](QChar c) {
        return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    };
    if (Address.isEmpty() || !IsLetter(Address[0])) return -1;
    qsizetype i = 1;
    while (i < Address.size() && IsSchemeChar(Address[i])) ++i;
    return i < Address.size() && Address[i] == u':' ? i : -1;
}

// A web or file-transfer address as a browser reads it: whatever run of
// "/" and "\" follows the scheme stands for the "//" before the host
// ("https:host/x", "http:\\host\x"), and "\" before the query is "/".
// Read otherwise, the office program took such a link for a path beside
// the document, or gave it no target.
QString WithAuthoritySlashes(const QString& Scheme, QStringView Rest)
{
    qsizetype From = 0;
    while (From < Rest.size() && (Rest[From] == u'/' || Rest[From] == u'\\')) ++From;
    QString Tail = Rest.mid(From).toString();
    qsizetype End = 0;
    while (End < Tail.size() && Tail[End] != u'?' && Tail[End] != u'#') ++End;
    for (qsizetype i = 0; i < End; ++i)
        if (Tail[i] == u'\\') Tail[i] = u'/';
    return Scheme + QStringLiteral("://") + Tail;
}

// The one form of a link's address that every output writes: scheme and
// host in lower case (the host in its IDNA form), what an address can't
// hold percent-encoded as UTF-8, "/" for an empty path of an address with
// a host. Pure ASCII, so that no writer encodes it again in its own way
// (one wrote the UTF-8 bytes, one escapes, one kept the characters). A "%"
// that begins no escape is written "%25": browsers keep it as a "%", and
// the parser would otherwise take every escape of the address for text.
// Empty for what a browser can't read as an address either (no host, a
// bad port).
QString LinkUrl(const QString& Address, bool Hosted)
{
    QString Escaped;
    Escaped.reserve(Address.size());
    const auto IsHex = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
    for (qsizetype i = 0; i < Address.size(); ++i) {
        const bool Escape = i + 2 < Address.size() && IsHex(Address[i + 1]) && IsHex(Address[i + 2]);
        Escaped += Address[i] == u'%' && !Escape ? QStringLiteral("%25") : QString(Address[i]);
    }
    QUrl Url(Escaped, QUrl::TolerantMode);
    if (!Url.isValid() || (Hosted && Url.host().isEmpty())) return QString();
    if (Hosted && Url.path().isEmpty()) Url.setPath(QStringLiteral("/"));
    return Url.toString(QUrl::FullyEncoded);
}

bool IsScriptText(const QString& Decoded)
{
    return AsAddress(Decoded).startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive);
}

// An address, as a URL parser reads it, that runs something when followed.
bool IsActiveTarget(QStringView Address)
{
    for (QStringView Script : {u"javascript:", u"vbscript:"})
        if (Address.startsWith(Script, Qt::CaseInsensitive)) return true;
    if (!Address.startsWith(u"data:", Qt::CaseInsensitive)) return false;
    // A document as the data: its media type runs to ";" or ",".
    QStringView Type = Address.mid(5);
    for (qsizetype i = 0; i < Type.size(); ++i)
        if (Type[i] == u';' || Type[i] == u',') {
            Type = Type.left(i);
            break;
        }
    Type = Type.trimmed();
    for (QStringView Document : {u"text/html", u"application/xhtml+xml", u"image/svg+xml"})
        if (Type.compare(Document, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Attributes whose value is where a click or a form sends the reader.
bool IsLinkAttribute(const QString& Name)
{
    return Name == QLatin1String("href") || Name == QLatin1String("xlink:href") || Name == QLatin1String("action")
           || Name == QLatin1String("formaction");
}

// A value for a double-quoted attribute: quotes and ampersands as references.
QString Quoted(const QString& Decoded)
{
    QString V = Decoded;
    V.replace(u'&', QLatin1String("&amp;"));
    V.replace(u'"', QLatin1String("&quot;"));
    return u'"' + V + u'"';
}

bool IsReferenceAttribute(const QString& Name)
{
    return Name == QLatin1String("href") || Name == QLatin1String("src") || Name == QLatin1String("background");
}

class TInert {
public:
    explicit TInert(const std::function<bool(const QString&)>& Keep) : FKeep(Keep) {}

    // The first base address a browser would use, when references can be
    // made absolute against it.
    void FindBase(const QString& Html)
    {
        ScanHtmlTags(Html, [this](const THtmlTag& T) {
            if (T.Closing || T.Name != QLatin1String("base") || !T.HasAttr(QStringLiteral("href"))) return true;
            const QUrl Base(AsAddress(DecodeValue(T.Attr(QStringLiteral("href")))));
            const QString Scheme = Base.scheme().toLower();
            if (Base.isValid() && !Base.isRelative()
                && (Scheme == QLatin1String("http") || Scheme == QLatin1String("https") || Scheme == QLatin1String("ftp")
                    || Scheme == QLatin1String("file")))
                FBase = Base;
            return false;
        });
    }

    // Raw text inside raw text is cleaned this deep; deeper, its markup is
    // made text.
    static constexpr int kMaxDepth = 8;

    // Enclosing: the raw-text element Html is the content of; its end tag
    // follows Html and ends an element of that name left open in it too.
    QString Run(const QString& Html, int Depth = 0, const QString& Enclosing = QString())
    {
        QString Out;
        Out.reserve(Html.size());
        bool Joined = false;    // something was left out just before what comes next
        auto Put = [&](QStringView Text) {
            // A "<" left before what was taken out must not begin markup
            // with what follows it ("<" + "script>...").
            if (Joined && !Text.isEmpty() && Out.endsWith(u'<')) {
                Out.chop(1);
                Out += QLatin1String("&lt;");
            }
            if (!Text.isEmpty()) Joined = false;
            Out += Text;
        };
        auto Drop = [&] { Joined = true; };
        // What a comment, declaration or raw-text element cut off by the
        // end needs to end: what follows the document in a file of several
        // (or the rest of a style sheet read as markup) must not fall into it.
        QString Closer;
        // Text between tags: comments and declarations are kept, CDATA
        // sections left out (a browser reads them as text or as markup
        // depending on where they stand).
        auto PutText = [&](const QString& Text) {
            qsizetype From = 0;
            for (qsizetype i = NextHtmlDeclaration(Text, 0); i >= 0; i = NextHtmlDeclaration(Text, i)) {
                const qsizetype e = HtmlDeclarationEnd(Text, i);
                const QStringView D = QStringView(Text).mid(i, e - i);
                if (D.startsWith(u"<![CDATA[")) {
                    Put(QStringView(Text).mid(From, i - From));
                    Drop();
                    From = e;
                } else if (D.startsWith(u"<!--") ? D.size() < 5 || !(D.endsWith(u"-->") || D.endsWith(u"--!>"))
                                                  : !D.endsWith(u'>')) {
                    Closer = D.startsWith(u"<!--") ? QStringLiteral("-->") : QStringLiteral(">");
                }
                i = e;
            }
            Put(QStringView(Text).mid(From));
        };
        // The content of a raw-text element, cleaned as markup: inside SVG or
        // MathML a browser reads it so.
        auto PutRaw = [&](const QString& Text, const QString& Of) {
            if (Depth < kMaxDepth) Put(Run(Text, Depth + 1, Of));
            else Put(QString(Text).replace(u'<', QLatin1String("&lt;")));
        };
        qsizetype Pos = 0;     // the text from here on is not copied yet
        bool Dropping = false; // inside a script element
        bool InRaw = false;    // inside the raw text of another element
        QString RawName;       // the kept element InRaw is inside; empty when its tag went
        ScanHtmlTags(Html, [&](const THtmlTag& T) {
            if (Dropping) {
                Pos = T.End;
                if (T.Closing && T.Name == QLatin1String("script")) Dropping = false;
                return true;
            }
            const QString Text = Html.mid(Pos, T.Start - Pos);
            if (InRaw) PutRaw(Text, RawName);
            else PutText(Text);
            // An end tag cut off by the end leaves its raw text open.
            if (!T.Complete && InRaw) Closer = RawCloser(RawName, Enclosing);
            InRaw = false;
            Pos = T.End;
            if (!T.Complete || (T.Closing ? Dropped(T.Name) : Dropped(T.Name) || IsRefresh(T))) {
                Drop();
                // "<script/>" holds nothing in SVG: what follows it stays, cleaned.
                Dropping = !T.Closing && T.Complete && T.Name == QLatin1String("script") && !T.SelfClosing;
                InRaw = !T.Closing && T.Complete && IsRawTextElement(T.Name) && !Dropping;
                RawName.clear();
                return true;
            }
            if (T.Closing) Put(QStringView(Html).mid(T.Start, T.End - T.Start));
            else Put(Tag(Html, T));
            InRaw = !T.Closing && IsRawTextElement(T.Name);
            RawName = InRaw && T.Name != QLatin1String("plaintext") ? T.Name : QString();
            return true;
        });
        if (!Dropping) {
            const QString Text = Html.mid(Pos);
            if (InRaw) PutRaw(Text, RawName);
            else PutText(Text);
            // The raw text reached the end: no end tag came.
            if (InRaw) Closer = RawCloser(RawName, Enclosing);
        }
        // Inside raw text, a closing ">" must not finish an end tag of the
        // enclosing element that was none ("</style" + ">"): the raw text
        // would end sooner than the browser ended it before.
        if (Closer == QLatin1String(">") && !Enclosing.isEmpty()
            && Out.endsWith(QStringLiteral("</") + Enclosing, Qt::CaseInsensitive))
            Closer.prepend(u'-');
        Put(Closer);
        return Out;
    }

private:
    // The end tag of a raw-text element left open, unless its tag went or
    // the enclosing element's end tag ends it.
    static QString RawCloser(const QString& Name, const QString& Enclosing)
    {
        return Name.isEmpty() || Name == Enclosing ? QString() : QStringLiteral("</") + Name + u'>';
    }

    static bool Dropped(const QString& Name) { return IsActiveElement(Name) || Name == QLatin1String("base"); }

    static bool IsRefresh(const THtmlTag& T)
    {
        return T.Name == QLatin1String("meta")
               && AsAddress(DecodeValue(T.Attr(QStringLiteral("http-equiv")))).compare(QLatin1String("refresh"), Qt::CaseInsensitive) == 0;
    }

    // A reference relative to the base address, made absolute; empty when it
    // stays as written.
    QString Absolute(const QString& Written) const
    {
        if (FBase.isEmpty() || (FKeep && FKeep(Written))) return QString();
        const QString Address = AsAddress(DecodeValue(Written));
        if (Address.isEmpty() || Address.startsWith(u'#')) return QString();
        const QUrl U(Address);
        if (!U.isValid() || !U.scheme().isEmpty()) return QString();
        return FBase.resolved(U).toString(QUrl::FullyEncoded);
    }

    // The tag as written, or written again without what runs and with its
    // references absolute.
    QString Tag(const QString& Html, const THtmlTag& T) const
    {
        QString Attributes;
        bool Changed = false;
        for (qsizetype k = 0; k < T.Attributes.size(); ++k) {
            const auto& [Name, Value] = T.Attributes[k];
            const bool HasValue = T.ValueRanges[k].first >= 0;
            if (IsEventAttribute(Name) || (HasValue && IsScriptAddress(Value))
                || (HasValue && IsLinkAttribute(Name) && IsActiveLinkTarget(Value))
                || (Name == QLatin1String("values") && IsScriptList(Value))) {
                Changed = true;
                continue;
            }
            // Every attribute gets a value: after a bare name, a next name
            // that begins with "=" would be read as its value.
            Attributes += u' ' + Name + u'=';
            if (!HasValue) {
                Attributes += QLatin1String("\"\"");
                continue;
            }
            if (const QString A = IsReferenceAttribute(Name) ? Absolute(Value) : QString(); !A.isEmpty()) {
                Changed = true;
                Attributes += Quoted(A);
            } else {
                Attributes += u'"' + QString(Value).replace(u'"', QLatin1String("&quot;")) + u'"';
            }
        }
        if (!Changed) return Html.mid(T.Start, T.End - T.Start);
        return u'<' + T.Name + Attributes + (T.SelfClosing ? QStringLiteral(" />") : QStringLiteral(">"));
    }

    // SVG animation values: a list of values, any of which may be an address.
    static bool IsScriptList(const QString& Value)
    {
        const QString Decoded = DecodeValue(Value);
        for (const QString& Part : Decoded.split(u';'))
            if (IsScriptText(Part)) return true;
        return false;
    }

    const std::function<bool(const QString&)>& FKeep;
    QUrl FBase;
};

} // namespace

bool IsActiveElement(QStringView Name)
{
    static const QStringView Names[] = {u"script", u"iframe", u"frame", u"frameset", u"object", u"embed", u"applet"};
    for (QStringView N : Names)
        if (Name == N) return true;
    return false;
}

bool IsEventAttribute(QStringView Name)
{
    return Name.size() > 2 && Name.startsWith(u"on");
}

bool IsScriptAddress(QStringView Value)
{
    return IsScriptText(DecodeValue(Value));
}

bool IsActiveLinkTarget(QStringView Value)
{
    const QString Address = AsAddress(DecodeValue(Value));
    if (IsActiveTarget(Address)) return true;
    // Some readers of a link (PDF viewers) decode escapes in the scheme too.
    if (!Address.contains(u'%')) return false;
    return IsActiveTarget(AsAddress(QUrl::fromPercentEncoding(Address.toUtf8())));
}

bool IsFileLinkTarget(QStringView Value)
{
    const auto IsFile = [](const QString& Address) { return Address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive); };
    const QString Address = AsAddress(DecodeValue(Value));
    if (IsFile(Address)) return true;
    return Address.contains(u'%') && IsFile(AsAddress(QUrl::fromPercentEncoding(Address.toUtf8())));
}

bool IsRelativeLinkTarget(QStringView Value)
{
    const QString Address = AsAddress(DecodeValue(Value));
    if (Address.startsWith(u'#')) return false;
    const qsizetype Colon = SchemeEnd(Address);
    if (Colon < 0) return true;
    if (QStringView(Address).left(Colon).compare(u"file", Qt::CaseInsensitive) != 0) return false;
    return Colon + 1 >= Address.size() || (Address[Colon + 1] != u'/' && Address[Colon + 1] != u'\\');
}

QString SafeLinkAddress(QStringView Value)
{
    return SafeLinkUrl(DecodeValue(Value));
}

QString SafeLinkUrl(QStringView Target)
{
    QString Address = AsAddress(Target.toString());
    if (Address.startsWith(QLatin1String("www."), Qt::CaseInsensitive) && Address.size() > 4)
        Address.prepend(QStringLiteral("http://"));
    const qsizetype Colon = SchemeEnd(Address);
    if (Colon < 0) return QString();
    const QString Scheme = Address.left(Colon).toLower();
    if (Scheme == QLatin1String("mailto")) return LinkUrl(Address, false);
    for (QStringView Safe : {u"http", u"https", u"ftp"})
        if (Scheme == Safe) return LinkUrl(WithAuthoritySlashes(Scheme, QStringView(Address).mid(Colon + 1)), true);
    return QString();
}

bool IsInDocumentLink(QStringView Value)
{
    return AsAddress(DecodeValue(Value)).startsWith(u'#');
}

QString RemoveUnsafeLinkTargets(const QString& Html, const std::function<bool(const QString& Target)>& Keep)
{
    QString Out;
    qsizetype Pos = 0;
    ScanHtmlTags(Html, [&](const THtmlTag& T) {
        if (T.Closing) return true;
        const bool Follows = T.Name == QLatin1String("a") || T.Name == QLatin1String("area");
        // What becomes of attribute k: kept as written, left out, or written
        // with the address to follow.
        enum TFate { Kept, Dropped, Rewritten };
        const auto Fate = [&](qsizetype k, QString* Address = nullptr) {
            const auto& [Name, Value] = T.Attributes[k];
            if (T.ValueRanges[k].first < 0 || !IsLinkAttribute(Name) || (Keep && Keep(Value))) return Kept;
            const bool Link = Name == QLatin1String("action") || Name == QLatin1String("formaction")
                              || (Follows && (Name == QLatin1String("href") || Name == QLatin1String("xlink:href")));
            if (!Link) return IsFileLinkTarget(Value) ? Dropped : Kept;
            if (IsInDocumentLink(Value)) return Kept;
            const QString Safe = SafeLinkAddress(Value);
            if (Safe.isEmpty()) return Dropped;
            // Written as every output writes it ("www.example.com" would
            // be read as a file beside the document).
            if (Safe == DecodeValue(Value)) return Kept;
            if (Address) *Address = Safe;
            return Rewritten;
        };
        bool Changed = false;
        for (qsizetype k = 0; k < T.Attributes.size() && !Changed; ++k) Changed = Fate(k) != Kept;
        if (!Changed) return true;
        // Written again, every attribute with a quoted value (a bare name
        // followed by a name that begins with "=" would take it as its value).
        QString Tag = u'<' + T.Name;
        for (qsizetype k = 0; k < T.Attributes.size(); ++k) {
            QString Address;
            const TFate F = Fate(k, &Address);
            if (F == Dropped) continue;
            Tag += u' ' + T.Attributes[k].first + u'=';
            if (F == Rewritten) Tag += Quoted(Address);
            else Tag += u'"' + QString(T.Attributes[k].second).replace(u'"', QLatin1String("&quot;")) + u'"';
        }
        if (T.Complete) Tag += T.SelfClosing ? QStringLiteral(" />") : QStringLiteral(">");
        Out += QStringView(Html).mid(Pos, T.Start - Pos);
        Out += Tag;
        Pos = T.End;
        return true;
    });
    if (Pos == 0) return Html;
    Out += QStringView(Html).mid(Pos);
    return Out;
}

QString InertHtml(const QString& Html, const std::function<bool(const QString& Reference)>& Keep)
{
    TInert Inert(Keep);
    Inert.FindBase(Html);
    return Inert.Run(Html);
}

QString ShowFallbackContent(const QString& Html)
{
    QString Text = Html;
    // The content of one is read as raw text until its tags go: a noscript
    // inside a noscript shows on the next pass.
    for (int Pass = 0; Pass < 8; ++Pass) {
        QString Out;
        qsizetype Pos = 0;
        ScanHtmlTags(Text, [&](const THtmlTag& T) {
            if (T.Name != QLatin1String("noscript") && T.Name != QLatin1String("noembed")) return true;
            Out += QStringView(Text).mid(Pos, T.Start - Pos);
            Pos = T.End;
            // A "<" before the tag must not begin a tag with what follows it.
            if (Out.endsWith(u'<')) {
                Out.chop(1);
                Out += QLatin1String("&lt;");
            }
            return true;
        });
        if (Pos == 0) return Text;
        Out += QStringView(Text).mid(Pos);
        Text = Out;
    }
    return Text;
}
