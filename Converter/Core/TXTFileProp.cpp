/*
 * Describes the plain-text options and their font as property tables, so that both can be read and
 * written by name. TTXTFileProperties lists its own values and, under "Font", the nested
 * TTextFont, which has a table of its own.
 */
#include "Converter/Core/TXTFileProp.h"

const TPropTable& TTextFont::ClassPropTable()
{
    using C = TTextFont;
    // Writes go through the setters, so setting Name, Size, CharSpacing or StyleStr by name turns
    // Enabled on as well.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TTextFont"), &TPersistent::ClassPropTable())
        .Prop(QStringLiteral("Name"), &C::Name, &C::SetName).Default(QStringLiteral("Courier New"))
        .Prop(QStringLiteral("Size"), &C::Size, &C::SetSize).Default(QStringLiteral("10"))
        .Prop(QStringLiteral("CharSpacing"), &C::CharSpacing, &C::SetCharSpacing).Default(QStringLiteral("0"))
        .Prop(QStringLiteral("Enabled"), &C::Enabled, &C::SetEnabled).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("StyleStr"), &C::StyleStr, &C::SetStyleStr).Default(QString())
        .Build();
    return T;
}

const TPropTable& TTXTFileProperties::ClassPropTable()
{
    using C = TTXTFileProperties;
    // The default texts match the field initializers in the header; keep them in step.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TTXTFileProperties"),
                                                     &TCustomFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("CodePage"), &C::CodePage, &C::SetCodePage).Default(QStringLiteral("tcpUTF8"))
        .Prop(QStringLiteral("Justify"), &C::Justify, &C::SetJustify).Default(QStringLiteral("True"))
        .Prop(QStringLiteral("WordWrap"), &C::WordWrap, &C::SetWordWrap).Default(QStringLiteral("True"))
        .Object(QStringLiteral("Font"), &C::Font)
        .Build();
    return T;
}
