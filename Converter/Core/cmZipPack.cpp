/*
 * Builds the new ZIP archive in a temporary file and copies it to its target only when it is
 * complete. WriteZipArchive derives the entry names from a common root, lets CopyExisting carry
 * over the old entries that are not replaced, and has AddFile append the new ones through
 * libarchive. Errors and stops both leave by exception, and the owners on the stack then free the
 * handles and delete the temporary file.
 */
#include "Converter/Core/cmZipPack.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "Platform/Zip/ArchiveSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

[[noreturn]] void Fail(const QString& Zip, const QString& Why)
{
    throw EInOutError(QStringLiteral("Can not write archive %1: %2").arg(Zip, Why));
}

// The disk did not take the archive (Why: the system's reason).
[[noreturn]] void WriteFailed(const QString& Zip, const QString& Why)
{
    throw EOutputWriteError(QStringLiteral("Can not write archive %1: %2").arg(Zip, Why));
}

QString ArchiveError(archive* A)
{
    // libarchive returns null when it recorded no text.
    const char* S = archive_error_string(A);
    return S ? QString::fromUtf8(S) : QStringLiteral("unknown error");
}

// The folder (with '/') below which every file lies, starting from Base.
QString CommonRoot(const QString& Base, const QStringList& Files)
{
    QString Root = IncludeTrailingDelimiter(QDir::cleanPath(QFileInfo(Base).absoluteFilePath()));
    // The '/' at the end of Root keeps "/a/out2/x" from counting as lying below "/a/out".
    auto Holds = [&](const QString& F) { return QFileInfo(F).absoluteFilePath().startsWith(Root); };
    while (Root.size() > 1) {
        bool All = true;
        for (const QString& F : Files) All = All && Holds(F);
        if (All) break;
        // Climbs one folder a round. With Base "/a/out" and a file "/a/log/r.txt", "/a/out/" fails
        // and "/a/" holds, so the entry becomes "log/r.txt". At "/" the loop ends.
        Root = IncludeTrailingDelimiter(QFileInfo(ExcludeTrailingDelimiter(Root)).path());
    }
    return Root;
}

void CopyExisting(archive* Out, const QString& Zip, const QSet<QString>& Replaced, const std::function<void()>& CheckStop)
{
    ArchivePtr In(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(In.get());
    const QByteArray Name = QFile::encodeName(Zip);
    if (archive_read_open_filename(In.get(), Name.constData(), 64 * 1024) != ARCHIVE_OK)
        Fail(Zip, ArchiveError(In.get()));
    archive_entry* E = nullptr;
    int R;
    while ((R = archive_read_next_header(In.get(), &E)) == ARCHIVE_OK) {
        const QString Path = QString::fromUtf8(archive_entry_pathname_utf8(E) ? archive_entry_pathname_utf8(E)
                                                                               : archive_entry_pathname(E));
        // The data of a skipped entry needs no reading, as the next header call passes over it.
        if (Replaced.contains(Path)) continue;
        if (archive_write_header(Out, E) != ARCHIVE_OK) Fail(Zip, ArchiveError(Out));
        const void* Buf;
        size_t Size;
        la_int64_t Offset;
        int D;
        while ((D = archive_read_data_block(In.get(), &Buf, &Size, &Offset)) == ARCHIVE_OK) {
            CheckStop();
            if (archive_write_data(Out, Buf, Size) < 0) Fail(Zip, ArchiveError(Out));
        }
        // The block loop also ends on a read error. Only ARCHIVE_EOF means the entry was copied
        // whole, so a damaged old archive fails here instead of losing content quietly.
        if (D != ARCHIVE_EOF) Fail(Zip, ArchiveError(In.get()));
    }
    if (R != ARCHIVE_EOF) Fail(Zip, ArchiveError(In.get()));
}

void AddFile(archive* Out, const QString& Zip, const QString& File, const QString& EntryName,
             const std::function<void()>& CheckStop)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) Fail(Zip, F.errorString() + QStringLiteral(" (") + File + QLatin1Char(')'));
    const QFileInfo Info(File);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> E(archive_entry_new(), archive_entry_free);
    const QByteArray Name = EntryName.toUtf8();
    archive_entry_set_pathname_utf8(E.get(), Name.constData());
    archive_entry_set_filetype(E.get(), AE_IFREG);
    // Fixed rights: the source file's own mode is not carried over.
    archive_entry_set_perm(E.get(), 0644);
    // The header goes out before the data, so the size is taken from the opened file first.
    archive_entry_set_size(E.get(), F.size());
    archive_entry_set_mtime(E.get(), Info.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(Out, E.get()) != ARCHIVE_OK) Fail(Zip, ArchiveError(Out));
    QByteArray Buf(64 * 1024, Qt::Uninitialized);
    qint64 N;
    while ((N = F.read(Buf.data(), Buf.size())) > 0) {
        CheckStop();
        if (archive_write_data(Out, Buf.constData(), size_t(N)) < 0) Fail(Zip, ArchiveError(Out));
    }
    if (N < 0) Fail(Zip, F.errorString());
}

} // namespace

void WriteZipArchive(const QString& Zip, const QStringList& Files, const QString& Base, const std::function<void()>& CheckStop)
{
    const QString Root = CommonRoot(Base, Files);
    QStringList Names;
    QSet<QString> NameSet;
    for (const QString& F : Files) {
        // Names[i] belongs to Files[i], and the later loop relies on that. NameSet holds the same
        // names for the lookup in CopyExisting.
        Names << QFileInfo(F).absoluteFilePath().mid(Root.size());
        NameSet.insert(Names.back());
    }

    const QString Temp = GetUniqueFileName(GetTempFolder() + QStringLiteral("pack.zip"));
    struct RemoveTemp {
        QString Name;
        // Runs on success and on exceptions alike. It is declared before In, so it is destroyed
        // after In has closed the file.
        ~RemoveTemp() { QFile::remove(Name); }
    } Cleanup{Temp};
    {
        QFile TempFile(Temp);
        // Unbuffered: libarchive writes whole blocks, and a failure is told
        // with the system's reason as it happens.
        if (!TempFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) WriteFailed(Zip, TempFile.errorString());
        // A write the disk refuses is told with the system's reason.
        TArchiveSink Sink{&TempFile};
        // Turns a failure the sink has recorded into an exception. It runs after each stage, so
        // packing ends at the first file that could not be written.
        const auto Check = [&] {
            if (Sink.Failed) WriteFailed(Zip, Sink.Error);
        };
        // Declared after TempFile and Sink so that it is destroyed first: archive_write_free may
        // still write through them.
        ArchivePtr Out(archive_write_new(), archive_write_free);
        archive_write_set_format_zip(Out.get());
        if (OpenArchiveOn(Out.get(), Sink) != ARCHIVE_OK) Fail(Zip, ArchiveError(Out.get()));
        if (QFileInfo(Zip).isFile()) CopyExisting(Out.get(), Zip, NameSet, CheckStop);
        Check();
        for (int i = 0; i < Files.size(); ++i) {
            AddFile(Out.get(), Zip, Files[i], Names[i], CheckStop);
            Check();
        }
        // Closing writes the ZIP's central directory, so it can fail even when every entry went
        // well.
        if (archive_write_close(Out.get()) != ARCHIVE_OK) Fail(Zip, ArchiveError(Out.get()));
        Check();
        if (!TempFile.flush()) WriteFailed(Zip, TempFile.errorString());
    }

    // Saved in place in one step: the old archive stays until the new one is whole.
    QFile In(Temp);
    if (!In.open(QIODevice::ReadOnly)) Fail(Zip, In.errorString());
    ForceFolder(QFileInfo(Zip).absolutePath());
    TOutputFile Out(Zip);
    // Without a name until whole: a process killed while it copies leaves nothing.
    if (!Out.Open(false, true)) Fail(Zip, Out.errorString());
    QByteArray Buf(64 * 1024, Qt::Uninitialized);
    qint64 N;
    while ((N = In.read(Buf.data(), Buf.size())) > 0) {
        CheckStop();
        // A short write counts as a failure too.
        if (Out.write(Buf.constData(), N) != N) WriteFailed(Zip, Out.errorString());
    }
    if (N < 0) Fail(Zip, In.errorString());
    // The last moment a stop is taken: once named, the archive is written.
    CheckStop();
    if (!Out.Commit()) WriteFailed(Zip, Out.errorString());
}
