#pragma once
// Emoji written as HTML character references (decimal, hexadecimal, or a
// pair of surrogate references) replaced by small inline PNG pictures, for
// the emoji the program has a picture of. Emoji written as plain characters
// are left alone.

#include "Common/TObject.h"

#include <QByteArray>
#include <QList>

// The search forms and, parallel to them, the decimal code point each
// stands for. Built once, on first use.
struct TEmojiTable {
    QList<QByteArray> Forms;
    QList<QByteArray> Values;
};
const TEmojiTable& EmojiTable();
// Adds the three forms of CodePoint when the program has its picture.
void AddEmojiForms(TEmojiTable& Table, char32_t CodePoint);

// The picture of an emoji as PNG bytes, drawn from the colour emoji font
// once and kept; empty when the program has none.
QByteArray EmojiResource(char32_t CodePoint);

class THTMLGoogleEmo : public TObject {
public:
    // Rewrites the document (UTF-8 bytes) in place.
    static void SetEmoIcons(QByteArray& Stream);
};
