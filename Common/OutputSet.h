#pragma once
// Outputs made whole: the files of one piece of a run's output (a message's
// document with its further pages and the pictures and attachments saved
// beside it; a combined document and what its entries saved beside it) are
// written and finished apart, under a hidden folder of the destination, and
// given their names together once all of them are complete. An earlier file
// of such a name stays until the whole new set replaces it; a set that is
// dropped (a full disk, an error, a cancel) leaves the earlier files as they
// were. See docs/files-and-paths.md, "Outputs made whole".

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TOutputSet {
public:
    // Targets below Root are written below one hidden folder made in Root
    // on first use, keeping their path below Root; a target elsewhere below
    // a hidden folder of its own folder. An empty Root takes each target's
    // own folder.
    explicit TOutputSet(const QString& Root);
    // Drops what was not committed and removes the set's folders.
    ~TOutputSet();
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;

    // The path Target is written at until Commit (its folders made). Names
    // made from it (a document's further pages "X2.jpg", the folder of its
    // pictures) lie in the set too, as they would beside Target. Raises
    // EInOutError when the set's folder can't be made.
    QString Place(const QString& Target);
    // The target a path of the set stands for; any other path as it is.
    QString TargetOf(const QString& Path) const;
    // Whether Path lies in one of the set's folders.
    bool Holds(const QString& Path) const;

    // Gives every file written in the set its target's name, replacing a
    // file of that name, and answers the targets, sorted. When one can't be
    // named (a folder in its way, a file a run reads, a folder that can't
    // be made), the files named so far go back to what they were, the set
    // is dropped, and it raises EOutputWriteError ("Cannot write file
    // "target". " and the system's reason). The set can be used again.
    QStringList Commit();
    // Drops every file written in the set: the targets stay as they were.
    void Discard();

    // Text (a log line, an error) in which the folders of every set alive
    // in the process are shown as the folders their files are named into,
    // so that what a run tells names files as they end up on disk.
    static QString Shown(const QString& Text);

private:
    struct TStage;
    TStage& StageFor(const QString& Base);

    QString FRoot;
    std::vector<std::unique_ptr<TStage>> FStages;
};
