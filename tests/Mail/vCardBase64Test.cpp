/*
 * Checks the Base64 helpers against fixed pairs: encoding takes one byte from each character, and
 * decoding gives the bytes complete before the first foreign character.
 */
#include "Converter/Mail/vCardBase64.h"

#include <gtest/gtest.h>

TEST(vCardBase64, Encodes)
{
    struct TCase { QString In; const char* Out; };
    const TCase cases[] = {
        {QString(), ""},
        {QStringLiteral("a"), "YQ=="},
        {QStringLiteral("ab"), "YWI="},
        {QStringLiteral("abc"), "YWJj"},
        {QString(QChar(0x20AC)), "rA=="}, // only the low byte 0xAC counts
        {QString::fromLatin1("\xFF\x00\x10", 3), "/wAQ"},
    };
    for (const TCase& tc : cases) EXPECT_EQ(EncodeBase64Str(tc.In).toStdString(), tc.Out);
}

TEST(vCardBase64, DecodesUpToTheFirstCharacterOutsideTheAlphabet)
{
    struct TCase { const char* In; QByteArray Out; };
    // Only whole bytes come out: "YWJ" holds 18 bits, so two bytes, and a lone "Y" has 6, so none.
    const TCase cases[] = {
        {"YWJj", "abc"},
        {"YQ==", "a"},
        {"YWJj\r\nZGVm", "abc"},
        {"YWJ jZGVm", "ab"},
        {"", ""},
        {"Y", ""},
        {"/wAQ", QByteArray("\xFF\x00\x10", 3)},
    };
    for (const TCase& tc : cases) EXPECT_EQ(DecodeBase64Str(tc.In), tc.Out) << tc.In;
}
