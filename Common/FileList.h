#pragma once
// The ordered list of source entries of a conversion job. An entry is a
// folder plus a name: a file path on disk ("/home/u/Mail/a.eml") or an item
// of a mail archive (its folder path inside the archive, "Inbox\Work\",
// followed by its number). Folders are stored once each in a folder table;
// once the list is complete a common base path can be taken off them.
//
// Each entry can carry named data blocks ("mail", "recno", ...). A block is
// freed by the disposer registered on the list for its name when the list is
// cleared, an entry is deleted or the list is freed; a block without a
// disposer (a plain number, say) is left alone.

#include "Common/CustomInfo.h"
#include "Common/Method.h"
#include "Common/TObject.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class TDataList;
class TFileList;

// One entry.
struct TFileRec {
    int PathID = 0;                     // index of the entry's folder in the folder table
    QString Name;                       // the entry's name without its folder
    PCustomInfo CustomInfo = nullptr;   // head of the entry's named blocks; null until first used
};

// Frees a block stored under one name.
using TDestroyCustomInfoRef = std::function<void(void* Data)>;
// Negative, zero or positive as entry Index1 sorts before, with or after Index2.
using TFileListCompare = std::function<int(TFileList& List, int Index1, int Index2)>;

class TFileList : public TObject {
public:
    TFileList();
    ~TFileList() override;
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    int Count() const;
    // Appends an entry and returns its position. The folder part is the text
    // up to and including the last '/' or '\'.
    int Add(const QString& FileName);
    // Records FileName for deletion when the list is freed (with bFolder, its
    // whole folder), then adds it.
    int AddTemp(const QString& FileName, bool bFolder);
    // Removes the entry, freeing its named blocks; the folder table stays.
    void Delete(int Index);
    // Deletes the entry whose full path is FileName, if there is one.
    void Remove(const QString& FileName);
    // Frees every entry's named blocks and empties the entries, the folders
    // and the base path. Temporary files and disposers stay.
    void Clear();
    // Clear, then a copy of AList's folders, entries (without blocks) and
    // base path; fires OnChange.
    void Assign(const TFileList& AList);
    // The position of the entry whose full path is FilePath; -1 when none.
    int IndexOF(const QString& FilePath) const;
    // Extensions: ';'-separated, each with or without its '.'; letter case ignored.
    bool ExtensionExists(const QString& Extensions) const;
    // Moves an entry; nothing unless both positions are valid and differ.
    void Move(int IndexFrom, int IndexTo);
    void Sort(const TFileListCompare& SortFunc);
    // The GetFile text of every entry, in order.
    QStringList GetStringList() const;
    // Takes the longest common folder of the entries off them as base path.
    void FindBasePath();
    // Puts the base path back in front of every folder and empties it.
    void RemoveBasePath();

    const QString& BasePath() const { return FBasePath; }
    // Takes Value (with a trailing delimiter) off the front of every folder;
    // fires OnChange.
    void SetBasePath(const QString& Value);
    qintptr Tag() const { return FTag; }
    void SetTag(qintptr Value) { FTag = Value; }
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

    // Folder and name of the entry, relative to the base path when one is set.
    QString GetFile(int Index) const;
    // Replaces the entry's name only.
    void SetFile(int Index, const QString& Value);
    // The full path: base path, folder and name.
    QString GetPath(int Index) const;
    // The entry's chain head, made (unnamed and empty) on first use.
    PCustomInfo GetCustomInfo(int Index);
    // The block stored under Name; null when absent.
    void* GetInfo(int Index, const QString& Name);
    void SetInfo(int Index, const QString& Name, void* Data);
    // The disposer for blocks named Name (exact letter case); null when none.
    TDestroyCustomInfoRef GetOnDestroyCustomInfo(const QString& Name) const;
    void SetOnDestroyCustomInfo(const QString& Name, const TDestroyCustomInfoRef& Value);

private:
    TFileRec* Rec(int Index) const;
    void DisposeCustomInfo(TFileRec* Rec);
    void DoChange();
    void DeleteTemporaryFiles();

    std::unique_ptr<TDataList> FList;
    QHash<QString, int> FPaths; // folder text as added -> folder index; exact, as paths on disk are
    QStringList FPathID;
    std::vector<std::pair<QString, bool>> FDeleted;
    QString FBasePath;
    qintptr FTag = 0;
    std::map<QString, TDestroyCustomInfoRef> FOnDestroyCustomInfo;
    TNotifyEvent FOnChange;
};
