#pragma once
// Qt's PDF writer maps each glyph it embeds back to the lowest code point
// the font shows with that glyph, so a character whose glyph the font shares
// with an earlier one is read back from the PDF as that one: "页" as the
// radical "⻚", a space as a tab. Where the drawn text is known, the maps of
// the written PDF are put right: a code point that was not drawn becomes the
// drawn character of the same glyph.

#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QPDF;

// Code point in Qt's maps -> the character drawn, for Texts drawn in their fonts.
QHash<char32_t, char32_t> DrawnCharacterFixes(const QList<QPair<QFont, QString>>& Texts);

// Puts Fixes into the ToUnicode maps of every font of Pdf.
void FixToUnicodeMaps(QPDF& Pdf, const QHash<char32_t, char32_t>& Fixes);

// Gives the codes the maps of Pdf (Qt's drawing of Texts, in their order)
// leave out the characters drawn with them: Qt's PDF writer maps glyphs
// back through the basic plane of the font's cmap only, so a glyph of a
// character beyond it (an emoji, drawn in a fallback font) has no text.
void CompleteToUnicodeMaps(QPDF& Pdf, const QList<QPair<QFont, QString>>& Texts);
