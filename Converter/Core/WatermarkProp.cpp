/*
 * Keeps the settings of a watermark, converts them to and from text, and paints the mark on a
 * canvas. Colours travel as names or hex text and become TColor values with red in the low byte.
 * Font and margins can be set one by one or through the bracketed forms FontCmd and MarginsCmd,
 * which read and write the same fields. PaintTo brings it all together: it asks Visible, takes the
 * margins off the bounds, and draws either the picture or the caption, which Caption fills in
 * afresh for the file on each call.
 */
#include "Converter/Core/WatermarkProp.h"

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/cmProp.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

struct TNamedColor {
    // Must be lower case, since ColorFromText lowers its input before comparing.
    const char* Name;
    quint32 RGB; // 0xRRGGBB
};

// The 140 colour names of HTML in alphabetical order.
const TNamedColor NamedColors[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkkhaki", 0xBDB76B}, {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700}, {"goldenrod", 0xDAA520},
    {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F}, {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C}, {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080},
    {"oldlace", 0xFDF5E6}, {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500},
    {"orangered", 0xFF4500}, {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
    {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};
// Breaks the build when an entry is dropped from the list or added to it by mistake.
static_assert(sizeof(NamedColors) / sizeof(NamedColors[0]) == 140);

// Swaps the outer bytes, as TColor holds blue high and red low: orange, 0xFFA500, becomes
// 0x00A5FF. Green stays where it is.
TColor FromRGB(quint32 RGB)
{
    return ((RGB >> 16) & 0xFF) | (RGB & 0xFF00) | ((RGB & 0xFF) << 16);
}

// "[a,b,c]" or "a,b,c": the items between the brackets, split at commas.
QStringList BracketItems(const QString& Value)
{
    // Empty items are kept, so positions hold: "[5,,7]" gives "5", "" and "7". After an opening
    // bracket the last character is dropped without a look at it, so the text must end with its
    // closing bracket.
    QString S = Value;
    if (S.startsWith(QLatin1Char('['))) S = S.mid(1, S.size() - 2);
    return S.split(QLatin1Char(','));
}

} // namespace

// Tries hex first, then the colour names. "#FFA500" and "FFA500" both give 255 + 165 * 256 + 0 =
// 0x00A5FF. Characters after the sixth digit are ignored.
TColor ColorFromText(const QString& Text)
{
    const QString S = Text.startsWith(QLatin1Char('#')) ? Text.mid(1) : Text;
    if (S.size() >= 6) {
        bool Ok1, Ok2, Ok3;
        const uint R = S.mid(0, 2).toUInt(&Ok1, 16), G = S.mid(2, 2).toUInt(&Ok2, 16), B = S.mid(4, 2).toUInt(&Ok3, 16);
        // toUInt accepts a leading "+" or blank; a pair must be two hex digits.
        auto Hex = [](QChar C) { return C.isDigit() || (C.toLower() >= QLatin1Char('a') && C.toLower() <= QLatin1Char('f')); };
        if (Ok1 && Ok2 && Ok3 && std::all_of(S.begin(), S.begin() + 6, Hex)) return R + G * 256 + B * 65536;
    }
    // The names are compared with the whole text, so a "#" before a name prevents a match.
    const QByteArray Name = Text.toLower().toLatin1();
    for (const TNamedColor& C : NamedColors)
        if (Name == C.Name) return FromRGB(C.RGB);
    // Unknown text gives black, which a caller can't tell from a real "black".
    return 0;
}

// The reverse of ColorFromText for values up to 0xFFFFFF: a name where the table has one,
// otherwise "#RRGGBB". 0x030201 has red 1, green 2 and blue 3 and gives "#010203".
QString ColorToText(TColor Color)
{
    // The first match wins, so of two names for one colour the earlier is written: "aqua" rather
    // than "cyan", "fuchsia" rather than "magenta".
    for (const TNamedColor& C : NamedColors)
        if (FromRGB(C.RGB) == Color) return QString::fromLatin1(C.Name);
    // Values with anything in the high byte have no RGB form here and are written as black.
    if (Color > 0xFFFFFF) return QStringLiteral("#000000");
    return QStringLiteral("#%1%2%3")
        .arg(Color & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((Color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((Color >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

const TPropTable& TWatermarkProperties::ClassPropTable()
{
    using C = TWatermarkProperties;
    // Each call makes an accessor bound to one margin, so four properties share MarginStr and
    // SetMarginStr. The inner lambda takes M by value because it outlives the call that made it.
    auto MarginGet = [](TWatermarkMargin M) { return [M](const C& O) { return O.MarginStr(M); }; };
    auto MarginSet = [](TWatermarkMargin M) { return [M](C& O, const QString& V) { O.SetMarginStr(M, V); }; };
    // The "Visible" entry reads the flag through VisibleFlag and not the computed Visible(), which
    // also depends on the text and the picture file. FontCmd and MarginsCmd only repeat, in one
    // text each, values that other entries already carry.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TWatermarkProperties"),
                                                     &TCustomFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("Text"), &C::Text, &C::SetText).Default(QString())
        .Prop(QStringLiteral("Range"), &C::Range, &C::SetRange).Default(QString())
        .Prop(QStringLiteral("Rotate"), &C::Rotate, &C::SetRotate).Default(QStringLiteral("0"))
        .Prop(QStringLiteral("ImageFile"), &C::ImageFile, &C::SetImageFile).Default(QString())
        .Prop(QStringLiteral("Transparency"), &C::Transparency, &C::SetTransparency).Default(QStringLiteral("0"))
        .Object(QStringLiteral("Font"), [](const C& O) { return &O.Font(); })
        .Prop(QStringLiteral("HorizPos"), &C::HorizPos, &C::SetHorizPos).Default(QStringLiteral("whpLeft"))
        .Prop(QStringLiteral("VertPos"), &C::VertPos, &C::SetVertPos).Default(QStringLiteral("wvpTop"))
        .Prop(QStringLiteral("Visible"), &C::VisibleFlag, &C::SetVisible).Default(QStringLiteral("True"))
        .Prop(QStringLiteral("TopMarginStr"), MarginGet(wmTop), MarginSet(wmTop)).Default(QStringLiteral("10"))
        .Prop(QStringLiteral("BottomMarginStr"), MarginGet(wmBottom), MarginSet(wmBottom)).Default(QStringLiteral("10"))
        .Prop(QStringLiteral("LeftMarginStr"), MarginGet(wmLeft), MarginSet(wmLeft)).Default(QStringLiteral("10"))
        .Prop(QStringLiteral("RightMarginStr"), MarginGet(wmRight), MarginSet(wmRight)).Default(QStringLiteral("10"))
        .Prop(QStringLiteral("FontCmd"), &C::FontCmd, &C::SetFontCmd).CmdIgnore()
        .Prop(QStringLiteral("MarginsCmd"), &C::MarginsCmd, &C::SetMarginsCmd).CmdIgnore()
        .Build();
    return T;
}

TWatermarkProperties::TWatermarkProperties(TCustomProperties* AOwner)
    : TCustomFormatProperties(AOwner), FFont(std::make_unique<TFont>())
{
}

// The page name plays no part: the answer depends only on whether one of these output formats is
// wanted.
bool TWatermarkProperties::ShowWizardPage(const QString& Page, TCustomProperties* Properties)
{
    if (!Properties) return false;
    for (const char* T : {"PDF", "TIFF", "TIF", "JPG", "JPEG"})
        if (Properties->IsConvertTo(QString::fromLatin1(T))) return true;
    return false;
}

// The flag alone isn't enough: there must be a mark to draw. The picture file is looked up on disk
// at each call, so the answer can change while the settings stay the same.
bool TWatermarkProperties::Visible() const
{
    return FVisible && (IsWatermarked() || (!FImageFile.isEmpty() && QFileInfo(FImageFile).isFile()));
}

void TWatermarkProperties::SetMarginStr(TWatermarkMargin Index, const QString& Value)
{
    bool Ok = false;
    const int V = Value.trimmed().toInt(&Ok);
    // Text that is not a whole number leaves the margin as it was. Negative values are taken and
    // widen the area instead of narrowing it.
    if (Ok) FMargins[Index] = V;
}

QString TWatermarkProperties::Caption(const QString& FileName, const TFormatSettings& Settings) const
{
    TTemplate T(FText, TTemplateOptions(toFileName), QStringLiteral("[]:"));
    // The loop works on references, so the values land in the template itself and T.Value() must
    // come after it. A macro with any other name is emptied and so vanishes from the caption.
    for (TMacro& M : T) {
        if (M.IsName(QStringLiteral("file name"))) M.Value = ExtractNameEx(FileName);
        else if (M.IsName(QStringLiteral("file caption"))) M.Value = ExtractFileBaseName(FileName, false);
        else if (M.IsName(QStringLiteral("date")) || M.IsName(QStringLiteral("current date")))
            M.Value = M.GetDate(DateTimeUtil::Now(), Settings);
        else M.Value.clear();
    }
    return T.Value();
}

QString TWatermarkProperties::FontCmd() const
{
    return QStringLiteral("[%1,%2,%3]").arg(FFont->Name).arg(FFont->Size).arg(ColorToText(FFont->Color));
}

// Items are taken by position, and missing ones leave their setting alone: "[Arial]" changes only
// the name. An unreadable size is skipped, but an unreadable colour becomes black through
// ColorFromText.
void TWatermarkProperties::SetFontCmd(const QString& Value)
{
    const QStringList Items = BracketItems(Value);
    if (Items.size() > 0) FFont->Name = Items[0].trimmed();
    if (Items.size() > 1) {
        bool Ok = false;
        const int V = Items[1].trimmed().toInt(&Ok);
        if (Ok) FFont->Size = V;
    }
    if (Items.size() > 2) FFont->Color = ColorFromText(Items[2].trimmed());
}

// Left, top, right, bottom: SetMarginsCmd reads the same order, which differs from that of the
// property table.
QString TWatermarkProperties::MarginsCmd() const
{
    return QStringLiteral("[%1,%2,%3,%4]").arg(FMargins[wmLeft]).arg(FMargins[wmTop]).arg(FMargins[wmRight]).arg(FMargins[wmBottom]);
}

void TWatermarkProperties::SetMarginsCmd(const QString& Value)
{
    const QStringList Items = BracketItems(Value);
    const TWatermarkMargin Order[] = {wmLeft, wmTop, wmRight, wmBottom};
    // Fewer than four items set only the first margins and extra ones are ignored. An empty item
    // keeps its margin, as SetMarginStr rejects it.
    for (int i = 0; i < 4 && i < Items.size(); ++i) SetMarginStr(Order[i], Items[i]);
}

void TWatermarkProperties::PaintTo(IPaintCanvas& Canvas, const TRect& Bounds, const QString& FileName) const
{
    if (!Visible()) return;
    // R is the area inside the margins; the text is placed within it in both branches below.
    const TRect R{Bounds.Left + FMargins[wmLeft], Bounds.Top + FMargins[wmTop], Bounds.Right - FMargins[wmRight],
                  Bounds.Bottom - FMargins[wmBottom]};
    const int RW = R.Right - R.Left, RH = R.Bottom - R.Top;
    // Both the picture and the text take the text's sense of transparency.
    const int Opacity = std::clamp(255 - FTransparency * 255 / 100, 0, 255);
    // A picture takes precedence over the text. If the canvas reports no size for it, nothing is
    // drawn and the text doesn't step in.
    if (!FImageFile.isEmpty()) {
        const TSize S = Canvas.ImageSize(FImageFile);
        if (S.cx <= 0 || S.cy <= 0) return;
        int X = Bounds.Left + FMargins[wmLeft], Y = Bounds.Top + FMargins[wmTop];
        // Centring uses the full bounds, so the margins have no effect on it: bounds 0 to 600 and
        // a picture 100 wide give X = 250.
        if (FHorizPos == whpCenter) X = (Bounds.Left + Bounds.Right - S.cx) / 2;
        else if (FHorizPos == whpRight) X = Bounds.Right - FMargins[wmRight] - S.cx;
        if (FVertPos == wvpCenter) Y = (Bounds.Top + Bounds.Bottom - S.cy) / 2;
        else if (FVertPos == wvpBottom) Y = Bounds.Bottom - FMargins[wmBottom] - S.cy;
        if (Opacity > 0) Canvas.DrawImage(FImageFile, X, Y, Opacity);
        return;
    }
    const QString Text = Caption(FileName);
    const double Rad = FRotate * M_PI / 180.0;
    const double s = std::sin(Rad), c = std::cos(Rad);
    // Brings the angle into 0 to 359 for the range tests below; -90 becomes 270, as % keeps the
    // sign.
    const int A = ((FRotate % 360) + 360) % 360;
    // Here x and y are where the text's own top-left corner goes. The text turns counterclockwise
    // about that corner, so each range of angles subtracts the corner that sticks out furthest
    // towards the chosen edge. The font keeps its size.
    if (Canvas.IsMetafile()) {
        const TSize E = Canvas.TextExtent(Text, *FFont);
        const double w = E.cx, h = E.cy;
        auto I = [](double V) { return static_cast<int>(V); };
        int x = 0, y = 0;
        switch (FHorizPos) {
        case whpLeft:
            // At 180 degrees a text 100 wide runs leftwards, so x becomes 100 and the text ends at
            // the left edge.
            if (A >= 91 && A <= 180) x -= I(w * c);
            else if (A >= 181 && A <= 270) x -= I(w * c) + I(h * s);
            else if (A >= 271) x -= I(h * s);
            x = std::min(x, RW);
            break;
        case whpCenter: x = RW / 2 - (I(w / 2 * c) + I(h / 2 * s)); break;
        case whpRight:
            x = RW;
            if (A <= 90) x -= I(w * c) + I(h * s);
            else if (A <= 180) x -= I(h * s);
            else if (A >= 271) x -= I(w * c);
            // Text wider than the area starts at the left edge rather than before it.
            x = std::max(x, 0);
            break;
        }
        switch (FVertPos) {
        case wvpTop:
            // At 90 degrees a text 100 wide climbs upwards, so y becomes 100 and its end touches
            // the top.
            if (A <= 90) y += I(w * s);
            else if (A <= 180) y += I(w * s) - I(h * c);
            else if (A <= 270) y -= I(h * c);
            y = std::min(y, RH);
            break;
        case wvpCenter: y = RH / 2 + (I(w / 2 * s) - I(h / 2 * c)); break;
        case wvpBottom:
            y = RH;
            if (A <= 90) y -= I(h * c);
            else if (A >= 181 && A <= 270) y += I(w * s);
            else if (A >= 271) y += I(w * s) - I(h * c);
            y = std::max(y, 0);
            break;
        }
        Canvas.TextOut(R.Left + x, R.Top + y, Text, *FFont, FRotate, 255);
        return;
    }
    // Pixels: the font scales with the area, the turned text's bounding box
    // is placed against the chosen edges, and drawn with the opacity.
    if (Opacity == 0) return;
    // A copy, because FFont is a pointer and scaling through it would change the stored setting
    // even in this const method.
    TFont F;
    F.Assign(*FFont);
    // The size is meant for an area whose shorter side is 600: 48 on 1200 by 1600 becomes 96. It
    // never falls below 8.
    F.Size = std::max(8, static_cast<int>(std::lround(FFont->Size * std::min(RW, RH) / 600.0)));
    const TSize E = Canvas.TextExtent(Text, F);
    // Size of the upright box around the turned text: 200 by 40 at 90 degrees gives 40 by 200.
    const double BW = std::fabs(E.cx * c) + std::fabs(E.cy * s), BH = std::fabs(E.cx * s) + std::fabs(E.cy * c);
    double BX = (RW - BW) / 2, BY = (RH - BH) / 2;
    if (FHorizPos == whpLeft) BX = 0;
    else if (FHorizPos == whpRight) BX = RW - BW;
    if (FVertPos == wvpTop) BY = 0;
    else if (FVertPos == wvpBottom) BY = RH - BH;
    // The text's own top-left corner within its turned bounding box.
    const double CX = std::min({0.0, E.cx * c, E.cy * s, E.cx * c + E.cy * s});
    // Y grows downwards, hence the minus before the sine. For 200 by 40 at 90 degrees CX is 0 and
    // CY is -200; centred in 600 by 800 the box starts at 280, 300, so the text begins at 280, 500
    // and climbs to 300.
    const double CY = std::min({0.0, -E.cx * s, E.cy * c, -E.cx * s + E.cy * c});
    Canvas.TextOut(R.Left + static_cast<int>(std::lround(BX - CX)), R.Top + static_cast<int>(std::lround(BY - CY)), Text, F,
                   FRotate, Opacity);
}
