/*
 * Checks the message filter and text file option groups through their setters, their command text
 * and a save and load. The filter tests hand SetCmd a comma-separated list of conditions, then
 * compare the stored conditions with the text that Cmd builds from them. The text file tests set a
 * code page, layout flags and a font, and follow them into a second object or load a font from
 * values written by hand. A setter can change more than its own value here, so the order of calls
 * within a test matters.
 */
#include "CoreFixtures.h"
#include "MailOptionFixtures.h"

#include "Converter/Core/MsgFilterProp.h"
#include "Converter/Core/TXTFileProp.h"

#include <gtest/gtest.h>

TEST(MsgFilter, SavesOnlyTheConditions)
{
    TMsgFilterProperties F;
    // The names are compared in order, and neither Enabled nor Cmd is among them, so saving either
    // one or moving a condition fails here.
    EXPECT_EQ(SavedNames(F), QStringList({"Sender", "Recipient", "Subject", "Body", "Attachments"}));
}

TEST(MsgFilter, RoundTripKeepsConditionsButNotTheSwitch)
{
    TMsgFilterProperties A, B;
    A.SetCmd(QStringLiteral("sender=Ann,rcpt=Bob,subject=Report,body=total,attach=exclude"));
    RoundTrip(A, B);
    EXPECT_EQ(B.Sender(), QStringLiteral("Ann"));
    EXPECT_EQ(B.Recipient(), QStringLiteral("Bob"));
    EXPECT_EQ(B.Subject(), QStringLiteral("Report"));
    EXPECT_EQ(B.Body(), QStringLiteral("total"));
    EXPECT_EQ(B.Attachments(), mfaExclude);
    // SetCmd switched A on, but the switch isn't saved, so B stays off. Cmd gives an empty text
    // for a filter that is off, although B now holds all five conditions.
    EXPECT_FALSE(B.Enabled());
    EXPECT_EQ(B.Cmd(), QString());
}

// One row of the grammar table: Cmd goes in, the middle fields are the parsed state, and ReadBack
// is what Cmd() must return. ReadBack can differ from the input because names come back in lower
// case and ignored items are dropped.
struct FilterCase {
    const char* Cmd;
    bool Enabled;
    const char* Sender;
    const char* Recipient;
    const char* Subject;
    const char* Body;
    TMsgFilterAttachments Attach;
    const char* ReadBack;
};

class FilterGrammar : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterGrammar, Parses)
{
    const FilterCase& C = GetParam();
    TMsgFilterProperties F;
    F.SetCmd(QString::fromUtf8(C.Cmd));
    EXPECT_EQ(F.Enabled(), C.Enabled);
    EXPECT_EQ(F.Sender(), QString::fromUtf8(C.Sender));
    EXPECT_EQ(F.Recipient(), QString::fromUtf8(C.Recipient));
    EXPECT_EQ(F.Subject(), QString::fromUtf8(C.Subject));
    EXPECT_EQ(F.Body(), QString::fromUtf8(C.Body));
    EXPECT_EQ(F.Attachments(), C.Attach);
    EXPECT_EQ(F.Cmd(), QString::fromUtf8(C.ReadBack));
}

// Names and the attach word match in any case, while a value keeps its own. The first equals sign
// splits an item, so "rcpt=a=b" gives the recipient "a=b". Quotes around a whole item protect its
// comma and turn doubled quotes inside into one; in an unquoted item such as body=x""y both stay.
// Text with no usable condition still enables the filter, but blanks alone don't. mfaAll is not
// written back.
INSTANTIATE_TEST_SUITE_P(
    Cmd, FilterGrammar,
    ::testing::Values(
        FilterCase{"sender=ann", true, "ann", "", "", "", mfaAll, "sender=ann"},
        FilterCase{"attach=include", true, "", "", "", "", mfaInclude, "attach=include"},
        FilterCase{"SUBJECT=Big News,Attach=EXCLUDE", true, "", "", "Big News", "", mfaExclude,
                   "subject=Big News,attach=exclude"},
        // A blank after the comma makes the name " rcpt", which is ignored.
        FilterCase{"sender=a, rcpt=b", true, "a", "", "", "", mfaAll, "sender=a"},
        FilterCase{"\"subject=a,b\",body=x\"\"y", true, "", "", "a,b", "x\"\"y", mfaAll, "subject=a,b,body=x\"\"y"},
        FilterCase{"\"body=say \"\"hi\"\"\"", true, "", "", "", "say \"hi\"", mfaAll, "body=say \"hi\""},
        FilterCase{"attach=some,nothing,x=1", true, "", "", "", "", mfaAll, ""},
        FilterCase{"rcpt=a=b", true, "", "a=b", "", "", mfaAll, "rcpt=a=b"},
        FilterCase{"   ", false, "", "", "", "", mfaAll, ""}));

TEST(MsgFilter, BlankCmdDisablesAndKeepsConditions)
{
    TMsgFilterProperties F;
    F.SetCmd(QStringLiteral("sender=ann,attach=include"));
    // Blank text only turns the filter off; it doesn't clear what the first call stored.
    F.SetCmd(QStringLiteral("  "));
    EXPECT_FALSE(F.Enabled());
    EXPECT_EQ(F.Sender(), QStringLiteral("ann"));
    EXPECT_EQ(F.Attachments(), mfaInclude);
    EXPECT_EQ(F.Cmd(), QString());
}

TEST(MsgFilter, ValueWithCommaSplitsWhenWrittenBack)
{
    TMsgFilterProperties F, G;
    F.SetCmd(QStringLiteral("\"subject=a,b\""));
    // Cmd writes subject=a,b without the outer quotes, so G reads two items, "subject=a" and "b",
    // and the second sets nothing.
    G.SetCmd(F.Cmd());
    EXPECT_EQ(G.Subject(), QStringLiteral("a"));
}

// ---- Text file options ------------------------------------------------------

TEST(TextFileOptions, NewObjectSavesTheseNames)
{
    TTXTFileProperties T;
    EXPECT_EQ(SavedNames(T), QStringList({"CodePage", "Justify", "WordWrap", "Font/Name", "Font/Size",
                                          "Font/CharSpacing", "Font/Enabled", "Font/StyleStr"}));
    EXPECT_EQ(T.CodePage(), tcpUTF8);
    EXPECT_FALSE(T.Font()->Enabled());
    EXPECT_EQ(T.Font()->Name(), QStringLiteral("Courier New"));
    EXPECT_EQ(T.Font()->Size(), 10);
}

TEST(TextFileOptions, RoundTrip)
{
    TTXTFileProperties A, B;
    A.SetCodePage(tcpUnicode);
    A.SetJustify(false);
    A.SetWordWrap(false);
    A.Font()->SetName(QStringLiteral("Mono"));
    A.Font()->SetSize(12);
    A.Font()->SetCharSpacing(2);
    A.Font()->SetStyleStr(QStringLiteral("bu"));
    RoundTrip(A, B);
    EXPECT_EQ(ValueSnapshot(B), ValueSnapshot(A));
    // The letters were given as "bu" and are read back in upper case.
    EXPECT_EQ(B.Font()->StyleStr(), QStringLiteral("BU"));
}

TEST(TextFileOptions, StyleLetters)
{
    TTextFont F;
    F.SetStyleStr(QStringLiteral("us"));
    EXPECT_EQ(F.Style(), TFontStyles({fsUnderline, fsStrikeOut}));
    F.SetStyleStr(QStringLiteral("SUIB"));
    // Letters come back in the fixed order B, I, U, S, whatever order they were set in.
    EXPECT_EQ(F.StyleStr(), QStringLiteral("BIUS"));
    // The font is switched off first to show that setting a style turns it on again, even when no
    // letter in the text is known.
    F.SetEnabled(false);
    F.SetStyleStr(QStringLiteral("xyz"));
    EXPECT_TRUE(F.Style().IsEmpty());
    EXPECT_TRUE(F.Enabled());
}

TEST(TextFileOptions, DisabledFontWithStyleLoadsEnabled)
{
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\p"), true);
    Ini.WriteString(QStringLiteral("Enabled"), QStringLiteral("False"));
    Ini.WriteString(QStringLiteral("StyleStr"), QStringLiteral("B"));
    TTextFont F;
    // Enabled comes before StyleStr in the saved order, so the stored "False" is applied first and
    // the style "B" then switches the font on.
    LoadPropsFromIni(Ini, *BuildPersistentPropList(F), F);
    EXPECT_TRUE(F.Enabled());
    EXPECT_EQ(F.Style(), TFontStyles({fsBold}));
}
