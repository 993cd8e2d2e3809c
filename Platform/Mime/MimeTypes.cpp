/*
 * Finds a default file extension for a MIME type. DefaultExtension normalises the type and asks
 * MimeTypeToExt; only an empty answer leads to the hash that BuildTable fills once. The built-in
 * pairs go into that hash before the system's entries, so the earlier source wins.
 */
#include "Platform/Mime/MimeTypes.h"

#include "Common/xImageMime.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Types the program's fixed table (MimeTypeToExt) lacks that mail often
// carries; the fixed table is asked first, so nothing here repeats it.
QHash<QString, QString> BuildTable()
{
    QHash<QString, QString> t;
    static const char* const extra[][2] = {
        {"text/calendar", ".ics"}, {"text/vcard", ".vcf"}, {"text/csv", ".csv"}, {"text/rtf", ".rtf"},
        {"text/enriched", ".txt"}, {"message/rfc822", ".eml"}, {"message/disposition-notification", ".txt"},
        {"message/delivery-status", ".txt"}, {"application/zip", ".zip"}, {"application/rtf", ".rtf"},
        {"application/xml", ".xml"}, {"application/vnd.ms-excel", ".xls"},
        {"application/vnd.ms-powerpoint", ".ppt"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
        {"application/ms-tnef", ".dat"}, {"application/vnd.ms-tnef", ".dat"},
        {"application/vnd.ms-outlook", ".msg"}, {"application/outlook", ".msg"},
        {"application/x-pkcs7-signature", ".p7s"}, {"application/x-pkcs7-mime", ".p7m"},
        {"application/octet-stream", ".bin"}, {"application/json", ".json"}, {"application/gzip", ".gz"},
        {"application/x-rar-compressed", ".rar"}, {"application/ics", ".ics"}, {"image/jpg", ".jpg"},
        {"image/pjpeg", ".jpg"}, {"image/png", ".png"}, {"image/tiff", ".tif"}, {"image/svg+xml", ".svg"},
        {"image/webp", ".webp"}, {"image/x-emf", ".emf"}, {"image/x-wmf", ".wmf"}, {"audio/mpeg", ".mp3"},
        {"audio/wav", ".wav"}, {"video/mp4", ".mp4"},
    };
    for (const auto& e : extra) t.insert(QString::fromLatin1(e[0]), QString::fromLatin1(e[1]));
    // The system's table adds what both lack.
    QFile f(QStringLiteral("/etc/mime.types"));
    // Where the system has no such file, the table simply stays with the built-in pairs.
    if (f.open(QIODevice::ReadOnly)) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            const QStringList parts = line.split(blanks, Qt::SkipEmptyParts);
            // A type listed without an extension has nothing to offer here.
            if (parts.size() < 2) continue;
            const QString type = parts.at(0).toLower();
            // Only the first extension is used, and only for a type still absent: "audio/ogg oga
            // ogg spx" gives ".oga", while a line for video/mp4 changes nothing.
            if (!t.contains(type)) t.insert(type, u'.' + parts.at(1));
        }
    }
    return t;
}

} // namespace

namespace MimeTypes {

QString DefaultExtension(const QString& contentType)
{
    const QString type = contentType.trimmed().toLower();
    const QString ext = MimeTypeToExt(type);
    if (!ext.isEmpty()) return ext;
    // Built on first need and then kept, so the system's file is read at most once per process and
    // later edits to it go unseen.
    static const QHash<QString, QString> table = BuildTable();
    // An unknown type yields the hash's default value, an empty string.
    return table.value(type);
}

} // namespace MimeTypes
