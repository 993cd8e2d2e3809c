// Our metafile player: EMF, WMF and their compressed forms, read for their
// size, drawn at their own size and drawn scaled.
#include "../FuzzCommon.h"

#include "Platform/Imaging/MetafileReader.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text records draw with fonts, which need the GUI application. It is
    // never destroyed: taken down by the exit handlers, after the fuzzer's
    // threads, it crashes in its own clean-up.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* App = new QGuiApplication(*argc, *argv);
    Q_UNUSED(App);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Bytes = Fuzz::Bytes(Data, Size);
    TryMetafile(Bytes);
    Fuzz::Guard([&] {
        TMetafileInfo Info;
        ReadMetafile(Bytes, Info, true);
        ReadMetafile(Bytes, Info);
    });
    Fuzz::Guard([&] { RenderMetafileStream(Bytes, 64, 48); });
    return 0;
}
