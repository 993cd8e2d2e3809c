/*
 * Registers a program with the user's desktop as a handler of OLM archives: it writes a launcher
 * entry and a MIME type definition below the user's data folder, then has the MIME cache rebuilt.
 * Both files take the type name from one function, because the launcher is tied to *.olm files
 * only while the two names agree.
 */
#include "Converter/Core/DesktopEntry.h"

#include "Common/xFileUtil.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool WriteText(const QString& FileName, const QByteArray& Text)
{
    // The parent folders may not exist yet in a new profile, so they are made first; an empty
    // result from the write means success.
    if (!QDir().mkpath(QFileInfo(FileName).absolutePath())) return false;
    return WriteWholeFile(FileName, Text).isEmpty();
}

} // namespace

QString DesktopEntryName()
{
    return QStringLiteral("wendlore.desktop");
}

QString ArchiveMimeType()
{
    return QStringLiteral("application/x-olm-archive");
}

QString DesktopExecArgument(const QString& Program)
{
    // Inside double quotes a backslash, a double quote, a backquote and a
    // dollar sign take a backslash; a percent sign is doubled, since
    // field codes begin with it. The entry's own string escaping then
    // doubles every backslash.
    QString Quoted;
    for (const QChar C : Program) {
        if (C == QLatin1Char('"') || C == QLatin1Char('`') || C == QLatin1Char('$') || C == QLatin1Char('\\'))
            Quoted += QLatin1Char('\\');
        if (C == QLatin1Char('%')) Quoted += QLatin1Char('%');
        Quoted += C;
    }
    // Runs after the loop so that it also doubles the backslashes added there: a$b becomes a\$b in
    // the loop and a\\$b here, and a single backslash ends as four.
    Quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + Quoted + QLatin1Char('"');
}

bool WriteDesktopEntry(const QString& Program)
{
    const QString Data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With an empty base the paths below would start at the file system's root.
    if (Data.isEmpty()) return false;
    // Line breaks would start new keys of the entry.
    QString Path = Program;
    Path.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // One arg call fills all three markers at once, so a "%2" inside the program's path isn't
    // taken for a marker. TryExec is a plain string, not a command line: its path gets only the
    // doubled backslashes, without quotes or doubled percent signs.
    const QByteArray Entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Version=1.5\n"
                                            "Name=Vantreck Wendlore\n"
                                            "GenericName=OLM archive converter\n"
                                            "Comment=Open OLM archives and convert their mail, contacts and calendar\n"
                                            "Exec=%1 -olm %f\n"
                                            "TryExec=%2\n"
                                            "Terminal=false\n"
                                            "Categories=Office;Email;\n"
                                            "MimeType=%3;\n")
                                 .arg(DesktopExecArgument(Path), QString(Path).replace(QLatin1Char('\\'), QStringLiteral("\\\\")),
                                      ArchiveMimeType())
                                 .toUtf8();
    const QByteArray Mime = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                           "  <mime-type type=\"%1\">\n"
                                           "    <comment>OLM archive</comment>\n"
                                           "    <sub-class-of type=\"application/zip\"/>\n"
                                           "    <glob pattern=\"*.olm\"/>\n"
                                           "  </mime-type>\n"
                                           "</mime-info>\n")
                                .arg(ArchiveMimeType())
                                .toUtf8();
    const QString MimeFolder = Data + QStringLiteral("/mime");
    // The definition is written only if the launcher was; a launcher already written stays when
    // the definition fails.
    const bool Ok = WriteText(Data + QStringLiteral("/applications/") + DesktopEntryName(), Entry) &&
                    WriteText(MimeFolder + QStringLiteral("/packages/wendlore-olm.xml"), Mime);
    // The type takes effect once the user's MIME cache is rebuilt.
    const QString Update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Waits for the tool to end. Its absence or failure doesn't change the result, which tells
    // only whether both files were written.
    if (Ok && !Update.isEmpty()) QProcess::execute(Update, {MimeFolder});
    return Ok;
}
