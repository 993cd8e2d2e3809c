#include "Converter/Mail/OLM/mFilePointer.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

TmFilePointer::TmFilePointer(const QString& FileName)
{
    if (!FileName.isEmpty()) SetFileName(FileName);
}

TmFilePointer::~TmFilePointer()
{
    Close();
}

void TmFilePointer::Close()
{
#ifdef WENDLORE_EXACT_FILE_VIEW
    delete[] fFilePointer;
#else
    if (fFilePointer) munmap(const_cast<uchar*>(fFilePointer), size_t(fFileSize));
#endif
    fFilePointer = nullptr;
    fFileSize = 0;
    if (fFileHandle >= 0) ::close(fFileHandle);
    fFileHandle = -1;
}

void TmFilePointer::Consumed(qint64 Bytes) const
{
    // However few bytes a read takes, the system maps the pages around the
    // one it touches (64 KiB): small items read out of file order each
    // cost that much. Reads may come from several threads at once.
    constexpr qint64 kFaultAround = qint64(64) << 10;
    ConsumedInOrder(Bytes + kFaultAround);
}

void TmFilePointer::ConsumedInOrder(qint64 Bytes) const
{
    constexpr qint64 kLimit = qint64(8) << 20;
    if (fConsumed.fetch_add(Bytes) + Bytes < kLimit || !fFilePointer) return;
    Release();
}

void TmFilePointer::Release() const
{
    fConsumed.store(0);
#ifndef WENDLORE_EXACT_FILE_VIEW
    // A shared read-only mapping: pages come back from the file when read again.
    if (fFilePointer) madvise(const_cast<uchar*>(fFilePointer), size_t(fFileSize), MADV_DONTNEED);
#endif
}

namespace {

// Length bytes of the file from Offset into Into; false when fewer are there.
bool ReadAt(int Fd, qint64 Offset, qint64 Length, void* Into)
{
    for (qint64 Done = 0; Done < Length;) {
        const ssize_t n = ::pread(Fd, static_cast<char*>(Into) + Done, size_t(Length - Done), Offset + Done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Done += n;
    }
    return true;
}

} // namespace

bool TmFilePointer::Read(qint64 Offset, qint64 Length, QByteArray& Into) const
{
    if (fFileHandle < 0 || Offset < 0 || Length < 0 || Length > fFileSize - Offset) return false;
    Into.resize(Length);
    return ReadAt(fFileHandle, Offset, Length, Into.data());
}

void TmFilePointer::SetFileName(const QString& Value)
{
    fFileName = Value;
    Close();
    const QByteArray path = QFile::encodeName(Value);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return;
    }
#ifdef WENDLORE_EXACT_FILE_VIEW
    // Sanitizer builds read the file into a block of exactly its size, so
    // that a read past the end is caught rather than landing in the rest of
    // the last mapped page.
    auto* copy = new uchar[size_t(st.st_size)];
    if (!ReadAt(fd, 0, st.st_size, copy)) {
        delete[] copy;
        ::close(fd);
        return;
    }
    void* p = copy;
#else
    void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
#endif
    if (p == MAP_FAILED) {
        ::close(fd);
        return;
    }
    fFileHandle = fd;
    fFilePointer = static_cast<const uchar*>(p);
    fFileSize = st.st_size;
}
