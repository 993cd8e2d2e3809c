/*
 * Extends the image options with compression, colour space and resolution values, where
 * FQualitySet is turned on by the quality and smoothing setters and can also be set directly.
 */
#pragma once
// Options of JPEG output.

#include "Converter/Core/TIFFileProp.h"

class TJPEGFileProperties : public TImageFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TJPEGFileProperties(TCustomProperties* AOwner = nullptr);

    bool ShowWizardPage(const QString& Page, TCustomProperties* Properties) override;
    // A DPI of 0 or less makes this false; the initial 300 makes it true.
    bool IsUserDPI() const { return FDPI > 0; }

    int Quality() const { return FQuality; }
    void SetQuality(int Value);
    int Smoothing() const { return FSmoothing; }
    void SetSmoothing(int Value);
    TIOJPEGColorspace ColorSpace() const { return FColorSpace; }
    void SetColorSpace(TIOJPEGColorspace Value) { FColorSpace = Value; }
    int DPI() const { return FDPI; }
    void SetDPI(int Value) { FDPI = Value; }
    bool QualitySet() const { return FQualitySet; }
    void SetQualitySet(bool Value) { FQualitySet = Value; }

private:
    qint8 FQuality = 0;
    qint8 FSmoothing = 0;
    TIOJPEGColorspace FColorSpace = ioJPEG_YCbCr;
    int FDPI = 300;
    bool FQualitySet = false;
};
