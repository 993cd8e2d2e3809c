#include "Common/xFileUtil.h"

#include "Common/Exceptions.h"
#include "Common/MadeFolders.h"
#include "Common/OwnFolders.h"
#include "Common/StopSignals.h"
#include "Common/xToken.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <mutex>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDelim(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Milliseconds since boot; 64 bits, so it never wraps.
qint64 TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Folder + name on disk: '/' is put between unless the folder already ends
// with a delimiter; an empty folder means the current one.
QString JoinDisk(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || IsDelim(folder.back())) return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Something has this name, a dangling link included.
bool NameTaken(const QString& path)
{
    struct stat st{};
    return !path.isEmpty() && ::lstat(Native(path).constData(), &st) == 0;
}

bool IsDirectory(const QString& path)
{
    struct stat st{};
    return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The extension with its dot: from the last '.' of the name part.
QString ExtractFileExtEx(const QString& fileName)
{
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == QLatin1Char('.')) return fileName.mid(i);
        if (IsDelim(c)) break;
    }
    return {};
}

// '*' matches any run, '?' one character; "*.*" matches every name.
bool WildMatch(const QString& mask, const QString& name)
{
    if (mask == QLatin1String("*.*")) return true;
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask.at(m) == QLatin1Char('?') || mask.at(m) == name.at(n))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask.at(m) == QLatin1Char('*')) ++m;
    return m == mask.size();
}

QString ZeroPad(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// UTF-8 length of a UTF-16 text (a lone surrogate counts as the 3 bytes of
// its replacement).
qint64 Utf8Length(const QString& s)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (u < 0x80) n += 1;
        else if (u < 0x800) n += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            n += 4;
            ++i;
        } else n += 3;
    }
    return n;
}

// The longest start of s whose UTF-8 form fits maxBytes; a surrogate pair is
// never split.
QString CutUtf8(const QString& s, qint64 maxBytes)
{
    qint64 n = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const char16_t u = s.at(i).unicode();
        qsizetype units = 1;
        qint64 bytes;
        if (u < 0x80) bytes = 1;
        else if (u < 0x800) bytes = 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            bytes = 4;
            units = 2;
        } else bytes = 3;
        if (n + bytes > maxBytes) break;
        n += bytes;
        i += units;
    }
    return s.left(i);
}

// This process's private temporary folder: made with mkdtemp (mode 0700) on
// first use and removed with everything in it when the process ends.
class TPrivateTempFolder {
public:
    TPrivateTempFolder() : FPid(::getpid())
    {
        FPath = Make(QDir::tempPath());
        if (FPath.isEmpty())
            FPath = Make(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
        FOwned = !FPath.isEmpty();
        // Without a private folder the shared one is used; every file made
        // there is still created exclusively.
        if (!FOwned) FPath = QDir::tempPath();
        if (!FPath.endsWith(QLatin1Char('/'))) FPath += QLatin1Char('/');
        if (!FOwned) return;
        // Removed also when the process is ended at once (a second Ctrl+C);
        // one killed outright leaves it to a later run, which finds it
        // unlocked (RemoveAbandonedTempFolders).
        HoldOwnFolder(FPath);
        FLock = LockOwnFolder(FPath);
    }
    ~TPrivateTempFolder()
    {
        // A forked child must not remove its parent's folder.
        if (!FOwned || ::getpid() != FPid) return;
        ReleaseOwnFolder(FPath);
        DeleteFolder(FPath, true, true);
        if (FLock >= 0) ::close(FLock);
    }
    const QString& Path() const { return FPath; }
    // The names Make gives.
    static bool IsTempFolderName(const char* Name)
    {
        static const QRegularExpression Pattern(QStringLiteral("^wendlore-[A-Za-z0-9]{6}$"));
        return Pattern.match(QString::fromUtf8(Name)).hasMatch();
    }

private:
    static QString Make(const QString& parent)
    {
        if (parent.isEmpty()) return {};
        QDir().mkpath(parent);
        QByteArray tmpl = Native(JoinDisk(parent, QStringLiteral("wendlore-XXXXXX")));
        if (!::mkdtemp(tmpl.data())) return {};
        return QFile::decodeName(tmpl);
    }

    QString FPath;
    int FLock = -1;
    bool FOwned = false;
    pid_t FPid;
};

} // namespace

// ---- Safe file names ------------------------------------------------------

QString PrepareFileName(const QString& Name, const TPrepareFileNameOptions& Options, int Reserve)
{
    const bool sharepoint = Options.Contains(pfnSharepointCompatible);
    // Control characters, DEL among them, and what Windows refuses in names.
    static const CharSet controls = CharSet::Range(0, 31) + CharSet::Range(127, 127);
    static const CharSet standardSet = controls + CharSet::FromString(QStringLiteral("\"*/:<>?\\|"));
    static const CharSet sharepointSet = controls + CharSet::FromString(QStringLiteral("\"#%&*+/:<>?\\{|}~"));
    const CharSet& invalid = sharepoint ? sharepointSet : standardSet;

    // Blanks and control characters off both ends.
    qsizetype b = 0, e = Name.size();
    while (b < e && Name.at(b).unicode() <= 32) ++b;
    while (e > b && Name.at(e - 1).unicode() <= 32) --e;
    QString r = Name.mid(b, e - b);

    // Invalid characters become '_'; for SharePoint also the second of two
    // dots in a row (a replaced character does not end the run).
    bool prevDot = false;
    for (QChar& c : r) {
        if (invalid.Contains(c)) {
            c = QLatin1Char('_');
        } else if (sharepoint && c == QLatin1Char('.')) {
            if (prevDot) {
                c = QLatin1Char('_');
                prevDot = false;
            } else {
                prevDot = true;
            }
        } else {
            prevDot = false;
        }
    }

    r.remove(QChar(0x200E));  // left-to-right mark
    // Nor what XML can't hold (U+FFFE, U+FFFF, a surrogate without its
    // pair; controls are '_' already), which the XML log leaves out of the
    // names it records: the log names the file as it is on disk.
    r = LeaveOutNonXmlChars(r);

    while (r.endsWith(QLatin1String("..."))) r.chop(3);

    if (Options.Contains(pfnTrim)) {
        // File systems here limit a name to 255 bytes, so the limit counts
        // UTF-8 bytes (the same as characters for ASCII names).
        const qint64 budget = static_cast<qint64>(sharepoint ? 123 : 255) - Reserve;
        if (Utf8Length(r) > budget) {
            QString ext = ExtractFileExtEx(r);
            // An "extension" that leaves no room (a long text after a dot) is
            // no extension: the whole name is cut then.
            if (Utf8Length(ext) >= budget) ext.clear();
            const QString stem = r.left(r.size() - ext.size());
            r = CutUtf8(stem, budget - Utf8Length(ext)) + ext;
        }
    }

    // Never ".", "..", or a hidden name.
    if (r.startsWith(QLatin1Char('.'))) r[0] = QLatin1Char('_');
    return r;
}

// ---- Folders and locations ------------------------------------------------

QString GetExeFolder()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    QString exe;
    if (n > 0) exe = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
    QString folder = exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
    if (folder.isEmpty() && QCoreApplication::instance()) folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) return {};
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString GetTempFolder()
{
    static TPrivateTempFolder folder;
    return folder.Path();
}

void RemoveAbandonedTempFolders()
{
    RemoveAbandonedFolders(QDir::tempPath(), TPrivateTempFolder::IsTempFolderName);
}

QString GetAppDataFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!path.isEmpty()) return ExcludeDelimiter(path);
    return ExcludeDelimiter(GetTempFolder());
}

QString GetNewTempFolderName()
{
    const QString base = GetTempFolder();
    for (qint64 n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (::mkdir(Native(name).constData(), 0700) == 0) return name;
        if (errno != EEXIST) return name;  // the caller's own use reports the failure
    }
}

// ---- Delimiters and name parts --------------------------------------------

QString IncludeDelimiter(const QString& Path)
{
    if (Path.isEmpty() || IsDelim(Path.back())) return Path;
    return Path + (Path.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\'));
}

QString IncludeTrailingDelimiter(const QString& Path)
{
    return IncludeDelimiter(Path);
}

QString ExcludeDelimiter(const QString& Path)
{
    if (Path.size() < 2 || !IsDelim(Path.back())) return Path;
    if (Path.size() == 3 && IsAsciiLetter(Path.at(0)) && Path.at(1) == QLatin1Char(':')) return Path;
    return Path.chopped(1);
}

QString ExcludeTrailingDelimiter(const QString& Path)
{
    return ExcludeDelimiter(Path);
}

QString ExtractPathEx(const QString& Path)
{
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (IsDelim(Path.at(i))) return Path.left(i + 1);
    return {};
}

QString ExtractNameEx(const QString& Path)
{
    return Path.mid(ExtractPathEx(Path).size());
}

QString ExtractFileExtNoDot(const QString& FileName)
{
    return ExtractFileExtEx(FileName).mid(1).toLower();
}

QString ExtractFileBaseName(const QString& FileName, bool KeepPath)
{
    const QString base = FileName.left(FileName.size() - ExtractFileExtEx(FileName).size());
    return KeepPath ? base : ExtractNameEx(base);
}

QString AddDefaultExt(const QString& FileName, const QString& Ext)
{
    if (!ExtractFileExtEx(FileName).isEmpty()) return FileName;
    if (Ext.startsWith(QLatin1Char('.'))) return FileName + Ext;
    return FileName + QLatin1Char('.') + Ext;
}

bool IsFileExt(const QString& FileName, const QString& Ext)
{
    const QString ext = ExtractFileExtEx(FileName);
    const QString have = Ext.startsWith(QLatin1Char('.')) ? ext : ext.mid(1);
    return have.compare(Ext, Qt::CaseInsensitive) == 0;
}

bool IsFileExtInList(const QString& FileName, const QStringList& Exts, bool WithDot)
{
    const QString ext = ExtractFileExtEx(FileName);
    const QString have = WithDot ? ext : ext.mid(1);
    for (const QString& e : Exts)
        if (have.compare(e, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsFileExtIn(const QString& FileName, const QStringList& Exts)
{
    if (Exts.isEmpty()) return false;
    return IsFileExtInList(FileName, Exts, Exts.first().startsWith(QLatin1Char('.')));
}

QString FolderPathPart(const QString& Name)
{
    QString Part = Name;
    Part.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    Part.replace(QLatin1Char('/'), QStringLiteral("//"));
    return Part;
}

QStringList SplitFolderPath(const QString& Path)
{
    QString Text = Path;
    Text.replace(QStringLiteral("\\\\"), QString(QChar(1)));
    Text.replace(QStringLiteral("//"), QString(QChar(2)));
    static const QRegularExpression Delimiters(QStringLiteral("[/\\\\]+"));
    QStringList Parts = Text.split(Delimiters, Qt::SkipEmptyParts);
    for (QString& Part : Parts) {
        Part.replace(QChar(1), QLatin1Char('\\'));
        Part.replace(QChar(2), QLatin1Char('/'));
    }
    return Parts;
}

QString NormalizePath(const QString& Path)
{
    QString r = Path.trimmed();
    if (r.isEmpty()) return r;

    // A ".." segment and its delimiter take the segment before them away. Only
    // a whole segment counts: "b..\" is a name, not a step up.
    for (;;) {
        qsizetype at = -1;
        for (qsizetype i = 0; i + 2 < r.size(); ++i) {
            if (r.at(i) == QLatin1Char('.') && r.at(i + 1) == QLatin1Char('.') && IsDelim(r.at(i + 2)) &&
                (i == 0 || IsDelim(r.at(i - 1)))) {
                at = i;
                break;
            }
        }
        if (at < 0) break;
        r = ExtractPathEx(ExcludeDelimiter(r.left(at))) + r.mid(at + 3);
    }

    // A trailing "\.." or "/..".
    if (r.size() >= 3 && r.endsWith(QLatin1String("..")) && IsDelim(r.at(r.size() - 3))) {
        const QString before = r.left(r.size() - 3);
        r = before.isEmpty() ? r.left(1) : ExtractPathEx(ExcludeDelimiter(before));
    }

    if (r.endsWith(QLatin1Char(':'))) r += QLatin1Char('\\');

    return IsDelim(Path.trimmed().back()) ? IncludeDelimiter(r) : ExcludeDelimiter(r);
}

QString GetShortPath(const QString& Path)
{
    if (Path.isEmpty() || Path.endsWith(QLatin1Char(':'))) return Path;
    if (!IsDelim(Path.back()) && IsDirectory(Path)) return Path + QLatin1Char('/');
    return Path;
}

QString AddLongPathPrefix(const QString& Path)
{
    if (Path.size() < 256) return Path;
    if (Path.startsWith(QLatin1String("http")) || Path.startsWith(QLatin1String("\\\\"))) return Path;
    if (IsAsciiLetter(Path.at(0)) && Path.at(1) == QLatin1Char(':') && IsDelim(Path.at(2)))
        return QStringLiteral("\\\\?\\") + Path;
    return Path;
}

// ---- Existence, size and time ---------------------------------------------

bool IsSpecialFile(const QString& Path)
{
    struct stat st{};
    return !Path.isEmpty() && ::stat(Native(Path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

QString WriteAccessError(const QString& Path)
{
    if (::faccessat(AT_FDCWD, Native(Path).constData(), W_OK, AT_EACCESS) == 0) return {};
    const QString Reason = GetLastErrorText();
    return Reason.isEmpty() ? QStringLiteral("Permission denied") : Reason;
}

int OpenSpecialFile(const QString& Path, QString& Error)
{
    Error.clear();
    const int Fd = ::open(Native(Path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) {
        // A pipe without a reader: the open would wait for one.
        const QString Reason = errno == ENXIO ? QStringLiteral("No process reads the pipe") : GetLastErrorText();
        Error = QStringLiteral("Cannot open file \"%1\". %2").arg(Path, Reason);
        return -1;
    }
    // A device writes as it always does; a pipe's writes wait in
    // WriteToSpecialFile, where a stop signal ends them.
    struct stat St{};
    if (::fstat(Fd, &St) == 0 && !S_ISFIFO(St.st_mode)) ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
    return Fd;
}

bool WriteToSpecialFile(int Fd, const char* Data, qint64 Size)
{
    // SIGPIPE is held back while the pipe is written, and one the write
    // raised (the reader gone) taken away again: the write fails with EPIPE.
    sigset_t Pipe, Before;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    sigset_t Pending;
    sigemptyset(&Pending);
    const bool WasPending = ::sigpending(&Pending) == 0 && sigismember(&Pending, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &Pipe, &Before);
    bool Ok = true;
    int Error = 0;
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, size_t(Size));
        if (Written >= 0) {
            Data += Written;
            Size -= Written;
            continue;
        }
        if (errno == EINTR) continue;
        Error = errno;
        if (Error == EAGAIN) {
            if (WaitWritable(Fd)) continue;
            // A stop signal ended the wait: the rest is not written.
            Error = EINTR;
        }
        Ok = false;
        break;
    }
    if (Error == EPIPE && !WasPending) {
        const timespec None{0, 0};
        ::sigtimedwait(&Pipe, nullptr, &None);
    }
    ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    errno = Error;
    return Ok;
}

bool FileOrFolderExists(const QString& Path)
{
    if (Path.isEmpty()) return false;
    if (NameTaken(Path)) return true;

    const QString mask = ExtractNameEx(Path);
    if (mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'))) {
        const QString folder = ExtractPathEx(Path);
        if (DIR* d = ::opendir(folder.isEmpty() ? "." : Native(folder).constData())) {
            bool found = false;
            while (dirent* ent = ::readdir(d)) {
                if (WildMatch(mask, QFile::decodeName(ent->d_name))) {
                    found = true;
                    break;
                }
            }
            ::closedir(d);
            if (found) return true;
        }
    }
    return IsDirectory(ExcludeDelimiter(Path));
}

qint64 GetFileSizeByName(const QString& FileName)
{
    struct stat st{};
    if (FileName.isEmpty() || ::stat(Native(FileName).constData(), &st) != 0) return -1;
    return S_ISDIR(st.st_mode) ? 0 : static_cast<qint64>(st.st_size);
}

TDateTime GetFileDateTime(const QString& FileName)
{
    struct stat st{};
    if (FileName.isEmpty() || ::stat(Native(FileName).constData(), &st) != 0) return 0;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.st_mtime), Qt::LocalTime);
    const QDate d = local.date();
    // A DOS date covers 1980 to 2107 and counts seconds in steps of two.
    if (!local.isValid() || d.year() < 1980 || d.year() > 2107) return 0;
    const QTime t = local.time();
    return DateTimeUtil::FromQDateTime(QDateTime(d, QTime(t.hour(), t.minute(), t.second() & ~1), Qt::LocalTime));
}

TDateTime FileTimeToLocalDateTime(quint64 FileTime)
{
    if (FileTime > static_cast<quint64>(std::numeric_limits<qint64>::max())) return 0;
    constexpr qint64 kMsFrom1601To1970 = 11644473600000LL;
    const qint64 ms = static_cast<qint64>(FileTime / 10000) - kMsFrom1601To1970;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!utc.isValid()) return 0;
    const QDateTime local = utc.toLocalTime();
    return local.isValid() ? DateTimeUtil::FromQDateTime(local) : 0;
}

bool IsFolderReadOnly(const QString& Folder)
{
    // A hidden probe file, created exclusively: an existing file of the name
    // (or a planted link) is never written through.
    const qint64 tick = TickCount();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString probe = JoinDisk(Folder, QStringLiteral(".Tmp$$$") + QString::number(tick + attempt));
        const QByteArray native = Native(probe);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return true;
        }
        const char byte = 0;
        const bool written = ::write(fd, &byte, 1) == 1;
        ::close(fd);
        ::unlink(native.constData());
        return !written;
    }
    return true;
}

// ---- Creating, reading, deleting ------------------------------------------

bool ForceFolder(const QString& Path)
{
    if (Path.isEmpty()) return false;
    const QStringList Levels = MissingLevels(Path);
    if (!QDir().mkpath(Path)) return false;
    NoteMadeFolders(Levels);
    return true;
}

void MakeFolder(const QString& Path)
{
    if (Path.isEmpty()) return;
    const QStringList Levels = MissingLevels(Path);
    const auto Made = [&Levels] { NoteMadeFolders(Levels); };
    if (QDir().mkpath(Path)) return Made();
    // mkpath gives no reason: the first level that is not there is made
    // once more to learn it (a file in the way, a folder without write
    // permission, a name too long).
    QString Missing = QDir::cleanPath(QDir::current().absoluteFilePath(Path));
    for (QString Up = QFileInfo(Missing).path(); Up != Missing && !QFileInfo::exists(Up); Up = QFileInfo(Up).path())
        Missing = Up;
    int Error = ::mkdir(Native(Missing).constData(), 0777) == 0 ? 0 : errno;
    // A file of the folder's name is in the way.
    if (Error == EEXIST && !QFileInfo(Missing).isDir()) Error = ENOTDIR;
    // Made by now (by another process, say): the rest may go as well.
    if (Error == 0 && QDir().mkpath(Path)) return Made();
    if (Error == 0) Error = EIO;
    throw EInOutError(
        QStringLiteral("Cannot create folder \"%1\". %2").arg(Path, QString::fromLocal8Bit(std::strerror(Error))));
}

void SaveTextFile(const QString& Text, const QString& FileName, bool UTF8)
{
    const QString folder = ExtractPathEx(FileName);
    if (!folder.isEmpty()) ForceFolder(folder);

    QByteArray bytes;
    if (UTF8) bytes = QByteArray("\xEF\xBB\xBF", 3);
    bytes += Text.toUtf8();
    if (const QString Error = WriteWholeFile(FileName, bytes); !Error.isEmpty()) throw EInOutError(Error);
}

QByteArray ReadFileBytes(const QString& FileName, qint64 MaxBytes)
{
    if (FileName.isEmpty()) return {};
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray data;
    if (MaxBytes <= 0) {
        data = f.readAll();
    } else {
        if (!f.isSequential()) MaxBytes = qMin(MaxBytes, f.size());
        data = f.read(MaxBytes);
    }
    if (f.error() != QFileDevice::NoError) return {};
    return data;
}

namespace {

bool DeleteFolderNative(const QByteArray& path, bool removeRoot, bool recursive)
{
    DIR* d = ::opendir(path.constData());
    if (!d) return false;
    bool ok = true;
    const QByteArray prefix = path.endsWith('/') ? path : path + '/';
    while (dirent* ent = ::readdir(d)) {
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
        const QByteArray child = prefix + ent->d_name;
        struct stat st{};
        if (::lstat(child.constData(), &st) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            if (recursive && !DeleteFolderNative(child, removeRoot, true)) {
                ok = false;
                break;
            }
        } else if (::unlink(child.constData()) != 0) {
            ok = false;
            break;
        }
    }
    ::closedir(d);
    if (!ok) return false;
    if (!removeRoot) return true;
    // Never the root of the file system, nor a bare drive text such as "C:".
    if (path.count('/') == path.size()) return true;
    if (path.size() == 2 && path.at(1) == ':' && IsAsciiLetter(QLatin1Char(path.at(0)))) return true;
    return ::rmdir(path.constData()) == 0;
}

} // namespace

bool DeleteFolder(const QString& Path, bool RemoveRoot, bool Recursive)
{
    if (Path.isEmpty()) return false;
    const QByteArray native = Native(Path);
    struct stat st{};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return DeleteFolderNative(native, RemoveRoot, Recursive);
}

int ShellOpen(const QString& FileName, const QString& Params, const QString& Folder, int ShowCmd)
{
    Q_UNUSED(Params);
    Q_UNUSED(ShowCmd);
    constexpr int kFileNotFound = 2, kNoAssociation = 31, kOK = 42;
    if (FileName.isEmpty()) return kFileNotFound;

    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QString target = FileName;
    if (!scheme.match(FileName).hasMatch()) {
        // A local file goes as an absolute path, so no name can pass for an
        // option of the opener.
        const QFileInfo fi(Folder.isEmpty() ? FileName : QDir(Folder).filePath(FileName));
        if (!fi.exists()) return kFileNotFound;
        target = fi.absoluteFilePath();
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target}, Folder) ? kOK : kNoAssociation;
}

void ParseURL(const QString& URL, QString& Host, quint16& Port, QString& User, QString& Password, QString& Path)
{
    if (URL.isEmpty()) return;
    QString rest = URL;
    const qsizetype scheme = rest.indexOf(QLatin1String("://"));
    if (scheme >= 0) rest = rest.mid(scheme + 3);

    // User information is looked for in the authority only: an '@' in the
    // path is part of the path.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash);
    QString user;
    bool hasUser = false;
    if (at >= 0 && (slash < 0 || at < slash)) {
        user = rest.left(at);
        hasUser = true;
        rest = rest.mid(at + 1);
    }

    const qsizetype hostEnd = rest.indexOf(QLatin1Char('/'));
    QString host = hostEnd < 0 ? rest : rest.left(hostEnd);
    if (hostEnd >= 0) Path = rest.mid(hostEnd);

    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const uint port = host.mid(colon + 1).toUInt(&ok);
        Port = ok && port <= 65535 ? static_cast<quint16>(port) : 0;
        host = host.left(colon);
    }
    Host = host;

    if (hasUser) {
        const qsizetype c = user.indexOf(QLatin1Char(':'));
        if (c >= 0) {
            Password = user.mid(c + 1);
            user = user.left(c);
        }
        User = user;
    }
}

QString ResolveShortcut(const QString& FileName)
{
    if (FileName.isEmpty()) return {};
    const QFileInfo fi(FileName);
    if (!fi.isSymLink()) return {};
    return fi.symLinkTarget();
}

void FindFiles(const QString& Path, QStringList& List, bool Recursive, const QString& NamePrefix,
               const QString& Exts, bool AddFolders)
{
    const QString folder = JoinDisk(Path, QString());
    const QString mask = NamePrefix + QLatin1Char('*');
    // The names are read first, in the file system's order, so that only one
    // folder is open at a time however deep the tree goes.
    QStringList names;
    if (DIR* d = ::opendir(folder.isEmpty() ? "." : Native(folder).constData())) {
        while (dirent* ent = ::readdir(d)) {
            if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
            const QString name = QFile::decodeName(ent->d_name);
            if (WildMatch(mask, name)) names.append(name);
        }
        ::closedir(d);
    }
    static const CharSet listDelims{u';'};
    for (const QString& name : std::as_const(names)) {
        const QString full = folder + name;
        const QByteArray native = Native(full);
        struct stat lst{}, st{};
        if (::lstat(native.constData(), &lst) != 0) continue;
        const bool isLink = S_ISLNK(lst.st_mode);
        const bool isDir = isLink ? ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) : S_ISDIR(lst.st_mode);
        if (isDir) {
            if (AddFolders) List.append(full);
            // A linked folder is listed but not entered: links can loop.
            if (Recursive && !isLink) FindFiles(full, List, true, NamePrefix, Exts, false);
        } else if (Exts.isEmpty()) {
            List.append(full);
        } else {
            const QString ext = ExtractFileExtNoDot(name);
            if (!ext.isEmpty() && FindWholeWordText(Exts, ext, listDelims) >= 0) List.append(full);
        }
    }
}

QString GetLastErrorText()
{
    const int code = errno;
    char buf[256];
    const char* text = ::strerror_r(code, buf, sizeof buf);
    const QString s = QString::fromLocal8Bit(text).left(255);
    if (s.startsWith(QLatin1String("Unknown error"))) return {};
    return s;
}

// ---- Unique and temporary names -------------------------------------------

QString GetUniqueFileName(const QString& FileName)
{
    if (!NameTaken(FileName)) return FileName;
    const QString ext = ExtractFileExtEx(FileName);
    const QString base = FileName.left(FileName.size() - ext.size());
    for (qint64 n = 0;; ++n) {
        const QString name = base + QString::number(n) + ext;
        if (!NameTaken(name)) return name;
    }
}

QString GetUniqueNameByPattern(const QString& Pattern)
{
    const qsizetype first = Pattern.indexOf(QLatin1Char('?'));
    if (first < 0) return Pattern;
    const int width = static_cast<int>(Pattern.count(QLatin1Char('?')));
    const QString before = Pattern.left(first);
    const QString after = Pattern.mid(first + 1).remove(QLatin1Char('?'));
    for (qint64 n = 0;; ++n) {
        const QString name = before + ZeroPad(n, width) + after;
        if (!NameTaken(name)) return name;
    }
}

QString GetTempFileNameEx(const QString& Ext)
{
    const QString ext = Ext.isEmpty() || Ext.startsWith(QLatin1Char('.')) ? Ext : QLatin1Char('.') + Ext;
    const QString base = GetTempFolder() + QString::number(QRandomGenerator::global()->bounded(2147483647)) +
                         QLatin1Char('_') + QString::number(TickCount()) + QLatin1Char('_');
    for (qint64 n = 0;; ++n) {
        const QString name = base + ZeroPad(n, 3) + ext;
        const int fd =
            ::open(Native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) return name;  // the caller's own use reports the failure
    }
}

// ---- Files a run reads ------------------------------------------------------

namespace {

using TFileId = std::pair<quint64, quint64>;

std::mutex gRunSourcesLock;
// A multiset: two runs may hold one file.
std::vector<TFileId> gRunSources;
std::atomic<int> gRefusedWrites{0};

bool FileIdOf(const QString& FileName, TFileId& Id)
{
    struct stat st{};
    if (FileName.isEmpty() || ::stat(Native(FileName).constData(), &st) != 0) return false;
    Id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

// The reason a write to a file a run reads is refused.
QString RunSourceRefusal()
{
    return QStringLiteral("Can not convert file to itself");
}

} // namespace

bool IsSameFile(const QString& A, const QString& B)
{
    if (A.isEmpty() || B.isEmpty()) return false;
    if (QDir::cleanPath(QFileInfo(A).absoluteFilePath()) == QDir::cleanPath(QFileInfo(B).absoluteFilePath())) return true;
    TFileId IdA, IdB;
    const bool HasA = FileIdOf(A, IdA), HasB = FileIdOf(B, IdB);
    if (HasA || HasB) return HasA && HasB && IdA == IdB;
    // Files not made yet (outputs, logs): one name in one folder, whatever
    // spelling or link reaches the folder.
    const QFileInfo InfoA(A), InfoB(B);
    return !InfoA.fileName().isEmpty() && InfoA.fileName() == InfoB.fileName() && FileIdOf(InfoA.absolutePath(), IdA)
           && FileIdOf(InfoB.absolutePath(), IdB) && IdA == IdB;
}

bool IsOneOfFiles(const QString& FileName, const QStringList& Files)
{
    return std::any_of(Files.begin(), Files.end(), [&FileName](const QString& F) { return IsSameFile(F, FileName); });
}

TRunSources::TRunSources(const QStringList& Files)
{
    for (const QString& F : Files)
        if (TFileId Id; FileIdOf(F, Id) && std::find(FIds.begin(), FIds.end(), Id) == FIds.end()) FIds.push_back(Id);
    std::lock_guard Guard(gRunSourcesLock);
    gRunSources.insert(gRunSources.end(), FIds.begin(), FIds.end());
}

TRunSources::~TRunSources()
{
    std::lock_guard Guard(gRunSourcesLock);
    for (const TFileId& Id : FIds)
        if (auto It = std::find(gRunSources.begin(), gRunSources.end(), Id); It != gRunSources.end()) gRunSources.erase(It);
}

bool IsRunSource(const QString& FileName)
{
    {
        std::lock_guard Guard(gRunSourcesLock);
        if (gRunSources.empty()) return false;
    }
    TFileId Id;
    if (!FileIdOf(FileName, Id)) return false;
    std::lock_guard Guard(gRunSourcesLock);
    return std::find(gRunSources.begin(), gRunSources.end(), Id) != gRunSources.end();
}

bool RefuseRunSource(const QString& FileName)
{
    if (!IsRunSource(FileName)) return false;
    gRefusedWrites.fetch_add(1);
    return true;
}

int RefusedRunSourceWrites()
{
    return gRefusedWrites.load();
}

// ---- Files a run's logs are written to ---------------------------------------

struct TRunLogs::TLog {
    QString Path;    // absolute and clean, its links followed
    QString Name;    // its file name
    TFileId Folder;  // its folder's, when the folder is there
    bool HasFolder = false;
};

namespace {

std::mutex gRunLogsLock;
std::vector<std::shared_ptr<const TRunLogs::TLog>> gRunLogs;

} // namespace

TRunLogs::TRunLogs(const QStringList& Files)
{
    for (const QString& F : Files) {
        if (F.isEmpty() || F.compare(QLatin1String("stdout"), Qt::CaseInsensitive) == 0 ||
            F.compare(QLatin1String("stderr"), Qt::CaseInsensitive) == 0)
            continue;
        // The log is written where its links lead; a rename replaces the
        // last name of that road.
        QString Path = QDir::cleanPath(QFileInfo(F).absoluteFilePath());
        for (int Hops = 0; Hops < 40 && QFileInfo(Path).isSymLink(); ++Hops)
            Path = QDir::cleanPath(QFileInfo(Path).symLinkTarget());
        auto Log = std::make_shared<TLog>();
        Log->Path = Path;
        Log->Name = QFileInfo(Path).fileName();
        Log->HasFolder = FileIdOf(QFileInfo(Path).absolutePath(), Log->Folder);
        if (!Log->Name.isEmpty()) FLogs.push_back(std::move(Log));
    }
    std::lock_guard Guard(gRunLogsLock);
    gRunLogs.insert(gRunLogs.end(), FLogs.begin(), FLogs.end());
}

TRunLogs::~TRunLogs()
{
    std::lock_guard Guard(gRunLogsLock);
    for (const auto& Log : FLogs)
        if (auto It = std::find(gRunLogs.begin(), gRunLogs.end(), Log); It != gRunLogs.end()) gRunLogs.erase(It);
}

bool IsRunLog(const QString& FileName)
{
    std::vector<std::shared_ptr<const TRunLogs::TLog>> Logs;
    {
        std::lock_guard Guard(gRunLogsLock);
        if (gRunLogs.empty()) return false;
        Logs = gRunLogs;
    }
    const QFileInfo Info(FileName);
    const QString Name = Info.fileName();
    // The folder is looked at only for a log of the same name: a run asks
    // this of every output it names.
    QString Path;
    TFileId Folder;
    bool HasFolder = false, Looked = false;
    for (const auto& Log : Logs) {
        if (Name.isEmpty() || Name.compare(Log->Name, Qt::CaseInsensitive) != 0) continue;
        if (!Looked) {
            Looked = true;
            Path = QDir::cleanPath(Info.absoluteFilePath());
            HasFolder = FileIdOf(Info.absolutePath(), Folder);
        }
        if (Path.compare(Log->Path, Qt::CaseInsensitive) == 0) return true;
        if (HasFolder && Log->HasFolder && Folder == Log->Folder) return true;
    }
    return false;
}

bool RefuseRunLog(const QString& FileName)
{
    if (!IsRunLog(FileName)) return false;
    gRefusedWrites.fetch_add(1);
    return true;
}

QString RunLogRefusal()
{
    return QStringLiteral("The run's log is written to this file");
}

TOutputFile::TOutputFile(const QString& Target)
    : FTarget(Target)
{
}

TOutputFile::~TOutputFile()
{
    if (!FDone && !FTemp.isEmpty()) {
        close();
        ::unlink(Native(FTemp).constData());
    }
}

namespace {

// A file without a name can be given one only through its entry in /proc.
bool CanNameUnnamedFiles()
{
    static const bool Can = ::access("/proc/self/fd", X_OK) == 0;
    return Can;
}

// A hidden name of bounded length beside Target, whatever the target's length.
QString HiddenNameBeside(const QString& Folder, const QString& Name)
{
    return Folder + QStringLiteral(".") + Name.left(40) + QStringLiteral(".")
           + QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part");
}

} // namespace

bool TOutputFile::Open(bool ReadWrite, bool Unnamed)
{
    if (RefuseRunSource(FTarget)) {
        setErrorString(RunSourceRefusal());
        return false;
    }
    if (RefuseRunLog(FTarget)) {
        setErrorString(RunLogRefusal());
        return false;
    }
    const QString Folder = ExtractPathEx(FTarget);
    const QString Name = ExtractNameEx(FTarget);
    const int Access = (ReadWrite ? O_RDWR : O_WRONLY) | O_CLOEXEC;
    const QIODevice::OpenMode Mode = ReadWrite ? QIODevice::ReadWrite : QIODevice::WriteOnly;
    // A file with no name yet in the target's folder where the file system
    // makes one: nothing is left behind if the run ends before Commit, and
    // Commit only has to name it.
    if (Unnamed && CanNameUnnamedFiles()) {
        const QByteArray Dir = Native(Folder.isEmpty() ? QStringLiteral(".") : Folder);
        const int fd = ::open(Dir.constData(), Access | O_TMPFILE, 0666);
        if (fd >= 0) {
            FUnnamed = true;
            if (open(fd, Mode, QFileDevice::AutoCloseHandle)) return GiveMode();
            FUnnamed = false;
            ::close(fd);
            return false;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString Temp = HiddenNameBeside(Folder, Name);
        const int fd = ::open(Native(Temp).constData(), Access | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        FTemp = Temp;
        if (open(fd, Mode, QFileDevice::AutoCloseHandle)) return GiveMode();
        FTemp.clear();
        ::close(fd);
        ::unlink(Native(Temp).constData());
        return false;
    }
    return false;
}

bool TOutputFile::GiveMode()
{
    if (FMode < 0 || ::fchmod(handle(), mode_t(FMode)) == 0) return true;
    NoteError(errno);
    return false;
}

bool TOutputFile::NameUnnamed()
{
    const QByteArray Self = "/proc/self/fd/" + QByteArray::number(handle());
    const QByteArray Target = Native(FTarget);
    if (::linkat(AT_FDCWD, Self.constData(), AT_FDCWD, Target.constData(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    // A target that exists is replaced at once, as by a rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString Temp = HiddenNameBeside(ExtractPathEx(FTarget), ExtractNameEx(FTarget));
        const QByteArray T = Native(Temp);
        if (::linkat(AT_FDCWD, Self.constData(), AT_FDCWD, T.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (::rename(T.constData(), Target.constData()) == 0) return true;
        const int Error = errno;
        ::unlink(T.constData());
        errno = Error;
        return false;
    }
    errno = EEXIST;
    return false;
}

void TOutputFile::NoteError(int Error)
{
    if (FError.isEmpty()) {
        char Buf[256];
        FError = Error ? QString::fromLocal8Bit(::strerror_r(Error, Buf, sizeof Buf)) : errorString();
    }
    setErrorString(FError);
}

void TOutputFile::SetWriteError(int Error)
{
    NoteError(Error ? Error : EIO);
}

qint64 TOutputFile::writeData(const char* Data, qint64 Size)
{
    // The file device drops the errno of a write that got part of its
    // bytes out ("Unknown error"): it is taken here, right after the write.
    errno = 0;
    const qint64 Written = QFile::writeData(Data, Size);
    if (Written != Size) NoteError(errno);
    return Written;
}

bool TOutputFile::FlushAndCheck()
{
    if (!FError.isEmpty()) return false;
    errno = 0;
    if (!flush() || error() != QFileDevice::NoError) {
        NoteError(errno);
        return false;
    }
    // Closing a duplicate tells what some file systems report only on close.
    const int Fd = ::dup(handle());
    if (Fd < 0 || ::close(Fd) != 0) {
        NoteError(errno);
        return false;
    }
    return true;
}

bool TOutputFile::Commit()
{
    if (FDone || !isOpen()) return false;
    // Asked again: a file given its name only now (CommitAs), or one that
    // took the target's name since the file was opened.
    const bool Source = RefuseRunSource(FTarget);
    if (Source || RefuseRunLog(FTarget)) {
        close();
        if (!FUnnamed) ::unlink(Native(FTemp).constData());
        FDone = true;
        setErrorString(Source ? RunSourceRefusal() : RunLogRefusal());
        return false;
    }
    const bool Ok = FlushAndCheck();
    if (FUnnamed) {
        const bool Named = Ok && NameUnnamed();
        if (Ok && !Named) NoteError(errno);
        close();
        // Closing forgets the device's error: the reason is set after it.
        if (!Named) setErrorString(FError);
        FDone = true;
        return Named;
    }
    close();
    if (!Ok || ::rename(Native(FTemp).constData(), Native(FTarget).constData()) != 0) {
        if (Ok) NoteError(errno);
        ::unlink(Native(FTemp).constData());
        setErrorString(FError);
        FDone = true;
        return false;
    }
    FDone = true;
    return true;
}

std::unique_ptr<TOutputFile> TOutputFile::Unnamed(const QString& Folder)
{
    if (Folder.isEmpty() || !CanNameUnnamedFiles()) return nullptr;
    const int fd = ::open(Native(Folder).constData(), O_WRONLY | O_CLOEXEC | O_TMPFILE, 0666);
    if (fd < 0) return nullptr;
    auto F = std::make_unique<TOutputFile>(QString());
    F->FUnnamed = true;
    if (!F->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return F;
}

bool TOutputFile::CommitAs(const QString& Target)
{
    FTarget = Target;
    return Commit();
}

QString WriteWholeFile(const QString& FileName, const QByteArray& Bytes, int Mode)
{
    TOutputFile Out(FileName);
    Out.SetMode(Mode);
    if (!Out.Open(false, true) || Out.write(Bytes) != Bytes.size() || !Out.Commit())
        return QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, Out.errorString());
    return {};
}

int ExistingFileMode(const QString& FileName)
{
    struct stat St{};
    return ::stat(Native(FileName).constData(), &St) == 0 ? int(St.st_mode & 07777) : -1;
}

QString CopyFileInto(const QString& Source, TOutputFile& Target)
{
    const int In = ::open(Native(Source).constData(), O_RDONLY | O_CLOEXEC);
    if (In < 0) return GetLastErrorText();
    if (!Target.flush()) {
        ::close(In);
        return Target.errorString();
    }
    // In the kernel where it can (a clone on file systems that share
    // blocks), else through a buffer from where the kernel stopped.
    QString Error;
    bool ThroughBuffer = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(In, nullptr, Target.handle(), nullptr, size_t(1) << 30, 0);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0) {
            ThroughBuffer = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
            if (!ThroughBuffer) {
                Error = GetLastErrorText();
                Target.SetWriteError(errno);
            }
        }
        break;
    }
    // The device's position follows what the kernel wrote behind it.
    if (Error.isEmpty() && !Target.seek(::lseek(Target.handle(), 0, SEEK_CUR))) Error = Target.errorString();
    char Buffer[1 << 16];
    while (ThroughBuffer && Error.isEmpty()) {
        const ssize_t r = ::read(In, Buffer, sizeof Buffer);
        if (r == 0) break;
        if (r < 0 && errno != EINTR) Error = GetLastErrorText();
        else if (r > 0 && Target.write(Buffer, r) != r) Error = Target.errorString();
    }
    ::close(In);
    return Error;
}

QString MoveFileTo(const QString& From, const QString& To)
{
    if (::rename(Native(From).constData(), Native(To).constData()) == 0) return {};
    if (errno != EXDEV) return GetLastErrorText();
    TOutputFile Out(To);
    if (!Out.Open(false, true)) return Out.errorString();
    if (QString Error = CopyFileInto(From, Out); !Error.isEmpty()) return Error;
    if (!Out.Commit()) return Out.errorString();
    ::unlink(Native(From).constData());
    return {};
}

TTemporaryFileStream::TTemporaryFileStream()
{
    QString name;
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString folder = GetTempFolder();
        name = folder;
        // An anonymous file where the file system can make one; otherwise a
        // file created exclusively and unlinked at once.
        int fd = ::open(Native(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            name = folder + QStringLiteral("tmp_") + QString::number(TickCount()) + QLatin1Char('_') +
                   QUuid::createUuid().toString(QUuid::WithBraces);
            const QByteArray native = Native(name);
            fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) ::unlink(native.constData());
        }
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) return;
        error = EIO;
        ::close(fd);
    }
    errno = error;
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(name, GetLastErrorText()));
}

TTemporaryFileStream::~TTemporaryFileStream()
{
    close();
}

void TTemporaryFileStream::Clear()
{
    resize(0);
    seek(0);
}

QByteArray ReadRest(QIODevice& Stream)
{
    if (auto* Buffer = qobject_cast<QBuffer*>(&Stream); Buffer && Buffer->pos() == 0 && Buffer->isReadable()) {
        Buffer->seek(Buffer->size());
        return Buffer->data();
    }
    return Stream.readAll();
}
