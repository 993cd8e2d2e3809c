#include "Common/xLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <syslog.h>

namespace {

std::mutex gHandlerLock;

TxLogFile::TTargetErrorHandler& TargetErrorHandler()
{
    static TxLogFile::TTargetErrorHandler handler;
    return handler;
}

// A line that could not be written goes to the system log, the nearest thing
// on Linux to an error event under the program's name.
void ReportWriteError(const QString& Msg)
{
    syslog(LOG_USER | LOG_ERR, "%s", Msg.toUtf8().constData());
}

} // namespace

TxLogFile::TxLogFile() = default;

TxLogFile::TxLogFile(const QString& AFileName)
{
    SetFileName(AFileName);
}

TxLogFile::~TxLogFile() = default;

void TxLogFile::SetTargetErrorHandler(TTargetErrorHandler Handler)
{
    std::lock_guard guard(gHandlerLock);
    TargetErrorHandler() = std::move(Handler);
}

void TxLogFile::ReportTargetError(const QString& Msg)
{
    TTargetErrorHandler handler;
    {
        std::lock_guard guard(gHandlerLock);
        handler = TargetErrorHandler();
    }
    if (handler)
        handler(Msg);
    else
        qWarning("%s", qUtf8Printable(Msg));
}

void TxLogFile::SetFileName(const QString& FileName)
{
    QString error;
    {
        std::lock_guard guard(FLock);
        FFileName = FileName;
        for (auto& counter : FSummary) counter.store(0);

        const bool toStdErr = FileName.compare(QLatin1String("stderr"), Qt::CaseInsensitive) == 0;
        const bool toStdOut = FileName.compare(QLatin1String("stdout"), Qt::CaseInsensitive) == 0;
        FStdErr.reset();
        if (toStdErr || toStdOut) {
            FStdErr = std::make_unique<QFile>();
            FStdErr->open(toStdErr ? fileno(stderr) : fileno(stdout),
                          QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
            return;
        }
        if (FileName.isEmpty()) return;

        const QFileInfo info(FileName);
        if (!QDir().mkpath(info.absolutePath())) {
            error = QStringLiteral("Cannot create folder \"%1\"").arg(info.absolutePath());
        } else if (FMode == lmOverwrite) {
            // Remove the old log now and make sure the file can be made, so the
            // first line of the run starts a new file.
            QFile file(FileName);
            if (file.exists() && !file.remove())
                error = QStringLiteral("Cannot delete file \"%1\". %2").arg(FileName, file.errorString());
            else if (!file.open(QIODevice::WriteOnly))
                error = QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString());
            else {
                file.close();
                file.remove();
            }
        }
    }
    if (!error.isEmpty()) ReportTargetError(error);
}

QString TxLogFile::InfoWord(TLogInfo Info)
{
    switch (Info) {
    case liError: return QStringLiteral("error");
    case liMessage: return QStringLiteral("message");
    case liSuccess: return QStringLiteral("success");
    case liWarning: return QStringLiteral("warning");
    case liDebug: return QStringLiteral("debug");
    }
    return {};
}

QString TxLogFile::EscapeField(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString TxLogFile::UnescapeField(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != u'\\' || i + 1 == Text.size()) {
            out += c;
            continue;
        }
        const QChar n = Text.at(++i);
        switch (n.unicode()) {
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'n': out += u'\n'; break;
        case u'\\':
        case u'"': out += n; break;
        default: out += c; out += n; // not an escape: kept as it stands
        }
    }
    return out;
}

bool TxLogFile::SplitLine(const QString& Line, TLogLine& Fields)
{
    QString line = Line;
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
    const QStringList parts = line.split(u'\t');
    if (parts.size() != 4) return false;
    // A field is a double quote, escaped text without a bare quote, and a quote.
    auto unquote = [](const QString& s, QString& out) {
        if (s.size() < 2 || s.at(0) != u'"') return false;
        for (qsizetype i = 1; i < s.size(); ++i) {
            if (s.at(i) == u'\\') {
                ++i;
            } else if (s.at(i) == u'"') {
                if (i != s.size() - 1) return false;
                out = UnescapeField(s.mid(1, s.size() - 2));
                return true;
            }
        }
        return false;
    };
    QString fileName, msg;
    if (!unquote(parts[2], fileName) || !unquote(parts[3], msg)) return false;
    Fields.Kind = parts[0];
    Fields.Time = parts[1];
    Fields.FileName = fileName;
    Fields.Msg = msg;
    return true;
}

void TxLogFile::Add(TLogInfo Info, const QString& FileName, const QString& Msg)
{
    std::lock_guard guard(FLock);
    if (Info == liSuccess) {
        // Several successes for one output (as when combining) count once.
        if (FHasLastSuccess && FileName == FLastSuccessFile) return;
        FLastSuccessFile = FileName;
        FHasLastSuccess = true;
    }
    FSummary[Info].fetch_add(1);
    if (Info == liDebug) return;
    if (FVerbosity != lvDetail && Info != liError && Info != liWarning) return;

    const QDateTime now = QDateTime::currentDateTime();
    const QString line = InfoWord(Info) + u'\t' + now.date().toString(FFormat.ShortDateFormat) + u' '
        + now.time().toString(FFormat.LongTimeFormat) + QLatin1String("\t\"") + EscapeField(FileName)
        + QLatin1String("\"\t\"") + EscapeField(Msg) + u'"';
    WriteLine(line);
}

void TxLogFile::AddRaw(const QString& Str)
{
    std::lock_guard guard(FLock);
    WriteLine(Str);
}

void TxLogFile::IncSummary(TLogInfo Info)
{
    std::lock_guard guard(FLock);
    FSummary[Info].fetch_add(1);
}

int TxLogFile::GetSummary(TLogInfo Info) const
{
    return FSummary[Info].load();
}

// Called with the lock held. The file is opened and closed for every line so
// that it can be read while the run goes on.
void TxLogFile::WriteLine(const QString& Str)
{
    const QByteArray bytes = Str.toUtf8() + '\n';
    if (FStdErr) {
        FStdErr->write(bytes);
        return;
    }
    QFile file(FFileName);
    if (FFileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        ReportWriteError(FFileName.isEmpty()
                             ? QStringLiteral("Cannot write log line: no log file name")
                             : QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
        return;
    }
    if (file.write(bytes) != bytes.size())
        ReportWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, file.errorString()));
    file.close();
}
