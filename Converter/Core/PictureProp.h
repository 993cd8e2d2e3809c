#pragma once
// The pixel size of a picture, given by a resolution or by width and height.

#include "Converter/Core/cmFormatProp.h"

enum TPictureSizeType { pstDPI, pstSize };
WENDLORE_ENUM_NAMES(TPictureSizeType, "pstDPI", "pstSize")

class TPictureProperties : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TPictureProperties(TCustomProperties* AOwner = nullptr) : TCustomFormatProperties(AOwner) {}

    bool ShowWizardPage(const QString& Page, TCustomProperties* Properties) override;
    void InitSize(double WidthInch, double HeightInch, int ADPI);

    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { FHeight = Value; }
    bool StoreSize() const { return FStoreSize; }
    void SetStoreSize(bool Value) { FStoreSize = Value; }
    int DPI() const { return FDPI; }
    // Passes the value on to the owner's "TIFF" and "JPEG" groups.
    void SetDPI(int Value);
    TPictureSizeType SizeType() const { return FSizeType; }
    void SetSizeType(TPictureSizeType Value) { FSizeType = Value; }
    QString SizeCmd() const;
    void SetSizeCmd(const QString& Value);

private:
    int FWidth = 2000;
    int FHeight = 2000;
    bool FStoreSize = false;
    int FDPI = 96;
    TPictureSizeType FSizeType = pstDPI;
};
