/*
 * Checks how RTF mail bodies become HTML or plain text, and how bytes in legacy code pages become
 * text and back. Decapsulation recovers the HTML that was wrapped in RTF, while the export
 * functions render ordinary RTF themselves; both depend on the font's charset to decode escaped
 * bytes. The decapsulation cases share one header and one expected style block, the export tests
 * bring their own documents, and the last test runs cut input through all three RTF functions.
 */
#include "Converter/Mail/MailCodePage.h"
#include "Converter/Mail/OutlookRTF.h"
#include "Converter/Mail/RTFHelper.h"

#include <gtest/gtest.h>

namespace {

// Expected in front of every decapsulated body and compared character by character, so a change to
// the converter's style block, even to a line end, has to be repeated here.
const QString kStyleBlock = QStringLiteral(
    "<STYLE>\r\npre {\r\nwhite-space: pre-wrap; /* css-3 */\r\n"
    "white-space: -moz-pre-wrap !important; /* Mozilla, since 1999 */\r\n"
    "white-space: -pre-wrap; /* Opera 4-6 */\r\nwhite-space: -o-pre-wrap; /* Opera 7 */\r\n"
    "word-wrap: break-word; /* Internet Explorer 5.5+ */\r\n}\r\n</STYLE>\r\n");

// The outer group stays open; the test appends the closing brace after the body. The two fonts
// differ in charset so that the same byte shows which one is in force: \'c0 is U+0410 (1040) under
// f1 and U+00C0 (192) under f0.
const char kHead[] =
    "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss\\fcharset0 Arial;}\r\n{\\f1\\fmodern\\fcharset204 Courier New;}}\r\n";

struct TDecapsulateCase {
    // Becomes part of the GoogleTest name, so it must be unique and made of letters and digits
    // only.
    const char* Name;
    const char* Body;  // the RTF after the header
    const char* Html;  // the HTML after the style block
};

class Decapsulate : public ::testing::TestWithParam<TDecapsulateCase> {};

TEST_P(Decapsulate, GivesTheHtml)
{
    // The brace closes the group that kHead opened. HtmlrtfWithFontSwitchesCharset leaves a group
    // of its own open, so there the brace closes that one and the document ends unbalanced.
    QString s = QString::fromLatin1(kHead) + QString::fromLatin1(GetParam().Body) + u'}';
    // The string is converted in place: the RTF goes in and the HTML comes out in the same
    // variable.
    DecapsulateHTMLFromRTF(s);
    EXPECT_EQ(s.toStdString(), (kStyleBlock + QString::fromLatin1(GetParam().Html)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, Decapsulate, ::testing::Values(
    TDecapsulateCase{"Fragments", "{\\*\\htmltag64 <p>}Hello there{\\*\\htmltag72 </p>}", "<p>Hello there</p>"},
    TDecapsulateCase{"HexEscapeUnderAnsiCodePage", "{\\*\\htmltag64 <p>}caf\\'e9{\\*\\htmltag72 </p>}", "<p>caf&#233;</p>"},
    TDecapsulateCase{"HtmlrtfWithFontSwitchesCharset",
                     "{\\*\\htmltag64 <p>}\\htmlrtf{\\f1 dropped\\htmlrtf0 \\'c0\\'c1", "<p>&#1040;&#1041;"},
    TDecapsulateCase{"HtmlrtfWithoutFontUsesDefault", "{\\*\\htmltag0 x}\\htmlrtf \\f1 dropped\\htmlrtf0 \\'c0", "x&#192;"},
    TDecapsulateCase{"ParagraphDefaultsBreakLikePar", "{\\*\\htmltag0 a}\\pard b\\par c", "a\r\n b\r\nc"},
    TDecapsulateCase{"UnicodeEscape", "{\\*\\htmltag0 a}\\u8364?b", "a&#8364;b"},
    TDecapsulateCase{"UnicodeEscapeWithHexFallback", "{\\*\\htmltag0 a}\\u8364\\'80b", "a&#8364;b"},
    TDecapsulateCase{"UnicodeEscapeAboveFourDigits", "{\\*\\htmltag0 a}\\u12354?", "a&#12354;"},
    TDecapsulateCase{"NegativeUnicodeEscape", "{\\*\\htmltag0 a}\\u-4064?", "a&#61472;"},
    TDecapsulateCase{"SurrogatePairIsOneReference", "{\\*\\htmltag0 a}\\u-10179?\\u-8704?", "a&#128512;"},
    TDecapsulateCase{"EscapedBracesAndTab", "{\\*\\htmltag0 a}\\{\\tab \\}", "a{   }"},
    TDecapsulateCase{"MhtmltagGroupIsDropped", "{\\*\\htmltag0 a}{\\*\\mhtmltag84 cid:x}b", "ab"},
    TDecapsulateCase{"LineBreak", "{\\*\\htmltag0 a}\\line b", "a<br> b"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CharsetToCodePage, PrefersWindowsRowsThenTheSmallestCodePage)
{
    // The argument is the number an RTF font table gives after \fcharset, like the 204 of f1 in
    // kHead.
    EXPECT_EQ(CharsetToCodePage(204), 1251);
    EXPECT_EQ(CharsetToCodePage(162), 28593);
    EXPECT_EQ(CharsetToCodePage(0), 1252);
    EXPECT_EQ(CharsetToCodePage(128), 932);
    EXPECT_EQ(CharsetToCodePage(5), 20127);
    // Pins the number of rows, so adding or removing one means updating this figure too.
    EXPECT_EQ(CharsetTable().size(), 38);
}

TEST(MailCodePage, ConvertsNamesAndBytes)
{
    EXPECT_EQ(MailCodePage::FromCharsetName("windows-1251"), 1251);
    EXPECT_EQ(MailCodePage::FromCharsetName("KOI8-R"), 20866);
    EXPECT_EQ(MailCodePage::FromCharsetName("iso-8859-2"), 28592);
    // Zero stands for an unknown name.
    EXPECT_EQ(MailCodePage::FromCharsetName("no-such-charset"), 0);
    EXPECT_EQ(MailCodePage::Decode("\xcf\xf0\xe8", 1251), QString::fromUtf8("При"));
    // The euro sign is byte 0x88 in windows-1251, not the 0x80 it has in windows-1252, so this
    // also shows that the right table is used.
    EXPECT_EQ(MailCodePage::Encode(QString::fromUtf8("Приx€"), 1251), QByteArray("\xcf\xf0\xe8x\x88"));
    // Starts as true, so the false below can only come from Decode reporting the unknown code
    // page.
    bool ok = true;
    MailCodePage::Decode("x", 99999, &ok);
    EXPECT_FALSE(ok);
}

TEST(MailCodePage, StrictConversionsFailWhereTheOthersSubstitute)
{
    bool ok = false;
    EXPECT_EQ(MailCodePage::DecodeStrict("\xcf\xf0\xe8", 1251, &ok), QString::fromUtf8("При"));
    EXPECT_TRUE(ok);
    // Damaged UTF-8, and a byte Shift_JIS leaves undefined.
    for (const auto& [Bytes, CodePage] : {std::pair<QByteArray, int>{"ab\xc3(", 65001}, {"\x81\x20", 932}}) {
        // Strict decoding gives no partial text: the valid "ab" before the damaged sequence is
        // lost as well. In the first sample 0xC3 announces a continuation byte, but "(" isn't one.
        EXPECT_TRUE(MailCodePage::DecodeStrict(Bytes, CodePage, &ok).isEmpty());
        EXPECT_FALSE(ok);
        // The lenient call still returns text for the same bytes; its flag isn't checked here.
        EXPECT_FALSE(MailCodePage::Decode(Bytes, CodePage, &ok).isEmpty());
    }
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and \xdfe would be one number too large for a char. The flag is read after the
    // call, as && evaluates its left side first.
    EXPECT_TRUE(MailCodePage::EncodeStrict(QString::fromUtf8("Grüße"), 1252, &ok) == "Gr\xfc\xdf" "e" && ok);
    EXPECT_TRUE(MailCodePage::EncodeStrict(QString::fromUtf8("Приx"), 1252, &ok).isEmpty());
    EXPECT_FALSE(ok);
    // One question mark for each letter that the code page lacks; the others are kept.
    EXPECT_EQ(MailCodePage::Encode(QString::fromUtf8("Приx"), 1252), QByteArray("???x"));
    // Every byte of the legacy code page comes back from its text.
    QByteArray All;
    for (int b = 0; b < 256; ++b) All.append(char(b));
    // Includes the zero byte and the five values that windows-1252 leaves unassigned. The inner
    // call runs first and the outer one then overwrites the flag, so ok tells of the encoding; a
    // failed decoding would show up in the comparison.
    EXPECT_EQ(MailCodePage::EncodeStrict(MailCodePage::DecodeStrict(All, 1252, &ok), 1252, &ok), All);
    EXPECT_TRUE(ok);
}

TEST(MailCodePage, DetectsTheCharsetOfEightBitText)
{
    const QString Russian = QString::fromUtf8("Расписание парома на лето. Пожалуйста, проверьте время отправления.");
    int Confidence = 0;
    // The same sentence is encoded in two Cyrillic code pages, so only the byte values can lead to
    // the different answers.
    EXPECT_EQ(MailCodePage::DetectText(MailCodePage::Encode(Russian, 1251), &Confidence), 1251);
    EXPECT_GE(Confidence, 50);
    EXPECT_EQ(MailCodePage::DetectText(MailCodePage::Encode(Russian, 20866), &Confidence), 20866);
    // Four bytes pass for UTF-16 as well: that is never the answer.
    const int CodePage = MailCodePage::DetectText("Caf\xe9", &Confidence);
    // 1200 and 1201 are the little-endian and big-endian UTF-16 code pages.
    EXPECT_NE(CodePage, 1200);
    EXPECT_NE(CodePage, 1201);
    // So little text may still get a guess, but one below the 50 that the Russian sentence
    // reaches.
    EXPECT_LT(Confidence, 50);
    // Empty input gives code page 0 and also resets the confidence left by the previous call.
    EXPECT_EQ(MailCodePage::DetectText(QByteArray(), &Confidence), 0);
    EXPECT_EQ(Confidence, 0);
}

TEST(RtfExport, ShortSourceIsEmptyAndNonRtfHtmlIsKept)
{
    // Two characters are too short to be RTF and give an empty result, whereas longer text that
    // isn't RTF comes back from RtfToHTML unchanged.
    EXPECT_EQ(RtfToHTML("{\\"), QString());
    EXPECT_EQ(RtfToText("ab"), QString());
    const QString binary = QString::fromLatin1("\x01\x02\x03rest", 7);
    EXPECT_EQ(RtfToHTML(binary), binary);
}

TEST(RtfExport, TextDecodesCharsetsUnicodeAndParagraphs)
{
    const QString rtf = QString::fromLatin1(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fcharset204 Times;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Writer;}"
        "\\pard\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\f0\\par "
        "caf\\'e9 \\u8364? \\uc2\\u-10179\\'3f\\'3f\\u-8704?" "?!\\line next\\tab end\\par}");
    // The colour table and the generator group leave no text, and the closing \par adds no line
    // break at the end.
    EXPECT_EQ(RtfToText(rtf), QString::fromUtf8("Привет\r\ncafé € \U0001F600!\r\nnext\tend"));
}

TEST(RtfExport, TextLinesWrapAtEightyCharacters)
{
    // 18 words of 4 letters and a blank: 90 characters in one paragraph,
    // then a word of 100 letters with no blank to break at.
    QString words;
    for (int i = 0; i < 18; ++i) words += QStringLiteral("word ");
    const QString longWord(100, u'x');
    // trimmed() takes off the last blank, so the first paragraph has 89 characters.
    const QString text = RtfToText(QStringLiteral("{\\rtf1\\ansi ") + words.trimmed() + QStringLiteral("\\line ") + longWord
                                   + QStringLiteral("\\par short\\par}"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Fatal, because the checks below index all five lines.
    ASSERT_EQ(lines.size(), 5) << text.toStdString();
    // Sixteen words with their blanks take 16 * 5 = 80 characters; the blank at the break is
    // dropped, which leaves 79.
    EXPECT_EQ(lines[0], words.left(79)); // 16 words, broken at the blank after them
    EXPECT_EQ(lines[1], QStringLiteral("word word"));
    // With no blank to break at, the word is cut hard at 80 and its other 20 letters go to the
    // next line.
    EXPECT_EQ(lines[2], longWord.left(80));
    EXPECT_EQ(lines[3], longWord.mid(80));
    EXPECT_EQ(lines[4], QStringLiteral("short"));
}

TEST(RtfExport, HtmlKeepsFormattingAndHyperlinks)
{
    // The class is used directly because AnchorCount is read after the export.
    TRTFHelper helper;
    const QString html = helper.RtfExport(QString::fromLatin1(
        "{\\rtf1\\ansi{\\colortbl ;\\red255\\green0\\blue0;}"
        "Plain {\\b bold} {\\cf1 red} "
        "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/a?b=1&c\"}{\\fldrslt {link}}} caf\\'e9\\par "
        "www.example.org\\par}"), {}, true);
    EXPECT_EQ(helper.AnchorCount, 1);
    EXPECT_NE(html.indexOf("<b>bold</b>"), -1) << qPrintable(html);
    // The colour table opens with an empty entry, which takes index 0, so \cf1 is the red one.
    EXPECT_NE(html.indexOf("<span style=\"color:#ff0000\">red</span>"), -1) << qPrintable(html);
    // The ampersand of the address is escaped for the attribute, and the extra braces around the
    // link text make no difference.
    EXPECT_NE(html.indexOf("<a href=\"https://example.org/a?b=1&amp;c\">link</a>"), -1) << qPrintable(html);
    EXPECT_NE(html.indexOf("caf&#233;"), -1);
    // With a hyperlink of its own the document gets no made-up links.
    EXPECT_EQ(html.indexOf("<A HRef"), -1);
}

TEST(RtfExport, AddressTextBecomesALinkWhenTheDocumentHasNone)
{
    TRTFHelper helper;
    const QString html = helper.RtfExport("{\\rtf1 www.example.org\\par {\\b http://a.b/c}\\par see www.x.y}", {}, true);
    // AnchorCount counts hyperlink fields of the RTF, not the links made from address text.
    EXPECT_EQ(helper.AnchorCount, 0);
    EXPECT_NE(html.indexOf("<A HRef=\"http://www.example.org\">www.example.org</A>"), -1) << qPrintable(html);
    EXPECT_NE(html.indexOf("<b><A HRef=\"http://a.b/c\">http://a.b/c</A></b>"), -1) << qPrintable(html);
    // A paragraph with other words before the address is left as plain text; a link would have
    // split this string.
    EXPECT_NE(html.indexOf("see www.x.y"), -1);
}

} // namespace

namespace {

// Cut or broken RTF never reads past its text.
TEST(RtfExport, DamagedRtfNeverCrashes)
{
    const QString sample = QString::fromLatin1(kHead) + QString::fromLatin1(
        "{\\*\\htmltag64 <p>}\\htmlrtf{\\f1 x\\htmlrtf0 caf\\'e9 \\u-10179?\\u-8704?{\\field{\\*\\fldinst HYPERLINK \"u\"}"
        "{\\fldrslt a}}\\par{\\pict\\pngblip 89504e47}\\bin3 abc\\uc2\\u8364\\'80\\'80 \\line\\tab\\{\\}}");
    // Each of these can open or continue a construct that needs more input, so adding one to a cut
    // text leaves the parser waiting at the very end.
    const char specials[] = {'{', '}', '\\', '\'', '-', '9', '*', 'u'};
    // Runs up to and including the full size, so the complete sample with one extra character is
    // tried as well.
    for (qsizetype cut = 0; cut <= sample.size(); ++cut) {
        for (char c : specials) {
            QString s = sample.left(cut) + QChar(c);
            // Decapsulation overwrites its argument, so it gets a copy and the two export
            // functions still see the cut RTF.
            QString html = s;
            DecapsulateHTMLFromRTF(html);
            RtfToHTML(s);
            RtfToText(s);
        }
    }
    // No output is compared: getting here without a crash is the result.
    SUCCEED();
}

} // namespace
