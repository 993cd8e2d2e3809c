// What a run's logs and messages say, read when the program has ended: the
// XML log of runs with contacts and of PST runs, the files its entries name,
// logs a run can't write, runs that end early or find nothing, a log named
// without a folder.
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Common/xLogFile.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <iostream>

namespace {

const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));
const QString kBasic = QStringLiteral(WENDLORE_OLM_FIXTURES "/basic.olm");

struct TXmlEntry {
    QString Path;
    QString Result;
    QString Reason;
    QString Destination;
};

// The entries of the XML log file, in order.
QList<TXmlEntry> XmlEntries(const QString& FileName)
{
    QList<TXmlEntry> Entries;
    const std::unique_ptr<TxmlNode> Root = QFileInfo::exists(FileName) ? LoadXMLFile(FileName) : nullptr;
    for (int i = 0; Root && i < Root->Count(); ++i) {
        const TxmlNode* Files = Root->GetNodes(i);
        if (Files->Name() != QLatin1String("files")) continue;
        for (int k = 0; k < Files->Count(); ++k) {
            const TxmlNode* F = Files->GetNodes(k);
            Entries.append({F->GetValues(QStringLiteral("path")), F->GetValues(QStringLiteral("result")),
                            F->GetValues(QStringLiteral("reason")), F->GetValues(QStringLiteral("destination"))});
        }
    }
    return Entries;
}

QStringList Paths(const QList<TXmlEntry>& Entries)
{
    QStringList P;
    for (const TXmlEntry& E : Entries) P << E.Path;
    return P;
}

// The outcome of each entry as the text log tells it, in the XML log's words.
QMap<QString, QString> TextOutcomes(const QString& LogName)
{
    QFile F(LogName);
    QMap<QString, QString> Outcomes;
    if (!F.open(QIODevice::ReadOnly)) return Outcomes;
    // A warning or an error told while an entry converted (from the line
    // that starts it, at detail verbosity) makes a converted entry warned.
    bool Warned = false;
    for (const TLogLine& E : TxLogFile::SplitEntries(QString::fromUtf8(F.readAll()))) {
        if (E.Kind == QLatin1String("success") && E.Msg == QLatin1String("operation completed successfully")) {
            Outcomes.insert(E.FileName, Warned ? QStringLiteral("warning") : QStringLiteral("success"));
            Warned = false;
        } else if (E.Kind == QLatin1String("warning") && E.Msg == QLatin1String("skipped")) {
            Outcomes.insert(E.FileName, QStringLiteral("skip"));
            Warned = false;
        } else if (E.Kind == QLatin1String("message") && E.Msg.startsWith(QLatin1String("Convert "))) {
            Warned = false;
        } else if (E.Kind == QLatin1String("warning") || E.Kind == QLatin1String("error")) {
            Warned = true;
        }
    }
    return Outcomes;
}

// Root ignores permissions: a test of them runs the program as nobody
// (setpriv, when running as root); empty when it runs as the user it is, or
// when root has no setpriv (CanTestPermissions tells).
QStringList AsNobody()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups")};
}

bool CanTestPermissions()
{
    return ::geteuid() != 0 || !AsNobody().isEmpty();
}

const QFileDevice::Permissions kReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile F(FileName);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size()) << FileName.toStdString();
}

// The entries Python's reader finds in a ZIP archive; -1 when it can't read it.
int ZipEntryCount(const QString& Zip)
{
    QProcess List;
    List.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                           QStringLiteral("import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).namelist()))"), Zip});
    if (!List.waitForFinished(60000) || List.exitCode() != 0) return -1;
    return List.readAllStandardOutput().trimmed().toInt();
}

// The names of a ZIP file's entries, sorted, as Python's zipfile reads them.
QStringList ZipEntryNames(const QString& Zip)
{
    QProcess List;
    List.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\nprint('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))"), Zip});
    if (!List.waitForFinished(60000) || List.exitCode() != 0) return {QStringLiteral("(unreadable)")};
    return QString::fromUtf8(List.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs that meet permissions: the program runs as nobody when the test
// runs as root, in a folder everyone may write, on a copy of the demo
// archive everyone may only read.
class RunLogsAsAnotherUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CanTestPermissions())
            GTEST_SKIP() << "running as root, which ignores permissions, and without setpriv to run as another user";
        ASSERT_TRUE(Dir.isValid());
        QFile::setPermissions(Dir.path(), QFileDevice::Permissions(0x7777));
        Archive = Dir.filePath(QStringLiteral("demo.olm"));
        ASSERT_TRUE(QFile::copy(kDemo, Archive));
        QFile::setPermissions(Archive, kReadOnly);
        How.Through = AsNobody();
    }

    QTemporaryDir Dir;
    QString Archive;
    TScriptedRun How;
};

// Makes Archive with one of the generator's writers (tools/olmgen).
void WriteArchive(const char* Writer, const QStringList& Args)
{
    QProcess Make;
    Make.setProcessChannelMode(QProcess::MergedChannels);
    const QString Tools = QFileInfo(QStringLiteral(WENDLORE_MAKE_OLM)).absolutePath();
    Make.start(QStringLiteral("python3"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("import sys\nsys.path.insert(0, sys.argv[1])\nfrom olmgen import archives\n"
                                          "archives.%1(*sys.argv[2:])\n")
                               .arg(QLatin1String(Writer)),
                           Tools} + Args);
    ASSERT_TRUE(Make.waitForFinished(60000));
    ASSERT_EQ(Make.exitCode(), 0) << Make.readAll().toStdString();
}

} // namespace

// Runs with contacts, into a file per item (EML, and PDF rendered through
// HTML) and into a PST store: the XML log on disk when the program has
// ended holds every entry, with the outcome the text log gives it; a PST
// entry's output is the store.
TEST(RunLogs, TheXMLLogOnDiskAgreesWithTheTextLog)
{
    struct Case {
        const char* Source;
        const char* Type;
        const char* Destination;
    };
    const Case Cases[] = {{"root", "EML", "out/"},
                          {"Address Book", "PDF", "out/"},
                          {"root", "PST", "out/store.pst"},
                          // Contacts alone: a PST run skips each, the first as well.
                          {"Address Book", "PST", "out/store.pst"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Type) + " " + C.Source);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString LogName = Dir.filePath(QStringLiteral("run.log"));
        const QString XmlName = Dir.filePath(QStringLiteral("run.xml"));
        const QString Dest = Dir.filePath(QString::fromLatin1(C.Destination));
        QString Printed;
        const int Code = RunScripted({QString::fromLatin1(C.Source), Dest, QStringLiteral("-olm"), kDemo, QStringLiteral("-c"),
                                      QString::fromLatin1(C.Type), QStringLiteral("-log"), LogName, QStringLiteral("-verbosity"),
                                      QStringLiteral("detail"), QStringLiteral("-xmllog"), XmlName},
                                     Dir.path(), Printed);
        ASSERT_NE(Code, -1);
        const QMap<QString, QString> Told = TextOutcomes(LogName);
        const QList<TXmlEntry> Logged = XmlEntries(XmlName);
        ASSERT_GE(Told.size(), 6) << Printed.toStdString();
        EXPECT_EQ(Logged.size(), Told.size());
        const bool Pst = QLatin1String(C.Type) == QLatin1String("PST");
        for (const TXmlEntry& E : Logged) {
            EXPECT_EQ(E.Result, Told.value(E.Path)) << E.Path.toStdString();
            // The store, for what went into it.
            EXPECT_TRUE(!Pst || E.Destination == (E.Result == QLatin1String("success") ? Dest : QString()))
                << E.Path.toStdString() << " " << E.Destination.toStdString();
        }
        const bool ContactsOnly = QLatin1String(C.Source) == QLatin1String("Address Book");
        EXPECT_TRUE(!Pst || !ContactsOnly || QSet<QString>(Told.cbegin(), Told.cend()) == QSet<QString>{QStringLiteral("skip")});
    }
}

// The XML log's result of an entry follows the text log: an entry whose
// attachments could not be read is converted with a warning (the text log
// tells it between the entry's start and its success), and the items a
// damaged archive (a ZIP64 archive cut inside an item's data) lost are
// entries of their own, "skip" with the text log's name and reason.
TEST(RunLogs, TheXMLResultsFollowTheTextLog)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Cut = Dir.filePath(QStringLiteral("cut.olm"));
    {
        const QByteArray Whole = ReadAll(QStringLiteral(WENDLORE_OLM_FIXTURES "/zip64.olm"));
        ASSERT_GT(Whole.size(), 2101400);
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Past the large attachments, inside the second message's data.
        ASSERT_EQ(F.write(Whole.left(2101400)), 2101400);
    }
    const struct {
        QString Archive;
        // The results of the converted messages, in order.
        QStringList Results;
        int Lost;
    } Cases[] = {{QStringLiteral(WENDLORE_OLM_FIXTURES "/unreadable.olm"),
                  {QStringLiteral("success"), QStringLiteral("warning"), QStringLiteral("warning"), QStringLiteral("warning"),
                   QStringLiteral("success")},
                  0},
                 // The archive itself (what followed the last item read is
                 // lost) and the item it ends in.
                 {Cut, {QStringLiteral("success")}, 2}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Archive.toStdString());
        const QString LogName = Dir.filePath(QStringLiteral("run.log"));
        const QString XmlName = Dir.filePath(QStringLiteral("run.xml"));
        QString Printed;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), C.Archive,
                               QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-log"), LogName, QStringLiteral("-verbosity"),
                               QStringLiteral("detail"), QStringLiteral("-xmllog"), XmlName},
                              Dir.path(), Printed),
                  8);
        const QMap<QString, QString> Told = TextOutcomes(LogName);
        QList<TXmlEntry> Logged = XmlEntries(XmlName);
        QStringList Results;
        for (const TXmlEntry& E : Logged) {
            if (!Told.contains(E.Path)) continue;
            EXPECT_EQ(E.Result, Told.value(E.Path)) << E.Path.toStdString();
            // A warned entry says why.
            EXPECT_EQ(E.Reason.isEmpty(), E.Result == QLatin1String("success")) << E.Path.toStdString();
            Results << E.Result;
        }
        EXPECT_EQ(Results, C.Results);
        // What the damage lost: every other error of the text log.
        QList<TXmlEntry> Lost;
        for (const TXmlEntry& E : Logged)
            if (!Told.contains(E.Path)) Lost << E;
        QFile F(LogName);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        int Errors = 0;
        for (const TLogLine& L : TxLogFile::SplitEntries(QString::fromUtf8(F.readAll()))) {
            if (L.Kind != QLatin1String("error") || (!L.FileName.endsWith(QLatin1String(".olm")) && !L.FileName.startsWith(QLatin1String("Local\\"))))
                continue;
            ++Errors;
            const auto Found = std::find_if(Lost.cbegin(), Lost.cend(), [&L](const TXmlEntry& E) { return E.Path == L.FileName; });
            ASSERT_NE(Found, Lost.cend()) << L.FileName.toStdString();
            EXPECT_EQ(Found->Result, QStringLiteral("skip"));
            EXPECT_EQ(Found->Reason, L.Msg);
        }
        EXPECT_EQ(Errors, C.Lost);
        EXPECT_EQ(Lost.size(), C.Lost);
        QDir(Dir.filePath(QStringLiteral("out"))).removeRecursively();
    }
}

namespace {

// What an independent reader (Python's) finds in an XML log: every entry
// (of "files" and of a group's "source") with the files it names, and the
// files each combine group names; Error when it can't read the log.
struct TLoggedOutputs {
    struct TEntry {
        QString Path;
        QString Result;
        QStringList Outputs;
    };
    QList<TEntry> Entries;
    QList<QStringList> Groups;
    QString Error;
};

TLoggedOutputs LoggedOutputs(const QString& FileName)
{
    QProcess Read;
    // The log's top-level elements side by side, read as the children of one.
    Read.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, json, xml.etree.ElementTree as E\n"
                               "t = open(sys.argv[1], 'rb').read()\n"
                               "log = E.fromstring(b'<log>' + t[t.index(b'?>') + 2:] + b'</log>')\n"
                               "def named(f):\n"
                               "    first = [f.get('destination')] if f.get('destination') is not None else []\n"
                               "    return first + [d.get('path') for d in f if d.tag == 'destination']\n"
                               "out = {'entries': [], 'groups': []}\n"
                               "for top in log:\n"
                               "    files = top.findall('file') if top.tag == 'files' else top.findall('source/file')\n"
                               "    out['entries'] += [[f.get('path'), f.get('result'), named(f)] for f in files]\n"
                               "    if top.tag == 'combine':\n"
                               "        out['groups'].append([f.get('path') for f in top.findall('destination/file')])\n"
                               "print(json.dumps(out))\n"),
                FileName});
    TLoggedOutputs Logged;
    if (!Read.waitForFinished(60000)) {
        Logged.Error = QStringLiteral("the reader did not end");
        return Logged;
    }
    if (Read.exitCode() != 0) {
        Logged.Error = QString::fromUtf8(Read.readAllStandardError());
        return Logged;
    }
    const QJsonObject Found = QJsonDocument::fromJson(Read.readAllStandardOutput()).object();
    auto Strings = [](const QJsonValue& V) {
        QStringList L;
        for (const QJsonValue& S : V.toArray()) L << S.toString();
        return L;
    };
    for (const QJsonValue& E : Found.value(QStringLiteral("entries")).toArray()) {
        const QJsonArray A = E.toArray();
        Logged.Entries.append({A.at(0).toString(), A.at(1).toString(), Strings(A.at(2))});
    }
    for (const QJsonValue& G : Found.value(QStringLiteral("groups")).toArray()) Logged.Groups << Strings(G);
    return Logged;
}

struct TTypeCase {
    const char* Type;
    // The extensions of an entry's own document (a contact's, an
    // appointment's may differ), as a pattern.
    const char* Ext;
    // Whether -combine makes one document (or one set of files) of the run.
    bool Combines;
    // The exit code a run of the demo may end with besides 0: a PST run
    // warns of the contacts it leaves out, RTF and XLS can't convert them.
    int MayExit;
};

void PrintTo(const TTypeCase& C, std::ostream* Out)
{
    *Out << C.Type;
}

class RunLogsOfEveryType : public ::testing::TestWithParam<TTypeCase> {};

} // namespace

// Runs of every type over three archives: one of hard names (subjects with
// control characters among them; the types that write a file of each
// message without pictures of its pages, which are slow to draw for its
// 300 recipients), the demo with its contacts, appointments, pictures and a
// message of two pages, plain and combined, and one of names XML can't hold
// (U+FFFE and U+FFFF in subjects, two folders whose names differ after a
// NUL). The XML log is one a strict reader reads, and every entry names the
// files it wrote and no other, its own document first: together with the
// files the combine group names, they are the files of the output folder,
// each named once. A PST entry names the store when it went into it; a
// vCard entry whose people have their cards already names none.
TEST_P(RunLogsOfEveryType, EveryEntryNamesTheFilesItWrote)
{
    const TTypeCase& C = GetParam();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Hard = Dir.filePath(QStringLiteral("mail.olm"));
    const QString Names = Dir.filePath(QStringLiteral("names.olm"));
    ASSERT_NO_FATAL_FAILURE(WriteArchive("write_recipients", {Hard, Dir.filePath(QStringLiteral("manifest.json"))}));
    ASSERT_NO_FATAL_FAILURE(WriteArchive("write_log_names", {Names}));
    const QString Type = QString::fromLatin1(C.Type);
    const bool Pst = Type == QLatin1String("PST");
    const bool PerMessage = QStringList{QStringLiteral("EML"), QStringLiteral("PDF"), QStringLiteral("VCard"), QStringLiteral("TEXT"),
                                        QStringLiteral("HTML"), QStringLiteral("PST")}
                                .contains(Type);
    struct TRun {
        QString Archive;
        bool Combine;
    };
    QList<TRun> Runs;
    if (PerMessage) Runs.append({Hard, false});
    Runs.append({kDemo, false});
    if (C.Combines) Runs.append({kDemo, true});
    Runs.append({Names, false});
    int Run = 0;
    for (const TRun& R : Runs) {
        SCOPED_TRACE(R.Archive.toStdString() + (R.Combine ? " combined" : ""));
        const QString Out = Dir.filePath(QString::number(++Run)) + QLatin1Char('/');
        const QString Dest = Pst ? Out + QStringLiteral("mail.pst") : Out;
        const QString XmlName = Dir.filePath(QString::number(Run) + QStringLiteral(".xml"));
        QStringList Args{QStringLiteral("root"), Dest, QStringLiteral("-olm"), R.Archive, QStringLiteral("-c"), Type,
                         QStringLiteral("-xmllog"), XmlName};
        if (R.Combine) Args << QStringLiteral("-combine");
        QString Printed;
        const int Code = RunScripted(Args, Dir.path(), Printed);
        ASSERT_TRUE(Code == 0 || Code == C.MayExit) << Code << " " << Printed.toStdString();
        const TLoggedOutputs Logged = LoggedOutputs(XmlName);
        ASSERT_EQ(Logged.Error, QString());
        ASSERT_GE(Logged.Entries.size(), 5);
        QStringList All, Paths;
        bool SomeNamedNone = false;
        const QRegularExpression Own(QStringLiteral("\\.(%1)$").arg(QLatin1String(C.Ext)));
        for (const TLoggedOutputs::TEntry& E : Logged.Entries) {
            const bool Converted = E.Result == QLatin1String("success") || E.Result == QLatin1String("warning");
            SomeNamedNone = SomeNamedNone || (Converted && E.Outputs.isEmpty());
            Paths << E.Path;
            if (Pst) {
                EXPECT_EQ(E.Outputs, Converted ? QStringList{Dest} : QStringList()) << E.Path.toStdString();
            }
            if (Pst || E.Outputs.isEmpty()) continue;
            EXPECT_TRUE(Own.match(E.Outputs.first()).hasMatch()) << E.Outputs.join(QLatin1Char(' ')).toStdString();
            All << E.Outputs;
        }
        // Folders that differ after a NUL are two entries' paths still.
        EXPECT_EQ(QSet<QString>(Paths.cbegin(), Paths.cend()).size(), Paths.size());
        if (Pst) continue;
        for (const QStringList& Group : Logged.Groups) All << Group;
        All.sort();
        EXPECT_EQ(All, FilesBelow(Out));
        // Messages that name people met before write no card.
        if (!R.Combine) {
            EXPECT_EQ(SomeNamedNone, Type == QLatin1String("VCard"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, RunLogsOfEveryType,
    ::testing::Values(TTypeCase{"EML", "eml|vcf", false, 0}, TTypeCase{"VCard", "vcf", true, 0}, TTypeCase{"DOC", "docx", true, 0},
                      TTypeCase{"RTF", "rtf", true, 8}, TTypeCase{"PDF", "pdf", true, 0}, TTypeCase{"XPS", "xps", true, 0},
                      TTypeCase{"HTML", "html", true, 0}, TTypeCase{"TEXT", "txt", true, 0}, TTypeCase{"TIFF", "tiff", true, 0},
                      TTypeCase{"JPEG", "jpg", true, 0}, TTypeCase{"PST", "pst", false, 9}, TTypeCase{"XLS", "xlsx", true, 8},
                      TTypeCase{"EMF", "emf", true, 0}),
    [](const ::testing::TestParamInfo<TTypeCase>& Info) { return std::string(Info.param.Type); });

// A log a run can't write would hide what goes wrong in it: the run ends
// before it converts anything, and says why.
TEST(RunLogs, ALogThatCantBeWrittenEndsTheRunBeforeItStarts)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QFile Blocker(Dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    const QString Below = Dir.filePath(QStringLiteral("plain.txt/logs/run"));
    for (const char* Key : {"-log", "-xmllog"}) {
        SCOPED_TRACE(Key);
        const QString Out = Dir.filePath(QStringLiteral("out/"));
        QString Printed, Told;
        // The archive's damaged items would be errors of the run.
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"), kBasic, QStringLiteral("-c"), QStringLiteral("EML"),
                               QString::fromLatin1(Key), Below},
                              Dir.path(), Printed, &Told),
                  4);
        EXPECT_EQ(Told.trimmed(), QStringLiteral("Error: Cannot create folder \"%1\". Not a directory %2")
                                      .arg(Dir.filePath(QStringLiteral("plain.txt/logs")), Below));
        EXPECT_FALSE(QFileInfo::exists(Out));
    }
}

// The XML log is written when the run is over: one that can't be written
// then (the run made a folder of its name: its output folder) ends the run
// as a log that can't be used does, with its error, never as a success.
TEST(RunLogs, AnXMLLogThatCantBeWrittenAtTheEndEndsTheRunWithItsError)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("o8"));
    const QString LogName = Dir.filePath(QStringLiteral("run.log"));
    for (const bool TextLog : {false, true}) {
        SCOPED_TRACE(TextLog ? "with a text log" : "without");
        QDir(Out).removeRecursively();
        QStringList Args{QStringLiteral("root"), Out + QLatin1Char('/'), QStringLiteral("-olm"), kDemo, QStringLiteral("-c"),
                         QStringLiteral("EML"), QStringLiteral("-xmllog"), Out};
        if (TextLog) Args << QStringLiteral("-log") << LogName;
        QString Printed, Told;
        EXPECT_EQ(RunScripted(Args, Dir.path(), Printed, &Told), 4);
        const QString Error = QStringLiteral("Cannot write file \"%1\". Is a directory").arg(Out);
        if (TextLog) {
            QFile F(LogName);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            const std::vector<TLogLine> Lines = TxLogFile::SplitEntries(QString::fromUtf8(F.readAll()));
            ASSERT_FALSE(Lines.empty());
            EXPECT_EQ(Lines.back().Kind, QStringLiteral("error"));
            EXPECT_EQ(Lines.back().Msg, Error);
        } else {
            EXPECT_EQ(Told.trimmed(), QStringLiteral("Error: ") + Error);
        }
        // The outputs stay.
        EXPECT_TRUE(QFileInfo(Out + QStringLiteral("/Inbox")).isDir());
    }
}

// An archive with nothing in it, a ZIP that is no archive export, or a file
// of no byte: the run says so (no source: state 3), without the help of a
// wrong command line.
TEST(RunLogs, AnArchiveWithNothingToConvertSaysSo)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QProcess Make;
    Make.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), QStringLiteral("import zipfile, sys\n"
                                                     "with zipfile.ZipFile(sys.argv[1] + '/empty.olm', 'w') as z:\n"
                                                     "    z.writestr('Categories.xml', '<categories/>')\n"
                                                     "    z.writestr('Local/com.microsoft.__Messages/Inbox/', '')\n"
                                                     "with zipfile.ZipFile(sys.argv[1] + '/other.olm', 'w') as z:\n"
                                                     "    z.writestr('a.txt', 'a')\n"
                                                     "    z.writestr('b.txt', 'b')\n"),
                Dir.path()});
    ASSERT_TRUE(Make.waitForFinished(60000));
    ASSERT_EQ(Make.exitCode(), 0) << Make.readAll().toStdString();
    QFile Zero(Dir.filePath(QStringLiteral("zero.olm")));
    ASSERT_TRUE(Zero.open(QIODevice::WriteOnly));
    Zero.close();
    const struct {
        const char* Name;
        const char* Told;
    } Cases[] = {{"empty.olm", "holds nothing to convert"}, {"other.olm", "holds nothing to convert"}, {"zero.olm", "is empty (0 bytes)"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Archive = Dir.filePath(QString::fromLatin1(C.Name));
        QString Printed, Told;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), Archive,
                               QStringLiteral("-c"), QStringLiteral("EML")},
                              Dir.path(), Printed, &Told),
                  3);
        EXPECT_EQ(Told.trimmed(), QStringLiteral("Error: The archive \"%1\" %2").arg(Archive, QLatin1String(C.Told)));
        EXPECT_EQ(Printed, QString());
    }
}

// An output that can't be written ends the run with its real cause: a
// folder where the file goes, a file where a folder goes, a folder without
// write permission. The exit code says an error ended the run, and the XML
// log lists what was not converted.
TEST(RunLogs, AnOutputThatCantBeWrittenEndsTheRunWithItsCause)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // Every entry of a run that goes through, for comparing.
    const QString AllXml = Dir.filePath(QStringLiteral("all.xml"));
    QString Printed;
    ASSERT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("all/")), QStringLiteral("-olm"), kBasic,
                           QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-xmllog"), AllXml},
                          Dir.path(), Printed),
              8);
    const QList<TXmlEntry> All = XmlEntries(AllXml);
    ASSERT_GT(All.size(), 5);
    const QString First = QDir(Dir.filePath(QStringLiteral("all/Inbox"))).entryList(QDir::Files, QDir::Name).value(0);
    ASSERT_FALSE(First.isEmpty());

    // Root ignores permissions: the program then runs as nobody, given a
    // tree nobody may enter and the archive.
    struct Case {
        const char* Name;
        QString InTheWay;  // made below the output folder: a folder ending in "/", else a file
        QString Cause;
        bool ReadOnly = false;
    };
    const Case Cases[] = {{"a folder named as the output", QStringLiteral("Inbox/") + First + QLatin1Char('/'),
                           QStringLiteral("Is a directory")},
                          {"a file named as the output's folder", QStringLiteral("Inbox"), QStringLiteral("Not a directory")},
                          {"a folder without write permission", QString(), QStringLiteral("Permission denied"), true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.ReadOnly && !CanTestPermissions())
            GTEST_SKIP() << "running as root, which ignores permissions, and without setpriv to run as another user";
        QTemporaryDir Run;
        ASSERT_TRUE(Run.isValid());
        const QString Out = Run.filePath(QStringLiteral("out/"));
        QDir().mkpath(Out);
        if (C.InTheWay.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(Out + C.InTheWay);
        } else if (!C.InTheWay.isEmpty()) {
            QFile F(Out + C.InTheWay);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        }
        const QString Archive = Run.filePath(QStringLiteral("basic.olm"));
        ASSERT_TRUE(QFile::copy(kBasic, Archive));
        TScriptedRun How;
        if (C.ReadOnly) {
            How.Through = AsNobody();
            // Everyone may read and write the run's folder, and only read the output folder.
            QFile::setPermissions(Run.path(), QFileDevice::Permissions(0x7777));
            QFile::setPermissions(Archive, QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
            QFile::setPermissions(Out, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        }
        const QString XmlName = Run.filePath(QStringLiteral("run.xml"));
        QString Told;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"), Archive, QStringLiteral("-c"), QStringLiteral("EML"),
                               QStringLiteral("-xmllog"), XmlName},
                              Run.path(), Printed, &Told, How),
                  4)
            << Told.toStdString();
        EXPECT_TRUE(Told.contains(C.Cause)) << Told.toStdString();
        EXPECT_FALSE(Told.contains(QStringLiteral("Unknown error"))) << Told.toStdString();
        // The first entry failed with the cause; none after it was converted.
        const QList<TXmlEntry> Logged = XmlEntries(XmlName);
        ASSERT_EQ(Paths(Logged), Paths(All));
        EXPECT_EQ(Logged.first().Result, QStringLiteral("skip"));
        EXPECT_TRUE(Logged.first().Reason.contains(C.Cause)) << Logged.first().Reason.toStdString();
        for (const TXmlEntry& E : Logged.mid(1)) EXPECT_EQ(E.Result, QStringLiteral("cancel")) << E.Path.toStdString();
        QFile::setPermissions(Out, QFileDevice::Permissions(0x7700));
    }
}

// A log named without a folder lies in the current folder, as a destination
// named so does.
TEST(RunLogs, ABareLogNameLiesInTheCurrentFolder)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    TScriptedRun How;
    How.WorkingDirectory = Dir.path();
    EXPECT_EQ(RunScripted({QStringLiteral("root"), QStringLiteral("out"), QStringLiteral("-olm"), kBasic, QStringLiteral("-c"),
                           QStringLiteral("EML"), QStringLiteral("-log"), QStringLiteral("run.log"), QStringLiteral("-xmllog"),
                           QStringLiteral("run.xml")},
                          Dir.path(), Printed, nullptr, How),
              8)
        << Printed.toStdString();
    EXPECT_EQ(Printed, QString());
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("out"))).isDir());
    EXPECT_FALSE(TextOutcomes(Dir.filePath(QStringLiteral("run.log"))).isEmpty());
    EXPECT_FALSE(XmlEntries(Dir.filePath(QStringLiteral("run.xml"))).isEmpty());
}

// A key of two values given without one takes its second, from the log's
// first line: "-verbosity" writes the detailed log, "-logmode" appends to
// the log there is (both were refused).
TEST(RunLogs, AKeyOfTwoValuesGivenWithoutOneTakesItsSecond)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Text = Dir.filePath(QStringLiteral("run.log"));
    const QByteArray Earlier = "earlier run\n";
    const struct {
        const char* Why;
        QStringList Keys;
        bool Detail;
        bool Appended;
    } Cases[] = {
        {"neither", {}, false, false},
        {"a verbosity last", {QStringLiteral("-verbosity")}, true, false},
        {"a verbosity given \"\"", {QStringLiteral("-verbosity"), QString()}, true, false},
        {"a log mode last", {QStringLiteral("-logmode")}, false, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        QFile F(Text);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Earlier);
        F.close();
        QString Printed;
        EXPECT_EQ(RunScripted(QStringList{QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), kDemo,
                                          QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-fo"), QStringLiteral("-log"), Text}
                                  + C.Keys,
                              Dir.path(), Printed),
                  0)
            << Printed.toStdString();
        const QByteArray Log = ReadAll(Text);
        EXPECT_EQ(Log.startsWith(Earlier), C.Appended) << Log.toStdString();
        EXPECT_EQ(QString::fromUtf8(Log).contains(QRegularExpression(QStringLiteral("^success\t"), QRegularExpression::MultilineOption)),
                  C.Detail)
            << Log.toStdString();
    }
}

// A log named as the archive the run reads, in any spelling or through a
// link, would be written over it (or removed as an old log): the run is
// refused before it touches anything.
TEST(RunLogs, ALogNamingTheArchiveIsRefused)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Archive = Dir.filePath(QStringLiteral("a.olm"));
    ASSERT_TRUE(QFile::copy(kDemo, Archive));
    const QByteArray Bytes = ReadAll(Archive);
    ASSERT_TRUE(QFile::link(Archive, Dir.filePath(QStringLiteral("link.olm"))));
    ASSERT_EQ(::link(QFile::encodeName(Archive).constData(), QFile::encodeName(Dir.filePath(QStringLiteral("hard.olm"))).constData()), 0);
    const QStringList Before = QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    TScriptedRun How;
    How.WorkingDirectory = Dir.path();
    for (const char* Key : {"-log", "-xmllog"}) {
        for (const QString& Name : {QStringLiteral("a.olm"), QStringLiteral("./a.olm"), Archive, QStringLiteral("link.olm"),
                                    QStringLiteral("hard.olm")}) {
            SCOPED_TRACE(std::string(Key) + " " + Name.toStdString());
            QString Printed, Told;
            EXPECT_EQ(RunScripted({QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("a.olm"),
                                   QStringLiteral("-c"), QStringLiteral("EML"), QString::fromLatin1(Key), Name},
                                  Home.path(), Printed, &Told, How),
                      4);
            EXPECT_EQ(Told.trimmed(), QStringLiteral("Error: Can not write the log over a file the run converts ") + Name);
            EXPECT_EQ(ReadAll(Archive), Bytes);
            EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), Before);
        }
    }
}

// A log named as a file the run writes (its combined document, its store,
// reached by any spelling or link), or both logs named as one file, would
// replace it or each other: the run is refused before it touches anything,
// and the file named stays as it was.
TEST(RunLogs, ALogNamingAnOutputOrTheOtherLogIsRefused)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("o"));
    ASSERT_TRUE(QDir().mkpath(Out));
    ASSERT_TRUE(QFile::link(Out, Dir.filePath(QStringLiteral("lo"))));
    const QString Pdf = Out + QStringLiteral("/x.pdf"), Store = Out + QStringLiteral("/demo.pst");
    const QString Both = Dir.filePath(QStringLiteral("run.log"));
    for (const QString& Old : {Pdf, Store, Both}) {
        QFile F(Old);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old\n");
    }
    const QStringList Before = FilesBelow(Dir.path());
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    const QString Writes = QStringLiteral("Error: Can not write the log over a file the run writes ");
    const struct {
        const char* Name;
        QStringList Keys;
        QString Told;
    } Cases[] = {
        {"the XML log over the combined document",
         {Pdf, QStringLiteral("-c"), QStringLiteral("PDF"), QStringLiteral("-combine"), QStringLiteral("-xmllog"), Pdf},
         Writes + Pdf},
        {"the XML log over a combined document not made yet, through a link",
         {Out + QStringLiteral("/new.pdf"), QStringLiteral("-c"), QStringLiteral("PDF"), QStringLiteral("-combine"),
          QStringLiteral("-xmllog"), Dir.filePath(QStringLiteral("lo/new.pdf"))},
         Writes + Dir.filePath(QStringLiteral("lo/new.pdf"))},
        {"the XML log over the store, through a link",
         {Out + QLatin1Char('/'), QStringLiteral("-c"), QStringLiteral("PST"), QStringLiteral("-xmllog"), Dir.filePath(QStringLiteral("lo/demo.pst"))},
         Writes + Dir.filePath(QStringLiteral("lo/demo.pst"))},
        {"the text log over the store it would add to",
         {Out + QLatin1Char('/'), QStringLiteral("-c"), QStringLiteral("PST"), QStringLiteral("-log"), Store}, Writes + Store},
        {"both logs in one file",
         {Dir.filePath(QStringLiteral("eml/")), QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-log"), Both,
          QStringLiteral("-xmllog"), Both},
         QStringLiteral("Error: Can not write the text log and the XML log to one file ") + Both},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QString Printed, Told;
        EXPECT_EQ(RunScripted(QStringList{QStringLiteral("root")} + C.Keys.mid(0, 1) + QStringList{QStringLiteral("-olm"), kDemo} +
                                  C.Keys.mid(1),
                              Home.path(), Printed, &Told),
                  4);
        EXPECT_EQ(Told.trimmed(), C.Told);
        EXPECT_EQ(FilesBelow(Dir.path()), Before);
        for (const QString& Old : {Pdf, Store, Both}) EXPECT_EQ(ReadAll(Old), QByteArray("old\n")) << Old.toStdString();
    }
}

// A log named as a file an entry of the run would write (its document, an
// attachment saved beside it, a contact's card), in any spelling or
// through a link, is the run's log: the output takes another name, as a
// clash of two outputs' names does, on one thread or several. The XML log
// used to be written over the message's document and name it as its
// destination; the text log went on after the message's text, or was lost.
TEST(RunLogs, ALogNamedAsAnEntrysOutputLeavesTheNameToTheLog)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("o"));
    ASSERT_TRUE(QDir().mkpath(Out));
    ASSERT_TRUE(QFile::link(Out, Dir.filePath(QStringLiteral("lo"))));
    const QString Ferry = QStringLiteral("Inbox/01. 5_2_2022 - Ferry schedule for the summer");
    const struct {
        const char* Type;
        const char* Key;
        // The output the log is named as, below the output folder, and the
        // name it takes instead.
        QString Named;
        QString Instead;
        const char* Threads;
        // The log's name reaches the output folder through a link.
        bool Link;
    } Cases[] = {
        {"TXT", "-xmllog", Ferry + QStringLiteral(".txt"), Ferry + QStringLiteral(" (1).txt"), "1", false},
        {"TXT", "-log", Ferry + QStringLiteral(".txt"), Ferry + QStringLiteral(" (1).txt"), "0", false},
        {"EML", "-log", Ferry + QStringLiteral(".eml"), Ferry + QStringLiteral(" (1).eml"), "4", true},
        {"EML", "-xmllog", Ferry + QStringLiteral(".eml"), Ferry + QStringLiteral(" (1).eml"), "0", false},
        {"HTML", "-xmllog", Ferry + QStringLiteral(".html"), Ferry + QStringLiteral(" (1).html"), "1", true},
        {"HTML", "-log", Ferry + QStringLiteral("/image001.png"), Ferry + QStringLiteral("/image0~1.png"), "0", false},
        {"VCard", "-xmllog", QStringLiteral("Address Book/Tobin Ashgrove.vcf"), QStringLiteral("Address Book/Tobin Ashgrove (1).vcf"), "0",
         false},
        {"PDF", "-log", Ferry + QStringLiteral(".pdf"), Ferry + QStringLiteral(" (1).pdf"), "0", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Type) + " " + C.Key + " -threads " + C.Threads);
        QDir(Out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Out));
        const bool Text = QLatin1String(C.Key) == QLatin1String("-log");
        const QString Log = Out + QLatin1Char('/') + C.Named;
        const QString Given = C.Link ? Dir.filePath(QStringLiteral("lo/")) + C.Named : Log;
        // The XML log is read for what the run wrote: the one named so, or
        // one beside the output folder.
        const QString Xml = Text ? Dir.filePath(QStringLiteral("run.xml")) : Log;
        QStringList Args{QStringLiteral("root"), Out + QLatin1Char('/'), QStringLiteral("-olm"), kDemo, QStringLiteral("-c"),
                         QString::fromLatin1(C.Type), QStringLiteral("-threads"), QString::fromLatin1(C.Threads),
                         QString::fromLatin1(C.Key), Given};
        if (Text) Args << QStringLiteral("-xmllog") << Xml << QStringLiteral("-verbosity") << QStringLiteral("detail");
        QString Printed;
        ASSERT_EQ(RunScripted(Args, Dir.path(), Printed), 0) << Printed.toStdString();
        // The log is the log, whole.
        if (Text) {
            EXPECT_TRUE(ReadAll(Log).startsWith("message\t") || ReadAll(Log).startsWith("success\t")) << ReadAll(Log).left(200).toStdString();
            EXPECT_FALSE(TextOutcomes(Log).isEmpty());
        }
        const TLoggedOutputs Logged = LoggedOutputs(Xml);
        ASSERT_EQ(Logged.Error, QString());
        ASSERT_FALSE(Logged.Entries.isEmpty());
        // The output took the other name; every file the XML log names is
        // there, the log none of them, and it names every file but the logs.
        QStringList Named;
        for (const TLoggedOutputs::TEntry& E : Logged.Entries) Named << E.Outputs;
        for (const QStringList& G : Logged.Groups) Named << G;
        EXPECT_TRUE(Named.contains(Out + QLatin1Char('/') + C.Instead)) << Named.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(Named.contains(Log));
        // A document shows its picture by the name the picture took.
        if (C.Instead.endsWith(QLatin1String(".png"))) {
            EXPECT_TRUE(ReadAll(Out + QLatin1Char('/') + Ferry + QStringLiteral(".html")).contains(QFileInfo(C.Instead).fileName().toUtf8()));
        }
        QStringList Files = FilesBelow(Out);
        Files.removeAll(Log);
        Named.sort();
        EXPECT_EQ(Named, Files);
    }

    // A file named after the document (its second page) is refused where
    // it is written: that entry fails, and the run goes on.
    QDir(Out).removeRecursively();
    const QString Page = Out + QStringLiteral("/Inbox/02. 5_3_2022 - Harbour newsletter — spring2.jpg");
    QString Printed;
    EXPECT_EQ(RunScripted({QStringLiteral("root"), Out + QLatin1Char('/'), QStringLiteral("-olm"), kDemo, QStringLiteral("-c"),
                           QStringLiteral("JPEG"), QStringLiteral("-xmllog"), Page},
                          Dir.path(), Printed),
              8)
        << Printed.toStdString();
    const TLoggedOutputs Logged = LoggedOutputs(Page);
    ASSERT_EQ(Logged.Error, QString());
    int Skipped = 0;
    for (const TLoggedOutputs::TEntry& E : Logged.Entries) {
        EXPECT_FALSE(E.Outputs.contains(Page));
        Skipped += E.Result == QLatin1String("skip");
    }
    EXPECT_EQ(Skipped, 1);
    EXPECT_TRUE(Printed.contains(QStringLiteral("The run's log is written to this file"))) << Printed.toStdString();
}

// A pack archive named as the archive the run reads (on the command line or
// in an option file), or as the file it writes, would change or replace it:
// the run is refused before it touches anything. A pack archive named
// without a folder lies in the current folder, as a log does.
TEST(RunLogs, APackArchiveNamingAFileOfTheRunIsRefused)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Archive = Dir.filePath(QStringLiteral("p.olm"));
    ASSERT_TRUE(QFile::copy(kDemo, Archive));
    const QByteArray Bytes = ReadAll(Archive);
    const QString Options = Dir.filePath(QStringLiteral("options.txt"));
    {
        QFile F(Options);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("pack=p.olm\n");
    }
    const QString Pdf = Dir.filePath(QStringLiteral("o/x.pdf"));
    const QStringList Before = FilesBelow(Dir.path());
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    TScriptedRun How;
    How.WorkingDirectory = Dir.path();
    const QString Converts = QStringLiteral("Error: Can not pack the outputs into a file the run converts ");
    const struct {
        const char* Name;
        QStringList Keys;
        QString Told;
    } Cases[] = {
        {"the archive", {Dir.filePath(QStringLiteral("out/")), QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-pack"), Archive},
         Converts + Archive},
        {"the archive, in an option file",
         {Dir.filePath(QStringLiteral("out/")), QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-optionfile"), Options},
         Converts + Archive},
        {"the combined document",
         {Pdf, QStringLiteral("-c"), QStringLiteral("PDF"), QStringLiteral("-combine"), QStringLiteral("-pack"), Pdf},
         QStringLiteral("Error: Can not pack the outputs into a file the run writes ") + Pdf},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QString Printed, Told;
        EXPECT_EQ(RunScripted(QStringList{QStringLiteral("root")} + C.Keys.mid(0, 1) + QStringList{QStringLiteral("-olm"), QStringLiteral("p.olm")} +
                                  C.Keys.mid(1),
                              Home.path(), Printed, &Told, How),
                  4);
        EXPECT_EQ(Told.trimmed(), C.Told);
        EXPECT_EQ(ReadAll(Archive), Bytes);
        EXPECT_EQ(FilesBelow(Dir.path()), Before);
    }

    // Named without a folder: in the current folder, holding the outputs,
    // which are gone from the output folder.
    QString Printed;
    ASSERT_EQ(RunScripted({QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("p.olm"),
                           QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-pack"), QStringLiteral("packed.zip")},
                          Home.path(), Printed, nullptr, How),
              0)
        << Printed.toStdString();
    QProcess List;
    List.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                           QStringLiteral("import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).namelist()))"),
                                           Dir.filePath(QStringLiteral("packed.zip"))});
    ASSERT_TRUE(List.waitForFinished(60000));
    EXPECT_GE(List.readAllStandardOutput().trimmed().toInt(), 6);
    EXPECT_EQ(FilesBelow(Dir.filePath(QStringLiteral("out"))), QStringList());
    EXPECT_EQ(ReadAll(Archive), Bytes);
}

// A pack has an entry of its own in the XML log, after the run's entries:
// the archive, "success", or "skip" with why it was not written (a file of
// its name that is no archive). Once packed, the entries name the archive,
// their one file on disk, and the folders the run made for the outputs are
// gone with them; a folder that was there before the run stays, and so
// does what it holds. A pack that failed leaves the outputs, named.
TEST(RunLogs, APackIsAnEntryOfTheXMLLogAndLeavesNoFolderItEmptied)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    const QByteArray NotAnArchive = "not an archive\n";
    const struct {
        const char* Name;
        const char* Type; // EML writes each message apart, TEXT the run's outputs together
        bool Earlier;     // out/ with a file and an empty folder of the run's, there before
        const char* Pack;
        int Code;
        const char* Result;
    } Cases[] = {
        {"EML into a folder the run makes", "EML", false, "p.zip", 0, "success"},
        {"TEXT into a folder the run makes", "TEXT", false, "p.zip", 0, "success"},
        {"EML into a folder there before", "EML", true, "p.zip", 0, "success"},
        {"EML into a file that is no archive", "EML", false, "notes.rar", 8, "skip"},
    };
    const auto FoldersBelow = [](const QString& Root) {
        QStringList Found;
        QDirIterator It(Root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (It.hasNext()) Found << QDir(Root).relativeFilePath(It.next());
        Found.sort();
        return Found;
    };
    int Run = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Folder = Dir.filePath(QString::number(++Run));
        const QString Out = Folder + QStringLiteral("/out");
        const QString Pack = Folder + QLatin1Char('/') + QLatin1String(C.Pack);
        const QString XmlName = Folder + QStringLiteral("/run.xml");
        ASSERT_TRUE(QDir().mkpath(Folder));
        if (C.Earlier) {
            ASSERT_TRUE(QDir().mkpath(Out + QStringLiteral("/Inbox")));
            ASSERT_NO_FATAL_FAILURE(WriteFile(Out + QStringLiteral("/keep.txt"), "kept"));
        }
        const bool Packs = C.Code == 0;
        if (!Packs) {
            ASSERT_NO_FATAL_FAILURE(WriteFile(Pack, NotAnArchive));
        }
        QString Printed;
        ASSERT_EQ(RunScripted({QStringLiteral("root"), Out + QLatin1Char('/'), QStringLiteral("-olm"), kDemo, QStringLiteral("-c"),
                               QLatin1String(C.Type), QStringLiteral("-pack"), Pack, QStringLiteral("-xmllog"), XmlName},
                              Home.path(), Printed),
                  C.Code)
            << Printed.toStdString();
        const TLoggedOutputs Logged = LoggedOutputs(XmlName);
        ASSERT_EQ(Logged.Error, QString());
        ASSERT_GE(Logged.Entries.size(), 6);
        const TLoggedOutputs::TEntry& Own = Logged.Entries.last();
        EXPECT_EQ(Own.Path, Pack);
        EXPECT_EQ(Own.Result, QLatin1String(C.Result));
        EXPECT_EQ(Own.Outputs, Packs ? QStringList{Pack} : QStringList());
        EXPECT_EQ(XmlEntries(XmlName).last().Reason,
                  Packs ? QString() : QStringLiteral("Can not write archive %1: Unrecognized archive format").arg(Pack));
        QStringList Named;
        for (qsizetype i = 0; i + 1 < Logged.Entries.size(); ++i) {
            const TLoggedOutputs::TEntry& E = Logged.Entries[i];
            EXPECT_EQ(E.Result, QStringLiteral("success")) << E.Path.toStdString();
            if (Packs) {
                EXPECT_EQ(E.Outputs, QStringList{Pack}) << E.Path.toStdString();
            }
            Named << E.Outputs;
        }
        if (Packs) {
            EXPECT_GE(ZipEntryCount(Pack), Logged.Entries.size() - 1);
            EXPECT_EQ(FilesBelow(Out), C.Earlier ? QStringList{Out + QStringLiteral("/keep.txt")} : QStringList());
            EXPECT_EQ(FoldersBelow(Out), C.Earlier ? QStringList{QStringLiteral("Inbox")} : QStringList());
            EXPECT_EQ(QFileInfo::exists(Out), C.Earlier);
        } else {
            EXPECT_EQ(ReadAll(Pack), NotAnArchive);
            Named.sort();
            EXPECT_EQ(Named, FilesBelow(Out));
        }
    }
}

// A combined run's pack holds every file the run wrote, as a run without
// the pack leaves them: the document and its further pages, and what its
// entries wrote beside it (an HTML document's pictures, the cards of a
// vCard run). It packed the document alone and left its pictures, the first
// page of a JPEG run alone, and nothing, without a word, where the document
// is its pages (EMF) or its cards (vCard).
TEST(RunLogs, ACombinedRunsPackHoldsEveryFileTheRunWrote)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    for (const char* Type : {"HTML", "JPEG", "EMF", "VCard", "PDF"}) {
        SCOPED_TRACE(Type);
        const QString Folder = Dir.filePath(QLatin1String(Type));
        const QString Plain = Folder + QStringLiteral("/plain"), Out = Folder + QStringLiteral("/out");
        const QString Pack = Folder + QStringLiteral("/p.zip");
        const auto Args = [&](const QString& Destination) {
            return QStringList{QStringLiteral("root"), Destination + QLatin1Char('/'), QStringLiteral("-olm"), kDemo,
                               QStringLiteral("-c"), QLatin1String(Type), QStringLiteral("-combine")};
        };
        QString Printed;
        ASSERT_EQ(RunScripted(Args(Plain), Home.path(), Printed), 0) << Printed.toStdString();
        QStringList Written;
        for (const QString& F : FilesBelow(Plain)) Written << QDir(Plain).relativeFilePath(F);
        Written.sort();
        ASSERT_FALSE(Written.isEmpty());
        ASSERT_EQ(RunScripted(Args(Out) << QStringLiteral("-pack") << Pack, Home.path(), Printed), 0) << Printed.toStdString();
        EXPECT_EQ(ZipEntryNames(Pack), Written);
        EXPECT_EQ(FilesBelow(Out), QStringList());
    }
}

// An option file's line that gives a key of the run's files an empty value
// is refused as the command line refuses it: it undid the key given there
// ("pack=" zipped every output beside the last one and removed them,
// "xmllog=" left the earlier run's log in place, "log=" wrote no log), and
// no log said a word. The run ends before it converts anything, state 4,
// its logs saying why.
TEST(RunLogs, AnOptionFilesEmptyLineUndoesNoKeyOfTheCommandLine)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    TScriptedRun How;
    How.WorkingDirectory = Dir.path();
    const QString Xml = Dir.filePath(QStringLiteral("x.xml")), Text = Dir.filePath(QStringLiteral("l.txt"));
    const QString Options = Dir.filePath(QStringLiteral("opt.txt"));
    const QStringList Eml{QStringLiteral("-c"), QStringLiteral("EML")};
    const QStringList Pdf{QStringLiteral("-c"), QStringLiteral("PDF"), QStringLiteral("-combine")};
    const QStringList Pack{QStringLiteral("-pack"), QStringLiteral("p.zip")};
    const QStringList XmlLog{QStringLiteral("-xmllog"), Xml}, TextLog{QStringLiteral("-log"), Text};
    const struct {
        const char* Line;
        QStringList Keys;
    } Cases[] = {
        {"pack=", Eml + Pack + XmlLog},
        {"PackFileName=", Eml + Pack + XmlLog},
        {"pack=", Pdf + Pack + XmlLog},
        {"xmllog=", Eml + XmlLog},
        {"XMLLogFileName=", Eml + XmlLog},
        {"log=", Eml + TextLog + XmlLog},
        {"ext=", Eml + QStringList{QStringLiteral("-ext"), QStringLiteral("mail")} + XmlLog},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Line) + " " + C.Keys.join(QLatin1Char(' ')).toStdString());
        for (const QString& F : FilesBelow(Dir.path())) QFile::remove(F);
        QDir(Dir.filePath(QStringLiteral("out"))).removeRecursively();
        {
            // A valid line beside it, after a blank one; and an earlier
            // run's XML log.
            QFile F(Options);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(QByteArray("verbosity=detail\n\n") + C.Line + "\n");
            QFile Old(Xml);
            ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
            Old.write("<?xml version=\"1.0\"?>\n<files><file path=\"earlier\" result=\"success\"/></files>\n");
        }
        QString Printed, Told;
        EXPECT_EQ(RunScripted(QStringList{QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), kDemo} + C.Keys +
                                  QStringList{QStringLiteral("-optionfile"), Options},
                              Home.path(), Printed, &Told, How),
                  4)
            << Told.toStdString();
        const QString Refused = QStringLiteral("invalid value \"\" for key ") + QString::fromLatin1(C.Line).chopped(1);
        if (C.Keys.contains(Text)) {
            EXPECT_TRUE(QString::fromUtf8(ReadAll(Text)).contains(Refused)) << ReadAll(Text).toStdString();
        } else {
            EXPECT_EQ(Told.trimmed(), QStringLiteral("Error: ") + Refused);
        }
        // The XML log is this run's: nothing converted.
        EXPECT_TRUE(QFileInfo::exists(Xml));
        EXPECT_EQ(Paths(XmlEntries(Xml)), QStringList());
        // Nothing was written, nor packed.
        QStringList Left = FilesBelow(Dir.path());
        Left.removeAll(Options);
        Left.removeAll(Xml);
        Left.removeAll(Text);
        EXPECT_EQ(Left, QStringList());
    }
}

// A log that is a device or a pipe is written to as it is: the run neither
// removes it nor puts a file in its place.
TEST(RunLogs, ALogThatIsADeviceOrAPipeIsWrittenToAsItIs)
{
    for (const char* Key : {"-log", "-xmllog"}) {
        for (const bool Pipe : {true, false}) {
            SCOPED_TRACE(std::string(Key) + (Pipe ? " pipe" : " device"));
            QTemporaryDir Dir;
            ASSERT_TRUE(Dir.isValid());
            const QString Target = Dir.filePath(QStringLiteral("target"));
            const QByteArray Native = QFile::encodeName(Target);
            // A device like the null device, made here: making one takes root.
            if (!Pipe && ::mknod(Native.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                std::cout << "no device: making one takes root\n";
                continue;
            }
            ASSERT_TRUE(!Pipe || ::mkfifo(Native.constData(), 0600) == 0);
            // The reader holds the pipe open for writing too: it never sees an
            // end, so a log written twice comes through twice instead of
            // waiting for a reader that has gone.
            QProcess Reader;
            if (Pipe) {
                Reader.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<>\"$0\"; exec cat <&3"), Target});
                ASSERT_TRUE(Reader.waitForStarted());
            }
            QString Printed;
            const int Code = RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), kDemo,
                                          QStringLiteral("-c"), QStringLiteral("EML"), QString::fromLatin1(Key), Target,
                                          QStringLiteral("-verbosity"), QStringLiteral("detail")},
                                         Dir.path(), Printed);
            EXPECT_EQ(Code, 0) << Printed.toStdString();
            struct stat St {};
            ASSERT_EQ(::lstat(Native.constData(), &St), 0);
            EXPECT_TRUE(Pipe ? S_ISFIFO(St.st_mode) : S_ISCHR(St.st_mode)) << St.st_mode;
            if (Pipe) {
                const bool Text = QLatin1String(Key) == QLatin1String("-log");
                QByteArray Read;
                QElapsedTimer Waited;
                Waited.start();
                while (!Read.contains(Text ? "success\t" : "</files>") && Waited.elapsed() < 10000)
                    if (Reader.waitForReadyRead(200)) Read += Reader.readAllStandardOutput();
                Reader.waitForReadyRead(500);
                Read += Reader.readAllStandardOutput();
                Reader.kill();
                Reader.waitForFinished();
                EXPECT_TRUE(Read.contains(Text ? "success\t" : "</files>")) << Read.toStdString();
                if (!Text) EXPECT_EQ(Read.count("<files>"), 1) << "the XML log is written once";
            }
        }
    }
}

// A log that is a pipe no process reads is refused when its key is read,
// with the reason, before anything is converted (a line refused for
// another reason ends too); the run used to write its outputs and then
// wait for a reader for ever, deaf to a stop signal. A pipe whose reader
// holds it but reads nothing is waited for until one stop signal ends
// the wait: the run ends, as a stopped one does.
TEST(RunLogs, ALogPipeNoProcessReadsHoldsNoRun)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Pipe = Dir.filePath(QStringLiteral("fifo.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    const QString Out = Dir.filePath(QStringLiteral("out/"));
    const QStringList Run{QStringLiteral("root"), Out, QStringLiteral("-olm"), kDemo, QStringLiteral("-c"), QStringLiteral("EML")};
    const struct {
        QStringList Keys;
        QString Told;
    } Refused[] = {
        {{QStringLiteral("-xmllog"), Pipe}, QStringLiteral("Error: Cannot open file \"%1\". No process reads the pipe %1").arg(Pipe)},
        {{QStringLiteral("-log"), Pipe}, QStringLiteral("Error: Cannot open file \"%1\". No process reads the pipe %1").arg(Pipe)},
        {{QStringLiteral("-bogus"), QStringLiteral("-xmllog"), Pipe}, QStringLiteral("Error: Unknown param -bogus")},
    };
    for (const auto& C : Refused) {
        SCOPED_TRACE(C.Keys.join(QLatin1Char(' ')).toStdString());
        QString Printed, Told;
        EXPECT_EQ(RunScripted(Run + C.Keys, Dir.path(), Printed, &Told), 4);
        EXPECT_EQ(Told.trimmed(), C.Told);
        EXPECT_EQ(FilesBelow(Out), QStringList());
    }

    // A reader that holds the pipe, of one page, and reads nothing: the XML
    // log, written at the end, is longer (its outputs' folder has a long
    // name), and the run waits for the reader.
    const int Reader = ::open(QFile::encodeName(Pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Reader, 0);
    ASSERT_GT(::fcntl(Reader, F_SETPIPE_SZ, 4096), 0);
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    StartScripted(P, {QStringLiteral("root"), Dir.filePath(QString(200, QLatin1Char('o'))) + QLatin1Char('/'), QStringLiteral("-olm"),
                      kDemo, QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-xmllog"), Pipe},
                  Dir.path());
    ASSERT_TRUE(P.waitForStarted());
    int Held = 0;
    QElapsedTimer Waited;
    Waited.start();
    while ((::ioctl(Reader, FIONREAD, &Held) != 0 || Held == 0) && P.state() == QProcess::Running && Waited.elapsed() < kRunLimit)
        P.waitForFinished(20);
    EXPECT_EQ(P.state(), QProcess::Running) << "the run wrote its log into the pipe whole";
    ::kill(pid_t(P.processId()), SIGTERM);
    QString Printed;
    EXPECT_EQ(FinishScripted(P, kRunLimit, Printed), 4) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(QStringLiteral("Cannot write file \"%1\"").arg(Pipe))) << Printed.toStdString();
    ::close(Reader);
}

// A log file the user may not write is refused with the reason (it can't be
// deleted either) and kept as it is, in either mode.
TEST_F(RunLogsAsAnotherUser, ALogFileTheUserMayNotWriteIsRefusedAndKept)
{
    const QString Log = Dir.filePath(QStringLiteral("run.log"));
    {
        QFile F(Log);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old\n");
    }
    QFile::setPermissions(Log, kReadOnly);
    struct stat Before {};
    ASSERT_EQ(::stat(QFile::encodeName(Log).constData(), &Before), 0);
    const struct {
        const char* Mode;
        const char* Refused;
    } Cases[] = {{"overwrite", "Cannot delete file"}, {"append", "Cannot open file"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Mode);
        QString Printed, Told;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), Archive,
                               QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-log"), Log, QStringLiteral("-logmode"),
                               QString::fromLatin1(C.Mode)},
                              Dir.path(), Printed, &Told, How),
                  4);
        EXPECT_EQ(Told.trimmed(), QStringLiteral("Error: %1 \"%2\". Permission denied %2").arg(QLatin1String(C.Refused), Log));
        struct stat After {};
        ASSERT_EQ(::stat(QFile::encodeName(Log).constData(), &After), 0);
        EXPECT_EQ(After.st_ino, Before.st_ino);
        EXPECT_EQ(ReadAll(Log), QByteArray("old\n"));
        EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("out"))));
    }
}

// A run that writes one file (a store, a combined document) into a folder
// the user may not write ends before it converts anything, with the cause,
// as a run of a file per item does.
TEST_F(RunLogsAsAnotherUser, ARunOfOneFileIntoAFolderItMayNotWriteEndsWithTheCause)
{
    const QString Out = Dir.filePath(QStringLiteral("out/"));
    ASSERT_TRUE(QDir().mkpath(Out));
    QFile::setPermissions(Out, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                   | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const struct {
        const char* Type;
        const char* Ext;
    } Cases[] = {{"PDF", "pdf"}, {"XPS", "xps"}, {"JPEG", "jpg"}, {"VCard", "vcf"}, {"PST", "pst"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        QString Printed, Told;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"), Archive, QStringLiteral("-c"),
                               QString::fromLatin1(C.Type), QStringLiteral("-combine")},
                              Dir.path(), Printed, &Told, How),
                  4);
        EXPECT_EQ(Told.trimmed(),
                  QStringLiteral("Error: Cannot create file \"%1demo.%2\". Permission denied").arg(Out, QLatin1String(C.Ext)));
        EXPECT_EQ(FilesBelow(Out), QStringList());
    }
    QFile::setPermissions(Out, QFileDevice::Permissions(0x7700));
}

// Every line of the text log names what is on disk or the item it
// concerns. A combine that ended names the files it wrote (an EMF document
// is its pages; it named "all", which is not there; the cards a vCard run
// wrote at its end, named after people; it named "s.vcf"). An
// error about an item (a contact RTF can't hold) names the item (it named
// ""), and the item's XML entry gives that error as the reason it was
// skipped (it gave none).
TEST(RunLogs, EveryLineNamesWhatIsOnDiskOrTheItemItConcerns)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const struct {
        const char* Type;
        const char* Dest;
        bool Combine;
    } Cases[] = {{"EMF", "emf/all", true}, {"VCard", "vcf/s.vcf", true}, {"RTF", "rtf/", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        const QString Dest = Dir.filePath(QString::fromLatin1(C.Dest)), Out = QFileInfo(Dest).path();
        const QString Text = Dir.filePath(QString::fromLatin1(C.Type) + QStringLiteral(".log"));
        const QString Xml = Dir.filePath(QString::fromLatin1(C.Type) + QStringLiteral(".xml"));
        QStringList Args{QStringLiteral("root"), Dest, QStringLiteral("-olm"), kDemo, QStringLiteral("-c"), QString::fromLatin1(C.Type),
                         QStringLiteral("-log"), Text, QStringLiteral("-verbosity"), QStringLiteral("detail"),
                         QStringLiteral("-xmllog"), Xml};
        if (C.Combine) Args << QStringLiteral("-combine");
        QString Printed;
        const int Code = RunScripted(Args, Dir.path(), Printed);
        ASSERT_TRUE(Code == 0 || Code == 8) << Code << Printed.toStdString();
        QStringList Combined;
        int Errors = 0;
        for (const TLogLine& L : TxLogFile::SplitEntries(QString::fromUtf8(ReadAll(Text)))) {
            if (L.Msg == QLatin1String("combine complete")) {
                Combined << L.FileName;
                EXPECT_TRUE(QFileInfo::exists(L.FileName)) << L.FileName.toStdString();
            }
            if (L.Kind == QLatin1String("error")) {
                ++Errors;
                EXPECT_FALSE(L.FileName.isEmpty()) << L.Msg.toStdString();
            }
        }
        if (QLatin1String(C.Type) == QLatin1String("EMF")) {
            Combined.sort();
            EXPECT_EQ(Combined, FilesBelow(Out));
        }
        if (C.Combine) {
            EXPECT_FALSE(Combined.isEmpty());
        }
        if (!C.Combine) {
            EXPECT_GT(Errors, 0) << "the archive's contacts were converted to RTF";
            for (const TXmlEntry& E : XmlEntries(Xml))
                if (E.Result == QLatin1String("skip")) EXPECT_FALSE(E.Reason.isEmpty()) << E.Path.toStdString();
        }
    }
}

// With a log, nothing reaches the terminal: what the libraries a page run
// loads print (the picture decoder of the layout process's renderers, here
// on pictures whose colour profile is too short) goes where the run's own
// messages go, the decoder's notes on what it read past left out.
TEST(RunLogs, ALibraryPrintsNothingOnTheTerminalOfARunWithALog)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // The basic archive with every PNG picture in it replaced by one whose
    // colour profile (iCCP) is too short to be one.
    const QString Archive = Dir.filePath(QStringLiteral("pictures.olm"));
    QProcess Make;
    Make.setProcessChannelMode(QProcess::MergedChannels);
    Make.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, zipfile\n"
                               "png = bytes.fromhex('89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a73000000146943"
                               "435062726f6b656e0000789c6360200e000000280001ba29f117000000104944415478"
                               "9c63f8cfc000440c100a001fee03fd8b5f14d40000000049454e44ae426082')\n"
                               "src, dst = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2], 'w')\n"
                               "for i in src.infolist():\n"
                               "    d = src.read(i.filename)\n"
                               "    dst.writestr(i, png if d[:8] == b'\\x89PNG\\r\\n\\x1a\\n' else d)\n"
                               "dst.close()\n"),
                QStringLiteral(WENDLORE_OLM_FIXTURES "/bulk.olm"), Archive});
    ASSERT_TRUE(Make.waitForFinished(kRunLimit) && Make.exitCode() == 0) << Make.readAll().toStdString();
    for (const char* Type : {"PDF", "JPEG"}) {
        SCOPED_TRACE(Type);
        QString Printed;
        const QString Out = Dir.filePath(QString::fromLatin1(Type));
        const int Code = RunScripted({QStringLiteral("root"), Out + u'/', QStringLiteral("-olm"), Archive, QStringLiteral("-c"),
                                      QString::fromLatin1(Type), QStringLiteral("-limit"), QStringLiteral("12"),
                                      QStringLiteral("-log"), Out + QStringLiteral(".log")},
                                     Dir.path(), Printed);
        EXPECT_EQ(Code, 0) << ReadAll(Out + QStringLiteral(".log")).toStdString();
        EXPECT_EQ(Printed, QString());
    }
}
