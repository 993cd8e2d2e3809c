// DOC and RTF runs on a small disk of their own (a tmpfs in a private mount
// namespace) that also holds the run's HOME and TMPDIR, as testers found
// them: the office program's documents are whole or not there, an earlier
// file stays until a whole one replaces it, a write the disk refuses ends
// the run with its reason (state 4), and nothing of the office program is
// left in the output folder or the temporary folder. The outputs are read
// with unzip, xmllint and a strict reading of RTF groups, not our code.
#include "RunScripted.h"

#include "Platform/Office/OfficeSession.h"
#include "TestPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/real.olm");
const QString kNoSpace = QStringLiteral("No space left on device");

QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The exit code of a program run to its end, with what it printed.
int RunTool(const QString& Program, const QStringList& Args, QString* Output = nullptr, const QString& Folder = {})
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    if (!Folder.isEmpty()) P.setWorkingDirectory(Folder);
    P.start(Program, Args);
    if (!P.waitForFinished(kRunLimit)) return -1;
    if (Output) *Output = QString::fromUtf8(P.readAll());
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

// Why an RTF file is not whole: it must be one group, every group inside
// closed ("\{", "\}", "\\" are characters, "\binN" is followed by N bytes),
// and nothing but blanks after it.
QString RtfFault(const QByteArray& D)
{
    if (!D.startsWith("{\\rtf")) return QStringLiteral("no RTF head");
    qsizetype Depth = 0;
    static const QRegularExpression Bin(QStringLiteral("^\\\\bin(\\d+) ?"));
    for (qsizetype i = 0; i < D.size(); ++i) {
        if (D[i] == '\\') {
            const QRegularExpressionMatch M = Bin.match(QString::fromLatin1(D.mid(i, 24)));
            i += M.hasMatch() ? M.capturedLength() + M.captured(1).toLongLong() - 1 : 1;
        } else if (D[i] == '{') {
            ++Depth;
        } else if (D[i] == '}' && --Depth == 0) {
            return D.mid(i + 1).trimmed().isEmpty() ? QString() : QStringLiteral("text after its last group");
        }
    }
    return QStringLiteral("its groups never close");
}

// Why a DOCX file is not whole, as unzip and xmllint read it.
QString DocxFault(const QString& FileName, const QString& Work)
{
    QString Said;
    if (RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), FileName}, &Said) != 0) return QStringLiteral("unzip: ") + Said;
    const QString Parts = Work + QStringLiteral("/parts");
    QDir(Parts).removeRecursively();
    if (RunTool(QStringLiteral("unzip"), {QStringLiteral("-qq"), FileName, QStringLiteral("-d"), Parts}, &Said) != 0)
        return QStringLiteral("unzip: ") + Said;
    int Xml = 0;
    for (QDirIterator It(Parts, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); It.hasNext();) {
        const QString Part = It.next();
        if (!Part.endsWith(QLatin1String(".xml")) && !Part.endsWith(QLatin1String(".rels"))) continue;
        ++Xml;
        if (RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), Part}, &Said) != 0)
            return QStringLiteral("xmllint: ") + Said;
    }
    return Xml >= 3 ? QString() : QStringLiteral("only %1 XML parts").arg(Xml);
}

struct TLogEntry {
    QString Source, Result, Reason;
    QStringList Written; // every file the entry (or its combine group) is recorded as having written
};

// The entries of the XML log (a list of groups without one root).
QList<TLogEntry> XmlEntries(const QString& FileName)
{
    QByteArray Text = ReadAll(FileName);
    if (Text.startsWith("<?xml")) Text = Text.mid(Text.indexOf("?>") + 2);
    QXmlStreamReader Xml("<log>" + Text + "</log>");
    QList<TLogEntry> Entries;
    QStringList Combined;
    bool InCombine = false, InSource = false;
    while (!Xml.atEnd()) {
        Xml.readNext();
        if (Xml.isStartElement()) {
            const auto A = Xml.attributes();
            if (Xml.name() == QLatin1String("combine")) InCombine = true, Combined.clear();
            else if (Xml.name() == QLatin1String("source")) InSource = true;
            else if (Xml.name() == QLatin1String("file") && InCombine && !InSource) Combined << A.value(QLatin1String("path")).toString();
            else if (Xml.name() == QLatin1String("file")) {
                TLogEntry E{A.value(QLatin1String("path")).toString(), A.value(QLatin1String("result")).toString(),
                            A.value(QLatin1String("reason")).toString(), {}};
                if (A.hasAttribute(QLatin1String("destination"))) E.Written << A.value(QLatin1String("destination")).toString();
                Entries << E;
            } else if (Xml.name() == QLatin1String("destination") && A.hasAttribute(QLatin1String("path")) && !Entries.isEmpty())
                Entries.last().Written << A.value(QLatin1String("path")).toString();
        } else if (Xml.isEndElement()) {
            if (Xml.name() == QLatin1String("source")) InSource = false;
            if (Xml.name() == QLatin1String("combine")) {
                // The group's document counts for each of its entries.
                for (TLogEntry& E : Entries)
                    if (E.Written.isEmpty()) E.Written = Combined;
                InCombine = false;
            }
        }
    }
    EXPECT_FALSE(Xml.hasError()) << FileName.toStdString() << ": " << Xml.errorString().toStdString();
    return Entries;
}

QString Digest(const QString& FileName)
{
    return QString::fromLatin1(QCryptographicHash::hash(ReadAll(FileName), QCryptographicHash::Sha1).toHex());
}

// The files below Folder by their path relative to it, with a digest each.
QMap<QString, QString> Contents(const QString& Folder)
{
    QMap<QString, QString> Files;
    for (const QString& F : FilesBelow(Folder)) Files.insert(QDir(Folder).relativeFilePath(F), Digest(F));
    return Files;
}

// Runs the program on a tmpfs of Size mounted at Disk in a namespace of its
// own, with its output folder, HOME and TMPDIR on it; Prepare (a shell
// command given the disk's path) runs on the disk first. What is on the
// disk when the run ends is copied to Keep; the logs are written outside.
struct TDiskRun {
    QString Size;
    QString Prepare;
    // A file-size limit (bytes) instead of a small disk, when not zero.
    qint64 FileLimit = 0;
};

class OfficeFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
        QString Said;
        if (RunTool(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}, &Said) != 0)
            GTEST_SKIP() << "this system gives no private mount namespace: " << Said.toStdString();
        ASSERT_TRUE(Dir.isValid());
        for (const char* Name : {"disk", "keep", "logs", "work"}) QDir().mkpath(Dir.filePath(QString::fromLatin1(Name)));
    }

    QString Disk() const { return Dir.filePath(QStringLiteral("disk")); }
    QString Keep() const { return Dir.filePath(QStringLiteral("keep")); }
    QString Log() const { return Dir.filePath(QStringLiteral("logs/run.log")); }
    QString XmlLog() const { return Dir.filePath(QStringLiteral("logs/run.xml")); }
    // Ready for the next run: the disk, what was kept of it and the logs gone.
    void Clear()
    {
        for (const QString& F : {Keep(), Disk()}) {
            QDir(F).removeRecursively();
            QDir().mkpath(F);
        }
        QFile::remove(Log());
        QFile::remove(XmlLog());
    }

    // A run without a small disk, into Folder: the earlier outputs.
    void MakeEarlier(const QString& Folder, const QStringList& Args)
    {
        QString Said;
        const int Code = RunScripted(QStringList{QStringLiteral("root"), Folder, QStringLiteral("-olm"), kArchive} + Args,
                                     Dir.filePath(QStringLiteral("work/home")), Said);
        ASSERT_TRUE(Code == 0 || Code == 8) << Code << Said.toStdString();
    }

    int RunOnDisk(const QString& Target, const QStringList& Args, const TDiskRun& How)
    {
        const QString Script = QStringLiteral(
            "disk=$1 keep=$2 size=$3 prepare=$4 limit=$5; shift 5\n"
            "if [ -n \"$size\" ]; then mount -t tmpfs -o size=\"$size\" tmpfs \"$disk\" || exit 90; fi\n"
            "mkdir -p \"$disk/out\" \"$disk/home\" \"$disk/tmp\" || exit 91\n"
            "if [ -n \"$prepare\" ]; then sh -c \"$prepare\" sh \"$disk\" || exit 92; fi\n"
            "trap '' XFSZ\n"
            "if [ \"$limit\" != 0 ]; then prlimit --fsize=\"$limit\": \"$@\"; else \"$@\"; fi\n"
            "code=$?\n"
            "rm -f \"$disk/filler\"\n"
            "cp -a \"$disk/.\" \"$keep/\"\n"
            "exit $code\n");
        TScriptedRun Through;
        Through.Through = {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), Script,
                           QStringLiteral("sh"), Disk(), Keep(), How.Size, How.Prepare, QString::number(How.FileLimit)};
        // No runtime folder of the session's: the program makes one inside
        // its own temporary folder, and it goes with it.
        Through.Environment = {QStringLiteral("HOME=") + Disk() + QStringLiteral("/home"),
                               QStringLiteral("TMPDIR=") + Disk() + QStringLiteral("/tmp"), QStringLiteral("XDG_RUNTIME_DIR=")};
        const int Code = RunScripted(QStringList{QStringLiteral("root"), Target, QStringLiteral("-olm"), kArchive} + Args
                                         + QStringList{QStringLiteral("-log"), Log(), QStringLiteral("-xmllog"), XmlLog()},
                                     Dir.filePath(QStringLiteral("work/home")), Output, nullptr, Through);
        Said = Output + QString::fromUtf8(ReadAll(Log()));
        return Code;
    }

    // What every run must show, whole or failed: in the output folder only
    // whole documents and no file of the office program; in the temporary
    // folder nothing; an XML log that names only files that are there; and a
    // disk that refused a write ends the run with its reason.
    void CheckRun(int Code)
    {
        SCOPED_TRACE(Said.right(3000).toStdString());
        const QString Out = Keep() + QStringLiteral("/out");
        for (QDirIterator It(Out, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); It.hasNext();) {
            const QString F = It.next();
            const QString Name = It.fileName();
            EXPECT_FALSE(Name.startsWith(u'.') || QRegularExpression(QStringLiteral("^lu.*\\.tmp$")).match(Name).hasMatch())
                << "left in the output folder: " << F.toStdString();
            if (Name.endsWith(QLatin1String(".docx"))) {
                EXPECT_EQ(DocxFault(F, Dir.filePath(QStringLiteral("work"))), QString()) << F.toStdString();
            }
            if (Name.endsWith(QLatin1String(".rtf"))) {
                EXPECT_EQ(RtfFault(ReadAll(F)), QString()) << F.toStdString();
            }
        }
        const QStringList Left = QDir(Keep() + QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(Left.isEmpty()) << "left in the temporary folder: " << Left.join(QStringLiteral(", ")).toStdString();
        for (const TLogEntry& E : XmlEntries(XmlLog())) {
            for (const QString& W : E.Written) {
                // The disk's files are kept below Keep.
                const QString Kept = W.startsWith(Disk()) ? Keep() + W.mid(Disk().size()) : W;
                EXPECT_TRUE(QFileInfo::exists(Kept)) << "the XML log names " << W.toStdString() << " for " << E.Source.toStdString();
            }
            if (E.Result == QLatin1String("success")) {
                EXPECT_FALSE(E.Written.isEmpty()) << E.Source.toStdString() << " is a success with no output";
            }
        }
        if (Said.contains(kNoSpace)) {
            EXPECT_EQ(Code, 4) << "a run the disk refused went on";
        }
    }

    QTemporaryDir Dir;
    QString Output, Said;
};

// What a test needs of a copy of a folder on the disk: a shell command
// copying it there, then taking all but Free KiB of what is left.
QString CopyAndFill(const QString& Earlier, int Free)
{
    return QStringLiteral("cp -a '%1/.' \"$1/out/\" && avail=$(df -k --output=avail \"$1\" | tail -1) && "
                          "head -c $(( (avail - %2) * 1024 )) /dev/zero > \"$1/filler\"")
        .arg(Earlier)
        .arg(Free);
}

} // namespace

// A DOC run on a disk of 300 KB that also holds HOME and TMPDIR: the first
// document the disk refuses ends the run with its reason; what is there is
// whole, and nothing of the office program is left anywhere.
TEST_F(OfficeFullDisk, DocOnAFullDiskEndsWithTheSystemsReason)
{
    const int Code = RunOnDisk(Disk() + QStringLiteral("/out/"), {QStringLiteral("-c"), QStringLiteral("DOC")},
                               {QStringLiteral("300k"), {}});
    EXPECT_EQ(Code, 4);
    EXPECT_TRUE(Said.contains(kNoSpace)) << Said.toStdString();
    CheckRun(Code);
    const QList<TLogEntry> Entries = XmlEntries(XmlLog());
    EXPECT_TRUE(std::any_of(Entries.cbegin(), Entries.cend(), [](const TLogEntry& E) {
        return E.Result == QLatin1String("skip") && E.Reason.contains(kNoSpace);
    })) << "no entry fails with the system's reason";
}

// A whole DOC run leaves nothing of the office program either.
TEST_F(OfficeFullDisk, AWholeDocRunLeavesNothingOfTheOfficeProgram)
{
    const int Code = RunOnDisk(Disk() + QStringLiteral("/out/"),
                               {QStringLiteral("-c"), QStringLiteral("DOC"), QStringLiteral("-limit"), QStringLiteral("3")},
                               {QStringLiteral("64m"), {}});
    EXPECT_EQ(Code, 0) << Said.toStdString();
    EXPECT_EQ(FilesBelow(Keep() + QStringLiteral("/out")).size(), 3);
    CheckRun(Code);
}

// RTF over the files of an earlier run, with 200 KB left on the disk, and
// under a file-size limit of 1 MB (below the largest document): every file
// is the earlier one or a whole new one, and the office program's
// temporary files are in neither folder.
TEST_F(OfficeFullDisk, RtfOverEarlierFilesKeepsEveryFileWhole)
{
    const QString Earlier = Dir.filePath(QStringLiteral("earlier"));
    const QStringList Args{QStringLiteral("-c"), QStringLiteral("RTF"), QStringLiteral("-limit"), QStringLiteral("6")};
    MakeEarlier(Earlier + u'/', Args);
    const QMap<QString, QString> Before = Contents(Earlier);
    ASSERT_EQ(Before.size(), 6);
    qint64 Bytes = 0;
    for (const QString& F : FilesBelow(Earlier)) Bytes += QFileInfo(F).size();
    const struct {
        const char* Name;
        TDiskRun How;
    } Cases[] = {
        {"200 KB free", {QStringLiteral("%1k").arg(Bytes / 1024 + 2048), CopyAndFill(Earlier, 200)}},
        {"a file-size limit", {{}, QStringLiteral("cp -a '%1/.' \"$1/out/\"").arg(Earlier), 1 << 20}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Clear();
        const int Code = RunOnDisk(Disk() + QStringLiteral("/out/"), Args, C.How);
        CheckRun(Code);
        const QMap<QString, QString> After = Contents(Keep() + QStringLiteral("/out"));
        EXPECT_EQ(After.keys(), Before.keys());
    }
}

// Combined DOC and RTF on a full disk end with state 4: no document under
// the name, no entry a success, and an earlier combined document kept as
// it was.
TEST_F(OfficeFullDisk, CombinedDocumentsOnAFullDiskAreNotWritten)
{
    const QString Earlier = Dir.filePath(QStringLiteral("earlier"));
    MakeEarlier(Earlier + QStringLiteral("/all.rtf"),
            {QStringLiteral("-c"), QStringLiteral("RTF"), QStringLiteral("-combine"), QStringLiteral("-limit"), QStringLiteral("6")});
    const QString Document = Earlier + QStringLiteral("/all.rtf");
    ASSERT_TRUE(QFileInfo::exists(Document));
    const qint64 Size = QFileInfo(Document).size();
    const struct {
        const char* Type;
        const char* Name;
        bool Before;
    } Cases[] = {{"DOC", "all.docx", false}, {"RTF", "all.rtf", true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        Clear();
        const QString Name = QString::fromLatin1(C.Name);
        const TDiskRun How = C.Before ? TDiskRun{QStringLiteral("%1k").arg(Size / 1024 + 2048), CopyAndFill(Earlier, 200)}
                                      : TDiskRun{QStringLiteral("300k"), {}};
        const int Code = RunOnDisk(Disk() + QStringLiteral("/out/") + Name,
                                   {QStringLiteral("-c"), QString::fromLatin1(C.Type), QStringLiteral("-combine"),
                                    QStringLiteral("-limit"), QStringLiteral("6")},
                                   How);
        EXPECT_EQ(Code, 4);
        EXPECT_TRUE(Said.contains(kNoSpace)) << Said.toStdString();
        CheckRun(Code);
        const QString Kept = Keep() + QStringLiteral("/out/") + Name;
        if (C.Before) {
            EXPECT_EQ(Digest(Kept), Digest(Document)) << "the earlier document was changed";
        } else {
            EXPECT_FALSE(QFileInfo::exists(Kept));
        }
        const QList<TLogEntry> Entries = XmlEntries(XmlLog());
        EXPECT_FALSE(Entries.isEmpty());
        for (const TLogEntry& E : Entries) EXPECT_NE(E.Result, QStringLiteral("success")) << E.Source.toStdString();
    }
}

// A disk too small for the office program's own profile: the program says
// why the office program could not start (it tells nothing itself), and
// the run ends as on any full disk.
TEST_F(OfficeFullDisk, AnOfficeProgramThatFindsNoRoomToStartIsToldSo)
{
    const int Code = RunOnDisk(Disk() + QStringLiteral("/out/"),
                               {QStringLiteral("-c"), QStringLiteral("RTF"), QStringLiteral("-limit"), QStringLiteral("2")},
                               {QStringLiteral("64k"), {}});
    const QRegularExpression Told(QStringLiteral("The office program could not be started: [^\\n]*%1 in \"%2/tmp/")
                                      .arg(kNoSpace, QRegularExpression::escape(Disk())));
    EXPECT_TRUE(Told.match(Said).hasMatch()) << Said.toStdString();
    CheckRun(Code);
}
