// Benchmark of the workbook engine alone: every page of a laid-out PDF
// handed to it, its text read and the workbook written, timed. SOURCE is
// a PDF file, or a number of pages for a document of that many pages of
// text lines made here (about a laid-out message's page each).
//   page_text_bench SOURCE [REPEAT]
// Built with the tests, run by hand (not a test).

#include "Converter/HTML/gtExXLSEngEx.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

QByteArray MakeDocument(int Pages)
{
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    QPdfWriter W(&B);
    W.setResolution(96);
    W.setPageSize(QPageSize(QPageSize::A4));
    QPainter P(&W);
    QFont F(QStringLiteral("Liberation Sans"));
    F.setPixelSize(13);
    P.setFont(F);
    for (int Page = 0; Page < Pages; ++Page) {
        if (Page) W.newPage();
        for (int Line = 0; Line < 40; ++Line)
            P.drawText(40, 40 + Line * 24, QStringLiteral("Paragraph %1 of the long report, with some words to lay out.").arg(Page * 40 + Line));
    }
    P.end();
    return Bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication App(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_text_bench PDF|PAGES [REPEAT]\n");
        return 2;
    }
    const int Repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QByteArray Pdf;
    bool Count = false;
    const int Pages = QByteArray(argv[1]).toInt(&Count);
    if (Count) {
        Pdf = MakeDocument(Pages);
    } else {
        QFile F(QString::fromLocal8Bit(argv[1]));
        if (!F.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        Pdf = F.readAll();
    }
    const auto Document = std::make_shared<const TPagedDocument>(Pdf);
    double BestWall = -1, BestCpu = -1;
    for (int k = 0; k < Repeat; ++k) {
        QTemporaryDir Out;
        TgtExcelEngineEx E;
        E.FileName = Out.filePath(QStringLiteral("book"));
        E.FileExtension = QStringLiteral("xlsx");
        QElapsedTimer Wall;
        Wall.start();
        const std::clock_t Cpu = std::clock();
        E.BeginDoc();
        for (int i = 0; i < Document->PageCount(); ++i) E.EndPage(TPagePicture(Document, i));
        E.EndDoc();
        const double W = Wall.nsecsElapsed() / 1e9, C = double(std::clock() - Cpu) / CLOCKS_PER_SEC;
        if (BestWall < 0 || W < BestWall) BestWall = W, BestCpu = C;
    }
    std::printf("pages %d bytes %lld wall %.2f cpu %.2f\n", Document->PageCount(), static_cast<long long>(Pdf.size()), BestWall,
                BestCpu);
    return 0;
}
