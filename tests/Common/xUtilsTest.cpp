/*
 * Checks the shared helper functions for rectangles, colours, text, HTML, file sizes, code pages,
 * streams and object trees against fixed expected results. Larger groups run a local table of
 * cases through one loop that prints the failing input, while special cases stand as single
 * checks. Number formats are passed in as settings, so the file size checks don't hang on the
 * machine's locale. The tests share no data, except that the link test at the end swaps a global
 * message hook for a recorder and has to put it back.
 */
#include "Common/xHelpers.h"
#include "Common/xUtils.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FitRect, FitsEnlargesAndFills)
{
    // Without Enlarge, 100x50 keeps its size and is centred in 200x200: left (200-100)/2 = 50, top
    // (200-50)/2 = 75. Enlarge doubles it to 200x100, the largest size that fits. Fill scales by 4
    // to 400x200, so the height is covered and the width sticks out by 100 on both sides, hence
    // the negative left edge.
    struct Case { bool Fill, Enlarge; qint64 BoxW, BoxH, W, H; TRect Expected; } Cases[] = {
        {false, false, 200, 200, 100, 50, {50, 75, 150, 125}},
        {false, true, 200, 200, 100, 50, {0, 50, 200, 150}},
        {true, true, 200, 200, 100, 50, {-100, 0, 300, 200}},
        {false, false, 100, 100, 400, 200, {0, 25, 100, 75}},    // too wide: shrunk
        {false, false, 100, 100, 1000, 1, {0, 50, 100, 51}},     // thin line keeps 1 pixel
    };
    for (const Case& c : Cases) {
        TRect R;
        FitRect(c.Fill, c.Enlarge, R, c.BoxW, c.BoxH, c.W, c.H);
        EXPECT_EQ(R, c.Expected) << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH;
    }
}

TEST(FitRect, HugeSizesDoNotOverflow)
{
    TRect R;
    FitRect(false, false, R, 1000, 1000, 4000000000000LL, 2000000000000LL);
    EXPECT_EQ(R, (TRect{0, 250, 1000, 750}));
    // The product, 1.2e25, is far beyond qint64 although the quotient fits, so the multiplication
    // needs a wider intermediate.
    EXPECT_EQ(MulDiv64(4000000000000LL, 3000000000000LL, 6000000000000LL), 2000000000000LL);
    // A zero divisor gives 0 instead of a crash, and on the next line a quotient of twice the
    // maximum is held at the maximum.
    EXPECT_EQ(MulDiv64(1, 2, 0), 0);
    EXPECT_EQ(MulDiv64(std::numeric_limits<qint64>::max(), 4, 2), std::numeric_limits<qint64>::max());
}

TEST(StrToRect, ReadsUpToFourParts)
{
    // Each side has its own default, so a wrong result shows which side fell back. The table
    // expects a part to count only if a comma follows it or it is the fourth: "1,2" sets the left
    // side alone, and "5" sets nothing. An unreadable part such as "x" takes the default of its
    // own side.
    const TRect Def{10, 20, 30, 40};
    struct Case { const char* S; TRect Expected; } Cases[] = {
        {"[1, 2, 3, 4]", {1, 2, 3, 4}},
        {"(1,2,3,4)", {1, 2, 3, 4}},
        {"1,2,x,4", {1, 2, 30, 4}},
        {"1,2", {1, 20, 30, 40}},
        {"1,2,3", {1, 2, 30, 40}},
        {"5", {10, 20, 30, 40}},
        {"", {10, 20, 30, 40}},
    };
    for (const Case& c : Cases) {
        // Starts with values found in neither the defaults nor the table, so a side that StrToRect
        // leaves unwritten fails the comparison.
        TRect R{-1, -1, -1, -1};
        StrToRect(QString::fromLatin1(c.S), Def, R);
        EXPECT_EQ(R, c.Expected) << c.S;
    }
}

TEST(StrToSize, WidthXHeightOrOneNumber)
{
    const TSize Def{1, 2};
    EXPECT_EQ(StrToSize(QStringLiteral("800x600"), Def), (TSize{800, 600}));
    // Only the small "x" separates. The whole text is then no number, and both sides take the
    // second default, 2.
    EXPECT_EQ(StrToSize(QStringLiteral("800X600"), Def), (TSize{2, 2}));
    EXPECT_EQ(StrToSize(QStringLiteral("64"), Def), (TSize{64, 64}));
    EXPECT_EQ(StrToSize(QStringLiteral(" 800 x abc"), Def), (TSize{800, 2}));
}

TEST(Colours, HSLConversions)
{
    // A hue of -1 stands for grey, which has no hue. RGBToHSL reports the same value for white
    // below, so its result can be passed straight back. Lightness 0.5 is 127.5 of 255 and comes
    // out as 128, or 0x80.
    EXPECT_EQ(HSLToRGB(-1, 0, 0.5), 0x808080u);
    EXPECT_EQ(HSLToRGB(0, 1, 0.5), 0x0000FFu); // red in the low byte
    EXPECT_EQ(HSLToRGB(1.0 / 3, 1, 0.5), 0x00FF00u);

    double H, S, L;
    RGBToHSL(0xFFFFFF, H, S, L);
    EXPECT_EQ(H, -1);
    EXPECT_EQ(S, 0);
    EXPECT_EQ(L, 1);

    // Round trip of a few colours.
    for (TColor C : {0x336699u, 0x0000FFu, 0xFF0000u, 0x10E0A0u}) {
        RGBToHSL(C, H, S, L);
        // The comparison is exact, so the rounding back to bytes must undo the error of the
        // floating-point step in all three channels.
        EXPECT_EQ(HSLToRGB(H, S, L), C) << std::hex << C;
    }
}

TEST(Colours, OutOfRangeRaises)
{
    EXPECT_THROW(HSLToRGB(0, 0, 1.5), ERangeError);
    EXPECT_THROW(HSLToRGB(2, 1, 0.5), ERangeError);
}

TEST(Colours, ChangeLightnessKeepsHueAndClamps)
{
    // Pure red has lightness 0.5; halved to 0.25 it leaves the red byte at 0x80.
    EXPECT_EQ(ChangeLightness(0x0000FF, 0.5), 0x000080u);
    // Lightness of about 0.25 times 10 would be 2.5, which HSLToRGB refuses as out of range, so it
    // must be cut to 1 first. That gives white.
    EXPECT_EQ(ChangeLightness(0x000080, 10.0), 0xFFFFFFu);
    EXPECT_EQ(ChangeLightness(0x808080, 0.0), 0x000000u);
}

TEST(Fields, CountAndExtract)
{
    const CharSet Comma{u','};
    EXPECT_EQ(CountFields(QString(), Comma), 0);
    // Three commas make four fields, counting the empty one in the middle and the one after the
    // last comma. Only an empty text has no fields.
    EXPECT_EQ(CountFields(QStringLiteral("a,,b,"), Comma), 4);
    EXPECT_EQ(ExtractField(QStringLiteral("a,,b,"), 2, Comma), QStringLiteral("b"));
    // Field numbers start at 0. An empty field and a number past the end both give an empty
    // string, so a caller who must tell them apart needs CountFields.
    EXPECT_EQ(ExtractField(QStringLiteral("a,,b,"), 1, Comma), QString());
    EXPECT_EQ(ExtractField(QStringLiteral("a,,b,"), 4, Comma), QString());
    EXPECT_EQ(ExtractField(QStringLiteral("a"), 0, Comma), QStringLiteral("a"));
}

TEST(HTML, Decode)
{
    // Names are matched by case, and an unknown name or a lone "&" stays as typed. Numbers may be
    // decimal or hexadecimal with x, X, 0x or $, and the closing semicolon may be missing at the
    // end. 128512 lies above 0xFFFF, so it becomes a surrogate pair: less 0x10000 it is 0xF600,
    // giving 0xD800+0x3D and 0xDC00+0x200. A number too large for a character becomes U+FFFD.
    struct Case { const char16_t* In; const char16_t* Out; } Cases[] = {
        {u"&#65;&#x42;&lt;&amp;&nbsp;", u"AB<& "},
        {u"&#128512;", u"\xD83D\xDE00"},
        {u"a & b", u"a & b"},
        {u"a &bogus;", u"a &bogus;"},
        {u"&AMP;", u"&AMP;"},
        {u"&#0x41;&#$42;&#X43;", u"ABC"},
        {u"x&#65", u"xA"},
        {u"&quot;&gt;&", u"\">&"},
        {u"&#99999999999999999999999;", u"\xFFFD"},
        {u"&#;x", u"x"},
    };
    for (const Case& c : Cases)
        EXPECT_EQ(HTMLDecode(QString::fromUtf16(c.In)), QString::fromUtf16(c.Out))
            << QString::fromUtf16(c.In).toStdString();
}

TEST(HTML, ToText)
{
    EXPECT_EQ(HTMLToText(QStringLiteral("a<b>c<i>d</i>")), QStringLiteral("acd"));
    // Tags have to go before the references are decoded, or the "<" from "&lt;" could be taken for
    // the start of a tag. The line break tag leaves nothing behind.
    EXPECT_EQ(HTMLToText(QStringLiteral("1 &lt; 2<br>&amp;")), QStringLiteral("1 < 2&"));
}

TEST(HTML, Encode)
{
    // Keep leaves markup characters alone. Otherwise even harmless signs such as "#" and "!"
    // become numeric references, while "/", "=", ";" and blanks pass through. Control character 1
    // is dropped, but a line feed is kept as "&#10;".
    struct Case { const char16_t* In; bool Keep; const char16_t* Out; } Cases[] = {
        {u"a<b", false, u"a&lt;b"},
        {u"a<b", true, u"a<b"},
        {u"\x00E9", false, u"&#233;"},
        {u"a#b", false, u"a&#35;b"},
        {u"\"&>", false, u"&quot;&amp;&gt;"},
        {u"x\x0001y", false, u"xy"},
        {u"\x4E2D", false, u"&#20013;"},
        // A character outside the BMP is one reference, not two halves.
        {u"\xD83D\xDE00!", false, u"&#128512;&#33;"},
        {u"a/b = c;\n", false, u"a/b = c;&#10;"},
    };
    for (const Case& c : Cases)
        EXPECT_EQ(HTMLEncode(QString::fromUtf16(c.In), c.Keep), QString::fromUtf16(c.Out))
            << QString::fromUtf16(c.In).toStdString();

    // The output ends at the first null character. This case can't be a row of the table, because
    // fromUtf16 without a length would stop at the null itself.
    QString WithNull = QStringLiteral("ab");
    WithNull += QChar(0);
    WithNull += u'c';
    EXPECT_EQ(HTMLEncode(WithNull, false), QStringLiteral("ab"));
}

TEST(Text, UnquoteRemoveAndAscii)
{
    // A doubled quote inside becomes one, and whatever follows the closing quote is dropped. A
    // missing closing quote is accepted, and text that doesn't begin with the quote comes back
    // unchanged.
    EXPECT_EQ(UnquoteStr(QStringLiteral("\"a\"\"b\" rest"), u'"'), QStringLiteral("a\"b"));
    EXPECT_EQ(UnquoteStr(QStringLiteral("\"open"), u'"'), QStringLiteral("open"));
    EXPECT_EQ(UnquoteStr(QStringLiteral("plain\""), u'"'), QStringLiteral("plain\""));

    EXPECT_EQ(RemoveChars(QStringLiteral("a-b_c"), CharSet{u'-', u'_'}), QStringLiteral("abc"));

    EXPECT_TRUE(IsPlainASCII(QString()));
    EXPECT_TRUE(IsPlainASCII(QStringLiteral("Arial Bold ~+-")));
    // These are all 7-bit characters and are still refused, so the check is narrower than its
    // name. "~" (0x7E) passes although its neighbours "}" and 0x7F do not.
    for (const char* Bad : {"a,b", "a;b", "{", "|", "}", "\t", "\x7F"})
        EXPECT_FALSE(IsPlainASCII(QString::fromLatin1(Bad))) << Bad;
    EXPECT_FALSE(IsPlainASCII(QString::fromUtf8("\xC3\xA9")));

    // As with HTMLEncode, the text is cut at the null character, so the "y" is lost.
    QString WithNull = QString::fromUtf8("\xC3\xA9x");
    WithNull += QChar(0);
    WithNull += u'y';
    EXPECT_EQ(StringToUTF8Ansi(WithNull), QByteArray("\xC3\xA9x"));
}

TEST(Text, PosText)
{
    const QString S = QStringLiteral("Your MAIL box");
    // Positions count from 1 and 0 means not found: "Your " takes five characters, so the match is
    // at 6. The start position is included in the search, and a start of 0 finds nothing.
    EXPECT_EQ(PosText(QStringLiteral("mail"), S, 1), 6);
    EXPECT_EQ(PosText(QStringLiteral("mail"), S, 6), 6);
    EXPECT_EQ(PosText(QStringLiteral("mail"), S, 7), 0);
    EXPECT_EQ(PosText(QStringLiteral("mail"), S, 0), 0);
    // An empty search text is found right at the start position.
    EXPECT_EQ(PosText(QString(), S, 3), 3);
    EXPECT_EQ(PosText(QStringLiteral("x"), QString(), 1), 0);
    EXPECT_EQ(PosText(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("L'\xC3\x89T\xC3\x89"), 1), 3);
}

TEST(FileSize, FormatWithFixedSeparators)
{
    const TFormatSettings En;
    TFormatSettings De;
    De.DecimalSeparator = u',';
    De.ThousandSeparator = u'.';
    const qint64 GiB = 1024LL * 1024 * 1024;
    // Without Compact, a larger unit comes in only at 1048576: one byte less is still written in
    // bytes, and then 1,024.00 KB follows. Compact changes to the larger unit as soon as it
    // reaches 1, so 1536 is 1.50 KB. GB is the largest unit, and bigger sizes just get more
    // digits.
    struct Case { qint64 Size; bool Compact; const char* En; const char* De; } Cases[] = {
        {0, false, "0", "0"},
        {1536, false, "1,536", "1.536"},
        {1536, true, "1.50 KB", "1,50 KB"},
        {1048575, false, "1,048,575", "1.048.575"},
        {1048576, false, "1,024.00 KB", "1.024,00 KB"},
        {5 * GiB, false, "5,120.00 MB", "5.120,00 MB"},
        {5 * GiB, true, "5.00 GB", "5,00 GB"},
        {1024 * 1024 * GiB, true, "1,048,576.00 GB", "1.048.576,00 GB"},
        {1023, true, "1,023", "1.023"},
    };
    for (const Case& c : Cases) {
        EXPECT_EQ(FormatFileSize(c.Size, c.Compact, En), QString::fromLatin1(c.En)) << c.Size;
        EXPECT_EQ(FormatFileSize(c.Size, c.Compact, De), QString::fromLatin1(c.De)) << c.Size;
    }
    // The maximum is one byte short of 8,589,934,592 GB, and rounding to two decimals hides the
    // difference.
    EXPECT_EQ(FormatFileSize(std::numeric_limits<qint64>::max(), false, En), QStringLiteral("8,589,934,592.00 GB"));
}

TEST(FileSize, ParseWithFixedSeparators)
{
    const TFormatSettings En;
    // The unit is matched without regard to case, text after it is ignored, and a number without a
    // unit is in bytes. The fraction of a byte is cut off: 0.3 * 1024 = 307.2 gives 307. A result
    // beyond qint64 stops at its maximum.
    struct Case { const char* S; qint64 Expected; } Cases[] = {
        {"1.5 MB", 1572864},
        {"2 gb", 2147483648LL},
        {"100 KB per second", 102400},
        {"12", 12},
        {"1,5k", 1536},            // ',' is the thousands separator here, so skipped: 15 KB
        {"1.2.3 B", 1},            // later points are dropped: 1.23
        {"abc", 0},
        {"", 0},
        {"0.3 KB", 307},           // truncated
        {"99999999999999 GB", std::numeric_limits<qint64>::max()},
    };
    // Replaces the expected value of the "1,5k" row by its index, so a row inserted above it would
    // make this line change the wrong case.
    Cases[4].Expected = 15 * 1024;
    for (const Case& c : Cases) EXPECT_EQ(StrToFileSize(QString::fromLatin1(c.S), En), c.Expected) << c.S;

    TFormatSettings De;
    De.DecimalSeparator = u',';
    De.ThousandSeparator = u'.';
    EXPECT_EQ(StrToFileSize(QStringLiteral("1,5 KB"), De), 1536);
    TFormatSettings Fr;
    Fr.DecimalSeparator = u',';
    Fr.ThousandSeparator = u' ';
    EXPECT_EQ(StrToFileSize(QStringLiteral("2,25 MB"), Fr), 2359296);
}

TEST(CodePages, ChineseTextNeedsChineseCodePage)
{
    EXPECT_TRUE(NeedsChineseCodePage(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87")));
    EXPECT_FALSE(NeedsChineseCodePage(QStringLiteral("plain")));
    EXPECT_FALSE(NeedsChineseCodePage(QString()));
    // Fits neither: an emoji.
    EXPECT_FALSE(NeedsChineseCodePage(QString::fromUtf8("\xF0\x9F\x98\x80")));
    // Cyrillic fits code page 1251 but not the legacy code page.
    EXPECT_TRUE(NeedsCodePage(QString::fromUtf8("\xD0\x94\xD0\xB0"), 1251));
    EXPECT_EQ(GetDefaultAnsiCodePage(), QStringLiteral("65001"));
}

TEST(CodePages, AnsiTextFitsTheLegacyCodePage)
{
    // One character outside the code page is enough to fail the whole text, as the row with "a"
    // and an emoji shows.
    const struct {
        const char* Utf8;
        bool Ansi;
    } Cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"caf\xC3\xA9 \xE2\x82\xAC", true},       // é and the euro sign are in the code page
        {"\xD0\x94\xD0\xB0", false},               // Cyrillic
        {"\xE4\xB8\xAD", false},                    // Chinese
        {"a \xF0\x9F\x98\x80", false},             // an emoji
    };
    for (const auto& C : Cases) EXPECT_EQ(IsAnsiText(QString::fromUtf8(C.Utf8)), C.Ansi) << C.Utf8;
}

TEST(Text, WrapTextLineBreaksAtBlanksOrAtTheWidth)
{
    // An empty line gives one empty line, not an empty list. The blank at a break is dropped: with
    // width 7, "aaa bbb" fits exactly and "ccc" starts clean. A word longer than the width is cut
    // hard. The width counts UTF-16 units, so in the last row a cut after four would split the
    // emoji.
    const struct {
        QString Line;
        int Width;
        QStringList Lines;
    } Cases[] = {
        {QStringLiteral("short"), 10, {QStringLiteral("short")}},
        {QString(), 10, {QString()}},
        {QStringLiteral("aaa bbb ccc"), 7, {QStringLiteral("aaa bbb"), QStringLiteral("ccc")}},
        {QStringLiteral("aaaa bbbb"), 4, {QStringLiteral("aaaa"), QStringLiteral("bbbb")}},
        {QStringLiteral("abcdefghij"), 4, {QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij")}},
        // A surrogate pair at the cut moves whole to the next line.
        {QStringLiteral("abc") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("d"), 4,
         {QStringLiteral("abc"), QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("d")}},
    };
    for (const auto& C : Cases) EXPECT_EQ(WrapTextLine(C.Line, C.Width), C.Lines) << C.Line.toStdString();
}

TEST(Shell, ShowInExplorerRefusesMissingPaths)
{
    // The folder is new and empty, so the file asked for can't exist.
    QTemporaryDir Dir;
    EXPECT_FALSE(ShowInExplorer(Dir.path() + QStringLiteral("/missing.txt")));
    EXPECT_FALSE(ShowInExplorer(QString()));
}

TEST(Helpers, IntToStrZeroPad)
{
    // The length is a minimum, so longer numbers aren't cut. The sign counts as a character and
    // the zeros go in front of it: "-5" needs two more to reach 4.
    EXPECT_EQ(IntToStrZeroPad(7, 3), QStringLiteral("007"));
    EXPECT_EQ(IntToStrZeroPad(1234, 3), QStringLiteral("1234"));
    EXPECT_EQ(IntToStrZeroPad(-5, 4), QStringLiteral("00-5"));
}

TEST(Helpers, StreamWriteString)
{
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    StreamWriteString(Buffer, QByteArray("ab"));
    StreamWriteString(Buffer, QByteArray());
    // The length is given because QByteArray would otherwise stop at the null. The expected five
    // bytes show that strings are written back to back, without a length or an end mark.
    StreamWriteString(Buffer, QByteArray("c\0d", 3));
    EXPECT_EQ(Data, QByteArray("abc\0d", 5));

    // This buffer was never opened, so the write fails and must raise an error rather than lose
    // the data silently.
    QBuffer Closed;
    EXPECT_THROW(StreamWriteString(Closed, QByteArray("x")), EInOutError);
}

TEST(Helpers, GetComponentsByExactClassInTheOwnersOrder)
{
    QObject Owner;
    auto* A = new QFile(&Owner);
    new QTemporaryFile(&Owner); // a subclass of QFile: not asked for
    auto* Mid = new QObject(&Owner);
    // Sits one level deeper, under a plain QObject, to show that the search goes below the direct
    // children.
    auto* C = new QFile(Mid);
    auto* D = new QTimer(&Owner);
    auto Collect = [](const TComponentList& List) {
        QList<QObject*> Out;
        for (QObject* O : List) Out << O;
        return Out;
    };
    EXPECT_EQ(Collect(GetComponents(&Owner, &QFile::staticMetaObject)), (QList<QObject*>{A, C}));
    // The timer class is named first, yet the timer comes last: the order follows the object tree,
    // not the list of classes.
    EXPECT_EQ(Collect(GetComponents(&Owner, {&QTimer::staticMetaObject, &QFile::staticMetaObject})),
              (QList<QObject*>{A, C, D}));
    // QFile derives from QFileDevice, but no object here is exactly that class, so nothing is
    // found.
    EXPECT_TRUE(Collect(GetComponents(&Owner, &QFileDevice::staticMetaObject)).isEmpty());
    EXPECT_TRUE(Collect(GetComponents(nullptr, &QFile::staticMetaObject)).isEmpty());

    // A component deleted while the list is walked is passed over.
    TComponentEnumerator E = GetComponents(&Owner, &QFile::staticMetaObject).GetEnumerator();
    ASSERT_TRUE(E.MoveNext());
    EXPECT_EQ(E.Current(), A);
    // The enumerator already stands on the first file when the second one goes away, so it must
    // notice the deletion instead of returning a dangling pointer. Deleting the file also removes
    // it from its parent, so it isn't freed twice.
    delete C;
    EXPECT_FALSE(E.MoveNext());
    EXPECT_EQ(E.Current(), nullptr);
}

} // namespace

namespace {
// Kept outside the test because the recorder is a plain function and has no other place to leave
// the text.
QString LastOpenURLMessage;
void RecordOpenURLMessage(const QString& Text) { LastOpenURLMessage = Text; }
} // namespace

TEST(OpenURL, TellsTheUserWhenNothingCanOpenTheLink)
{
    // No program can open a file that does not exist, so the message is shown.
    const TShowMessageProc Saved = OpenURLMessageProc;
    // The hook is global, so until it is restored at the end, messages go to the recorder. The
    // checks use EXPECT, which carries on after a failure; an ASSERT would return early and leave
    // the recorder in place for later tests.
    OpenURLMessageProc = RecordOpenURLMessage;
    LastOpenURLMessage.clear();
    OpenURL(QStringLiteral("/nonexistent/wendlore-test/file.pdf"));
    EXPECT_EQ(LastOpenURLMessage,
              QStringLiteral("Please, open link \r/nonexistent/wendlore-test/file.pdf\rfor more details"));
    // A text given by the caller replaces the standard message entirely, and the link isn't added
    // to it.
    OpenURL(QStringLiteral("/nonexistent/wendlore-test/file.pdf"), QStringLiteral("Custom"));
    EXPECT_EQ(LastOpenURLMessage, QStringLiteral("Custom"));
    OpenWebLink(QStringLiteral("/nonexistent/wendlore-test/page.html"));
    EXPECT_EQ(LastOpenURLMessage,
              QStringLiteral("Please, open link \r/nonexistent/wendlore-test/page.html\rfor more details"));
    OpenURLMessageProc = Saved;
}
