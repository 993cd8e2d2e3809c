/*
 * Checks how a template text is cut into literals and macros and how a macro turns a value into
 * text. TTemplate parses on construction; the caller then sets each macro's Value, and
 * TTemplate::Value joins literals and values in order. TMacro formats integers, strings and dates
 * by its Format alone, so those tests build a bare macro without a template.
 */
#include "Common/xTemplate.h"

#include <gtest/gtest.h>

namespace {

// Holds the two parsed fields that the scanner cases compare.
struct Part {
    QString name;
    QString format;
};

std::vector<Part> Macros(const TTemplate& t)
{
    std::vector<Part> out;
    for (const TMacro& m : t) out.push_back({m.Name, m.Format});
    return out;
}

// The name is a mere filler; only the format matters to the conversions under test.
TMacro WithFormat(const QString& format)
{
    TMacro m;
    m.Name = QStringLiteral("x");
    m.Format = format;
    return m;
}

} // namespace

TEST(TTemplate, ParsesMacrosAndLiterals)
{
    // The delimiter string gives the opening sign, the closing sign and the divider between name
    // and format, in that order.
    TTemplate t(QStringLiteral("[Page:3] of [Total]"), {}, QStringLiteral("[]:"));
    ASSERT_EQ(t.Count(), 2);
    // With a format the name is lower-cased; without one it keeps its case.
    EXPECT_EQ(t.GetMacro(0).Name, QStringLiteral("page"));
    EXPECT_EQ(t.GetMacro(0).Format, QStringLiteral("3"));
    EXPECT_EQ(t.GetMacro(0).Source(), QStringLiteral("[page:3]"));
    EXPECT_EQ(t.GetMacro(1).Name, QStringLiteral("Total"));
    EXPECT_TRUE(t.GetMacro(1).IsName(QStringLiteral("TOTAL")));
    EXPECT_EQ(t.GetMacro(1).Source(), QStringLiteral("[Total]"));

    t.GetMacro(0).Value = QStringLiteral("007");
    EXPECT_EQ(t.Value(), QStringLiteral("007 of ")); // an unset macro gives nothing
    t.GetMacro(1).Value = QStringLiteral("9");
    EXPECT_EQ(t.Value(), QStringLiteral("007 of 9"));
    t.ClearValues();
    EXPECT_EQ(t.Value(), QStringLiteral(" of "));
}

TEST(TTemplate, ScannerEdgeCases)
{
    struct Case {
        QString text;
        QString delims;
        std::vector<Part> macros;
        QString literalValue; // Value() with every macro empty
    };
    // An empty pair of signs yields no macro, and a closing sign without an opening one is literal
    // text. A second opening sign inside a macro belongs to its name, and a macro left open runs
    // to the end of the text. Only the first divider splits: "[ A : yy : mm ]" gives the name "a"
    // and the format "yy : mm", both trimmed.
    const Case cases[] = {
        {QStringLiteral("[]abc"), QStringLiteral("[]:"), {}, QStringLiteral("abc")},
        {QStringLiteral("a]b"), QStringLiteral("[]:"), {}, QStringLiteral("a]b")},
        {QStringLiteral("[a[b]c"), QStringLiteral("[]:"), {{QStringLiteral("a[b"), {}}}, QStringLiteral("c")},
        {QStringLiteral("x[open"), QStringLiteral("[]:"), {{QStringLiteral("open"), {}}}, QStringLiteral("x")},
        {QStringLiteral("[ A : yy : mm ]"), QStringLiteral("[]:"), {{QStringLiteral("a"), QStringLiteral("yy : mm")}}, {}},
        {QStringLiteral("<DATE:yyyymmdd>_<x>"), QStringLiteral("<>:"),
         {{QStringLiteral("date"), QStringLiteral("yyyymmdd")}, {QStringLiteral("x"), {}}}, QStringLiteral("_")},
        {QStringLiteral("p[Page=2]"), QStringLiteral("[]="), {{QStringLiteral("page"), QStringLiteral("2")}}, QStringLiteral("p")},
        {QStringLiteral("[a:b]"), QStringLiteral("[]="), {{QStringLiteral("a:b"), {}}}, {}},
    };
    for (const Case& c : cases) {
        TTemplate t(c.text, c.delims);
        const auto got = Macros(t);
        // Stops on a wrong count, as the loop below indexes both lists.
        ASSERT_EQ(got.size(), c.macros.size()) << c.text.toStdString();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.macros[i].name) << c.text.toStdString();
            EXPECT_EQ(got[i].format, c.macros[i].format) << c.text.toStdString();
        }
        EXPECT_EQ(t.Value(), c.literalValue) << c.text.toStdString();
    }
}

TEST(TTemplate, SourceUsesColonWhateverTheDivider)
{
    // Parsed with "=" as the divider, yet Source writes ":", so its result does not parse the same
    // way under these delimiters.
    TTemplate t(QStringLiteral("[Page=3][title=x]"), QStringLiteral("[]="));
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.GetMacro(1).Source(), QStringLiteral("[title:x]"));
}

TEST(TTemplate, FileNameOptionReplacesInvalidCharacters)
{
    const QString value = QStringLiteral("a:b\\c/d*e?f\"g<h>i|j\tk\u00e9\u4e2d");
    struct Case {
        TTemplateOptions options;
        QString expected;
    };
    // Without options the text passes unchanged. toFileName replaces the listed signs and the tab
    // with "_", in the literal "x:" as well as in the value, but keeps non-ASCII letters.
    // toAllowFolders spares both slashes.
    const Case cases[] = {
        {{}, QStringLiteral("x:") + value},
        {toFileName, QStringLiteral("x_a_b_c_d_e_f_g_h_i_j_k\u00e9\u4e2d")},
        {toFileName | toAllowFolders, QStringLiteral("x_a_b\\c/d_e_f_g_h_i_j_k\u00e9\u4e2d")},
    };
    for (const Case& c : cases) {
        TTemplate t(QStringLiteral("x:[v]"), c.options, QStringLiteral("[]:"));
        t.GetMacro(0).Value = value;
        EXPECT_EQ(t.Value(), c.expected);
    }
}

TEST(TMacro, IntegerIsZeroPaddedToTheFormatWidth)
{
    struct Case {
        QString format;
        qint64 value;
        QString expected;
    };
    // The format is a minimum width: longer numbers are not cut, so 123 with "2" stays 123. The
    // minus sign counts towards the width, so -5 with "4" gives "-005". A format that is empty or
    // not a number pads nothing, and the last value does not fit in 32 bits.
    const Case cases[] = {
        {QStringLiteral("3"), 7, QStringLiteral("007")},  {QStringLiteral("1"), 7, QStringLiteral("7")},
        {QStringLiteral(""), 42, QStringLiteral("42")},    {QStringLiteral("x"), 42, QStringLiteral("42")},
        {QStringLiteral("2"), 123, QStringLiteral("123")}, {QStringLiteral("4"), -5, QStringLiteral("-005")},
        {QStringLiteral("12"), 5000000000LL, QStringLiteral("005000000000")},
    };
    for (const Case& c : cases) EXPECT_EQ(WithFormat(c.format).Get(c.value), c.expected) << c.format.toStdString();
    // A plain int has to reach the integer conversion too.
    EXPECT_EQ(WithFormat(QStringLiteral("3")).Get(7), QStringLiteral("007"));
}

TEST(TMacro, StringIsCutOrPicked)
{
    struct Case {
        QString format;
        QString value;
        QString expected;
    };
    // A number keeps at most that many leading characters. A pair of brackets picks the text
    // between them and gives nothing when they are missing or when a closing one comes first, as
    // in "a) b (c)". With "|" the part before the first bar and the bars themselves disappear.
    const Case cases[] = {
        {QStringLiteral("2"), QStringLiteral("Hello"), QStringLiteral("He")},
        {QStringLiteral("9"), QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral(""), QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral("()"), QStringLiteral("John (Sales) Doe"), QStringLiteral("Sales")},
        {QStringLiteral("()"), QStringLiteral("a) b (c)"), QStringLiteral("")},
        {QStringLiteral("()"), QStringLiteral("no brackets"), QStringLiteral("")},
        {QStringLiteral("<>"), QStringLiteral("Ann <ann@x.org>"), QStringLiteral("ann@x.org")},
        {QStringLiteral("|"), QStringLiteral("a|b|c"), QStringLiteral("bc")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithFormat(c.format).Get(c.value), c.expected) << c.format.toStdString() << " " << c.value.toStdString();
}

TEST(TMacro, DateFollowsItsFormat)
{
    TFormatSettings fs;
    // Both separators differ from the signs typed in the formats, so it shows where "/" and ":"
    // are replaced: "yy/m/d" gives "24.3.7" and "hh:nn" gives "14-05".
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u'-';
    fs.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    const TDateTime when = DateTimeUtil::EncodeDate(2024, 3, 7) + DateTimeUtil::EncodeTime(14, 5, 9, 45);
    struct Case {
        QString format;
        TDateTime value;
        QString expected;
    };
    // An empty format writes a time without a date as hhnnss and anything with a date in the short
    // date format. "mm" means the month, but minutes right after hours: "yyyymmdd" gives 03,
    // "hh:mm" gives 05. "am/pm" switches to the 12-hour clock, and quoted text is copied as it is.
    // "c" takes its colons from LongTimeFormat, where TimeSeparator does not replace them.
    const Case cases[] = {
        {QStringLiteral(""), DateTimeUtil::EncodeTime(9, 8, 7), QStringLiteral("090807")},
        {QStringLiteral(""), when, QStringLiteral("07.03.2024")},
        {QStringLiteral("yyyymmdd"), when, QStringLiteral("20240307")},
        {QStringLiteral("hhnnss"), when, QStringLiteral("140509")},
        {QStringLiteral("hh:nn"), when, QStringLiteral("14-05")},
        {QStringLiteral("hh:mm"), when, QStringLiteral("14-05")},
        {QStringLiteral("yy/m/d"), when, QStringLiteral("24.3.7")},
        {QStringLiteral("YYYY-MM-DD"), when, QStringLiteral("2024-03-07")},
        {QStringLiteral("h am/pm"), when, QStringLiteral("2 pm")},
        {QStringLiteral("hh:nn:ss.zzz"), when, QStringLiteral("14-05-09.045")},
        {QStringLiteral("mmm dddd"), when, QStringLiteral("Mar Thursday")},
        {QStringLiteral("'at' hh \"o'clock\""), when, QStringLiteral("at 14 o'clock")},
        {QStringLiteral("c"), when, QStringLiteral("07.03.2024 14:05:09")},
    };
    for (const Case& c : cases) {
        TMacro m = WithFormat(c.format);
        EXPECT_EQ(m.GetDate(c.value, fs), c.expected) << c.format.toStdString();
    }
}
