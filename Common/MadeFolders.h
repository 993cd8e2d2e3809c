#pragma once
// A record of the folders the program makes (ForceFolder, MakeFolder) while
// it lives: a run that moves its outputs away (a pack) removes the folders
// it made for them, and never one that was there before it.

#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

class TMadeFolders {
public:
    TMadeFolders();
    ~TMadeFolders();
    TMadeFolders(const TMadeFolders&) = delete;
    TMadeFolders& operator=(const TMadeFolders&) = delete;

    // Removes, deepest first, the folders of Files and those above them
    // that were made while this record lived and are empty now; a folder
    // that holds anything stays. How many went.
    int RemoveEmptied(const QStringList& Files) const;

private:
    friend void NoteMadeFolders(const QStringList& Levels);
    mutable std::mutex FLock;
    // Absolute clean paths.
    QSet<QString> FFolders;
};

// The levels of Path (as absolute clean paths) that are not there, while a
// record lives; nothing otherwise.
QStringList MissingLevels(const QString& Path);
// Levels, found missing by MissingLevels, were made: every record that
// lives notes them. Safe from any thread.
void NoteMadeFolders(const QStringList& Levels);
