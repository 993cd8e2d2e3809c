#include "Common/OutputSet.h"

#include "Common/Exceptions.h"
#include "Common/OwnFolders.h"
#include "Common/xFileUtil.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct TOutputSet::TStage {
    QString Base;   // the folder its files are named into ("" or ending in '/')
    QString Folder; // the hidden folder they are written in, ending in '/'
    int Lock = -1;  // the folder's lock, held while the set lives
    ~TStage()
    {
        if (Lock >= 0) ::close(Lock);
    }
};

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

QString SystemText(int Error)
{
    char Buf[256];
    return QString::fromLocal8Bit(::strerror_r(Error, Buf, sizeof Buf));
}

// The folders of the sets alive in the process, with the folder each
// stands for, for Shown.
std::mutex gStagesLock;
std::vector<std::pair<QString, QString>> gStages;

// A hidden name beside Path that nothing has yet ("Kind" tells what it
// holds), bounded in length whatever Path's.
QString FreeHiddenName(const QString& Folder, const QString& Name, const char* Kind)
{
    for (;;) {
        const QString Candidate = Folder + u'.' + Name.left(40) + u'.'
                                  + QString::number(QRandomGenerator::global()->generate(), 36) + u'.'
                                  + QLatin1String(Kind);
        struct stat St{};
        if (::lstat(Native(Candidate).constData(), &St) != 0 && errno == ENOENT) return Candidate;
    }
}

[[noreturn]] void Fail(const QString& Target, const QString& Reason)
{
    throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Target, Reason));
}

// A file given its target's name; Earlier holds the file the name had, kept
// under a hidden name until the whole set is named.
struct TNamed {
    QString Target;
    QString Earlier;
};

// Names From as Target, keeping the file Target names aside. Raises (From
// and Target as they were) when it can't.
TNamed NameFile(const QString& From, const QString& Target)
{
    if (RefuseRunSource(Target)) Fail(Target, QStringLiteral("Can not convert file to itself"));
    const QString Folder = ExtractPathEx(Target);
    try {
        MakeFolder(Folder);
    } catch (const Exception& E) {
        Fail(Target, E.Message());
    }
    TNamed Named{Target, {}};
    const QByteArray T = Native(Target);
    struct stat St{};
    if (::lstat(T.constData(), &St) == 0) {
        if (S_ISDIR(St.st_mode)) Fail(Target, SystemText(EISDIR));
        // A second name for the earlier file: it stays whole, and the new
        // one takes its name in one step. Where the file system has no such
        // names, the earlier file is moved aside instead.
        Named.Earlier = FreeHiddenName(Folder, ExtractNameEx(Target), "was");
        const QByteArray E = Native(Named.Earlier);
        if (::link(T.constData(), E.constData()) != 0 && ::rename(T.constData(), E.constData()) != 0)
            Fail(Target, SystemText(errno));
    }
    auto Restore = [&] {
        if (!Named.Earlier.isEmpty()) ::rename(Native(Named.Earlier).constData(), T.constData());
    };
    if (::rename(Native(From).constData(), T.constData()) == 0) return Named;
    const int Error = errno;
    // Another file system below the destination: copied beside the target
    // and named when whole.
    const QString Moved = Error == EXDEV ? MoveFileTo(From, Target) : SystemText(Error);
    if (Error == EXDEV && Moved.isEmpty()) return Named;
    Restore();
    Fail(Target, Moved);
}

// The files written in Folder (hidden ones are writers' own temporary
// files), by their path below it.
QStringList FilesIn(const QString& Folder)
{
    QStringList Files;
    QDirIterator It(Folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (It.hasNext()) Files << It.next().mid(Folder.size());
    Files.sort();
    return Files;
}

// The file in a set's folder that its run holds locked while it lives.
const QString kLockName = QStringLiteral(".lock");

// Removes what is below Folder: its files with Files (its lock aside), its
// emptied folders.
void EmptyFolder(const QString& Folder, bool Files)
{
    if (Files) {
        const QString Lock = Folder + kLockName;
        QDirIterator It(Folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (It.hasNext())
            if (const QString F = It.next(); F != Lock) ::unlink(Native(F).constData());
    }
    QStringList Folders;
    QDirIterator It(Folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (It.hasNext()) Folders << It.next();
    // The deepest first; a folder that still holds something stays.
    std::sort(Folders.begin(), Folders.end(), [](const QString& A, const QString& B) { return A.size() > B.size(); });
    for (const QString& F : std::as_const(Folders)) ::rmdir(Native(F).constData());
}

// Locks a set's new folder for as long as the set lives: a run that finds
// the folder's lock free knows that the process that made it is gone, as
// the system lets go of the locks of a process that ends, however it ends
// (a lock rather than a process id, since ids are given out again). The
// lock is taken before it has its name, so that no other run ever sees it
// free while its maker lives. -1 when the folder can't have one (it is
// then never taken for abandoned).
int LockNewFolder(const QString& Folder)
{
    const QString Held = FreeHiddenName(Folder, kLockName.mid(1), "new");
    const QByteArray H = Native(Held);
    const int Fd = ::open(H.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) return -1;
    if (::flock(Fd, LOCK_EX) == 0 && ::rename(H.constData(), Native(Folder + kLockName).constData()) == 0) return Fd;
    ::close(Fd);
    ::unlink(H.constData());
    return -1;
}

// Whether Name is the name this program gives a set's folder.
bool IsSetFolderName(const char* Name)
{
    static const QRegularExpression Pattern(QStringLiteral("^\\.wendlore\\.[0-9a-z]{1,7}\\.part$"));
    return Pattern.match(QString::fromUtf8(Name)).hasMatch();
}

// Removes Path, a set's folder, when its run is gone: a folder of this
// user's, holding the lock file a set makes, which no process holds. Any
// other folder (one of another user, one this program did not make, one a
// living run holds) is left as it is.
void RemoveWhenAbandoned(const QString& Path)
{
    const QByteArray P = Native(Path);
    struct stat St{};
    if (::lstat(P.constData(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::geteuid()) return;
    const QByteArray L = Native(Path + u'/' + kLockName);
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

// The folders of sets that runs killed before they could end left in Base.
void RemoveAbandonedSets(const QString& Base)
{
    DIR* D = ::opendir(Native(Base.isEmpty() ? QStringLiteral(".") : Base).constData());
    if (!D) return;
    QStringList Found;
    while (const dirent* E = ::readdir(D))
        if (IsSetFolderName(E->d_name)) Found << Base + QString::fromUtf8(E->d_name);
    ::closedir(D);
    for (const QString& F : std::as_const(Found)) RemoveWhenAbandoned(F);
}

} // namespace

TOutputSet::TOutputSet(const QString& Root)
    : FRoot(Root)
{
    if (!FRoot.isEmpty() && !FRoot.endsWith(u'/')) FRoot += u'/';
}

TOutputSet::~TOutputSet()
{
    Discard();
    std::lock_guard Guard(gStagesLock);
    for (const std::unique_ptr<TStage>& S : FStages) {
        ReleaseOwnFolder(S->Folder);
        // The lock goes last, held until its folder is gone.
        ::unlink(Native(S->Folder + kLockName).constData());
        ::rmdir(Native(S->Folder).constData());
        std::erase_if(gStages, [&S](const auto& Entry) { return Entry.first == S->Folder; });
    }
}

TOutputSet::TStage& TOutputSet::StageFor(const QString& Base)
{
    for (const std::unique_ptr<TStage>& S : FStages)
        if (S->Base == Base) return *S;
    MakeFolder(Base);
    RemoveAbandonedSets(Base);
    auto S = std::make_unique<TStage>();
    S->Base = Base;
    for (;;) {
        S->Folder = FreeHiddenName(Base, QStringLiteral("wendlore"), "part");
        if (::mkdir(Native(S->Folder).constData(), 0700) == 0) break;
        if (errno != EEXIST)
            throw EInOutError(QStringLiteral("Cannot create files in folder \"%1\". %2")
                                  .arg(Base.isEmpty() ? QStringLiteral(".") : Base, SystemText(errno)));
    }
    S->Folder += u'/';
    S->Lock = LockNewFolder(S->Folder);
    // Removed also when the process is ended at once (a second Ctrl+C).
    HoldOwnFolder(S->Folder);
    {
        std::lock_guard Guard(gStagesLock);
        gStages.emplace_back(S->Folder, S->Base);
    }
    FStages.push_back(std::move(S));
    return *FStages.back();
}

QString TOutputSet::Place(const QString& Target)
{
    if (Holds(Target)) return Target;
    const bool Below = !FRoot.isEmpty() && Target.startsWith(FRoot);
    const QString Base = Below ? FRoot : ExtractPathEx(Target);
    const QString Path = StageFor(Base).Folder + Target.mid(Base.size());
    MakeFolder(ExtractPathEx(Path));
    return Path;
}

QString TOutputSet::TargetOf(const QString& Path) const
{
    for (const std::unique_ptr<TStage>& S : FStages)
        if (Path.startsWith(S->Folder)) return S->Base + Path.mid(S->Folder.size());
    return Path;
}

bool TOutputSet::Holds(const QString& Path) const
{
    return std::any_of(FStages.begin(), FStages.end(),
                       [&Path](const std::unique_ptr<TStage>& S) { return Path.startsWith(S->Folder); });
}

QStringList TOutputSet::Commit()
{
    std::vector<TNamed> Named;
    try {
        for (const std::unique_ptr<TStage>& S : FStages)
            for (const QString& File : FilesIn(S->Folder)) Named.push_back(NameFile(S->Folder + File, S->Base + File));
    } catch (const Exception&) {
        // The new files named so far give way to the earlier ones again.
        for (auto It = Named.rbegin(); It != Named.rend(); ++It) {
            const QByteArray T = Native(It->Target);
            if (It->Earlier.isEmpty()) ::unlink(T.constData());
            else ::rename(Native(It->Earlier).constData(), T.constData());
        }
        Discard();
        throw;
    }
    QStringList Targets;
    for (const TNamed& N : Named) {
        if (!N.Earlier.isEmpty()) ::unlink(Native(N.Earlier).constData());
        Targets << N.Target;
    }
    for (const std::unique_ptr<TStage>& S : FStages) EmptyFolder(S->Folder, false);
    Targets.sort();
    return Targets;
}

void TOutputSet::Discard()
{
    for (const std::unique_ptr<TStage>& S : FStages) EmptyFolder(S->Folder, true);
}

QString TOutputSet::Shown(const QString& Text)
{
    std::lock_guard Guard(gStagesLock);
    if (gStages.empty()) return Text;
    QString Result = Text;
    for (const auto& [Folder, Base] : gStages) {
        if (!Result.contains(Folder.chopped(1))) continue;
        Result.replace(Folder, Base);
        // The folder itself, named without its delimiter.
        Result.replace(Folder.chopped(1), Base.size() > 1 ? Base.chopped(1) : Base.isEmpty() ? QStringLiteral(".") : Base);
    }
    return Result;
}
