// Runs a fuzz target once on every file of the folders (or the files) named
// on the command line, in name order, without libFuzzer: the normal build
// replays the seed folders this way as tests. A crash, a sanitizer report or
// an exception the target lets out fails the run; the file being run is
// printed first so that a failure names it.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int Count = 0;
    for (int a = 1; a < argc; ++a) {
        const QString Arg = QString::fromLocal8Bit(argv[a]);
        QStringList Files;
        if (QFileInfo(Arg).isDir()) {
            for (const QFileInfo& F : QDir(Arg).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                Files << F.filePath();
        } else if (QFileInfo(Arg).isFile()) {
            Files << Arg;
        }
        for (const QString& Name : Files) {
            QFile F(Name);
            if (!F.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(Name));
                return 1;
            }
            const QByteArray Bytes = F.readAll();
            std::fprintf(stderr, "replaying %s\n", qPrintable(Name));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.constData()), size_t(Bytes.size()));
            ++Count;
        }
    }
    std::printf("replayed %d inputs\n", Count);
    // A seed folder that lost its files must not pass unnoticed.
    return Count > 0 ? 0 : 1;
}
