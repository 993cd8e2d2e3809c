// The settings file a command-line run rewrites (the desktop settings,
// which carry the number the run counts on with): replaced only by a whole
// new file, kept as it was and told when the disk refuses the new one,
// readable by its owner only once it holds a password, and read and kept
// whatever its nesting, never a crash. The program itself is run, as a
// script runs it, on a settings file written by hand.
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));
const QByteArray kHandWritten = "<?xml version=\"1.0\"?>\n<Desktop>\n"
                                "  <Properties DestinationFolder=\"/tmp/x\" ConvertType=\"PDF\" LastProcessedNumber=\"7\"%1/>\n"
                                "</Desktop>\n<Settings LastProcessedNumber=\"7\"/>\n";

QByteArray HandWritten(const QByteArray& More = {})
{
    return QByteArray(kHandWritten).replace("%1", More);
}

QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The settings file of a run whose HOME is Home (RunScripted).
QString SettingsFile(const QString& Home)
{
    return Home + QStringLiteral("/config/Dunmarrow/RavelinWendlore/desktop.xml");
}

void WriteFile(const QString& FileName, const QByteArray& Data, int Mode)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile F(FileName);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    ASSERT_EQ(F.write(Data), Data.size());
    F.close();
    ASSERT_EQ(::chmod(QFile::encodeName(FileName).constData(), mode_t(Mode)), 0);
}

int ModeOf(const QString& FileName)
{
    struct stat St{};
    return ::stat(QFile::encodeName(FileName).constData(), &St) == 0 ? int(St.st_mode & 0777) : -1;
}

// Whether Python's XML reader takes the file as the program writes it:
// elements side by side below the declaration, read inside one more
// element, with no text between them.
bool PythonReadsXML(const QString& FileName)
{
    static const char* const Script = R"(
import re, sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()
head = re.match(rb'(\xef\xbb\xbf)?(<\?xml[^>]*\?>)?', data).group(0)
top = ET.fromstring(head + b'<w>' + data[len(head):] + b'</w>')
assert not (top.text or '').strip() and not any((e.tail or '').strip() for e in top)
)";
    QProcess P;
    P.start(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(Script), FileName});
    return P.waitForFinished(kRunLimit) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

QStringList TwoMessages(const QString& Out)
{
    return {QStringLiteral("root"), Out, QStringLiteral("-olm"), kDemo, QStringLiteral("-c"), QStringLiteral("EML"),
            QStringLiteral("-limit"), QStringLiteral("2")};
}

} // namespace

// The settings folder on a full disk (a tmpfs in a private mount namespace):
// the hand-written file is byte for byte as it was after the run, the run
// says so on standard error and in its log, and its state is the state of
// what it converted (it ended with 0 and a file of 0 bytes).
TEST(SettingsFiles, ASettingsFileTheDiskRefusesIsKeptAndTold)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Home = Dir.filePath(QStringLiteral("home")), Kept = Dir.filePath(QStringLiteral("kept.xml"));
    ASSERT_NO_FATAL_FAILURE(WriteFile(Dir.filePath(QStringLiteral("desktop.xml")), HandWritten(), 0644));
    // The settings folder on a disk of its own, the hand-written file in it
    // and the rest of the disk taken; what the file is after the run is
    // copied out before the disk goes.
    TScriptedRun How;
    How.Through = {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("config=$0/config settings=$0/config/Dunmarrow/RavelinWendlore kept=$1; shift\n"
                                  "mkdir -p \"$config\" && mount -t tmpfs -o size=700k tmpfs \"$config\" || exit 90\n"
                                  "mkdir -p \"$settings\" && cp \"$0/../desktop.xml\" \"$settings/\" || exit 91\n"
                                  "head -c 2000000 /dev/zero > \"$config/filler\" 2>/dev/null\n"
                                  "\"$@\"; code=$?\n"
                                  "cp \"$settings/desktop.xml\" \"$kept\"; exit $code\n"),
                   Home, Kept};
    for (const bool WithLog : {false, true}) {
        SCOPED_TRACE(WithLog ? "with a log file" : "without a log file");
        const QString Log = Dir.filePath(QStringLiteral("run%1.log").arg(WithLog));
        QStringList Args = TwoMessages(Dir.filePath(QStringLiteral("out%1/").arg(WithLog)));
        if (WithLog) Args << QStringLiteral("-log") << Log;
        QString Printed, Errors;
        const int Code = RunScripted(Args, Home, Printed, &Errors, How);
        EXPECT_EQ(Code, 0) << Printed.toStdString() << Errors.toStdString();
        EXPECT_EQ(ReadAll(Kept), HandWritten());
        const QString Reason = QStringLiteral("Cannot write file \"%1\". No space left on device").arg(SettingsFile(Home));
        EXPECT_TRUE(Errors.contains(QStringLiteral("Warning: ") + Reason)) << Errors.toStdString();
        if (WithLog) {
            EXPECT_TRUE(QString::fromUtf8(ReadAll(Log)).contains(QRegularExpression(
                QStringLiteral("^warning\t[^\t]*\t\"%1\"\t\"%2").arg(QRegularExpression::escape(SettingsFile(Home)),
                                                                     QRegularExpression::escape(Reason)),
                QRegularExpression::MultilineOption)))
                << ReadAll(Log).toStdString();
        }
        EXPECT_EQ(FilesBelow(Dir.filePath(QStringLiteral("out%1").arg(WithLog))).size(), 2);
    }
}

// A hand-written settings file (mode 644) that holds a password, as a
// value or as an element's text, is readable by its owner only once the
// run has written it again; one without keeps its mode.
TEST(SettingsFiles, ASettingsFileWithAPasswordIsWrittenForItsOwnerOnly)
{
    const struct {
        const char* Why;
        QByteArray More;
        bool Secret;
    } Cases[] = {
        {"a user password", " UserPassword=\"us3r\"", true},
        {"an owner password in a group", "><Encrypt OwnerPassword=\"0wner\"/></Properties", true},
        {"an owner password as an element's text", "><OwnerPassword>0wner</OwnerPassword></Properties", true},
        {"a user password as a list's item", "><UserPassword><Item>us3r</Item></UserPassword></Properties", true},
        {"an empty password", " UserPassword=\"\"", false},
        {"an empty password element", "><OwnerPassword></OwnerPassword></Properties", false},
        {"no password", "", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Settings = SettingsFile(Dir.path());
        QByteArray Text = HandWritten(C.More);
        if (C.More.startsWith('>')) Text.replace("</Properties/>", "</Properties>");
        ASSERT_NO_FATAL_FAILURE(WriteFile(Settings, Text, 0644));
        QString Printed;
        ASSERT_EQ(RunScripted(TwoMessages(Dir.filePath(QStringLiteral("out/"))), Dir.path(), Printed), 0) << Printed.toStdString();
        EXPECT_NE(ReadAll(Settings), Text) << "the run did not write the settings again";
        EXPECT_EQ(ModeOf(Settings), C.Secret ? 0600 : 0644);
    }
}

// A settings file nested 50,000 elements deep: the run converts what it
// was asked to and ends as usual (it ended on a crash, 139, writing the
// settings back); the file, which it will not write back that deep, stays
// as it was, and that is told.
TEST(SettingsFiles, ADeeplyNestedSettingsFileIsKeptWithoutACrash)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QByteArray Deep = "<?xml version=\"1.0\"?>\n<Desktop><Properties LastProcessedNumber=\"7\"/>";
    for (int i = 0; i < 50000; ++i) Deep += "<a>";
    for (int i = 0; i < 50000; ++i) Deep += "</a>";
    Deep += "</Desktop>\n";
    const QString Settings = SettingsFile(Dir.path());
    ASSERT_NO_FATAL_FAILURE(WriteFile(Settings, Deep, 0644));
    QString Printed, Errors;
    const int Code = RunScripted(TwoMessages(Dir.filePath(QStringLiteral("out/"))), Dir.path(), Printed, &Errors);
    EXPECT_EQ(Code, 0) << Errors.toStdString();
    EXPECT_EQ(FilesBelow(Dir.filePath(QStringLiteral("out"))).size(), 2);
    EXPECT_EQ(ReadAll(Settings), Deep);
    EXPECT_TRUE(Errors.contains(QStringLiteral("Warning: Cannot write file \"%1\". It is nested more than").arg(Settings)))
        << Errors.toStdString();
}

// A settings file that is not XML (random bytes, cut short, a character
// XML can't hold in a name or a text): the run converts what it was asked
// to with the default settings and ends as usual, says on standard error
// that the file can't be read, and leaves it as it was, never written
// back as text that XML readers refuse. A well-formed file is read and
// written again, and Python's XML reader takes it.
TEST(SettingsFiles, ASettingsFileThatIsNotXMLIsKeptAndTold)
{
    QByteArray Random(100000, 0);
    QRandomGenerator Seeded(5);
    for (char& C : Random) C = char(Seeded.bounded(256));
    const struct {
        const char* Why;
        QByteArray Text;
        bool Readable;
    } Cases[] = {
        {"random bytes", Random, false},
        {"XML cut short", HandWritten().left(HandWritten().indexOf("ConvertType")), false},
        {"a control character in a name", HandWritten().replace("<Properties", "<Prop\x01" "erties"), false},
        {"a control character in a text", HandWritten().replace("</Desktop>", "d\x02x</Desktop>"), false},
        {"a reference to a control character", HandWritten().replace("/tmp/x", "/tmp/&#1;x"), false},
        {"well-formed, elements side by side", HandWritten(), true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Settings = SettingsFile(Dir.path());
        ASSERT_NO_FATAL_FAILURE(WriteFile(Settings, C.Text, 0644));
        QString Printed, Errors;
        const int Code = RunScripted(TwoMessages(Dir.filePath(QStringLiteral("out/"))), Dir.path(), Printed, &Errors);
        EXPECT_EQ(Code, 0) << Printed.toStdString() << Errors.toStdString();
        EXPECT_EQ(FilesBelow(Dir.filePath(QStringLiteral("out"))).size(), 2);
        const QString Told = QStringLiteral("Warning: Cannot read file \"%1\". It is not well-formed XML").arg(Settings);
        EXPECT_EQ(Errors.contains(Told), !C.Readable) << Errors.toStdString();
        const QByteArray After = ReadAll(Settings);
        if (C.Readable) EXPECT_NE(After, C.Text) << "the run did not write the settings again";
        EXPECT_TRUE(After == C.Text || PythonReadsXML(Settings)) << After.left(2000).toStdString();
    }
}
