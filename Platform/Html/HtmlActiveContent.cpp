#include "Platform/Html/HtmlActiveContent.h"

#include "Platform/Html/HtmlTags.h"

#include <QUrl>

namespace {

int DigitValue(QChar c, bool Hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (Hex && u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (Hex && u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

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
        if (i + 1 < V.size() && V[i + 1] == u'#') {
            qsizetype p = i + 2;
            const bool Hex = p < V.size() && (V[p] == u'x' || V[p] == u'X');
            if (Hex) ++p;
            const qsizetype Digits = p;
            char32_t Code = 0;
            for (int d; p < V.size() && (d = DigitValue(V[p], Hex)) >= 0; ++p)
                Code = Code > 0x10FFFF ? Code : Code * (Hex ? 16 : 10) + char32_t(d);
            if (p > Digits) {
                if (p < V.size() && V[p] == u';') ++p;
                if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
                Out += QString::fromUcs4(&Code, 1);
                i = p;
                continue;
            }
        } else {
            const QStringView Rest = V.mid(i);
            const TNamed* Found = nullptr;
            for (const TNamed& N : Named)
                if (Rest.startsWith(N.Name)) Found = &N;
            if (Found) {
                Out += QChar(Found->Ch);
                i += Found->Name.size();
                continue;
            }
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

bool IsScriptText(const QString& Decoded)
{
    return AsAddress(Decoded).startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive);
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
    TInert(const std::function<bool(const QString&)>& Keep) : FKeep(Keep) {}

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

    QString Run(const QString& Html)
    {
        QString Out;
        Out.reserve(Html.size());
        qsizetype Pos = 0;      // the text from here on is not copied yet
        bool Dropping = false;  // inside a script element
        bool InStyle = false;   // inside a style element (the scanner's raw text)
        ScanHtmlTags(Html, [&](const THtmlTag& T) {
            if (Dropping) {
                Pos = T.End;
                if (T.Closing && T.Name == QLatin1String("script")) Dropping = false;
                return true;
            }
            const QString Text = Html.mid(Pos, T.Start - Pos);
            Out += InStyle ? TInert(*this).Run(Text) : Text;
            InStyle = false;
            Pos = T.End;
            if (!T.Complete) return true;
            if (T.Closing) {
                if (!Dropped(T.Name)) Out += QStringView(Html).mid(T.Start, T.End - T.Start);
                return true;
            }
            if (T.Name == QLatin1String("script")) {
                // "<script/>" holds nothing in SVG; what follows it stays and is cleaned.
                Dropping = !T.SelfClosing;
                return true;
            }
            if (Dropped(T.Name) || IsRefresh(T)) return true;
            Out += Tag(Html, T);
            InStyle = T.Name == QLatin1String("style") && !T.SelfClosing;
            return true;
        });
        if (!Dropping) {
            const QString Text = Html.mid(Pos);
            Out += InStyle ? TInert(*this).Run(Text) : Text;
        }
        return Out;
    }

private:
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
                || (Name == QLatin1String("values") && IsScriptList(Value))) {
                Changed = true;
                continue;
            }
            Attributes += u' ' + Name;
            if (!HasValue) continue;
            Attributes += u'=';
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

QString InertHtml(const QString& Html, const std::function<bool(const QString& Reference)>& Keep)
{
    TInert Inert(Keep);
    Inert.FindBase(Html);
    return Inert.Run(Html);
}
