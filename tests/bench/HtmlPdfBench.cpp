// Renders message-sized HTML documents to PDF through the mail road (route
// task, lines and an inline image through the callbacks) and prints the
// documents per second and the peak memory of this process and of the
// engine's helper processes. Usage: html_pdf_bench [count] [output folder]
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/MailHCLTask.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// A field of /proc/<pid>/status in kB.
long StatusKB(const QString& Pid, const QByteArray& Field)
{
    QFile F(QStringLiteral("/proc/%1/status").arg(Pid));
    // A process can end between the listing of /proc and this read. It then counts as 0.
    if (!F.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith(Field + ':')) return Line.mid(Field.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Peak resident memory of the helper processes this process started
// (the engine's zygote and the renderers below it).
long HelpersPeakKB()
{
    // Takes a snapshot of process id to parent id first, so the walk upwards below needs no more
    // reads.
    QHash<QString, QString> Parent;
    for (const QString& Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Skips the entries of /proc that are not process numbers.
        if (Pid.toLongLong() <= 0) continue;
        Parent.insert(Pid, QString::number(StatusKB(Pid, "PPid")));
    }
    const QString Self = QString::number(QCoreApplication::applicationPid());
    long Total = 0;
    for (auto It = Parent.constBegin(); It != Parent.constEnd(); ++It) {
        QString Up = It.value();
        // Climbs from parent to parent until it meets this process or an unknown id, at most 8
        // steps, so a renderer started by a helper of this process is found as well.
        for (int Depth = 0; Depth < 8 && Up != Self && Parent.contains(Up); ++Depth) Up = Parent.value(Up);
        // Adds up the peak of each helper still running. The peaks need not fall at the same
        // moment, and shared pages count once per process, so the sum is an upper figure rather
        // than the memory in use at one time.
        if (Up == Self && It.key() != Self) Total += StatusKB(It.key(), "VmHWM");
    }
    return Total;
}

// Builds the inline image in memory, in the size that the img tag in Message gives.
QByteArray Picture()
{
    QImage Image(320, 120, QImage::Format_RGB32);
    Image.fill(QColor(30, 90, 160));
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    Image.save(&B, "JPEG");
    return Bytes;
}

// The number goes into the title, subject, link and paragraphs, so no two documents are the same.
// The minute is N modulo 60 in two digits: 61 gives 10:01.
QStringList Message(int N)
{
    QStringList L{QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
                  QStringLiteral("<title>Status report %1</title><style>body{font-family:Arial,sans-serif;font-size:10pt}"
                                 "td.h{font-weight:bold;width:90px}</style></head><body>").arg(N),
                  QStringLiteral("<table><tr><td class=h>From:</td><td>Ann Example &lt;ann@example.com&gt;</td></tr>"),
                  QStringLiteral("<tr><td class=h>To:</td><td>Team &lt;team@example.com&gt;</td></tr>"),
                  QStringLiteral("<tr><td class=h>Date:</td><td>Mon, 3 Jun 2024 10:%1</td></tr>").arg(N % 60, 2, 10, QLatin1Char('0')),
                  QStringLiteral("<tr><td class=h>Subject:</td><td>Status report %1</td></tr></table><hr>").arg(N)};
    for (int p = 0; p < 4; ++p)
        L << QStringLiteral("<p>Paragraph %1 of message %2. The figures of the quarter are in the attached sheet; "
                            "the summary follows below with the open questions and the next steps for each team. "
                            "Grüße, Ann – see <a href=\"https://example.com/report/%2\">the report</a>.</p>")
                 .arg(p + 1)
                 .arg(N);
    // The image callback in main answers exactly this address.
    L << QStringLiteral("<p><img src=\"attach://0\" width=320 height=120></p></body></html>");
    return L;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before the application object is created, and has to stay in front of it.
    PrepareHtmlLayoutApplication();
    QGuiApplication App(argc, argv);
    const int Count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    // Without a folder argument the PDFs go here and are deleted when the program ends.
    QTemporaryDir Temp;
    const QString Folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : Temp.path();
    QDir().mkpath(Folder);

    THTMLConvertProperties Options;
    Options.SetConvertType(htPDF);
    Options.Paper()->SetOptions(TPaperOptions{ppoFitToPage, ppoAutosize});
    TMailHCLTask Task(&Options);
    QStringList Lines;
    QBuffer Image;
    // QBuffer takes new data only while it is closed, so this comes before open.
    Image.setData(Picture());
    Image.open(QIODevice::ReadOnly);
    // Lines is captured by reference: assigning a new message to it before Convert is what changes
    // the document.
    Task.SetOnGetStrings([&Lines](const QString&, QStringList& L) { L = Lines; });
    // Lends a pointer to the local buffer, which has to outlive the conversions. Any other address
    // leaves Stream untouched.
    Task.SetOnGetImage([&Image](TObject*, const QString& Src, QIODevice*& Stream) {
        if (Src == QLatin1String("attach://0")) Stream = &Image;
    });

    QTextStream Out(stdout);
    const QString Self = QString::number(QCoreApplication::applicationPid());
    // The first document starts the engine; it is timed apart.
    QElapsedTimer Start;
    Start.start();
    Lines = Message(0);
    // The source name is empty because the text comes from the callback.
    Task.Convert(QString(), Folder + QStringLiteral("/warmup.pdf"), nullptr);
    Out << "engine start and first document: " << Start.elapsed() << " ms" << Qt::endl;

    QElapsedTimer Timer;
    // Started after the first document, so the rate leaves out the engine's start.
    Timer.start();
    for (int i = 1; i <= Count; ++i) {
        Lines = Message(i);
        // Four digits keep the files in order by name, as in message0007.pdf.
        const QString Dest = Folder + QStringLiteral("/message%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        Task.SetDestination(Dest);
        Task.Convert(QString(), Dest, nullptr);
        // These reports run inside the timed loop, so reading /proc is part of the measured time;
        // doing it every 50 documents keeps that share small.
        if (i % 50 == 0 || i == Count)
            Out << "after " << i << " documents: VmHWM " << StatusKB(Self, "VmHWM") << " kB, helpers' VmHWM "
                << HelpersPeakKB() << " kB" << Qt::endl;
    }
    const double Seconds = Timer.elapsed() / 1000.0;
    Out << Count << " documents in " << QString::number(Seconds, 'f', 2) << " s: "
        << QString::number(Count / Seconds, 'f', 1) << " documents per second" << Qt::endl;
    // VmHWM is a high-water mark kept by the kernel, so reading it at the end still gives this
    // process's peak.
    Out << "peak memory: this process " << StatusKB(Self, "VmHWM") << " kB, helper processes " << HelpersPeakKB()
        << " kB" << Qt::endl;
    return 0;
}
