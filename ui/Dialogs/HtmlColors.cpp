/*
 * Rewrites the colour attributes in a piece of HTML: one pattern finds color=clName, a fixed table
 * turns the name into one that HTML knows, and the text between the matches is copied unchanged.
 */
#include "ui/Dialogs/HtmlColors.h"

#include <QHash>
#include <QRegularExpression>

QString MapColorNames(const QString& Html)
{
    // Keys are lower case without the "cl" prefix, the form in which the lookup below asks for
    // them, so an entry in mixed case would never match.
    static const QHash<QString, QString> Names = {
        {QStringLiteral("black"), QStringLiteral("black")},     {QStringLiteral("maroon"), QStringLiteral("maroon")},
        {QStringLiteral("green"), QStringLiteral("green")},     {QStringLiteral("olive"), QStringLiteral("olive")},
        {QStringLiteral("navy"), QStringLiteral("navy")},       {QStringLiteral("purple"), QStringLiteral("purple")},
        {QStringLiteral("teal"), QStringLiteral("teal")},       {QStringLiteral("gray"), QStringLiteral("gray")},
        {QStringLiteral("grey"), QStringLiteral("gray")},       {QStringLiteral("silver"), QStringLiteral("silver")},
        {QStringLiteral("red"), QStringLiteral("red")},         {QStringLiteral("lime"), QStringLiteral("lime")},
        {QStringLiteral("yellow"), QStringLiteral("yellow")},   {QStringLiteral("blue"), QStringLiteral("blue")},
        {QStringLiteral("fuchsia"), QStringLiteral("fuchsia")}, {QStringLiteral("aqua"), QStringLiteral("aqua")},
        {QStringLiteral("white"), QStringLiteral("white")},     {QStringLiteral("ltgray"), QStringLiteral("silver")},
        {QStringLiteral("dkgray"), QStringLiteral("gray")},     {QStringLiteral("moneygreen"), QStringLiteral("#c0dcc0")},
        {QStringLiteral("skyblue"), QStringLiteral("#a6caf0")}, {QStringLiteral("cream"), QStringLiteral("#fffbf0")},
        {QStringLiteral("medgray"), QStringLiteral("#a4a0a0")},
    };
    // The back reference demands the same quote at the end as at the start, or none when there was
    // none; the word boundary leaves bgcolor=clRed alone.
    static const QRegularExpression Attr(QStringLiteral("\\bcolor\\s*=\\s*([\"']?)cl([A-Za-z]+)\\1"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString Out;
    qsizetype Pos = 0;
    for (auto It = Attr.globalMatch(Html); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        Out += Html.mid(Pos, M.capturedStart() - Pos);
        const QString Name = Names.value(M.captured(2).toLower());
        // color='clNavy' becomes color="navy"; for an unknown name such as clFoo nothing is
        // written, and the tag keeps the rest of its text.
        if (!Name.isEmpty()) Out += QStringLiteral("color=\"") + Name + QLatin1Char('"');
        Pos = M.capturedEnd();
    }
    return Out + Html.mid(Pos);
}
