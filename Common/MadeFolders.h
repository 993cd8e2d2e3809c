#pragma once
// A record of the folders the program makes (ForceFolder, MakeFolder) while
// it lives: a run removes the folders it made and left empty (for entries
// that wrote nothing, for outputs a pack moved away), and never one that
// was there before it.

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
    // Removes, deepest first, the folders made while this record lived that
    // are Folder or lie below it and are empty now. How many went.
    int RemoveEmptiedBelow(const QString& Folder) const;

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
