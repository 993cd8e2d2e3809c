/*
 * Remembers which folders were made while a record lives, so that those left empty can be removed.
 * MissingLevels has to be asked before a path is made and its answer given to NoteMadeFolders
 * afterwards, because once made the levels are no longer missing. Living records register in a
 * global list; its lock is taken before a record's own.
 */
#include "Common/MadeFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <vector>

#include <unistd.h>

namespace {

std::mutex gRecordsLock;
std::vector<TMadeFolders*> gRecords;
// Read without the lock: folders are made often, and mostly with no record.
std::atomic<int> gRecordCount{0};

// Gives one spelling per folder, so that set lookups match: in /w, "a//b/../c/" becomes /w/a/c.
QString CleanAbsolute(const QString& Path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(Path));
}

// Removes the empty ones of Folders, each before the folders above it.
int RemoveDeepestFirst(QStringList Folders)
{
    // A folder comes before every folder above it: its path is longer.
    std::sort(Folders.begin(), Folders.end(), [](const QString& A, const QString& B) { return A.size() > B.size(); });
    int Removed = 0;
    // rmdir takes an empty folder only: one that holds anything stays.
    for (const QString& F : std::as_const(Folders)) Removed += ::rmdir(QFile::encodeName(F).constData()) == 0;
    return Removed;
}

} // namespace

TMadeFolders::TMadeFolders()
{
    std::lock_guard Guard(gRecordsLock);
    gRecords.push_back(this);
    ++gRecordCount;
}

TMadeFolders::~TMadeFolders()
{
    std::lock_guard Guard(gRecordsLock);
    std::erase(gRecords, this);
    --gRecordCount;
}

QStringList MissingLevels(const QString& Path)
{
    QStringList Missing;
    if (gRecordCount.load() == 0 || Path.isEmpty()) return Missing;
    // With only /w present, /w/a/b yields /w/a/b and then /w/a.
    for (QString Level = CleanAbsolute(Path); !QFileInfo::exists(Level);) {
        Missing << Level;
        const QString Up = QFileInfo(Level).path();
        // The root is its own parent; without this the loop would not end.
        if (Up == Level) break;
        Level = Up;
    }
    return Missing;
}

void NoteMadeFolders(const QStringList& Levels)
{
    if (Levels.isEmpty()) return;
    std::lock_guard Guard(gRecordsLock);
    for (TMadeFolders* R : gRecords) {
        std::lock_guard Own(R->FLock);
        for (const QString& L : Levels) R->FFolders.insert(L);
    }
}

int TMadeFolders::RemoveEmptied(const QStringList& Files) const
{
    QSet<QString> Seen;
    QStringList Folders;
    {
        std::lock_guard Guard(FLock);
        for (const QString& F : Files) {
            // Stops at a level seen before, since the levels above it were walked then.
            for (QString Level = QFileInfo(CleanAbsolute(F)).path(); FFolders.contains(Level) && !Seen.contains(Level);) {
                Seen.insert(Level);
                Folders << Level;
                const QString Up = QFileInfo(Level).path();
                if (Up == Level) break;
                Level = Up;
            }
        }
    }
    return RemoveDeepestFirst(Folders);
}

int TMadeFolders::RemoveEmptiedBelow(const QString& Folder) const
{
    if (Folder.isEmpty()) return 0;
    const QString Top = CleanAbsolute(Folder);
    QStringList Folders;
    {
        std::lock_guard Guard(FLock);
        // The added slash keeps siblings out: /w/a takes /w/a/b but not /w/ab.
        for (const QString& F : FFolders)
            if (F == Top || F.startsWith(Top + QLatin1Char('/'))) Folders << F;
    }
    return RemoveDeepestFirst(Folders);
}
