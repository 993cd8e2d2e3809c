#include "Converter/Mail/OLM/OLMZip.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "Common/xParallel.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/OLM/ZipScan.h"
#include "Converter/Mail/OLM/mFilePointer.h"
#include "Platform/Zip/ZipArchive.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Whole compressed items up to this size are extracted into memory.
constexpr quint64 kMemoryLimit = 1048576;
constexpr qint64 kHeaderSize = 30;
// A central directory record without its name; its extra field and comment
// are rarely longer.
constexpr qint64 kRecordSize = 46 + 32;

quint16 U16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }

std::unique_ptr<QIODevice> FixedStream(const uchar* p, qint64 n)
{
    return std::make_unique<TFixedMemStream>(p, n);
}

} // namespace

// ---------------------------------------------------------------------------

TFixedMemStream::TFixedMemStream(const void* Ptr, qint64 Size)
    : FPtr(static_cast<const char*>(Ptr)), FSize(Ptr ? Size : 0)
{
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

qint64 TFixedMemStream::readData(char* data, qint64 maxSize)
{
    const qint64 p = pos();
    if (p >= FSize) return 0;
    const qint64 n = std::min(maxSize, FSize - p);
    std::memcpy(data, FPtr + p, size_t(n));
    return n;
}

// ---------------------------------------------------------------------------

int InflateRawPartial(const void* Source, qint64 SourceLength, void* Dest, int DestLength)
{
    if (!Source || !Dest || SourceLength <= 0 || DestLength <= 0) return 0;
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return 0;
    zs.next_out = static_cast<Bytef*>(Dest);
    zs.avail_out = uInt(DestLength);
    const Bytef* in = static_cast<const Bytef*>(Source);
    int rc = Z_OK;
    for (;;) {
        if (zs.avail_in == 0 && SourceLength > 0) {
            const qint64 n = std::min<qint64>(SourceLength, std::numeric_limits<uInt>::max());
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = uInt(n);
            in += n;
            SourceLength -= n;
        }
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK || zs.avail_out == 0 || (zs.avail_in == 0 && SourceLength == 0)) break;
    }
    const int written = DestLength - int(zs.avail_out);
    inflateEnd(&zs);
    return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR ? written : 0;
}

// ---------------------------------------------------------------------------

// Each look at an item reads its directory record (and name) through the
// mapping, some 150 bytes an item. Told as read, the directory's pages go
// again with the rest; untold, a run had the whole directory mapped (19 MB
// for 40,000 messages) before other reads let it go.
TZipEntry TOLMZipItem::Record() const
{
    const TZipEntry e = FOwner->Arc().Entry(FIdx);
    FOwner->Ptr().ConsumedInOrder(kRecordSize + e.NameLength);
    return e;
}

QString ArchivePathOfZipName(QString ZipName)
{
    ZipName.replace(QLatin1Char('\\'), kNameBackslash);
    ZipName.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return ZipName;
}

QString NameOfArchivePart(QString Part)
{
    return Part.replace(kNameBackslash, QLatin1Char('\\'));
}

QString TOLMZipItem::FileName() const
{
    QString name = FOwner->Arc().EntryName(FIdx);
    FOwner->Ptr().ConsumedInOrder(kRecordSize + name.size());
    name = ArchivePathOfZipName(std::move(name));
    while (name.endsWith(QLatin1Char('\\'))) name.chop(1);
    return name;
}

bool TOLMZipItem::IsFolder() const
{
    return Record().IsDirectory;
}

std::unique_ptr<QIODevice> TOLMZipItem::ReadThroughFile(const TZipEntry& e) const
{
    const TmFilePointer& File = FOwner->Ptr();
    const qint64 Size = File.Size();
    const qint64 Header = qint64(e.LocalHeaderOffset);
    // Deflate makes no item much larger: a size that says otherwise is damage.
    if (FScanIdx < 0 || e.Method != 8 || e.IsEncrypted || e.UncompressedSize > kMemoryLimit
        || e.CompressedSize > e.UncompressedSize + (e.UncompressedSize >> 8) + 1024 || Header < 0 || Header >= Size)
        return nullptr;
    // The header, its name (the directory's length, checked at opening) and
    // an extra field of the usual size with the data in one read; a longer
    // extra field takes a second.
    constexpr qint64 kExtra = 64;
    thread_local QByteArray In;
    qint64 Want = std::min(kHeaderSize + e.NameLength + kExtra + qint64(e.CompressedSize), Size - Header);
    if (Want < kHeaderSize || !File.Read(Header, Want, In)) return nullptr;
    auto H = [] { return reinterpret_cast<const uchar*>(In.constData()); };
    if (std::memcmp(H(), "PK\x03\x04", 4) != 0 || U16(H() + 8) != 8) return nullptr;
    const qint64 Data = kHeaderSize + U16(H() + 26) + U16(H() + 28);
    if (Data + qint64(e.CompressedSize) > Want) {
        Want = Data + qint64(e.CompressedSize);
        if (!File.Read(Header, Want, In)) return nullptr;
    }
    QByteArray Out;
    if (!TZipArchive::InflateWhole(e, H() + Data, e.CompressedSize, Out)) return nullptr;
    // A large item read once leaves no large buffer behind on its thread.
    if (In.capacity() > (qsizetype(1) << 20)) In = QByteArray();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(Out);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

std::unique_ptr<QIODevice> TOLMZipItem::Unpacked(qint64 MaxSize) const
{
    const TZipEntry e = Record();
    if (e.IsDirectory) return nullptr;
    // Small deflated items, most of an archive, are read through the file:
    // through the mapping each costs page faults, and letting the pages go
    // again (to keep the process small) stops every thread for a moment.
    if (MaxSize <= 0)
        if (std::unique_ptr<QIODevice> Read = ReadThroughFile(e)) return Read;
    // Checked at opening: the header lies where the record says (the
    // directory's offset, or the one found by the item's name).
    const qint64 header = FScanIdx >= 0 ? qint64(e.LocalHeaderOffset) : -1;
    // Damage is told in the window's language, naming the item as the
    // archive's directory does.
    const auto ItemName = [this] { return FOwner->Arc().EntryName(FIdx); };
    const uchar* base = FOwner->Ptr().Ptr();
    const qint64 size = FOwner->Ptr().Size();
    if (!base || header < 0 || header > size - kHeaderSize)
        throw EZipError(Translate(QStringLiteral("The archive has no local header for \"%1\"")).arg(ItemName()));
    const uchar* hp = base + header;
    const quint16 method = U16(hp + 8);
    const qint64 data = header + kHeaderSize + U16(hp + 26) + U16(hp + 28);
    if (data > size || e.CompressedSize > quint64(size - data))
        throw EZipError(Translate(QStringLiteral("The data of \"%1\" runs past the end of the archive")).arg(ItemName()));
    FOwner->Ptr().Consumed(qint64(e.CompressedSize));

    if (MaxSize <= 0) {
        if (method == 0 && e.CompressedSize == e.UncompressedSize && !e.IsEncrypted) {
            // Served from the mapping; the check reads it once so damage shows here.
            if (quint32(crc32_z(crc32(0, nullptr, 0), base + data, e.UncompressedSize)) != e.Crc32)
                throw EZipError(Translate(QStringLiteral("CRC mismatch in \"%1\"")).arg(ItemName()));
            return FixedStream(base + data, qint64(e.UncompressedSize));
        }
        if (e.UncompressedSize <= kMemoryLimit) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(FOwner->Arc().ExtractBytes(FIdx));
            buffer->open(QIODevice::ReadWrite);
            return buffer;
        }
        auto stream = std::make_unique<TTemporaryFileStream>();
        TOLMZipItemHelper::Unpack(FOwner->Arc(), FIdx, stream.get());
        return stream;
    }

    if (method == 8) {
        const qint64 n = qint64(std::min<quint64>(quint64(MaxSize), e.UncompressedSize));
        auto buffer = std::make_unique<QBuffer>();
        QByteArray bytes(n, '\0');
        // The decoder stops once the output is full, so handing it the whole
        // compressed data only matters when the first bytes compress badly.
        InflateRawPartial(base + data, qint64(e.CompressedSize), bytes.data(), int(n));
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    return FixedStream(base + data, qint64(std::min<quint64>(quint64(MaxSize), e.CompressedSize)));
}

// ---------------------------------------------------------------------------

void TOLMZipItemHelper::Unpack(const TZipArchive& Arc, int Idx, QIODevice* Stream)
{
    Arc.ExtractItem(Idx, Stream);
}

// ---------------------------------------------------------------------------

TOLMZipFile::TOLMZipFile(const QString& FileName)
    : FFileName(FileName)
{
    FPtr = std::make_unique<TmFilePointer>(FileName);
    if (!FPtr->Ptr()) {
        const QFileInfo Info(FileName);
        if (!Info.exists()) throw EFileNotFound(QStringLiteral("File \"%1\" not found").arg(FileName));
        // A file of no byte can't be mapped; what it is, is told.
        if (Info.isFile() && Info.size() == 0)
            throw ENothingToConvert(QStringLiteral("The archive \"%1\" is empty (0 bytes)").arg(FileName));
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
    }
    const TmFilePointer* View = FPtr.get();
    try {
        FArc = std::make_unique<TZipArchive>(FPtr->Ptr(), FPtr->Size(), FileName,
                                             [View](qint64 Bytes) { View->Consumed(Bytes); });
    } catch (const EZipError& E) {
        // A copy that stopped early has no central directory, a damaged one
        // an unreadable directory: every item whose local header and data
        // are whole is read all the same.
        std::unique_ptr<TZipArchive> Headers = TZipArchive::FromLocalHeaders(FPtr->Ptr(), FPtr->Size(), FileName);
        if (Headers->Count() == 0) throw;
        FArc = std::move(Headers);
        NoteHeaderReading(E.Message());
    }
    ListItems();
    // The pages the listing read are not needed any more.
    FPtr->Release();
}

TOLMZipFile::~TOLMZipFile()
{
    FItems.clear();
    FArc.reset();
    FPtr.reset();
}

POLMZipItem TOLMZipFile::GetItem(int Idx) const
{
    if (Idx < 0 || Idx >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Idx));
    return const_cast<POLMZipItem>(&FItems[size_t(Idx)]);
}

void TOLMZipFile::Passed(int Idx) const
{
    // A directory record and its name take some 200 bytes; a thousand of them
    // are told as a megabyte, which also covers what the pass reads besides.
    if ((Idx & 1023) == 1023) FPtr->Consumed(qint64(1) << 20);
}

namespace {
quint32 NameHash(const QString& FoldedName)
{
    return quint32(qHash(FoldedName));
}
} // namespace

int TOLMZipFile::FindFile(const QString& FileName) const
{
    // Items of the same folded name share a hash and come in index order:
    // the first exact spelling wins, else the first that matches ignoring case.
    const QString Folded = FileName.toCaseFolded();
    const quint32 Hash = NameHash(Folded);
    auto It = std::lower_bound(FNames.begin(), FNames.end(), Hash,
                               [](const TNameKey& K, quint32 H) { return K.Hash < H; });
    int Found = -1;
    for (; It != FNames.end() && It->Hash == Hash; ++It) {
        const QString Name = FItems[size_t(It->Index)].FileName();
        if (Name == FileName) return It->Index;
        if (Found < 0 && Name.toCaseFolded() == Folded) Found = It->Index;
    }
    return Found;
}

void TOLMZipFile::NoteHeaderReading(const QString& Reason)
{
    const TZipArchive& A = *FArc;
    for (const TZipDamage& D : A.Damage()) {
        QString Name = ArchivePathOfZipName(D.Name);
        if (Name.isEmpty()) Name = FFileName;
        FDamage.push_back({Name, QStringLiteral("Cannot read the item at offset %1: %2").arg(D.Offset).arg(D.Text), true});
    }
    const bool Whole = A.ReachedDirectory() && A.Damage().empty() && (A.AnnouncedCount() < 0 || A.AnnouncedCount() == A.Count());
    QString Text;
    if (Whole)
        Text = QStringLiteral("%1; all %2 items were read from their local headers").arg(Reason).arg(A.Count());
    else if (A.AnnouncedCount() >= 0)
        Text = QStringLiteral("%1; %2 of its %3 items were read from their local headers, the others are lost")
                   .arg(Reason).arg(A.Count()).arg(A.AnnouncedCount());
    else
        Text = QStringLiteral("%1; %2 items were read from their local headers, what followed them is lost").arg(Reason).arg(A.Count());
    FDamage.insert(FDamage.begin(), {FFileName, Text, !Whole});
}

QByteArray TOLMZipFile::LocalHeader(const TZipEntry& Entry) const
{
    const qint64 Size = FPtr->Size();
    const qint64 At = qint64(Entry.LocalHeaderOffset);
    if (!FPtr->Ptr() || At < 0 || At > Size - kHeaderSize) return {};
    // Read through the file: through the mapping, every header of a large
    // archive lies on a page of its own and costs a page fault. The name is
    // read with the header when it is as long as the directory's.
    QByteArray H;
    if (!FPtr->Read(At, std::min<qint64>(kHeaderSize + Entry.NameLength, Size - At), H)
        || std::memcmp(H.constData(), "PK\x03\x04", 4) != 0)
        return {};
    const qint64 Length = U16(reinterpret_cast<const uchar*>(H.constData()) + 26);
    if (kHeaderSize + Length != H.size() && !FPtr->Read(At, kHeaderSize + Length, H)) return {};
    return H;
}

void TOLMZipFile::CheckLocalName(const TOLMZipItem& Item, const TZipEntry& Entry, const QByteArray& Header,
                                 std::vector<TItemDamage>& Damage) const
{
    // Read from the local headers, the names are the headers' own.
    if (FArc->FromHeaders() || Header.isEmpty()) return;
    const QByteArrayView Local = QByteArrayView(Header).sliced(kHeaderSize);
    const QByteArrayView Central(FPtr->Ptr() + Entry.NameOffset, Entry.NameLength);
    if (Local == Central) return;
    QString LocalName = DecodeZipName(Local.toByteArray(), Entry.Flags & 0x800);
    LocalName.replace(QLatin1Char('/'), QLatin1Char('\\'));
    Damage.push_back({Item.FIdx,
                      {Item.FileName(),
                       QStringLiteral("The name in the archive's directory differs from its local header's \"%1\": "
                                      "one of them is damaged; the item is read under the directory's name")
                           .arg(LocalName),
                       true}});
}

void TOLMZipFile::FindMovedHeaders(std::vector<TItemDamage>& Damage)
{
    const uchar* Data = FPtr->Ptr();
    QHash<QByteArray, std::vector<int>> Missing; // the stored name -> its items without a header, in order
    for (const TOLMZipItem& Item : FItems) {
        if (Item.FScanIdx >= 0) continue;
        const TZipEntry e = FArc->Entry(Item.FIdx);
        if (!e.IsDirectory)
            Missing[QByteArray(reinterpret_cast<const char*>(Data + e.NameOffset), e.NameLength)].push_back(Item.FIdx);
    }
    if (Missing.isEmpty()) return;
    // The headers other items are joined to are theirs.
    std::vector<quint64> Taken;
    for (const TOLMZipItem& Item : FItems)
        if (Item.FScanIdx >= 0) Taken.push_back(FArc->Entry(Item.FIdx).LocalHeaderOffset);
    std::sort(Taken.begin(), Taken.end());
    const TZipScan Scan(*FPtr);
    for (int k = 0; k < Scan.Count(); ++k) {
        const qint64 At = Scan.GetItem(k)->Offset;
        const auto It = Missing.find(Scan.ItemName(k));
        if (It == Missing.end() || It->empty() || std::binary_search(Taken.begin(), Taken.end(), quint64(At))) continue;
        const int i = It->front();
        const TZipEntry e = FArc->Entry(i);
        // A header of that name that stores the item otherwise is another's.
        if (U16(Data + At + 8) != e.Method) continue;
        It->erase(It->begin());
        FArc->MoveLocalHeader(i, quint64(At));
        FItems[size_t(i)].FScanIdx = i;
        Damage.push_back({i,
                          {FItems[size_t(i)].FileName(),
                           QStringLiteral("The archive's directory puts the item's local header at offset %1, where there "
                                          "is none; it is read from the local header of its name at offset %2")
                               .arg(e.LocalHeaderOffset)
                               .arg(At),
                           false}});
    }
}

void TOLMZipFile::ListItems()
{
    const int n = FArc->Count();
    FItems.resize(size_t(n));
    FNames.resize(size_t(n));
    // Each item is looked at on its own (its directory record, its local
    // header, its name): the items are shared out to every core. What is
    // found damaged is told in archive order.
    std::vector<std::vector<TItemDamage>> Found(size_t(ParallelRangeCount(n, 2048)));
    ParallelRanges(n, 2048, [&](int From, int To, int Range) {
        for (int i = From; i < To; ++i) {
            const TZipEntry e = FArc->Entry(i);
            TOLMZipItem& item = FItems[size_t(i)];
            item.FOwner = this;
            item.FIdx = i;
            // Joined by the header offset the central directory gives: names
            // repeat and differ only in case in real archives, so a join by
            // name would pick another item's bytes.
            const QByteArray Header = LocalHeader(e);
            if (!e.IsDirectory) item.FScanIdx = Header.isEmpty() ? -1 : i;
            CheckLocalName(item, e, Header, Found[size_t(Range)]);
            FNames[size_t(i)] = {NameHash(item.FileName().toCaseFolded()), i};
        }
    });
    std::vector<TItemDamage> Damage;
    for (std::vector<TItemDamage>& D : Found) Damage.insert(Damage.end(), D.begin(), D.end());
    FindMovedHeaders(Damage);
    std::stable_sort(Damage.begin(), Damage.end(),
                     [](const TItemDamage& A, const TItemDamage& B) { return A.first < B.first; });
    for (TItemDamage& D : Damage) FDamage.push_back(std::move(D.second));
    std::sort(FNames.begin(), FNames.end(),
              [](const TNameKey& A, const TNameKey& B) { return A.Hash != B.Hash ? A.Hash < B.Hash : A.Index < B.Index; });
}
