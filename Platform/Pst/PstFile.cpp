/*
 * Reads and writes the lower layers of a PST file: blocks, the two B-trees that find nodes and
 * blocks, the allocation maps and the header. Open copies an existing file and loads both trees
 * into the sorted lists FNodes and FBlocks; Create starts with none. New values become blocks at
 * the end of the file, and SetNode points nodes at them and releases what they replace. The header
 * leads to the new state once Commit has written trees, maps and header in that order; Close
 * commits and finishes the file. After a failed write, FFailed makes further reads and writes
 * throw.
 */
#include "Platform/Pst/PstFile.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>

#include <unistd.h>
#include <zlib.h>

namespace {

constexpr quint64 kPage = 512;
constexpr quint64 kFirstMap = 0x4400;   // the first allocation map page
// The 496 map bytes of one page have 3968 bits, each for 64 bytes: 496 * 8 * 64 = 0x3E000.
constexpr quint64 kRegion = 0x3E000;    // bytes one allocation map page covers
constexpr quint64 kDensityList = 0x4200;
constexpr int kHeaderSize = 564;
// An XBLOCK has a head of 8 bytes and 8 bytes per id, so a full one takes 8 + 8 * 1021 = 8176
// bytes.
constexpr int kMaxTreeEntries = 1021;   // block ids in one XBLOCK
// Subnode blocks have a head of 8 bytes too. Leaf entries take 24 bytes and inner entries 16, so
// both limits come to 8168 bytes.
constexpr int kMaxSubnodeLeaf = 340;
constexpr int kMaxSubnodeInner = 510;
constexpr quint8 kPageBbt = 0x80, kPageNbt = 0x81, kPageFMap = 0x82, kPagePMap = 0x83, kPageAMap = 0x84,
                 kPageFPMap = 0x85, kPageDList = 0x86;

// Ties a block or page to its place: the xor of offset and id is folded to 16 bits. Offset 0x4800
// with id 4 gives 0x4804.
quint16 Signature(quint64 Offset, quint64 Bid)
{
    const quint64 x = Offset ^ Bid;
    return quint16((x >> 16) ^ x);
}

// Rounds v up to a multiple of a, which must not be 0: 116 with 64 gives 128, and 128 stays 128.
quint64 AlignUp(quint64 v, quint64 a) { return (v + a - 1) / a * a; }

// There is no bounds check here: the caller must have sized B to hold At plus the width of T.
template <typename T> void Put(QByteArray& B, int At, T v) { qToLittleEndian<T>(v, B.data() + At); }
// Offsets often come from counts read out of the file, so a read that would leave the buffer
// raises EPstError.
template <typename T> T Get(const QByteArray& B, int At)
{
    if (At < 0 || At + int(sizeof(T)) > B.size()) throw EPstError(QStringLiteral("PST structure is damaged"));
    return qFromLittleEndian<T>(B.constData() + At);
}

// The special pages at the start of allocation region k: the allocation map,
// then, where due, the page map, the free map and the free page map.
std::vector<quint8> RegionPages(quint64 k)
{
    // The order is that on disk: WriteMapPages puts entry i at i * 512 bytes into the region, and
    // Allocate keeps blocks behind the last one. Region 0 has two such pages, region 1 has one and
    // region 128 has three.
    std::vector<quint8> P{kPageAMap};
    if (k % 8 == 0) P.push_back(kPagePMap);
    if (k >= 128 && (k - 128) % 496 == 0) P.push_back(kPageFMap);
    if (k >= 1024 && (k - 1024) % 3968 == 0) P.push_back(kPageFPMap);
    return P;
}

// A page with its trailer: type, signature, checksum and id.
void SealPage(QByteArray& Page, quint8 Type, quint16 Sig, quint64 Bid)
{
    // The page must be 512 bytes long and its first 496 bytes final, since the checksum covers
    // exactly those.
    Page[496] = char(Type);
    Page[497] = char(Type);
    Put<quint16>(Page, 498, Sig);
    Put<quint32>(Page, 500, PstCrc(Page.constData(), 496));
    Put<quint64>(Page, 504, Bid);
}

} // namespace

// Starting from all ones makes zlib's register 0, and the last xor takes back its closing
// inversion, so empty data gives 0. Between two pieces the inversions cancel, so splitting the
// data does not change the sum.
quint32 PstCrc(const char* Data, qint64 Size)
{
    // zlib's CRC-32 inverts before and after; the format's does neither.
    uLong c = 0xFFFFFFFFul;
    while (Size > 0) {
        // zlib takes the length as an unsigned int, so long data goes in pieces of at most 1 GiB.
        const uInt n = uInt(std::min<qint64>(Size, 1 << 30));
        c = crc32(c, reinterpret_cast<const Bytef*>(Data), n);
        Data += n;
        Size -= n;
    }
    return quint32(c ^ 0xFFFFFFFFul);
}

// The allocation map of one region, loaded or made by MapPage and written back by WriteMapPages
// when Dirty. Each bit stands for 64 bytes, the highest bit of a byte first; a set bit means the
// space is taken.
struct TPstFile::TMapPage {
    QByteArray Bits = QByteArray(496, '\0');
    bool Dirty = false;
    bool Fresh = false; // made in this session: its special pages are written too
};

TPstFile::TPstFile(const QString& FileName) : FFileName(FileName), FFile(FileName) {}

TPstFile::~TPstFile() = default;

std::unique_ptr<TPstFile> TPstFile::Create(const QString& FileName)
{
    std::unique_ptr<TPstFile> F(new TPstFile(FileName));
    if (!F->FFile.Open(true, true))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F->FFile.errorString()));
    // With the end placed right at the first map page, MapPage finds region 0 not yet there and
    // makes it.
    F->FEof = kFirstMap;
    // First index of each node type, from which NewNid counts up; a type still at 0 gets 0x400 in
    // the loop below.
    F->FNextIndex[nidtNormalFolder] = 0x401;
    F->FNextIndex[nidtSearchFolder] = 0x4000;
    F->FNextIndex[nidtNormalMessage] = 0x10000;
    F->FNextIndex[nidtAssocMessage] = 0x8000;
    for (quint32& n : F->FNextIndex)
        if (n == 0) n = 0x400;
    // Fills the space of the header and the density list, which WriteHeader overwrites at the
    // first Commit. Until then the file has no valid header.
    F->WriteAt(0, QByteArray(int(kFirstMap), '\0'));
    return F;
}

std::unique_ptr<TPstFile> TPstFile::Open(const QString& FileName)
{
    // The header is checked twice: first in the original, so that a refusal costs no copy, then by
    // ReadHeader in the copy that is worked on.
    std::unique_ptr<TPstFile> F(new TPstFile(FileName));
    // A file that can't be added to is refused before anything is written.
    QFile Original(FileName);
    if (!Original.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Original.errorString()));
    F->CheckHeader(Original.read(kHeaderSize));
    Original.close();
    if (!F->FFile.Open(true, true))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F->FFile.errorString()));
    if (const QString Error = CopyFileInto(FileName, F->FFile); !Error.isEmpty())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, Error));
    F->ReadHeader();
    return F;
}

// ---- Reading ---------------------------------------------------------------

QByteArray TPstFile::ReadAt(quint64 Offset, qint64 Size) const
{
    // Bytes gathered in FPending are not in the file yet, so they are flushed before a read:
    // Release may read back a block written a moment ago. A short read counts as a truncated file.
    CheckWritable();
    FlushPending();
    // A seek writes what the device holds back.
    errno = 0;
    if (!FFile.seek(qint64(Offset))) {
        FFile.SetWriteError(errno);
        WriteFailed();
    }
    const QByteArray B = FFile.read(Size);
    if (B.size() != Size) throw EPstError(QStringLiteral("PST file is truncated: %1").arg(FFileName));
    return B;
}

void TPstFile::CheckHeader(const QByteArray& H) const
{
    if (H.size() < kHeaderSize) throw EPstError(QStringLiteral("PST file is truncated: %1").arg(FFileName));
    if (H.left(4) != QByteArray("!BDN", 4) || H.mid(8, 2) != QByteArray("SM", 2))
        throw EPstError(QStringLiteral("Not a PST file: %1").arg(FFileName));
    if (Get<quint16>(H, 10) < 23)
        throw EPstError(QStringLiteral("Messages can only be added to PST files of the Unicode format: %1").arg(FFileName));
    // The sum covers bytes 8 to 523, the span WriteHeader computes it over, so the encoding byte
    // at 513 is included.
    if (Get<quint32>(H, 524) != PstCrc(H.constData() + 8, 516))
        throw EPstError(QStringLiteral("The header of the PST file is damaged: %1").arg(FFileName));
    if (H.at(513) != 0)
        throw EPstError(QStringLiteral("Messages can only be added to PST files written without encoding: %1").arg(FFileName));
}

void TPstFile::ReadHeader()
{
    const QByteArray H = ReadAt(0, kHeaderSize);
    CheckHeader(H);
    FNextPageBid = Get<quint64>(H, 32);
    FUnique = Get<quint32>(H, 40);
    for (int i = 0; i < 32; ++i) FNextIndex[i] = Get<quint32>(H, 44 + 4 * i);
    FNextBid = Get<quint64>(H, 516);
    FEof = Get<quint64>(H, 184);
    // A root pair holds the page id at [0] and its offset at [1]; ReadTree takes the offset first.
    FNbtRoot[0] = Get<quint64>(H, 216);
    FNbtRoot[1] = Get<quint64>(H, 224);
    FBbtRoot[0] = Get<quint64>(H, 232);
    FBbtRoot[1] = Get<quint64>(H, 240);
    ReadTree(FNbtRoot[1], FNbtRoot[0], true, 0);
    ReadTree(FBbtRoot[1], FBbtRoot[0], false, 0);
    // FindNode, FindBlock and SetNode search by halving, so both lists must be in ascending order
    // of id.
    std::sort(FNodes.begin(), FNodes.end(), [](const TPstNode& a, const TPstNode& b) { return a.Nid < b.Nid; });
    std::sort(FBlocks.begin(), FBlocks.end(), [](const TBlockRef& a, const TBlockRef& b) { return a.Bid < b.Bid; });
    // Ids stay above every id in use, whatever the header says.
    for (const TPstNode& N : FNodes)
        FNextIndex[PstNidType(N.Nid)] = std::max(FNextIndex[PstNidType(N.Nid)], PstNidIndex(N.Nid) + 1);
    // Ids go up in steps of 4 and the two low bits are flags: with 0x16 as the highest id in use,
    // the next is at least 0x14 + 4 = 0x18.
    if (!FBlocks.empty()) FNextBid = std::max(FNextBid, (FBlocks.back().Bid & ~quint64(3)) + 4);
}

// Walks one B-tree from the page at Offset down and appends its leaf entries to FNodes or FBlocks.
// Bid is the id the parent gave for the page, so a page that is intact but not the one meant is
// refused too. The depth limit ends the walk if damaged pages refer to each other in a circle.
void TPstFile::ReadTree(quint64 Offset, TPstBid Bid, bool Nodes, int Depth)
{
    if (Depth > 16) throw EPstError(QStringLiteral("PST structure is damaged: %1").arg(FFileName));
    const QByteArray P = ReadAt(Offset, kPage);
    if (Get<quint32>(P, 500) != PstCrc(P.constData(), 496) || Get<quint64>(P, 504) != Bid
        || quint8(P.at(496)) != (Nodes ? kPageNbt : kPageBbt))
        throw EPstError(QStringLiteral("A B-tree page of the PST file is damaged: %1").arg(FFileName));
    // Remembered so that the next Commit, which writes the trees anew, can mark these pages free.
    FOldPages.push_back({Offset, kPage});
    // Bytes 488, 490 and 491 give the number of entries, their size and the level, which is 0 for
    // a leaf. Entries have to fit in the 488 bytes before these.
    const int Count = quint8(P.at(488)), Size = quint8(P.at(490)), Level = quint8(P.at(491));
    if (Size == 0 || Count * Size > 488) throw EPstError(QStringLiteral("PST structure is damaged: %1").arg(FFileName));
    for (int i = 0; i < Count; ++i) {
        const int e = i * Size;
        if (Level > 0) {
            ReadTree(Get<quint64>(P, e + 16), Get<quint64>(P, e + 8), Nodes, Depth + 1);
        } else if (Nodes) {
            FNodes.push_back({Get<quint32>(P, e), Get<quint64>(P, e + 8), Get<quint64>(P, e + 16), Get<quint32>(P, e + 24)});
        } else {
            FBlocks.push_back({Get<quint64>(P, e), Get<quint64>(P, e + 8), Get<quint16>(P, e + 16), Get<quint16>(P, e + 18)});
        }
    }
}

// Bit 0 of an id is ignored in the search. A block with no references left stays in the list until
// Commit but counts as missing here. The pointer goes into FBlocks, so writing a block may
// invalidate it.
TPstFile::TBlockRef* TPstFile::FindBlock(TPstBid Bid)
{
    Bid &= ~quint64(1);
    auto It = std::lower_bound(FBlocks.begin(), FBlocks.end(), Bid, [](const TBlockRef& b, TPstBid v) { return b.Bid < v; });
    return It != FBlocks.end() && It->Bid == Bid && It->Refs > 0 ? &*It : nullptr;
}

const TPstFile::TBlockRef* TPstFile::FindBlock(TPstBid Bid) const
{
    return const_cast<TPstFile*>(this)->FindBlock(Bid);
}

QByteArray TPstFile::ReadBlock(TPstBid Bid) const
{
    const TBlockRef* B = FindBlock(Bid);
    if (!B) throw EPstError(QStringLiteral("A block of the PST file is missing: %1").arg(FFileName));
    const QByteArray Data = ReadAt(B->Offset, B->Size);
    // Data is padded so that the 16-byte trailer ends on a multiple of 64: for 100 bytes the block
    // takes 128, and the trailer starts at 112.
    const QByteArray Trailer = ReadAt(B->Offset + AlignUp(B->Size + 16u, 64) - 16, 16);
    if (Get<quint32>(Trailer, 4) != PstCrc(Data.constData(), Data.size()))
        throw EPstError(QStringLiteral("A block of the PST file is damaged: %1").arg(FFileName));
    return Data;
}

// Gives the leaf blocks of a value in order, with their boundaries kept; ReadData joins them. Id 0
// means no value and gives an empty list.
std::vector<QByteArray> TPstFile::ReadDataBlocks(TPstBid Bid) const
{
    std::vector<QByteArray> Out;
    if (Bid == 0) return Out;
    // Bit 1 of the id marks an internal block, one that lists other blocks; without it the block
    // itself is the data.
    if (!(Bid & 2)) {
        Out.push_back(ReadBlock(Bid));
        return Out;
    }
    const QByteArray X = ReadBlock(Bid);
    const int Level = quint8(X.at(1)), Count = Get<quint16>(X, 2);
    if (X.at(0) != 1 || Level < 1 || Level > 2) throw EPstError(QStringLiteral("PST structure is damaged: %1").arg(FFileName));
    for (int i = 0; i < Count; ++i) {
        const TPstBid Child = Get<quint64>(X, 8 + 8 * i);
        if (Level == 1) {
            Out.push_back(ReadBlock(Child));
        } else {
            // A level 2 block lists level 1 blocks, so each child is expanded by a further call.
            for (QByteArray& B : ReadDataBlocks(Child)) Out.push_back(std::move(B));
        }
    }
    return Out;
}

QByteArray TPstFile::ReadData(TPstBid Bid) const
{
    QByteArray Out;
    for (const QByteArray& B : ReadDataBlocks(Bid)) Out += B;
    return Out;
}

// Flattens a subnode tree into one list. Leaf entries are 24 bytes (id, data, subnodes); inner
// entries are 16 bytes, with the child block in the second half. Subnodes of the subnodes are not
// followed, just their ids returned.
std::vector<TPstSubnode> TPstFile::ReadSubnodes(TPstBid Bid) const
{
    std::vector<TPstSubnode> Out;
    if (Bid == 0) return Out;
    const QByteArray S = ReadBlock(Bid);
    const int Level = quint8(S.at(1)), Count = Get<quint16>(S, 2);
    if (S.at(0) != 2) throw EPstError(QStringLiteral("PST structure is damaged: %1").arg(FFileName));
    for (int i = 0; i < Count; ++i) {
        if (Level == 0) {
            const int e = 8 + 24 * i;
            Out.push_back({Get<quint32>(S, e), Get<quint64>(S, e + 8), Get<quint64>(S, e + 16)});
        } else {
            for (const TPstSubnode& N : ReadSubnodes(Get<quint64>(S, 8 + 16 * i + 8))) Out.push_back(N);
        }
    }
    return Out;
}

// The result points into FNodes and may be invalid after SetNode inserts a node; null when there
// is no such node.
const TPstNode* TPstFile::FindNode(TPstNid Nid) const
{
    auto It = std::lower_bound(FNodes.begin(), FNodes.end(), Nid, [](const TPstNode& n, TPstNid v) { return n.Nid < v; });
    return It != FNodes.end() && It->Nid == Nid ? &*It : nullptr;
}

// ---- Writing blocks -----------------------------------------------------------

void TPstFile::WriteAt(quint64 Offset, const QByteArray& Data)
{
    WriteAt(Offset, Data.constData(), Data.size());
}

void TPstFile::WriteAt(quint64 Offset, const char* Data, qint64 Size)
{
    CheckWritable();
    // Space is taken at the end, so blocks mostly follow one another: they
    // are gathered and written with one call.
    if (!FPending.isEmpty() && Offset != FPendingAt + quint64(FPending.size())) FlushPending();
    // FPendingAt is the file offset of the first gathered byte. A write that does not continue
    // right behind the last one has been preceded by a flush, so the buffer is one unbroken run.
    if (FPending.isEmpty()) FPendingAt = Offset;
    FPending.append(Data, Size);
    if (FPending.size() >= kPendingLimit) FlushPending();
}

void TPstFile::FlushPending() const
{
    if (FPending.isEmpty()) return;
    // Cleared first so that an error left from an earlier call is not taken for the reason of this
    // one.
    errno = 0;
    if (!FFile.seek(qint64(FPendingAt)) || FFile.write(FPending) != FPending.size()) {
        FFile.SetWriteError(errno);
        // The bytes are dropped because the failure is final: WriteFailed sets FFailed, and
        // CheckWritable then throws before anything else is written.
        FPending.clear();
        WriteFailed();
    }
    FPending.resize(0);
}

void TPstFile::CheckWritable() const
{
    if (!FFailed.isEmpty()) throw EOutputWriteError(FFailed);
}

void TPstFile::WriteFailed() const
{
    // The blocks already written refer to what was lost: nothing more can
    // be added, and the file is not finished.
    if (FFailed.isEmpty()) FFailed = QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile.errorString());
    throw EOutputWriteError(FFailed);
}

// Stores one block with its trailer at the end of the file and enters it in FBlocks. Internal is
// for blocks that list other blocks and sets bit 1 of the id, by which readers and Release tell
// the two kinds apart.
TPstBid TPstFile::WriteRawBlock(const QByteArray& Data, bool Internal)
{
    if (Data.size() > kMaxBlockData) throw EPstError(QStringLiteral("PST block too large"));
    const TPstBid Bid = FNextBid | (Internal ? 2 : 0);
    // Steps of 4 leave the flag bits alone and make each id higher than the one before, so
    // appending to FBlocks keeps it sorted.
    FNextBid += 4;
    const quint64 Size = AlignUp(quint64(Data.size()) + 16, 64);
    // The place must be known before the trailer is built, as the signature depends on it.
    const quint64 Offset = Allocate(Size, 64);
    // The padding and the trailer: size, signature, checksum and id.
    char Tail[80] = {};
    // Length of the padding, 0 to 63, so padding and trailer fit in the 80 bytes. For 100 bytes of
    // data: 128 - 100 - 16 = 12.
    const int t = int(Size) - Data.size() - 16;
    qToLittleEndian<quint16>(quint16(Data.size()), Tail + t);
    qToLittleEndian<quint16>(Signature(Offset, Bid), Tail + t + 2);
    qToLittleEndian<quint32>(PstCrc(Data.constData(), Data.size()), Tail + t + 4);
    qToLittleEndian<quint64>(Bid, Tail + t + 8);
    WriteAt(Offset, Data);
    WriteAt(Offset + quint64(Data.size()), Tail, t + 16);
    // A new block starts with a count of 2, which stands for one user: Release frees a block when
    // its count falls to 1.
    FBlocks.push_back({Bid, Offset, quint16(Data.size()), 2});
    return Bid;
}

TPstBid TPstFile::WriteBlock(const QByteArray& Data)
{
    return WriteRawBlock(Data, false);
}

// Puts data blocks under one id. A single block needs no tree and is returned as it is; up to 1021
// go under one XBLOCK, more under a second level. Bids must not be empty, and Total is the number
// of bytes in the blocks together.
TPstBid TPstFile::TreeOver(std::vector<TPstBid> Bids, quint64 Total)
{
    if (Bids.size() == 1) return Bids.front();
    auto XBlock = [this](int Level, const TPstBid* Ids, int Count, quint64 Bytes) {
        QByteArray X(8 + 8 * Count, '\0');
        X[0] = 1;
        X[1] = char(Level);
        Put<quint16>(X, 2, quint16(Count));
        Put<quint32>(X, 4, quint32(Bytes));
        for (int i = 0; i < Count; ++i) Put<quint64>(X, 8 + 8 * i, Ids[i]);
        return WriteRawBlock(X, true);
    };
    // The byte count has a field of 32 bits in the block.
    if (Total > 0xFFFFFFFFull) throw EPstError(QStringLiteral("A value of more than 4 GB can not be stored in a PST file"));
    if (Bids.size() <= size_t(kMaxTreeEntries)) return XBlock(1, Bids.data(), int(Bids.size()), Total);
    // Full blocks but the last: each XBLOCK covers its share of the bytes.
    std::vector<TPstBid> Upper;
    quint64 Left = Total;
    // 2500 blocks make groups of 1021, 1021 and 458 ids, and the three blocks written for them go
    // under one of level 2.
    for (size_t i = 0; i < Bids.size(); i += kMaxTreeEntries) {
        const int n = int(std::min<size_t>(kMaxTreeEntries, Bids.size() - i));
        const quint64 Bytes = std::min<quint64>(Left, quint64(n) * kMaxBlockData);
        Upper.push_back(XBlock(1, Bids.data() + i, n, Bytes));
        Left -= Bytes;
    }
    if (Upper.size() > size_t(kMaxTreeEntries)) throw EPstError(QStringLiteral("A value too large for a PST file"));
    return XBlock(2, Upper.data(), int(Upper.size()), Total);
}

// Unlike WriteData, this keeps the block boundaries of the caller, for tables whose rows must not
// be cut. No blocks give id 0.
TPstBid TPstFile::WriteDataBlocks(const std::vector<QByteArray>& Blocks)
{
    if (Blocks.empty()) return 0;
    std::vector<TPstBid> Bids;
    quint64 Total = 0;
    for (const QByteArray& B : Blocks) {
        Bids.push_back(WriteRawBlock(B, false));
        Total += quint64(B.size());
    }
    // Above 1021 blocks, TreeOver works out the bytes of each group from full blocks, which holds
    // just when those before the last are full.
    if (Bids.size() > size_t(kMaxTreeEntries))
        for (size_t i = 0; i + 1 < Blocks.size(); ++i)
            if (Blocks[i].size() != kMaxBlockData) throw EPstError(QStringLiteral("A table too large for a PST file"));
    return TreeOver(std::move(Bids), Total);
}

// Empty data still becomes one empty block, so the id returned is not 0.
TPstBid TPstFile::WriteData(const QByteArray& Data)
{
    TDataWriter W(*this);
    W.Write(Data);
    return W.Finish();
}

// Collects bytes until a block is full and writes it at once, so a large value can come in pieces
// without being held in memory as a whole.
void TPstFile::TDataWriter::Write(const char* Data, qint64 Size)
{
    FTotal += Size;
    while (Size > 0) {
        const qint64 n = std::min<qint64>(Size, kMaxBlockData - FBuffer.size());
        FBuffer.append(Data, n);
        Data += n;
        Size -= n;
        if (FBuffer.size() == kMaxBlockData) {
            FBids.push_back(FFile.WriteRawBlock(FBuffer, false));
            FBuffer.clear();
        }
    }
}

TPstBid TPstFile::TDataWriter::Finish()
{
    // The rest becomes the last, shorter block. If the data ended exactly on a block boundary
    // there is no rest, and an empty block is written just for a value with no bytes.
    if (!FBuffer.isEmpty() || FBids.empty()) FBids.push_back(FFile.WriteRawBlock(FBuffer, false));
    FBuffer.clear();
    // The ids are given away and the total is not reset, so a writer serves for one value.
    return FFile.TreeOver(std::move(FBids), quint64(FTotal));
}

// Stores the list in order of id, as one leaf or as leaves under one inner block, and returns the
// id of the top block; an empty list gives 0.
TPstBid TPstFile::WriteSubnodes(std::vector<TPstSubnode> Nodes)
{
    if (Nodes.empty()) return 0;
    std::sort(Nodes.begin(), Nodes.end(), [](const TPstSubnode& a, const TPstSubnode& b) { return a.Nid < b.Nid; });
    auto Leaf = [this](const TPstSubnode* N, int Count) {
        QByteArray S(8 + 24 * Count, '\0');
        S[0] = 2;
        Put<quint16>(S, 2, quint16(Count));
        for (int i = 0; i < Count; ++i) {
            Put<quint64>(S, 8 + 24 * i, N[i].Nid);
            Put<quint64>(S, 16 + 24 * i, N[i].Data);
            Put<quint64>(S, 24 + 24 * i, N[i].Sub);
        }
        return WriteRawBlock(S, true);
    };
    if (Nodes.size() <= size_t(kMaxSubnodeLeaf)) return Leaf(Nodes.data(), int(Nodes.size()));
    // Rounded up: 700 subnodes need (700 + 339) / 340 = 3 leaves, holding 340, 340 and 20.
    const size_t Leaves = (Nodes.size() + kMaxSubnodeLeaf - 1) / kMaxSubnodeLeaf;
    if (Leaves > size_t(kMaxSubnodeInner)) throw EPstError(QStringLiteral("Too many parts in one PST item"));
    QByteArray S(8 + 16 * int(Leaves), '\0');
    S[0] = 2;
    S[1] = 1;
    Put<quint16>(S, 2, quint16(Leaves));
    for (size_t i = 0; i < Leaves; ++i) {
        const size_t From = i * kMaxSubnodeLeaf;
        const int n = int(std::min<size_t>(kMaxSubnodeLeaf, Nodes.size() - From));
        Put<quint64>(S, 8 + 16 * int(i), Nodes[From].Nid);
        // The leaf is written here, before the block above it, because that block needs its id.
        // The key next to it is the first id in the leaf.
        Put<quint64>(S, 16 + 16 * int(i), Leaf(Nodes.data() + From, n));
    }
    return WriteRawBlock(S, true);
}

// ---- Nodes and references ---------------------------------------------------

TPstNid TPstFile::NewNid(quint32 Type)
{
    // Each of the 32 node types counts its own indexes, so equal indexes in different types are
    // still different nodes.
    return PstNid(Type, FNextIndex[Type & 0x1F]++);
}

// Adds the node or replaces the one with the same id, keeping FNodes sorted. The node takes over
// the references to its data and subnodes; when it is replaced, those that changed are released,
// and an id that stays the same is kept.
void TPstFile::SetNode(const TPstNode& Node)
{
    auto It = std::lower_bound(FNodes.begin(), FNodes.end(), Node.Nid, [](const TPstNode& n, TPstNid v) { return n.Nid < v; });
    if (It != FNodes.end() && It->Nid == Node.Nid) {
        // Copied because the entry is overwritten before its former blocks are released.
        const TPstNode Old = *It;
        *It = Node;
        if (Old.Data != Node.Data) Release(Old.Data);
        if (Old.Sub != Node.Sub) Release(Old.Sub);
    } else {
        FNodes.insert(It, Node);
    }
}

void TPstFile::ReleaseTree(TPstBid Bid)
{
    Release(Bid);
}

// Gives up one reference to a block; when the last user is gone, it does the same for the blocks
// listed in it and marks the space free. Id 0 and ids not in the list are ignored.
void TPstFile::Release(TPstBid Bid)
{
    if (Bid == 0) return;
    TBlockRef* B = FindBlock(Bid);
    if (!B) return;
    // A count of 2 falls to 1 and the block is freed; a count of 3 falls to 2 and it stays, along
    // with what it lists.
    if (--B->Refs > 1) return;
    const TBlockRef Freed = *B;
    if (Freed.Bid & 2) {
        // The count is still 1 at this point, so ReadBlock can find the block; it is set to 0
        // after the children are done.
        const QByteArray X = ReadBlock(Freed.Bid);
        const int Count = Get<quint16>(X, 2);
        const bool Sub = X.at(0) == 2, Leaf = X.at(1) == 0;
        for (int i = 0; i < Count; ++i) {
            if (!Sub) {
                // In a data tree, entries are plain ids at either level, and the call itself finds
                // out whether a child is internal.
                Release(Get<quint64>(X, 8 + 8 * i));
            } else if (Leaf) {
                Release(Get<quint64>(X, 16 + 24 * i));
                Release(Get<quint64>(X, 24 + 24 * i));
            } else {
                Release(Get<quint64>(X, 16 + 16 * i));
            }
        }
    }
    if (TBlockRef* Again = FindBlock(Freed.Bid)) Again->Refs = 0;
    MarkMap(Freed.Offset, AlignUp(Freed.Size + 16u, 64), false);
}

// ---- Space --------------------------------------------------------------------

TPstFile::TMapPage& TPstFile::MapPage(quint64 Region)
{
    // Maps are kept once loaded, so changes by Allocate and MarkMap gather in memory until
    // WriteMapPages.
    auto It = FMaps.find(Region);
    if (It != FMaps.end()) return It->second;
    TMapPage& M = FMaps[Region];
    const quint64 Start = kFirstMap + Region * kRegion;
    // A region that starts before the end of the file has its map on disk; one at or after the end
    // is made here.
    if (Start < FEof) {
        const QByteArray P = ReadAt(Start, kPage);
        M.Bits = P.left(496);
    } else {
        M.Fresh = true;
        M.Dirty = true;
        const int Pages = int(RegionPages(Region).size());
        // The region's own special pages are taken from the start, 8 slots of 64 bytes for each
        // page. Region 0 has two pages, so 16 bits are set.
        for (int i = 0; i < Pages * 8; ++i) M.Bits[i / 8] = char(quint8(M.Bits[i / 8]) | (0x80 >> (i % 8)));
        FEof = std::max(FEof, Start + Pages * kPage);
    }
    return M;
}

// Sets or clears the bits of a range that must lie in one region and begin and end on multiples of
// 64. Offset 0x4800 with size 128 is slots 16 and 17 of region 0, the two highest bits of byte 2.
void TPstFile::MarkMap(quint64 Offset, quint64 Size, bool Used)
{
    const quint64 Region = (Offset - kFirstMap) / kRegion;
    TMapPage& M = MapPage(Region);
    const quint64 First = (Offset - kFirstMap - Region * kRegion) / 64;
    for (quint64 s = First; s < First + Size / 64; ++s) {
        char& Byte = M.Bits[int(s / 8)];
        const quint8 Bit = quint8(0x80 >> (s % 8));
        Byte = char(Used ? quint8(Byte) | Bit : quint8(Byte) & ~Bit);
    }
    M.Dirty = true;
}

// Takes space at the end of the file and never from gaps before it, so what the header on disk
// still refers to is not overwritten by new blocks or tree pages. Size must fit in a region beside
// its special pages, or the loop would not end.
quint64 TPstFile::Allocate(quint64 Size, quint64 Align)
{
    quint64 Pos = AlignUp(std::max(FEof, kFirstMap), Align);
    for (;;) {
        const quint64 Region = (Pos - kFirstMap) / kRegion;
        const quint64 Start = kFirstMap + Region * kRegion;
        MapPage(Region);
        const quint64 Reserved = Start + RegionPages(Region).size() * kPage;
        // In a new file Pos starts at 0x4400, where two special pages stand, so the first block
        // goes to 0x4800.
        if (Pos < Reserved) Pos = AlignUp(Reserved, Align);
        // A range may not cross into the next region, where a map page stands; the rest of this
        // region stays free.
        if (Pos + Size > Start + kRegion) {
            Pos = Start + kRegion;
            continue;
        }
        break;
    }
    MarkMap(Pos, Size, true);
    // After a block of 128 bytes at 0x4800 the end is 0x4880; a page aligned to 512 then goes to
    // 0x4A00, and the gap stays marked free.
    FEof = std::max(FEof, Pos + Size);
    return Pos;
}

// ---- Commit ----------------------------------------------------------------------

template <typename Entry, typename Fill>
std::pair<TPstBid, quint64> TPstFile::WriteBTree(const std::vector<Entry>& Entries, int LeafSize, quint8 PageType,
                                                 Fill FillLeaf)
{
    struct TRef {
        quint64 Key, Bid, Offset;
    };
    // Builds the tree from the leaves up, since a page above needs the ids and offsets of those
    // below. Entries must be sorted. A leaf holds 488 / 32 = 15 nodes or 488 / 24 = 20 blocks.
    const int LeafMax = 488 / LeafSize;
    auto NewPage = [&](QByteArray& P, int Count, int Max, int Size, int Level) {
        P[488] = char(Count);
        P[489] = char(Max);
        P[490] = char(Size);
        P[491] = char(Level);
        const TPstBid Bid = FNextPageBid++;
        const quint64 Offset = Allocate(kPage, kPage);
        SealPage(P, PageType, Signature(Offset, Bid), Bid);
        WriteAt(Offset, P);
        // The new pages are the old ones of the next Commit.
        FOldPages.push_back({Offset, kPage});
        return std::pair<TPstBid, quint64>(Bid, Offset);
    };
    std::vector<TRef> Level;
    size_t i = 0;
    // The body runs at least once, so an empty list still gives a root page with no entries.
    do {
        const int n = int(std::min<size_t>(LeafMax, Entries.size() - i));
        QByteArray P(int(kPage), '\0');
        quint64 Key = 0;
        for (int k = 0; k < n; ++k) {
            const quint64 K = FillLeaf(P, k * LeafSize, Entries[i + k]);
            if (k == 0) Key = K;
        }
        const auto [Bid, Offset] = NewPage(P, n, LeafMax, LeafSize, 0);
        Level.push_back({Key, Bid, Offset});
        i += size_t(n);
    } while (i < Entries.size());
    // Each round puts up to 20 pages under one until a single page, the root, is left: 500 blocks
    // give 25 leaves, then 2 pages, then 1.
    for (int Depth = 1; Level.size() > 1; ++Depth) {
        std::vector<TRef> Up;
        for (size_t j = 0; j < Level.size(); j += 20) {
            const int n = int(std::min<size_t>(20, Level.size() - j));
            QByteArray P(int(kPage), '\0');
            for (int k = 0; k < n; ++k) {
                Put<quint64>(P, k * 24, Level[j + k].Key);
                Put<quint64>(P, k * 24 + 8, Level[j + k].Bid);
                Put<quint64>(P, k * 24 + 16, Level[j + k].Offset);
            }
            const auto [Bid, Offset] = NewPage(P, n, 20, 24, Depth);
            Up.push_back({Level[j].Key, Bid, Offset});
        }
        Level.swap(Up);
    }
    return {Level.front().Bid, Level.front().Offset};
}

void TPstFile::Commit()
{
    // The pages of the trees written last are free once the new trees stand.
    for (const auto& [Offset, Size] : FOldPages) MarkMap(Offset, Size, false);
    // Clearing the bits before the new trees are written is possible because Allocate does not
    // reuse freed space: the old pages keep their contents.
    FOldPages.clear();
    // Released blocks go now, so that the block tree does not list space marked free.
    FBlocks.erase(std::remove_if(FBlocks.begin(), FBlocks.end(), [](const TBlockRef& b) { return b.Refs == 0; }), FBlocks.end());
    const auto Nbt = WriteBTree(FNodes, 32, kPageNbt, [](QByteArray& P, int At, const TPstNode& N) {
        Put<quint64>(P, At, N.Nid);
        Put<quint64>(P, At + 8, N.Data);
        Put<quint64>(P, At + 16, N.Sub);
        Put<quint32>(P, At + 24, N.Parent);
        return quint64(N.Nid);
    });
    // Pages of the block tree take no blocks: the block list is final here.
    const auto Bbt = WriteBTree(FBlocks, 24, kPageBbt, [](QByteArray& P, int At, const TBlockRef& B) {
        Put<quint64>(P, At, B.Bid);
        Put<quint64>(P, At + 8, B.Offset);
        Put<quint16>(P, At + 16, B.Size);
        Put<quint16>(P, At + 18, B.Refs);
        return quint64(B.Bid);
    });
    FNbtRoot[0] = Nbt.first;
    FNbtRoot[1] = Nbt.second;
    FBbtRoot[0] = Bbt.first;
    FBbtRoot[1] = Bbt.second;
    // The maps come after both trees, whose pages take space and change them.
    WriteMapPages();
    FlushPending();
    // What the new header refers to is on the disk before the header is.
    Sync();
    ++FUnique;
    WriteHeader();
    Sync();
}

void TPstFile::Sync()
{
    // flush hands over what Qt holds back, and fsync waits until the system has it on the disk;
    // either failing is treated as a failed write.
    errno = 0;
    if (FFile.flush() && ::fsync(FFile.handle()) == 0) return;
    FFile.SetWriteError(errno);
    WriteFailed();
}

void TPstFile::Close()
{
    // Everything must be committed to the working file before FFile.Commit finishes it.
    Commit();
    if (!FFile.Commit()) WriteFailed();
}

void TPstFile::WriteMapPages()
{
    for (auto& [Region, M] : FMaps) {
        if (!M.Dirty) continue;
        const quint64 Start = kFirstMap + Region * kRegion;
        QByteArray P(int(kPage), '\0');
        P.replace(0, 496, M.Bits);
        // Map pages have no signature, and their id is their own offset.
        SealPage(P, kPageAMap, 0, Start);
        WriteAt(Start, P);
        if (M.Fresh) {
            const std::vector<quint8> Pages = RegionPages(Region);
            for (size_t i = 1; i < Pages.size(); ++i) {
                // The older maps are no longer used: every byte says "full".
                QByteArray Q(int(kPage), char(0xFF));
                const quint64 At = Start + i * kPage;
                SealPage(Q, Pages[i], 0, At);
                WriteAt(At, Q);
            }
            M.Fresh = false;
        }
        M.Dirty = false;
    }
}

void TPstFile::WriteHeader()
{
    // Free space of every map, and the density list of the first pages.
    quint64 Free = 0;
    // Rounded up so that a region begun counts. Each one starts before FEof, so MapPage loads or
    // finds its map here and makes no new one after WriteMapPages has run.
    quint64 Regions = (FEof - kFirstMap + kRegion - 1) / kRegion;
    std::vector<std::pair<quint32, quint32>> Density; // free slots, page
    for (quint64 r = 0; r < Regions; ++r) {
        const TMapPage& M = MapPage(r);
        quint32 Slots = 0;
        for (char c : M.Bits) Slots += 8 - quint32(std::popcount(quint8(c)));
        // Slots past the end of the file are free too; they count as such.
        Free += quint64(Slots) * 64;
        Density.push_back({Slots, quint32(r)});
    }
    // The emptiest regions come first, and equal ones keep their order; the list has room for 119.
    std::stable_sort(Density.begin(), Density.end(), [](auto& a, auto& b) { return a.first > b.first; });
    if (Density.size() > 119) Density.resize(119);
    QByteArray D(int(kPage), '\0');
    D[1] = char(Density.size());
    // An entry has the region in its low 20 bits and its free slots in the high 12: region 2 with
    // 100 free slots gives 0x06400002.
    for (size_t i = 0; i < Density.size(); ++i)
        Put<quint32>(D, 8 + 4 * int(i), (Density[i].second & 0xFFFFF) | (std::min<quint32>(Density[i].first, 0xFFF) << 20));
    SealPage(D, kPageDList, 0, kDensityList);
    WriteAt(kDensityList, D);

    QByteArray H(512, '\0');
    H.replace(0, 4, "!BDN");
    H.replace(8, 2, "SM");
    Put<quint16>(H, 10, 23);
    Put<quint16>(H, 12, 19);
    H[14] = 1;
    H[15] = 1;
    Put<quint64>(H, 32, FNextPageBid);
    Put<quint32>(H, 40, FUnique);
    for (int i = 0; i < 32; ++i) {
        // A folder's tables take the folder's index.
        const bool Table = i == nidtHierarchyTable || i == nidtContentsTable || i == nidtAssocContentsTable;
        Put<quint32>(H, 44 + 4 * i, Table ? std::max(FNextIndex[i], FNextIndex[nidtNormalFolder]) : FNextIndex[i]);
    }
    Put<quint64>(H, 184, FEof);
    // The offset of the last map page: 0x4400 as long as there is one region.
    Put<quint64>(H, 192, kFirstMap + (Regions ? Regions - 1 : 0) * kRegion);
    Put<quint64>(H, 200, Free);
    Put<quint64>(H, 216, FNbtRoot[0]);
    Put<quint64>(H, 224, FNbtRoot[1]);
    Put<quint64>(H, 232, FBbtRoot[0]);
    Put<quint64>(H, 240, FBbtRoot[1]);
    H[248] = 2; // the allocation maps are valid
    std::fill(H.begin() + 256, H.begin() + 512, char(0xFF));
    H.resize(kHeaderSize);
    // resize leaves the added bytes undefined, so they are set to 0 before the fields in them are
    // filled.
    std::fill(H.begin() + 512, H.end(), '\0');
    H[512] = char(0x80);
    H[513] = 0; // no encoding
    Put<quint64>(H, 516, FNextBid);
    // Both sums come last, when the fields they cover are final: the first covers bytes 8 to 478,
    // the second bytes 8 to 523 with the next block id. CheckHeader tests the second.
    Put<quint32>(H, 4, PstCrc(H.constData() + 8, 471));
    Put<quint32>(H, 524, PstCrc(H.constData() + 8, 516));
    WriteAt(0, H);
    // Commit calls Sync next, which does not look at FPending, so the header has to be handed to
    // the file here.
    FlushPending();
}
