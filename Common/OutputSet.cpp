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
    if (RefuseRunLog(Target)) Fail(Target, RunLogRefusal());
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

// Removes what is below Folder: its files with Files (its lock aside), its
// emptied folders.
void EmptyFolder(const QString& Folder, bool Files)
{
    if (Files) {
        const QString Lock = Folder + kOwnFolderLock;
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

// Whether Name is the name this program gives a set's folder.
bool IsSetFolderName(const char* Name)
{
    static const QRegularExpression Pattern(QStringLiteral("^\\.wendlore\\.[0-9a-z]{1,7}\\.part$"));
    return Pattern.match(QString::fromUtf8(Name)).hasMatch();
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
        ::unlink(Native(S->Folder + kOwnFolderLock).constData());
        ::rmdir(Native(S->Folder).constData());
        std::erase_if(gStages, [&S](const auto& Entry) { return Entry.first == S->Folder; });
    }
}

TOutputSet::TStage& TOutputSet::StageFor(const QString& Base)
{
    for (const std::unique_ptr<TStage>& S : FStages)
        if (S->Base == Base) return *S;
    MakeFolder(Base);
    // The folders of sets that runs killed before they could end left there.
    RemoveAbandonedFolders(Base, IsSetFolderName);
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
    S->Lock = LockOwnFolder(S->Folder);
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
