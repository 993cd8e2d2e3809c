#include "Platform/Zip/ArchiveSink.h"

#include "Common/xFileUtil.h"

#include <QIODevice>

#include <archive.h>

#include <cerrno>

namespace {

la_ssize_t Write(archive*, void* Sink, const void* Data, size_t Size)
{
    auto* S = static_cast<TArchiveSink*>(Sink);
    if (S->Failed) return la_ssize_t(Size);
    // A file device drops the errno of a write that got part of its bytes
    // out ("Unknown error"): it is taken right after the write.
    errno = 0;
    if (S->Device->write(static_cast<const char*>(Data), qint64(Size)) != qint64(Size)) {
        S->Failed = true;
        S->Error = errno != 0 ? GetLastErrorText() : S->Device->errorString();
    }
    return la_ssize_t(Size);
}

} // namespace

int OpenArchiveOn(archive* Zip, TArchiveSink& Sink)
{
    return archive_write_open2(Zip, &Sink, nullptr, Write, nullptr, nullptr);
}
