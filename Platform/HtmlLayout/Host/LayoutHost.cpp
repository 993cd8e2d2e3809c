// wendlore-layout: the program's layout process (see LayoutProcess.h). It
// runs the browser engine of the web module and lays documents out for the
// program that started it, over the line it was handed (--channel=<fd>):
// every call of the program's stand-in is made here on the module's engine
// and answered; the documents' resources are asked of the program. It ends
// when the line ends (the program closed it or ended), and with the program
// in any case (the parent-death signal the program set).

#include "Platform/HtmlLayout/LayoutChannel.h"
#include "Platform/HtmlLayout/WebModule.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVariant>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <deque>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
// The engine's library (not built with the sanitizer) frees some objects
// through a base of another size and keeps its caches to the end of the
// process; neither is ours to report.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif

namespace {

// How often the program hears that this process lives (see kSilenceMs).
constexpr int kAliveMs = 2000;

class TLayoutServer;

// A document's resources, asked of the program.
class TAskedResources : public IHtmlResourceProvider {
public:
    TAskedResources(TLayoutServer* Server, quint64 Owner) : FServer(Server), FOwner(Owner) {}
    void LoadResource(const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply) override;

private:
    TLayoutServer* FServer;
    quint64 FOwner;
};

class TLayoutServer {
public:
    TLayoutServer(int Fd, WebModule::TLayout& Layout) : FChannel(Fd), FLayout(Layout)
    {
        FChannel.OnMessage = [this](const QByteArray& M) { Receive(M); };
        // The program is gone, or let go of this process: nothing is left to
        // do, and nothing of the engine's needs keeping.
        FChannel.OnClosed = [] { ::_exit(0); };
        FLayout.SetOnPageFreed([this] {
            ReportHolds();
            Send(LayoutMessage(TLayoutMessage::PageFreed));
        });
        QObject::connect(&FAlive, &QTimer::timeout, [this] {
            ReportHolds();
            Send(LayoutMessage(TLayoutMessage::Alive));
        });
        FAlive.start(kAliveMs);
    }

    void Send(const QByteArray& Message) { FChannel.Send(Message); }

    quint64 Ask(quint64 Owner, const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply)
    {
        const quint64 Id = ++FCounter;
        FResources[Id] = Reply;
        Send(LayoutMessage(TLayoutMessage::NeedResource, Id, Owner, Reference, quint8(Kind)));
        return Id;
    }

private:
    struct TAhead {
        std::unique_ptr<TAskedResources> Resources;
        std::unique_ptr<THtmlLayoutAhead> Layout;
        THtmlLayoutPlan* Plan = nullptr;
        // What keeps its page until the program has run the plan's next part.
        std::deque<std::function<void()>> Holds;
        bool Holding = true; // as the program was last told
    };
    struct TDocument {
        std::unique_ptr<TAskedResources> Resources;
        WebModule::TJob Job;
    };

    void Receive(const QByteArray& Message);
    void Anticipate(QDataStream& S);
    void Load(QDataStream& S);
    // Runs Call for request Request and answers with what it gave or why
    // it failed.
    void Answer(quint64 Request, const std::function<QVariant()>& Call);
    // The program runs the plan's next part: the page is kept until it says
    // it has.
    void Hold(quint64 Ahead)
    {
        const auto A = FAheads.find(Ahead);
        if (A != FAheads.end() && A->second.Plan) A->second.Holds.push_back(FLayout.HoldPlan(*A->second.Plan));
    }
    // Tells the program which documents laid out ahead keep a page.
    void ReportHolds()
    {
        for (auto& [Id, A] : FAheads) {
            const bool Holds = A.Layout && A.Layout->HoldsPage();
            if (Holds == A.Holding) continue;
            A.Holding = Holds;
            Send(LayoutMessage(TLayoutMessage::Holds, Id, Holds));
        }
    }
    WebModule::TJob& Job(quint64 Id)
    {
        static WebModule::TJob None;
        const auto D = FDocuments.find(Id);
        return D == FDocuments.end() ? None : D->second.Job;
    }

    TLayoutChannel FChannel;
    WebModule::TLayout& FLayout;
    QTimer FAlive;
    quint64 FCounter = 0;
    std::map<quint64, THtmlResourceReply> FResources;
    std::map<quint64, TAhead> FAheads;
    std::map<quint64, TDocument> FDocuments;
};

void TAskedResources::LoadResource(const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply)
{
    FServer->Ask(FOwner, Reference, Kind, Reply);
}

void TLayoutServer::Receive(const QByteArray& Message)
{
    QDataStream S(Message);
    quint8 Kind = 0;
    S >> Kind;
    switch (TLayoutMessage(Kind)) {
    case TLayoutMessage::Anticipate: Anticipate(S); break;
    case TLayoutMessage::DropAhead: {
        quint64 Id = 0;
        S >> Id;
        // Its layout is dropped before the resources it may still ask.
        if (const auto A = FAheads.find(Id); A != FAheads.end()) {
            A->second.Layout.reset();
            FAheads.erase(A);
        }
        break;
    }
    case TLayoutMessage::Load: Load(S); break;
    case TLayoutMessage::DropJob: {
        quint64 Id = 0;
        S >> Id;
        if (const auto D = FDocuments.find(Id); D != FDocuments.end()) {
            if (D->second.Job) FLayout.Drop(D->second.Job);
            FDocuments.erase(D);
        }
        break;
    }
    case TLayoutMessage::ContentSize: {
        quint64 Request = 0, Id = 0;
        qint32 Width = 0;
        S >> Request >> Id >> Width;
        Answer(Request, [this, Id, Width] { return Job(Id) ? QVariant(FLayout.ContentSize(Job(Id), Width)) : QVariant(QSize()); });
        break;
    }
    case TLayoutMessage::NaturalSize: {
        quint64 Request = 0, Id = 0;
        S >> Request >> Id;
        Answer(Request, [this, Id] { return Job(Id) ? QVariant(FLayout.NaturalSize(Job(Id))) : QVariant(QSize()); });
        break;
    }
    case TLayoutMessage::Print: {
        quint64 Request = 0, Id = 0;
        THtmlPageSetup Setup;
        S >> Request >> Id >> Setup;
        Answer(Request, [this, Id, Setup] {
            if (!Job(Id)) throw EHtmlLayoutError(QStringLiteral("The HTML layout engine could not print the document"));
            return QVariant(FLayout.PrintToPdf(Job(Id), Setup));
        });
        break;
    }
    case TLayoutMessage::PlanSize:
    case TLayoutMessage::PlanPrint: {
        quint64 Ahead = 0, Step = 0;
        S >> Ahead >> Step;
        const auto A = FAheads.find(Ahead);
        if (A == FAheads.end() || !A->second.Plan) break;
        // The program hears the result, and the page is kept until it has
        // queued what follows from it.
        const auto Done = [this, Ahead, Step](const QVariant& Value) {
            Hold(Ahead);
            Send(LayoutMessage(TLayoutMessage::StepDone, Ahead, Step, Value));
        };
        if (TLayoutMessage(Kind) == TLayoutMessage::PlanSize) {
            qint32 Width = 0;
            S >> Width;
            A->second.Plan->ContentSize(Width, [Done](QSize Size) { Done(QVariant(Size)); });
        } else {
            THtmlPageSetup Setup;
            S >> Setup;
            A->second.Plan->PrintToPdf(Setup, [Done](const QByteArray& Pdf) { Done(QVariant(Pdf)); });
        }
        break;
    }
    case TLayoutMessage::PlanDone: {
        quint64 Ahead = 0;
        S >> Ahead;
        const auto A = FAheads.find(Ahead);
        if (A == FAheads.end() || A->second.Holds.empty()) break;
        const std::function<void()> Release = std::move(A->second.Holds.front());
        A->second.Holds.pop_front();
        Release();
        break;
    }
    case TLayoutMessage::Resource: {
        quint64 Id = 0;
        QByteArray Data;
        S >> Id >> Data;
        const auto R = FResources.find(Id);
        if (R == FResources.end()) break;
        const THtmlResourceReply Reply = std::move(R->second);
        FResources.erase(R);
        Reply(Data);
        break;
    }
    default: break;
    }
    ReportHolds();
}

void TLayoutServer::Anticipate(QDataStream& S)
{
    quint64 Id = 0;
    QString Html, Font;
    bool Backgrounds = true, Planned = false;
    S >> Id >> Html >> Font >> Backgrounds >> Planned;
    TAhead& A = FAheads[Id];
    A.Resources = std::make_unique<TAskedResources>(this, Id);
    std::function<void(THtmlLayoutPlan&)> Plan;
    if (Planned)
        Plan = [this, Id](THtmlLayoutPlan& Steps) {
            const auto A = FAheads.find(Id);
            if (A == FAheads.end()) return;
            A->second.Plan = &Steps;
            Hold(Id);
            Send(LayoutMessage(TLayoutMessage::PlanBegins, Id));
        };
    try {
        A.Layout = FLayout.Anticipate(Html, Font, Backgrounds, A.Resources.get(), Plan);
    } catch (const std::exception&) {
        // Laid out in its turn then, where the failure is told.
        A.Layout.reset();
    }
}

void TLayoutServer::Load(QDataStream& S)
{
    quint64 Request = 0, Id = 0;
    QString Html, Font;
    bool Backgrounds = true;
    S >> Request >> Id >> Html >> Font >> Backgrounds;
    TDocument& D = FDocuments[Id];
    D.Resources = std::make_unique<TAskedResources>(this, Id);
    Answer(Request, [&] {
        QStringList Links;
        FLayout.Load(D.Job, Html, Font, Backgrounds, D.Resources.get(), Links);
        return QVariant(Links);
    });
}

void TLayoutServer::Answer(quint64 Request, const std::function<QVariant()>& Call)
{
    TLayoutOutcome Outcome = TLayoutOutcome::Done;
    QString Error;
    QVariant Value;
    try {
        Value = Call();
    } catch (const EHtmlLayoutStalled& E) {
        Outcome = TLayoutOutcome::Stalled;
        Error = E.Message();
    } catch (const EHtmlRendererLost& E) {
        Outcome = TLayoutOutcome::Lost;
        Error = E.Message();
    } catch (const Exception& E) {
        Outcome = TLayoutOutcome::Failed;
        Error = E.Message();
    } catch (const std::exception& E) {
        Outcome = TLayoutOutcome::Failed;
        Error = QString::fromUtf8(E.what());
    }
    Send(LayoutMessage(TLayoutMessage::Reply, Request, quint8(Outcome), Error, Value));
}

int ChannelFd(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray A = argv[i];
        if (A.startsWith("--channel=")) {
            bool Ok = false;
            const int Fd = A.mid(10).toInt(&Ok);
            if (Ok && Fd > 2) return Fd;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int Fd = ChannelFd(argc, argv);
    if (Fd < 0) {
        std::fprintf(stderr, "wendlore-layout is started by wendlore, not by hand\n");
        return 2;
    }
    // The line is this process's alone: the engine's processes (its zygote,
    // its renderers) must not hold it, or the program would not see it end
    // with this process.
    ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
    // The line is written to with MSG_NOSIGNAL; the engine's own pipes are
    // its business.
    ::signal(SIGPIPE, SIG_IGN);
    // Its process group is not the terminal's: what the engine says on the
    // program's standard error must never stop it (a terminal set to
    // "tostop").
    ::signal(SIGTTOU, SIG_IGN);
    PrepareHtmlLayoutApplication();
    QGuiApplication App(argc, argv);
    // Numbers the engine is handed (page sizes, scales) are the program's.
    std::setlocale(LC_NUMERIC, "C");
    TLayoutServer* Server = nullptr;
    WebModule::TLayout* Layout = nullptr;
    QString Error;
    try {
        Layout = WebModule::Get().Layout;
    } catch (const Exception& E) {
        Error = E.Message();
    }
    if (!Layout) {
        TLayoutChannel Channel(Fd);
        Channel.Send(LayoutMessage(TLayoutMessage::Hello, false, Error));
        // Until the program has read why.
        Channel.OnClosed = [] { QCoreApplication::exit(1); };
        return App.exec();
    }
    Server = new TLayoutServer(Fd, *Layout);
    Server->Send(LayoutMessage(TLayoutMessage::Hello, true, QString()));
    return App.exec();
}
