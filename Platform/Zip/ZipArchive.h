#pragma once
// A small read-only ZIP reader over bytes already in memory (usually a file
// mapping): lists the items of the central directory (ZIP64 sizes and
// offsets included) and extracts one item, stored or deflated, into a
// caller's device. Every read is checked against the end of the block.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QIODevice;

WENDLORE_EXCEPTION(EZipError, Exception)

// One item of the central directory, as decoded from its record. Archives
// hold hundreds of thousands of items, so the archive keeps only where each
// record lies and decodes it when asked; the name stays in the archive's
// bytes (TZipArchive::EntryName).
struct TZipEntry {
    quint64 CompressedSize = 0;
    quint64 UncompressedSize = 0;
    quint64 LocalHeaderOffset = 0;
    quint64 NameOffset = 0;     // where the stored name begins in the archive's bytes
    quint32 Crc32 = 0;
    quint16 NameLength = 0;
    quint16 Method = 0;         // 0 stored, 8 deflated
    quint16 Flags = 0;
    bool IsDirectory = false;
    bool IsEncrypted = false;
};

// What a reading of the local headers found that holds no whole item: an
// item or header cut short by the end of the file, bytes where a header
// should begin.
struct TZipDamage {
    quint64 Offset = 0; // where it begins in the archive
    QString Name;       // the item's name, where its header still gives one
    QString Text;
};

class TZipArchive {
public:
    // Told, now and then, how many bytes of the directory were read: a
    // mapped file can let those pages go.
    using TReadProgress = std::function<void(qint64 Bytes)>;

    // Reads the central directory of the Size bytes at Data. The bytes must
    // stay valid while the archive is used. Raises EZipError when the block
    // is not a readable ZIP archive.
    TZipArchive(const uchar* Data, qint64 Size, const QString& FileName = QString(),
                const TReadProgress& OnRead = nullptr);

    // The items of an archive whose central directory is missing (a copy
    // that stopped early) or damaged, read from their local headers one
    // after the other: every item whose header and data are whole, with
    // what could not be read in Damage(). Raises nothing; an archive without
    // a single item has Count() 0.
    static std::unique_ptr<TZipArchive> FromLocalHeaders(const uchar* Data, qint64 Size,
                                                         const QString& FileName = QString());

    // True when the items come from the local headers.
    bool FromHeaders() const { return FFromHeaders; }
    const std::vector<TZipDamage>& Damage() const { return FDamage; }
    // The number of items the end record announces; -1 when there is none.
    qint64 AnnouncedCount() const { return FAnnounced; }
    // Read from the local headers: the reading met the central directory
    // after the last item, so that nothing after the items was cut off.
    bool ReachedDirectory() const { return FReachedDirectory; }

    int Count() const { return FFromHeaders ? int(FEntries.size()) : int(FRecords.size()); }
    TZipEntry Entry(int Index) const;
    // The item's local header lies at Offset, not where its directory record
    // says (a damaged record; the header was found another way). Entry and
    // every read of the item take Offset from then on.
    void MoveLocalHeader(int Index, quint64 Offset);
    // The item's name as stored, "/" separated; a directory ends with "/".
    QString EntryName(int Index) const;
    const QString& FileName() const { return FFileName; }

    // Where the item's data begins: after its local header, name and extra
    // field. Raises EZipError when the header is damaged or out of bounds.
    quint64 DataOffset(int Index) const;

    // Writes the whole item Index into Dest, checks its size and CRC-32, and
    // raises EZipError on damaged data, encryption or an unknown method.
    void ExtractItem(int Index, QIODevice* Dest) const;
    // The whole item Index in memory, checked and failing as ExtractItem.
    QByteArray ExtractBytes(int Index) const;
    // The deflated data of an item described by Entry, inflated whole from
    // In (its InLength bytes) into Out; true when it inflated to exactly the
    // item's size and CRC-32. False for anything else (Out then undefined):
    // the caller takes the way that tells what is wrong.
    static bool InflateWhole(const TZipEntry& Entry, const uchar* In, quint64 InLength, QByteArray& Out);

private:
    struct TFromHeaders {};
    TZipArchive(const uchar* Data, qint64 Size, const QString& FileName, TFromHeaders);
    void ReadCentralDirectory(const TReadProgress& OnRead);
    // The end record's place, its directory's place and size and its count;
    // false when the file has no end record.
    bool FindEnd(quint64& EndPos, quint64& DirOffset, quint64& DirSize, quint64& Total) const;
    // The ZIP64 end record that a locator before the end record at EndPos
    // names gives the directory's place and size and the count instead;
    // false when there is no locator. Raises EZipError when the locator
    // names no such record.
    bool ReadEnd64(quint64 EndPos, quint64& DirOffset, quint64& DirSize, quint64& Total) const;
    void ReadLocalHeaders();
    // The item whose local header is at Pos (its data descriptor included),
    // whole: then Entry holds it and Next is where the next one may begin.
    // Cut: the file (or Limit) ends inside it. Undelimited: where its data
    // ends cannot be told. Broken: its data descriptor is damaged; the next
    // item may begin at Next. The reason for each but Whole is in Damage.
    enum class TLocalItem { Whole, Cut, Undelimited, Broken };
    TLocalItem ReadLocalItem(quint64 Pos, quint64 Limit, TZipEntry& Entry, quint64& Next);
    void AddDamage(quint64 Offset, const QString& Name, const QString& Text);
    // Decodes the record at Pos of the central directory (which ends at
    // FDirEnd) into Entry; the size of the whole record.
    quint64 ReadRecord(quint64 Pos, quint64 Item, TZipEntry& Entry) const;
    const uchar* At(quint64 Offset, quint64 Length) const;

    const uchar* FData;
    quint64 FSize;
    quint64 FDirEnd = 0;
    QString FFileName;
    // Where each item's central record begins in FData: 8 bytes an item.
    std::vector<quint64> FRecords;
    // Read from the local headers: the items themselves.
    bool FFromHeaders = false;
    std::vector<TZipEntry> FEntries;
    std::vector<TZipDamage> FDamage;
    qint64 FAnnounced = -1;
    bool FReachedDirectory = false;
    // Item index -> local header offset, where the record's is wrong.
    std::map<int, quint64> FMovedHeaders;
};

// An item name from its stored bytes: UTF-8 when the name is flagged so or
// is valid UTF-8, else the original IBM PC code page.
QString DecodeZipName(const QByteArray& Name, bool Utf8Flag);

