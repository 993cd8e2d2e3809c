/*
 * Turns font style sets into short letter strings and back, and publishes and copies the font's
 * properties. Saving and loading find properties through the table, so one that is not listed
 * there is not stored, while Assign copies the fields directly and has to be extended by hand.
 */
#include "Converter/Core/cmFont.h"

QString FontStyleToStr(TFontStyles Style)
{
    QString S;
    if (Style.Contains(fsBold)) S += QLatin1Char('B');
    if (Style.Contains(fsItalic)) S += QLatin1Char('I');
    if (Style.Contains(fsUnderline)) S += QLatin1Char('U');
    if (Style.Contains(fsStrikeOut)) S += QLatin1Char('S');
    return S;
}

// Order, repeats and other characters do not matter: "bib" gives bold and italic, and a text with
// none of the four letters gives the empty set.
TFontStyles StrToFontStyle(const QString& Text)
{
    TFontStyles R;
    const QString U = Text.toUpper();
    if (U.contains(QLatin1Char('B'))) R.Include(fsBold);
    if (U.contains(QLatin1Char('I'))) R.Include(fsItalic);
    if (U.contains(QLatin1Char('U'))) R.Include(fsUnderline);
    if (U.contains(QLatin1Char('S'))) R.Include(fsStrikeOut);
    return R;
}

const TPropTable& TFont::ClassPropTable()
{
    static const TPropTable T = TPropTableBuilder<TFont>(QStringLiteral("TFont"), &TPersistent::ClassPropTable())
        .Field(QStringLiteral("Color"), &TFont::Color).Default(QStringLiteral("0"))
        .Field(QStringLiteral("Name"), &TFont::Name).Default(QStringLiteral("Tahoma"))
        .Field(QStringLiteral("Size"), &TFont::Size).Default(QStringLiteral("8"))
        .Field(QStringLiteral("Style"), &TFont::Style).Default(QString())
        .Build();
    return T;
}

void TFont::Assign(const TPersistent& Source)
{
    if (auto* F = dynamic_cast<const TFont*>(&Source)) {
        Name = F->Name;
        Size = F->Size;
        Color = F->Color;
        Style = F->Style;
        return;
    }
    TPersistent::Assign(Source);
}
