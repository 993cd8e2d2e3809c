/*
 * Takes file names apart by scanning the text, with both '/' and '\' as delimiters on every
 * platform. The extension helpers share ExtPos and so agree on where an extension starts;
 * IsFolderLike is the one place that asks the disk.
 */
#include "Converter/Core/cmPathUtil.h"

#include "Common/xFileUtil.h"

#include <QFileInfo>

namespace {

// Position of the '.' that starts the extension, -1 when none.
qsizetype ExtPos(const QString& FileName)
{
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        const QChar c = FileName[i];
        if (c == QLatin1Char('.')) return i;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) break;
    }
    return -1;
}

} // namespace

QString ChangeFileExt(const QString& FileName, const QString& Ext)
{
    // With Ext ".pdf", "a.b/report" becomes "a.b/report.pdf", because the dot of the folder does
    // not count.
    const qsizetype P = ExtPos(FileName);
    return (P < 0 ? FileName : FileName.left(P)) + Ext;
}

QString ExtractFileExt(const QString& FileName)
{
    const qsizetype P = ExtPos(FileName);
    return P < 0 ? QString() : FileName.mid(P);
}

QString ExtractFileNameNoExt(const QString& FileName)
{
    qsizetype Start = 0;
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        if (FileName[i] == QLatin1Char('/') || FileName[i] == QLatin1Char('\\')) {
            Start = i + 1;
            break;
        }
    }
    // For "dir/report.tar.gz" Start is 4 and the last dot is at 14, so the 10 characters
    // "report.tar" are returned.
    const qsizetype P = ExtPos(FileName);
    return FileName.mid(Start, (P < 0 ? FileName.size() : P) - Start);
}

bool EndsWithDelimiter(const QString& Path)
{
    return Path.endsWith(QLatin1Char('/')) || Path.endsWith(QLatin1Char('\\'));
}

bool IsFolderLike(const QString& Path)
{
    return EndsWithDelimiter(Path) || (!Path.isEmpty() && QFileInfo(Path).isDir());
}

QString DestinationFolder(const QString& Destination)
{
    return IsFolderLike(Destination) ? Destination : ExtractPathEx(Destination);
}
