// The cost a conversion of an archive can't avoid, measured on the same
// machine in the same run as the conversion itself: every item of the
// archive read and inflated, and FILES files holding BYTES bytes in all
// written. A conversion's time divided by this one is a figure that holds
// on a busy machine. Prints "items N inflated B wall W cpu C".
// Usage: convert_baseline ARCHIVE OUTPUT_FOLDER FILES BYTES
#include "Platform/Zip/ZipArchive.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <ctime>

namespace {

double CpuSeconds()
{
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: convert_baseline ARCHIVE OUTPUT_FOLDER FILES BYTES\n");
        return 2;
    }
    const QString Output = QString::fromLocal8Bit(argv[2]);
    const qint64 Files = QByteArray(argv[3]).toLongLong();
    const qint64 Bytes = QByteArray(argv[4]).toLongLong();
    QDir().mkpath(Output);
    QElapsedTimer Wall;
    Wall.start();
    const double Cpu0 = CpuSeconds();

    QFile Archive(QString::fromLocal8Bit(argv[1]));
    if (!Archive.open(QIODevice::ReadOnly)) return 1;
    const qint64 Size = Archive.size();
    const uchar* Data = Archive.map(0, Size);
    if (!Data) return 1;
    TZipArchive Zip(Data, Size, Archive.fileName());

    // Every item inflated; the last few kept to be written out, so the
    // written bytes come from memory just as a converter's do.
    QByteArray Item;
    QByteArray Pool;
    qint64 Inflated = 0;
    int Items = 0;
    for (int i = 0; i < Zip.Count(); ++i) {
        if (Zip.Entry(i).IsDirectory) continue;
        Item.clear();
        QBuffer B(&Item);
        B.open(QIODevice::WriteOnly);
        try {
            Zip.ExtractItem(i, &B);
        } catch (const Exception&) {
            continue;
        }
        Inflated += Item.size();
        ++Items;
        if (Pool.size() < (4 << 20)) Pool += Item;
    }
    if (Pool.isEmpty()) Pool = QByteArray(1 << 20, 'x');

    // The same number of files and bytes as the conversion wrote, each
    // under its own name, written with one call a megabyte (a file of a
    // message is one call; a store of all messages is not held whole).
    const qint64 Each = Files > 0 ? Bytes / Files : 0;
    constexpr qint64 kChunk = 1 << 20;
    qint64 At = 0;
    QByteArray Out;
    for (qint64 f = 0; f < Files; ++f) {
        const qint64 n = f + 1 == Files ? Bytes - Each * f : Each;
        QFile F(QStringLiteral("%1/%2.out").arg(Output).arg(f));
        if (!F.open(QIODevice::WriteOnly)) return 1;
        for (qint64 Left = n; Left > 0;) {
            const qint64 Piece = std::min(Left, kChunk);
            Out.resize(0);
            while (Out.size() < Piece) {
                const qint64 Take = std::min<qint64>(Piece - Out.size(), Pool.size() - At);
                Out.append(Pool.constData() + At, Take);
                At = (At + Take) % Pool.size();
            }
            if (F.write(Out) != Out.size()) return 1;
            Left -= Piece;
        }
    }
    std::printf("items %d inflated %lld wall %.3f cpu %.3f\n", Items, static_cast<long long>(Inflated),
                Wall.elapsed() / 1000.0, CpuSeconds() - Cpu0);
    return 0;
}
