#include "Common/xLogFile.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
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
    const QString error = SetTarget(FileName);
    if (!error.isEmpty()) ReportTargetError(error);
}

QString TxLogFile::SetTarget(const QString& FileName)
{
    std::lock_guard guard(FLock);
    FFileName = FileName;
    FFile.reset();
    for (auto& counter : FSummary) counter.store(0);

    const bool toStdErr = FileName.compare(QLatin1String("stderr"), Qt::CaseInsensitive) == 0;
    const bool toStdOut = FileName.compare(QLatin1String("stdout"), Qt::CaseInsensitive) == 0;
    FStdErr.reset();
    if (toStdErr || toStdOut) {
        FStdErr = std::make_unique<QFile>();
        FStdErr->open(toStdErr ? fileno(stderr) : fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered,
                      QFileDevice::DontCloseHandle);
        return {};
    }
    if (FileName.isEmpty()) return {};

    try {
        MakeFolder(QFileInfo(FileName).absolutePath());
    } catch (const Exception& E) {
        return E.Message();
    }
    // A device or a pipe is written to as it is, in either mode: it is
    // never removed, nor replaced by a file.
    if (IsSpecialFile(FileName)) {
        const QString Denied = WriteAccessError(FileName);
        if (!Denied.isEmpty()) return QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Denied);
        // Opened now, and kept: a pipe no process reads is refused here
        // rather than waited for at the first line.
        return OpenSpecial();
    }
    // A file the user may not write is refused, as it can't be deleted
    // either, rather than removed and made anew.
    if (QFileInfo(FileName).isFile()) {
        if (const QString Denied = WriteAccessError(FileName); !Denied.isEmpty())
            return (FMode == lmOverwrite ? QStringLiteral("Cannot delete file \"%1\". %2")
                                         : QStringLiteral("Cannot open file \"%1\". %2"))
                .arg(FileName, Denied);
    }
    if (FMode != lmOverwrite) return {};
    // A log held back leaves an old file as it is until it is released.
    if (FHeld && QFileInfo::exists(FileName)) return {};
    return PrepareOverwrite();
}

QString TxLogFile::PrepareOverwrite()
{
    // Remove the old log now and make sure the file can be made, so the
    // first line of the run starts a new file.
    QFile file(FFileName);
    if (file.exists() && !file.remove())
        return QStringLiteral("Cannot delete file \"%1\". %2").arg(FFileName, file.errorString());
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, file.errorString());
    file.close();
    file.remove();
    return {};
}

QString TxLogFile::OpenSpecial()
{
    QString Error;
    const int Fd = OpenSpecialFile(FFileName, Error);
    if (Fd < 0) return Error;
    FFile = std::make_unique<QFile>();
    if (!FFile->open(Fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(Fd);
        FFile.reset();
        return QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, GetLastErrorText());
    }
    return {};
}

void TxLogFile::Hold()
{
    std::lock_guard guard(FLock);
    FHeld = true;
}

QString TxLogFile::Release()
{
    std::lock_guard guard(FLock);
    if (!FHeld) return {};
    FHeld = false;
    const QByteArray Lines = std::exchange(FHeldLines, QByteArray());
    const bool File = !FStdErr && !FFileName.isEmpty() && !IsSpecialFile(FFileName);
    if (File && FMode == lmOverwrite)
        if (QString Error = PrepareOverwrite(); !Error.isEmpty()) return Error;
    if (!Lines.isEmpty()) WriteBytes(Lines);
    return {};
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

namespace {

// "kind<TAB>time<TAB>"": the start of an event.
bool StartsEvent(const QString& Line)
{
    const qsizetype Tab = Line.indexOf(u'\t');
    if (Tab <= 0) return false;
    const QStringView Kind = QStringView(Line).left(Tab);
    bool Known = false;
    for (int i = liError; i <= liDebug && !Known; ++i) Known = Kind == TxLogFile::InfoWord(TLogInfo(i));
    if (!Known) return false;
    const qsizetype Tab2 = Line.indexOf(u'\t', Tab + 1);
    return Tab2 > 0 && Tab2 + 1 < Line.size() && Line.at(Tab2 + 1) == u'"';
}

bool SplitEntry(QString Entry, TLogLine& Fields)
{
    // A log written with CR LF line ends.
    if (Entry.endsWith(u'\r')) Entry.chop(1);
    const qsizetype Tab = Entry.indexOf(u'\t');
    const qsizetype Tab2 = Entry.indexOf(u'\t', Tab + 1);
    const QString Rest = Entry.mid(Tab2 + 1);
    static const QString Between = QStringLiteral("\"\t\"");
    const qsizetype Mid = Rest.indexOf(Between, 1);
    if (Mid < 0 || !Rest.endsWith(u'"') || Rest.size() < Mid + Between.size() + 1) return false;
    Fields.Kind = Entry.left(Tab);
    Fields.Time = Entry.mid(Tab + 1, Tab2 - Tab - 1);
    Fields.FileName = Rest.mid(1, Mid - 1);
    Fields.Msg = Rest.mid(Mid + Between.size(), Rest.size() - Mid - Between.size() - 1);
    return true;
}

} // namespace

std::vector<TLogLine> TxLogFile::SplitEntries(const QString& Text)
{
    std::vector<TLogLine> Result;
    QString Entry;
    bool InEntry = false;
    auto Flush = [&] {
        TLogLine Fields;
        if (InEntry && SplitEntry(Entry, Fields)) Result.push_back(std::move(Fields));
    };
    QStringList Lines = Text.split(u'\n');
    // The last line's terminator leaves an empty piece behind.
    if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
    for (const QString& Line : Lines) {
        if (StartsEvent(Line)) {
            Flush();
            Entry = Line;
            InEntry = true;
        } else if (InEntry) {
            Entry += u'\n' + Line;
        }
    }
    Flush();
    return Result;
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

    const QString line = InfoWord(Info) + u'\t' + Stamp() + QLatin1String("\t\"") + FileName + QLatin1String("\"\t\"")
        + Msg + u'"';
    WriteLine(line);
}

// Called with the lock held. Lines come many a second: the text of the
// time is made once a second unless it shows milliseconds.
QString TxLogFile::Stamp()
{
    const qint64 Now = QDateTime::currentMSecsSinceEpoch();
    const qint64 Second = Now / 1000;
    const bool Milliseconds = FFormat.LongTimeFormat.contains(u'z', Qt::CaseInsensitive);
    if (Milliseconds || Second != FStampSecond || FStampDateFormat != FFormat.ShortDateFormat
        || FStampTimeFormat != FFormat.LongTimeFormat) {
        const QDateTime At = QDateTime::fromMSecsSinceEpoch(Now);
        FStamp = At.date().toString(FFormat.ShortDateFormat) + u' ' + At.time().toString(FFormat.LongTimeFormat);
        FStampSecond = Milliseconds ? -1 : Second;
        FStampDateFormat = FFormat.ShortDateFormat;
        FStampTimeFormat = FFormat.LongTimeFormat;
    }
    return FStamp;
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

// Called with the lock held.
void TxLogFile::WriteLine(const QString& Str)
{
    const QByteArray bytes = Str.toUtf8() + '\n';
    if (FHeld) {
        FHeldLines += bytes;
        return;
    }
    WriteBytes(bytes);
}

// Called with the lock held. The file stays open for appending and every
// line is written through at once, so that it can be read while the run
// goes on; a file that could not be opened or written, or was removed, is
// opened again for the next line.
void TxLogFile::WriteBytes(const QByteArray& bytes)
{
    if (FStdErr) {
        FStdErr->write(bytes);
        return;
    }
    // A log removed since (as the desktop does after a run) is made anew.
    struct stat Info;
    if (FFile && (fstat(FFile->handle(), &Info) != 0 || Info.st_nlink == 0)) FFile.reset();
    const bool Special = IsSpecialFile(FFileName);
    if ((!FFile || !FFile->isOpen()) && Special) {
        if (const QString Error = OpenSpecial(); !Error.isEmpty()) {
            ReportWriteError(Error);
            return;
        }
    }
    if (!FFile || !FFile->isOpen()) {
        FFile = std::make_unique<QFile>(FFileName);
        // A device or a pipe has no end to append at.
        const QIODevice::OpenMode Mode = IsSpecialFile(FFileName) ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Append;
        if (FFileName.isEmpty() || !FFile->open(Mode | QIODevice::Unbuffered)) {
            ReportWriteError(FFileName.isEmpty()
                                 ? QStringLiteral("Cannot write log line: no log file name")
                                 : QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, FFile->errorString()));
            FFile.reset();
            return;
        }
    }
    // A line the disk takes only in part is cut off again: the log holds
    // whole lines, and what could not be written is told to the system log.
    const int Fd = FFile->handle();
    if (Special) {
        // A pipe's reader may be slow: the wait for it ends on a stop signal.
        if (!WriteToSpecialFile(Fd, bytes.constData(), bytes.size())) {
            ReportWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, GetLastErrorText()));
            FFile.reset();
        }
        return;
    }
    const off_t Before = ::lseek(Fd, 0, SEEK_END);
    if (FFile->write(bytes) != bytes.size()) {
        ReportWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile->errorString()));
        struct stat After;
        if (Before >= 0 && ::fstat(Fd, &After) == 0 && After.st_size > Before && After.st_size < Before + bytes.size())
            if (::ftruncate(Fd, Before) != 0) ReportWriteError(GetLastErrorText());
        FFile.reset();
    }
}
