/*
 * Publishes the JPEG settings on top of the image options, notes in FQualitySet that quality or
 * smoothing was set, and decides which wizard pages apply to JPEG output.
 */
#include "Converter/Core/JPEGFileProp.h"

#include "Converter/Core/cmProp.h"

const TPropTable& TJPEGFileProperties::ClassPropTable()
{
    using C = TJPEGFileProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TJPEGFileProperties"),
                                                     &TImageFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("Quality"), &C::Quality, &C::SetQuality).CmdIgnore().Default(QStringLiteral("80"))
        .Prop(QStringLiteral("Smoothing"), &C::Smoothing, &C::SetSmoothing).CmdIgnore().Default(QStringLiteral("0"))
        .Prop(QStringLiteral("ColorSpace"), &C::ColorSpace, &C::SetColorSpace).Default(QStringLiteral("ioJPEG_YCbCr"))
        .Prop(QStringLiteral("DPI"), &C::DPI, &C::SetDPI).Default(QStringLiteral("300"))
        .Prop(QStringLiteral("QualitySet"), &C::QualitySet, &C::SetQualitySet).CmdIgnore().Default(QStringLiteral("True"))
        .Build();
    return T;
}

TJPEGFileProperties::TJPEGFileProperties(TCustomProperties* AOwner)
    : TImageFormatProperties(AOwner)
{
    // Going through the setters also turns FQualitySet on, so a new object agrees with the table's
    // default of True.
    SetQuality(80);
    SetSmoothing(0);
}

void TJPEGFileProperties::SetQuality(int Value)
{
    FQuality = static_cast<qint8>(Value);
    FQualitySet = true;
}

void TJPEGFileProperties::SetSmoothing(int Value)
{
    FSmoothing = static_cast<qint8>(Value);
    FQualitySet = true;
}

bool TJPEGFileProperties::ShowWizardPage(const QString& Page, TCustomProperties* Properties)
{
    // The target format is asked of Properties, not of this object, and a null Properties hides
    // the page. JPEGPages, in any letter case, also needs iffBreakByPages among this object's
    // ImageFeatures.
    if (!Properties || !(Properties->IsConvertTo(QStringLiteral("JPEG")) || Properties->IsConvertTo(QStringLiteral("JPG"))))
        return false;
    if (Page.compare(QLatin1String("JPEGPages"), Qt::CaseInsensitive) == 0)
        return ImageFeatures().Contains(iffBreakByPages);
    return true;
}
