#include "Platform/Mime/MimeTypes.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

QHash<QString, QString> BuildTable()
{
    QHash<QString, QString> t;
    static const char* const builtIn[][2] = {
        {"text/plain", ".txt"}, {"text/html", ".html"}, {"text/calendar", ".ics"},
        {"text/x-vcard", ".vcf"}, {"text/vcard", ".vcf"}, {"text/csv", ".csv"},
        {"text/xml", ".xml"}, {"text/rtf", ".rtf"}, {"text/css", ".css"},
        {"text/richtext", ".rtx"}, {"text/enriched", ".txt"},
        {"message/rfc822", ".eml"}, {"message/disposition-notification", ".txt"},
        {"message/delivery-status", ".txt"},
        {"application/pdf", ".pdf"}, {"application/zip", ".zip"}, {"application/x-zip-compressed", ".zip"},
        {"application/msword", ".doc"}, {"application/rtf", ".rtf"}, {"application/xml", ".xml"},
        {"application/vnd.ms-excel", ".xls"}, {"application/vnd.ms-powerpoint", ".ppt"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
        {"application/ms-tnef", ".dat"}, {"application/vnd.ms-tnef", ".dat"},
        {"application/vnd.ms-outlook", ".msg"}, {"application/outlook", ".msg"},
        {"application/pkcs7-signature", ".p7s"}, {"application/x-pkcs7-signature", ".p7s"},
        {"application/pkcs7-mime", ".p7m"}, {"application/x-pkcs7-mime", ".p7m"},
        {"application/octet-stream", ".bin"}, {"application/json", ".json"},
        {"application/gzip", ".gz"}, {"application/x-7z-compressed", ".7z"}, {"application/x-rar-compressed", ".rar"},
        {"application/ics", ".ics"},
        {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"}, {"image/pjpeg", ".jpg"}, {"image/png", ".png"},
        {"image/gif", ".gif"}, {"image/bmp", ".bmp"}, {"image/tiff", ".tif"}, {"image/svg+xml", ".svg"},
        {"image/x-icon", ".ico"}, {"image/webp", ".webp"}, {"image/x-emf", ".emf"}, {"image/x-wmf", ".wmf"},
        {"audio/mpeg", ".mp3"}, {"audio/wav", ".wav"}, {"audio/x-wav", ".wav"},
        {"video/mp4", ".mp4"}, {"video/mpeg", ".mpg"},
    };
    for (const auto& e : builtIn) t.insert(QString::fromLatin1(e[0]), QString::fromLatin1(e[1]));
    // The system's table adds what the built-in one lacks.
    QFile f(QStringLiteral("/etc/mime.types"));
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (parts.size() < 2) continue;
            const QString type = parts.at(0).toLower();
            if (!t.contains(type)) t.insert(type, u'.' + parts.at(1));
        }
    }
    return t;
}

} // namespace

namespace MimeTypes {

QString DefaultExtension(const QString& contentType)
{
    static const QHash<QString, QString> table = BuildTable();
    return table.value(contentType.trimmed().toLower());
}

} // namespace MimeTypes
