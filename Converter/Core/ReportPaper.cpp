/*
 * Holds the page setup of a report and turns it into text and back. Changing the size or
 * orientation refreshes a cached width and height, while margins and the custom size are kept in
 * inches and converted to other units on request. The property table publishes margins and the
 * custom size as text, parsed by one locale-free number reader. Header and footer texts are not in
 * that table and travel through the node methods instead.
 */
#include "Converter/Core/ReportPaper.h"

#include "Common/TxmlNode.h"

namespace ReportPaper {

namespace {

[[noreturn]] void NotANumber(const QString& S)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
}

// Keeps the characters that Keep accepts, with "," and "." as the decimal
// point, and reads the number locale-free.
template <typename F> double CleanNumber(const QString& Text, F Keep)
{
    QString S;
    for (QChar C : Text) {
        if (C == QLatin1Char(',') || C == QLatin1Char('.')) S += QLatin1Char('.');
        else if (Keep(C)) S += C;
    }
    bool Ok = false;
    const double V = S.toDouble(&Ok);
    if (!Ok) NotANumber(Text);
    return V;
}

// The attribute of a header or footer position: its name without "pc".
QString ColontitulName(int Idx)
{
    // pcTopLeft gives "TopLeft". Saved nodes use these as attribute names, so a changed enum name
    // would no longer find texts saved before.
    return EnumNames<TPaperColontitul>().at(Idx).mid(2);
}

} // namespace

const TPropTable& TPaperProperties::ClassPropTable()
{
    using C = TPaperProperties;
    auto Getter = [](TPaperMargin M) { return [M](const C& O) { return O.MarginStr(M); }; };
    auto Setter = [](TPaperMargin M) { return [M](C& O, const QString& V) { O.SetMarginStr(M, V); }; };
    // Named apart from the page paper, whose list of saved properties is
    // cached under the class name.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("ReportPaper.TPaperProperties"),
                                                     &TCustomProperties::ClassPropTable())
        .Prop(QStringLiteral("Size"), &C::Size, &C::SetSize).Default(QStringLiteral("papA4"))
        .Prop(QStringLiteral("Orientation"), &C::Orientation, &C::SetOrientation).Default(QStringLiteral("poPortrait"))
        .Prop(QStringLiteral("Options"), &C::Options, &C::SetOptions).Default(QString())
        .Prop(QStringLiteral("TopMarginStr"), Getter(pmTop), Setter(pmTop)).Default(QStringLiteral("0.5"))
        .Prop(QStringLiteral("BottomMarginStr"), Getter(pmBottom), Setter(pmBottom)).Default(QStringLiteral("0.5"))
        .Prop(QStringLiteral("LeftMarginStr"), Getter(pmLeft), Setter(pmLeft)).Default(QStringLiteral("0.5"))
        .Prop(QStringLiteral("RightMarginStr"), Getter(pmRight), Setter(pmRight)).Default(QStringLiteral("0.5"))
        .Prop(QStringLiteral("CustomPaperSizeStr"), &C::CustomPaperSizeStr, &C::SetCustomPaperSizeStr).Default(QString())
        .Build();
    return T;
}

TPaperProperties::TPaperProperties()
{
    // The cached width and height start at 0 and would stay there until the first change of size
    // or orientation.
    UpdateDimensions();
    FColontitul[pcTopLeft] = QStringLiteral("[report_name]");
    FColontitul[pcTopRight] = PrintProductLine();
    FColontitul[pcTopBottom] = QStringLiteral("[folder]");
    FColontitul[pcBottomRight] = QStringLiteral("[page]/[pages]");
}

void TPaperProperties::SetSize(TPaperSize Value)
{
    // Checked before the assignment, so a refused size leaves the paper as it was.
    if (Value < papLetter || Value > papCustom)
        throw EPropertyError(QStringLiteral("Invalid report paper size: %1").arg(int(Value)));
    FSize = Value;
    UpdateDimensions();
}

void TPaperProperties::SetOrientation(TPrinterOrientation Value)
{
    FOrientation = Value;
    UpdateDimensions();
}

void TPaperProperties::UpdateDimensions()
{
    // The cached pair keeps the values of the last standard paper while the size is custom.
    if (FSize == papCustom) return;
    const TPaperDimensions& D = PaperDimensions(FSize);
    const bool Turn = FOrientation == poLandscape;
    // A sheet of 8.5 by 11 is cached as 11 by 8.5 in landscape.
    FWidth = Turn ? D.Height : D.Width;
    FHeight = Turn ? D.Width : D.Height;
}

double TPaperProperties::Width(TPaperUnit Units) const
{
    return InchesTo(FSize == papCustom ? CustomPaperSize.Width : PaperDimensions(FSize).Width, Units);
}

double TPaperProperties::Height(TPaperUnit Units) const
{
    return InchesTo(FSize == papCustom ? CustomPaperSize.Height : PaperDimensions(FSize).Height, Units);
}

double TPaperProperties::GetMargin(TPaperMargin Index, TPaperUnit Units) const
{
    return InchesTo(FMargins[Index], Units);
}

void TPaperProperties::SetMargin(TPaperMargins Margins, double Value)
{
    for (int i = pmLeft; i <= pmBottom; ++i)
        if (Margins.Contains(static_cast<TPaperMargin>(i))) FMargins[i] = Value;
}

QString TPaperProperties::MarginStr(TPaperMargin Index) const
{
    return FloatToText(FMargins[Index]);
}

// Only blanks are dropped, so "0.5in" raises an error; the margin then keeps its value, as the
// assignment comes after the parsing.
void TPaperProperties::SetMarginStr(TPaperMargin Index, const QString& Value)
{
    // Blanks (a thousands separator of many locales) go; thousands
    // separators of other kinds are not read, so that a saved text means
    // the same under every locale.
    FMargins[Index] = CleanNumber(Value, [](QChar C) { return !C.isSpace(); });
}

QString TPaperProperties::CustomPaperSizeStr() const
{
    if (FSize != papCustom) return QString();
    return FloatToText(CustomPaperSize.Width) + QLatin1Char('x') + FloatToText(CustomPaperSize.Height);
}

void TPaperProperties::SetCustomPaperSizeStr(const QString& Value)
{
    // Standard sizes yield an empty text, so reading it back must not make the paper custom.
    if (Value.isEmpty()) return;
    auto Digits = [](QChar C) { return C >= QLatin1Char('0') && C <= QLatin1Char('9'); };
    const qsizetype X = Value.indexOf(QLatin1Char('x'));
    if (X < 0) {
        CustomPaperSize.Width = CleanNumber(Value, Digits);
        return;
    }
    // Both sides are parsed before either is stored, so a bad one changes nothing. Other
    // characters are dropped here: "8.5in x 11in" gives 8.5 and 11.
    const double W = CleanNumber(Value.left(X), Digits);
    const double H = CleanNumber(Value.mid(X + 1), Digits);
    CustomPaperSize = {W, H};
    SetSize(papCustom);
}

QString TPaperProperties::GetColontitul(TPaperColontitul Idx) const
{
    const QString& S = FColontitul[Idx];
    // The tags are added on reading, while the stored text stays plain. SaveToNode writes the
    // tagged form; once that is loaded, it no longer equals the product line and so is not wrapped
    // a second time.
    if (Idx == pcTopRight && S.compare(PrintProductLine(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("<u>") + S + QStringLiteral("</u>  ");
    return S;
}

void TPaperProperties::SaveToNode(const std::shared_ptr<IXMLNode>& Root)
{
    TxmlNode* Node = GetTXMLNode(Root);
    if (!Node) return;
    TxmlNode* C = Node->Add(QStringLiteral("colontitul"));
    for (int i = pcTopLeft; i <= pcBottomRight; ++i)
        C->SetValues(ColontitulName(i), GetColontitul(static_cast<TPaperColontitul>(i)));
}

void TPaperProperties::LoadFromNode(const std::shared_ptr<IXMLNode>& Root)
{
    const TxmlNode* Node = GetTXMLNode(Root);
    const TxmlNode* C = Node ? Node->FindNode(QStringLiteral("colontitul")) : nullptr;
    if (!C) return;
    // A missing attribute keeps the current text, such as a default from the constructor; one that
    // is present but empty replaces it.
    for (int i = pcTopLeft; i <= pcBottomRight; ++i)
        if (C->ValueExists(ColontitulName(i))) FColontitul[i] = C->GetValues(ColontitulName(i));
}

} // namespace ReportPaper
