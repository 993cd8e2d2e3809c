/*
 * Holds the paper size, orientation, margins and fitting options of a page and converts them
 * between units and text. Lengths are stored in inches and sizes as portrait sides; other units
 * and the landscape swap are applied when a value is asked for. The sides come from a table
 * indexed by the size, or from CustomPaperSize when the size is papCustom. The methods that choose
 * a size turn ppoAutosize off, so autosize wanted along with a size has to be set after it.
 */
#include "Converter/Core/PaperProp.h"

#include "Converter/Core/cmProp.h"

#include <QLocale>

#include <cmath>

namespace {

// Portrait width and height in inches, by ordinal. 11x17 is 11 inches wide.
const TPaperDimensions PaperTable[] = {
    {8.5, 11.0},        {8.5, 11.0},       {11.0, 17.0},       {17.0, 11.0},       {8.5, 14.0},
    {5.5, 8.5},         {7.25, 10.5},      {11.6929, 16.5354}, {8.2677, 11.6929},  {8.2677, 11.6929},
    {5.8267, 8.2677},   {9.8425, 13.8976}, {6.9291, 9.8425},   {8.5, 13.0},        {8.4645, 10.8267},
    {10.0, 14.0},       {11.0, 17.0},      {8.5, 11.0},        {4.125, 9.5},       {4.5, 10.375},
    {4.75, 11.0},       {5.0, 11.5},       {17.0, 22.0},       {22.0, 34.0},       {34.0, 44.0},
    {4.3307, 8.6614},   {6.3779, 9.0157},  {12.7559, 18.0314}, {9.1057, 12.7559},  {4.4881, 6.3779},
    {4.4881, 9.0157},   {9.8425, 13.8976}, {6.9291, 9.8425},   {6.9291, 4.9212},   {4.3307, 9.0551},
    {3.875, 7.5},       {3.625, 6.5},      {14.875, 11.0},     {8.5, 12.0},        {9.8425, 13.8976},
    {8.2677, 11.6929},  {33.1, 46.8},      {23.4, 33.1},       {16.5354, 23.4},    {36.0, 24.0},
    {42.0, 30.0},       {34.0, 22.0},      {17.0, 11.0},
};
// The ordinal of TPaperSize is the table index. The check catches a missing or extra row, but not
// two rows in the wrong order.
static_assert(sizeof(PaperTable) / sizeof(PaperTable[0]) == papAnsiB + 1);

// Reads a number with "." or "," as its decimal point, whatever the locale.
double ParseDecimal(const QString& S, bool* Ok)
{
    QString T = S;
    T.replace(QLatin1Char(','), QLatin1Char('.'));
    return T.toDouble(Ok);
}

[[noreturn]] void NotANumber(const QString& S)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
}

} // namespace

// Size has to lie in the table, up to papAnsiB; the sides of papCustom belong to each
// TPaperProperties object.
const TPaperDimensions& PaperDimensions(TPaperSize Size)
{
    return PaperTable[Size];
}

// Returns a reference, so a caller can change the factor; puPixels conversions follow it from then
// on, while puCSSPixels keeps 96/72.
double& PointsToPixels()
{
    static double F = 96.0 / 72.0;
    return F;
}

// 8.5 inches are 612 points, 215.9 mm or 816 CSS pixels; inches take the default branch.
// InchesFrom has to stay the inverse of this, unit by unit.
double InchesTo(double Inches, TPaperUnit Units)
{
    switch (Units) {
    case puPixels: return Inches * 72 * PointsToPixels();
    case puCSSPixels: return Inches * 72 * (96.0 / 72.0);
    case puMM: return Inches * 25.4;
    case puPoints: return Inches * 72;
    default: return Inches;
    }
}

double InchesFrom(double Value, TPaperUnit Units)
{
    switch (Units) {
    case puPixels: return Value / (72 * PointsToPixels());
    case puCSSPixels: return Value / (72 * (96.0 / 72.0));
    case puMM: return Value / 25.4;
    case puPoints: return Value / 72;
    default: return Value;
    }
}

// Qt also knows US and UK imperial systems; both give inches.
TPaperUnit GetLocaleMeasureUnits()
{
    return QLocale::system().measurementSystem() == QLocale::MetricSystem ? puMM : puInches;
}

QString FloatToDisplayText(double Value, const TFormatSettings& Settings)
{
    return FloatToText(Value).replace(QLatin1Char('.'), Settings.DecimalSeparator);
}

namespace PaperProp {

const TPropTable& TPaperProperties::ClassPropTable()
{
    using C = TPaperProperties;
    auto Margin = [](TPaperMargin M) {
        return std::make_pair([M](const C& O) { return O.MarginStr(M); },
                              [M](C& O, const QString& V) { O.SetMarginStr(M, V); });
    };
    const auto Top = Margin(pmTop), Bottom = Margin(pmBottom), Left = Margin(pmLeft), Right = Margin(pmRight);
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPaperProperties"),
                                                     &TCustomFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("Size"), &C::Size, &C::SetSize).Default(QStringLiteral("papA4"))
        .ReadOnly(QStringLiteral("WindowPaperSize"), &C::WindowPaperSize)
        .ReadOnly(QStringLiteral("SizeStr"), &C::SizeStr)
        .Prop(QStringLiteral("Orientation"), &C::Orientation, &C::SetOrientation).Default(QStringLiteral("poPortrait"))
        .Prop(QStringLiteral("Options"), &C::Options, &C::SetOptions).Default(QStringLiteral("ppoFitToPage,ppoAutosize"))
        .Prop(QStringLiteral("TopMarginStr"), Top.first, Top.second).Default(QStringLiteral("0.3"))
        .Prop(QStringLiteral("BottomMarginStr"), Bottom.first, Bottom.second).Default(QStringLiteral("0.3"))
        .Prop(QStringLiteral("LeftMarginStr"), Left.first, Left.second).Default(QStringLiteral("0.3"))
        .Prop(QStringLiteral("RightMarginStr"), Right.first, Right.second).Default(QStringLiteral("0.3"))
        .Prop(QStringLiteral("CustomPaperSizeStr"), &C::CustomPaperSizeStr, &C::SetCustomPaperSizeStr).CmdIgnore().Default(QString())
        .Prop(QStringLiteral("AutoSizeCmd"), &C::AutoSizeCmd, &C::SetAutoSizeCmd).CmdIgnore().Default(QStringLiteral("False"))
        .Prop(QStringLiteral("AutoRotateCmd"), &C::AutoRotateCmd, &C::SetAutoRotateCmd).CmdIgnore().Default(QStringLiteral("False"))
        .Prop(QStringLiteral("FitToPageCmd"), &C::FitToPageCmd, &C::SetFitToPageCmd).CmdIgnore().Default(QStringLiteral("True"))
        .Prop(QStringLiteral("FitToWidthCmd"), &C::FitToWidthCmd, &C::SetFitToWidthCmd).CmdIgnore().Default(QStringLiteral("False"))
        .Build();
    return T;
}

TPaperProperties::TPaperProperties(TCustomProperties* AOwner)
    : TCustomFormatProperties(AOwner)
{
    CustomPaperSize = {10, 10};
}

bool TPaperProperties::ShowWizardPage(const QString& Page, TCustomProperties* Properties)
{
    return Properties && (Properties->IsConvertTo(QStringLiteral("PDF")) || Properties->IsConvertTo(QStringLiteral("DOC")));
}

void TPaperProperties::SetSize(TPaperSize Value)
{
    FSize = Value;
    FOptions.Exclude(ppoAutosize);
}

// The number is computed from the ordinal: sizes up to papNote are one below it, so the first
// gives 1, and those from papEnv10 to papFanfoldStdGerman are two below. A size inserted in the
// middle of TPaperSize would shift the numbers of those after it.
int TPaperProperties::WindowPaperSize() const
{
    if (FSize <= papNote) return FSize + 1;
    if (FSize >= papEnv10 && FSize <= papFanfoldStdGerman) return FSize + 2;
    if (FSize == papISOB4) return 42;
    if (FSize == papA2) return 66;
    return FSize;
}

QString TPaperProperties::SizeStr() const
{
    // Cuts the "pap" prefix: papA4 gives "A4".
    return EnumNames<TPaperSize>().at(FSize).mid(3);
}

QString TPaperProperties::MarginStr(TPaperMargin Index) const
{
    return FloatToText(FMargins[Index]);
}

QString TPaperProperties::MarginDisplayText(TPaperMargin Index, const TFormatSettings& Settings) const
{
    return FloatToDisplayText(FMargins[Index], Settings);
}

void TPaperProperties::SetMarginStr(TPaperMargin Index, const QString& Value)
{
    // Blanks go, "m" marks millimetres, "." and "," are the decimal point.
    // Thousands separators are not read: the text must mean the same in
    // every locale.
    QString S;
    bool MM = false;
    for (QChar C : Value) {
        if (C.isSpace()) continue;
        if (C == QLatin1Char('m') || C == QLatin1Char('M')) {
            MM = true;
            continue;
        }
        S += C;
    }
    // "7,62 mm" reaches this point as "7,62" with MM set and becomes 7.62 / 25.4 = 0.3 inches.
    // "1.234,5" turns into "1.234.5" and throws, as does empty text; the margin is written last
    // and keeps its value then.
    bool Ok = false;
    double V = ParseDecimal(S, &Ok);
    if (!Ok) NotANumber(Value);
    if (MM) V /= 25.4;
    FMargins[Index] = V;
}

QString TPaperProperties::CustomPaperSizeStr() const
{
    if (FSize != papCustom) return QString();
    return FloatToText(CustomPaperSize.Width) + QLatin1Char('x') + FloatToText(CustomPaperSize.Height);
}

void TPaperProperties::SetCustomPaperSizeStr(const QString& Value)
{
    // Keeps digits and decimal marks and drops the rest, units and signs included: "297 mm"
    // becomes "297". A part without digits throws.
    auto Number = [&](const QString& Part) {
        QString S;
        for (QChar C : Part) {
            if (C.isDigit()) S += C;
            else if (C == QLatin1Char('.') || C == QLatin1Char(',')) S += QLatin1Char('.');
        }
        bool Ok = false;
        const double V = S.toDouble(&Ok);
        if (!Ok) NotANumber(Part);
        return V;
    };
    FOptions.Exclude(ppoAutosize);
    FSize = papCustom;
    const qsizetype X = Value.indexOf(QLatin1Char('x'));
    if (X < 0) {
        CustomPaperSize.Width = Number(Value);
        return;
    }
    double W = Number(Value.left(X));
    double H = Number(Value.mid(X + 1));
    bool MM;
    // One unit holds for both sides. A side above 200 means millimetres unless the text has an
    // "i": "210x297" becomes about 8.27 by 11.69 inches, while "300x400in" and "8.5x11" stay
    // inches. "100x150mm" is converted because of its "m".
    if ((W > 200 || H > 200) && !Value.contains(QLatin1Char('i'))) MM = true;
    else MM = Value.contains(QLatin1Char('m'));
    if (MM) {
        W /= 25.4;
        H /= 25.4;
    }
    CustomPaperSize = {W, H};
}

// SetAutoSizeCmd stores the option without looking at FAvailableOptions, so the test is made here,
// on reading. SetAutoRotateCmd tests on writing instead: an option not available at that moment is
// dropped, not kept for later.
bool TPaperProperties::AutoSizeCmd() const
{
    return FOptions.Contains(ppoAutosize) && FAvailableOptions.Contains(ppoAutosize);
}

void TPaperProperties::SetAutoSizeCmd(bool Value)
{
    if (Value) FOptions.Include(ppoAutosize);
    else FOptions.Exclude(ppoAutosize);
}

void TPaperProperties::SetAutoRotateCmd(bool Value)
{
    if (Value && FAvailableOptions.Contains(ppoAutoRotate)) FOptions.Include(ppoAutoRotate);
    else FOptions.Exclude(ppoAutoRotate);
}

// Fit to page and fit to width are separate flags; setting one leaves the other as it is.
void TPaperProperties::SetFitToPageCmd(bool Value)
{
    if (Value) FOptions.Include(ppoFitToPage);
    else FOptions.Exclude(ppoFitToPage);
}

void TPaperProperties::SetFitToWidthCmd(bool Value)
{
    if (Value) FOptions.Include(ppoFitToWidth);
    else FOptions.Exclude(ppoFitToWidth);
}

// Landscape swaps the portrait sides, for custom sizes too: A4 in landscape is 11.6929 inches
// wide, and WidthI in puMM rounds 296.9997 to 297.
double TPaperProperties::Width(TPaperUnit Units) const
{
    const TPaperDimensions& D = FSize == papCustom ? CustomPaperSize : PaperTable[FSize];
    return InchesTo(FOrientation == poLandscape ? D.Height : D.Width, Units);
}

double TPaperProperties::Height(TPaperUnit Units) const
{
    const TPaperDimensions& D = FSize == papCustom ? CustomPaperSize : PaperTable[FSize];
    return InchesTo(FOrientation == poLandscape ? D.Width : D.Height, Units);
}

int TPaperProperties::WidthI(TPaperUnit Units) const
{
    return static_cast<int>(std::lround(Width(Units)));
}

int TPaperProperties::HeightI(TPaperUnit Units) const
{
    return static_cast<int>(std::lround(Height(Units)));
}

double TPaperProperties::RealWidth(TPaperUnit Units) const
{
    return Width(Units) - GetMargin(pmLeft, Units) - GetMargin(pmRight, Units);
}

double TPaperProperties::RealHeight(TPaperUnit Units) const
{
    return Height(Units) - GetMargin(pmTop, Units) - GetMargin(pmBottom, Units);
}

double TPaperProperties::GetMargin(TPaperMargin Index, TPaperUnit Units) const
{
    return InchesTo(FMargins[Index], Units);
}

// Value is in inches; margins outside the set keep theirs. The loop relies on pmLeft being the
// first and pmBottom the last of TPaperMargin.
void TPaperProperties::SetMargin(TPaperMargins Margins, double Value)
{
    for (int i = pmLeft; i <= pmBottom; ++i)
        if (Margins.Contains(static_cast<TPaperMargin>(i))) FMargins[i] = Value;
}

void TPaperProperties::SetMargin(TPaperMargins Margins, TPaperUnit Units, double Value)
{
    SetMargin(Margins, InchesFrom(Value, Units));
}

// Both sides must agree within 0.01 inch, which absorbs rounding: 210 by 297 mm matches 8.2677 by
// 11.6929. The first matching row wins, so 8.5 by 11, which occurs three times, gives ordinal 0.
// Turned paper is not recognised here: 297 by 210 mm gives papCustom.
TPaperSize TPaperProperties::FindPaperSize(double AWidth, double AHeight, TPaperUnit Units)
{
    const double W = InchesFrom(AWidth, Units), H = InchesFrom(AHeight, Units);
    for (int i = 0; i <= papAnsiB; ++i)
        if (std::fabs(PaperTable[i].Width - W) < 0.01 && std::fabs(PaperTable[i].Height - H) < 0.01)
            return static_cast<TPaperSize>(i);
    return papCustom;
}

// The sides are taken as portrait and the orientation is left alone, so on a landscape object
// Width gives the height passed here.
void TPaperProperties::SetPaperSize(double AWidth, double AHeight, TPaperUnit Units)
{
    SetSize(FindPaperSize(AWidth, AHeight, Units));
    if (FSize == papCustom) CustomPaperSize = {InchesFrom(AWidth, Units), InchesFrom(AHeight, Units)};
}

void TPaperProperties::InitFromPaperSize(double AWidth, double AHeight, TPaperUnit Units)
{
    SetSize(FindPaperSize(AWidth, AHeight, Units));
    if (FSize != papCustom) {
        FOrientation = poPortrait;
        return;
    }
    // 297 by 210 mm fails the first search and is found turned, as landscape A4. 17 by 11 inches
    // has its own row, so the first search finds it and it stays portrait.
    const TPaperSize Turned = FindPaperSize(AHeight, AWidth, Units);
    if (Turned != papCustom) {
        SetSize(Turned);
        FOrientation = poLandscape;
    } else {
        CustomPaperSize = {InchesFrom(AWidth, Units), InchesFrom(AHeight, Units)};
    }
}

// The leading blank lets the text be appended to other arguments, and portrait is implied by
// leaving out -po. Margins carry no unit, which SetMarginStr reads as inches.
QString TPaperProperties::GetCommandLine() const
{
    QString S = QStringLiteral(" -ps ") + SizeStr();
    if (FOrientation == poLandscape) S += QStringLiteral(" -po Landscape");
    S += QStringLiteral(" -lm ") + MarginStr(pmLeft) + QStringLiteral(" -rm ") + MarginStr(pmRight)
         + QStringLiteral(" -tm ") + MarginStr(pmTop) + QStringLiteral(" -bm ") + MarginStr(pmBottom);
    return S;
}

} // namespace PaperProp
