// The layout process: its line never makes either side wait for the other,
// and its end costs the documents it held, not the ones that follow.
#include "HtmlFixtures.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/HtmlLayout/LayoutChannel.h"
#include "Platform/HtmlLayout/LayoutProcess.h"
#include "Platform/Pdf/PdfEditor.h"
#include "tests/RendererProcesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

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
