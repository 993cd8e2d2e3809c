// What a run's logs and messages say, read when the program has ended: the
// XML log of runs with contacts and of PST runs, the files its entries name,
// logs a run can't write, runs that end early or find nothing, a log named
// without a folder.
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Common/xLogFile.h"
#include "RunScripted.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// The files each entry of the XML log names as its outputs, by entry.
QMap<QString, QStringList> NamedOutputs(const QString& FileName)
{
    QMap<QString, QStringList> Named;
    const std::unique_ptr<TxmlNode> Root = QFileInfo::exists(FileName) ? LoadXMLFile(FileName) : nullptr;
    for (int i = 0; Root && i < Root->Count(); ++i) {
        const TxmlNode* Files = Root->GetNodes(i);
        for (int k = 0; Files->Name() == QLatin1String("files") && k < Files->Count(); ++k) {
            const TxmlNode* F = Files->GetNodes(k);
            QStringList& Outputs = Named[F->GetValues(QStringLiteral("path"))];
            if (F->ValueExists(QStringLiteral("destination"))) Outputs << F->GetValues(QStringLiteral("destination"));
            for (int n = 0; n < F->Count(); ++n)
                if (F->GetNodes(n)->Name() == QLatin1String("destination")) Outputs << F->GetNodes(n)->GetValues(QStringLiteral("path"));
        }
    }
    return Named;
}

// What a strict reader (Python's) says of an XML log: empty when it reads it.
QString StrictReadError(const QString& FileName)
{
    QProcess Check;
    Check.setProcessChannelMode(QProcess::MergedChannels);
    // The log's top-level elements side by side, read as the children of one.
    Check.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                                      "t = open(sys.argv[1], 'rb').read()\n"
                                                      "E.fromstring(b'<log>' + t[t.index(b'?>') + 2:] + b'</log>')\n"),
                 FileName});
    if (!Check.waitForFinished(60000)) return QStringLiteral("the check did not end");
    return Check.exitCode() == 0 ? QString() : QString::fromUtf8(Check.readAll());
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
    for (const TLogLine& E : TxLogFile::SplitEntries(QString::fromUtf8(F.readAll()))) {
        if (E.Kind == QLatin1String("success") && E.Msg == QLatin1String("operation completed successfully"))
            Outcomes.insert(E.FileName, QStringLiteral("success"));
        else if (E.Kind == QLatin1String("warning") && E.Msg == QLatin1String("skipped"))
            Outcomes.insert(E.FileName, QStringLiteral("skip"));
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

// Runs of two archives into several types: one of hard names (subjects
// with control characters among them), and the demo with its contacts,
// appointments, pictures and a message of two pages. The XML log is one a
// strict reader reads, and every entry names the files it wrote and no
// other: together they are the files of the output folder, each named by
// one entry. A PST entry names the store when it went into it; a vCard
// entry whose people have their cards already names none.
TEST(RunLogs, EveryEntryNamesTheFilesItWrote)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Hard = Dir.filePath(QStringLiteral("mail.olm"));
    QProcess Make;
    Make.setProcessChannelMode(QProcess::MergedChannels);
    Make.start(QStringLiteral("python3"), {QStringLiteral(WENDLORE_MAKE_OLM), QStringLiteral("recipients"), Hard,
                                           Dir.filePath(QStringLiteral("manifest.json"))});
    ASSERT_TRUE(Make.waitForFinished(60000));
    ASSERT_EQ(Make.exitCode(), 0) << Make.readAll().toStdString();
    int Run = 0;
    for (const QString& Archive : {Hard, kDemo}) {
        for (const char* Type : {"EML", "PDF", "JPEG", "VCard", "TEXT", "HTML", "PST"}) {
            SCOPED_TRACE(Archive.toStdString() + " " + Type);
            const bool Pst = QLatin1String(Type) == QLatin1String("PST");
            const QString Out = Dir.filePath(QString::number(++Run)) + QLatin1Char('/');
            const QString Dest = Pst ? Out + QStringLiteral("mail.pst") : Out;
            const QString XmlName = Dir.filePath(QString::number(Run) + QStringLiteral(".xml"));
            QString Printed;
            // A PST run warns of the contacts it leaves out.
            const int Code = RunScripted({QStringLiteral("root"), Dest, QStringLiteral("-olm"), Archive, QStringLiteral("-c"),
                                          QString::fromLatin1(Type), QStringLiteral("-xmllog"), XmlName},
                                         Dir.path(), Printed);
            ASSERT_TRUE(Code == 0 || (Pst && Code == 9)) << Code << " " << Printed.toStdString();
            EXPECT_EQ(StrictReadError(XmlName), QString());
            const QList<TXmlEntry> Entries = XmlEntries(XmlName);
            const QMap<QString, QStringList> Named = NamedOutputs(XmlName);
            ASSERT_GE(Entries.size(), 6);
            QStringList All;
            bool SomeNamedNone = false;
            for (const TXmlEntry& E : Entries) {
                const QStringList& Outputs = Named.value(E.Path);
                SomeNamedNone = SomeNamedNone || Outputs.isEmpty();
                EXPECT_EQ(Outputs.size(), QSet<QString>(Outputs.cbegin(), Outputs.cend()).size()) << E.Path.toStdString();
                if (Pst) EXPECT_EQ(Outputs, E.Result == QLatin1String("success") ? QStringList{Dest} : QStringList()) << E.Path.toStdString();
                All << Outputs;
            }
            if (Pst) continue;
            All.sort();
            EXPECT_EQ(All, FilesBelow(Out));
            // Messages that name people met before write no card.
            EXPECT_EQ(SomeNamedNone, QLatin1String(Type) == QLatin1String("VCard"));
        }
    }
}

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
            QProcess Reader;
            if (Pipe) {
                Reader.start(QStringLiteral("cat"), {Target});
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
                if (!Reader.waitForFinished(10000)) Reader.kill();
                const QByteArray Read = Reader.readAllStandardOutput();
                EXPECT_TRUE(Read.contains(QLatin1String(Key) == QLatin1String("-log") ? "success\t" : "<files>")) << Read.toStdString();
            }
        }
    }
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
