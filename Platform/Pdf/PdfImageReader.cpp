/*
 * Turns a PDF image stream into the bytes of an XPS picture part, or into a decoded QImage. Both
 * public readers go through ReadPicture, which checks size, filters, colour space and depth, works
 * out the transparency, and then either keeps a JPEG or decodes the samples to pixels. Masks are
 * read before the picture's own data, because they decide whether that data is needed at all and
 * whether a JPEG can stay as it is. Sizes, filters and depths not handled here raise
 * EXpsInexpressible. An inline image is first rebuilt as a stream with full key names, so that it
 * can take the same path.
 */
#include "Platform/Pdf/PdfImageReader.h"

#include "Platform/Pdf/PdfColorSpace.h"
#include "Platform/Pdf/PdfContentLexer.h"
#include "Platform/Pdf/PdfNumbers.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace {

// The largest picture read: 64 megapixels.
constexpr qint64 kMaxPixels = qint64(64) << 20;
// 96 dots per inch, in dots per metre.
constexpr int kDotsPerMeter = 3780;

std::string Bytes(const std::shared_ptr<Buffer>& Data)
{
    // Copied by address and length, since picture data may hold zero bytes; the copy outlives the
    // buffer.
    return std::string(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize());
}

// A missing or non-numeric entry gives Default, so a picture without /Width gets 0 and is refused
// by the size check.
int IntOf(QPDFObjectHandle O, int Default = 0)
{
    return O.isNumber() ? BoundedInt(O.getNumericValue()) : Default;
}

// The filters of a stream, by name.
std::vector<std::string> Filters(QPDFObjectHandle Dict)
{
    std::vector<std::string> Out;
    // /Filter may be a single name or an array of names applied in order; without it the list
    // stays empty.
    QPDFObjectHandle F = Dict.getKey("/Filter");
    if (F.isName()) Out.push_back(F.getName());
    else if (F.isArray())
        for (int i = 0; i < F.getArrayNItems(); ++i)
            if (F.getArrayItem(i).isName()) Out.push_back(F.getArrayItem(i).getName());
    return Out;
}

// The samples of a picture, row by row, read as numbers of Bits bits.
class TSamples {
public:
    // Each row starts on a whole byte, so the stride rounds up: 10 pixels of 3 one-bit components
    // are 30 bits, which take 4 bytes.
    TSamples(const std::string& Data, int Width, int Height, int Components, int Bits)
        : FData(Data), FComponents(Components), FBits(Bits), FStride((qint64(Width) * Components * Bits + 7) / 8)
    {
        // Short data reads as zeros.
        if (qint64(FData.size()) < FStride * Height) FData.resize(size_t(FStride * Height), '\0');
    }
    // Sample k of row Y (k counts components across the row).
    unsigned At(int Y, qint64 k) const
    {
        const uchar* Row = reinterpret_cast<const uchar*>(FData.data()) + FStride * Y;
        switch (FBits) {
        case 8: return Row[k];
        case 16: return unsigned(Row[2 * k]) << 8 | Row[2 * k + 1];
        default: {
            // Samples under 8 bits are packed from the high bit down. With 2 bits, sample 5 starts
            // at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3. A sample never
            // straddles two bytes because the depths let through are 1, 2 and 4.
            const qint64 Bit = k * FBits;
            const unsigned Byte = Row[Bit / 8];
            return (Byte >> (8 - FBits - Bit % 8)) & ((1u << FBits) - 1);
        }
        }
    }
    const uchar* Row(int Y) const { return reinterpret_cast<const uchar*>(FData.data()) + FStride * Y; }

private:
    std::string FData;
    int FComponents, FBits;
    qint64 FStride;
};

// The decode range of each component: [Min, Min + Span].
struct TDecode {
    double Min[4] = {0, 0, 0, 0};
    double Span[4] = {1, 1, 1, 1};
    // Stays true when /Decode is absent or only repeats the default ranges; the row copies and the
    // kept JPEG depend on it.
    bool Default = true;
};

// Starts from the default ranges and overlays /Decode. A reversed range is kept as a negative
// span: [1 0] gives Min 1 and Span -1.
TDecode DecodeOf(QPDFObjectHandle Dict, int Components, int Bits, bool IndexedSpace)
{
    TDecode D;
    const double Max = std::ldexp(1.0, Bits) - 1;
    for (int c = 0; c < Components && c < 4; ++c) {
        D.Min[c] = 0;
        // An indexed sample must come out as the palette index itself: 8-bit sample 7 gives 7 /
        // 255 * 255 = 7. Other spaces get 0 to 1.
        D.Span[c] = IndexedSpace ? Max : 1;
    }
    QPDFObjectHandle A = Dict.getKey("/Decode");
    // An array too short for all components is ignored as a whole.
    if (!A.isArray() || A.getArrayNItems() < 2 * Components) return D;
    for (int c = 0; c < Components && c < 4; ++c) {
        const double Lo = A.getArrayItem(2 * c).isNumber() ? A.getArrayItem(2 * c).getNumericValue() : D.Min[c];
        const double Hi = A.getArrayItem(2 * c + 1).isNumber() ? A.getArrayItem(2 * c + 1).getNumericValue() : D.Min[c] + D.Span[c];
        if (Lo != D.Min[c] || Hi - Lo != D.Span[c]) D.Default = false;
        D.Min[c] = Lo;
        D.Span[c] = Hi - Lo;
    }
    return D;
}

// A grey picture's samples as bytes (a soft mask, a stencil): 0..255.
QImage GrayImage(QPDFObjectHandle Mask, bool Stencil)
{
    if (!Mask.isStream()) return QImage();
    QPDFObjectHandle Dict = Mask.getDict();
    const int W = IntOf(Dict.getKey("/Width")), H = IntOf(Dict.getKey("/Height"));
    // The product is taken in 64 bits, as two valid int sides can overflow an int; the check also
    // comes before any pixel memory is asked for.
    if (W <= 0 || H <= 0 || qint64(W) * H > kMaxPixels) throw EXpsInexpressible(QStringLiteral("a picture's mask of that size"));
    for (const std::string& F : Filters(Dict))
        if (F == "/JPXDecode" || F == "/JBIG2Decode" || F == "/CCITTFaxDecode")
            throw EXpsInexpressible(QStringLiteral("a picture's mask compressed as %1").arg(QString::fromStdString(F.substr(1))));
    // A stencil is one bit deep whatever its dictionary says.
    const int Bits = Stencil ? 1 : IntOf(Dict.getKey("/BitsPerComponent"), 8);
    if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16)
        throw EXpsInexpressible(QStringLiteral("a picture's mask of %1 bits").arg(Bits));
    const std::string Data = Bytes(Mask.getStreamData(qpdf_dl_all));
    // Data down to half the expected size is accepted, and TSamples fills the rest with zeros.
    if (qint64(Data.size()) * 2 < (qint64(W) * Bits + 7) / 8 * H)
        throw EXpsInexpressible(QStringLiteral("a picture's mask whose data is cut short"));
    const TSamples S(Data, W, H, 1, Bits);
    const TDecode D = DecodeOf(Dict, 1, Bits, false);
    const double Max = std::ldexp(1.0, Bits) - 1;
    QImage Out(W, H, QImage::Format_Grayscale8);
    for (int y = 0; y < H; ++y) {
        uchar* Row = Out.scanLine(y);
        for (int x = 0; x < W; ++x) {
            // A 4-bit sample 5 gives 5 / 15 = 0.333, stored as 85; with Decode [1 0] it gives
            // 0.667, stored as 170. Clamping keeps unusual ranges within a byte.
            const double V = D.Min[0] + S.At(y, x) / Max * D.Span[0];
            Row[x] = uchar(std::lround(std::clamp(V, 0.0, 1.0) * 255));
        }
    }
    return Out;
}

// Every pixel of Gray the same value: that value, else -1.
int Uniform(const QImage& Gray)
{
    // An image without pixels gives -1, the same answer as a mixed one.
    const int First = Gray.width() > 0 && Gray.height() > 0 ? Gray.constScanLine(0)[0] : -1;
    for (int y = 0; y < Gray.height(); ++y) {
        const uchar* Row = Gray.constScanLine(y);
        for (int x = 0; x < Gray.width(); ++x)
            if (Row[x] != First) return -1;
    }
    return First;
}

// Pixels of Picture under Alpha (grey, 255 opaque), scaled to fit.
QImage WithAlpha(const QImage& Picture, QImage Alpha)
{
    QImage Out = Picture.convertToFormat(QImage::Format_ARGB32);
    // The picture's size wins: the loop below reads both images at the same x and y, so a mask of
    // another size is stretched to it first.
    if (Alpha.size() != Out.size()) Alpha = Alpha.scaled(Out.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < Out.height(); ++y) {
        QRgb* Row = reinterpret_cast<QRgb*>(Out.scanLine(y));
        const uchar* A = Alpha.constScanLine(y);
        // The alphas are multiplied, so pixels already left out by a colour key or a stencil stay
        // out.
        for (int x = 0; x < Out.width(); ++x) Row[x] = qRgba(qRed(Row[x]), qGreen(Row[x]), qBlue(Row[x]), qAlpha(Row[x]) * A[x] / 255);
    }
    return Out;
}

QByteArray Png(QImage Picture)
{
    // PNG stores its resolution per metre, and 3780 * 0.0254 is about 96.
    Picture.setDotsPerMeterX(kDotsPerMeter);
    Picture.setDotsPerMeterY(kDotsPerMeter);
    QByteArray Out;
    QBuffer B(&Out);
    B.open(QIODevice::WriteOnly);
    QImageWriter Writer(&B, "png");
    if (!Writer.write(Picture)) throw EXpsInexpressible(QStringLiteral("a picture that could not be written"));
    return Out;
}

// A JPEG picture marked 96 dpi: its JFIF header set so, or one put in.
QByteArray Jpeg96(const std::string& Jpeg)
{
    QByteArray Out = QByteArray::fromStdString(Jpeg);
    static const QByteArray Jfif("\xFF\xE0\x00\x10JFIF\x00", 9);
    // Bytes 0 and 1 are the start marker, so a JFIF segment placed first begins at 2. Its unit is
    // then at 13 and the two densities, high byte first, at 14 to 17.
    if (Out.size() > 20 && Out.mid(2, 9) == Jfif) {
        Out[13] = 1; // dots per inch
        Out[14] = 0;
        Out[15] = 96;
        Out[16] = 0;
        Out[17] = 96;
        return Out;
    }
    // A whole JFIF segment of version 1.1: unit 1, both densities 0x0060 = 96, no thumbnail. It
    // goes right after the start marker, ahead of the segments already there.
    static const QByteArray Header("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x60\x00\x60\x00\x00", 18);
    return Out.left(2) + Header + Out.mid(2);
}

// The picture of Image: a JPEG kept as it is where nothing changes it,
// else PNG; or, with Pixels, always its pixels, put there.
TPdfPicture ReadPicture(QPDFObjectHandle Image, QPDFObjectHandle Resources, QRgb Stencil, QImage* Pixels)
{
    if (!Image.isStream()) throw EXpsInexpressible(QStringLiteral("a picture that is no stream"));
    QPDFObjectHandle Dict = Image.getDict();
    const int W = IntOf(Dict.getKey("/Width")), H = IntOf(Dict.getKey("/Height"));
    if (W <= 0 || H <= 0 || qint64(W) * H > kMaxPixels) throw EXpsInexpressible(QStringLiteral("a picture of that size"));
    const bool IsMask = Dict.getKey("/ImageMask").isBool() && Dict.getKey("/ImageMask").getBoolValue();
    bool Jpeg = false;
    for (const std::string& F : Filters(Dict)) {
        if (F == "/JPXDecode" || F == "/JBIG2Decode" || F == "/CCITTFaxDecode" || F == "/CCF")
            throw EXpsInexpressible(QStringLiteral("a picture compressed as %1").arg(QString::fromStdString(F.substr(1))));
        Jpeg = Jpeg || F == "/DCTDecode" || F == "/DCT";
    }
    // A stencil mask carries no colours of its own, so it is read as one grey component.
    const TPdfColorSpace Space = IsMask ? TPdfColorSpace::Device("/DeviceGray")
                                        : TPdfColorSpace::Read(Dict.getKey("/ColorSpace"), Resources);
    if (Space.Kind() == TPdfColorSpace::Unsupported || Space.Kind() == TPdfColorSpace::Pattern)
        throw EXpsInexpressible(QStringLiteral("a picture in the colour space %1").arg(Space.Name()));
    const int Components = Space.Components();
    const int Bits = IsMask ? 1 : IntOf(Dict.getKey("/BitsPerComponent"), 8);
    if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16)
        throw EXpsInexpressible(QStringLiteral("a picture of %1 bits").arg(Bits));

    QPDFObjectHandle SoftMask = Dict.getKey("/SMask");
    QPDFObjectHandle Mask = Dict.getKey("/Mask");
    QImage Alpha;
    // A soft mask takes precedence over a stencil in /Mask.
    if (SoftMask.isStream()) {
        Alpha = GrayImage(SoftMask, false);
        const int Value = Uniform(Alpha);
        // Nothing would show, so the picture's own data is never decoded, and Pixels is left
        // untouched.
        if (Value == 0) return TPdfPicture{QByteArray(), QByteArray(), W, H, true};
        // A fully opaque mask is dropped, which lets a JPEG still be kept as it is.
        if (Value == 255) Alpha = QImage();
    } else if (Mask.isStream()) {
        // A stencil: its samples 1 leave the picture out (0 with Decode [1 0]).
        Alpha = GrayImage(Mask, true);
        // GrayImage turns sample 1 into 255, but here 1 means left out, so the values are flipped
        // to make it alpha 0.
        Alpha.invertPixels();
    }
    const TDecode D = DecodeOf(Dict, Components, Bits, Space.Kind() == TPdfColorSpace::Indexed);
    const bool ColourKey = Mask.isArray();

    const std::vector<std::string> Filtered = Filters(Dict);
    // With a second filter the raw stream is not a JPEG file, and a mask, colour key or changed
    // decode range needs the pixels. Other colour spaces, CMYK among them, are decoded so that the
    // result is RGB.
    if (!Pixels && Jpeg && Filtered.size() == 1 && !IsMask && Alpha.isNull() && !ColourKey && D.Default
        && (Space.Kind() == TPdfColorSpace::Gray || Space.Kind() == TPdfColorSpace::Rgb))
        return TPdfPicture{Jpeg96(Bytes(Image.getRawStreamData())), "jpg", W, H, false};
    // Any other picture is decoded to its samples, JPEG included.
    const std::string Data = Bytes(Image.getStreamData(Jpeg ? qpdf_dl_all : qpdf_dl_generalized));
    // A 10 by 10 RGB picture of 8 bits needs 300 bytes: 149 are refused, while 150 pass and the
    // missing rows read as zeros.
    if (qint64(Data.size()) * 2 < (qint64(W) * Components * Bits + 7) / 8 * H)
        throw EXpsInexpressible(QStringLiteral("a picture whose data is cut short"));
    QImage Picture;
    {
        const TSamples S(Data, W, H, Components, Bits);
        const double Max = std::ldexp(1.0, Bits) - 1;
        if (IsMask) {
            // Samples 0 paint (1 with Decode [1 0]).
            Picture = QImage(W, H, QImage::Format_ARGB32);
            const bool Inverted = D.Min[0] == 1;
            for (int y = 0; y < H; ++y) {
                QRgb* Row = reinterpret_cast<QRgb*>(Picture.scanLine(y));
                // The comparison with Inverted swaps the painting sample: normally 0 gets the
                // Stencil colour and 1 is transparent, with Decode [1 0] the reverse.
                for (int x = 0; x < W; ++x) Row[x] = (S.At(y, x) == 0) != Inverted ? Stencil : qRgba(0, 0, 0, 0);
            }
        } else if (Bits == 8 && D.Default && Space.Kind() == TPdfColorSpace::Rgb && !ColourKey) {
            Picture = QImage(W, H, QImage::Format_RGB888);
            // Copied row by row because QImage pads its rows to 4 bytes: 5 pixels are 15 bytes in
            // the samples but 16 in the image.
            for (int y = 0; y < H; ++y) std::memcpy(Picture.scanLine(y), S.Row(y), size_t(W) * 3);
        } else if (Bits == 8 && D.Default && Space.Kind() == TPdfColorSpace::Gray && !ColourKey) {
            Picture = QImage(W, H, QImage::Format_Grayscale8);
            for (int y = 0; y < H; ++y) std::memcpy(Picture.scanLine(y), S.Row(y), size_t(W));
        } else {
            // Any other: each pixel's components decoded and made RGB; a
            // colour key leaves out the pixels whose samples are in its ranges.
            std::vector<int> Key;
            if (ColourKey)
                for (int i = 0; i < Mask.getArrayNItems(); ++i) Key.push_back(IntOf(Mask.getArrayItem(i)));
            // The key needs a low and a high bound for each component; a shorter array is ignored
            // and the picture stays opaque.
            const bool Keyed = ColourKey && int(Key.size()) >= 2 * Components;
            Picture = QImage(W, H, Keyed ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            for (int y = 0; y < H; ++y) {
                QRgb* Row = reinterpret_cast<QRgb*>(Picture.scanLine(y));
                for (int x = 0; x < W; ++x) {
                    double C[4] = {0, 0, 0, 0};
                    // Stays true only while every component lies in its range, so one outside
                    // keeps the pixel. Without a key it starts false and the pixel is opaque.
                    bool Inside = Keyed;
                    for (int c = 0; c < Components; ++c) {
                        const unsigned Raw = S.At(y, qint64(x) * Components + c);
                        C[c] = D.Min[c] + Raw / Max * D.Span[c];
                        // The key is compared with the raw sample, before the decode range: with
                        // bounds 250 and 255 throughout, 252 253 255 is left out and 252 100 255
                        // is kept.
                        if (Keyed) Inside = Inside && int(Raw) >= Key[size_t(2 * c)] && int(Raw) <= Key[size_t(2 * c + 1)];
                    }
                    double R, G, B;
                    Space.ToRgb(C, R, G, B);
                    Row[x] = qRgba(int(std::lround(R * 255)), int(std::lround(G * 255)), int(std::lround(B * 255)),
                                   Inside ? 0 : 255);
                }
            }
        }
    }
    if (!Alpha.isNull()) Picture = WithAlpha(Picture, Alpha);
    if (Pixels) {
        *Pixels = Picture;
        // The caller takes the pixels, so no PNG is encoded and the byte fields stay empty.
        return TPdfPicture{QByteArray(), QByteArray(), W, H, false};
    }
    return TPdfPicture{Png(Picture), "png", W, H, false};
}

} // namespace

TPdfPicture ReadPdfPicture(QPDFObjectHandle Image, QPDFObjectHandle Resources, QRgb Stencil)
{
    return ReadPicture(Image, Resources, Stencil, nullptr);
}

QImage ReadPdfImage(QPDFObjectHandle Image, QPDFObjectHandle Resources, QRgb Stencil)
{
    QImage Pixels;
    // Passing Pixels also rules out the kept JPEG, so a picture that isn't empty has its pixels
    // filled in.
    return ReadPicture(Image, Resources, Stencil, &Pixels).Empty ? QImage() : Pixels;
}

QPDFObjectHandle InlineImage(QPDF& Pdf, const TPdfOperand& Dict, const std::string& Data)
{
    // Keys and values need separate tables, since /I is /Interpolate as a key but /Indexed as a
    // value.
    static const std::map<std::string, std::string> Keys{
        {"/BPC", "/BitsPerComponent"}, {"/CS", "/ColorSpace"}, {"/D", "/Decode"}, {"/DP", "/DecodeParms"},
        {"/F", "/Filter"}, {"/H", "/Height"}, {"/IM", "/ImageMask"}, {"/I", "/Interpolate"}, {"/W", "/Width"}};
    static const std::map<std::string, std::string> Names{
        {"/G", "/DeviceGray"}, {"/RGB", "/DeviceRGB"}, {"/CMYK", "/DeviceCMYK"}, {"/I", "/Indexed"},
        {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"}, {"/LZW", "/LZWDecode"}, {"/Fl", "/FlateDecode"},
        {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"}};
    // A std::function, so that it can call itself for nested arrays and dictionaries; the filters
    // in [/A85 /Fl] are each written out in this way.
    std::function<QPDFObjectHandle(const TPdfOperand&)> Object = [&](const TPdfOperand& O) -> QPDFObjectHandle {
        switch (O.Kind) {
        case TPdfOperand::Number:
            // Whole numbers become PDF integers, so 8.0 is stored as 8 while 0.5 stays a real; the
            // bound keeps the conversion in range.
            return O.Value == std::floor(O.Value) && std::abs(O.Value) < 1e9 ? QPDFObjectHandle::newInteger(qint64(O.Value))
                                                                              : QPDFObjectHandle::newReal(O.Value, 6);
        case TPdfOperand::Bool: return QPDFObjectHandle::newBool(O.Value != 0);
        case TPdfOperand::Name: {
            const auto It = Names.find(O.Text);
            return QPDFObjectHandle::newName(It == Names.end() ? O.Text : It->second);
        }
        case TPdfOperand::String: return QPDFObjectHandle::newString(O.Text);
        case TPdfOperand::Array: {
            QPDFObjectHandle A = QPDFObjectHandle::newArray();
            for (const TPdfOperand& I : O.Items) A.appendItem(Object(I));
            return A;
        }
        case TPdfOperand::Dict: {
            QPDFObjectHandle D = QPDFObjectHandle::newDictionary();
            // Keys of nested dictionaries, such as decode parameters, are kept as given; only the
            // top level is expanded.
            for (const auto& [K, V] : O.Entries) D.replaceKey(K, Object(V));
            return D;
        }
        default: return QPDFObjectHandle::newNull();
        }
    };
    QPDFObjectHandle Stream = QPDFObjectHandle::newStream(&Pdf);
    // A handle on the stream's own dictionary: entries set through it belong to the stream. They
    // go in before the data, whose filter and parameters are looked up under the full names.
    QPDFObjectHandle Own = Stream.getDict();
    for (const auto& [K, V] : Dict.Entries) {
        const auto It = Keys.find(K);
        Own.replaceKey(It == Keys.end() ? K : It->second, Object(V));
    }
    // The data as it is, read through its filters.
    Stream.replaceStreamData(Data, Own.getKey("/Filter"), Own.getKey("/DecodeParms"));
    return Stream;
}
