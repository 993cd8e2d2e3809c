#include "Common/OwnFolders.h"

#include "Common/xFileUtil.h"

#include <QFile>
#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// A place for one folder. Written only while it is taken (Free -> Writing ->
// Held), read by RemoveOwnFolders only once it has taken it from Held to
// Removing: a path being written is never read half made, nor a path being
// read written.
struct TPlace {
    enum : int { Free, Writing, Held, Removing };
    std::atomic<int> State{Free};
    char Path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kPlaces = 64;
TPlace gPlaces[kPlaces];

// The process groups held; 0 marks a free place.
constexpr int kGroups = 8;
std::atomic<pid_t> gGroups[kGroups];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Folders below folders this deep are left: the removal then stops short,
// never the process.
constexpr int kDeepest = 48;

// Removes what is in the folder open as Fd, then closes it.
void EmptyAt(int Fd, int Depth)
{
    // Entries removed while the folder is read may hide others from that
    // read: it is read again until a pass removes nothing.
    for (bool Removed = true; Removed;) {
        Removed = false;
        ::lseek(Fd, 0, SEEK_SET);
        alignas(struct dirent64) char Buffer[2048];
        for (ssize_t N; (N = ::getdents64(Fd, Buffer, sizeof Buffer)) > 0;) {
            for (ssize_t At = 0; At < N;) {
                const auto* E = reinterpret_cast<const struct dirent64*>(Buffer + At);
                At += E->d_reclen;
                if (std::strcmp(E->d_name, ".") == 0 || std::strcmp(E->d_name, "..") == 0) continue;
                if (::unlinkat(Fd, E->d_name, 0) == 0) {
                    Removed = true;
                    continue;
                }
                if (Depth >= kDeepest) continue;
                const int Sub = ::openat(Fd, E->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (Sub < 0) continue;
                EmptyAt(Sub, Depth + 1);
                if (::unlinkat(Fd, E->d_name, AT_REMOVEDIR) == 0) Removed = true;
            }
        }
    }
    ::close(Fd);
}

// The folder's path as it is held: without a closing '/', so that a link
// in its place is not followed.
QByteArray HeldPath(const QString& Folder)
{
    QByteArray Path = QFile::encodeName(Folder);
    while (Path.size() > 1 && Path.endsWith('/')) Path.chop(1);
    return Path;
}

} // namespace

void HoldOwnFolder(const QString& Folder)
{
    const QByteArray Path = HeldPath(Folder);
    if (Path.isEmpty() || Path.size() >= PATH_MAX) return;
    for (TPlace& P : gPlaces) {
        int Free = TPlace::Free;
        if (!P.State.compare_exchange_strong(Free, TPlace::Writing)) continue;
        std::memcpy(P.Path, Path.constData(), size_t(Path.size()) + 1);
        P.State.store(TPlace::Held);
        return;
    }
}

void ReleaseOwnFolder(const QString& Folder)
{
    const QByteArray Path = HeldPath(Folder);
    for (TPlace& P : gPlaces) {
        int Held = TPlace::Held;
        if (P.State.load() != TPlace::Held || std::strcmp(P.Path, Path.constData()) != 0) continue;
        if (P.State.compare_exchange_strong(Held, TPlace::Free)) return;
    }
}

void HoldOwnProcessGroup(pid_t Group)
{
    for (std::atomic<pid_t>& G : gGroups) {
        pid_t Free = 0;
        if (Group > 0 && G.compare_exchange_strong(Free, Group)) return;
    }
}

void ReleaseOwnProcessGroup(pid_t Group)
{
    for (std::atomic<pid_t>& G : gGroups) {
        pid_t Held = Group;
        if (Group > 0 && G.compare_exchange_strong(Held, 0)) return;
    }
}

namespace {

void RemoveTakenFolders()
{
    for (TPlace& P : gPlaces) {
        if (P.State.load() != TPlace::Removing) continue;
        const int Fd = ::open(P.Path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd < 0) continue;
        EmptyAt(Fd, 0);
        ::rmdir(P.Path);
    }
}

} // namespace

void RemoveOwnFolders()
{
    for (TPlace& P : gPlaces) {
        int Held = TPlace::Held;
        P.State.compare_exchange_strong(Held, TPlace::Removing);
    }
    bool Ended = false;
    for (std::atomic<pid_t>& G : gGroups)
        if (const pid_t Group = G.exchange(0); Group > 0) Ended = ::kill(-Group, SIGKILL) == 0 || Ended;
    // A process killed ends on its way back from the system call it is in
    // (making a folder of its own below ours, say): given a moment, and the
    // folders are removed once more after another.
    const timespec Moment{0, 50 * 1000 * 1000};
    if (Ended) ::nanosleep(&Moment, nullptr);
    RemoveTakenFolders();
    if (Ended) {
        ::nanosleep(&Moment, nullptr);
        RemoveTakenFolders();
    }
    for (TPlace& P : gPlaces) {
        int Removing = TPlace::Removing;
        P.State.compare_exchange_strong(Removing, TPlace::Free);
    }
}

// ---- Folders a killed process left ------------------------------------------

int LockOwnFolder(const QString& Folder)
{
    // The lock is taken before it has its name, so that no other run ever
    // sees it free while its maker lives.
    QByteArray Held = QFile::encodeName(Folder + QLatin1String(kOwnFolderLock) + QStringLiteral(".new.XXXXXX"));
    const int Fd = ::mkostemp(Held.data(), O_CLOEXEC);
    if (Fd < 0) return -1;
    if (::flock(Fd, LOCK_EX) == 0
        && ::rename(Held.constData(), QFile::encodeName(Folder + QLatin1String(kOwnFolderLock)).constData()) == 0)
        return Fd;
    ::close(Fd);
    ::unlink(Held.constData());
    return -1;
}

namespace {

// Removes Path when it is a folder of this user's holding the lock file of
// LockOwnFolder, which no process holds.
void RemoveWhenAbandoned(const QString& Path)
{
    struct stat St{};
    if (::lstat(QFile::encodeName(Path).constData(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::geteuid()) return;
    const QByteArray L = QFile::encodeName(Path + u'/' + QLatin1String(kOwnFolderLock));
    const int Fd = ::open(L.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) return;
    struct stat Held{}, Named{};
    // Still the folder's lock once taken: not one that another run has just
    // let go of with its folder.
    const bool Abandoned = ::fstat(Fd, &Held) == 0 && S_ISREG(Held.st_mode) && Held.st_uid == ::geteuid()
                           && ::flock(Fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(L.constData(), &Named) == 0
                           && Named.st_dev == Held.st_dev && Named.st_ino == Held.st_ino;
    if (Abandoned) DeleteFolder(Path, true, true);
    ::close(Fd);
}

} // namespace

void RemoveAbandonedFolders(const QString& Base, bool (*Matches)(const char* Name))
{
    const QString Folder = Base.isEmpty() || Base.endsWith(u'/') ? Base : Base + u'/';
    DIR* D = ::opendir(QFile::encodeName(Folder.isEmpty() ? QStringLiteral(".") : Folder).constData());
    if (!D) return;
    QStringList Found;
    while (const dirent* E = ::readdir(D))
        if (Matches(E->d_name)) Found << Folder + QString::fromUtf8(E->d_name);
    ::closedir(D);
    for (const QString& F : std::as_const(Found)) RemoveWhenAbandoned(F);
}
