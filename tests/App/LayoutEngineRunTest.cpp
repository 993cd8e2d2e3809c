// A message the layout engine can't finish fails alone: the program is run
// over an archive holding a long message (minutes of the engine's time)
// between two short ones, with a short time limit, and with the renderer
// process of the long one killed as the out-of-memory killer would. The
// long message fails, named in the log; the others are converted, the run
// goes on to its end and exits with state 8 (errors), never on a signal.
#include "RunScripted.h"
#include "tests/RendererProcesses.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>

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
    // One document of every message, laid out as one (XLS, EMF).
    bool Combine = false;
};

// Whether an independent reader of File's format reads it; the text it
// finds goes to Text (defined below).
bool ReadsBack(const QString& File, QString& Text, const QString& Scratch);

} // namespace

// The one document of a combined run leaves the long message out, named in
// both logs, as a combined PDF does: the whole document used to fail
// (every entry "combine skipped", state 10).
TEST(LayoutEngineRun, AMessageTheEngineCantFinishInTimeFailsAlone)
{
    // The paged roads print the long message, which takes minutes anywhere.
    // The DOC road only loads it, which an idle machine does within any
    // limit the short messages can live with; it fails through the same
    // catch of the message's conversion.
    const TLimitCase Cases[] = {{"PDF", {QStringLiteral("-threads"), QStringLiteral("1")}, ".pdf"},
                                {"XPS", {}, ".xps"},
                                {"XLS", {QStringLiteral("-combine")}, ".xls", true},
                                {"EMF", {QStringLiteral("-combine")}, ".emf", true}};
    for (const TLimitCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Type) + (C.Combine ? " combined" : ""));
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Out = Dir.filePath(QStringLiteral("out"));
        const QString Log = Dir.filePath(QStringLiteral("run.log")), XmlLog = Dir.filePath(QStringLiteral("run.xml"));
        // Every wait on the engine gets 15 s: the long message takes
        // minutes, a short one a fraction of a second.
        QProcess P;
        Start(P, Dir.path(),
              QStringList{QStringLiteral("root"), Out + (C.Combine ? QStringLiteral("/all") + QLatin1String(C.Ext) : QStringLiteral("/")),
                          QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), QLatin1String(C.Type),
                          QStringLiteral("-log"), Log, QStringLiteral("-xmllog"), XmlLog}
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
        if (C.Combine) {
            // The one document, of the short messages alone.
            QString Text;
            const QStringList Files = FilesBelow(Out);
            ASSERT_FALSE(Files.isEmpty());
            for (const QString& F : Files) {
                QString Own;
                EXPECT_TRUE(ReadsBack(F, Own, Dir.path())) << F.toStdString();
                Text += Own;
            }
            EXPECT_TRUE(Text.contains(QLatin1String("First message."))) << Text.left(2000).toStdString();
            EXPECT_TRUE(Text.contains(QLatin1String("Last message."))) << Text.left(2000).toStdString();
            EXPECT_FALSE(Text.contains(QLatin1String("of the long report")));
            continue;
        }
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
        for (const qint64 Renderer : RendererProcesses::Of(P.processId()))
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

// ---- Renderers ended mid-run ------------------------------------------------

namespace {

// Six short messages, message n saying "Item n of 6.".
const QString kItems = QStringLiteral(WENDLORE_OLM_FIXTURES "/renderers.olm");
constexpr int kItemCount = 6;

// Whether Program ran and ended well; its standard output in Out.
bool ToolSays(const QString& Program, const QStringList& Args, QString* Out = nullptr)
{
    QProcess P;
    P.start(Program, Args);
    if (!P.waitForFinished(120000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) return false;
    if (Out) *Out = QString::fromUtf8(P.readAllStandardOutput());
    return true;
}

// Whether an independent reader of File's format reads it; the text it
// finds goes to Text where the format keeps text (pictures keep none).
bool ReadsBack(const QString& File, QString& Text, const QString& Scratch)
{
    const QString Ext = QFileInfo(File).suffix().toLower();
    if (Ext == QLatin1String("pdf"))
        return ToolSays(QStringLiteral("qpdf"), {QStringLiteral("--check"), File})
               && ToolSays(QStringLiteral("pdftotext"), {File, QStringLiteral("-")}, &Text);
    if (Ext == QLatin1String("xps")) {
        const QString Pdf = Scratch + QStringLiteral("/xps.pdf");
        return ToolSays(QStringLiteral("unzip"), {QStringLiteral("-tq"), File})
               && ToolSays(QStringLiteral("xpstopdf"), {File, Pdf})
               && ToolSays(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")}, &Text);
    }
    if (Ext == QLatin1String("tif") || Ext == QLatin1String("tiff")) return ToolSays(QStringLiteral("tiffinfo"), {File});
    if (Ext == QLatin1String("jpg") || Ext == QLatin1String("jpeg")) return ToolSays(QStringLiteral("identify"), {File});
    for (const auto& [Type, Part] : {std::pair{"docx", "word/document.xml"}, std::pair{"doc", "word/document.xml"},
                                     std::pair{"xlsx", "xl/sharedStrings.xml"}, std::pair{"xls", "xl/sharedStrings.xml"}})
        if (Ext == QLatin1String(Type))
            return ToolSays(QStringLiteral("unzip"), {QStringLiteral("-tq"), File})
                   && ToolSays(QStringLiteral("unzip"), {QStringLiteral("-p"), File, QLatin1String(Part)}, &Text);
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) return false;
    const QByteArray Bytes = F.readAll();
    if (Ext == QLatin1String("rtf")) {
        Text = QString::fromLatin1(Bytes);
        return Bytes.startsWith("{\\rtf");
    }
    if (Ext == QLatin1String("emf")) {
        // A header record, the metafile's signature; text as UTF-16.
        Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2);
        return Bytes.size() > 88 && Bytes.startsWith(QByteArray("\x01\x00\x00\x00", 4)) && Bytes.mid(40, 4) == " EMF";
    }
    return false;
}

// A moment of a run: once Outputs files are written (0: once a renderer
// lays a document out), and DelayMs later.
struct TMoment {
    int Outputs = 0;
    int DelayMs = 0;
};

struct TKilledRun {
    bool Normal = false;
    int Exit = -1;
    int Killed = 0;
    QString Output;
};

// Ends what lays pages out for process Pid: every renderer (Signal 0), as
// the out-of-memory killer would, or the layout process itself with
// Signal (SIGTRAP and SIGABRT stand for an internal check of the engine
// failing); how many processes were ended. SIGSTOP stops one renderer, as
// a renderer that hangs or a machine too busy to run it would: its id goes
// to Stopped.
int EndLayout(qint64 Pid, int Signal, qint64* Stopped = nullptr)
{
    if (Signal == 0) return RendererProcesses::KillAll(Pid);
    if (Signal == SIGSTOP) {
        const QList<qint64> Renderers = RendererProcesses::Of(Pid);
        if (Renderers.isEmpty() || ::kill(pid_t(Renderers.first()), SIGSTOP) != 0) return 0;
        *Stopped = Renderers.first();
        return 1;
    }
    int Ended = 0;
    for (const qint64 Layout : RendererProcesses::LayoutProcessesOf(Pid)) Ended += ::kill(pid_t(Layout), Signal) == 0;
    return Ended;
}

// Runs the program with Args (and a time limit of Ms for every wait on the
// engine), ends what lays its pages out once at Moment (see EndLayout) and
// waits for the run's end.
TKilledRun RunKilledAt(const QString& Home, const QStringList& Args, const QString& Out, TMoment Moment, int Signal = 0,
                       int Ms = 0)
{
    QProcess P;
    Start(P, Home, Args, Ms);
    TKilledRun R;
    // A renderer stopped and never ended by the run goes with the test.
    qint64 Stopped = 0;
    const auto EndStopped = qScopeGuard([&Stopped] {
        if (Stopped > 0 && !RendererProcesses::Ended(Stopped)) ::kill(pid_t(Stopped), SIGKILL);
    });
    if (!P.waitForStarted()) return R;
    QElapsedTimer Timer;
    Timer.start();
    qint64 Reached = -1;
    while (P.state() == QProcess::Running && R.Killed == 0 && Timer.elapsed() < kRunLimit) {
        if (Reached < 0
            && (Moment.Outputs > 0 ? FilesBelow(Out).size() >= Moment.Outputs
                                   : !RendererProcesses::Of(P.processId()).isEmpty()))
            Reached = Timer.elapsed();
        if (Reached >= 0 && Timer.elapsed() - Reached >= Moment.DelayMs) R.Killed = EndLayout(P.processId(), Signal, &Stopped);
        // (QProcess learns of the end only while it waits.)
        else P.waitForFinished(2);
    }
    if (P.state() != QProcess::NotRunning && !P.waitForFinished(kRunLimit)) {
        P.kill();
        P.waitForFinished();
        return R;
    }
    R.Normal = P.exitStatus() == QProcess::NormalExit;
    R.Exit = P.exitCode();
    R.Output = QString::fromUtf8(P.readAll());
    return R;
}

// Each entry of an XML log by its path: its result and its own outputs.
struct TEntry {
    QString Result;
    QStringList Outputs;
};

QMap<QString, TEntry> Entries(const QString& XmlLog)
{
    QMap<QString, TEntry> R;
    QXmlStreamReader X(Read(XmlLog));
    QString Current;
    while (!X.atEnd()) {
        if (X.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes A = X.attributes();
        if (X.name() == QLatin1String("file") && A.hasAttribute(QLatin1String("result"))) {
            Current = A.value(QLatin1String("path")).toString();
            R[Current].Result = A.value(QLatin1String("result")).toString();
            if (A.hasAttribute(QLatin1String("destination"))) R[Current].Outputs << A.value(QLatin1String("destination")).toString();
        } else if (X.name() == QLatin1String("destination") && A.hasAttribute(QLatin1String("path")) && !Current.isEmpty()) {
            R[Current].Outputs << A.value(QLatin1String("path")).toString();
        }
    }
    return R;
}

struct TKillCase {
    const char* Type;
    bool Combine;
    TMoment Moment;
    // 0: every renderer is ended; SIGSTOP: one renderer is stopped; else the
    // layout process is ended with this signal.
    int Signal = 0;
};

// How long a wait on a stopped renderer lasts in these runs: the short
// items take a fraction of a second.
constexpr int kStallLimitMs = 15000;

void PrintTo(const TKillCase& C, std::ostream* Os)
{
    *Os << C.Type << (C.Combine ? " combined" : "") << " at " << C.Moment.Outputs << " outputs +" << C.Moment.DelayMs << " ms";
    if (C.Signal == SIGSTOP) *Os << ", a renderer stalled";
    else if (C.Signal) *Os << ", layout process ended by signal " << C.Signal;
}

class RenderersKilledMidRun : public ::testing::TestWithParam<TKillCase> {};

// Two workers lay out two documents at once: ending every renderer may
// cost both, as it would on any machine of two cores or more.
constexpr int kWorkers = 2;

} // namespace

// Every renderer, or the layout process, is ended once mid-run: the run
// ends by itself with its logs, a plain run loses at most the items whose documents were being laid
// out (one per worker, each named in both logs), and every other item is written and reads
// back; the one document of a combined DOC, RTF, XLS, JPEG or EMF run is
// laid out again and holds every item. A renderer that stalls costs no
// item: it did nothing for a whole time limit, and what it laid out is laid
// out again on a new one (a stall on a busy machine cost a plain run's
// message, and a combined document failed whole).
TEST_P(RenderersKilledMidRun, CostAtMostTheItemBeingLaidOut)
{
    const TKillCase& C = GetParam();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("out"));
    const QString Log = Dir.filePath(QStringLiteral("run.log")), XmlLog = Dir.filePath(QStringLiteral("run.xml"));
    const QString Ext = QString::fromLatin1(C.Type).toLower();
    QStringList Args{QStringLiteral("root"), Out + QLatin1Char('/') + (C.Combine ? QStringLiteral("all.") + Ext : QString()),
                     QStringLiteral("-olm"), kItems, QStringLiteral("-c"), QLatin1String(C.Type),
                     QStringLiteral("-log"), Log, QStringLiteral("-xmllog"), XmlLog,
                     QStringLiteral("-threads"), QString::number(kWorkers)};
    if (C.Combine) Args << QStringLiteral("-combine");
    const bool Stall = C.Signal == SIGSTOP;
    const TKilledRun R = RunKilledAt(Dir.path(), Args, Out, C.Moment, C.Signal, Stall ? kStallLimitMs : 0);
    ASSERT_GT(R.Killed, 0) << "nothing that lays pages out was ended";
    ASSERT_TRUE(R.Normal) << "the run ended on a signal: " << R.Output.toStdString();
    // Only the item being laid out may be lost, with the engine's word.
    const QStringList E = Errors(Log);
    // PDF, XPS and TIFF join documents of their own even when combined.
    const bool OneDocument = C.Combine && !QStringList{QStringLiteral("PDF"), QStringLiteral("XPS"), QStringLiteral("TIFF")}.contains(QLatin1String(C.Type));
    ASSERT_LE(E.size(), OneDocument || Stall ? 0 : kWorkers) << E.join(QLatin1Char('\n')).toStdString();
    for (const QString& Line : E) EXPECT_TRUE(Line.endsWith(QLatin1String("\"The HTML layout engine stopped while laying out the document\""))) << Line.toStdString();
    EXPECT_EQ(R.Exit, E.isEmpty() ? 0 : 8) << R.Output.toStdString();
    const QMap<QString, TEntry> Logged = Entries(XmlLog);
    ASSERT_EQ(Logged.size(), kItemCount);
    QString AllText;
    int Written = 0;
    for (auto It = Logged.cbegin(); It != Logged.cend(); ++It) {
        const bool Lost = std::any_of(E.cbegin(), E.cend(), [&](const QString& Line) {
            return Line.startsWith(QLatin1Char('"') + It.key() + QLatin1Char('"'));
        });
        EXPECT_EQ(It->Result, Lost ? QStringLiteral("skip") : QStringLiteral("success")) << It.key().toStdString();
        if (Lost) continue;
        ++Written;
        for (const QString& F : It->Outputs) {
            QString Text;
            EXPECT_TRUE(ReadsBack(F, Text, Dir.path())) << F.toStdString();
            AllText += Text;
        }
    }
    // What was written: the items' own documents, or the combined one.
    QStringList Files = FilesBelow(Out);
    if (C.Combine) {
        ASSERT_FALSE(Files.isEmpty());
        for (const QString& F : std::as_const(Files)) {
            QString Text;
            EXPECT_TRUE(ReadsBack(F, Text, Dir.path())) << F.toStdString();
            AllText += Text;
        }
    }
    // Pictures keep no text; the other formats hold each written item's.
    if (Ext != QLatin1String("jpeg") && Ext != QLatin1String("tiff")) {
        int Found = 0;
        for (int n = 1; n <= kItemCount; ++n) Found += AllText.contains(QStringLiteral("Item %1 of %2").arg(n).arg(kItemCount));
        EXPECT_EQ(Found, Written) << AllText.left(2000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    LayoutEngineRun, RenderersKilledMidRun,
    ::testing::Values(TKillCase{"PDF", false, {0, 0}}, TKillCase{"PDF", false, {3, 0}}, TKillCase{"XPS", false, {0, 0}},
                      TKillCase{"XPS", false, {3, 0}}, TKillCase{"TIFF", false, {0, 0}}, TKillCase{"TIFF", false, {3, 0}},
                      TKillCase{"JPEG", false, {0, 0}}, TKillCase{"JPEG", false, {3, 0}}, TKillCase{"EMF", false, {0, 0}},
                      TKillCase{"EMF", false, {3, 0}}, TKillCase{"DOC", false, {0, 0}}, TKillCase{"DOC", false, {3, 0}},
                      TKillCase{"RTF", false, {0, 0}}, TKillCase{"RTF", false, {3, 0}}, TKillCase{"XLS", false, {0, 0}},
                      TKillCase{"XLS", false, {3, 0}}, TKillCase{"PDF", true, {0, 0}}, TKillCase{"XPS", true, {0, 0}},
                      TKillCase{"TIFF", true, {0, 0}}, TKillCase{"JPEG", true, {0, 0}}, TKillCase{"JPEG", true, {0, 100}},
                      TKillCase{"EMF", true, {0, 0}}, TKillCase{"EMF", true, {0, 100}}, TKillCase{"DOC", true, {0, 0}},
                      TKillCase{"RTF", true, {0, 0}}, TKillCase{"XLS", true, {0, 0}}, TKillCase{"XLS", true, {0, 100}},
                      // The layout process itself ends: killed, or on an
                      // internal check of the engine.
                      TKillCase{"PDF", false, {0, 0}, SIGKILL}, TKillCase{"PDF", false, {3, 0}, SIGTRAP},
                      TKillCase{"EMF", false, {3, 0}, SIGABRT}, TKillCase{"PDF", true, {0, 0}, SIGKILL},
                      TKillCase{"EMF", true, {0, 0}, SIGTRAP}, TKillCase{"EMF", true, {0, 100}, SIGABRT},
                      // A renderer stalls on every road.
                      TKillCase{"PDF", false, {0, 0}, SIGSTOP}, TKillCase{"XPS", false, {0, 0}, SIGSTOP},
                      TKillCase{"TIFF", false, {0, 0}, SIGSTOP}, TKillCase{"JPEG", false, {0, 0}, SIGSTOP},
                      TKillCase{"EMF", false, {0, 0}, SIGSTOP}, TKillCase{"DOC", false, {0, 0}, SIGSTOP},
                      TKillCase{"RTF", false, {0, 0}, SIGSTOP}, TKillCase{"XLS", false, {0, 0}, SIGSTOP},
                      TKillCase{"PDF", true, {0, 0}, SIGSTOP}, TKillCase{"XPS", true, {0, 0}, SIGSTOP},
                      TKillCase{"TIFF", true, {0, 0}, SIGSTOP}, TKillCase{"JPEG", true, {0, 0}, SIGSTOP},
                      TKillCase{"EMF", true, {0, 0}, SIGSTOP}, TKillCase{"DOC", true, {0, 0}, SIGSTOP},
                      TKillCase{"RTF", true, {0, 0}, SIGSTOP}, TKillCase{"XLS", true, {0, 0}, SIGSTOP}));

TEST(LayoutEngineRun, AnItemThatBringsItsRendererDownTwiceIsLeftOutOfTheCombinedDocument)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Combined = Dir.filePath(QStringLiteral("all.xls"));
    const QString Log = Dir.filePath(QStringLiteral("run.log")), XmlLog = Dir.filePath(QStringLiteral("run.xml"));
    QProcess P;
    Start(P, Dir.path(),
          {QStringLiteral("root"), Combined, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), QStringLiteral("XLS"),
           QStringLiteral("-combine"), QStringLiteral("-log"), Log, QStringLiteral("-xmllog"), XmlLog});
    ASSERT_TRUE(P.waitForStarted());
    // Whatever lays the long message out grows far past what the short ones
    // take, and is killed each time, as the out-of-memory killer would: the
    // document of all three, laid out again, then the long message alone,
    // twice. The short ones alone, and the document without the long one,
    // stay small.
    int Kills = 0;
    QElapsedTimer Timer;
    Timer.start();
    bool Finished = false;
    while (!Finished && Timer.elapsed() < kRunLimit) {
        for (const qint64 Renderer : RendererProcesses::Of(P.processId()))
            if (ResidentMB(Renderer) > 400 && ::kill(pid_t(Renderer), SIGKILL) == 0) ++Kills;
        Finished = P.waitForFinished(100);
    }
    if (!Finished) {
        P.kill();
        P.waitForFinished();
    }
    ASSERT_TRUE(Finished) << "the run did not end";
    ASSERT_EQ(P.exitStatus(), QProcess::NormalExit) << P.readAll().toStdString();
    EXPECT_EQ(P.exitCode(), 8) << P.readAll().toStdString();
    EXPECT_GE(Kills, 4);
    EXPECT_EQ(Errors(Log), QStringList{QStringLiteral("\"root\\Inbox\\1\"\t\"The HTML layout engine stopped while laying out the document\"")});
    const QMap<QString, QString> R = Results(XmlLog);
    EXPECT_EQ(R.value(QStringLiteral("root\\Inbox\\0")), QStringLiteral("success"));
    EXPECT_EQ(R.value(kLong), QStringLiteral("skip"));
    EXPECT_EQ(R.value(QStringLiteral("root\\Inbox\\2")), QStringLiteral("success"));
    QString Text;
    ASSERT_TRUE(ReadsBack(Combined, Text, Dir.path()));
    EXPECT_TRUE(Text.contains(QLatin1String("First message."))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QLatin1String("Last message."))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QLatin1String("of the long report")));
}

TEST(LayoutEngineRun, NothingThatLaysPagesOutOutlivesTheProgram)
{
    // The program is killed while its layout process lays the long message
    // out: the layout process and the engine's renderers end with it.
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QProcess P;
    Start(P, Dir.path(),
          {QStringLiteral("root"), Dir.filePath(QStringLiteral("out")) + QLatin1Char('/'), QStringLiteral("-olm"), kArchive,
           QStringLiteral("-c"), QStringLiteral("PDF")});
    ASSERT_TRUE(P.waitForStarted());
    QList<qint64> Layouts, Renderers;
    QElapsedTimer Timer;
    Timer.start();
    while ((Layouts.isEmpty() || Renderers.isEmpty()) && P.state() == QProcess::Running && Timer.elapsed() < kRunLimit) {
        Layouts = RendererProcesses::LayoutProcessesOf(P.processId());
        Renderers = RendererProcesses::Of(P.processId());
        P.waitForFinished(50);
    }
    ASSERT_FALSE(Layouts.isEmpty() || Renderers.isEmpty()) << "no page was laid out";
    ASSERT_EQ(::kill(pid_t(P.processId()), SIGKILL), 0);
    P.waitForFinished();
    const QList<qint64> All = Layouts + Renderers;
    Timer.restart();
    // A limit for a hang, not for speed.
    while (!std::all_of(All.cbegin(), All.cend(), RendererProcesses::Ended) && Timer.elapsed() < 60000) QThread::msleep(50);
    for (const qint64 Pid : All) EXPECT_TRUE(RendererProcesses::Ended(Pid)) << Pid << " outlived the program";
}

// ---- A layout program that can't start -------------------------------------

namespace {

// How the layout program beside the program in a test's folder starts.
enum class TStarts {
    FailsOnce,   // it ends with exit code 1 at its first start, then runs
    AlwaysExits, // it ends with exit code 1 at every start (a broken installation)
    AlwaysKilled // it is killed by SIGKILL at every start
};

// The program in Folder, beside a layout program that notes each start in
// Folder/starts and then does as How says (the program looks for its
// layout program beside itself first; the built one runs as itself, beside
// its web module). The program is a link to the built one, a copy where no
// link can be made.
QString BesideALayoutProgram(const QString& Folder, TStarts How)
{
    const QString Program = Folder + QStringLiteral("/wendlore");
    if (::link(QFile::encodeName(QStringLiteral(WENDLORE_BINARY)).constData(), QFile::encodeName(Program).constData()) != 0
        && !QFile::copy(QStringLiteral(WENDLORE_BINARY), Program))
        return QString();
    const QString Built = QFileInfo(QStringLiteral(WENDLORE_BINARY)).absolutePath() + QStringLiteral("/wendlore-layout");
    QString Script = QStringLiteral("#!/bin/sh\necho started >> '%1/starts'\n").arg(Folder);
    switch (How) {
    case TStarts::FailsOnce:
        Script += QStringLiteral("[ -e '%1/failed' ] && exec '%2' \"$@\"\n: > '%1/failed'\nexit 1\n").arg(Folder, Built);
        break;
    case TStarts::AlwaysExits: Script += QStringLiteral("exit 1\n"); break;
    case TStarts::AlwaysKilled: Script += QStringLiteral("kill -KILL $$\n"); break;
    }
    QFile Layout(Folder + QStringLiteral("/wendlore-layout"));
    if (!Layout.open(QIODevice::WriteOnly) || Layout.write(Script.toUtf8()) < 0
        || !Layout.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return Program;
}

struct TStartCase {
    TStarts How;
    const char* Type;
    bool Combine;
};

void PrintTo(const TStartCase& C, std::ostream* Os)
{
    *Os << (C.How == TStarts::FailsOnce ? "fails once" : C.How == TStarts::AlwaysExits ? "always exits" : "always killed")
        << ", " << C.Type << (C.Combine ? " combined" : "");
}

class LayoutProgramStarts : public ::testing::TestWithParam<TStartCase> {};

} // namespace

// Before any layout program was ready, a start that fails is tried again a
// few times (three starts in all), however it failed: one that fails once
// costs nothing, and the run converts everything. One that never starts
// fails the run's documents at once after those starts, with the reason in
// both logs (its exit code, or the signal that ended it): the one document
// of a combined run is not laid out again nor its entries alone, and the
// entries of a run that lays them out one by one do not each start it
// again. A failed first start used to end every document at once (a start
// that failed once, or was slow on a busy machine, lost the whole run),
// and one killed at every start was started again and again, several
// times for each entry.
TEST_P(LayoutProgramStarts, AreTriedAFewTimesBeforeAnyWasReady)
{
    const TStartCase& C = GetParam();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Program = BesideALayoutProgram(Dir.path(), C.How);
    ASSERT_FALSE(Program.isEmpty());
    const QString Out = Dir.filePath(QStringLiteral("out"));
    const QString Log = Dir.filePath(QStringLiteral("run.log")), XmlLog = Dir.filePath(QStringLiteral("run.xml"));
    const QString Document = Out + QStringLiteral("/all.") + QString::fromLatin1(C.Type).toLower();
    QStringList Args{QStringLiteral("root"), C.Combine ? Document : Out + QLatin1Char('/'), QStringLiteral("-olm"), kItems,
                     QStringLiteral("-c"), QLatin1String(C.Type), QStringLiteral("-log"), Log,
                     QStringLiteral("-xmllog"), XmlLog, QStringLiteral("-threads"), QString::number(kWorkers),
                     QStringLiteral("-limit"), QStringLiteral("4")};
    if (C.Combine) Args << QStringLiteral("-combine");
    QProcess P;
    P.setProcessEnvironment(ScriptedEnvironment(Dir.path()));
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.setStandardInputFile(QProcess::nullDevice());
    P.start(Program, Args);
    ASSERT_TRUE(Ended(P));
    ASSERT_EQ(P.exitStatus(), QProcess::NormalExit);
    const QString Said = QString::fromUtf8(P.readAll());
    const QStringList E = Errors(Log);
    const QMap<QString, QString> R = Results(XmlLog);
    EXPECT_EQ(R.size(), 4);
    if (C.How == TStarts::FailsOnce) {
        // The second start serves the whole run.
        EXPECT_EQ(Read(Dir.filePath(QStringLiteral("starts"))), QStringLiteral("started\nstarted\n"));
        EXPECT_EQ(P.exitCode(), 0) << Said.toStdString();
        EXPECT_TRUE(E.isEmpty()) << E.join(QLatin1Char('\n')).toStdString();
        for (auto It = R.cbegin(); It != R.cend(); ++It) EXPECT_EQ(It.value(), QStringLiteral("success")) << It.key().toStdString();
        QString Text;
        const QStringList Files = FilesBelow(Out);
        EXPECT_EQ(Files.size(), C.Combine ? 1 : 4) << Files.join(QLatin1Char(' ')).toStdString();
        for (const QString& F : Files) {
            QString Own;
            EXPECT_TRUE(ReadsBack(F, Own, Dir.path())) << F.toStdString();
            Text += Own;
        }
        for (int n = 1; n <= 4; ++n)
            EXPECT_TRUE(Text.contains(QStringLiteral("Item %1 of %2").arg(n).arg(kItemCount))) << n << Text.left(2000).toStdString();
        return;
    }
    // Nothing converted, errors logged.
    EXPECT_TRUE(P.exitCode() == 10 || P.exitCode() == 8) << P.exitCode() << Said.toStdString();
    EXPECT_EQ(Read(Dir.filePath(QStringLiteral("starts"))), QStringLiteral("started\nstarted\nstarted\n"));
    const QString Reason = QStringLiteral("The HTML layout engine could not be started: %1/wendlore-layout ").arg(Dir.path())
                           + (C.How == TStarts::AlwaysExits ? QStringLiteral("ended with exit code 1")
                                                            : QStringLiteral("was killed by signal SIGKILL"));
    // The combined document is named (where the run lays it out as one),
    // else every entry.
    const bool OneDocument = C.Combine && !QStringList{QStringLiteral("PDF"), QStringLiteral("XPS"), QStringLiteral("TIFF")}.contains(QLatin1String(C.Type));
    EXPECT_EQ(E.size(), OneDocument ? 1 : 4) << E.join(QLatin1Char('\n')).toStdString();
    for (const QString& Line : E) EXPECT_TRUE(Line.endsWith(QLatin1Char('"') + Reason + QLatin1Char('"'))) << Line.toStdString();
    if (OneDocument && !E.isEmpty()) {
        EXPECT_TRUE(E[0].contains(Document)) << E[0].toStdString();
    }
    const QString Xml = Read(XmlLog);
    EXPECT_TRUE(Xml.contains(Reason.toHtmlEscaped())) << Xml.left(3000).toStdString();
    for (auto It = R.cbegin(); It != R.cend(); ++It) EXPECT_NE(It.value(), QStringLiteral("success")) << It.key().toStdString();
    EXPECT_TRUE(FilesBelow(Out).isEmpty()) << FilesBelow(Out).join(QLatin1Char(' ')).toStdString();
}

namespace {

// Every laid-out road, for a layout program that never starts.
std::vector<TStartCase> NeverStarts(TStarts How)
{
    return {{How, "JPEG", true}, {How, "EMF", true}, {How, "XLS", true}, {How, "DOC", true},
            {How, "PDF", true},  {How, "XPS", true}, {How, "TIFF", true}, {How, "PDF", false}};
}

// "PDF", "EMFCombined".
std::string StartCaseName(const ::testing::TestParamInfo<TStartCase>& Info)
{
    return std::string(Info.param.Type) + (Info.param.Combine ? "Combined" : "");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(FailsOnce, LayoutProgramStarts,
                         ::testing::Values(TStartCase{TStarts::FailsOnce, "PDF", false},
                                           TStartCase{TStarts::FailsOnce, "EMF", true}),
                         StartCaseName);
INSTANTIATE_TEST_SUITE_P(AlwaysExits, LayoutProgramStarts, ::testing::ValuesIn(NeverStarts(TStarts::AlwaysExits)),
                         StartCaseName);
INSTANTIATE_TEST_SUITE_P(AlwaysKilled, LayoutProgramStarts, ::testing::ValuesIn(NeverStarts(TStarts::AlwaysKilled)),
                         StartCaseName);
