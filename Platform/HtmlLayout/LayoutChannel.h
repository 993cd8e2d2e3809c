#pragma once
// The private line between the program and its layout process (see
// LayoutProcess.h): one end of a socket pair, made by the program and
// handed to the layout process as an open descriptor, so that no other
// process can reach it. Messages are framed by their length and built with
// QDataStream (TLayoutMessage first).
//
// Sending never blocks: what the peer has not taken yet waits here and goes
// while the event loop runs, so that two sides sending at once (a picture
// one way, a printed document the other) never wait for each other.
// Messages received are handed on in order as soon as they are whole; a
// handler may run the event loop, and the next messages are then handed on
// from within it.

#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QObject>

#include <functional>

class QSocketNotifier;

// What a message is; each names who sends it and what follows it.
enum class TLayoutMessage : quint8 {
    // Layout process to program.
    Hello = 1,    // bool Ok, QString Error: the engine is there (or why not)
    Reply,        // quint64 Request, quint8 TLayoutOutcome, QString Error, QVariant Value
    NeedResource, // quint64 Resource, quint64 Owner, QString Reference, quint8 Kind
    PlanBegins,   // quint64 Ahead: the document is loaded, its plan may run
    StepDone,     // quint64 Ahead, quint64 Step, QVariant Value
    Holds,        // quint64 Ahead, bool: whether it keeps a page
    PageFreed,    // a page went back to the free pages
    Alive,        // nothing; sent every few seconds
    // Program to layout process.
    Anticipate = 32, // quint64 Ahead, QString Html, QString Font, bool Backgrounds, bool Planned
    DropAhead,       // quint64 Ahead
    Load,            // quint64 Request, quint64 Job, QString Html, QString Font, bool Backgrounds
    DropJob,         // quint64 Job
    ContentSize,     // quint64 Request, quint64 Job, qint32 Width
    NaturalSize,     // quint64 Request, quint64 Job
    Print,           // quint64 Request, quint64 Job, THtmlPageSetup
    PlanSize,        // quint64 Ahead, quint64 Step, qint32 Width
    PlanPrint,       // quint64 Ahead, quint64 Step, THtmlPageSetup
    PlanDone,        // quint64 Ahead: the plan (or a step's follow-up) has run
    Resource,        // quint64 Resource, QByteArray Data
};

enum class TLayoutOutcome : quint8 { Done, Failed, Lost, Stalled };

QDataStream& operator<<(QDataStream& S, const THtmlPageSetup& Setup);
QDataStream& operator>>(QDataStream& S, THtmlPageSetup& Setup);

// A message of Kind with Fields, in order.
template <class... TFields>
QByteArray LayoutMessage(TLayoutMessage Kind, const TFields&... Fields)
{
    QByteArray Bytes;
    QDataStream S(&Bytes, QIODevice::WriteOnly);
    S << quint8(Kind);
    ((S << Fields), ...);
    return Bytes;
}

class TLayoutChannel : public QObject {
public:
    // Takes the descriptor over.
    explicit TLayoutChannel(int Fd);
    ~TLayoutChannel() override;
    TLayoutChannel(const TLayoutChannel&) = delete;
    TLayoutChannel& operator=(const TLayoutChannel&) = delete;

    // Nothing happens once the line is closed.
    void Send(const QByteArray& Message);
    bool IsOpen() const { return FFd >= 0; }
    // Whether the peer has closed its end (it ended), read without taking
    // anything from the line.
    bool PeerEnded() const;

    // A whole message arrived. Must not delete the channel.
    std::function<void(const QByteArray& Message)> OnMessage;
    // The peer ended or the line broke (told once, after the messages that
    // arrived whole). Must not delete the channel.
    std::function<void()> OnClosed;

private:
    void Receive();
    void Flush();
    void Close();

    int FFd;
    QSocketNotifier* FReadable;
    QSocketNotifier* FWritable;
    QByteArray FIn;
    qsizetype FInDone = 0; // bytes of FIn handed on
    QByteArray FOut;
    qsizetype FOutDone = 0; // bytes of FOut sent
};
