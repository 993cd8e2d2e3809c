// What the program leaves out of its output: the PNG decoder's notes on a
// picture's extras it read past; other messages still pass.
#include <QImage>

#include <gtest/gtest.h>

TEST(QuietMessages, PngDecoderNotesStayOutOfTheOutput)
{
    // A 2 x 2 picture whose colour profile (iCCP) is too short to be one.
    static const char Png[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02"
        "\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x14\x69\x43\x43\x50\x62\x72\x6f\x6b\x65\x6e\x00"
        "\x00\x78\x9c\x63\x60\x20\x0e\x00\x00\x00\x28\x00\x01\xba\x29\xf1\x17\x00\x00\x00\x10\x49\x44\x41"
        "\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00"
        "\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    testing::internal::CaptureStderr();
    const QImage Picture = QImage::fromData(QByteArray(Png, sizeof Png - 1), "PNG");
    qWarning("a message of our own");
    const std::string Output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Picture.size(), QSize(2, 2)) << "the picture is read all the same";
    EXPECT_EQ(Output.find("libpng"), std::string::npos) << Output;
    EXPECT_NE(Output.find("a message of our own"), std::string::npos) << Output;
}
