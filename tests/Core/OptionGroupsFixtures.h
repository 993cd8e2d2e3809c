/*
 * Shared test equipment for the option groups: real groups inside one options object, and
 * stand-alone fakes for the places where groups send their settings. Each fake turns the calls it
 * logs into text lines in Calls, in the order they arrive, so a test can compare a whole sequence
 * at once. Public fields set what the PDF and canvas fakes answer, which lets a test steer the
 * code that calls them. The texts are part of the contract: changing a format string changes what
 * the tests must expect.
 */
#pragma once
// An options object holding every option group, recording fakes of the PDF
// document, the canvas and the TIFF writer, and helpers that list what a
// group saves.

#include "Common/TxmlNode.h"
#include "Common/XMLIni.h"
#include "Converter/Core/CommentProp.h"
#include "Converter/Core/DocFileProp.h"
#include "Converter/Core/Formats/PDF/PDFFileProp.h"
#include "Converter/Core/ImageFormatProp.h"
#include "Converter/Core/JPEGFileProp.h"
#include "Converter/Core/PaperProp.h"
#include "Converter/Core/PictureProp.h"
#include "Converter/Core/TIFFileProp.h"
#include "Converter/Core/WatermarkProp.h"
#include "Converter/Core/cmProp.h"

#include <QStringList>

#include <memory>
#include <ostream>


enum TGroupConvertType { gctPDF, gctTIFF, gctTIF, gctJPEG, gctJPG, gctDOC, gctPNG, gctHTML };
// The names must stand in the order of the enumerators, because a name is found by using the value
// as an index. TIFF and JPEG each have two spellings here, as separate values.
WENDLORE_ENUM_NAMES(TGroupConvertType, "gctPDF", "gctTIFF", "gctTIF", "gctJPEG", "gctJPG", "gctDOC", "gctPNG",
                    "gctHTML")

// A title is not a format group; this one makes it a property of the options.
class TGroupOptions : public TCustomProperties {
    // Brings in the declaration of ClassPropTable, which is defined next to the constructor.
    WENDLORE_PUBLISHED()

public:
    TGroupOptions();
    TGroupConvertType ConvertType = gctPDF;
    // The options own their groups, so a raw pointer to a group, such as one from FindProperty, is
    // valid only while this object lives.
    std::unique_ptr<PaperProp::TPaperProperties> Paper;
    std::unique_ptr<TWatermarkProperties> Watermark;
    std::unique_ptr<TPageTitle> Title;
    std::unique_ptr<TPDFFileProperties> PDF;
    std::unique_ptr<TTIFFileProperties> TIFF;
    std::unique_ptr<TJPEGFileProperties> JPEG;
    std::unique_ptr<TImageFormatProperties> Image;
    std::unique_ptr<TPictureProperties> Picture;
    std::unique_ptr<TDocFileProperties> Doc;
};

// "Key\Name=Value" for every value a group saves, keys relative to the group.
QStringList SavedValues(const TPersistent& Object);
// Saves Source and loads the result into Dest.
void SaveLoad(const TPersistent& Source, TPersistent& Dest);

class TRecordingPDF : public TxPDF {
public:
    // Where a document made by a factory leaves its calls when freed.
    QStringList* Sink = nullptr;
    // Code that gets its document from a factory may free it before the test can look at Calls, so
    // the lines are copied out at the last moment. The list that Sink points to must outlive the
    // document; with a null Sink nothing is copied.
    ~TRecordingPDF() override
    {
        if (Sink) *Sink = Calls;
    }
    QStringList Calls;
    // These are the answers the fake gives, and a test changes them to lead the caller down
    // another path. NextImage grows by one with each added image, so the images are numbered 1, 2,
    // 3.
    int LoadResult = 1;
    int DAHandle = 7;
    int DAInfoResult = 1;
    int NextImage = 1;
    // Asking for a size returns one of these and leaves no line in Calls.
    double ImageW = 96, ImageH = 48, PageW = 612, PageH = 792;

    // The comma operator logs first and then yields the result, so a call that is told to fail
    // still shows up in Calls.
    int LoadFromFile(const QString& F) override { return Log(QStringLiteral("LoadFromFile ") + F), LoadResult; }
    int SaveToFile(const QString& F) override { return Log(QStringLiteral("SaveToFile ") + F), 1; }
    int SetInformation(int Key, const QString& T) override { return Log(QStringLiteral("SetInformation %1 %2").arg(Key).arg(T)), 1; }
    int DAOpenFile(const QString& F) override { return Log(QStringLiteral("DAOpenFile ") + F), DAHandle; }
    int DASetInformation(int H, const QString& N, const QString& T) override
    {
        // Both texts are filled in by one arg call, so a percent sign followed by a digit in N is
        // not taken for the place of T.
        return Log(QStringLiteral("DASetInformation %1 %2 %3").arg(H).arg(N, T)), DAInfoResult;
    }
    void DASetPageMode(int H, int M) override { Log(QStringLiteral("DASetPageMode %1 %2").arg(H).arg(M)); }
    void DASetPageLayout(int H, int L) override { Log(QStringLiteral("DASetPageLayout %1 %2").arg(H).arg(L)); }
    void DACloseFile(int H) override { Log(QStringLiteral("DACloseFile %1").arg(H)); }
    void SetPageMode(int M) override { Log(QStringLiteral("SetPageMode %1").arg(M)); }
    void SetPageLayout(int L) override { Log(QStringLiteral("SetPageLayout %1").arg(L)); }
    void SetOpenActionDestination(int P, int Z) override { Log(QStringLiteral("SetOpenActionDestination %1 %2").arg(P).arg(Z)); }
    void RemoveOpenAction() override { Log(QStringLiteral("RemoveOpenAction")); }
    int EncodePermissions(bool A, bool B, bool C, bool D, bool E, bool F, bool G, bool H) override
    {
        // Each flag gets its own bit, A the lowest and H the highest, so the number shows exactly
        // which flags were set. With only A and C true it is 1 + 4 = 5. The same number is
        // returned, so a test can find it again in the Encrypt line.
        const int V = A | B << 1 | C << 2 | D << 3 | E << 4 | F << 5 | G << 6 | H << 7;
        Log(QStringLiteral("EncodePermissions %1").arg(V));
        return V;
    }
    void Encrypt(const QString& O, const QString& U, int S, int P) override
    {
        Log(QStringLiteral("Encrypt %1 %2 %3 %4").arg(O, U).arg(S).arg(P));
    }
    // The returned number is the one before the increase. O is not logged.
    int AddImageFromFile(const QString& F, int O) override { return Log(QStringLiteral("AddImageFromFile ") + F), NextImage++; }
    void SetOrigin(int O) override { Log(QStringLiteral("SetOrigin %1").arg(O)); }
    void SelectImage(int I) override { Log(QStringLiteral("SelectImage %1").arg(I)); }
    double ImageWidth() override { return ImageW; }
    double ImageHeight() override { return ImageH; }
    double PageWidth() override { return PageW; }
    double PageHeight() override { return PageH; }
    void DrawImage(double L, double T, double W, double H) override
    {
        Log(QStringLiteral("DrawImage %1 %2 %3 %4").arg(L).arg(T).arg(W).arg(H));
    }

private:
    void Log(const QString& S) { Calls << S; }
};

// Measuring ignores the text, font and file and answers with fixed sizes, so a test can work out
// the expected positions by hand.
class TRecordingCanvas : public IPaintCanvas {
public:
    QStringList Calls;
    bool Metafile = false;
    TSize Extent{100, 20};
    TSize Picture{40, 30};

    bool IsMetafile() const override { return Metafile; }
    int PixelsPerInch() const override { return 96; }
    TSize TextExtent(const QString&, const TFont&) override { return Extent; }
    void TextOut(int X, int Y, const QString& Text, const TFont& F, int Rotate, int Opacity) override
    {
        // Text and font name are filled in together, then size, rotation and opacity. The text
        // "Hi" at 5, 6 in Tahoma 8, unrotated and with opacity 50, gives "TextOut 5 6 Hi [Tahoma
        // 8] 0 50".
        Calls << QStringLiteral("TextOut %1 %2 %3 [%4 %5] %6 %7").arg(X).arg(Y).arg(Text, F.Name).arg(F.Size).arg(Rotate).arg(Opacity);
    }
    TSize ImageSize(const QString&) override { return Picture; }
    void DrawImage(const QString& F, int X, int Y, int Opacity) override
    {
        // The file name is left out, so a test can compare only position and opacity.
        Calls << QStringLiteral("DrawImage %1 %2 %3").arg(X).arg(Y).arg(Opacity);
    }
};

class TRecordingTIFFWriter : public ITIFFWriterParams {
public:
    QStringList Calls;
    // Enum values are logged by name, with the value as index into the name list, which keeps
    // expectations readable and independent of the numbers.
    void SetCompression(TIOTIFFCompression V) override { Calls << QStringLiteral("Compression ") + EnumNames<TIOTIFFCompression>()[V]; }
    void SetJPEGColorSpace(TIOJPEGColorspace V) override { Calls << QStringLiteral("ColorSpace ") + EnumNames<TIOJPEGColorspace>()[V]; }
    void SetPhotometInterpret(TIOTIFFPhotometInterpret V) override
    {
        Calls << QStringLiteral("Photomet ") + EnumNames<TIOTIFFPhotometInterpret>()[V];
    }
    void SetDPI(int V) override { Calls << QStringLiteral("DPI %1").arg(V); }
    void SetBitsPerSample(int V) override { Calls << QStringLiteral("Bits %1").arg(V); }
    void SetSamplesPerPixel(int V) override { Calls << QStringLiteral("Samples %1").arg(V); }
    void ConvertTo24Bit() override { Calls << QStringLiteral("To24Bit"); }
    void ConvertToGray() override { Calls << QStringLiteral("ToGray"); }
};
