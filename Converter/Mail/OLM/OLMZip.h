#pragma once
// The ZIP container of an OLM archive: the file is mapped once, each item
// is joined to its local header, and its bytes are read straight from the
// mapping (stored items, the first bytes of deflated ones) or extracted
// whole through the ZIP engine.

#include "Common/TObject.h"

#include <QIODevice>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TmFilePointer;
class TZipArchive;
struct TZipEntry;
class TOLMZipFile;

// A read-only stream over memory it does not own; writing changes nothing.
class TFixedMemStream : public QIODevice {
public:
    TFixedMemStream(const void* Ptr, qint64 Size);
    qint64 size() const override { return FSize; }
    bool isSequential() const override { return false; }
    // Does nothing: the memory is fixed.
    void SetSize(qint64) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return 0; }

private:
    const char* FPtr;
    qint64 FSize;
};

// The archive's own form of an item's name in the ZIP: "\" separated, as
// the archive's folder paths are ("Local\Inbox\message_00001.xml"). ZIP
// separates with "/" only; a "\" that the ZIP name holds is part of a
// folder's or file's name, and is kept inside that name as kNameBackslash
// (a private-use character, which no real name holds), so that
// "Back\slash" stays one folder.
constexpr QChar kNameBackslash = QChar(0xF05C);
QString ArchivePathOfZipName(QString ZipName);
// One part of an archive path as its owner named it: kNameBackslash back
// to "\".
QString NameOfArchivePart(QString Part);

// Something of the archive that cannot be read, or not as it should be:
// an item cut short, a name that differs from its local header, an item
// that lies in no folder. Opening goes on; the run tells each of these.
struct TOLMDamage {
    QString Name;       // the item's name ("\\" separated), else the archive's file name
    QString Text;
    bool Lost = true;   // something could not be read; else all of it could
};

struct TOLMZipItem {
    TOLMZipFile* FOwner = nullptr;
    int FIdx = 0;      // index in the ZIP engine
    int FScanIdx = -1; // FIdx when its local header is known (where the directory says, or found by its name); -1 for a directory or a missing header

    // The engine's name of the item, "\" separated, without a trailing separator.
    QString FileName() const;
    bool IsFolder() const;
    // The item's bytes as a new stream owned by the caller: all of them when
    // MaxSize is 0, else at most the first MaxSize. Null for a directory.
    // The position on return is not defined.
    std::unique_ptr<QIODevice> Unpacked(qint64 MaxSize = 0) const;

private:
    // The item's directory record, told to the file's view as read.
    TZipEntry Record() const;
    // The whole deflated item read through the file; null when it is not
    // plainly whole and right.
    std::unique_ptr<QIODevice> ReadThroughFile(const TZipEntry& Entry) const;
};
using POLMZipItem = TOLMZipItem*;

class TOLMZipFile : public TObject {
public:
    // Maps and lists the archive; raises when it cannot be opened or
    // holds no readable ZIP item. An archive whose central directory is
    // missing (a copy that stopped early) or damaged is read from its local
    // headers, and what could not be read is in Damage(). Messages name
    // the archive Shown (FileName when empty).
    explicit TOLMZipFile(const QString& FileName, const QString& Shown = QString());
    ~TOLMZipFile() override;

    const QString& FileName() const { return FFileName; }
    int Count() const { return int(FItems.size()); }
    POLMZipItem GetItem(int Idx) const;
    // The index of the item of that name ("\" separators), or -1. An item
    // whose name matches exactly wins; else the first one that matches
    // ignoring letter case.
    int FindFile(const QString& FileName) const;

    // A pass over every item tells each item it comes to: the pages of the
    // directory it has read are let go now and then, so that a pass over a
    // large archive does not keep its whole directory in memory.
    void Passed(int Idx) const;

    const TZipArchive& Arc() const { return *FArc; }
    const TmFilePointer& Ptr() const { return *FPtr; }
    // What opening found damaged, in archive order.
    const std::vector<TOLMDamage>& Damage() const { return FDamage; }

private:
    void ListItems();
    // Notes what a reading from the local headers could not read.
    void NoteHeaderReading(const QString& Reason);
    // The local header (with its name) that lies where the directory puts
    // the item's; empty when there is none, or it runs past the end.
    QByteArray LocalHeader(const TZipEntry& Entry) const;
    // What is damaged, with the index of the item it concerns.
    using TItemDamage = std::pair<int, TOLMDamage>;
    // Adds to Damage that the item's local header bears another name.
    void CheckLocalName(const TOLMZipItem& Item, const TZipEntry& Entry, const QByteArray& Header,
                        std::vector<TItemDamage>& Damage) const;
    // Items whose directory record puts their local header where there is
    // none: each is joined to the header of its name that no other item has
    // (found by a scan of the file), and Damage says so.
    void FindMovedHeaders(std::vector<TItemDamage>& Damage);

    std::unique_ptr<TmFilePointer> FPtr;
    std::unique_ptr<TZipArchive> FArc;
    QString FFileName;
    // One record an item, in one block: the list never changes once made,
    // so the records keep their addresses.
    std::vector<TOLMZipItem> FItems;
    // Every item by the hash of its case-folded name, sorted by hash and
    // then index; the names themselves stay in the archive's directory.
    struct TNameKey {
        quint32 Hash;
        qint32 Index;
    };
    std::vector<TNameKey> FNames;
    std::vector<TOLMDamage> FDamage;
};

// One whole-item extraction through the ZIP engine.
class TOLMZipItemHelper : public TObject {
public:
    static void Unpack(const TZipArchive& Arc, int Idx, QIODevice* Stream);
};

// Raw DEFLATE (no zlib or gzip wrapper) from Source into Dest with a 32 KiB
// window, until Dest is full, the input is used up or the last block ends.
// The number of bytes written; 0 on a data error.
int InflateRawPartial(const void* Source, qint64 SourceLength, void* Dest, int DestLength);
