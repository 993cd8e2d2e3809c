// What a message can make the renderer do: no scripts, no network unless
// downloads are allowed (and then only through the task's own loader), no
// files outside the source's folder, and no image of one message in the next.
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "HtmlFixtures.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using RenderSafety = TPdfRenderTest;

QString HostileMessage(const TPictureServer& Server)
{
    return QStringLiteral("<html><head><link rel=stylesheet href=\"%1\"><link rel=preconnect href=\"%2\">"
                          "<style>body{background:url(%3)} @import url(%4);</style></head><body>"
                          "<p id=t>Original text</p>"
                          "<script>document.getElementById('t').textContent='Script ran';"
                          "new Image().src='%5';</script>"
                          "<img src=\"%6\"><iframe src=\"%7\"></iframe><object data=\"%8\"></object>"
                          "<meta http-equiv=refresh content=\"0;url=%9\"></body></html>")
        .arg(Server.Url(QStringLiteral("style.css")), Server.Url(QString()), Server.Url(QStringLiteral("bg.png")),
             Server.Url(QStringLiteral("import.css")), Server.Url(QStringLiteral("script.png")),
             Server.Url(QStringLiteral("image.png")), Server.Url(QStringLiteral("frame.html")),
             Server.Url(QStringLiteral("object")), Server.Url(QStringLiteral("refresh")));
}

} // namespace

TEST_F(RenderSafety, NoScriptAndNoNetworkWhenDownloadsAreOff)
{
    TPictureServer Server;
    Options->SetDisableINet(true);
    Html = HostileMessage(Server);
    const QString Pdf = Render();
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Pdf}).Ok);
    EXPECT_TRUE(PdfText(Pdf).contains(QStringLiteral("Original text")));
    EXPECT_FALSE(PdfText(Pdf).contains(QStringLiteral("Script ran")));
    EXPECT_EQ(Server.Connections, 0);
    EXPECT_FALSE(PdfPageHasColor(Pdf, Qt::blue));
}

TEST_F(RenderSafety, AllowedDownloadsGoThroughTheTaskOnly)
{
    // The image is fetched by the task (it appears); the engine itself still
    // opens nothing: one connection for one image.
    TPictureServer Server;
    Html = QStringLiteral("<p>Remote</p><img src=\"%1\"><iframe src=\"%2\"></iframe>")
               .arg(Server.Url(QStringLiteral("image.png")), Server.Url(QStringLiteral("frame.html")));
    const QString Pdf = Render();
    EXPECT_TRUE(PdfPageHasColor(Pdf, Qt::blue));
    EXPECT_EQ(Server.Connections, 1);
}

TEST_F(RenderSafety, MessageCanNotEmbedLocalFiles)
{
    const QString Secret = Dir.filePath(QStringLiteral("secret.png"));
    QFile F(Secret);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(SolidPng(90, 60, Qt::green));
    F.close();
    Html = QStringLiteral("<p>Local</p><img src=\"%1\"><img src=\"file://%1\"><div style=\"width:90px;height:60px;"
                          "background:url(file://%1)\"></div>")
               .arg(Secret);
    EXPECT_FALSE(PdfPageHasColor(Render(), Qt::green));
}

TEST_F(RenderSafety, EachMessageGetsItsOwnAttachmentImages)
{
    // The same "attach://0" names another picture in each message.
    QBuffer Picture;
    Task->SetOnGetImage([&Picture](TObject*, const QString& Src, QIODevice*& Stream) {
        if (Src == QLatin1String("attach://0")) Stream = &Picture;
    });
    Html = QStringLiteral("<p>Message</p><img src=\"attach://0\">");
    Picture.setData(SolidPng(90, 60, Qt::red));
    Picture.open(QIODevice::ReadOnly);
    const QString First = Render();
    Picture.close();
    Picture.setData(SolidPng(90, 60, Qt::blue));
    Picture.open(QIODevice::ReadOnly);
    const QString Second = Render();
    EXPECT_TRUE(PdfPageHasColor(First, Qt::red));
    EXPECT_TRUE(PdfPageHasColor(Second, Qt::blue));
    EXPECT_FALSE(PdfPageHasColor(Second, Qt::red));
}

TEST_F(RenderSafety, PluginElementsDoNotHoldUpTheDocument)
{
    // Plugins are off; the document still finishes loading when a style
    // sheet holds up the parser before an object or embed element.
    for (const char* Element : {"<object data=\"movie.swf\">fallback</object>", "<embed src=\"clip.swf\">", "<object></object>"}) {
        Html = QStringLiteral("<html><head><link rel=stylesheet href=\"style.css\"></head><body><p>Plugin</p>%1</body></html>")
                   .arg(QLatin1String(Element));
        EXPECT_TRUE(PdfText(Render()).contains(QStringLiteral("Plugin"))) << Element;
    }
}
