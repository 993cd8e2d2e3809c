#pragma once
// The node database of a personal folders file (the Unicode format): blocks
// with their trailers and checksums, data trees, subnode trees, the node and
// block B-trees, the allocation maps and the header. New space is always
// taken at the end of the file, so what a committed header refers to is never
// overwritten; the B-trees, the maps and the header are written by Commit.
// Blocks are written as they are made: what stays in memory is the index of
// nodes and blocks (24 bytes each) and the allocation maps.
//
// The file is written aside (a new file beside it, a copy of it when it
// exists) and takes its name only in Close, whole: a run that fails or
// stops leaves the file as it was, or no file. After a write that failed
// (a full disk) every further write and Close raise that failure.

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <vector>

WENDLORE_EXCEPTION(EPstError, Exception)

using TPstNid = quint32;
using TPstBid = quint64;

// Node types (the low five bits of a node id).
enum TPstNidType : quint32 {
    nidtHID = 0x00, nidtInternal = 0x01, nidtNormalFolder = 0x02, nidtSearchFolder = 0x03,
    nidtNormalMessage = 0x04, nidtAttachment = 0x05, nidtAssocMessage = 0x08,
    nidtHierarchyTable = 0x0D, nidtContentsTable = 0x0E, nidtAssocContentsTable = 0x0F,
    nidtAttachmentTable = 0x11, nidtRecipientTable = 0x12, nidtLTP = 0x1F,
};

constexpr TPstNid PstNid(quint32 Type, quint32 Index) { return (Index << 5) | Type; }
constexpr quint32 PstNidType(TPstNid Nid) { return Nid & 0x1F; }
constexpr quint32 PstNidIndex(TPstNid Nid) { return Nid >> 5; }

// The checksum of the format: CRC-32 (reflected, 0xEDB88320) from 0, not inverted.
quint32 PstCrc(const char* Data, qint64 Size);

struct TPstNode {
    TPstNid Nid = 0;
    TPstBid Data = 0;
    TPstBid Sub = 0;
    TPstNid Parent = 0;
};

struct TPstSubnode {
    TPstNid Nid = 0;
    TPstBid Data = 0;
    TPstBid Sub = 0;
};

class TPstFile {
public:
    // The largest data of one block, and of one heap allocation.
    static constexpr int kMaxBlockData = 8176;

    // A new, empty file (an existing one is replaced by Close).
    static std::unique_ptr<TPstFile> Create(const QString& FileName);
    // An existing file of the Unicode format, written without encoding; a
    // copy of it is what is written.
    static std::unique_ptr<TPstFile> Open(const QString& FileName);
    // Without Close, what was written goes and the file stays as it was.
    ~TPstFile();

    const QString& FileName() const { return FFileName; }

    // One data block; raises when Data exceeds a block.
    TPstBid WriteBlock(const QByteArray& Data);
    // A data tree over blocks given one by one (each at most a block).
    TPstBid WriteDataBlocks(const std::vector<QByteArray>& Blocks);
    // A data tree of any data, cut into full blocks.
    TPstBid WriteData(const QByteArray& Data);
    // A subnode tree; the entries need not be sorted. 0 for none.
    TPstBid WriteSubnodes(std::vector<TPstSubnode> Nodes);

    // The blocks of a data tree in order, and the data joined.
    std::vector<QByteArray> ReadDataBlocks(TPstBid Bid) const;
    QByteArray ReadData(TPstBid Bid) const;
    std::vector<TPstSubnode> ReadSubnodes(TPstBid Bid) const;

    const TPstNode* FindNode(TPstNid Nid) const;
    // Adds or replaces a node; the blocks a replaced node referred to (and
    // no one else does) are freed.
    void SetNode(const TPstNode& Node);
    const std::vector<TPstNode>& Nodes() const { return FNodes; }
    // Frees a data or subnode tree that no node refers to (a node being
    // built that failed).
    void ReleaseTree(TPstBid Bid);

    // A node id not yet used in the file.
    TPstNid NewNid(quint32 Type);

    // Writes the B-trees, the allocation maps and the header, then flushes.
    void Commit();
    // Commits and gives the file its name, replacing what was there;
    // raises EOutputWriteError (the file left as it was) when it can't.
    void Close();

    class TDataWriter;

private:
    struct TBlockRef {
        TPstBid Bid;
        quint64 Offset;
        quint16 Size;
        quint16 Refs;
    };
    struct TMapPage;

    explicit TPstFile(const QString& FileName);
    // Raises for a header of a file this writer can't add to.
    void CheckHeader(const QByteArray& H) const;
    void ReadHeader();
    void ReadTree(quint64 Offset, TPstBid Bid, bool Nodes, int Depth);
    TBlockRef* FindBlock(TPstBid Bid);
    const TBlockRef* FindBlock(TPstBid Bid) const;
    QByteArray ReadBlock(TPstBid Bid) const;
    TPstBid WriteRawBlock(const QByteArray& Data, bool Internal);
    TPstBid TreeOver(std::vector<TPstBid> Bids, quint64 Total);
    void Release(TPstBid Bid);
    quint64 Allocate(quint64 Size, quint64 Align);
    TMapPage& MapPage(quint64 Region);
    void MarkMap(quint64 Offset, quint64 Size, bool Used);
    void WriteAt(quint64 Offset, const QByteArray& Data);
    void WriteAt(quint64 Offset, const char* Data, qint64 Size);
    void FlushPending() const;
    // Flushes and waits for the disk.
    void Sync();
    // Raises the write that failed, if one did.
    void CheckWritable() const;
    [[noreturn]] void WriteFailed() const;
    QByteArray ReadAt(quint64 Offset, qint64 Size) const;
    template <typename Entry, typename Fill>
    std::pair<TPstBid, quint64> WriteBTree(const std::vector<Entry>& Entries, int LeafSize, quint8 PageType, Fill FillLeaf);
    void WriteMapPages();
    void WriteHeader();

    // Bytes written at FPendingAt and on, not yet in the file.
    static constexpr qsizetype kPendingLimit = 1 << 20;

    QString FFileName;
    mutable TOutputFile FFile;
    // Why a write failed: the file can't be finished after it.
    mutable QString FFailed;
    mutable QByteArray FPending;
    quint64 FPendingAt = 0;
    quint64 FEof = 0;
    TPstBid FNextBid = 4;
    TPstBid FNextPageBid = 1;
    quint32 FUnique = 0;
    quint32 FNextIndex[32] = {};
    std::vector<TPstNode> FNodes;      // by node id
    std::vector<TBlockRef> FBlocks;    // by block id; Refs 0 once freed
    std::vector<std::pair<quint64, quint64>> FOldPages; // tree pages of the last commit
    std::map<quint64, TMapPage> FMaps; // allocation map pages by region
    quint64 FNbtRoot[2] = {};          // bid, offset
    quint64 FBbtRoot[2] = {};
};

// Writes a data tree from pieces of any size, one block at a time.
class TPstFile::TDataWriter {
public:
    explicit TDataWriter(TPstFile& File) : FFile(File) {}
    void Write(const char* Data, qint64 Size);
    void Write(const QByteArray& Data) { Write(Data.constData(), Data.size()); }
    qint64 Size() const { return FTotal; }
    // The tree's id; the bytes written so far when nothing was written yet
    // to blocks (Small) are kept in memory for the caller to place itself.
    TPstBid Finish();
    // True while everything written fits in memory below Limit bytes; then
    // Pending() holds it and Finish need not be called.
    bool Small(qint64 Limit) const { return FBids.empty() && FTotal <= Limit; }
    const QByteArray& Pending() const { return FBuffer; }

private:
    TPstFile& FFile;
    QByteArray FBuffer;
    std::vector<TPstBid> FBids;
    qint64 FTotal = 0;
};
