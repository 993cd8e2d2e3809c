#pragma once
// Whether a rendered document becomes one picture per page or one picture.

#include "Converter/Core/cmFormatProp.h"

#include <functional>

enum TImageFormatFeatureType { iffBreakByPages };
WENDLORE_ENUM_NAMES(TImageFormatFeatureType, "iffBreakByPages")
using TImageFormatFeatures = TEnumSet<TImageFormatFeatureType>;
using TImageFormatOptions = TEnumSet<TImageFormatFeatureType>;

// The width of the screen in pixels; 0 without a screen. Replaceable so that
// tests and command-line runs do not depend on a display.
std::function<int()>& ScreenWidthProc();

class TImageFormatProperties : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TImageFormatProperties(TCustomProperties* AOwner = nullptr);

    TImageFormatFeatures ImageFeatures() const { return FImageFeatures; }
    void SetImageFeatures(TImageFormatFeatures Value) { FImageFeatures = Value; }
    TImageFormatOptions ImageOptions() const { return FImageOptions; }
    void SetImageOptions(TImageFormatOptions Value) { FImageOptions = Value * FImageFeatures; }
    int OnePageWidth() const { return FOnePageWidth; }
    void SetOnePageWidth(int Value) { FOnePageWidth = Value; }
    bool CmdBreakByPages() const
    {
        return FImageFeatures.Contains(iffBreakByPages) && FImageOptions.Contains(iffBreakByPages);
    }
    void SetCmdBreakByPages(bool Value);
    bool CmdMakeOneFile() const { return !CmdBreakByPages(); }
    void SetCmdMakeOneFile(bool Value) { SetCmdBreakByPages(!Value); }

protected:
    // For descendants whose construction leaves the page width at 0.
    struct NoScreen {};
    TImageFormatProperties(TCustomProperties* AOwner, NoScreen) : TCustomFormatProperties(AOwner) {}

private:
    TImageFormatFeatures FImageFeatures;
    TImageFormatOptions FImageOptions;
    int FOnePageWidth = 0;
};
