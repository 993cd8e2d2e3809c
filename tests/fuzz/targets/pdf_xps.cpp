// PDF pages made XPS and EMF: a whole PDF file (input that starts "%PDF"), else the
// input as the content stream of a page whose resources hold a font of
// drawn glyphs, a picture, graphics states, a shading, a pattern and a form.
#include "../FuzzCommon.h"
#include "../../PdfOfObjects.h"

#include "Platform/Pdf/EmfPages.h"
#include "Platform/Pdf/XpsWriter.h"

#include <QList>
#include <QStringList>

namespace {

// A one-page PDF of Content over resources of every kind the page reader uses.
QByteArray PageOf(const QByteArray& Content)
{
    QByteArray Widths, Names;
    for (int i = 0; i < 26; ++i) {
        Widths += " 600";
        Names += " /b";
    }
    const QByteArray Glyph = "600 0 50 0 550 700 d1 50 0 500 700 re f";
    const QByteArray Map = "/CIDInit /ProcSet findresource begin begincmap 1 beginbfrange <41> <5A> <0041> endbfrange endcmap";
    const QByteArray Form = "q 1 0 0 rg 0 0 10 10 re f /F1 12 Tf BT (AB) Tj ET Q";
    auto Stream = [](const QByteArray& Dict, const QByteArray& Data) {
        return "<< " + Dict + " /Length " + QByteArray::number(Data.size()) + " >>stream\n" + Data + "\nendstream";
    };
    const QList<QByteArray> Objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /X1 8 0 R /X2 9 0 R >> /ExtGState << /G1 << /ca 0.5 /CA 0.5 >> /G0 << /ca 0 >> >> "
        "/Shading << /S1 10 0 R >> /Pattern << /P1 << /PatternType 2 /Shading 10 0 R >> >> >> >>",
        Stream("", Content),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 "
        "/LastChar 90 /Widths [" + Widths + "] /Encoding << /Differences [65" + Names + "] >> /CharProcs << /b 6 0 R >> "
        "/ToUnicode 7 0 R >>",
        Stream("", Glyph),
        Stream("", Map),
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
               QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12)),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency >> /Resources << /Font << /F1 5 0 R >> >>",
               Form),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"};
    return PdfOfObjects(Objects);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Input = Fuzz::Bytes(Data, Size);
    const QByteArray Pdf = Input.startsWith("%PDF") ? Input : PageOf(Input);
    Fuzz::Guard([&] {
        QStringList Warnings;
        WriteXpsFromPdf(Pdf, Fuzz::ScratchFolder() + QStringLiteral("/page.xps"), Warnings);
    });
    // The same reading of the pages drawn into metafiles.
    Fuzz::Guard([&] { MakeEmfPages(Pdf, QByteArray(), 64, [](int, TEmfPage&) { return true; }); });
    return 0;
}
