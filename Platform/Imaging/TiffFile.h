#pragma once
// TIFF files over libtiff: reading the pages of a file, writing pages to a
// new (multi-page) file in the compression and colours asked for, and
// copying pages from one file to another without decoding them. A file is
// written under a temporary name beside its target and takes the target's
// name only when complete.

#include "Common/Exceptions.h"

#include <QImage>
#include <QString>

#include <memory>

// A TIFF file that can't be read or written as asked.
WENDLORE_EXCEPTION(ETiffError, Exception)

enum class TTiffCompression { None, CcittRle, Group3, Group3_2D, Group4, Lzw, Jpeg, PackBits, AdobeDeflate, Deflate };

enum class TTiffColor {
    BlackWhite, // 1 bit
    Gray,       // 8 bits
    Palette16,  // 4 bits, 16 colours
    Palette256, // 8 bits, up to 256 colours
    Rgb,
    YCbCr,      // JPEG compression only
    Cmyk,
};

// How a page is stored. A colour the compression can't hold is replaced by
// the nearest one it can: CCITT compressions store black and white, JPEG 8
// bits per sample.
struct TTiffPageFormat {
    TTiffCompression Compression = TTiffCompression::Lzw;
    TTiffColor Color = TTiffColor::Rgb;
    bool WhiteIsZero = true; // black and white: 0 is white (the fax convention)
    int Dpi = 0;             // 0: no resolution recorded
    int JpegQuality = 80;
};

// The pages of an existing TIFF file. Raises ETiffError when the file can't
// be read as TIFF.
class TTiffReader {
public:
    explicit TTiffReader(const QString& FileName);
    ~TTiffReader();
    TTiffReader(const TTiffReader&) = delete;
    TTiffReader& operator=(const TTiffReader&) = delete;

    int PageCount() const { return FPageCount; }
    // Page Index (from 0) decoded: black-and-white pages as Format_Mono,
    // 8-bit grey ones as Format_Grayscale8, every other page opaque 32-bit.
    QImage ReadPage(int Index);
    // How page Index is stored (JpegQuality is not recorded in a file).
    TTiffPageFormat PageFormat(int Index);
    const QString& FileName() const { return FFileName; }

private:
    friend class TTiffWriter;
    struct TTiff;
    void Select(int Index);

    QString FFileName;
    std::unique_ptr<TTiff> F;
    int FPageCount = 0;
};

// A new TIFF file of one or more pages. Nothing is seen under FileName until
// Commit; without Commit the partial file is removed. Raises EFCreateError
// when the file can't be made, EOutputWriteError (the system's reason) when
// the disk does not take its bytes, ETiffError when a page can't be written.
class TTiffWriter {
public:
    // Big: the BigTIFF form, for files that may pass 4 GiB.
    explicit TTiffWriter(const QString& FileName, bool Big = false);
    ~TTiffWriter();
    TTiffWriter(const TTiffWriter&) = delete;
    TTiffWriter& operator=(const TTiffWriter&) = delete;

    // Appends Page in Format; transparent pixels become white.
    void AddPage(const QImage& Page, const TTiffPageFormat& Format);
    // Appends page Index of Source as it is stored, without decoding it.
    void CopyPage(TTiffReader& Source, int Index);
    int PageCount() const { return FPageCount; }
    // Ends the file and gives it its name (replacing a file of that name).
    void Commit();
    const QString& FileName() const { return FFileName; }

private:
    struct TOutput;
    void EndPage();
    // Raises Message: EOutputWriteError when a write of the file failed,
    // else ETiffError.
    [[noreturn]] void Raise(const QString& Message) const;

    QString FFileName;
    std::unique_ptr<TOutput> F;
    int FPageCount = 0;
};
