#pragma once
// A font of a PDF page as XPS shows it: the glyph, the characters and the
// advance of each character code of the text drawn with it, and a TrueType
// program to embed. Composite fonts over TrueType programs (Identity-H) keep
// their program, given the tables it lacks (a cmap of its characters, as
// the ToUnicode map says); Type 3 fonts, whose glyphs are drawn by procedures, get
// one made from the outlines of those procedures. A glyph whose procedure
// does more than fill an outline (a picture, colours) is left empty in that
// program and drawn as its procedure says.

#include "Platform/Pdf/XpsMarkup.h"

#include <QByteArray>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <unordered_map>
#include <vector>

class TPdfFont {
public:
    // Reads the font dictionary Font; raises EXpsInexpressible for a font
    // XPS can't show as text (its kind or encoding, or no embedded program).
    explicit TPdfFont(QPDFObjectHandle Font);

    // The character codes of a string shown with the font, in order.
    void Codes(const std::string& String, std::vector<unsigned>& Out) const;
    // The glyph of Code in Program().
    quint16 Glyph(unsigned Code) const;
    // The characters Code stands for (from the ToUnicode map, else the
    // program's cmap); empty when the font does not say.
    QString Text(unsigned Code) const;
    // The horizontal advance of Code in text space, for a font size of 1.
    double Width(unsigned Code) const;
    // Word spacing applies to Code (a one-byte code 32).
    bool IsWordSpace(unsigned Code) const { return FOneByte && Code == 32; }
    // The TrueType program the glyphs are in, with every table a font needs.
    const QByteArray& Program() const { return FProgram; }
    // A digest of Program(): tells fonts apart where their addresses can't
    // (a font read anew may take the place of one let go).
    const QByteArray& Key() const { return FKey; }
    // The advance of glyph Glyph in the program, in ems; -1 when unknown.
    double GlyphAdvance(quint16 Glyph) const;
    // The outline of glyph Glyph in the program, in ems (y up).
    QPainterPath GlyphOutline(quint16 Glyph) const;
    // A glyph of the program that draws nothing and takes no advance (0
    // when it has none): it stands for characters that another glyph of
    // their cluster draws.
    quint16 EmptyGlyph() const { return FEmptyGlyph; }

    // Type 3 fonts: glyph space to text space, the resources of the glyph
    // procedures, and the procedure of a glyph that must be drawn as it
    // says (null for a glyph that is in the program).
    bool IsType3() const { return FType3; }
    const QTransform& FontMatrix() const { return FFontMatrix; }
    QPDFObjectHandle Resources() const { return FResources; }
    QPDFObjectHandle Procedure(unsigned Code) const;
    // The procedure of any glyph of a Type 3 font (null when it has none).
    QPDFObjectHandle GlyphProcedure(unsigned Code) const;

private:
    void ReadComposite(QPDFObjectHandle Font);
    void ReadType3(QPDFObjectHandle Font);
    void ReadToUnicode(QPDFObjectHandle Map);
    void ReadAdvances();
    void CompleteProgram(const QString& Name);

    bool FOneByte = false;
    bool FType3 = false;
    QByteArray FProgram;
    QByteArray FKey;
    std::unordered_map<unsigned, QString> FText;
    std::unordered_map<quint16, char32_t> FProgramCharacters;  // glyph -> character, from the program's cmap
    std::unordered_map<unsigned, double> FWidths;  // text-space advances
    double FDefaultWidth = 1;
    std::vector<quint16> FCidToGid;  // empty: identity
    std::vector<double> FAdvances;   // of each glyph of the program, in ems
    quint16 FEmptyGlyph = 0;
    QTransform FFontMatrix;
    QPDFObjectHandle FResources;
    std::unordered_map<unsigned, QPDFObjectHandle> FProcedures;  // drawn as they say
    std::unordered_map<unsigned, QPDFObjectHandle> FGlyphProcedures;  // of every glyph
};
