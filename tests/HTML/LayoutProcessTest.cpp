// The layout process: its line never makes either side wait for the other,
// and its end costs the documents it held, not the ones that follow.
#include "HtmlFixtures.h"
#include "Common/StopSignals.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/HtmlLayout/LayoutChannel.h"
#include "Platform/HtmlLayout/LayoutProcess.h"
#include "Platform/Pdf/PdfEditor.h"
#include "tests/RendererProcesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

namespace {

bool WaitFor(const std::function<bool()>& Done)
{
    // A limit for a hang, not for speed.
    QElapsedTimer T;
    T.start();
    while (!Done() && T.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return Done();
}

} // namespace

TEST(LayoutChannel, BothSidesSendingMuchAtOnceNeverWaitAndEverythingArrivesInOrder)
{
    int Pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair), 0);
    TLayoutChannel A(Pair[0]), B(Pair[1]);
    QList<QByteArray> AGot, BGot;
    A.OnMessage = [&](const QByteArray& M) { AGot << M; };
    B.OnMessage = [&](const QByteArray& M) { BGot << M; };
    // Far more than the socket holds, both ways, before either side reads:
    // a blocking send would never return.
    const int Count = 24;
    for (int i = 0; i < Count; ++i) {
        A.Send(QByteArray(1 << 20, char('a' + i)));
        B.Send(QByteArray((1 << 20) + i, char('A' + i)));
    }
    ASSERT_TRUE(WaitFor([&] { return AGot.size() == Count && BGot.size() == Count; }));
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(BGot[i], QByteArray(1 << 20, char('a' + i))) << i;
        EXPECT_EQ(AGot[i], QByteArray((1 << 20) + i, char('A' + i))) << i;
    }
    // The peer's end is told once, after what it sent.
    int Closed = 0;
    A.OnClosed = [&] { ++Closed; };
    B.Send(LayoutMessage(TLayoutMessage::Alive));
    ::shutdown(Pair[1], SHUT_RDWR);
    ASSERT_TRUE(WaitFor([&] { return Closed > 0; }));
    EXPECT_EQ(Closed, 1);
    EXPECT_EQ(AGot.size(), Count + 1);
    EXPECT_FALSE(A.IsOpen());
}

TEST(LayoutProcess, ItsEndCostsTheDocumentsItHeldAndTheNextGetsANewOne)
{
    TNoResources P;
    const QString Html = QStringLiteral("<p>A document of its own.</p>");
    THtmlLayoutDocument Held(&P);
    Held.Load(QStringLiteral("<p>Held when the process ends.</p>"));
    ASSERT_FALSE(Held.ContentSize(600).isEmpty());
    // Laid out ahead on the same process.
    std::unique_ptr<THtmlLayoutAhead> Ahead = THtmlLayoutDocument::Anticipate(Html, QString(), true, &P, nullptr);
    const qint64 First = HtmlLayoutProcessId();
    ASSERT_GT(First, 0);
    // As an internal check of the engine ends it.
    ASSERT_EQ(::kill(pid_t(First), SIGTRAP), 0);
    ASSERT_TRUE(WaitFor([&] { return RendererProcesses::Ended(First); }));
    EXPECT_THROW(Held.PrintToPdf(A4Pages()), EHtmlRendererLost);
    EXPECT_FALSE(Ahead->HoldsPage());
    // The document laid out ahead is laid out again in its turn, on a new
    // process; so is any other.
    THtmlLayoutDocument Next(&P);
    Next.Load(Html);
    EXPECT_EQ(TPdfEditor(Next.PrintToPdf(A4Pages())).PageCount(), 1);
    EXPECT_NE(HtmlLayoutProcessId(), First);
    EXPECT_GT(HtmlLayoutProcessId(), 0);
    Ahead.reset();
}

namespace {

// Ends, with Signal, the first layout process of this program that shows
// after it is made (others are left), as soon as it is there: before it has
// said that it is ready.
class TStartEnder {
public:
    explicit TStartEnder(int Signal)
        : FBefore(RendererProcesses::LayoutProcessesOf(::getpid())), FThread([this, Signal] {
              while (!FStop && FEnded == 0)
                  for (const qint64 L : RendererProcesses::LayoutProcessesOf(::getpid()))
                      if (!FBefore.contains(L) && ::kill(pid_t(L), Signal) == 0) FEnded = L;
          })
    {
    }
    ~TStartEnder()
    {
        FStop = true;
        FThread.join();
    }
    qint64 Ended() const { return FEnded; }

private:
    const QList<qint64> FBefore;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FEnded{0};
    std::thread FThread;
};

// The socket of the layout process Pid's end of the line ("socket:[n]").
QString ChannelSocket(qint64 Pid)
{
    const QList<QByteArray> Args = RendererProcesses::ReadProc(QStringLiteral("/proc/%1/cmdline").arg(Pid)).split('\0');
    for (const QByteArray& A : Args) {
        if (!A.startsWith("--channel=")) continue;
        char Target[256];
        const QByteArray Link = "/proc/" + QByteArray::number(Pid) + "/fd/" + A.mid(10);
        const ssize_t N = ::readlink(Link.constData(), Target, sizeof Target);
        return N > 0 ? QString::fromLatin1(Target, int(N)) : QString();
    }
    return QString();
}

// Ends the layout process that runs now and waits, without running any event
// loop, until it has and its end of the line is closed (the system closes
// an ended process's files a moment after it ends): the program has not
// heard of it yet.
void EndLayoutProcessUnheard(int Signal)
{
    const qint64 Pid = HtmlLayoutProcessId();
    if (Pid <= 0) return;
    const QString Socket = ChannelSocket(Pid);
    const QByteArray Inode = " " + Socket.mid(8).chopped(1).toLatin1();
    const auto Open = [&] {
        const QByteArray Sockets = RendererProcesses::ReadProc(QStringLiteral("/proc/net/unix"));
        return Sockets.contains(Inode + '\n') || Sockets.contains(Inode + ' ');
    };
    ::kill(pid_t(Pid), Signal);
    for (int i = 0; i < 60000 && !RendererProcesses::Ended(Pid); ++i) ::usleep(1000);
    for (int i = 0; i < 60000 && !Socket.isEmpty() && Open(); ++i) ::usleep(1000);
}

} // namespace

// A process that ends before it has said it is ready (killed as it starts)
// is started once more: the document it was started for is laid out.
TEST(LayoutProcess, OneThatEndsWhileItStartsIsStartedOnceMore)
{
    TNoResources P;
    EndLayoutProcessUnheard(SIGKILL);
    THtmlLayoutDocument D(&P);
    {
        TStartEnder Ender(SIGTRAP);
        EXPECT_NO_THROW(D.Load(QStringLiteral("<p>Laid out on the second process.</p>")));
        ASSERT_GT(Ender.Ended(), 0) << "no layout process was ended while it started";
        EXPECT_TRUE(RendererProcesses::Ended(Ender.Ended()));
        EXPECT_NE(HtmlLayoutProcessId(), Ender.Ended());
    }
    EXPECT_EQ(TPdfEditor(D.PrintToPdf(A4Pages())).PageCount(), 1);
}

// A process that ended while nothing was asked of it (killed between two
// documents) costs no document: the next one gets a new process.
TEST(LayoutProcess, OneThatEndedBetweenDocumentsCostsNone)
{
    TNoResources P;
    {
        THtmlLayoutDocument First(&P);
        First.Load(QStringLiteral("<p>First.</p>"));
        ASSERT_EQ(TPdfEditor(First.PrintToPdf(A4Pages())).PageCount(), 1);
    }
    const qint64 Old = HtmlLayoutProcessId();
    ASSERT_GT(Old, 0);
    EndLayoutProcessUnheard(SIGKILL);
    THtmlLayoutDocument Next(&P);
    EXPECT_NO_THROW(Next.Load(QStringLiteral("<p>Next.</p>")));
    EXPECT_EQ(TPdfEditor(Next.PrintToPdf(A4Pages())).PageCount(), 1);
    EXPECT_NE(HtmlLayoutProcessId(), Old);
}

// A stop signal while a document is laid out ends the wait within seconds,
// however long the document would take, and the process with it: the run
// stops (ERunStopped) rather than finishing the document.
TEST(LayoutProcess, AStopSignalEndsTheWaitAndTheProcess)
{
    TNoResources P;
    // Thousands of pages: minutes of the engine's work.
    QString Html;
    for (int i = 0; i < 60000; ++i)
        Html += QStringLiteral("<p>Paragraph %1 of a document far too long to be laid out before the stop.</p>").arg(i);
    TStopSignals Stops;
    std::atomic<bool> Sent{false};
    std::thread Stopper([&] {
        // Once a renderer works on it.
        QElapsedTimer Waited;
        Waited.start();
        while (RendererProcesses::Of(::getpid()).isEmpty() && Waited.elapsed() < 120000) ::usleep(2000);
        Sent = ::kill(::getpid(), SIGTERM) == 0;
    });
    qint64 Process = 0;
    THtmlLayoutDocument D(&P);
    try {
        D.Load(Html);
        Process = HtmlLayoutProcessId();
        D.PrintToPdf(A4Pages());
        ADD_FAILURE() << "the document was printed";
    } catch (const ERunStopped&) {
    }
    Stopper.join();
    ASSERT_TRUE(Sent);
    EXPECT_EQ(HtmlLayoutProcessId(), 0);
    if (Process > 0) EXPECT_TRUE(RendererProcesses::Ended(Process));
}
