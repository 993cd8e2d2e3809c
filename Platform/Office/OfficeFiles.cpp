/*
 * Judges whether a finished document is whole and puts files in place. The checks return a text
 * that completes a sentence about the file, and an empty text means no fault was found.
 * OfficeDocumentFault maps the file and hands the bytes to the check for its format, which stops
 * at the first fault. The two functions that write report failure by exceptions instead, with the
 * system's reason in the message.
 */
#include "Platform/Office/OfficeFiles.h"

#include "Common/xFileUtil.h"
#include "Platform/Office/OfficeSession.h"
#include "Platform/Zip/ZipArchive.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>

namespace {

QString DocxFault(const uchar* Data, qint64 Size)
{
    try {
        const TZipArchive Zip(Data, Size);
        bool Types = false;
        for (int i = 0; i < Zip.Count(); ++i) {
            const QString Name = Zip.EntryName(i);
            // Every item is inflated: its size and checksum are checked.
            const QByteArray Bytes = Zip.ExtractBytes(i);
            if (Name == QLatin1String("[Content_Types].xml")) Types = true;
            if (!Name.endsWith(QLatin1String(".xml")) && !Name.endsWith(QLatin1String(".rels"))) continue;
            // The reader counts as at its end once it meets an error, so the loop also stops on
            // malformed XML and hasError then tells the two cases apart.
            QXmlStreamReader Xml(Bytes);
            while (!Xml.atEnd()) Xml.readNext();
            if (Xml.hasError())
                return QStringLiteral("its part %1 does not read as XML (%2)").arg(Name, Xml.errorString());
        }
        if (!Types) return QStringLiteral("it has no list of its parts");
    } catch (const Exception& E) {
        // What the archive code throws for a bad directory or item becomes the returned reason, so
        // a damaged file is an answer here and not an exception.
        return E.Message();
    }
    return {};
}

// One pass counts open braces. In "{\rtf1 a\}b}" the depth goes to 1, the escaped brace is
// skipped, and the last brace brings it to 0 and ends the loop.
QString RtfFault(const uchar* Data, qint64 Size)
{
    if (Size < 6 || qstrncmp(reinterpret_cast<const char*>(Data), "{\\rtf", 5) != 0)
        return QStringLiteral("it does not begin as RTF");
    qint64 Depth = 0;
    qint64 i = 0;
    for (; i < Size; ++i) {
        const uchar C = Data[i];
        if (C == '\\') {
            // "\{", "\}" and "\\" are characters; "\binN " is followed by N
            // bytes of data, braces among them.
            if (i + 4 < Size && qstrncmp(reinterpret_cast<const char*>(Data + i + 1), "bin", 3) == 0
                && (Data[i + 4] >= '0' && Data[i + 4] <= '9')) {
                // N stops growing once it reaches Size, so a long run of digits can't overflow it
                // and the jump still lands past the end. For "\bin3 abc}" at 0, j ends at 6 and i
                // becomes 8, so the loop's step goes on at the brace, 9.
                qint64 N = 0, j = i + 4;
                while (j < Size && Data[j] >= '0' && Data[j] <= '9' && N < Size) N = N * 10 + (Data[j++] - '0');
                if (j < Size && Data[j] == ' ') ++j;
                i = j + N - 1;
            } else {
                ++i;
            }
        } else if (C == '{') {
            ++Depth;
        } else if (C == '}') {
            if (--Depth == 0) break;
        }
    }
    // The break leaves i on the closing brace, below Size; a loop that ran out, or a data jump
    // past the end, leaves it at Size or more.
    if (i >= Size) return QStringLiteral("it ends inside a group");
    for (++i; i < Size; ++i)
        if (Data[i] != ' ' && Data[i] != '\r' && Data[i] != '\n' && Data[i] != '\t' && Data[i] != '\0')
            return QStringLiteral("text follows its last group");
    return {};
}

QString DocFault(const uchar* Data, qint64 Size)
{
    static const uchar Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The 512 bytes asked for here cover every header read below: the last of the 109 entries ends
    // at 0x4C + 436 = 512.
    if (Size < 512 || memcmp(Data, Signature, 8) != 0) return QStringLiteral("it is no compound file");
    const int Shift = qFromLittleEndian<quint16>(Data + 0x1E);
    if (Shift != 9 && Shift != 12) return QStringLiteral("its header is damaged");
    const qint64 Sector = qint64(1) << Shift;
    if (Size % Sector != 0) return QStringLiteral("it ends inside a sector");
    // Sectors are numbered from the one after the header.
    const qint64 Sectors = Size / Sector - 1;
    // The highest values are marks, not sector numbers, and pass. With 512-byte sectors a file of
    // 5120 bytes has 9 after the header, so 0 to 8 are within and 9 is not.
    const auto Within = [Sectors](quint32 N) { return N >= 0xFFFFFFFA || qint64(N) < Sectors; };
    if (!Within(qFromLittleEndian<quint32>(Data + 0x30)) || !Within(qFromLittleEndian<quint32>(Data + 0x3C))
        || !Within(qFromLittleEndian<quint32>(Data + 0x44)))
        return QStringLiteral("it ends before sectors its header names");
    for (int k = 0; k < 109; ++k)
        if (!Within(qFromLittleEndian<quint32>(Data + 0x4C + 4 * k)))
            return QStringLiteral("it ends before sectors its header names");
    return {};
}

} // namespace

QString OfficeDocumentFault(const QString& FileName, TOfficeFormat Format)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return F.errorString();
    const qint64 Size = F.size();
    // Asked before mapping, since an empty file can't be mapped.
    if (Size <= 0) return QStringLiteral("it is empty");
    const uchar* Data = F.map(0, Size);
    if (!Data) return F.errorString();
    switch (Format) {
    case TOfficeFormat::DOCX: return DocxFault(Data, Size);
    case TOfficeFormat::RTF: return RtfFault(Data, Size);
    case TOfficeFormat::DOC: return DocFault(Data, Size);
    }
    return {};
}

void PlaceOfficeOutput(const QString& Made, const QString& Dest)
{
    // Asked as every output is whether the target may be written (not a
    // file the run reads, a folder that takes a file): the file opened
    // without a name goes unused.
    {
        TOutputFile Probe(Dest);
        if (!Probe.Open(false, true))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Dest, Probe.errorString()));
    }
    // A rename where the temporary folder lies on the target's file system:
    // a disk that is nearly full needs no room for a second copy.
    if (const QString Error = MoveFileTo(Made, Dest); !Error.isEmpty())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Dest, Error));
}

void WriteOfficeFile(const QString& FileName, const QByteArray& Bytes)
{
    TOutputFile F(FileName);
    // The order matters: Commit is reached only when the whole array was written, so a short write
    // fails before the file is committed.
    if (!F.Open(false, true) || F.write(Bytes) != Bytes.size() || !F.Commit())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, F.errorString()));
}
