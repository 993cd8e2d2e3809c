// Web archives made self-contained, and the multi-key replacement.
#include "Converter/HTML/MHTFile.h"
#include "HtmlFixtures.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Keys and Values pair up by index. The callback slot gets nullptr and the context list stays
// empty, so the replacement text comes from Values alone; the callback test calls
// ReplaceStreamText itself.
QByteArray Replace(const QByteArray& In, const QList<QByteArray>& Keys, const QList<QByteArray>& Values,
                   bool CaseInsensitive = true)
{
    QByteArray Out;
    ReplaceStreamText(In, Out, Keys, nullptr, CaseInsensitive, QList<QByteArray>(), Values);
    return Out;
}

// A red pixel.
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP8AAAAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

QByteArray Expand(const QByteArray& Mht)
{
    // The buffer takes its data first and is then opened, since QBuffer ignores setData while it
    // is open.
    QBuffer In;
    In.setData(Mht);
    In.open(QIODevice::ReadOnly);
    QByteArray Out;
    ExpandMHT(&In, Out, false);
    return Out;
}

// The GIF and the style sheet are found by Content-Location and the PNG by Content-ID alone, so a
// test picks the lookup by how Page names the picture. The CRLF before each boundary belongs to
// the boundary, so an empty Css gives a part with no body at all.
QByteArray Archive(const QByteArray& Page, const QByteArray& Css)
{
    return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"; type=\"text/html\"\r\n\r\n"
           "--B\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
           "Content-Location: http://example.com/news/index.html\r\n\r\n"
           + Page
           + "\r\n--B\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Location: http://example.com/news/img/logo.gif\r\n\r\n"
           + kGif.toBase64()
           + "\r\n--B\r\nContent-Type: image/png\r\nContent-ID: <pic1@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + SolidPng(2, 2, Qt::blue).toBase64()
           + "\r\n--B\r\nContent-Type: text/css\r\nContent-Location: http://example.com/news/style.css\r\n\r\n" + Css
           + "\r\n--B--\r\n";
}

} // namespace

TEST(ReplaceStreamText, KeysMatchLiterallyLongestFirst)
{
    // One key has to match three spellings: slash, backslash and other case.
    EXPECT_EQ(Replace("a img/x.png b img\\x.png c IMG/X.PNG", {"img/x.png"}, {"Y"}), QByteArray("a Y b Y c Y"));
    EXPECT_EQ(Replace("a IMG/X.PNG", {"img/x.png"}, {"Y"}, false), QByteArray("a IMG/X.PNG"));
    // "a.png" is also the start of "a.png.bak". Were the shorter key tried first, the result would
    // be "see 1 and 1.bak".
    EXPECT_EQ(Replace("see a.png and a.png.bak", {"a.png", "a.png.bak"}, {"1", "2"}), QByteArray("see 1 and 2"));
    // Characters that mean something to a pattern are plain text in a key.
    EXPECT_EQ(Replace("x[1]*(2)+$^|{3}.png axxpng", {"x[1]*(2)+$^|{3}.png", "a.png"}, {"Z", "W"}),
              QByteArray("Z axxpng"));
    EXPECT_EQ(Replace("nothing here", {}, {}), QByteArray("nothing here"));
}

TEST(ReplaceStreamText, DataImagesGetQuotesWhereTheyHaveNone)
{
    // An unquoted attribute and an unquoted url() gain quotes; the reference that is already
    // quoted must not get a second pair.
    EXPECT_EQ(Replace("src=a.png url(a.png) src=\"a.png\"", {"a.png"}, {"data:image/png;base64,AA"}),
              QByteArray("src=\"data:image/png;base64,AA\" url(\"data:image/png;base64,AA\") src=\"data:image/png;base64,AA\""));
}

TEST(ReplaceStreamText, ManyKeysAreAllReplaced)
{
    // Far more than one batch of keys.
    QList<QByteArray> Keys, Values;
    QByteArray In, Expected;
    for (int i = 0; i < 400; ++i) {
        Keys << "k" + QByteArray::number(i) + ".gif";
        Values << "v" + QByteArray::number(i);
        // No key occurs inside another ("k1.gif" is not in "k11.gif"), so each number in the
        // output shows which value was paired with which key.
        In += "<k" + QByteArray::number(i) + ".gif>";
        Expected += "<v" + QByteArray::number(i) + ">";
    }
    EXPECT_EQ(Replace(In, Keys, Values), Expected);
}

TEST(ReplaceStreamText, CallbackChoosesWhereScanningGoesOn)
{
    QByteArray Out;
    ReplaceStreamText(
        "a KEY; b KEY c", Out, {"KEY"},
        [](const QList<QByteArray>&, TReplaceInfo& Info, QByteArray& R) {
            R = "[" + Info.Context + "]";
            // ByteStart arrives at the match and leaves as the place to go on from. The first KEY
            // starts at 2 and is 3 long, giving 5; the ';' there is skipped too, so scanning
            // resumes at 6 and the ';' is missing from the output. The second goes from 9 to 12, a
            // blank, which stays.
            Info.ByteStart += Info.ByteLength;
            if (Info.InStream->at(Info.ByteStart) == ';') ++Info.ByteStart;
        },
        false, {"ctx"}, {"unused"});
    EXPECT_EQ(Out, QByteArray("a [ctx] b [ctx] c"));
}

TEST(ExpandMHT, PartsBecomeInline)
{
    const QByteArray Out = Expand(Archive(
        "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>"
        "<img id=rel src=\"img/logo.gif\"><img id=full src=\"http://example.com/news/img/logo.gif\">"
        "<img id=back src=\"img\\logo.gif\"><img id=cid src=\"cid:pic1@x\"><img id=dot src=\"./img/logo.gif\"></body></html>",
        "body { background: url(img/logo.gif) }"));
    ASSERT_TRUE(Out.startsWith("\xEF\xBB\xBF<html>"));
    // The GIF became a PNG.
    const QByteArray Png = "data:image/png;base64,";
    // Relative, absolute and backslash spellings all lead to the one GIF part.
    for (const char* Id : {"rel", "full", "back"}) EXPECT_TRUE(Out.contains("id=" + QByteArray(Id) + " src=\"" + Png)) << Id;
    EXPECT_TRUE(Out.contains("id=cid src=\"" + Png + SolidPng(2, 2, Qt::blue).toBase64() + "\""));
    // A reference with a leading "./" is not matched to the part and stays as written.
    EXPECT_FALSE(Out.contains("id=dot src=\"data:"));
    // The style sheet is a style block in place of its link, with its image inline.
    EXPECT_TRUE(Out.contains("<head><style type=\"text/css\">\r\nbody { background: url(\"" + Png));
    EXPECT_FALSE(Out.contains("<link"));
}

TEST(ExpandMHT, EmptyStyleSheetFails)
{
    EXPECT_THROW(Expand(Archive("<link rel=stylesheet href=\"style.css\">", "")), EMHTError);
}

TEST(ExpandMHT, ArchiveWithoutHtmlGivesItsText)
{
    // Plain text comes back without the byte order mark that an expanded page starts with.
    EXPECT_EQ(Expand("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nJust text ä\r\n"),
              QByteArray("Just text \xC3\xA4\r\n"));
}
