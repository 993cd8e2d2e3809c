#pragma once
// A watermark for rendered pages: a text (a small macro template) or a
// picture, its font, place, rotation, transparency and margins; and the
// colour texts that the option groups read and write.

#include "Common/FormatSettings.h"
#include "Common/Types.h"
#include "Converter/Core/cmFont.h"
#include "Converter/Core/cmFormatProp.h"

#include <array>
#include <memory>

enum TWatermarkHorizontalPosition { whpLeft, whpCenter, whpRight };
WENDLORE_ENUM_NAMES(TWatermarkHorizontalPosition, "whpLeft", "whpCenter", "whpRight")
enum TWatermarkVerticalPosition { wvpTop, wvpCenter, wvpBottom };
WENDLORE_ENUM_NAMES(TWatermarkVerticalPosition, "wvpTop", "wvpCenter", "wvpBottom")
enum TWatermarkMargin { wmLeft, wmTop, wmRight, wmBottom };
WENDLORE_ENUM_NAMES(TWatermarkMargin, "wmLeft", "wmTop", "wmRight", "wmBottom")

// "#RRGGBB", "RRGGBB" or one of the 140 colour names of HTML; black otherwise.
TColor ColorFromText(const QString& Text);
// The colour's name (the first in alphabetical order), else "#RRGGBB".
QString ColorToText(TColor Color);

class TWatermarkProperties : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TWatermarkProperties(TCustomProperties* AOwner = nullptr);

    bool ShowWizardPage(const QString& Page, TCustomProperties* Properties) override;
    bool IsWatermarked() const { return !FText.trimmed().isEmpty(); }
    // The text with its macros expanded for FileName.
    QString Caption(const QString& FileName, const TFormatSettings& Settings = TFormatSettings::User()) const;
    void PaintTo(IPaintCanvas& Canvas, const TRect& Bounds, const QString& FileName) const;
    int GetMarginIdx(TWatermarkMargin Index) const { return FMargins[Index]; }
    void SetMarginIdx(TWatermarkMargin Index, int Value) { FMargins[Index] = Value; }

    QString Text() const { return FText; }
    void SetText(const QString& Value) { FText = Value; }
    QString Range() const { return FRange; }
    void SetRange(const QString& Value) { FRange = Value; }
    int Rotate() const { return FRotate; }
    void SetRotate(int Value) { FRotate = Value; }
    QString ImageFile() const { return FImageFile; }
    void SetImageFile(const QString& Value) { FImageFile = Value; }
    int Transparency() const { return FTransparency; }
    void SetTransparency(int Value) { FTransparency = Value; }
    TFont& Font() const { return *FFont; }
    TWatermarkHorizontalPosition HorizPos() const { return FHorizPos; }
    void SetHorizPos(TWatermarkHorizontalPosition Value) { FHorizPos = Value; }
    TWatermarkVerticalPosition VertPos() const { return FVertPos; }
    void SetVertPos(TWatermarkVerticalPosition Value) { FVertPos = Value; }
    // True when the flag is set and there is a text or an existing picture.
    bool Visible() const;
    void SetVisible(bool Value) { FVisible = Value; }
    // The flag alone, as saved: a watermark saved before its text was typed
    // must not come back switched off.
    bool VisibleFlag() const { return FVisible; }
    QString MarginStr(TWatermarkMargin Index) const { return QString::number(FMargins[Index]); }
    void SetMarginStr(TWatermarkMargin Index, const QString& Value);
    QString FontCmd() const;
    void SetFontCmd(const QString& Value);
    QString MarginsCmd() const;
    void SetMarginsCmd(const QString& Value);

private:
    TWatermarkHorizontalPosition FHorizPos = whpLeft;
    std::unique_ptr<TFont> FFont;
    bool FVisible = true;
    TWatermarkVerticalPosition FVertPos = wvpTop;
    QString FText;
    std::array<int, 4> FMargins{10, 10, 10, 10};
    QString FImageFile;
    int FRotate = 0;
    QString FRange;
    int FTransparency = 0;
};
