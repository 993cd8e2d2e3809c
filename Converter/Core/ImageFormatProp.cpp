/*
 * Publishes the image options by name, with CmdBreakByPages and CmdMakeOneFile as opposite views
 * of one flag in FImageOptions, and starts the page width from a replaceable screen query.
 */
#include "Converter/Core/ImageFormatProp.h"

#include <QGuiApplication>
#include <QScreen>

std::function<int()>& ScreenWidthProc()
{
    static std::function<int()> P = [] {
        // QGuiApplication::primaryScreen needs a GUI application; under a plain QCoreApplication,
        // or none at all, the cast gives null and the width is 0.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
        const QScreen* S = QGuiApplication::primaryScreen();
        return S ? S->geometry().width() : 0;
    };
    return P;
}

const TPropTable& TImageFormatProperties::ClassPropTable()
{
    using C = TImageFormatProperties;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TImageFormatProperties"),
                                                     &TCustomFormatProperties::ClassPropTable())
        .Prop(QStringLiteral("ImageOptions"), &C::ImageOptions, &C::SetImageOptions).Default(QString())
        .Prop(QStringLiteral("OnePageWidth"), &C::OnePageWidth, &C::SetOnePageWidth)
        .Prop(QStringLiteral("CmdBreakByPages"), &C::CmdBreakByPages, &C::SetCmdBreakByPages).CmdIgnore().Default(QStringLiteral("False"))
        .Prop(QStringLiteral("CmdMakeOneFile"), &C::CmdMakeOneFile, &C::SetCmdMakeOneFile).CmdIgnore().Default(QStringLiteral("True"))
        .Build();
    return T;
}

TImageFormatProperties::TImageFormatProperties(TCustomProperties* AOwner)
    : TCustomFormatProperties(AOwner)
{
    FOnePageWidth = ScreenWidthProc() ? ScreenWidthProc()() : 0;
}

void TImageFormatProperties::SetCmdBreakByPages(bool Value)
{
    TImageFormatOptions O = FImageOptions;
    if (Value) O.Include(iffBreakByPages);
    else O.Exclude(iffBreakByPages);
    // The setter masks the options with FImageFeatures, so without iffBreakByPages there a True
    // leaves the flag off and CmdMakeOneFile stays true.
    SetImageOptions(O);
}
