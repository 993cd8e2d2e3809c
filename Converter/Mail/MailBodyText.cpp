#include "Converter/Mail/MailBodyText.h"

#include "Platform/Html/HtmlParser.h"

#include <QRegularExpression>

namespace {

// The text is made in UTF-8, as the parser hands it over; only the whole
// is converted once at the end. Blanks, tabs and line breaks are ASCII in
// UTF-8, so everything below works on bytes.

bool IsSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLow(char c)
{
    return uchar(c) <= 32;
}

// Only blanks and control characters, or no-break spaces (C2 A0).
bool IsBlank(QByteArrayView S)
{
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (IsLow(S[i])) continue;
        if (uchar(S[i]) == 0xC2 && i + 1 < S.size() && uchar(S[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Runs of blanks, tabs and line breaks made one blank, into R.
void CollapseSpaces(QByteArrayView S, QByteArray& R)
{
    R.resize(S.size());
    char* Out = R.data();
    bool Space = false;
    for (const char c : S) {
        if (IsSpaceByte(c)) {
            if (!Space) *Out++ = ' ';
            Space = true;
        } else {
            *Out++ = c;
            Space = false;
        }
    }
    R.truncate(Out - R.constData());
}

QByteArrayView TrimLow(QByteArrayView S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && IsLow(S[b])) ++b;
    while (e > b && IsLow(S[e - 1])) --e;
    return S.sliced(b, e - b);
}

// What goes before the next piece of text.
enum TGap { gNone, gJoin, gSpace, gLine, gParagraph };

class TTextWriter : public THtmlParserEvents {
public:
    QByteArray Out;

    void StartTag(QByteArrayView Name) override { Tag(Name, true); }
    void EndTag(QByteArrayView Name) override { Tag(Name, false); }

    void Text(QByteArrayView Piece) override
    {
        if (FTitle > 0 || FTemplate > 0) return;
        const bool Pre = FPre > 0;
        QByteArrayView T = Piece;
        if (!Pre) {
            CollapseSpaces(Piece, FCollapsed);
            T = FCollapsed;
        }
        if (T.isEmpty()) return;
        if (IsBlank(T)) {
            if (FGap == gJoin) Out += T;
            return;
        }
        switch (FGap) {
        case gNone: FTags = true; break;
        case gJoin:
            if (!Pre && IsLow(T[0])) Out += ' ';
            break;
        case gSpace: Out += ' '; break;
        case gLine: Out += "\r\n"; break;
        case gParagraph: Out += "\r\n\r\n"; break;
        }
        if (Pre) {
            Out += T;
            FGap = gJoin;
        } else {
            Out += TrimLow(T);
            FGap = IsLow(T.back()) ? gSpace : gJoin;
        }
    }

private:
    void Tag(QByteArrayView Name, bool Start)
    {
        // What a template element holds is not shown: neither its text nor
        // the breaks of its tags.
        if (Name == "template") {
            FTemplate = std::max(0, FTemplate + (Start ? 1 : -1));
            return;
        }
        if (FTemplate > 0) return;
        // Where the text is preformatted, and the document title, which is
        // no text of the page.
        if (Name == "pre") FPre = std::max(0, FPre + (Start ? 1 : -1));
        if (Name == "title") FTitle = std::max(0, FTitle + (Start ? 1 : -1));
        // Tags count once the first words are out.
        if (!FTags) return;
        const bool Text = FGap == gJoin || FGap == gSpace;
        if (Name == "br") {
            if (Start && Text) FGap = gLine;
            return;
        }
        if (IsBlock(Name)) {
            if (FGap != gNone) FGap = gParagraph;
            return;
        }
        // Table cells and list items are kept apart, even when the document
        // puts nothing between them.
        if (!Start) return;
        if ((Name == "td" || Name == "th") && FGap == gJoin) FGap = gSpace;
        else if (Name == "li" && Text) FGap = gLine;
    }

    static bool IsBlock(QByteArrayView Name)
    {
        switch (Name.size()) {
        case 1: return Name[0] == 'p';
        case 2:
            return Name == "tr" || Name == "hr" || Name == "h1" || Name == "h2" || Name == "h3" || Name == "h4"
                   || Name == "h5" || Name == "h6";
        case 3: return Name == "div" || Name == "pre";
        default: return false;
        }
    }

    TGap FGap = gNone;
    bool FTags = false;
    int FPre = 0;
    int FTitle = 0;
    int FTemplate = 0;
    QByteArray FCollapsed;
};

} // namespace

QString HTMLBodyToText(const QString& Html)
{
    TTextWriter W;
    W.Out.reserve(Html.size());
    ParseHtml(Html, W);
    return QString::fromUtf8(W.Out);
}


bool IsHtmlMarkup(const QString& Text)
{
    qsizetype i = 0;
    while (i < Text.size() && Text[i].isSpace()) ++i;
    if (i >= Text.size() || Text[i] != QLatin1Char('<')) return false;
    // A tag HTML documents and fragments start with, or hold early on.
    static const QRegularExpression Tag(
        QStringLiteral("<(!doctype|!--|/?(html|head|body|meta|style|div|p|br|span|font|table|b|i|a|img|ul|ol|"
                       "h[1-6]|center|blockquote|pre)[\\s/>])"),
        QRegularExpression::CaseInsensitiveOption);
    return Tag.match(QStringView(Text).mid(i, 4096)).hasMatch();
}

QString MailTextBody(IMailMessage& Msg)
{
    const QString Text = Msg.Body(mbtText);
    if (!Text.isEmpty() && !IsHtmlMarkup(Text)) return Text;
    const QString Html = Msg.Body(mbtHTML);
    if (!Html.isEmpty()) return HTMLBodyToText(Html);
    return Text.isEmpty() ? Text : HTMLBodyToText(Text);
}
