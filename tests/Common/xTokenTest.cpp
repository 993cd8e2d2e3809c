/*
 * Checks TToken, a cursor that walks over a text, and the free functions for words and strings.
 * Positions count from 1, and the cursor at the end stands one past the last character. The Skip
 * methods return the text they pass, the Copy methods also append it to Dest, and LastN remembers
 * a length that Prior uses to step back. The tests therefore depend on the order of calls, with
 * First, SetPosition or SetSource starting a new round.
 */
#include "Common/xToken.h"

#include <gtest/gtest.h>

namespace {

const CharSet Space{u' '};

TEST(TToken, SkipWordWalksWordsToTheEnd)
{
    // Two blanks in a row yield no empty word between "a" and "b"; at the end the result is an
    // empty string.
    TToken T(QStringLiteral("a  b"), Space);
    EXPECT_EQ(T.SkipWord(), QStringLiteral("a"));
    EXPECT_FALSE(T.Eof());
    EXPECT_EQ(T.SkipWord(), QStringLiteral("b"));
    EXPECT_TRUE(T.Eof());
    EXPECT_EQ(T.SkipWord(), QString());
}

TEST(TToken, SkipBlanksStopsRightAfterTheBreakSymbol)
{
    TToken T(QStringLiteral("\t\tx"), CharSet{u'\t'});
    // The run holds two tabs, but the break symbol ends it after the first, at position 2; the
    // next call without one takes the rest.
    EXPECT_EQ(T.SkipBlanks(QChar(u'\t')), QStringLiteral("\t"));
    EXPECT_EQ(T.Position(), 2);
    EXPECT_EQ(T.SkipBlanks(), QStringLiteral("\t"));
    EXPECT_EQ(T.CurrentChar(), QChar(u'x'));
}

TEST(TToken, TokensTakeCharactersAboveLatin1)
{
    // The five UTF-8 bytes before the blank are two characters, U+0100 and U+4E2D; neither may be
    // taken for a blank.
    TToken T(QString::fromUtf8("\xC4\x80\xE4\xB8\xAD x"), Space);
    EXPECT_EQ(T.SkipToken().size(), 2);
    EXPECT_EQ(T.CurrentChar(), QChar(u' '));
}

TEST(TToken, SkipToTokenWithAndWithoutTheToken)
{
    TToken T(QStringLiteral("ab>cd"), Space);
    bool Found = false;
    // With true the token is part of the result and the cursor lands behind it; with false, as
    // below, it is left out and the cursor stops on it.
    EXPECT_EQ(T.SkipToToken(QStringLiteral(">"), Found, true), QStringLiteral("ab>"));
    EXPECT_TRUE(Found);
    EXPECT_EQ(T.CurrentChar(), QChar(u'c'));

    T.First();
    EXPECT_EQ(T.SkipToToken(QStringLiteral(">"), Found, false), QStringLiteral("ab"));
    EXPECT_EQ(T.CurrentChar(), QChar(u'>'));
    // LastN is 1 here although two characters were passed.
    EXPECT_EQ(T.LastN, 1);
}

TEST(TToken, SkipToTokenNotFoundGivesTheRest)
{
    TToken T(QStringLiteral("abc"), Space);
    T.SetPosition(2);
    // Starts as true so that the check below proves the call clears it.
    bool Found = true;
    EXPECT_EQ(T.SkipToToken(QStringLiteral("x"), Found, true), QStringLiteral("bc"));
    EXPECT_FALSE(Found);
    EXPECT_EQ(T.Position(), 4);

    T.First();
    // An empty token counts as not found and gives the whole rest.
    EXPECT_EQ(T.SkipToToken(QString(), Found, false), QStringLiteral("abc"));
    EXPECT_FALSE(Found);
}

TEST(TToken, SkipToTokenInsensitiveIgnoresAsciiCaseOnly)
{
    TToken T(QStringLiteral("x<BODY>y"), Space);
    bool Found = false;
    EXPECT_EQ(T.SkipToTokenInsensitive(QStringLiteral("<body>"), Found, true), QStringLiteral("x<BODY>"));
    EXPECT_TRUE(Found);
    EXPECT_EQ(T.SkipToEOF(), QStringLiteral("y"));

    // Upper and lower case differ only in a non-ASCII letter here, so the search has to fail.
    TToken U(QString::fromUtf8("\xC3\x89t\xC3\xA9"), Space); // "Été"
    U.SkipToTokenInsensitive(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), Found, false);
    EXPECT_FALSE(Found);
}

TEST(TToken, SkipToEOLSplitsCrLfLines)
{
    TToken T(QStringLiteral("one\r\ntwo"), Space);
    // CR and LF are passed together as one line end and are not part of the result.
    EXPECT_EQ(T.SkipToEOL(), QStringLiteral("one"));
    EXPECT_EQ(T.CurrentChar(), QChar(u't'));
    EXPECT_EQ(T.SkipToEOL(), QStringLiteral("two"));
    EXPECT_TRUE(T.Eof());
}

TEST(TToken, SkipSymbolRunsPastTheEnd)
{
    TToken T(QStringLiteral("abc"), Space);
    T.Last();
    // From position 3 the cursor moves the full three steps to 6, though only "c" is left to
    // return. Once past the end, a further call changes neither the position nor LastN.
    EXPECT_EQ(T.SkipSymbol(3), QStringLiteral("c"));
    EXPECT_EQ(T.Position(), 6);
    EXPECT_EQ(T.CurrentChar(), QChar(0));
    EXPECT_EQ(T.SkipSymbol(1), QString());
    EXPECT_EQ(T.Position(), 6);
    EXPECT_EQ(T.LastN, 3);
}

TEST(TToken, SkipDigitAndSkipSpace)
{
    // The empty blank set shows that SkipSpace uses its own set of white space; SkipDigit accepts
    // the sign and the decimal point.
    TToken T(QStringLiteral("-12.5 \t\r\nx"), CharSet{});
    EXPECT_EQ(T.SkipDigit(), QStringLiteral("-12.5"));
    EXPECT_EQ(T.SkipSpace(), QStringLiteral(" \t\r\n"));
    EXPECT_EQ(T.CurrentChar(), QChar(u'x'));
}

TEST(TToken, CopyOperationsBuildDest)
{
    TToken T(QStringLiteral("key = value"), Space);
    // Dest grows as "key", "key:", "key: ", "key: value"; the first blank and the "=" are skipped,
    // so they do not reach it.
    T.CopyToken();
    T.SkipBlanks();
    T.SkipSymbol(1);
    T.CopyDest(QStringLiteral(":"));
    T.CopyBlanks();
    T.CopyToEOF();
    EXPECT_EQ(T.Dest, QStringLiteral("key: value"));

    // A new source also empties Dest.
    T.SetSource(QStringLiteral("abc def"));
    EXPECT_EQ(T.Dest, QString());
    T.SkipToken();
    // The prefix goes into Dest but not into the result. Prior then moves back over the three
    // characters, from position 4 to 1.
    EXPECT_EQ(T.CopyLast(QStringLiteral("<")), QStringLiteral("abc"));
    EXPECT_EQ(T.Dest, QStringLiteral("<abc"));
    T.Prior();
    EXPECT_EQ(T.Position(), 1);
}

TEST(TToken, PriorTokenScansBackToTheBlank)
{
    TToken T(QStringLiteral("ab cd ef"), Space);
    T.SetPosition(5); // on 'd'
    // The character under the cursor belongs to the token, and the cursor ends on the blank before
    // it, at 3. For a token at the start of the text it ends at 0, before the first character.
    EXPECT_EQ(T.PriorToken(), QStringLiteral("cd"));
    EXPECT_EQ(T.Position(), 3);
    // The cursor now stands on a blank: nothing, and it stays.
    EXPECT_EQ(T.PriorToken(), QString());
    EXPECT_EQ(T.Position(), 3);

    T.SetPosition(2);
    EXPECT_EQ(T.PriorToken(), QStringLiteral("ab"));
    EXPECT_EQ(T.Position(), 0);
}

TEST(TToken, PriorToTokenFindsOccurrencesEndingBeforeTheCursor)
{
    TToken T(QStringLiteral("<a>text"), Space);
    T.SetPosition(6);
    // The occurrence covers positions 1 and 2: true puts the cursor on its first character, false
    // right behind it, at 3.
    EXPECT_TRUE(T.PriorToToken(QStringLiteral("<a"), true));
    EXPECT_EQ(T.Position(), 1);
    T.SetPosition(6);
    EXPECT_TRUE(T.PriorToToken(QStringLiteral("<a"), false));
    EXPECT_EQ(T.Position(), 3);

    // Cursor inside the only occurrence.
    T.SetPosition(2);
    EXPECT_FALSE(T.PriorToToken(QStringLiteral("<a"), true));
    EXPECT_EQ(T.Position(), 2);
}

TEST(TToken, SkipHTMLTags)
{
    TToken T(QStringLiteral("  <p> <b>bold"), Space);
    // Blanks before and between tags are passed together with the tags.
    T.SkipHTMLTags();
    EXPECT_EQ(T.SkipToEOF(), QStringLiteral("bold"));

    TToken U(QStringLiteral("<p>x <unclosed"), Space);
    U.SkipHTMLTags();
    EXPECT_EQ(U.CurrentChar(), QChar(u'x'));
    // Position 6 is the "<" of the tag without an end, which is skipped up to the end of the text.
    U.SetPosition(4 + 2);
    U.SkipHTMLTags();
    EXPECT_TRUE(U.Eof());
}

// ---------------------------------------------------------------------------

TEST(Words, CountPositionAndExtract)
{
    const CharSet Semi{u';'};
    // "a" stands at 2 and "b" at 5. Word number 0 is treated as 1, and a number past the last word
    // gives position 0 and an empty string.
    const QString S = QStringLiteral(";a;;b;");
    EXPECT_EQ(WordCount(S, Semi), 2);
    EXPECT_EQ(ExtractWord(S, 2, Semi), QStringLiteral("b"));
    EXPECT_EQ(ExtractWord(S, 0, Semi), QStringLiteral("a"));
    EXPECT_EQ(WordPosition(S, 2, Semi), 5);
    EXPECT_EQ(WordPosition(S, 3, Semi), 0);
    EXPECT_EQ(ExtractWord(S, 3, Semi), QString());
    EXPECT_EQ(WordCount(QStringLiteral(";;"), Semi), 0);
    EXPECT_EQ(WordCount(QString(), Semi), 0);
}

TEST(Words, TrimWordDelims)
{
    QString S = QStringLiteral(" ,a, b ,");
    TrimWordDelims(S, CharSet{u' ', u','});
    EXPECT_EQ(S, QStringLiteral("a, b"));
}

TEST(Words, FindWholeWord)
{
    const CharSet Semi{u';'};
    // The result counts from 1, with -1 for no match. A hit counts only with a delimiter or the
    // text's edge on both sides: in "AAA;AA" the hits at 1 and 2 touch another "A", so 5 is the
    // answer.
    struct Case { const char* S; const char* Word; int Expected; } Cases[] = {
        {"PDF;DOC", "DOC", 5},
        {"PDF;DOC", "DO", -1},
        {"PDF;DOC", "PDF", 1},
        {"DOCX;DOC", "DOC", 6},   // the first occurrence does not count
        {"AAA;AA", "AA", 5},
        {"PDF", "", -1},
    };
    for (const Case& c : Cases)
        EXPECT_EQ(FindWholeWord(QString::fromLatin1(c.S), QString::fromLatin1(c.Word), Semi), c.Expected)
            << c.S << " / " << c.Word;
    EXPECT_EQ(FindWholeWordText(QStringLiteral("pdf;doc"), QStringLiteral("DOC"), Semi), 5);
    EXPECT_EQ(FindWholeWord(QStringLiteral("pdf;doc"), QStringLiteral("DOC"), Semi), -1);
}

TEST(Strings, ReplaceAllAndCase)
{
    // Matches are taken from the left without overlap: the first two letters become "b" and the
    // single "a" left over stays.
    EXPECT_EQ(ReplaceAll(QStringLiteral("aaa"), QStringLiteral("aa"), QStringLiteral("b")), QStringLiteral("ba"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("aAa"), QStringLiteral("a"), QStringLiteral("x")), QStringLiteral("xAx"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));

    EXPECT_TRUE(EqualText(QStringLiteral("Mail.EML"), QStringLiteral("mail.eml")));
    // Case is ignored for ASCII letters only.
    EXPECT_FALSE(EqualText(QString::fromUtf8("\xC3\x89"), QString::fromUtf8("\xC3\xA9")));
    EXPECT_TRUE(TextInArray(QStringLiteral("PDF"), {QStringLiteral("doc"), QStringLiteral("pdf")}));
    EXPECT_FALSE(TextInArray(QStringLiteral("PDF"), {}));
}

TEST(Strings, SmallHelpers)
{
    EXPECT_EQ(LastChar(QString()), QChar(0));
    EXPECT_EQ(LastChar(QStringLiteral("ab")), QChar(u'b'));
    EXPECT_EQ(RightChars(QStringLiteral("abc"), 2), QStringLiteral("bc"));
    // A count beyond the length gives the whole text, and a negative one for RepeatChar below
    // gives an empty string.
    EXPECT_EQ(RightChars(QStringLiteral("abc"), 9), QStringLiteral("abc"));
    EXPECT_EQ(TrimChars(QStringLiteral("--a-b--"), CharSet{u'-'}), QStringLiteral("a-b"));
    EXPECT_EQ(TrimChars(QStringLiteral("---"), CharSet{u'-'}), QString());
    EXPECT_EQ(RepeatChar(u'x', 3), QStringLiteral("xxx"));
    EXPECT_EQ(RepeatChar(u'x', -1), QString());
}

TEST(Strings, PadString)
{
    // Align 0 fills on the right, 1 on the left and 2 on both sides, with the odd character on the
    // left: three for width 5 split into two and one. A width below the length does not cut the
    // text, and another Align value leaves it as it is.
    struct Case { int Len; int Align; const char* Expected; } Cases[] = {
        {5, 0, "ab***"}, {5, 1, "***ab"}, {5, 2, "**ab*"}, {6, 2, "**ab**"}, {1, 0, "ab"}, {5, 3, "ab"},
    };
    for (const Case& c : Cases) {
        QString S = QStringLiteral("ab");
        PadString(S, u'*', c.Len, c.Align);
        EXPECT_EQ(S, QString::fromLatin1(c.Expected)) << c.Len << "/" << c.Align;
    }
}

} // namespace
