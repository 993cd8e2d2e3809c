// A run stopped from outside, as Ctrl+C or a service manager stops it: the
// program, started as a script starts it, gets SIGINT or SIGTERM while it
// converts a packed archive, and ends as a cancel from the window does.
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Common/xLogFile.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <initializer_list>
#include <memory>

namespace {

QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// How many entries of the XML log have each result, combined ones too.
QMap<QString, int> XmlResults(const QString& FileName)
{
    QMap<QString, int> Count;
    const std::unique_ptr<TxmlNode> Root = QFileInfo::exists(FileName) ? LoadXMLFile(FileName) : nullptr;
    for (int i = 0; Root && i < Root->Count(); ++i) {
        TxmlNode* Top = Root->GetNodes(i);
        const TxmlNode* Files = Top->Name() == QLatin1String("combine") ? Top->GetNode(QStringLiteral("source"), false) : Top;
        for (int k = 0; Files && k < Files->Count(); ++k)
            if (Files->GetNodes(k)->Name() == QLatin1String("file")) ++Count[Files->GetNodes(k)->GetValues(QStringLiteral("result"))];
    }
    return Count;
}

// The text log's events of one kind and message.
int Events(const QString& LogName, const QString& Kind, const QString& Msg)
{
    int N = 0;
    for (const TLogLine& E : TxLogFile::SplitEntries(QString::fromUtf8(ReadAll(LogName))))
        N += E.Kind == Kind && E.Msg == Msg;
    return N;
}

// The messages readpst finds in a store, each exported as a file of its own.
int MessagesInStore(const QString& Store, const QString& Work)
{
    const QString Export = Work + QStringLiteral("/readpst");
    QDir().mkpath(Export);
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("readpst"), {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("-e"),
                                        QStringLiteral("-o"), Export, Store});
    if (!P.waitForFinished(300000) || P.exitCode() != 0) return -1;
    return FilesBelow(Export).filter(QRegularExpression(QStringLiteral("\\.eml$"))).size();
}

// A packed archive of a few thousand messages, made once: big enough that
// a run is well under way when it is stopped.
class StoppedRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Made = new QTemporaryDir;
        QProcess Make;
        Make.setProcessChannelMode(QProcess::MergedChannels);
        Make.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("python3 \"$0\" bulk \"$1/mail.olm\" 2000 \"$1/mail.json\" && gzip \"$1/mail.olm\""),
                                          QStringLiteral(WENDLORE_MAKE_OLM), Made->path()});
        if (!Make.waitForFinished(600000) || Make.exitCode() != 0) Failure = QString::fromUtf8(Make.readAll());
    }
    static void TearDownTestSuite()
    {
        delete Made;
        Made = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(Failure.isEmpty()) << Failure.toStdString();
        ASSERT_TRUE(Dir.isValid());
        for (const char* Name : {"tmp", "runtime", "home"}) QDir().mkpath(Dir.filePath(QString::fromLatin1(Name)));
        QFile::setPermissions(Dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Starts the program on Args, waits until its text log shows the run
    // under way, sends it Signals one right after the other and waits for
    // its end; the exit code, or -1 when it ended on a signal or not at all.
    int RunAndStop(const QStringList& Args, const QString& LogName, std::initializer_list<int> Signals)
    {
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        // Every temporary file of the run goes here, to see that none stays.
        TScriptedRun How;
        How.Environment = {QStringLiteral("TMPDIR=") + Dir.filePath(QStringLiteral("tmp")),
                           QStringLiteral("XDG_RUNTIME_DIR=") + Dir.filePath(QStringLiteral("runtime"))};
        StartScripted(P, Args, Dir.filePath(QStringLiteral("home")), How);
        if (!P.waitForStarted()) return -1;
        // A few messages converted: the run is under way, far from its end.
        QElapsedTimer Waited;
        Waited.start();
        while (!ReadAll(LogName).contains("Convert message #3 ") && P.state() == QProcess::Running && Waited.elapsed() < kRunLimit)
            P.waitForFinished(20);
        EXPECT_EQ(P.state(), QProcess::Running) << "the run ended before it was stopped";
        for (const int Signal : Signals) ::kill(pid_t(P.processId()), Signal);
        return FinishScripted(P, kRunLimit, Output);
    }

    static QTemporaryDir* Made;
    static QString Failure;
    QTemporaryDir Dir;
    QString Output;
};

QTemporaryDir* StoppedRun::Made = nullptr;
QString StoppedRun::Failure;

} // namespace

// A PST run and a combined PDF run over a packed archive, stopped by either
// signal: the store is closed whole and holds what the logs name as
// converted, no combined document appears, both logs say the run was
// cancelled, the temporary folder (the unpacked archive, the combined
// document's parts) is gone, and the exit code says an error ended the run.
TEST_F(StoppedRun, EndsAsACancelDoes)
{
    const struct {
        const char* Type;
        const char* Output;
        int Signal;
    } Cases[] = {{"PST", "mail.pst", SIGINT}, {"PST", "mail.pst", SIGTERM}, {"PDF", "mail.pdf", SIGTERM}};
    int Run = 0;
    for (const auto& C : Cases) {
        const QString SignalName = C.Signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
        SCOPED_TRACE(std::string(C.Type) + " " + SignalName.toStdString());
        const QString Work = Dir.filePath(QString::number(++Run));
        const QString Out = Work + QStringLiteral("/out/");
        const QString LogName = Work + QStringLiteral("/run.log"), XmlName = Work + QStringLiteral("/run.xml");
        QStringList Args{QStringLiteral("root"), Out, QStringLiteral("-olm"), Made->filePath(QStringLiteral("mail.olm.gz")),
                         QStringLiteral("-c"), QString::fromLatin1(C.Type), QStringLiteral("-log"), LogName,
                         QStringLiteral("-verbosity"), QStringLiteral("detail"), QStringLiteral("-xmllog"), XmlName};
        const bool Pst = QLatin1String(C.Type) == QLatin1String("PST");
        if (!Pst) Args << QStringLiteral("-combine");
        EXPECT_EQ(RunAndStop(Args, LogName, {C.Signal}), 4) << Output.toStdString();

        const QString Cancelled = QStringLiteral("The run was cancelled by ") + SignalName;
        EXPECT_EQ(Events(LogName, QStringLiteral("error"), Cancelled), 1);
        EXPECT_EQ(Events(LogName, QStringLiteral("warning"), QStringLiteral("operation cancelled")), 1);
        const QMap<QString, int> Results = XmlResults(XmlName);
        EXPECT_GT(Results.value(QStringLiteral("cancel")), 1000) << Results.size();
        // What the logs name as converted is on disk, and nothing else is.
        const int Converted = Events(LogName, QStringLiteral("success"), QStringLiteral("operation completed successfully"));
        EXPECT_EQ(Results.value(QStringLiteral("success")), Converted);
        if (Pst) {
            EXPECT_GT(Converted, 2);
            EXPECT_EQ(MessagesInStore(Out + QLatin1String(C.Output), Work), Converted);
        } else {
            EXPECT_FALSE(QFileInfo::exists(Out + QLatin1String(C.Output)));
            EXPECT_FALSE(ReadAll(XmlName).contains(C.Output));
        }
        EXPECT_EQ(FilesBelow(Dir.filePath(QStringLiteral("tmp"))), QStringList());
        EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

// A second signal ends the program at once, as the system ends it: a run
// that does not stop soon enough can still be stopped.
TEST_F(StoppedRun, ASecondSignalEndsTheProgramAtOnce)
{
    const QString LogName = Dir.filePath(QStringLiteral("run.log"));
    EXPECT_EQ(RunAndStop({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"),
                          Made->filePath(QStringLiteral("mail.olm.gz")), QStringLiteral("-c"), QStringLiteral("PST"),
                          QStringLiteral("-log"), LogName, QStringLiteral("-verbosity"), QStringLiteral("detail")},
                         LogName, {SIGINT, SIGTERM}),
              -1)
        << Output.toStdString();
    EXPECT_EQ(Events(LogName, QStringLiteral("error"), QStringLiteral("The run was cancelled by SIGINT")), 0);
}

// A run killed outright (SIGKILL, the out-of-memory killer) can remove
// nothing; the next run removes the temporary folder it left, and nothing
// else there: not a folder of that kind of name that no run locked, nor
// anything of another program.
TEST_F(StoppedRun, TheTemporaryFolderOfAKilledRunGoesWithTheNextRun)
{
    const QString Tmp = Dir.filePath(QStringLiteral("tmp"));
    const QStringList Others = {Tmp + QStringLiteral("/other/note.txt"), Tmp + QStringLiteral("/wendlore-Keep01/note.txt")};
    for (const QString& F : Others) {
        QDir().mkpath(QFileInfo(F).path());
        QFile Note(F);
        ASSERT_TRUE(Note.open(QIODevice::WriteOnly) && Note.write("not the program's") > 0);
    }
    const QString LogName = Dir.filePath(QStringLiteral("run.log"));
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    TScriptedRun How;
    How.Environment = {QStringLiteral("TMPDIR=") + Tmp, QStringLiteral("XDG_RUNTIME_DIR=") + Dir.filePath(QStringLiteral("runtime"))};
    // A combined document's parts are kept there until it is written.
    StartScripted(P, {QStringLiteral("root"), Dir.filePath(QStringLiteral("out/all.pdf")), QStringLiteral("-olm"),
                      Made->filePath(QStringLiteral("mail.olm.gz")), QStringLiteral("-c"), QStringLiteral("PDF"),
                      QStringLiteral("-combine"), QStringLiteral("-log"), LogName, QStringLiteral("-verbosity"),
                      QStringLiteral("detail")},
                  Dir.filePath(QStringLiteral("home")), How);
    ASSERT_TRUE(P.waitForStarted());
    QElapsedTimer Waited;
    Waited.start();
    while (!ReadAll(LogName).contains("Convert message #3 ") && P.state() == QProcess::Running && Waited.elapsed() < kRunLimit)
        P.waitForFinished(20);
    ASSERT_EQ(P.state(), QProcess::Running) << "the run ended before it was killed";
    ::kill(pid_t(P.processId()), SIGKILL);
    EXPECT_EQ(FinishScripted(P, kRunLimit, Output), -1) << Output.toStdString();
    const QStringList Left = QDir(Tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(Left.size(), 3) << "the killed run left no folder: " << Left.join(u' ').toStdString();

    EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("next/")), QStringLiteral("-olm"),
                           QStringLiteral(WENDLORE_OLM_FIXTURES "/real.olm"), QStringLiteral("-c"), QStringLiteral("TEXT")},
                          Dir.filePath(QStringLiteral("home")), Output, nullptr, How),
              0)
        << Output.toStdString();
    EXPECT_EQ(FilesBelow(Tmp), Others);
    EXPECT_EQ(QDir(Tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("other"), QStringLiteral("wendlore-Keep01")}));
}

// Two Ctrl+C while a packed archive is being unpacked: the second ends the
// program at once, as the system ends it, and the unpacked copy (a file of
// hundreds of megabytes) leaves nothing in the temporary folder: it never
// had a name there. Messages name the packed file.
TEST_F(StoppedRun, TwoSignalsWhileUnpackingLeaveNoCopy)
{
    // A packed file that takes seconds to unpack and little room to keep.
    const QString Packed = Dir.filePath(QStringLiteral("big.olm.gz"));
    QProcess Make;
    Make.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("head -c 400M /dev/zero | gzip -1 > \"$0\""), Packed});
    ASSERT_TRUE(Make.waitForFinished(kRunLimit) && Make.exitCode() == 0);
    const QString Tmp = Dir.filePath(QStringLiteral("tmp"));
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    TScriptedRun How;
    How.Environment = {QStringLiteral("TMPDIR=") + Tmp, QStringLiteral("XDG_RUNTIME_DIR=") + Dir.filePath(QStringLiteral("runtime"))};
    StartScripted(P, {QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), Packed,
                      QStringLiteral("-c"), QStringLiteral("EML")},
                  Dir.filePath(QStringLiteral("home")), How);
    ASSERT_TRUE(P.waitForStarted());
    // The unpacking is under way when the program holds a file of the
    // temporary folder open.
    const QString Fds = QStringLiteral("/proc/%1/fd").arg(P.processId());
    auto Unpacking = [&] {
        for (const QString& Fd : QDir(Fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char Target[4096];
            const ssize_t N = ::readlink(QFile::encodeName(Fds + QLatin1Char('/') + Fd).constData(), Target, sizeof Target);
            if (N > 0 && QFile::decodeName(QByteArray(Target, int(N))).startsWith(Tmp + QLatin1Char('/'))) return true;
        }
        return false;
    };
    QElapsedTimer Waited;
    Waited.start();
    while (!Unpacking() && P.state() == QProcess::Running && Waited.elapsed() < kRunLimit) P.waitForFinished(5);
    ASSERT_EQ(P.state(), QProcess::Running) << "the run ended before it was stopped";
    ::kill(pid_t(P.processId()), SIGINT);
    P.waitForFinished(200);
    ::kill(pid_t(P.processId()), SIGINT);
    EXPECT_EQ(FinishScripted(P, kRunLimit, Output), -1) << Output.toStdString();
    EXPECT_EQ(FilesBelow(Tmp), QStringList());
    // Left to its end, the run says the copy is no archive, naming the file
    // the user gave.
    QString Said;
    EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), Packed,
                           QStringLiteral("-c"), QStringLiteral("EML")},
                          Dir.filePath(QStringLiteral("home")), Said, nullptr, How),
              4);
    EXPECT_TRUE(Said.contains(QStringLiteral("\"%1\" is not a ZIP archive").arg(Packed))) << Said.toStdString();
    EXPECT_FALSE(Said.contains(QLatin1String("/proc/"))) << Said.toStdString();
    EXPECT_EQ(FilesBelow(Tmp), QStringList());
}
