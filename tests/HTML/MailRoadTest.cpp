// The PDF road of the mail tasks: a route task over PDF options, the
// message as lines and its images through the callbacks, one call per
// message.
#include "Converter/HTML/MailHCLTask.h"
#include "HtmlFixtures.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A test fills Html, calls Render and then looks at the PDF and at Asked.
class MailRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Options = PdfOptions();
        Task = std::make_unique<TMailHCLTask>(Options.get());
        // Html is read when the task calls back, not here, so a test can set it after SetUp.
        Task->SetOnGetStrings([this](const QString&, QStringList& Lines) { Lines = Html; });
        Task->SetOnGetImage([this](TObject*, const QString& Src, QIODevice*& Stream) {
            Asked << Src;
            // For other references Stream is left as it came, which means no picture.
            if (Src == QLatin1String("attach://0")) Stream = &Red;
        });
        Red.setData(SolidPng(120, 80, Qt::red));
        Red.open(QIODevice::ReadOnly);
    }

    QString Render(const QString& Name)
    {
        const QString Dest = Dir.filePath(Name);
        Task->SetDestination(Dest);
        // The source name is empty because the message comes through the lines callback.
        EXPECT_EQ(Task->Convert(QString(), Dest, nullptr), crOK);
        return Dest;
    }

    QTemporaryDir Dir;
    std::unique_ptr<THTMLConvertProperties> Options;
    // Declared after Options, whose raw pointer it holds, so that it is destroyed first.
    std::unique_ptr<TMailHCLTask> Task;
    QStringList Html;
    QStringList Asked;
    QBuffer Red;
};

} // namespace

TEST_F(MailRoad, MessageWithInlineImageBecomesValidPdf)
{
    Html = {QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Quarterly</title></head><body>"),
            QStringLiteral("<table><tr><td>From:</td><td>Ann &lt;ann@example.com&gt;</td></tr></table>"),
            QStringLiteral("<p>Grüße aus Köln – the figures are attached.</p>"),
            QStringLiteral("<img src=\"attach://0\" width=120 height=80></body></html>")};
    const QString Pdf = Render(QStringLiteral("message.pdf"));

    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Pdf}).Ok);
    const QString Text = PdfText(Pdf);
    // The escaped angle brackets of the address must come back as characters, not vanish as a tag.
    EXPECT_TRUE(Text.contains(QStringLiteral("Ann <ann@example.com>"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Grüße aus Köln – the figures are attached."))) << Text.toStdString();
    const QSizeF Size = PdfPageSize(Pdf);
    // A4 in points: 210 mm * 72 / 25.4 = 595.3, and 297 mm gives 841.9.
    EXPECT_NEAR(Size.width(), 595.3, 1.0);
    EXPECT_NEAR(Size.height(), 841.9, 1.0);
    // Nothing else in the message is red, so the colour proves the picture was drawn.
    EXPECT_TRUE(PdfPageHasColor(Pdf, Qt::red));
    // Comparing the whole list also shows that the picture was asked for just once.
    EXPECT_EQ(Asked, QStringList{QStringLiteral("attach://0")});
}
