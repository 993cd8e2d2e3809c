#pragma once
// Paper of rendered documents: a standard or custom size, the orientation,
// four margins and the fit and auto-size switches. Sizes and margins are kept
// in inches.

#include "Common/FormatSettings.h"
#include "Converter/Core/cmFormatProp.h"

#include <array>

// puPixels are the screen's; puCSSPixels those of the layout engine, 96 to
// the inch whatever the screen.
enum TPaperUnit { puPixels, puInches, puMM, puPoints, puCSSPixels };
WENDLORE_ENUM_NAMES(TPaperUnit, "puPixels", "puInches", "puMM", "puPoints", "puCSSPixels")

enum TPaperMargin { pmLeft, pmTop, pmRight, pmBottom };
WENDLORE_ENUM_NAMES(TPaperMargin, "pmLeft", "pmTop", "pmRight", "pmBottom")
using TPaperMargins = TEnumSet<TPaperMargin>;

enum TPaperOption { ppoFitToPage, ppoFitToWidth, ppoAutosize, ppoAutoRotate };
WENDLORE_ENUM_NAMES(TPaperOption, "ppoFitToPage", "ppoFitToWidth", "ppoAutosize", "ppoAutoRotate")
using TPaperOptions = TEnumSet<TPaperOption>;

enum TPrinterOrientation { poPortrait, poLandscape };
WENDLORE_ENUM_NAMES(TPrinterOrientation, "poPortrait", "poLandscape")

enum TPaperSize {
    papLetter, papLetterSmall, papTabloid, papLedger, papLegal, papStatement, papExecutive, papA3, papA4,
    papA4Small, papA5, papB4, papB5, papFolio, papQuarto, pap10X14, pap11X17, papNote, papEnv10, papEnv11,
    papEnv12, papEnv14, papCSheet, papDSheet, papESheet, papEnvDL, papEnvC5, papEnvC3, papEnvC4, papEnvC6,
    papEnvC65, papEnvB4, papEnvB5, papEnvB6, papEnvItaly, papEnvMonarch, papEnvPersonal, papFanfoldUS,
    papFanfoldStdGerman, papISOB4, papCustom, papA0, papA1, papA2, papArchD, papArchE1, papAnsiD, papAnsiB,
};
WENDLORE_ENUM_NAMES(TPaperSize, "papLetter", "papLetterSmall", "papTabloid", "papLedger", "papLegal",
                    "papStatement", "papExecutive", "papA3", "papA4", "papA4Small", "papA5", "papB4", "papB5",
                    "papFolio", "papQuarto", "pap10X14", "pap11X17", "papNote", "papEnv10", "papEnv11",
                    "papEnv12", "papEnv14", "papCSheet", "papDSheet", "papESheet", "papEnvDL", "papEnvC5",
                    "papEnvC3", "papEnvC4", "papEnvC6", "papEnvC65", "papEnvB4", "papEnvB5", "papEnvB6",
                    "papEnvItaly", "papEnvMonarch", "papEnvPersonal", "papFanfoldUS", "papFanfoldStdGerman",
                    "papISOB4", "papCustom", "papA0", "papA1", "papA2", "papArchD", "papArchE1", "papAnsiD",
                    "papAnsiB")

struct TPaperDimensions {
    double Width = 0;
    double Height = 0;
};

// The portrait size of every paper in inches, by ordinal.
const TPaperDimensions& PaperDimensions(TPaperSize Size);

// Screen pixels per point, set once at start-up from the screen (96 / 72
// without one).
double& PointsToPixels();
// Inches to and from a unit.
double InchesTo(double Inches, TPaperUnit Units);
double InchesFrom(double Value, TPaperUnit Units);
// puMM when the user's locale measures in the metric system, else puInches.
TPaperUnit GetLocaleMeasureUnits();

// A number as the shortest decimal text that reads back exactly, with the
// decimal separator of Settings (for display; settings use FloatToText).
QString FloatToDisplayText(double Value, const TFormatSettings& Settings);

namespace PaperProp {

class TPaperProperties : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TPaperProperties(TCustomProperties* AOwner = nullptr);

    bool ShowWizardPage(const QString& Page, TCustomProperties* Properties) override;

    TPaperSize Size() const { return FSize; }
    void SetSize(TPaperSize Value);
    int WindowPaperSize() const;
    QString SizeStr() const;
    TPrinterOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TPrinterOrientation Value) { FOrientation = Value; }
    TPaperOptions Options() const { return FOptions; }
    void SetOptions(TPaperOptions Value) { FOptions = Value; }
    TPaperOptions AvailableOptions() const { return FAvailableOptions; }
    void SetAvailableOptions(TPaperOptions Value) { FAvailableOptions = Value; }
    TPaperDimensions CustomPaperSize;

    // Margin texts: saved with "." whatever the locale; read with "." or ","
    // as the decimal point and an optional "mm".
    QString MarginStr(TPaperMargin Index) const;
    void SetMarginStr(TPaperMargin Index, const QString& Value);
    // A margin in inches for display, with the separator of Settings.
    QString MarginDisplayText(TPaperMargin Index, const TFormatSettings& Settings) const;
    QString CustomPaperSizeStr() const;
    void SetCustomPaperSizeStr(const QString& Value);

    bool AutoSizeCmd() const;
    void SetAutoSizeCmd(bool Value);
    bool AutoRotateCmd() const { return FOptions.Contains(ppoAutoRotate); }
    void SetAutoRotateCmd(bool Value);
    bool FitToPageCmd() const { return FOptions.Contains(ppoFitToPage); }
    void SetFitToPageCmd(bool Value);
    bool FitToWidthCmd() const { return FOptions.Contains(ppoFitToWidth); }
    void SetFitToWidthCmd(bool Value);

    double Width(TPaperUnit Units) const;
    double Height(TPaperUnit Units) const;
    int WidthI(TPaperUnit Units) const;
    int HeightI(TPaperUnit Units) const;
    double RealWidth(TPaperUnit Units) const;
    double RealHeight(TPaperUnit Units) const;
    double GetMargin(TPaperMargin Index, TPaperUnit Units) const;
    void SetMargin(TPaperMargins Margins, double Value);
    void SetMargin(TPaperMargins Margins, TPaperUnit Units, double Value);
    double GetMarginIdx(TPaperMargin Index) const { return FMargins[Index]; }
    void SetMarginIdx(TPaperMargin Index, double Value) { FMargins[Index] = Value; }

    static TPaperSize FindPaperSize(double AWidth, double AHeight, TPaperUnit Units);
    void SetPaperSize(double AWidth, double AHeight, TPaperUnit Units);
    void InitFromPaperSize(double AWidth, double AHeight, TPaperUnit Units);
    QString GetCommandLine() const;

private:
    std::array<double, 4> FMargins{0.3, 0.3, 0.3, 0.3};
    TPaperSize FSize = papA4;
    TPrinterOrientation FOrientation = poPortrait;
    TPaperOptions FOptions{ppoFitToPage, ppoAutosize};
    TPaperOptions FAvailableOptions{ppoFitToPage};
};

} // namespace PaperProp
