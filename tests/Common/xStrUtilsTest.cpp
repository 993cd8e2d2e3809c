/*
 * Checks the string parser that ParseTokens returns, which hands out the tokens of a text one by
 * one. A parser is read either through Next and Eof, through its enumerator, or in a range-for
 * loop; reading moves it forward.
 */
#include "Common/xStrUtils.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList Collect(const std::shared_ptr<IStringParser>& Parser)
{
    QStringList R;
    for (const QString& Token : Parser) R << Token;
    return R;
}

TEST(StringParser, OnlyDelimitersYieldNothing)
{
    auto P = ParseTokens(QStringLiteral(";;;"), u';');
    EXPECT_TRUE(P->Eof());
    // Next past the end gives an empty string.
    EXPECT_EQ(P->Next(), QString());
    EXPECT_TRUE(Collect(ParseTokens(QString(), u';')).isEmpty());
}

TEST(StringParser, RunsOfDelimitersNeverYieldEmptyTokens)
{
    auto P = ParseTokens(QStringLiteral("pdf;;doc;"), u';');
    EXPECT_FALSE(P->Eof());
    EXPECT_EQ(P->Next(), QStringLiteral("pdf"));
    EXPECT_EQ(P->Next(), QStringLiteral("doc"));
    EXPECT_TRUE(P->Eof());
}

TEST(StringParser, EveryCharacterOfTheDelimiterStringSplits)
{
    EXPECT_EQ(Collect(ParseTokens(QStringLiteral(" a;b,c ;, d"), QStringLiteral("; ,"))),
              (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(Collect(ParseTokens(QStringLiteral("a|b"), CharSet{u'|'})), (QStringList{"a", "b"}));
}

TEST(StringParser, CharactersAboveLatin1AreNeverDelimiters)
{
    // U+0100 has a low byte of zero, so a lookup that cut the character to eight bits would
    // wrongly match #0.
    const QString Text = QString::fromUtf8("x\xC4\x80y z");
    // U+0100 in the text is not the delimiter #0 even though a set can hold #0.
    EXPECT_EQ(Collect(ParseTokens(Text, CharSet{u'\0', u' '})),
              (QStringList{QString::fromUtf8("x\xC4\x80y"), "z"}));
}

TEST(StringParser, RangeForOverATemporaryTextAndParser)
{
    QStringList R;
    // The joined text is a temporary that may be gone before the loop body runs, so the parser
    // cannot merely refer to it.
    for (const QString& Token : ParseTokens(QStringLiteral("eml") + QStringLiteral(";msg"), u';')) R << Token;
    EXPECT_EQ(R, (QStringList{"eml", "msg"}));
}

TEST(StringParser, EnumeratorFollowsMoveNextProtocol)
{
    auto P = ParseTokens(QStringLiteral("a b"), u' ');
    TStringParserEnumerator E = P->GetEnumerator();
    ASSERT_TRUE(E.MoveNext());
    EXPECT_EQ(E.Current(), QStringLiteral("a"));
    ASSERT_TRUE(E.MoveNext());
    EXPECT_EQ(E.Current(), QStringLiteral("b"));
    EXPECT_FALSE(E.MoveNext());
}

} // namespace
