/*
 * Publishes a picture's pixel size and resolution as named properties and passes the resolution on
 * to the owner's format groups. A size comes from inches and a resolution, or from one text that
 * also switches the size type to pstSize. The owner's groups are reached through property tables
 * alone, so this code needs none of their classes.
 */
#include "Converter/Core/PictureProp.h"

#include "Common/xUtils.h"
#include "Converter/Core/cmProp.h"

#include <cmath>

const TPropTable& TPictureProperties::ClassPropTable()
{
    using C = TPictureProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TPictureProperties"),
                                                     &TCustomFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("Width"), &C::Width, &C::SetWidth).Default(QStringLiteral("2000"))
        .Prop(QStringLiteral("Height"), &C::Height, &C::SetHeight).Default(QStringLiteral("2000"))
        .Prop(QStringLiteral("StoreSize"), &C::StoreSize, &C::SetStoreSize).Default(QStringLiteral("False"))
        .Prop(QStringLiteral("DPI"), &C::DPI, &C::SetDPI).Default(QStringLiteral("96"))
        .Prop(QStringLiteral("SizeType"), &C::SizeType, &C::SetSizeType).Default(QStringLiteral("pstDPI"))
        .Prop(QStringLiteral("SizeCmd"), &C::SizeCmd, &C::SetSizeCmd).CmdIgnore().Default(QString())
        .Build();
    return T;
}

bool TPictureProperties::ShowWizardPage(const QString& Page, TCustomProperties* Properties)
{
    // A null Properties hides the page, since the target type decides whether it is shown.
    if (Page.compare(QLatin1String("PictureSize"), Qt::CaseInsensitive) != 0 || !Properties) return false;
    static const QStringList Types{QStringLiteral("TIF"), QStringLiteral("TIFF"), QStringLiteral("JPEG"),
                                   QStringLiteral("JPG"), QStringLiteral("BMP"), QStringLiteral("GIF"),
                                   QStringLiteral("PNG"), QStringLiteral("EMF"), QStringLiteral("WMF")};
    return Types.contains(Properties->GetConvertTypeCmd(), Qt::CaseInsensitive);
}

void TPictureProperties::InitSize(double WidthInch, double HeightInch, int ADPI)
{
    SetDPI(ADPI);
    // At 96 DPI, 8.5 by 11 inches become 816 by 1056 pixels. The size type stays as it was.
    FWidth = static_cast<int>(std::lround(ADPI * WidthInch));
    FHeight = static_cast<int>(std::lround(ADPI * HeightInch));
}

void TPictureProperties::SetDPI(int Value)
{
    FDPI = Value;
    TCustomProperties* O = Owner();
    if (!O) return;
    for (const char* Name : {"TIFF", "JPEG"}) {
        const TPropInfo* P = O->PropTable().Find(QString::fromLatin1(Name));
        // An owner that lacks the group, or holds a null object there, is passed over without an
        // error.
        if (!P || P->Kind != TPropKind::Object) continue;
        TPersistent* Group = GetObjectProp(*O, *P);
        if (!Group) continue;
        if (const TPropInfo* D = Group->PropTable().Find(QStringLiteral("DPI")); D && !D->IsReadOnly())
            SetPropValue(*Group, *D, Value);
    }
}

QString TPictureProperties::SizeCmd() const
{
    // A size governed by DPI has no text form; with pstSize, 800 and 600 give "800x600".
    if (FSizeType != pstSize || FWidth <= 0 || FHeight <= 0) return QString();
    return QString::number(FWidth) + QLatin1Char('x') + QString::number(FHeight);
}

void TPictureProperties::SetSizeCmd(const QString& Value)
{
    const TSize S = StrToSize(Value, TSize{FWidth, FHeight});
    FWidth = S.cx;
    FHeight = S.cy;
    // Giving a size selects pstSize, without which SizeCmd would return an empty text.
    FSizeType = pstSize;
}
