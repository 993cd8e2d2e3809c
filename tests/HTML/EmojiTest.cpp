// Emoji character references as pictures.
#include "Converter/HTML/HTMGoogleEmo.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "HtmlFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// SetEmoIcons edits the array it is given, so it works on a copy and the input stays as it was.
QByteArray Rewrite(const QByteArray& In)
{
    QByteArray S = In;
    THTMLGoogleEmo::SetEmoIcons(S);
    return S;
}

} // namespace

TEST(Emoji, EveryFormOfAReferenceBecomesTheSamePicture)
{
    ASSERT_FALSE(EmojiResource(0x1F600).isEmpty()) << "the colour emoji font is missing";
    const QByteArray Picture = Rewrite("&#128512;");
    ASSERT_TRUE(Picture.startsWith("<img style=\"margin:0 0.2ex;vertical-align:middle;max-height:24px\" "
                                   "src=\"data:image/png;base64,"));
    EXPECT_TRUE(Picture.endsWith("\">"));
    // All forms name U+1F600: 128512 is 0x1F600, and the surrogates 55357 (0xD83D) and 56832
    // (0xDE00) join as 0x10000 + 0x3D * 0x400 + 0x200. The "b" behind "&#x1f600" is itself a hex
    // digit, yet has to stay as text.
    for (const char* Form : {"&#128512", "&#x1F600;", "&#x1f600", "&#X1F600;", "&#55357;&#56832;", "&#55357;&#56832"})
        EXPECT_EQ(Rewrite(QByteArray("a") + Form + "b"), "a" + Picture + "b") << Form;
    // Skips the 7 characters of "base64," and drops the closing quote and bracket, leaving only
    // the data to decode.
    EXPECT_TRUE(QImage::fromData(QByteArray::fromBase64(Picture.mid(Picture.indexOf("base64,") + 7).chopped(2))).width() > 0);
}

TEST(Emoji, OtherTextStays)
{
    // The raw UTF-8 bytes are U+1F600 too, but only references are replaced.
    for (const char* Text : {"no references at all", "&#65;&#x42; &amp; \xF0\x9F\x98\x80 as a character",
                             "&#128578; is left out of the table"})
        EXPECT_EQ(Rewrite(Text), QByteArray(Text)) << Text;
    // A code point of the table's ranges that has no picture.
    ASSERT_TRUE(EmojiResource(0x2703).isEmpty());
    // 9987 is 0x2703, so without a picture the reference stays whole.
    EXPECT_EQ(Rewrite("&#9987;"), QByteArray("&#9987;"));
}

TEST(Emoji, RenderedAsImagesWhenTheViewOptionsSaySo)
{
    auto Options = PdfOptions();
    Options->SetViewOptions(THTMViewOptions{htvGoogleEmoji});
    ThclHTMPDFTask Task(Options.get());
    Task.SetOnGetStrings([](const QString&, QStringList& L) { L = QStringList{QStringLiteral("<p>Smile &#128512;</p>")}; });
    QTemporaryDir Dir;
    const QString Pdf = Dir.filePath(QStringLiteral("emoji.pdf"));
    ASSERT_EQ(Task.Convert(QString(), Pdf, nullptr), crOK);
    EXPECT_TRUE(PdfStructure(Pdf).contains(QStringLiteral("/Subtype /Image")));
}
