// A message the layout engine can't finish fails alone: the program is run
// over an archive holding a long message (minutes of the engine's time)
// between two short ones, with a short time limit, and with the renderer
// process of the long one killed as the out-of-memory killer would. The
// long message fails, named in the log; the others are converted, the run
// goes on to its end and exits with state 8 (errors), never on a signal.
#include "RunScripted.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/long.olm");
const QString kLong = QStringLiteral("root\\Inbox\\1");

QString Read(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

QString ToolOutput(const QString& Program, const QStringList& Args)
{
    QProcess P;
    P.start(Program, Args);
    return P.waitForFinished(60000) ? QString::fromUtf8(P.readAllStandardOutput()) : QString();
}

// The error lines of a text log, as "source\ttext" (the time left out).
QStringList Errors(const QString& Log)
{
    QStringList Lines;
    for (const QString& Line : Read(Log).split(QLatin1Char('\n'))) {
        const QStringList F = Line.split(QLatin1Char('\t'));
        if (F.size() >= 4 && F[0] == QLatin1String("error")) Lines << F[2] + QLatin1Char('\t') + F[3].trimmed();
    }
    return Lines;
}

// The result of each entry of an XML log, by its path.
QMap<QString, QString> Results(const QString& XmlLog)
{
    QMap<QString, QString> R;
    QXmlStreamReader X(Read(XmlLog));
    while (!X.atEnd())
        if (X.readNext() == QXmlStreamReader::StartElement && X.name() == QLatin1String("file")
            && X.attributes().hasAttribute(QLatin1String("result")))
            R.insert(X.attributes().value(QLatin1String("path")).toString(),
                     X.attributes().value(QLatin1String("result")).toString());
    return R;
}

// The text of a document, read by a reader of its own format.
QString DocumentText(const QString& FileName)
{
    if (FileName.endsWith(QLatin1String(".pdf"))) return ToolOutput(QStringLiteral("pdftotext"), {FileName, QStringLiteral("-")});
    // An XPS document's text is in its pages' glyph runs.
    return ToolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), FileName, QStringLiteral("*.fpage")});
}

// The processes whose parent is Pid.
QList<qint64> ChildrenOf(qint64 Pid)
{
    QList<qint64> Kids;
    for (const QString& Name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool Ok = false;
        const qint64 P = Name.toLongLong(&Ok);
        if (!Ok) continue;
        const QString Stat = Read(QStringLiteral("/proc/%1/stat").arg(P));
        const QStringList F = Stat.mid(Stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (F.size() > 1 && F[1].toLongLong() == Pid) Kids << P;
    }
    return Kids;
}

// The memory Pid holds, in megabytes.
qint64 ResidentMB(qint64 Pid)
{
    const QStringList F = Read(QStringLiteral("/proc/%1/statm").arg(Pid)).split(QLatin1Char(' '));
    return F.size() > 1 ? F[1].toLongLong() * ::sysconf(_SC_PAGESIZE) / (1 << 20) : 0;
}

// Starts the program as a script does, with settings below Home and, when
// given, a time limit of Ms for every wait on the layout engine.
void Start(QProcess& P, const QString& Home, const QStringList& Args, int Ms = 0)
{
    QProcessEnvironment Env = ScriptedEnvironment(Home);
    if (Ms > 0) Env.insert(QStringLiteral("WENDLORE_LAYOUT_TIME_LIMIT_MS"), QString::number(Ms));
    P.setProcessEnvironment(Env);
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.setStandardInputFile(QProcess::nullDevice());
    P.start(QStringLiteral(WENDLORE_BINARY), Args);
}

// Whether P ended by itself within four minutes.
bool Ended(QProcess& P)
{
    if (P.waitForFinished(240000)) return true;
    P.kill();
    P.waitForFinished();
    return false;
}

struct TLimitCase {
    const char* Type;
    QStringList More;
    const char* Ext;
};

} // namespace

TEST(LayoutEngineRun, AMessageTheEngineCantFinishInTimeFailsAlone)
{
    // The paged roads print the long message, which takes minutes anywhere.
    // The DOC road only loads it, which an idle machine does within any
    // limit the short messages can live with; it fails through the same
    // catch of the message's conversion.
    const TLimitCase Cases[] = {{"PDF", {QStringLiteral("-threads"), QStringLiteral("1")}, ".pdf"}, {"XPS", {}, ".xps"}};
    for (const TLimitCase& C : Cases) {
        SCOPED_TRACE(C.Type);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Out = Dir.filePath(QStringLiteral("out"));
        const QString Log = Dir.filePath(QStringLiteral("run.log")), XmlLog = Dir.filePath(QStringLiteral("run.xml"));
        // Every wait on the engine gets 15 s: the long message takes
        // minutes, a short one a fraction of a second.
        QProcess P;
        Start(P, Dir.path(),
              QStringList{QStringLiteral("root"), Out + QLatin1Char('/'), QStringLiteral("-olm"), kArchive,
                          QStringLiteral("-c"), QLatin1String(C.Type), QStringLiteral("-log"), Log,
                          QStringLiteral("-xmllog"), XmlLog}
                  + C.More,
              15000);
        ASSERT_TRUE(Ended(P));
        ASSERT_EQ(P.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(P.exitCode(), 8) << P.readAll().toStdString();
        const QStringList E = Errors(Log);
        ASSERT_EQ(E.size(), 1) << E.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(E[0].startsWith(QStringLiteral("\"root\\Inbox\\1\"\t\"The HTML layout engine did not ")))
            << E[0].toStdString();
        const QMap<QString, QString> R = Results(XmlLog);
        EXPECT_EQ(R.value(QStringLiteral("root\\Inbox\\0")), QStringLiteral("success"));
        EXPECT_EQ(R.value(QStringLiteral("root\\Inbox\\2")), QStringLiteral("success"));
        EXPECT_NE(R.value(kLong, QStringLiteral("success")), QStringLiteral("success"));
        // The short messages' documents, and nothing of the long one.
        const QStringList Files = QDir(Out).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(Files.size(), 2) << Files.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(Files[0].endsWith(QStringLiteral("Before the long report") + QLatin1String(C.Ext)));
        EXPECT_TRUE(Files[1].endsWith(QStringLiteral("After the long report") + QLatin1String(C.Ext)));
        EXPECT_TRUE(DocumentText(Out + QLatin1Char('/') + Files[0]).contains(QLatin1String("First")));
        EXPECT_TRUE(DocumentText(Out + QLatin1Char('/') + Files[1]).contains(QLatin1String("Last")));
    }
}

TEST(LayoutEngineRun, ARendererKilledMidRunFailsItsMessageOnly)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Combined = Dir.filePath(QStringLiteral("all.pdf")), Log = Dir.filePath(QStringLiteral("run.log"));
    QProcess P;
    Start(P, Dir.path(),
          {QStringLiteral("root"), Combined, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), QStringLiteral("PDF"),
           QStringLiteral("-combine"), QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-log"), Log});
    ASSERT_TRUE(P.waitForStarted());
    // The renderers are the children of the engine's helper processes. The
    // one laying the long message out grows far past what a short message
    // takes: it is killed, as the out-of-memory killer would kill it. (On one
    // thread: a message laid out ahead is laid out again when that layout
    // is lost, and does not fail.)
    qint64 Victim = 0;
    QElapsedTimer Timer;
    Timer.start();
    while (!Victim && P.state() == QProcess::Running && Timer.elapsed() < 240000) {
        for (const qint64 Helper : ChildrenOf(P.processId()))
            for (const qint64 Renderer : ChildrenOf(Helper))
                if (ResidentMB(Renderer) > 400) Victim = Renderer;
        if (!Victim) QThread::msleep(200);
    }
    ASSERT_GT(Victim, 0) << "no renderer worked on the long message";
    ASSERT_EQ(::kill(pid_t(Victim), SIGKILL), 0);
    ASSERT_TRUE(Ended(P)) << "the run did not end";
    ASSERT_EQ(P.exitStatus(), QProcess::NormalExit) << P.readAll().toStdString();
    EXPECT_EQ(P.exitCode(), 8) << P.readAll().toStdString();
    EXPECT_EQ(Errors(Log), QStringList{QStringLiteral("\"root\\Inbox\\1\"\t\"The HTML layout engine stopped while laying out the document\"")});
    const QString Text = DocumentText(Combined);
    EXPECT_TRUE(Text.contains(QLatin1String("First message."))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QLatin1String("Last message."))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QLatin1String("of the long report")));
}
