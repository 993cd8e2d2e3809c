/*
 * Carries length-framed messages over a non-blocking use of a stream socket, driven by two
 * notifiers of the event loop. Send appends a frame to the output buffer and Flush writes what the
 * socket takes, leaving the rest to the write notifier. Receive gathers bytes until frames are
 * whole and hands them to OnMessage. Errors on either path end in Close, which reports through
 * OnClosed.
 */
#include "Platform/HtmlLayout/LayoutChannel.h"

#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// A message larger than this is no message of ours: the line is broken.
constexpr quint32 kMostBytes = 1u << 30;
constexpr qsizetype kChunk = 1 << 16;
} // namespace

// Writes the fields in the order the operator below reads them; both must change together.
QDataStream& operator<<(QDataStream& S, const THtmlPageSetup& Setup)
{
    return S << Setup.PaperMM << Setup.MarginsMM << Setup.Scale;
}

QDataStream& operator>>(QDataStream& S, THtmlPageSetup& Setup)
{
    return S >> Setup.PaperMM >> Setup.MarginsMM >> Setup.Scale;
}

TLayoutChannel::TLayoutChannel(int Fd)
    : FFd(Fd), FReadable(new QSocketNotifier(Fd, QSocketNotifier::Read, this)),
      FWritable(new QSocketNotifier(Fd, QSocketNotifier::Write, this))
{
    // Enabled only while output waits: a socket with room would otherwise wake the loop without
    // end.
    FWritable->setEnabled(false);
    connect(FReadable, &QSocketNotifier::activated, this, [this] { Receive(); });
    connect(FWritable, &QSocketNotifier::activated, this, [this] { Flush(); });
}

// Closes without calling OnClosed.
TLayoutChannel::~TLayoutChannel()
{
    FReadable->setEnabled(false);
    FWritable->setEnabled(false);
    if (FFd >= 0) ::close(FFd);
}

bool TLayoutChannel::PeerEnded() const
{
    if (FFd < 0) return true;
    // POLLRDHUP has to be asked for; poll reports POLLHUP and POLLERR anyway. The zero timeout
    // makes it return at once.
    pollfd P{FFd, POLLRDHUP, 0};
    return ::poll(&P, 1, 0) > 0 && (P.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// May call OnClosed before it returns, when the write fails.
void TLayoutChannel::Send(const QByteArray& Message)
{
    if (FFd < 0) return;
    // The length is in the machine's own byte order, as both ends run on one machine. A 5-byte
    // message takes 9 bytes.
    const quint32 Size = quint32(Message.size());
    FOut.append(reinterpret_cast<const char*>(&Size), sizeof Size);
    FOut.append(Message);
    Flush();
}

void TLayoutChannel::Flush()
{
    while (FFd >= 0 && FOutDone < FOut.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE, which would by
        // default end the process.
        const ssize_t N = ::send(FFd, FOut.constData() + FOutDone, size_t(FOut.size() - FOutDone),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (N > 0) {
            FOutDone += N;
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            FWritable->setEnabled(true);
            return;
        }
        return Close();
    }
    FOut.clear();
    FOutDone = 0;
    FWritable->setEnabled(false);
}

void TLayoutChannel::Receive()
{
    bool Ended = false;
    for (;;) {
        char Buffer[kChunk];
        const ssize_t N = ::recv(FFd, Buffer, sizeof Buffer, MSG_DONTWAIT);
        if (N > 0) {
            FIn.append(Buffer, N);
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        Ended = N == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // A socket at its end stays readable, and would fire again in each event loop a handler runs.
    if (Ended) FReadable->setEnabled(false);
    // A handler may get here again (it ran the event loop): each message is
    // taken off before it is handed on, so each goes once and in order.
    while (FIn.size() - FInDone >= qsizetype(sizeof(quint32))) {
        quint32 Size = 0;
        std::memcpy(&Size, FIn.constData() + FInDone, sizeof Size);
        // With a wrong length the start of the next frame can't be found, so the line is given up.
        if (Size > kMostBytes) {
            Ended = true;
            break;
        }
        if (FIn.size() - FInDone - qsizetype(sizeof Size) < qsizetype(Size)) break;
        const QByteArray Message = FIn.mid(FInDone + qsizetype(sizeof Size), Size);
        FInDone += qsizetype(sizeof Size) + Size;
        if (FInDone == FIn.size()) {
            FIn.clear();
            FInDone = 0;
        }
        if (OnMessage) OnMessage(Message);
        // The handler may have closed the line, by a failed Send for one.
        if (FFd < 0) return;
    }
    // Handed-on bytes are removed in bulk, past 64 KiB, rather than by moving the buffer for each
    // message.
    if (FInDone > kChunk) {
        FIn.remove(0, FInDone);
        FInDone = 0;
    }
    if (Ended) Close();
}

void TLayoutChannel::Close()
{
    if (FFd < 0) return;
    FReadable->setEnabled(false);
    FWritable->setEnabled(false);
    ::close(FFd);
    // Set before OnClosed runs, so that a call from within it finds the line closed and isn't told
    // again.
    FFd = -1;
    FOut.clear();
    FOutDone = 0;
    if (OnClosed) OnClosed();
}
