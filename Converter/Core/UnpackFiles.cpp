#include "Converter/Core/UnpackFiles.h"

#include "Common/FileList.h"
#include "Common/xFileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

const QStringList kArchiveExts = {QStringLiteral("zip"),    QStringLiteral("bz2"),  QStringLiteral("bzip2"),
                                  QStringLiteral("tbz2"),   QStringLiteral("tbz"),  QStringLiteral("rar"),
                                  QStringLiteral("taz"),    QStringLiteral("lzh"),  QStringLiteral("lha"),
                                  QStringLiteral("7z"),     QStringLiteral("lzma"), QStringLiteral("lzma86"),
                                  QStringLiteral("cpio"),   QStringLiteral("tar"),  QStringLiteral("gz"),
                                  QStringLiteral("gzip"),   QStringLiteral("tgz"),  QStringLiteral("tpz"),
                                  QStringLiteral("xz"),     QStringLiteral("txz"),  QStringLiteral("pmd")};

// Extensions of packings that hold one file.
const QStringList kSingleFileExts = {QStringLiteral("gz"), QStringLiteral("gzip"), QStringLiteral("bz2"), QStringLiteral("bzip2"),
                                     QStringLiteral("xz"), QStringLiteral("lzma"), QStringLiteral("lzma86")};

// Members of one archive; and what they may hold in all: a hundred times
// the archive's size and a gigabyte more, which no real archive of mail
// reaches but a crafted one does.
constexpr int kMaxMembers = 100000;
constexpr qint64 kExpansion = 100;
constexpr qint64 kSlack = qint64(1) << 30;

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

QString ArchiveError(archive* A)
{
    const char* S = archive_error_string(A);
    return S ? QString::fromUtf8(S) : QStringLiteral("unknown error");
}

// A member's path below the extraction folder; empty when it would leave it.
QString CleanMemberPath(const QString& Name)
{
    QStringList Parts;
    for (const QString& P : QString(Name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (P == QLatin1String(".")) continue;
        if (P == QLatin1String("..")) return QString();
        QString Clean;
        for (QChar C : P)
            if (C.unicode() >= 32) Clean += C;
        if (!Clean.isEmpty()) Parts << Clean;
    }
    return Parts.join(QLatin1Char('/'));
}

// The name of the one file of a compressed single file: the archive's name
// without the compression's extension ("mail.olm.gz" gives "mail.olm").
QString RawMemberName(const QString& Archive)
{
    const QString Name = QFileInfo(Archive).fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString Base = Dot > 0 ? Name.left(Dot) : Name + QStringLiteral(".out");
    return CleanMemberPath(Base);
}

} // namespace

bool IsArchiveFile(const QString& FileName)
{
    if (FileName.endsWith(QLatin1Char('/')) || FileName.endsWith(QLatin1Char(':')) || FileName.endsWith(QLatin1Char('\\')))
        return false;
    if (kArchiveExts.contains(QFileInfo(FileName).suffix(), Qt::CaseInsensitive)) return true;
    QFile F(FileName);
    if (!QFileInfo(FileName).isFile() || !F.open(QIODevice::ReadOnly)) return false;
    if (F.read(4) != QByteArray("PK\x03\x04", 4) || F.size() < 26) return false;
    // A ZIP without a comment ends with its end-of-central-directory record;
    // the count of members in the whole directory is at offset 10.
    if (!F.seek(F.size() - 22)) return false;
    const QByteArray End = F.read(22);
    if (End.size() != 22 || !End.startsWith(QByteArray("PK\x05\x06", 4))) return false;
    const int Members = uchar(End[10]) | (uchar(End[11]) << 8);
    return Members == 1;
}

namespace {

// Where a member's data goes: a file open for writing and the name its
// messages give; no file skips the member.
struct TMemberTarget {
    std::unique_ptr<QFile> File;
    QString Name;
};

// Reads every file member of Archive (its cleaned path below the archive)
// into what Target gives for it, within the limits.
void ReadMembers(const QString& Archive, const std::function<TMemberTarget(const QString& Path)>& Target)
{
    ArchivePtr A(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(A.get());
    // A packed single file (mail.olm.gz) is that one file, whatever it holds
    // (an OLM archive is itself a ZIP); a packed tar (x.tar.gz) is a tar.
    const QFileInfo Info(Archive);
    const bool SingleFile = kSingleFileExts.contains(Info.suffix(), Qt::CaseInsensitive) &&
                            QFileInfo(Info.completeBaseName()).suffix().compare(QLatin1String("tar"), Qt::CaseInsensitive) != 0;
    if (!SingleFile) archive_read_support_format_all(A.get());
    archive_read_support_format_raw(A.get());
    if (archive_read_open_filename(A.get(), QFile::encodeName(Archive).constData(), 1 << 16) != ARCHIVE_OK)
        throw EUnpackError(QStringLiteral("Can not open archive %1: %2").arg(Archive, ArchiveError(A.get())));
    const qint64 MaxTotal = QFileInfo(Archive).size() * kExpansion + kSlack;
    qint64 Total = 0;
    int Members = 0;
    archive_entry* E = nullptr;
    int R;
    while ((R = archive_read_next_header(A.get(), &E)) == ARCHIVE_OK || R == ARCHIVE_WARN) {
        if (++Members > kMaxMembers) throw EUnpackError(QStringLiteral("Too many files in archive ") + Archive);
        // Only files: folders are made for them, links and devices are skipped.
        if (archive_entry_filetype(E) != AE_IFREG) continue;
        const bool Raw = archive_format(A.get()) == ARCHIVE_FORMAT_RAW;
        const QString Path = Raw ? RawMemberName(Archive) : CleanMemberPath(QString::fromUtf8(archive_entry_pathname_utf8(E)
                                                                                                   ? archive_entry_pathname_utf8(E)
                                                                                                   : archive_entry_pathname(E)));
        if (Path.isEmpty()) continue;
        const TMemberTarget Out = Target(Path);
        if (!Out.File) continue;
        char Chunk[1 << 16];
        la_ssize_t N;
        while ((N = archive_read_data(A.get(), Chunk, sizeof Chunk)) > 0) {
            Total += N;
            if (Total > MaxTotal) throw EUnpackError(QStringLiteral("Archive %1 unpacks to more than it can hold").arg(Archive));
            if (Out.File->write(Chunk, N) != N)
                throw EUnpackError(QStringLiteral("Can not write file %1: %2").arg(Out.Name, Out.File->errorString()));
        }
        if (N < 0) throw EUnpackError(QStringLiteral("Can not read archive %1: %2").arg(Archive, ArchiveError(A.get())));
        if (!Out.File->flush())
            throw EUnpackError(QStringLiteral("Can not write file %1: %2").arg(Out.Name, Out.File->errorString()));
    }
    if (R != ARCHIVE_EOF) throw EUnpackError(QStringLiteral("Can not read archive %1: %2").arg(Archive, ArchiveError(A.get())));
}

} // namespace

QStringList UnpackArchive(const QString& Archive, const QString& Folder, const QStringList& Exts)
{
    if (!QDir().mkpath(Folder)) throw EUnpackError(QStringLiteral("Can not create folder ") + Folder);
    QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ReadMembers(Archive, [&](const QString& Path) {
        const QString Name = Folder + QLatin1Char('/') + Path;
        QDir().mkpath(QFileInfo(Name).absolutePath());
        auto Out = std::make_unique<QFile>(Name);
        if (!Out->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EUnpackError(QStringLiteral("Can not create file %1: %2").arg(Name, Out->errorString()));
        return TMemberTarget{std::move(Out), Name};
    });

    QStringList Files;
    for (const QFileInfo& F : QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (Exts.isEmpty() || Exts.contains(F.suffix(), Qt::CaseInsensitive)) Files << F.absoluteFilePath();
    return Files;
}

TUnpackedFile::~TUnpackedFile()
{
    ::close(FHandle);
}

QString TUnpackedFile::Path() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(FHandle);
}

std::unique_ptr<TUnpackedFile> UnpackMember(const QString& Archive, const QString& Ext)
{
    std::unique_ptr<TUnpackedFile> Made;
    ReadMembers(Archive, [&](const QString& Path) {
        if (Made || Path.contains(QLatin1Char('/')) || QFileInfo(Path).suffix().compare(Ext, Qt::CaseInsensitive) != 0)
            return TMemberTarget{};
        const QString Name = QStringLiteral("%1 (%2)").arg(Archive, Path);
        // A file with no name from the start; where the file system can't
        // make one, a file unlinked as soon as it is open.
        const QByteArray Dir = QFile::encodeName(QDir::tempPath());
        int Handle = ::open(Dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (Handle < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            QByteArray Template = Dir + "/wendlore-unpacked-XXXXXX";
            Handle = ::mkostemp(Template.data(), O_CLOEXEC);
            if (Handle >= 0) ::unlink(Template.constData());
        }
        if (Handle < 0)
            throw EUnpackError(QStringLiteral("Can not create file %1: %2").arg(Name, QString::fromLocal8Bit(std::strerror(errno))));
        Made = std::make_unique<TUnpackedFile>(Handle, Path);
        auto Out = std::make_unique<QFile>();
        if (!Out->open(Handle, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw EUnpackError(QStringLiteral("Can not create file %1: %2").arg(Name, Out->errorString()));
        return TMemberTarget{std::move(Out), Name};
    });
    return Made;
}

void TUnpackFiles::Extract()
{
    const QString Folder = GetNewTempFolderName();
    QStringList Files;
    try {
        Files = UnpackArchive(FArchive, Folder, FExts);
    } catch (...) {
        QDir(Folder).removeRecursively();
        throw;
    }
    if (Files.isEmpty()) {
        QDir(Folder).removeRecursively();
        return;
    }
    // Each file takes its folder with it when the list goes.
    for (const QString& F : Files) FList.AddTemp(F, true);
}
