/*
 * Holds the TIFF settings with their enums, and the abstract writer that receives them.
 * TTIFFileProperties keeps the values in plain fields; SetDPI also records that a resolution was
 * chosen, and SetMultipage may leave the old value in place. Once the settings are in, PrepareIO
 * hands them to an ITIFFWriterParams, so the class needs to know no concrete writer. The string
 * lists follow the order of the enumerators and must be kept in step with them.
 */
#pragma once
// Options of TIFF output, and the preparation of a TIFF writer's parameters.

#include "Converter/Core/ImageFormatProp.h"

enum TTIFFColorType { tctAuto, tctBW, tctGrayscale, tct16, tct256, tctTrueColor };
WENDLORE_ENUM_NAMES(TTIFFColorType, "tctAuto", "tctBW", "tctGrayscale", "tct16", "tct256", "tctTrueColor")
enum TIOTIFFPhotometInterpret {
    ioTIFF_WHITEISZERO, ioTIFF_BLACKISZERO, ioTIFF_RGB, ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK, ioTIFF_CMYK,
    ioTIFF_YCBCR, ioTIFF_CIELAB
};
WENDLORE_ENUM_NAMES(TIOTIFFPhotometInterpret, "ioTIFF_WHITEISZERO", "ioTIFF_BLACKISZERO", "ioTIFF_RGB",
                    "ioTIFF_RGBPALETTE", "ioTIFF_TRANSPMASK", "ioTIFF_CMYK", "ioTIFF_YCBCR", "ioTIFF_CIELAB")
enum TIOTIFFCompression {
    // Order matters: ShowWizardPage compares with ioTIFF_G4FAX, so a new fax kind belongs before
    // it and any other kind after it. A new kind also needs a case in PrepareIO, or it gets no
    // sample layout there.
    ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW, ioTIFF_OLDJPEG,
    ioTIFF_JPEG, ioTIFF_PACKBITS, ioTIFF_ZIP, ioTIFF_DEFLATE, ioTIFF_UNKNOWN
};
WENDLORE_ENUM_NAMES(TIOTIFFCompression, "ioTIFF_UNCOMPRESSED", "ioTIFF_CCITT1D", "ioTIFF_G3FAX1D",
                    "ioTIFF_G3FAX2D", "ioTIFF_G4FAX", "ioTIFF_LZW", "ioTIFF_OLDJPEG", "ioTIFF_JPEG",
                    "ioTIFF_PACKBITS", "ioTIFF_ZIP", "ioTIFF_DEFLATE", "ioTIFF_UNKNOWN")
enum TIOJPEGColorspace { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
WENDLORE_ENUM_NAMES(TIOJPEGColorspace, "ioJPEG_RGB", "ioJPEG_GRAYLEV", "ioJPEG_YCbCr", "ioJPEG_CMYK", "ioJPEG_YCbCrK")

// The writer parameters and picture conversions that preparing a TIFF needs;
// implemented by the renderer's TIFF writer.
class ITIFFWriterParams {
public:
    virtual ~ITIFFWriterParams() = default;
    virtual void SetCompression(TIOTIFFCompression Value) = 0;
    virtual void SetJPEGColorSpace(TIOJPEGColorspace Value) = 0;
    // PrepareIO may call this twice, first with the stored setting and then with
    // ioTIFF_WHITEISZERO; the later value has to win.
    virtual void SetPhotometInterpret(TIOTIFFPhotometInterpret Value) = 0;
    virtual void SetDPI(int Value) = 0;
    virtual void SetBitsPerSample(int Value) = 0;
    virtual void SetSamplesPerPixel(int Value) = 0;
    virtual void ConvertTo24Bit() = 0;
    // For grayscale output PrepareIO calls this after ConvertTo24Bit, so it starts from a 24-bit
    // picture.
    virtual void ConvertToGray() = 0;
};

class TTIFFileProperties : public TImageFormatProperties {
    WENDLORE_PUBLISHED()

public:
    explicit TTIFFileProperties(TCustomProperties* AOwner = nullptr);

    bool ShowWizardPage(const QString& Page, TCustomProperties* Properties) override;
    // Sets a resolution without raising FUserDPI, so IsUserDPI goes on telling whether SetDPI was
    // called.
    void InitDPI(int Value) { FDPI = Value; }
    bool IsUserDPI() const { return FUserDPI; }
    void PrepareIO(ITIFFWriterParams& IO) const;

    TIOTIFFPhotometInterpret PhotometInterpret() const { return FPhotometInterpret; }
    void SetPhotometInterpret(TIOTIFFPhotometInterpret Value) { FPhotometInterpret = Value; }
    TIOTIFFCompression Compression() const { return FCompression; }
    void SetCompression(TIOTIFFCompression Value) { FCompression = Value; }
    TIOJPEGColorspace JPEGColorSpace() const { return FJPEGColorSpace; }
    void SetJPEGColorSpace(TIOJPEGColorspace Value) { FJPEGColorSpace = Value; }
    int JPEGQuality() const { return FJPEGQuality; }
    // The field is a signed byte: only values from -128 to 127 come back unchanged from
    // JPEGQuality().
    void SetJPEGQuality(int Value) { FJPEGQuality = static_cast<qint8>(Value); }
    int DPI() const { return FDPI; }
    void SetDPI(int Value);
    TTIFFColorType Colors() const { return FColors; }
    void SetColors(TTIFFColorType Value) { FColors = Value; }
    bool Multipage() const { return FMultipage; }
    void SetMultipage(bool Value);
    bool wizardShowColors() const { return FwizardShowColors; }
    void SetwizardShowColors(bool Value) { FwizardShowColors = Value; }

private:
    TIOTIFFPhotometInterpret FPhotometInterpret = ioTIFF_RGB;
    TIOTIFFCompression FCompression = ioTIFF_LZW;
    TIOJPEGColorspace FJPEGColorSpace = ioJPEG_YCbCr;
    int FDPI = 300;
    bool FMultipage = false;
    // No method here sets this back to false.
    bool FUserDPI = false;
    qint8 FJPEGQuality = 80;
    TTIFFColorType FColors = tctTrueColor;
    // ClassPropTable adds no entry for this field, so it isn't reached by name like the others.
    bool FwizardShowColors = true;
};
