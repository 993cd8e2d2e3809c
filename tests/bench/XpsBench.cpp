// Benchmark of the XPS writer alone: every PDF below a folder made XPS, on
// the calling thread, timed. With OUT, the XPS files are kept there (named
// as the PDF files), for a look by hand.
//   xps_bench FOLDER [REPEAT [OUT]]
// Built with the tests, run by hand (not a test).

#include "Platform/Pdf/XpsWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: xps_bench FOLDER [REPEAT]\n");
        return 2;
    }
    const int Repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QList<QByteArray> Documents;
    QStringList Names;
    for (QDirIterator It(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.pdf")}, QDir::Files,
                         QDirIterator::Subdirectories);
         It.hasNext();) {
        QFile F(It.next());
        if (!F.open(QIODevice::ReadOnly)) continue;
        Documents << F.readAll();
        Names << It.fileInfo().completeBaseName() + QStringLiteral(".xps");
    }
    QTemporaryDir Temporary;
    const QDir Out(argc > 3 ? QString::fromLocal8Bit(argv[3]) : Temporary.path());
    Out.mkpath(QStringLiteral("."));
    qint64 Bytes = 0;
    int Failed = 0, Warned = 0;
    timespec Start{}, End{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Start);
    QElapsedTimer Clock;
    Clock.start();
    for (int r = 0; r < Repeat; ++r)
        for (int i = 0; i < Documents.size(); ++i) {
            const QString Target = Out.filePath(Names[i]);
            QStringList Warnings;
            if (!WriteXpsFromPdf(Documents[i], Target, Warnings)) ++Failed;
            Warned += int(Warnings.size());
            if (r == 0)
                for (const QString& W : Warnings) std::printf("%s: %s\n", qPrintable(Names[i]), qPrintable(W));
            if (r == 0) Bytes += QFile(Target).size();
        }
    const double Wall = Clock.elapsed();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &End);
    const double Cpu = (End.tv_sec - Start.tv_sec) * 1000.0 + (End.tv_nsec - Start.tv_nsec) / 1e6;
    const int N = int(Documents.size()) * Repeat;
    std::printf("%d documents: %.1f ms wall, %.1f ms CPU each; %lld bytes written; %d failed, %d pages made pictures\n", N,
                Wall / std::max(1, N), Cpu / std::max(1, N), (long long)Bytes, Failed, Warned);
    return Failed ? 1 : 0;
}
