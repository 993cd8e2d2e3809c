#pragma once
// A font of the option groups (name, size in points, style, colour), and the
// narrow canvas that option groups paint on; the renderers implement it.

#include "Common/Types.h"
#include "Converter/Core/PropInfo.h"

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
WENDLORE_ENUM_NAMES(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
using TFontStyles = TEnumSet<TFontStyle>;

// "B", "I", "U", "S" in this order for the styles of the set.
QString FontStyleToStr(TFontStyles Style);
// Every letter B, I, U or S found in Text, letter case ignored, adds its style.
TFontStyles StrToFontStyle(const QString& Text);

class TFont : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    QString Name = QStringLiteral("Tahoma");
    int Size = 8;
    TColor Color = 0;
    TFontStyles Style;
    void Assign(const TPersistent& Source) override;
};

// What the option groups need of a canvas: text and picture extents and
// drawing. Coordinates are canvas units; Opacity runs from 0 (nothing) to 255.
class IPaintCanvas {
public:
    virtual ~IPaintCanvas() = default;
    // A recorded drawing (a metafile) rather than pixels.
    virtual bool IsMetafile() const = 0;
    virtual int PixelsPerInch() const = 0;
    virtual TSize TextExtent(const QString& Text, const TFont& Font) = 0;
    // Draws Text with its top-left corner at X, Y, turned Rotate degrees
    // counter-clockwise about that corner.
    virtual void TextOut(int X, int Y, const QString& Text, const TFont& Font, int Rotate, int Opacity) = 0;
    // The picture's size in pixels; 0 x 0 when it cannot be read.
    virtual TSize ImageSize(const QString& FileName) = 0;
    virtual void DrawImage(const QString& FileName, int X, int Y, int Opacity) = 0;
};
