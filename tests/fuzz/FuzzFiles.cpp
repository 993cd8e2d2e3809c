/*
 * Prepares input in the forms the readers take: a read-only stream, a file in a private temporary
 * folder, or a ZIP archive built in memory. The file helper depends on the folder helper, which
 * makes its folder on first use and registers the removal for exit. Draining works on the other
 * side, pulling a stream to its end so that its decoding runs.
 */
#include "FuzzCommon.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

#include <cstdlib>
#include <mutex>

namespace Fuzz {

std::unique_ptr<QBuffer> Stream(const QByteArray& Bytes)
{
    auto B = std::make_unique<QBuffer>();
    B->setData(Bytes);
    B->open(QIODevice::ReadOnly);
    return B;
}

void Drain(QIODevice* Stream)
{
    if (!Stream) return;
    if (!Stream->isOpen()) Stream->open(QIODevice::ReadOnly);
    Stream->seek(0);
    char Buf[16384];
    // Both the end of the data (0) and a read error (-1) end the loop.
    while (Stream->read(Buf, sizeof Buf) > 0) {
    }
    // Rewound so that a later reader of the same stream starts at its beginning.
    Stream->seek(0);
}

QString ScratchFolder()
{
    static QString Folder;
    static std::once_flag Once;
    std::call_once(Once, [] {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable buffer.
        QByteArray Tmpl = QDir::tempPath().toLocal8Bit() + "/wendlore-fuzz-XXXXXX";
        if (char* P = mkdtemp(Tmpl.data())) Folder = QString::fromLocal8Bit(P);
        // The folder goes when the process ends normally; a crash leaves it for the finding.
        std::atexit([] { QDir(Folder).removeRecursively(); });
    });
    return Folder;
}

QString ScratchFile(const QByteArray& Data, const QString& Ext)
{
    const QString Name = ScratchFolder() + QStringLiteral("/input") + Ext;
    QFile F(Name);
    // Truncating keeps the tail of a longer earlier input out of this one. A short write aborts,
    // so no target runs on a partial file.
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Data) != Data.size()) std::abort();
    return Name;
}

QByteArray StoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& Items)
{
    // Low byte first, as ZIP requires: 0x04034b50 goes out as 50 4B 03 04.
    const auto U16 = [](QByteArray& B, quint16 V) { B.append(char(V & 0xFF)).append(char(V >> 8)); };
    const auto U32 = [&](QByteArray& B, quint32 V) { U16(B, quint16(V & 0xFFFF)); U16(B, quint16(V >> 16)); };
    QByteArray Out, Dir;
    for (const auto& [Name, Content] : Items) {
        const quint32 Crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(Content.constData()), uInt(Content.size())));
        // Taken before the local header is appended, because the directory entry must point at
        // that header. With a first item named "a" holding 3 bytes, the second starts at 30 + 1 +
        // 3 = 34.
        const quint32 Offset = quint32(Out.size());
        U32(Out, 0x04034b50);
        U16(Out, 20); U16(Out, 0); U16(Out, 0); U16(Out, 0); U16(Out, 0);
        U32(Out, Crc); U32(Out, quint32(Content.size())); U32(Out, quint32(Content.size()));
        U16(Out, quint16(Name.size())); U16(Out, 0);
        Out += Name;
        Out += Content;
        U32(Dir, 0x02014b50);
        U16(Dir, 20); U16(Dir, 20); U16(Dir, 0); U16(Dir, 0); U16(Dir, 0); U16(Dir, 0);
        U32(Dir, Crc); U32(Dir, quint32(Content.size())); U32(Dir, quint32(Content.size()));
        U16(Dir, quint16(Name.size())); U16(Dir, 0); U16(Dir, 0); U16(Dir, 0); U16(Dir, 0);
        // 0x10 is the MS-DOS directory attribute.
        U32(Dir, Name.endsWith('/') ? 0x10 : 0); U32(Dir, Offset);
        Dir += Name;
    }
    const quint32 DirOffset = quint32(Out.size());
    Out += Dir;
    U32(Out, 0x06054b50);
    U16(Out, 0); U16(Out, 0); U16(Out, quint16(Items.size())); U16(Out, quint16(Items.size()));
    U32(Out, quint32(Dir.size())); U32(Out, DirOffset); U16(Out, 0);
    return Out;
}

} // namespace Fuzz
