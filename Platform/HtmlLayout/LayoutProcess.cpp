#include "Platform/HtmlLayout/LayoutProcess.h"

#include "Common/StopSignals.h"
#include "Platform/HtmlLayout/LayoutChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* kProgramName = "wendlore-layout";
// The layout process says it is alive every few seconds, also while its
// engine works; this long without a word is a hang of the process itself
// (the engine's own time limits end slow documents long before).
constexpr int kSilenceMs = 120000;
// How long its start (the engine's libraries loaded) may take.
constexpr int kStartMs = 60000;
// How long the end of the program waits for it to end on its own.
constexpr int kEndMs = 5000;
// How many times a start is tried before the document fails: before any
// layout process was ever ready, and once one was.
constexpr int kFirstStartTries = 3;
constexpr int kStartTries = 2;

const QString kLost = QStringLiteral("The HTML layout engine stopped while laying out the document");

// Why the layout process can't start here, found when every start tried
// failed before any was ever ready: every later document of the run fails
// at once with it.
QString& CantStart()
{
    static QString Reason;
    return Reason;
}

// "SIGKILL" for signal 9; the number where the system has no name for it.
QString SignalName(int Signal)
{
    const char* Name = ::sigabbrev_np(Signal);
    return Name ? QStringLiteral("SIG") + QLatin1String(Name) : QString::number(Signal);
}

class TRemoteLayout;

struct TRemoteJob : THtmlLayoutJob {
    TRemoteJob(quint64 Id, quint64 Generation) : Id(Id), Generation(Generation) {}
    quint64 Id;
    quint64 Generation; // of the layout process that holds it
};

// The steps of a plan, sent to the layout process; their results come back
// to the program's Then.
class TRemotePlan : public THtmlLayoutPlan {
public:
    TRemotePlan(TRemoteLayout* Owner, quint64 Ahead) : FOwner(Owner), FAhead(Ahead) {}
    void ContentSize(int WidthPx, const std::function<void(QSize)>& Then) override;
    void PrintToPdf(const THtmlPageSetup& Setup, const std::function<void(const QByteArray&)>& Then) override;

private:
    TRemoteLayout* FOwner;
    quint64 FAhead;
};

class TRemoteAhead : public THtmlLayoutAhead {
public:
    TRemoteAhead(TRemoteLayout* Owner, quint64 Id) : FOwner(Owner), FId(Id) {}
    ~TRemoteAhead() override;
    bool HoldsPage() const override;

private:
    TRemoteLayout* FOwner;
    quint64 FId;
};

class TRemoteLayout : public WebModule::TLayout {
public:
    struct TAhead {
        IHtmlResourceProvider* Provider = nullptr;
        std::function<void(THtmlLayoutPlan&)> Plan;
        std::unique_ptr<TRemotePlan> Steps;
        std::map<quint64, std::function<void(const QVariant&)>> Then;
        quint64 Generation = 0;
        bool Holds = true;
    };
    struct TReply {
        TLayoutOutcome Outcome = TLayoutOutcome::Lost;
        QString Error;
        QVariant Value;
        bool Ended = false; // the layout process ended before it answered
    };

    TRemoteLayout() { qAddPostRoutine([] { Instance().End(); }); }
    static TRemoteLayout& Instance()
    {
        // Lives as long as the program: documents may go after the
        // application object.
        static auto* Layout = new TRemoteLayout();
        return *Layout;
    }

    qint64 ProcessId() const { return Alive() ? FProcess->processId() : 0; }

    void Serve() override
    {
        if (!FChannel || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FPageFreed.AfterEvents();
    }

    void SetOnPageFreed(std::function<void()> Then) override
    {
        FPageFreed.Set(std::move(Then));
    }

    std::unique_ptr<THtmlLayoutAhead> Anticipate(const QString& Html, const QString& DefaultFont,
                                                 bool PrintBackgrounds, IHtmlResourceProvider* Provider,
                                                 const std::function<void(THtmlLayoutPlan&)>& Plan) override
    {
        Start();
        const quint64 Id = ++FCounter;
        TAhead& A = FAheads[Id];
        A.Provider = Provider;
        A.Plan = Plan;
        A.Steps = std::make_unique<TRemotePlan>(this, Id);
        A.Generation = FGeneration;
        Send(LayoutMessage(TLayoutMessage::Anticipate, Id, Html, DefaultFont, PrintBackgrounds, bool(Plan)));
        return std::make_unique<TRemoteAhead>(this, Id);
    }

    void Load(WebModule::TJob& Job, const QString& Html, const QString& DefaultFont, bool PrintBackgrounds,
              IHtmlResourceProvider* Provider, QStringList& Links) override
    {
        if (Job) {
            Drop(Job);
            Job.reset();
        }
        Start();
        const quint64 Id = ++FCounter;
        Job = std::make_shared<TRemoteJob>(Id, FGeneration);
        FProviders[Id] = Provider;
        const quint64 Request = ++FCounter;
        Links = Ask(Request, LayoutMessage(TLayoutMessage::Load, Request, Id, Html, DefaultFont, PrintBackgrounds))
                    .toStringList();
    }

    void Drop(const WebModule::TJob& Job) override
    {
        const auto* J = static_cast<const TRemoteJob*>(Job.get());
        if (!J) return;
        FProviders.erase(J->Id);
        if (J->Generation == FGeneration) Send(LayoutMessage(TLayoutMessage::DropJob, J->Id));
    }

    QSize ContentSize(const WebModule::TJob& Job, int WidthPx) override
    {
        const quint64 Request = ++FCounter;
        return Ask(Request, LayoutMessage(TLayoutMessage::ContentSize, Request, Held(Job), qint32(WidthPx))).toSize();
    }

    QSize NaturalSize(const WebModule::TJob& Job) override
    {
        const quint64 Request = ++FCounter;
        return Ask(Request, LayoutMessage(TLayoutMessage::NaturalSize, Request, Held(Job))).toSize();
    }

    QByteArray PrintToPdf(const WebModule::TJob& Job, const THtmlPageSetup& Setup) override
    {
        const quint64 Request = ++FCounter;
        return Ask(Request, LayoutMessage(TLayoutMessage::Print, Request, Held(Job), Setup)).toByteArray();
    }

    std::function<void()> HoldPlan(THtmlLayoutPlan&) override { return [] {}; }

    // A plan's step, for TRemotePlan.
    void Step(quint64 Ahead, const QByteArray& Message, quint64 Step, std::function<void(const QVariant&)> Then)
    {
        const auto A = FAheads.find(Ahead);
        if (A == FAheads.end() || A->second.Generation != FGeneration) return;
        A->second.Then[Step] = std::move(Then);
        Send(Message);
    }
    quint64 NewId() { return ++FCounter; }

    void DropAhead(quint64 Id)
    {
        const auto A = FAheads.find(Id);
        if (A == FAheads.end()) return;
        const bool Current = A->second.Generation == FGeneration;
        FAheads.erase(A);
        if (Current) Send(LayoutMessage(TLayoutMessage::DropAhead, Id));
    }

    bool HoldsPage(quint64 Id) const
    {
        const auto A = FAheads.find(Id);
        return A != FAheads.end() && A->second.Generation == FGeneration && A->second.Holds && Alive();
    }

private:
    bool Alive() const { return FChannel && FChannel->IsOpen(); }

    void Send(const QByteArray& Message)
    {
        if (Alive()) FChannel->Send(Message);
    }

    // The id of a job of the layout process now running; raises when the
    // process that held it ended.
    quint64 Held(const WebModule::TJob& Job) const
    {
        const auto* J = static_cast<const TRemoteJob*>(Job.get());
        if (!J || J->Generation != FGeneration || !Alive()) throw EHtmlLayoutProcessLost(kLost);
        return J->Id;
    }

    // Starts the layout process unless it runs; raises when it can't.
    void Start();
    // Starts a new layout process: the reason when it could not (how it
    // ended: its exit code, its signal, or no word in time), and in Told
    // whether that is final (it said why it can't serve, or there is no
    // program to start).
    QString Launch(bool& Told);
    // Sends Message, asking Request, and waits for the answer.
    QVariant Ask(quint64 Request, const QByteArray& Message);
    // Runs the event loop until Done holds or the layout process has said
    // nothing for too long (it is ended then). A stop signal ends the
    // process and raises ERunStopped.
    void WaitUntil(const std::function<bool()>& Done, int SilenceMs);
    void Receive(const QByteArray& Message);
    void ServeResource(quint64 Resource, quint64 Owner, const QString& Reference, THtmlResourceKind Kind);
    // Runs what the plan of Ahead does next (its start, or a step's Then).
    void RunPlan(quint64 Ahead, quint64 Step, const QVariant& Value);
    // The layout process ended or broke off: what it held is lost.
    void Lose();
    // The end of the program: the layout process ends too.
    void End();
    void Wake()
    {
        if (!FLoops.empty()) FLoops.back()->quit();
    }

    QProcess* FProcess = nullptr;
    std::unique_ptr<TLayoutChannel> FChannel;
    quint64 FGeneration = 0;
    quint64 FCounter = 0;
    // The layout process has said it is ready (Hello), or why it is not.
    bool FReady = false;
    // A layout process has been ready since the program started.
    bool FEverReady = false;
    QString FStartError;
    QElapsedTimer FHeard; // since the layout process last said something
    std::map<quint64, TAhead> FAheads;
    std::map<quint64, IHtmlResourceProvider*> FProviders; // of loaded documents, by job
    std::map<quint64, quint64> FAsked;                     // requests waited for, and their generation
    std::map<quint64, TReply> FReplies;
    std::vector<QEventLoop*> FLoops;
    WebModule::TPageFreed FPageFreed;
};

void TRemotePlan::ContentSize(int WidthPx, const std::function<void(QSize)>& Then)
{
    const quint64 Step = FOwner->NewId();
    FOwner->Step(FAhead, LayoutMessage(TLayoutMessage::PlanSize, FAhead, Step, qint32(WidthPx)), Step,
                 [Then](const QVariant& V) { Then(V.toSize()); });
}

void TRemotePlan::PrintToPdf(const THtmlPageSetup& Setup, const std::function<void(const QByteArray&)>& Then)
{
    const quint64 Step = FOwner->NewId();
    FOwner->Step(FAhead, LayoutMessage(TLayoutMessage::PlanPrint, FAhead, Step, Setup), Step,
                 [Then](const QVariant& V) { Then(V.toByteArray()); });
}

TRemoteAhead::~TRemoteAhead()
{
    FOwner->DropAhead(FId);
}

bool TRemoteAhead::HoldsPage() const
{
    return FOwner->HoldsPage(FId);
}

// Where the layout process finds its end of the line.
QString ChannelArgument(int Fd)
{
    return QStringLiteral("--channel=") + QString::number(Fd);
}

void TRemoteLayout::Start()
{
    // A process that ended while nothing was asked of it (killed while the
    // program wrote pages, say) costs no document: a new one is started.
    if (Alive() && FReady && !FChannel->PeerEnded()) return;
    if (FChannel) Lose();
    // A run that stops starts none.
    CheckStopSignal();
    // One that never got ready in this run pays its starts (or its waits)
    // once.
    if (!CantStart().isEmpty()) throw EHtmlLayoutUnavailable(CantStart());
    // A start that fails is tried again, however it failed (an exit, a
    // signal, no word in time: a busy machine, a first start that reads the
    // engine's libraries from a cold disk); one that said why it can't
    // serve is not.
    bool Told = false;
    QString Error;
    for (int Try = FEverReady ? kStartTries : kFirstStartTries; Try > 0 && !Told; --Try) {
        Error = Launch(Told);
        if (Error.isEmpty()) return;
        CheckStopSignal();
    }
    // None was ever ready: the program can't start here (a broken
    // installation), and every later document of the run fails at once
    // with the reason.
    if (!FEverReady) {
        CantStart() = Error;
        throw EHtmlLayoutUnavailable(Error);
    }
    if (Told) throw EHtmlLayoutUnavailable(Error);
    throw EHtmlLayoutNotStarted(Error);
}

QString TRemoteLayout::Launch(bool& Told)
{
    Told = true;
    QString Program;
    for (const QString& P : WebModule::Candidates(QLatin1String(kProgramName),
#ifdef WENDLORE_LAYOUT_PROGRAM_BUILT
                                                  QStringLiteral(WENDLORE_LAYOUT_PROGRAM_BUILT)
#else
                                                  QString()
#endif
                                                      ))
        if (QFileInfo::exists(P)) {
            Program = P;
            break;
        }
    if (Program.isEmpty())
        return QStringLiteral("The HTML layout engine could not be loaded: %1 was not found").arg(QLatin1String(kProgramName));
    Told = false;
    int Pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0)
        return QStringLiteral("The HTML layout engine could not be started: ") + QString::fromLocal8Bit(std::strerror(errno));
    const int Theirs = Pair[1];
    const pid_t Parent = ::getpid();
    auto* P = new QProcess();
    P->setProgram(Program);
    P->setArguments({ChannelArgument(Theirs)});
    // What the process and its renderers print on standard error (the
    // picture decoders' notes among it) goes where the program's own
    // library messages go, noise left out: not to the terminal of a run
    // that keeps a log.
    P->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    P->setReadChannel(QProcess::StandardError);
    QObject::connect(P, &QProcess::readyReadStandardError, P, [P] {
        while (P->canReadLine()) qWarning().noquote() << QString::fromLocal8Bit(P->readLine()).trimmed();
    });
    P->setStandardInputFile(QProcess::nullDevice());
    // The process never shows a window; it ends with the program (also when
    // the program is killed), and the terminal's signals (Ctrl+C) are the
    // program's alone: it finishes or stops the run itself.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    P->setProcessEnvironment(Env);
    P->setChildProcessModifier([Theirs, Parent] {
        ::fcntl(Theirs, F_SETFD, 0);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent) ::_exit(1);
    });
    P->start();
    ::close(Theirs);
    if (!P->waitForStarted(kStartMs)) {
        const QString Error = P->errorString();
        ::close(Pair[0]);
        delete P;
        return QStringLiteral("The HTML layout engine could not be started: ") + Error;
    }
    FProcess = P;
    ++FGeneration;
    FReady = false;
    FStartError.clear();
    FChannel = std::make_unique<TLayoutChannel>(Pair[0]);
    FChannel->OnMessage = [this](const QByteArray& M) { Receive(M); };
    FChannel->OnClosed = [this] { Wake(); };
    FHeard.start();
    // How it ended, should it end before it is ready.
    const auto Ended = std::make_shared<std::optional<std::pair<QProcess::ExitStatus, int>>>();
    QObject::connect(P, &QProcess::finished, P, [Ended](int Code, QProcess::ExitStatus Status) {
        *Ended = std::pair{Status, Code};
    });
    WaitUntil([this] { return FReady || !FStartError.isEmpty() || !Alive(); }, kStartMs);
    if (FReady && Alive()) {
        FEverReady = true;
        return QString();
    }
    const bool InTime = FHeard.elapsed() < kStartMs;
    const QString Error = FStartError;
    Lose();
    if (!Error.isEmpty()) {
        Told = true;
        return Error;
    }
    const QString Failed = QStringLiteral("The HTML layout engine could not be started: ");
    if (!InTime) return Failed + QStringLiteral("%1 was not ready within %2 seconds").arg(Program).arg(kStartMs / 1000);
    if (*Ended && (*Ended)->first == QProcess::NormalExit)
        return Failed + QStringLiteral("%1 ended with exit code %2").arg(Program).arg((*Ended)->second);
    if (*Ended) return Failed + QStringLiteral("%1 was killed by signal %2").arg(Program, SignalName((*Ended)->second));
    return Failed + QStringLiteral("%1 ended before it was ready").arg(Program);
}

QVariant TRemoteLayout::Ask(quint64 Request, const QByteArray& Message)
{
    if (!Alive()) throw EHtmlLayoutProcessLost(kLost);
    FAsked[Request] = FGeneration;
    const auto Forget = qScopeGuard([this, Request] {
        FAsked.erase(Request);
        FReplies.erase(Request);
    });
    Send(Message);
    WaitUntil([this, Request] { return FReplies.count(Request) > 0; }, kSilenceMs);
    const auto R = FReplies.find(Request);
    if (R == FReplies.end() || R->second.Ended) throw EHtmlLayoutProcessLost(kLost);
    if (R->second.Outcome == TLayoutOutcome::Stalled) throw EHtmlLayoutStalled(R->second.Error);
    if (R->second.Outcome == TLayoutOutcome::Lost)
        throw EHtmlRendererLost(R->second.Error.isEmpty() ? kLost : R->second.Error);
    if (R->second.Outcome == TLayoutOutcome::Failed) throw EHtmlLayoutError(R->second.Error);
    return R->second.Value;
}

void TRemoteLayout::WaitUntil(const std::function<bool()>& Done, int SilenceMs)
{
    while (!Done()) {
        if (StopSignal() != 0) {
            // The run stops: what the process was doing (a long print,
            // say) is dropped with it, and a later document gets a new one.
            Lose();
            CheckStopSignal();
        }
        if (!Alive()) {
            Lose();
            return;
        }
        if (FHeard.elapsed() >= SilenceMs) {
            // Hung: it is ended, and what it held is lost.
            Lose();
            return;
        }
        QEventLoop Loop;
        FLoops.push_back(&Loop);
        QTimer::singleShot(1000, &Loop, &QEventLoop::quit);
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
        FLoops.pop_back();
        FPageFreed.AfterEvents();
    }
}

void TRemoteLayout::Receive(const QByteArray& Message)
{
    FHeard.start();
    QDataStream S(Message);
    quint8 Kind = 0;
    S >> Kind;
    switch (TLayoutMessage(Kind)) {
    case TLayoutMessage::Hello: {
        bool Ok = false;
        QString Error;
        S >> Ok >> Error;
        FReady = Ok;
        FStartError = Ok ? QString() : Error;
        break;
    }
    case TLayoutMessage::Reply: {
        quint64 Request = 0;
        quint8 Outcome = 0;
        TReply R;
        S >> Request >> Outcome >> R.Error >> R.Value;
        R.Outcome = TLayoutOutcome(Outcome);
        if (FAsked.count(Request)) FReplies[Request] = std::move(R);
        break;
    }
    case TLayoutMessage::NeedResource: {
        quint64 Resource = 0, Owner = 0;
        QString Reference;
        quint8 Kind = 0;
        S >> Resource >> Owner >> Reference >> Kind;
        ServeResource(Resource, Owner, Reference, THtmlResourceKind(Kind));
        break;
    }
    case TLayoutMessage::PlanBegins: {
        quint64 Ahead = 0;
        S >> Ahead;
        RunPlan(Ahead, 0, QVariant());
        break;
    }
    case TLayoutMessage::StepDone: {
        quint64 Ahead = 0, Step = 0;
        QVariant Value;
        S >> Ahead >> Step >> Value;
        RunPlan(Ahead, Step, Value);
        break;
    }
    case TLayoutMessage::Holds: {
        quint64 Ahead = 0;
        bool Holds = false;
        S >> Ahead >> Holds;
        const auto A = FAheads.find(Ahead);
        if (A != FAheads.end() && A->second.Generation == FGeneration) A->second.Holds = Holds;
        break;
    }
    case TLayoutMessage::PageFreed: FPageFreed.Freed(); break;
    default: break;
    }
    Wake();
}

void TRemoteLayout::ServeResource(quint64 Resource, quint64 Owner, const QString& Reference, THtmlResourceKind Kind)
{
    IHtmlResourceProvider* Provider = nullptr;
    if (const auto D = FProviders.find(Owner); D != FProviders.end()) Provider = D->second;
    else if (const auto A = FAheads.find(Owner); A != FAheads.end() && A->second.Generation == FGeneration)
        Provider = A->second.Provider;
    if (!Provider) {
        Send(LayoutMessage(TLayoutMessage::Resource, Resource, QByteArray()));
        return;
    }
    const quint64 Generation = FGeneration;
    Provider->LoadResource(Reference, Kind, [this, Resource, Generation](const QByteArray& Data) {
        if (Generation == FGeneration) Send(LayoutMessage(TLayoutMessage::Resource, Resource, Data));
    });
}

void TRemoteLayout::RunPlan(quint64 Ahead, quint64 Step, const QVariant& Value)
{
    // The layout process keeps the document's page until it hears that
    // this has run (and queued what follows).
    const auto Done = qScopeGuard([this, Ahead] { Send(LayoutMessage(TLayoutMessage::PlanDone, Ahead)); });
    const auto A = FAheads.find(Ahead);
    if (A == FAheads.end() || A->second.Generation != FGeneration) return;
    if (Step == 0) {
        if (A->second.Plan) A->second.Plan(*A->second.Steps);
        return;
    }
    const auto T = A->second.Then.find(Step);
    if (T == A->second.Then.end()) return;
    const std::function<void(const QVariant&)> Then = std::move(T->second);
    A->second.Then.erase(T);
    Then(Value);
}

void TRemoteLayout::Lose()
{
    if (!FChannel && !FProcess) return;
    // The channel may be the one handing on the message under way.
    if (FChannel) {
        FChannel->OnMessage = nullptr;
        FChannel->OnClosed = nullptr;
        FChannel.release()->deleteLater();
    }
    if (FProcess) {
        if (FProcess->state() != QProcess::NotRunning) {
            FProcess->kill();
            FProcess->waitForFinished(kEndMs);
        }
        delete FProcess;
        FProcess = nullptr;
    }
    ++FGeneration;
    FReady = false;
    for (const auto& [Request, Generation] : FAsked)
        if (!FReplies.count(Request)) FReplies[Request] = TReply{TLayoutOutcome::Lost, kLost, {}, true};
    for (auto& [Id, A] : FAheads) A.Holds = false;
    // Their pages are free now: more may be laid out ahead.
    FPageFreed.Freed();
    Wake();
}

void TRemoteLayout::End()
{
    if (!FProcess) return;
    // Closing the line ends the layout process; a process that does not end
    // in time is killed, and so is one a stop signal left busy (a document
    // laid out ahead): it would only hold the program's end up.
    FChannel.reset();
    if (StopSignal() != 0 || !FProcess->waitForFinished(kEndMs)) {
        FProcess->kill();
        FProcess->waitForFinished(kEndMs);
    }
    delete FProcess;
    FProcess = nullptr;
    ++FGeneration;
}

} // namespace

WebModule::TLayout& HtmlLayoutProcess()
{
    return TRemoteLayout::Instance();
}

void RetryHtmlLayoutStart()
{
    CantStart().clear();
}

qint64 HtmlLayoutProcessId()
{
    return TRemoteLayout::Instance().ProcessId();
}
