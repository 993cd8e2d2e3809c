// How the layout-engine task finds the images and style sheets a document
// asks for: the owner's callback, its caches, the broken list and the log.
#include "Common/TxmlNode.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "HtmlFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options = PdfOptions();
        Options->XMLLog()->Open(Dir.filePath(QStringLiteral("log.xml")));
        Options->XMLLog()->AddSource(QStringLiteral("message.eml"));
        Task = std::make_unique<ThclHTMPDFTask>(Options.get());
        Image.setData(QByteArray("GIF89a-bytes"));
        Image.open(QIODevice::ReadOnly);
        Task->SetOnGetImage([this](TObject* Sender, const QString& Src, QIODevice*& Stream) {
            EXPECT_EQ(Sender, Task.get());
            Asked << Src;
            if (Src == QLatin1String("throws")) throw EListError(QStringLiteral("List index out of bounds (7)"));
            if (Served.contains(Src)) Stream = &Image;
        });
    }

    QByteArray Load(const QString& Url)
    {
        QByteArray Result = "not answered";
        Task->LoadDocumentImage(Url, [&Result](const QByteArray& Data) { Result = Data; });
        return Result;
    }

    // Writes each file below the test's folder (its name as its content,
    // unless Content is given), then converts "src/page.html" so that
    // relative references have their base; the conversion itself is not
    // what the tests look at.
    void ConvertSourceWith(const QStringList& Names, const QByteArray& Content = QByteArray())
    {
        for (const QString& Name : Names + QStringList{QStringLiteral("src/page.html")}) {
            QDir(Dir.path()).mkpath(QFileInfo(Dir.filePath(Name)).path());
            QFile F(Dir.filePath(Name));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(Content.isEmpty() ? Name.toUtf8() : Content);
        }
        Task->SetOnGetImage(nullptr);
        Task->Convert(Dir.filePath(QStringLiteral("src/page.html")), Dir.filePath(QStringLiteral("page.pdf")), nullptr);
    }

    // Converts a document of its own that names no picture: what follows
    // belongs to the next document.
    void NextDocument()
    {
        Task->SetOnGetStrings([](const QString&, QStringList& Lines) { Lines = {QStringLiteral("<p>Next</p>")}; });
        Task->Convert(QString(), Dir.filePath(QStringLiteral("next.pdf")), nullptr);
        Task->SetOnGetStrings(nullptr);
    }

    QStringList LoggedReasons() const
    {
        QStringList R;
        const TxmlNode* Source = Options->XMLLog()->GetCurrentSource();
        for (const TxmlNode* N : *Source)
            if (N->IsName(QStringLiteral("url")))
                R << N->GetValues(QStringLiteral("uri")) + u'|' + N->GetValues(QStringLiteral("status")) + u'|'
                         + N->GetValues(QStringLiteral("reason"));
        return R;
    }

    QTemporaryDir Dir;
    std::unique_ptr<THTMLConvertProperties> Options;
    std::unique_ptr<ThclHTMPDFTask> Task;
    QBuffer Image;
    QStringList Served;
    QStringList Asked;
};

} // namespace

TEST_F(Loader, AttachmentReferencesAreAskedEveryTime)
{
    Served = {QStringLiteral("attach://2")};
    EXPECT_EQ(Load(QStringLiteral("attach://2")), QByteArray("GIF89a-bytes"));
    EXPECT_EQ(Load(QStringLiteral("attach://2")), QByteArray("GIF89a-bytes"));
    EXPECT_EQ(Asked.size(), 2);
}

TEST_F(Loader, ReferencesWithAFolderAreCachedForTheDocument)
{
    // Within one document the owner is asked once; the next document (the
    // next message) has its own picture under that name.
    Served = {QStringLiteral("images/logo.gif")};
    EXPECT_EQ(Load(QStringLiteral("images/logo.gif")), QByteArray("GIF89a-bytes"));
    EXPECT_EQ(Load(QStringLiteral("IMAGES/LOGO.GIF")), QByteArray("GIF89a-bytes"));
    EXPECT_EQ(Asked.size(), 1);
    NextDocument();
    Image.close();
    Image.setData(QByteArray("PNG-of-the-next-message"));
    Image.open(QIODevice::ReadOnly);
    EXPECT_EQ(Load(QStringLiteral("images/logo.gif")), QByteArray("PNG-of-the-next-message"));
    EXPECT_EQ(Asked.size(), 2);
}

TEST_F(Loader, AttachmentReferenceThatIsNoNumberGivesNoImage)
{
    // Neither a number nor an index the owner has: no image, no error, and
    // the conversion goes on.
    Served = {QStringLiteral("attach://x1"), QStringLiteral("attach://")};
    Options->SetDisableINet(true);
    EXPECT_TRUE(Load(QStringLiteral("attach://x1")).isEmpty());
    EXPECT_TRUE(Load(QStringLiteral("attach://")).isEmpty());
    EXPECT_TRUE(Load(QStringLiteral("attach://-1")).isEmpty());
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_NO_THROW(Load(QStringLiteral("throws")));
    EXPECT_TRUE(Load(QStringLiteral("throws")).isEmpty());
}

TEST_F(Loader, AttachmentThatFailedIsAskedAgainInTheNextDocument)
{
    EXPECT_TRUE(Load(QStringLiteral("attach://4")).isEmpty());
    Served = {QStringLiteral("attach://4")};
    EXPECT_EQ(Load(QStringLiteral("attach://4")), QByteArray("GIF89a-bytes"));
}

TEST_F(Loader, BrokenReferenceIsTriedAndLoggedOnce)
{
    const QString Missing = QStringLiteral("missing/picture.png");
    EXPECT_TRUE(Load(Missing).isEmpty());
    EXPECT_TRUE(Load(Missing).isEmpty());
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(LoggedReasons(), QStringList{Missing + QStringLiteral("|skipped|can not access URL")});
}

TEST_F(Loader, ContentIdsTheOwnerDoesNotServeAreNotLogged)
{
    EXPECT_TRUE(Load(QStringLiteral("cid:part1@example")).isEmpty());
    EXPECT_TRUE(LoggedReasons().isEmpty());
}

TEST_F(Loader, DisabledInternetLogsTheReason)
{
    Options->SetDisableINet(true);
    EXPECT_TRUE(Load(QStringLiteral("http://example.com/a.png")).isEmpty());
    EXPECT_EQ(LoggedReasons(),
              QStringList{QStringLiteral("http://example.com/a.png|skipped|access to internet disabled by user")});
}

TEST_F(Loader, LocalFilesOnlyFromTheSourceFolder)
{
    // A file beside the source document loads; one elsewhere does not,
    // however the document names it.
    ConvertSourceWith({QStringLiteral("src/img/in.png"), QStringLiteral("other/out.png")}, "PNGDATA");
    EXPECT_EQ(Load(QStringLiteral("img/in.png")), QByteArray("PNGDATA"));
    EXPECT_TRUE(Load(QStringLiteral("../other/out.png")).isEmpty());
    EXPECT_TRUE(Load(Dir.filePath(QStringLiteral("other/out.png"))).isEmpty());
    EXPECT_TRUE(Load(QStringLiteral("file://") + Dir.filePath(QStringLiteral("other/out.png"))).isEmpty());
}

TEST_F(Loader, StyleSheetsNeverAskTheOwner)
{
    QByteArray Result = "not answered";
    Task->LoadURL(QStringLiteral("style/mail.css"), [&Result](const QByteArray& Data) { Result = Data; });
    EXPECT_TRUE(Result.isEmpty());
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(LoggedReasons().isEmpty());
}

TEST_F(Loader, StyleSheetFoldersAreSearchedForReferencesThatClimb)
{
    // A picture that a style sheet in "css/" names as "../img/a.png" is
    // found beside the sheet once the sheet was read; nothing outside the
    // source's folder is, by any road.
    ConvertSourceWith({QStringLiteral("src/css/s.css"), QStringLiteral("src/img/a.png"), QStringLiteral("img/a.png")});
    EXPECT_TRUE(Load(QStringLiteral("../img/a.png")).isEmpty());
    QByteArray Sheet;
    Task->LoadURL(QStringLiteral("css/s.css"), [&Sheet](const QByteArray& Data) { Sheet = Data; });
    EXPECT_EQ(Sheet, QByteArray("src/css/s.css"));
    EXPECT_EQ(Load(QStringLiteral("../IMG/../img/a.png")), QByteArray("src/img/a.png"));
    EXPECT_TRUE(Load(QStringLiteral("../../img/a.png")).isEmpty());
}
