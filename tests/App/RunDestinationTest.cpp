// Where the program writes: a run never writes over the archive it reads,
// one-file outputs in a folder are named after their archive, a run makes
// its destination folder, and combined documents come out whole with what
// they write beside them. The program itself is run, as a user runs it.
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));
const QString kReal = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../fuzz/corpus/olm/real.olm"));

// Runs Program in Folder with settings below Folder; the exit code (-1 when
// it did not end within five minutes), with what it printed in Output.
int RunIn(const QString& Program, const QStringList& Args, const QString& Folder, QString& Output)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder + QStringLiteral("/.config"));
    Env.insert(QStringLiteral("XDG_DATA_HOME"), Folder + QStringLiteral("/.data"));
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess P;
    P.setProcessEnvironment(Env);
    P.setWorkingDirectory(Folder);
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    if (!P.waitForFinished(kRunLimit)) {
        P.kill();
        P.waitForFinished();
        return -1;
    }
    Output = QString::fromUtf8(P.readAll());
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

// "wendlore root Dest -olm Archive -c Type" and More, run in Folder.
int Convert(const QString& Folder, const QString& Dest, const QString& Archive, const char* Type, QString& Output,
            const QStringList& More = {QStringLiteral("-combine")})
{
    return RunIn(QStringLiteral(WENDLORE_BINARY),
                 QStringList{QStringLiteral("root"), Dest, QStringLiteral("-olm"), Archive, QStringLiteral("-c"),
                             QString::fromLatin1(Type)}
                     + More,
                 Folder, Output);
}

QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The files and folders of Folder, hidden ones too, settings left out; sorted.
QStringList Entries(const QString& Folder)
{
    QStringList Names = QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    Names.removeAll(QStringLiteral(".config"));
    Names.removeAll(QStringLiteral(".data"));
    Names.sort();
    return Names;
}

// The page count of a PDF by poppler, of an XPS by xpstopdf and poppler; 0
// when the reader refuses the file.
int Pages(const QString& FileName, const QString& Folder)
{
    QString Out;
    QString Pdf = FileName;
    if (FileName.endsWith(QLatin1String(".xps"))) {
        Pdf = Folder + QStringLiteral("/.check.pdf");
        if (RunIn(QStringLiteral("xpstopdf"), {FileName, Pdf}, Folder, Out) != 0) return 0;
    }
    if (RunIn(QStringLiteral("pdfinfo"), {Pdf}, Folder, Out) != 0) return 0;
    if (Pdf != FileName) QFile::remove(Pdf);
    const QRegularExpressionMatch M = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Out);
    return M.hasMatch() ? M.captured(1).toInt() : 0;
}

// An archive written by our generator: "bulk" with Messages messages, or an
// address book holding contacts of the given display names.
bool MakeArchive(const QString& FileName, const QStringList& Contacts, const QString& Folder, int Messages = 1)
{
    QString Out;
    if (Contacts.isEmpty())
        return RunIn(QStringLiteral("python3"), {QStringLiteral(WENDLORE_MAKE_OLM), QStringLiteral("bulk"), FileName,
                                               QString::number(Messages), Folder + QStringLiteral("/.manifest.json")},
                   Folder, Out) == 0;
    const QString Script = QStringLiteral(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "from olmgen.zipwriter import ZipWriter\n"
        "from olmgen.items import contact_xml, contacts_doc\n"
        "z = ZipWriter(sys.argv[2])\n"
        "z.add_dir('Local')\n"
        "z.add_dir('Local/Address Book')\n"
        "z.add('Local/Address Book/Contacts.xml', contacts_doc([contact_xml('c%d' % i, "
        "[('OPFContactCopyDisplayName', n)], emails=['c%d@harbour.example' % i]) for i, n in enumerate(sys.argv[3:])]))\n"
        "z.close()\n");
    return RunIn(QStringLiteral("python3"),
               QStringList{QStringLiteral("-c"), Script, QFileInfo(QStringLiteral(WENDLORE_MAKE_OLM)).absolutePath(), FileName}
                   + Contacts,
               Folder, Out) == 0;
}

} // namespace

TEST(RunDestination, AnArchiveIsNeverWrittenOverByItsOwnRun)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Archive = Dir.filePath(QStringLiteral("a.olm"));
    const QByteArray Bytes = ReadAll(kDemo);
    ASSERT_FALSE(Bytes.isEmpty());
    ASSERT_TRUE(QFile::link(Archive, Dir.filePath(QStringLiteral("link.olm"))));
    // The archive named as it was given, in another spelling, through a
    // link, and as the name a folder destination would give the output.
    const struct {
        const char* Type;
        QStringList Destination;
    } Runs[] = {
        {"TEXT", {QStringLiteral("a.olm")}},
        {"PDF", {QStringLiteral("a.olm")}},
        {"TIFF", {QStringLiteral("a.olm")}},
        {"HTML", {QStringLiteral("a.olm")}},
        {"XPS", {QStringLiteral("a.olm")}},
        {"PST", {QStringLiteral("a.olm")}},
        {"PDF", {QStringLiteral("./a.olm")}},
        {"TEXT", {QStringLiteral("link.olm")}},
        {"PDF", {Dir.path() + QLatin1Char('/'), QStringLiteral("-ext"), QStringLiteral("olm")}},
    };
    for (const auto& R : Runs) {
        SCOPED_TRACE(std::string(R.Type) + " " + R.Destination.join(QLatin1Char(' ')).toStdString());
        QFile::remove(Archive);
        {
            QFile F(Archive);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(Bytes);
        }
        QString Printed;
        QStringList More = R.Destination.mid(1);
        if (QLatin1String(R.Type) != QLatin1String("PST")) More << QStringLiteral("-combine");
        EXPECT_NE(Convert(Dir.path(), R.Destination.front(), QStringLiteral("a.olm"), R.Type, Printed, More), 0);
        EXPECT_TRUE(Printed.contains(QStringLiteral("Can not convert file to itself"))) << Printed.toStdString();
        EXPECT_EQ(ReadAll(Archive), Bytes);
        EXPECT_EQ(Entries(Dir.path()), (QStringList{QStringLiteral("a.olm"), QStringLiteral("link.olm")}));
    }
}

// The archive copied to where one of its own outputs goes (the file of a
// message, the picture of a message's second page, a picture saved beside
// a message) and converted into that folder is kept: that message fails
// with "to itself", and the run writes the others.
TEST(RunDestination, AnArchiveWhereOneOfItsOutputsGoesIsKept)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // Three messages: Inbox/01, Inbox/Projects/02 (with a picture), Sent Items/03.
    const QString Archive = Dir.filePath(QStringLiteral("bulk.olm"));
    ASSERT_TRUE(MakeArchive(Archive, {}, Dir.path(), 3));
    const QByteArray Bytes = ReadAll(Archive);
    const struct {
        const char* Type;
        const char* Output;  // the first output (sorted) that matches takes the archive's place
    } Cases[] = {{"EML", "\\.eml$"},   {"HTML", "\\.html$"}, {"TEXT", "\\.txt$"},     {"PDF", "\\.pdf$"},
                 {"XPS", "\\.xps$"},   {"TIFF", "\\.tiff$"}, {"JPEG", "\\.jpg$"},     {"DOC", "\\.docx$"},
                 {"JPEG", "\\D2\\.jpg$"}, {"HTML", "/image001\\.png$"}};
    int n = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Type) + " " + C.Output);
        const QString Clean = Dir.filePath(QStringLiteral("clean%1").arg(n));
        const QString Run = Dir.filePath(QStringLiteral("run%1").arg(n++));
        QString Printed;
        ASSERT_EQ(Convert(Dir.path(), Clean + QLatin1Char('/'), Archive, C.Type, Printed, {}), 0) << Printed.toStdString();
        QStringList Outputs;
        for (const QString& F : FilesBelow(Clean)) Outputs << QDir(Clean).relativeFilePath(F);
        const QStringList Matching = Outputs.filter(QRegularExpression(QString::fromLatin1(C.Output)));
        ASSERT_FALSE(Matching.isEmpty()) << Outputs.join(QLatin1Char('\n')).toStdString();
        const QString Target = Matching.first();
        // The outputs of the message the archive stands in for begin like its number.
        const QString Item = Target.left(QRegularExpression(QStringLiteral("\\d+\\. ")).match(Target).capturedEnd());
        ASSERT_FALSE(Item.isEmpty()) << Target.toStdString();
        const QString Copy = Run + QLatin1Char('/') + Target;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Copy).path()));
        ASSERT_TRUE(QFile::copy(Archive, Copy));
        EXPECT_EQ(Convert(Dir.path(), Run + QLatin1Char('/'), Copy, C.Type, Printed, {}), 8) << Printed.toStdString();
        EXPECT_TRUE(Printed.contains(QStringLiteral("Can not convert file to itself"))) << Printed.toStdString();
        EXPECT_EQ(ReadAll(Copy), Bytes);
        for (const QString& F : Outputs) {
            if (!F.startsWith(Item)) EXPECT_TRUE(QFileInfo::exists(Run + QLatin1Char('/') + F)) << F.toStdString();
        }
    }
}

// A combined run that an error stops leaves no document of what it got
// through: the pictures of an HTML document can't be saved beside it.
TEST(RunDestination, AStoppedCombinedRunLeavesNoDocument)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QFile(Dir.filePath(QStringLiteral("o_files"))).open(QIODevice::WriteOnly));
    QString Printed;
    EXPECT_EQ(Convert(Dir.path(), QStringLiteral("o"), kReal, "HTML", Printed), 4) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(QStringLiteral("Not a directory"))) << Printed.toStdString();
    EXPECT_EQ(Entries(Dir.path()), QStringList{QStringLiteral("o_files")});
}

TEST(RunDestination, OneMessageArchivesInOneFolderKeepTheirOwnNames)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(MakeArchive(Dir.filePath(QStringLiteral("north.olm")), {}, Dir.path()));
    ASSERT_TRUE(QFile::copy(Dir.filePath(QStringLiteral("north.olm")), Dir.filePath(QStringLiteral("south.olm"))));
    const QString Out = Dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(Out));
    QString Printed;
    // The folder given with and without a final "/".
    for (const char* Name : {"north", "south"}) {
        const QString Archive = QString::fromLatin1(Name) + QStringLiteral(".olm");
        EXPECT_EQ(Convert(Dir.path(), QStringLiteral("out"), Archive, "PDF", Printed), 0) << Printed.toStdString();
        EXPECT_EQ(Convert(Dir.path(), QStringLiteral("out/"), Archive, "PST", Printed, {}), 0) << Printed.toStdString();
    }
    EXPECT_EQ(Entries(Out), (QStringList{QStringLiteral("north.pdf"), QStringLiteral("north.pst"), QStringLiteral("south.pdf"),
                                         QStringLiteral("south.pst")}));
    for (const char* Name : {"north", "south"}) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(Pages(Out + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".pdf"), Dir.path()), 1);
        EXPECT_EQ(RunIn(QStringLiteral("pffinfo"), {Out + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".pst")}, Dir.path(),
                      Printed),
                  0)
            << Printed.toStdString();
    }
}

TEST(RunDestination, ACombinedVCardRunMakesItsFolder)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    EXPECT_EQ(Convert(Dir.path(), QStringLiteral("cards/new/"), kDemo, "VCard", Printed), 0) << Printed.toStdString();
    const QByteArray Card = ReadAll(Dir.filePath(QStringLiteral("cards/new/Odile Ferrand.vcf")));
    EXPECT_TRUE(Card.startsWith("BEGIN:VCARD")) << Card.toStdString();
    EXPECT_TRUE(Card.contains("odile@harbour.example")) << Card.toStdString();
}

TEST(RunDestination, CombinedXPSWithContactsIsOneWholeDocument)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QFile::copy(kReal, Dir.filePath(QStringLiteral("SampleOLM.olm"))));
    QString Printed;
    for (const char* Type : {"PDF", "XPS"})
        ASSERT_EQ(Convert(Dir.path(), QStringLiteral("out/"), QStringLiteral("SampleOLM.olm"), Type, Printed), 0)
            << Type << Printed.toStdString();
    const QString Out = Dir.filePath(QStringLiteral("out"));
    EXPECT_EQ(Entries(Out), (QStringList{QStringLiteral("SampleOLM.pdf"), QStringLiteral("SampleOLM.xps")}));
    // The XPS holds every page the PDF of the same items holds, contacts among them.
    const int PdfPages = Pages(Out + QStringLiteral("/SampleOLM.pdf"), Dir.path());
    EXPECT_GT(PdfPages, 20);
    EXPECT_EQ(Pages(Out + QStringLiteral("/SampleOLM.xps"), Dir.path()), PdfPages);
}

TEST(RunDestination, AContactOfAVeryLongNameIsAWholeXPS)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // 124 letters of two bytes, one of one and ".xps": 253 bytes, a name the
    // file system still takes.
    const QString Long = QString(124, QChar(0x00C4)) + QLatin1Char('L');
    ASSERT_TRUE(MakeArchive(Dir.filePath(QStringLiteral("long.olm")), {Long, QStringLiteral("Short Name")}, Dir.path()));
    QString Printed;
    EXPECT_EQ(Convert(Dir.path(), QStringLiteral("out/"), QStringLiteral("long.olm"), "XPS", Printed, {}), 0)
        << Printed.toStdString();
    const QString Out = Dir.filePath(QStringLiteral("out"));
    EXPECT_EQ(Entries(Out), (QStringList{QStringLiteral("Short Name.xps"), Long + QStringLiteral(".xps")}));
    for (const QString& Name : Entries(Out)) EXPECT_EQ(Pages(Out + QLatin1Char('/') + Name, Dir.path()), 1) << Name.toStdString();
}

namespace {

// The width and height a JPEG file gives in its frame header; empty when
// it has none.
QSize JpegSize(const QByteArray& Jpeg)
{
    for (qsizetype i = 2; i + 9 < Jpeg.size();) {
        if (uchar(Jpeg[i]) != 0xFF) return {};
        const uchar Marker = uchar(Jpeg[i + 1]);
        const int Length = uchar(Jpeg[i + 2]) << 8 | uchar(Jpeg[i + 3]);
        if (Marker >= 0xC0 && Marker <= 0xC2)
            return QSize(uchar(Jpeg[i + 7]) << 8 | uchar(Jpeg[i + 8]), uchar(Jpeg[i + 5]) << 8 | uchar(Jpeg[i + 6]));
        i += 2 + Length;
    }
    return {};
}

} // namespace

TEST(RunDestination, ACombinedJPEGShowsContactsAsCardsOnItsPages)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // The same three messages, once with three contacts after them.
    QString Out;
    for (const QStringList& Args : {QStringList{QStringLiteral("mail.olm")},
                                    QStringList{QStringLiteral("people.olm"), QStringLiteral("--contacts"), QStringLiteral("3")}})
        ASSERT_EQ(RunIn(QStringLiteral("python3"),
                        QStringList{QStringLiteral(WENDLORE_MAKE_OLM), QStringLiteral("bulk"), Args[0], QStringLiteral("3"),
                                    QStringLiteral(".manifest.json")}
                            + Args.mid(1),
                        Dir.path(), Out),
                  0)
            << Out.toStdString();
    QMap<QString, QList<QSize>> Pictures;
    for (const char* Name : {"mail", "people"}) {
        const QString Dest = QLatin1String(Name) + QStringLiteral("/");
        ASSERT_EQ(Convert(Dir.path(), Dest, QLatin1String(Name) + QStringLiteral(".olm"), "JPEG", Out), 0) << Out.toStdString();
        for (const QString& File : Entries(Dir.filePath(Dest))) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1\\d*\\.jpg$").arg(QLatin1String(Name))).match(File).hasMatch())
                << File.toStdString();
            Pictures[QLatin1String(Name)] << JpegSize(ReadAll(Dir.filePath(Dest + File)));
        }
    }
    // A card takes a page or two of the one document, as a contact of a
    // combined PDF does, on pages of the messages' size.
    const QList<QSize>& Mail = Pictures[QStringLiteral("mail")];
    const QList<QSize>& People = Pictures[QStringLiteral("people")];
    ASSERT_FALSE(Mail.isEmpty());
    EXPECT_GT(People.size(), Mail.size());
    EXPECT_LE(People.size(), Mail.size() + 2 * 3);
    for (const QSize& Size : People) EXPECT_EQ(Size, Mail.front());
}

TEST(RunDestination, ACombinedHTMLDocumentWithoutExtensionKeepsItsPicturesApart)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    ASSERT_EQ(Convert(Dir.path(), QStringLiteral("o"), kReal, "HTML", Printed), 0) << Printed.toStdString();
    ASSERT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("o"))).isFile());
    EXPECT_EQ(Entries(Dir.path()), (QStringList{QStringLiteral("o"), QStringLiteral("o_files")}));
    // Every picture the document shows is in the folder named after it.
    const QString Html = QString::fromUtf8(ReadAll(Dir.filePath(QStringLiteral("o"))));
    QStringList Shown;
    for (const QRegularExpressionMatch& M : QRegularExpression(QStringLiteral("src=\"([^\"]+)\"")).globalMatch(Html))
        if (!M.captured(1).startsWith(QLatin1String("data:"))) Shown << M.captured(1);
    ASSERT_FALSE(Shown.isEmpty());
    for (const QString& Src : Shown) {
        EXPECT_TRUE(Src.startsWith(QLatin1String("o_files/"))) << Src.toStdString();
        EXPECT_TRUE(QFileInfo(Dir.filePath(QUrl::fromPercentEncoding(Src.toUtf8()))).isFile()) << Src.toStdString();
    }
}
