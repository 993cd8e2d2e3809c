// Benchmark of the program's window on a large archive, offscreen: opens the
// archive as "Open OLM file..." does, selects its largest mail folder,
// scrolls through the list, searches it and sorts it, and prints
//   - the time until the folder tree is shown,
//   - the time until the first rows of the folder show with their columns,
//   - the time until every row of the folder has its columns,
//   - the time of a run of the whole archive to EML from the window (or to
//     the type WINDOW_BENCH_RUN names, "XPS" say),
//   - the longest stall of the GUI thread (how late a 10 ms timer fired),
//     over the whole run and per step,
//   - for the largest contact and calendar folders, when there are any: the
//     time until their first rows and all rows have their columns, the
//     longest stall while they load, and the GUI thread's CPU time of the
//     click that shows them,
//   - the peak memory of the process (VmHWM).
//   window_bench ARCHIVE.olm
// Run by tests/bench/window_bench.sh, which makes (and keeps) the archive.

#include "App/WendloreStartup.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/OLM/OLMMsg.h"
#include "Converter/Mail/dmOLM.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "ui/Browse/frMailBrowse.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMBrowse.h"
#include "ui/Forms/VantreckToolbar.h"
#include "ui/Main/OLMMain.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// How late the event loop runs a timer of 10 ms: a measure of how long the
// GUI thread was busy with something else.
class TStallMeter {
public:
    TStallMeter()
    {
        FTimer.setInterval(10);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 Late = FSince.restart() - 10;
            if (Late > FStepMax) FStepMax = Late;
            if (Late > FMax) FMax = Late;
        });
        FSince.start();
        FTimer.start();
    }
    // The longest stall since the last call.
    qint64 TakeStep()
    {
        const qint64 R = FStepMax;
        FStepMax = 0;
        return R;
    }
    qint64 Max() const { return FMax; }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FMax = 0;
    qint64 FStepMax = 0;
};

// The CPU time the calling thread has used, in milliseconds.
double ThreadCpuMs()
{
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return T.tv_sec * 1000.0 + T.tv_nsec / 1e6;
}

long StatusKB(const char* Key)
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith(Key)) return Line.mid(int(qstrlen(Key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs the event loop until Done holds; false after Limit milliseconds.
bool WaitFor(const std::function<bool()>& Done, qint64 Limit = 600000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > Limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Lets the events due now run (and the window paint).
void Settle()
{
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

QTreeWidgetItem* LargestMailFolder(QTreeWidget* Tree, QTreeWidgetItem* Root)
{
    QTreeWidgetItem* Best = nullptr;
    int BestCount = -1;
    for (QTreeWidgetItemIterator It(Root); *It; ++It) {
        if ((*It)->text(0) != QLatin1String("Inbox")) continue;
        TOLMFolder* F = TOLMMainForm::NodeFolder(*It);
        const int C = F ? F->ItemCount() : 0;
        if (C > BestCount) {
            Best = *It;
            BestCount = C;
        }
    }
    return Best;
}

// The folder of a kind with the most items (its announced count).
template <class T> QTreeWidgetItem* LargestFolder(QTreeWidgetItem* Root)
{
    QTreeWidgetItem* Best = nullptr;
    int BestCount = -1;
    for (QTreeWidgetItemIterator It(Root); *It; ++It) {
        auto* F = dynamic_cast<T*>(TOLMMainForm::NodeFolder(*It));
        if (F && F->ItemCount() > BestCount) {
            Best = *It;
            BestCount = F->ItemCount();
        }
    }
    return Best;
}

int Loaded(TMailDataStore* S)
{
    int N = 0;
    for (int r = 1; r <= S->RecordCount(); ++r) N += S->IsLoaded(r) ? 1 : 0;
    return N;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_bench ARCHIVE.olm\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir Settings;
    qputenv("XDG_CONFIG_HOME", Settings.path().toUtf8());
    // As the program does: a run to a paged type lays pages out.
    PrepareHtmlLayoutApplication();
    QApplication App(argc, argv);
    RegisterStartup();
    ProductId() = QStringLiteral("RavelinWendlore");
    auto Project = TProjectData::Create<TWendloreProjectData>();
    DesktopHooks().ShowMessage = [](const QString& Text, TMsgDlgType) {
        std::fprintf(stderr, "message: %s\n", qPrintable(Text));
    };
    const QString Archive = QString::fromLocal8Bit(argv[1]);

    auto Form = std::make_unique<TOLMMainForm>();
    Form->resize(1280, 800);
    Form->show();
    Settle();
    const long StartKB = StatusKB("VmRSS:");
    TStallMeter Stall;
    QElapsedTimer Clock;

    // The archive, opened as the "Open OLM file..." command does.
    Clock.start();
    Form->BeginOpenArchive(Archive);
    QTreeWidget* Tree = Form->Tree();
    QTreeWidgetItem* Root = nullptr;
    if (!WaitFor([&] {
            for (int i = 0; i < Tree->topLevelItemCount(); ++i)
                if (Tree->topLevelItem(i)->childCount() > 0) Root = Tree->topLevelItem(i);
            return Root != nullptr;
        })) {
        std::fprintf(stderr, "the tree never showed\n");
        return 1;
    }
    Tree->viewport()->repaint();
    const qint64 TreeMs = Clock.elapsed();
    int Folders = 0;
    for (QTreeWidgetItemIterator It(Root); *It; ++It) ++Folders;
    Settle();
    const qint64 OpenStall = Stall.TakeStep();
    const long AfterOpenKB = StatusKB("VmRSS:");

    // The largest mail folder: first rows, then every row's columns.
    QTreeWidgetItem* Inbox = LargestMailFolder(Tree, Root);
    if (!Inbox) {
        std::fprintf(stderr, "no Inbox in the archive\n");
        return 1;
    }
    Settle();
    Stall.TakeStep();
    auto* Frame = Form->MailFrame();
    TMailDataStore* Store = Frame->Store();
    Clock.restart();
    Tree->setCurrentItem(Inbox);
    // The first rows show when the top row of the list has its subject.
    WaitFor([&] {
        const std::vector<PFileViewData> Nodes = Frame->View()->Nodes();
        for (PFileViewData N : Nodes)
            if (N->RecNo > 0) return !Store->DisplayText(N->RecNo, QStringLiteral("Subject")).isEmpty();
        return false;
    });
    Frame->View()->viewport()->repaint();
    const qint64 FirstRowsMs = Clock.elapsed();
    const int Rows = Store->RecordCount();
    WaitFor([&] { return Loaded(Store) == Rows; });
    const qint64 AllRowsMs = Clock.elapsed();
    Settle();
    const qint64 SelectStall = Stall.TakeStep();

    // Scrolling through the list, a page at a time.
    QScrollBar* Bar = Frame->View()->verticalScrollBar();
    Clock.restart();
    for (int V = 0; V <= Bar->maximum(); V += std::max(1, Bar->pageStep())) {
        Bar->setValue(V);
        Frame->View()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    const qint64 ScrollMs = Clock.elapsed();
    Settle();
    const qint64 ScrollStall = Stall.TakeStep();

    // A search, then clearing it; then a sort by subject both ways.
    auto Shown = [&] {
        int N = 0;
        for (PFileViewData Node : Frame->View()->Nodes()) N += Node->RecNo > 0 && !Node->Hidden ? 1 : 0;
        return N;
    };
    Clock.restart();
    Frame->SearchBox()->setText(QStringLiteral("ferry"));
    WaitFor([&] { return Shown() < Rows; }, 10000);
    const int Matches = Shown();
    Frame->SearchBox()->setText(QString());
    WaitFor([&] { return Shown() == Rows; }, 10000);
    Settle();
    const qint64 SearchStall = Stall.TakeStep();
    const int Subject = Frame->View()->ColByName(QStringLiteral("Subject"));
    Frame->View()->SortBy(Subject, Qt::AscendingOrder);
    Settle();
    Frame->View()->SortBy(Subject, Qt::DescendingOrder);
    Settle();
    const qint64 FilterMs = Clock.elapsed();
    const qint64 SortStall = Stall.TakeStep();

    // The largest contact and calendar folders: first rows, all rows, the
    // longest stall from the click until every row has its columns.
    struct TItemsStep {
        const char* Name;
        QTreeWidgetItem* Node;
        TOLMBrowseFrame* Frame;
        const char* Field;
        int Rows = 0;
        qint64 FirstMs = -1, AllMs = -1, ShowStall = 0, FillStall = 0;
        double ClickCpuMs = 0;
    };
    TItemsStep Items[] = {{"contacts", LargestFolder<TOLMContactFolder>(Root), Form->ContactFrame(), "FullName"},
                          {"calendar", LargestFolder<TOLMCalendarFolder>(Root), Form->CalendarFrame(), "Subject"}};
    for (TItemsStep& Step : Items) {
        if (!Step.Node) continue;
        TMailDataStore* S = Step.Frame->Store();
        Settle();
        Stall.TakeStep();
        Clock.restart();
        const double Cpu = ThreadCpuMs();
        Tree->setCurrentItem(Step.Node);
        Step.ClickCpuMs = ThreadCpuMs() - Cpu;
        WaitFor([&] {
            for (PFileViewData N : Step.Frame->View()->Nodes())
                if (N->RecNo > 0) return !S->DisplayText(N->RecNo, QLatin1String(Step.Field)).isEmpty();
            return false;
        }, 60000);
        Step.FirstMs = Clock.elapsed();
        Step.ShowStall = Stall.TakeStep();
        WaitFor([&] { return S->RecordCount() > 0 && Loaded(S) == S->RecordCount(); }, 120000);
        Step.AllMs = Clock.elapsed();
        Step.Rows = S->RecordCount();
        Settle();
        Step.FillStall = Stall.TakeStep();
    }

    // The whole archive to EML (or the type asked for) from the window: its
    // root checked, "Convert to" that type with the last options (no
    // wizard), into a folder of its own.
    const QString RunType = qEnvironmentVariable("WINDOW_BENCH_RUN", QStringLiteral("EML"));
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    CmdLineProject().ExecuteWizard = nullptr;
    Root->setCheckState(0, Qt::Checked);
    QAction* Convert = nullptr;
    for (QAction* A : Form->ConvertToolbar()->actions())
        if (A->text() == RunType) Convert = A;
    Settle();
    Stall.TakeStep();
    Clock.restart();
    if (Convert) Convert->trigger();
    const qint64 RunMs = Clock.elapsed();
    Settle();
    const qint64 RunStall = Stall.TakeStep();
    int Written = 0;
    for (QDirIterator It(Out.path(), {QStringLiteral("*.") + RunType.toLower()}, QDir::Files, QDirIterator::Subdirectories);
         It.hasNext(); It.next())
        ++Written;

    std::printf("archive:                      %s\n", qPrintable(Archive));
    std::printf("folders in the tree:          %d\n", Folders);
    std::printf("tree shown:                   %lld ms\n", (long long)TreeMs);
    std::printf("folder rows:                  %d\n", Rows);
    std::printf("first rows shown:             %lld ms\n", (long long)FirstRowsMs);
    std::printf("every row's columns:          %lld ms\n", (long long)AllRowsMs);
    std::printf("scroll through (%d pages):    %lld ms\n", Bar->maximum() / std::max(1, Bar->pageStep()) + 1,
                (long long)ScrollMs);
    std::printf("search, clear, sort twice:    %lld ms (%d matches)\n", (long long)FilterMs, Matches);
    std::printf("longest GUI stall:            %lld ms (open %lld, folder %lld, scroll %lld, search %lld, sort %lld)\n",
                (long long)Stall.Max(), (long long)OpenStall, (long long)SelectStall, (long long)ScrollStall,
                (long long)SearchStall, (long long)SortStall);
    for (const TItemsStep& Step : Items)
        if (Step.Node)
            std::printf("%-8s %6d rows:          first %lld ms, all %lld ms, longest GUI stall %lld ms until the "
                        "first rows (the click itself %.0f ms of GUI thread CPU), %lld ms while the rest fill\n",
                        Step.Name, Step.Rows, (long long)Step.FirstMs, (long long)Step.AllMs,
                        (long long)Step.ShowStall, Step.ClickCpuMs, (long long)Step.FillStall);

    std::printf("run to %-4s from the window:  %lld ms (%d files), longest stall %lld ms\n", qPrintable(RunType),
                (long long)RunMs, Written, (long long)RunStall);
    std::printf("memory after the tree:        %.1f MB (window alone %.1f MB)\n", AfterOpenKB / 1024.0, StartKB / 1024.0);
    std::printf("memory now:                   %.1f MB\n", StatusKB("VmRSS:") / 1024.0);
    std::printf("peak memory (VmHWM):          %.1f MB\n", StatusKB("VmHWM:") / 1024.0);
    std::fflush(stdout);

    Form.reset();
    Project.reset();
    return 0;
}
