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

#include <unistd.h>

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

// An archive with nothing in it, or a ZIP that is no archive export: the run
// says so (no source: state 3), without the help of a wrong command line.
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
    for (const char* Name : {"empty.olm", "other.olm"}) {
        SCOPED_TRACE(Name);
        const QString Archive = Dir.filePath(QString::fromLatin1(Name));
        QString Printed, Told;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), Archive,
                               QStringLiteral("-c"), QStringLiteral("EML")},
                              Dir.path(), Printed, &Told),
                  3);
        EXPECT_EQ(Told.trimmed(), QStringLiteral("Error: The archive \"%1\" holds nothing to convert").arg(Archive));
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
    QStringList AsNobody;
    if (::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        AsNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups")};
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
        if (C.ReadOnly && ::geteuid() == 0 && AsNobody.isEmpty())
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
            How.Through = AsNobody;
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
