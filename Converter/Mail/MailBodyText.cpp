#include "Converter/Mail/MailBodyText.h"

#include "Platform/Html/HtmlParser.h"

#include <QRegularExpression>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

bool IsBlank(const QString& S)
{
    for (QChar c : S)
        if (c.unicode() > 32 && c.unicode() != 160) return false;
    return true;
}

// Runs of blanks, tabs and line breaks made one blank.
QString CollapseSpaces(const QString& S)
{
    QString R;
    R.reserve(S.size());
    bool Space = false;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f') {
            if (!Space) R += QLatin1Char(' ');
            Space = true;
        } else {
            R += c;
            Space = false;
        }
    }
    return R;
}

QString TrimLow(const QString& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32) ++b;
    while (e > b && S[e - 1].unicode() <= 32) --e;
    return S.mid(b, e - b);
}

// What goes before the next piece of text.
enum TGap { gNone, gJoin, gSpace, gLine, gParagraph };

class TTextWriter : public THtmlParserEvents {
public:
    QString Out;

    void StartTag(const QString& Name) override { Tag(Name, true); }
    void EndTag(const QString& Name) override { Tag(Name, false); }

    void Text(const QString& Piece) override
    {
        if (FTitle > 0) return;
        const bool Pre = FPre > 0;
        const QString T = Pre ? Piece : CollapseSpaces(Piece);
        if (T.isEmpty()) return;
        if (IsBlank(T)) {
            if (FGap == gJoin) Out += T;
            return;
        }
        switch (FGap) {
        case gNone: FTags = true; break;
        case gJoin:
            if (!Pre && T[0].unicode() < 33) Out += QLatin1Char(' ');
            break;
        case gSpace: Out += QLatin1Char(' '); break;
        case gLine: Out += kCRLF; break;
        case gParagraph: Out += kCRLF + kCRLF; break;
        }
        if (Pre) {
            Out += T;
            FGap = gJoin;
        } else {
            Out += TrimLow(T);
            FGap = T.back().unicode() < 33 ? gSpace : gJoin;
        }
    }

private:
    void Tag(const QString& Name, bool Start)
    {
        // Where the text is preformatted, and the document title, which is
        // no text of the page.
        if (Name == QLatin1String("pre")) FPre = std::max(0, FPre + (Start ? 1 : -1));
        if (Name == QLatin1String("title")) FTitle = std::max(0, FTitle + (Start ? 1 : -1));
        // Tags count once the first words are out.
        if (!FTags) return;
        const bool Text = FGap == gJoin || FGap == gSpace;
        if (Name == QLatin1String("br")) {
            if (Start && Text) FGap = gLine;
            return;
        }
        static const QStringList Blocks = {QStringLiteral("div"), QStringLiteral("h1"), QStringLiteral("h2"),
                                           QStringLiteral("h3"),  QStringLiteral("h4"), QStringLiteral("h5"),
                                           QStringLiteral("h6"),  QStringLiteral("hr"), QStringLiteral("p"),
                                           QStringLiteral("pre"), QStringLiteral("tr")};
        if (Blocks.contains(Name)) {
            if (FGap != gNone) FGap = gParagraph;
            return;
        }
        // Table cells and list items are kept apart, even when the document
        // puts nothing between them.
        if (!Start) return;
        if ((Name == QLatin1String("td") || Name == QLatin1String("th")) && FGap == gJoin) FGap = gSpace;
        else if (Name == QLatin1String("li") && Text) FGap = gLine;
    }

    TGap FGap = gNone;
    bool FTags = false;
    int FPre = 0;
    int FTitle = 0;
};

} // namespace

QString HTMLBodyToText(const QString& Html)
{
    TTextWriter W;
    ParseHtml(Html, W);
    return W.Out;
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
