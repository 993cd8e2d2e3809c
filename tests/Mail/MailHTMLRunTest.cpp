// Runs to HTML with attachments saved and unpacked, over a mail file and an
// archive that hold a ZIP, a picture the body shows and a TIFF of three pages.
#include "MailHTMLFakes.h"
#include "OlmFixtures.h"

#include "Converter/Mail/CleverMailMsg.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailAttachments.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"

#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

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

// ---- What an archive or an image may cost ----------------------------------------

namespace {

// A ZIP of the members (name, bytes), written by the archive library.
QByteArray ZipOf(const std::vector<std::pair<const char*, QByteArray>>& Members)
{
    QByteArray Buffer(1 << 20, '\0');
    size_t Used = 0;
    struct archive* A = archive_write_new();
    archive_write_set_format_zip(A);
    archive_write_open_memory(A, Buffer.data(), size_t(Buffer.size()), &Used);
    for (const auto& [Name, Bytes] : Members) {
        struct archive_entry* E = archive_entry_new();
        archive_entry_set_pathname(E, Name);
        archive_entry_set_size(E, Bytes.size());
        archive_entry_set_filetype(E, AE_IFREG);
        archive_entry_set_perm(E, 0644);
        archive_write_header(A, E);
        archive_write_data(A, Bytes.constData(), size_t(Bytes.size()));
        archive_entry_free(E);
    }
    archive_write_close(A);
    archive_write_free(A);
    return Buffer.left(qsizetype(Used));
}

QByteArray ReadAll(QIODevice& D)
{
    D.seek(0);
    return D.readAll();
}

} // namespace

TEST(AttachmentLimits, ArchivesBeyondTheLimitsStayWhole)
{
    const QByteArray Sixty(60, 'x');
    const QByteArray Zip = ZipOf({{"a.txt", Sixty}, {"b.txt", Sixty}, {"c.txt", Sixty}});
    struct Case {
        const char* What;
        TUnpackLimits Limits;
        bool Unpacked;
    };
    const std::vector<Case> Cases = {
        {"within the limits", {}, true},
        {"more members than allowed", {2, qint64(1) << 30, 1 << 20}, false},
        {"more bytes than allowed", {100, 150, 1 << 20}, false},
    };
    for (const Case& C : Cases) {
        std::vector<TUnpackedMember> Members;
        const auto A = std::make_shared<TFakeAttach>(QStringLiteral("papers.zip"), QStringLiteral("application/zip"), Zip);
        EXPECT_EQ(UnpackArchive(A, Members, C.Limits), C.Unpacked) << C.What;
        EXPECT_EQ(Members.size(), C.Unpacked ? 3u : 0u) << C.What;
    }
}

TEST(AttachmentLimits, MembersBeyondTheMemoryBudgetGoToFiles)
{
    // The second member does not fit the budget left: it is held in a file.
    const QByteArray Sixty(60, 'y');
    const auto A = std::make_shared<TFakeAttach>(QStringLiteral("papers.zip"), QString(),
                                                 ZipOf({{"a.txt", Sixty}, {"b.txt", Sixty + "z"}}));
    std::vector<TUnpackedMember> Members;
    ASSERT_TRUE(UnpackArchive(A, Members, {100, qint64(1) << 30, 100}));
    ASSERT_EQ(Members.size(), 2u);
    EXPECT_NE(dynamic_cast<QBuffer*>(Members[0].Data.get()), nullptr);
    EXPECT_EQ(dynamic_cast<QBuffer*>(Members[1].Data.get()), nullptr);
    EXPECT_EQ(ReadAll(*Members[0].Data), Sixty);
    EXPECT_EQ(ReadAll(*Members[1].Data), Sixty + "z");
}

TEST(AttachmentLimits, MemberNamesStayInTheirFolder)
{
    const auto A = std::make_shared<TFakeAttach>(
        QStringLiteral("Papers.ZIP"), QString(),
        ZipOf({{"../../up.txt", "1"}, {"/etc/passwd", "2"}, {"dir\\\\win.txt", "3"}, {"a/.hidden", "4"}, {"sub/", ""}}));
    std::vector<TUnpackedMember> Members;
    ASSERT_TRUE(UnpackArchive(A, Members));
    QStringList Names;
    for (const TUnpackedMember& M : Members) Names << M.FileName;
    EXPECT_EQ(Names, QStringList({"up.txt", "passwd", "win.txt", "_hidden"}));
}

TEST(AttachmentLimits, NoArchiveIsUnpacked)
{
    std::vector<TUnpackedMember> Members;
    const QByteArray Zip = ZipOf({{"a.txt", "1"}});
    // An archive by its bytes but not by its name, and one by its name only.
    EXPECT_FALSE(UnpackArchive(std::make_shared<TFakeAttach>(QStringLiteral("a.txt"), QString(), Zip), Members));
    EXPECT_FALSE(UnpackArchive(std::make_shared<TFakeAttach>(QStringLiteral("a.zip"), QString(), "not a zip"), Members));
    // A member cut short.
    QByteArray Noise(4000, '\0');
    QRandomGenerator Random(42);
    for (char& c : Noise) c = char(Random.bounded(256));
    const QByteArray Cut = ZipOf({{"noise.bin", Noise}}).left(2000);
    EXPECT_FALSE(UnpackArchive(std::make_shared<TFakeAttach>(QStringLiteral("a.zip"), QString(), Cut), Members));
    EXPECT_TRUE(Members.empty());
}

TEST(AttachmentLimits, PagesOfOneImageShareAPixelBudget)
{
    QFile F(OlmFixture(QStringLiteral("attachments.eml")));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    RegisterCleverMailMsg();
    const IMailMessagePtr Msg = CreateEMLMailFromStream(&F);
    ASSERT_NE(Msg, nullptr);
    IMailAttachPtr Tiff;
    for (int i = 0; i < Msg->Attaches()->Count(); ++i)
        if (Msg->Attaches()->GetAttach(i)->FileName() == QLatin1String("scan.tif")) Tiff = Msg->Attaches()->GetAttach(i);
    ASSERT_NE(Tiff, nullptr);
    // Three pages of 4 by 3 pixels.
    EXPECT_EQ(ImageToPNG(*Tiff->Content()).size(), 3);
    EXPECT_EQ(ImageToPNG(*Tiff->Content(), 24).size(), 2);
    // Not even the first page fits: the picture can't be had.
    EXPECT_EQ(ImageToPNG(*Tiff->Content(), 11), QList<QByteArray>({QByteArray()}));
}
