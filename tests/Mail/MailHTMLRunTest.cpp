// Runs to HTML with attachments saved and unpacked, over a mail file and an
// archive that hold a ZIP, a picture the body shows and a TIFF of three pages.
#include "MailHTMLFakes.h"
#include "OlmFixtures.h"

#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace MailHTMLFakes;

namespace {

class MailHTMLRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCleverMailMsg();
        RegisterFileMailMsg();
        ASSERT_TRUE(Dir.isValid());
        P.SetConvertType(mctHTML);
        P.SetFileNameTemplate(QStringLiteral("[subject]"));
        P.SetAttach({aotSave, aotInfo, aotUnpack, aotEmbedImages});
    }

    bool Run(const IMailMessagePtr& Msg) { return RunTask<TMailHTMLTask>(P, {Msg}, Dir.path() + QLatin1Char('/')); }
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    QString Document(const QString& Name) const { return QString::fromUtf8(ReadFile(Path(Name))); }

    // The colour of the first pixel of a saved picture.
    QRgb Colour(const QString& Name) const
    {
        const QImage I(Path(Name));
        return I.isNull() ? 0 : I.pixel(0, 0) & 0xFFFFFF;
    }

    QTemporaryDir Dir;
    TMailProperties P;
};

const QString kFolder = QStringLiteral("Pictures and papers/");
const QString kDoc = QStringLiteral("Pictures and papers.html");

// What every run saves of the ZIP and the TIFF: the archive's members by
// their own names (the path that climbs out stays in the folder), the
// pages as PNG pictures; neither the ZIP nor the TIFF itself.
QStringList Saved(const QString& Folder)
{
    return {Folder + "escape.txt", Folder + "inside.png", Folder + "readme.txt", Folder + "scan page 1.png",
            Folder + "scan page 2.png", Folder + "scan page 3.png"};
}

} // namespace

TEST_F(MailHTMLRunTest, MailFileWithContentIdPicture)
{
    QFile F(OlmFixture(QStringLiteral("attachments.eml")));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const IMailMessagePtr Msg = CreateEMLMailFromStream(&F);
    ASSERT_NE(Msg, nullptr);
    ASSERT_TRUE(Run(Msg));

    QStringList Expected = Saved(kFolder) << kDoc << kFolder + "lantern.png";
    Expected.sort();
    EXPECT_EQ(FileTree(Dir.path()), Expected);
    EXPECT_EQ(ReadFile(Path(kFolder + "readme.txt")), QByteArray("Read me first.\n"));
    EXPECT_EQ(ReadFile(Path(kFolder + "escape.txt")), QByteArray("Stays in its folder.\n"));
    EXPECT_EQ(Colour(kFolder + "scan page 1.png"), 0xFF0000u);
    EXPECT_EQ(Colour(kFolder + "scan page 2.png"), 0x00FF00u);
    EXPECT_EQ(Colour(kFolder + "scan page 3.png"), 0x0000FFu);
    // Saved files carry the message's time.
    EXPECT_EQ(QFileInfo(Path(kFolder + "readme.txt")).lastModified(), DateTimeUtil::ToQDateTime(Msg->Date(mdClientSubmit)));

    const QString Doc = Document(kDoc);
    const QString Rel = QStringLiteral("Pictures%20and%20papers/");
    EXPECT_TRUE(Doc.contains(QStringLiteral("<img src=\"") + Rel + QStringLiteral("lantern.png\" alt=\"x\">")));
    EXPECT_TRUE(Doc.contains(QStringLiteral("<a href=\"") + Rel + QStringLiteral("readme.txt\">readme&#46;txt</a>")));
    EXPECT_TRUE(Doc.contains(QStringLiteral("<a href=\"") + Rel + QStringLiteral("escape.txt\">escape&#46;txt</a>")));
    EXPECT_FALSE(Doc.contains(QStringLiteral("papers&#46;zip")));
    for (const char* Image : {"inside.png", "scan%20page%201.png", "scan%20page%203.png"})
        EXPECT_TRUE(Doc.contains(QStringLiteral("src=\"") + Rel + QString::fromLatin1(Image) + QStringLiteral("\"></td></tr>")))
            << Image;
}

TEST_F(MailHTMLRunTest, ArchiveMessageWithAttachedMessage)
{
    // The body shows its picture by name; the attached mail file is
    // converted into a document of its own, with its attachments beside it.
    P.SetAttach({aotSave, aotInfo, aotUnpack, aotEmbedImages, aotConvertMsg, aotSeparateMsg});
    TOLMFile File(OlmFixture(QStringLiteral("attachments.olm")));
    IMailFolderPtr Folder = std::make_shared<OLMMailMsg::TOLMMailFolder>(File.Root());
    while (Folder && Folder->Caption() != QLatin1String("Inbox")) Folder = Folder->Count() ? Folder->GetFolder(0) : nullptr;
    ASSERT_NE(Folder, nullptr);
    ASSERT_TRUE(Run(Folder->Messages()->GetMail(0)));

    const QString Child = QStringLiteral("Pictures and papers forward.eml");
    QStringList Expected = Saved(kFolder) + Saved(Child + QLatin1Char('/'));
    Expected << kDoc << kFolder + "lantern.png" << Child + ".html" << Child + "/lantern.png";
    Expected.sort();
    EXPECT_EQ(FileTree(Dir.path()), Expected);
    EXPECT_TRUE(Document(kDoc).contains(QStringLiteral("<img src=\"Pictures%20and%20papers/lantern.png\">")));
    EXPECT_TRUE(Document(Child + ".html").contains(QStringLiteral("<img src=\"Pictures%20and%20papers%20forward.eml/lantern.png\"")));
}
