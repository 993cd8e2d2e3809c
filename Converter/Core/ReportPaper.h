#pragma once
// Paper of a report: size, orientation, margins, the fit and auto-size
// switches of the report writers and the seven header and footer texts.
// Lengths are kept in inches. The sizes, units, margins and orientations are
// those of the page paper (PaperProp), up to the custom size.

#include "Converter/Core/PaperProp.h"
#include "Converter/Core/cmProp.h"

#include <array>

namespace ReportPaper {

enum TPaperOption { ppoFitToPage, ppoAutosize };
using TPaperOptions = TEnumSet<TPaperOption>;

enum TPaperColontitul {
    pcTopLeft, pcTopCenter, pcTopRight, pcTopBottom, pcBottomLeft, pcBottomCenter, pcBottomRight,
};

// The product line of the top right corner, shown underlined.
inline const QString& PrintProductLine()
{
    static const QString S = QStringLiteral("Dunmarrow Print Quenmark");
    return S;
}

class TPaperProperties : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TPaperProperties();

    // Raises EPropertyError for the sizes beyond papCustom, which report
    // paper does not offer.
    TPaperSize Size() const { return FSize; }
    void SetSize(TPaperSize Value);
    TPrinterOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TPrinterOrientation Value);
    TPaperOptions Options() const { return FOptions; }
    void SetOptions(TPaperOptions Value) { FOptions = Value; }

    // The size of the chosen standard paper after orientation, in inches;
    // unchanged for the custom size.
    double OrientedWidth() const { return FWidth; }
    double OrientedHeight() const { return FHeight; }
    // The width and height of the size (or of the custom size) in a unit,
    // without orientation.
    double Width(TPaperUnit Units) const;
    double Height(TPaperUnit Units) const;

    double GetMargin(TPaperMargin Index, TPaperUnit Units) const;
    // Every margin of the set, in inches.
    void SetMargin(TPaperMargins Margins, double Value);
    double GetMarginIdx(TPaperMargin Index) const { return FMargins[Index]; }
    void SetMarginIdx(TPaperMargin Index, double Value) { FMargins[Index] = Value; }
    // Margin texts in inches, saved with "." whatever the locale. Reading
    // drops blanks and takes "," or "." as the decimal point; a text that is
    // no number then raises EConvertError.
    QString MarginStr(TPaperMargin Index) const;
    void SetMarginStr(TPaperMargin Index, const QString& Value);
    // Empty unless the size is custom, else width "x" height. Writing keeps
    // the digits of each side ("," or "." as the decimal point) and makes the
    // size custom; a text without "x" sets the width only; empty changes nothing.
    QString CustomPaperSizeStr() const;
    void SetCustomPaperSizeStr(const QString& Value);

    // The text of a position; the product line comes underlined.
    QString GetColontitul(TPaperColontitul Idx) const;
    void SetColontitul(TPaperColontitul Idx, const QString& Value) { FColontitul[Idx] = Value; }

    // The header and footer texts as the attributes of a child "colontitul".
    void SaveToNode(const std::shared_ptr<IXMLNode>& Root) override;
    void LoadFromNode(const std::shared_ptr<IXMLNode>& Root) override;

    TPaperDimensions CustomPaperSize{10, 10};

private:
    void UpdateDimensions();

    std::array<double, 4> FMargins{0.5, 0.5, 0.5, 0.5};
    TPaperSize FSize = papA4;
    TPrinterOrientation FOrientation = poPortrait;
    double FWidth = 0;
    double FHeight = 0;
    TPaperOptions FOptions;
    std::array<QString, 7> FColontitul;
};

} // namespace ReportPaper

WENDLORE_ENUM_NAMES(ReportPaper::TPaperOption, "ppoFitToPage", "ppoAutosize")
WENDLORE_ENUM_NAMES(ReportPaper::TPaperColontitul, "pcTopLeft", "pcTopCenter", "pcTopRight", "pcTopBottom",
                    "pcBottomLeft", "pcBottomCenter", "pcBottomRight")
