#pragma once
// Options of plain-text output: the encoding of the written file and a font
// description, justification and word wrap kept as settings.

#include "Converter/Core/cmFont.h"
#include "Converter/Core/cmFormatProp.h"

#include <QString>

#include <memory>

enum TTextCodepage {
    tcpANSI,    // the legacy 8-bit code page
    tcpUnicode, // UTF-16, little-endian
    tcpUTF8,
};
WENDLORE_ENUM_NAMES(TTextCodepage, "tcpANSI", "tcpUnicode", "tcpUTF8")

// A font description; writing the name, size, spacing or style marks it as set.
class TTextFont : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    const QString& Name() const { return FName; }
    void SetName(const QString& Value)
    {
        FName = Value;
        FEnabled = true;
    }
    int Size() const { return FSize; }
    void SetSize(int Value)
    {
        FSize = Value;
        FEnabled = true;
    }
    int CharSpacing() const { return FCharSpacing; }
    void SetCharSpacing(int Value)
    {
        FCharSpacing = Value;
        FEnabled = true;
    }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value)
    {
        FStyle = Value;
        FEnabled = true;
    }
    QString StyleStr() const { return FontStyleToStr(FStyle); }
    void SetStyleStr(const QString& Value) { SetStyle(StrToFontStyle(Value)); }

private:
    QString FName = QStringLiteral("Courier New");
    bool FEnabled = false;
    int FSize = 10;
    TFontStyles FStyle;
    int FCharSpacing = 0;
};

class TTXTFileProperties : public TCustomFormatProperties {
    WENDLORE_PUBLISHED()

public:
    TTXTFileProperties() : TCustomFormatProperties(nullptr) {}

    TTextCodepage CodePage() const { return FCodePage; }
    void SetCodePage(TTextCodepage Value) { FCodePage = Value; }
    bool Justify() const { return FJustify; }
    void SetJustify(bool Value) { FJustify = Value; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value) { FWordWrap = Value; }
    TTextFont* Font() const { return FFont.get(); }

private:
    TTextCodepage FCodePage = tcpUTF8;
    bool FJustify = true;
    std::unique_ptr<TTextFont> FFont = std::make_unique<TTextFont>();
    bool FWordWrap = true;
};
