/*
 * Publishes the TIFF options as named properties, tells which wizard pages apply to them, and
 * turns them into calls on a writer. The property table works through the class's own getters and
 * setters, so a value set by name has the same side effects as one set in code. PrepareIO passes
 * the general values on first and then lets compression and colour type decide the sample layout.
 */
#include "Converter/Core/TIFFileProp.h"

#include "Converter/Core/cmProp.h"

const TPropTable& TTIFFileProperties::ClassPropTable()
{
    using C = TTIFFileProperties;
    // Built once, on the first call, on top of the parent's table. The default texts repeat the
    // field initializers in the header, so change both together.
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TTIFFileProperties"),
                                                     &TImageFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("PhotometInterpret"), &C::PhotometInterpret, &C::SetPhotometInterpret).Default(QStringLiteral("ioTIFF_RGB"))
        .Prop(QStringLiteral("Compression"), &C::Compression, &C::SetCompression).Default(QStringLiteral("ioTIFF_LZW"))
        .Prop(QStringLiteral("JPEGColorSpace"), &C::JPEGColorSpace, &C::SetJPEGColorSpace).Default(QStringLiteral("ioJPEG_YCbCr"))
        .Prop(QStringLiteral("JPEGQuality"), &C::JPEGQuality, &C::SetJPEGQuality).Default(QStringLiteral("80"))
        .Prop(QStringLiteral("DPI"), &C::DPI, &C::SetDPI).Default(QStringLiteral("300"))
        .Prop(QStringLiteral("Colors"), &C::Colors, &C::SetColors).Default(QStringLiteral("tctTrueColor"))
        .Prop(QStringLiteral("Multipage"), &C::Multipage, &C::SetMultipage).Default(QStringLiteral("False"))
        .Build();
    return T;
}

// The page width starts at 0 here: the screen is not asked.
TTIFFileProperties::TTIFFileProperties(TCustomProperties* AOwner)
    : TImageFormatProperties(AOwner, NoScreen{})
{
}

// A write through here, the table's DPI entry included, raises FUserDPI, even when the value stays
// the same.
void TTIFFileProperties::SetDPI(int Value)
{
    FDPI = Value;
    FUserDPI = true;
}

void TTIFFileProperties::SetMultipage(bool Value)
{
    // Without the break-by-pages feature the call changes nothing, not even from true to false.
    if (ImageFeatures().Contains(iffBreakByPages)) FMultipage = Value;
}

bool TTIFFileProperties::ShowWizardPage(const QString& Page, TCustomProperties* Properties)
{
    if (!Properties || !(Properties->IsConvertTo(QStringLiteral("TIFF")) || Properties->IsConvertTo(QStringLiteral("TIF"))))
        return false;
    if (Page.compare(QLatin1String("TIFFJPEGColorSpace"), Qt::CaseInsensitive) == 0
        || Page.compare(QLatin1String("TIFFJPEGQuality"), Qt::CaseInsensitive) == 0)
        return FCompression == ioTIFF_JPEG;
    // Relies on the order of TIOTIFFCompression: the four fax kinds, 1 to 4, hide this page, while
    // 0 and everything from 5 (ioTIFF_LZW) up show it.
    if (Page.compare(QLatin1String("TIFFPhotometInterpret"), Qt::CaseInsensitive) == 0)
        return FCompression == ioTIFF_UNCOMPRESSED || FCompression > ioTIFF_G4FAX;
    return true;
}

void TTIFFileProperties::PrepareIO(ITIFFWriterParams& IO) const
{
    IO.SetCompression(FCompression);
    IO.SetJPEGColorSpace(FJPEGColorSpace);
    IO.SetPhotometInterpret(FPhotometInterpret);
    IO.SetDPI(FDPI);
    auto BlackWhite = [&] {
        IO.SetBitsPerSample(1);
        IO.SetSamplesPerPixel(1);
        // Replaces the photometric value PrepareIO has already passed on, so this must run after
        // that call.
        IO.SetPhotometInterpret(ioTIFF_WHITEISZERO);
    };
    auto TrueColor = [&] {
        IO.SetBitsPerSample(8);
        IO.SetSamplesPerPixel(3);
        IO.ConvertTo24Bit();
    };
    switch (FCompression) {
    case ioTIFF_CCITT1D:
    case ioTIFF_G3FAX1D:
    case ioTIFF_G3FAX2D:
    case ioTIFF_G4FAX: BlackWhite(); break;
    case ioTIFF_JPEG: TrueColor(); break;
    case ioTIFF_UNCOMPRESSED:
    case ioTIFF_LZW:
    case ioTIFF_PACKBITS:
    case ioTIFF_ZIP:
    case ioTIFF_DEFLATE:
        // FColors counts only for these compressions; fax kinds are fixed to one bit and JPEG to
        // 24.
        switch (FColors) {
        case tctBW: BlackWhite(); break;
        case tctGrayscale:
            TrueColor();
            IO.ConvertToGray();
            break;
        case tctTrueColor: TrueColor(); break;
        case tct16:
            IO.SetBitsPerSample(4);
            IO.SetSamplesPerPixel(1);
            break;
        case tct256:
            IO.SetBitsPerSample(8);
            IO.SetSamplesPerPixel(1);
            break;
        // Leaves the sample layout as the writer already has it.
        case tctAuto: break;
        }
        break;
    default: break;
    }
}
