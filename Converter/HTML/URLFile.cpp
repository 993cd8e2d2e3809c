/*
 * Walks the lines of a shortcut and returns the first "URL" entry found inside the right section.
 */
#include "Converter/HTML/URLFile.h"

#include "Common/xFileUtil.h"
#include "Converter/HTML/TextBytes.h"

QString ReadURLFile(const QString& FileName)
{
    bool InSection = false;
    for (const QString& Raw : SplitTextLines(DecodeTextBytes(ReadFileBytes(FileName, 0)))) {
        const QString Line = Raw.trimmed();
        if (Line.startsWith(u'[')) {
            InSection = Line.compare(QLatin1String("[InternetShortcut]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!InSection) continue;
        // Only the first "=" splits the line, so "URL=a?b=c" gives "a?b=c"; a line starting with
        // "=" has no name and is passed over.
        const qsizetype Eq = Line.indexOf(u'=');
        if (Eq > 0 && Line.left(Eq).trimmed().compare(QLatin1String("URL"), Qt::CaseInsensitive) == 0)
            return Line.mid(Eq + 1).trimmed();
    }
    return QString();
}
