/*
 * Reads ZIP archives from one block of bytes in memory and extracts their items, with zlib doing
 * the inflating. The usual constructor finds the end record, takes the ZIP64 values where there
 * are any and walks the central directory once, keeping only the place of each record; Entry
 * decodes a record anew when asked. FromLocalHeaders walks the items' own headers instead, keeps
 * the decoded entries and lists the damage it meets. Both kinds of archive then share Entry,
 * DataOffset and the extraction. The bytes are not copied, so they must outlive the archive
 * object.
 */
#include "Platform/Zip/ZipArchive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>
#include <QStringDecoder>

#include <zlib.h>

#include <memory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// The signatures are written as U32 reads them, low byte first: the bytes 50 4B 03 04 give
// 0x04034b50.
constexpr quint32 kLocalSig = 0x04034b50;
constexpr quint32 kCentralSig = 0x02014b50;
constexpr quint32 kEndSig = 0x06054b50;
constexpr quint32 kEnd64Sig = 0x06064b50;
constexpr quint32 kEnd64LocatorSig = 0x07064b50;
// Sizes of the fixed parts of the records; names, extra fields and comments follow them and are
// counted apart.
constexpr quint64 kEndSize = 22;
constexpr quint64 kCentralSize = 46;
constexpr quint64 kLocalSize = 30;
// The comment's length is a 16-bit field, which bounds how far FindEnd has to look back.
constexpr quint64 kMaxComment = 0xFFFF;

// Numbers are put together byte by byte, so neither alignment nor the machine's byte order
// matters: 34 12 gives 0x1234. These readers check no bounds; the caller must have done so.
quint16 U16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 U32(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
quint64 U64(const uchar* p) { return quint64(U32(p)) | (quint64(U32(p + 4)) << 32); }

// Upper half of the IBM PC code page, the charset of names without the UTF-8 flag.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A decompressor kept by each thread from item to item: setting one up
// costs more than inflating a small item.
struct TInflater {
    z_stream Stream{};
    bool Ready = false;
    // Negative window bits mean raw deflate data, without the zlib header and checksum, which is
    // how ZIP stores it.
    TInflater() { Ready = inflateInit2(&Stream, -MAX_WBITS) == Z_OK; }
    ~TInflater()
    {
        if (Ready) inflateEnd(&Stream);
    }
    // Not copyable: zlib's state points back to its own z_stream, and two copies would end the
    // same state twice.
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
};

QString Damaged(const QString& fileName, const QString& what)
{
    // Both values go into one arg call, so a "%2" in a file name stays as it is.
    return QCoreApplication::translate("TZipArchive", "Damaged ZIP archive \"%1\": %2").arg(fileName, what);
}

} // namespace

QString DecodeZipName(const QByteArray& Name, bool Utf8Flag)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(Name);
    // Bytes that are valid UTF-8 are taken as such even without the flag. With the flag the text
    // is kept although it has errors, which then show as replacement characters.
    if (Utf8Flag || !utf8.hasError()) return text;
    text.clear();
    text.reserve(Name.size());
    for (char c : Name) {
        const uchar b = uchar(c);
        // A lone byte 0x81 is not valid UTF-8, so it lands here and gives kCp437High[1], U+00FC.
        text.append(b < 0x80 ? QChar(b) : QChar(kCp437High[b - 0x80]));
    }
    return text;
}

TZipArchive::TZipArchive(const uchar* Data, qint64 Size, const QString& FileName, const TReadProgress& OnRead)
    : FData(Data), FSize(Data && Size > 0 ? quint64(Size) : 0), FFileName(FileName)
{
    // A null Data or a size below 1 has become FSize 0 by now, which is refused as no ZIP archive.
    ReadCentralDirectory(OnRead);
}

TZipEntry TZipArchive::Entry(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EZipError(QStringLiteral("ZIP item index out of bounds (%1)").arg(Index));
    // An archive read from local headers has its entries decoded already; there are no directory
    // records to go back to.
    if (FFromHeaders) return FEntries[size_t(Index)];
    TZipEntry e;
    ReadRecord(FRecords[size_t(Index)], quint64(Index), e);
    // The record read from the bytes still has the old offset, so one given to MoveLocalHeader is
    // laid over it each time.
    if (!FMovedHeaders.empty())
        if (const auto It = FMovedHeaders.find(Index); It != FMovedHeaders.end()) e.LocalHeaderOffset = It->second;
    return e;
}

void TZipArchive::MoveLocalHeader(int Index, quint64 Offset)
{
    if (Index < 0 || Index >= Count())
        throw EZipError(QStringLiteral("ZIP item index out of bounds (%1)").arg(Index));
    // The archive's bytes are not touched: the new offset is kept beside them, and DataOffset gets
    // it through Entry.
    if (FFromHeaders) FEntries[size_t(Index)].LocalHeaderOffset = Offset;
    else FMovedHeaders[Index] = Offset;
}

QString TZipArchive::EntryName(int Index) const
{
    // The raw bytes are only borrowed for the decoding; the text returned has its own storage. Bit
    // 0x800 of the flags marks a UTF-8 name.
    const TZipEntry e = Entry(Index);
    return DecodeZipName(QByteArray::fromRawData(reinterpret_cast<const char*>(FData + e.NameOffset), e.NameLength),
                         e.Flags & 0x800);
}

const uchar* TZipArchive::At(quint64 Offset, quint64 Length) const
{
    // The length is compared with what is left rather than added to the offset, since a huge value
    // from a damaged file could wrap the sum round to a small one. With FSize 100 and Offset 90,
    // any Length above 10 gives null.
    if (Offset > FSize || Length > FSize - Offset) return nullptr;
    return FData + Offset;
}

bool TZipArchive::FindEnd(quint64& EndPos, quint64& DirOffset, quint64& DirSize, quint64& Total) const
{
    if (FSize < kEndSize) return false;
    // The end record is the last one whose comment reaches exactly the end of the file;
    // failing that, the last signature found (a file cut after its directory).
    quint64 endPos = std::numeric_limits<quint64>::max();
    // The lowest place where an end record can begin, with the longest comment after it; a shorter
    // file is searched from its start.
    const quint64 lowest = FSize > kEndSize + kMaxComment ? FSize - kEndSize - kMaxComment : 0;
    // Goes backwards from the last place where 22 bytes still fit, so the fixed fields can be read
    // at every pos. The test comes before the decrement, so lowest itself is looked at too.
    for (quint64 pos = FSize - kEndSize + 1; pos-- > lowest;) {
        const uchar* p = FData + pos;
        if (U32(p) != kEndSig) continue;
        if (pos + kEndSize + U16(p + 20) == FSize) { endPos = pos; break; }
        // Only the first hit is kept, and going backwards that is the one nearest the end of the
        // file.
        if (endPos == std::numeric_limits<quint64>::max()) endPos = pos;
    }
    if (endPos == std::numeric_limits<quint64>::max()) return false;
    const uchar* end = FData + endPos;
    EndPos = endPos;
    // A ZIP64 archive may have 0xFFFF or 0xFFFFFFFF in these fields; ReadEnd64 then replaces them.
    Total = U16(end + 10);
    DirSize = U32(end + 12);
    DirOffset = U32(end + 16);
    return true;
}

bool TZipArchive::ReadEnd64(quint64 EndPos, quint64& DirOffset, quint64& DirSize, quint64& Total) const
{
    // The ZIP64 locator takes the 20 bytes right before the end record. Without one the caller's
    // values stay as they are and the result is false.
    if (EndPos < 20 || U32(FData + EndPos - 20) != kEnd64LocatorSig) return false;
    const quint64 end64Pos = U64(FData + EndPos - 20 + 8);
    const uchar* e64 = At(end64Pos, 56);
    // A locator that leads to no proper record raises before any of the three values is changed;
    // ReadLocalHeaders relies on that to go on with the classic count.
    if (!e64 || U32(e64) != kEnd64Sig) throw EZipError(Damaged(FFileName, QStringLiteral("bad ZIP64 end of central directory")));
    Total = U64(e64 + 32);
    DirSize = U64(e64 + 40);
    DirOffset = U64(e64 + 48);
    return true;
}

void TZipArchive::ReadCentralDirectory(const TReadProgress& OnRead)
{
    if (FSize < kEndSize)
        throw EZipError(QStringLiteral("\"%1\" is not a ZIP archive").arg(FFileName));

    quint64 endPos = 0, total = 0, dirSize = 0, dirOffset = 0;
    if (!FindEnd(endPos, dirOffset, dirSize, total))
        throw EZipError(QStringLiteral("\"%1\" is not a ZIP archive or is truncated: no end of central directory").arg(FFileName));
    // The result is not needed: when there is no ZIP64 record, the classic values simply stay.
    ReadEnd64(endPos, dirOffset, dirSize, total);

    if (!At(dirOffset, dirSize)) throw EZipError(Damaged(FFileName, QStringLiteral("central directory out of bounds")));
    // Each item takes at least 46 bytes, so a directory of 460 bytes can't hold more than 10. This
    // also keeps a false count from reserving a huge amount of memory below.
    if (total > dirSize / kCentralSize)
        throw EZipError(Damaged(FFileName, QStringLiteral("central directory too small for %1 items").arg(total)));

    // Must be set before the loop, as ReadRecord measures every record against it.
    FDirEnd = dirOffset + dirSize;
    FRecords.reserve(size_t(total));
    quint64 pos = dirOffset;
    quint64 told = pos;
    TZipEntry e;
    for (quint64 i = 0; i < total; ++i) {
        // Only the record's place is kept; the decoded e is overwritten by the next item, which
        // keeps an archive of many items small in memory.
        FRecords.push_back(pos);
        pos += ReadRecord(pos, i, e);
        // Progress is told in steps of at least 1 MiB, as bytes read since the last call; a
        // remainder below that is not reported.
        if (OnRead && pos - told >= (quint64(1) << 20)) {
            OnRead(qint64(pos - told));
            told = pos;
        }
    }
}

// ---- Items from their local headers ----------------------------------------------

std::unique_ptr<TZipArchive> TZipArchive::FromLocalHeaders(const uchar* Data, qint64 Size, const QString& FileName)
{
    // The TFromHeaders tag picks the constructor that does without the central directory.
    return std::unique_ptr<TZipArchive>(new TZipArchive(Data, Size, FileName, TFromHeaders{}));
}

TZipArchive::TZipArchive(const uchar* Data, qint64 Size, const QString& FileName, TFromHeaders)
    : FData(Data), FSize(Data && Size > 0 ? quint64(Size) : 0), FFileName(FileName), FFromHeaders(true)
{
    ReadLocalHeaders();
}

void TZipArchive::AddDamage(quint64 Offset, const QString& Name, const QString& Text)
{
    FDamage.push_back({Offset, Name, Text});
}

namespace {

// Where the bytes Pattern next occur in [From, To) of Data; To when nowhere.
quint64 FindBytes(const uchar* Data, quint64 From, quint64 To, QByteArrayView Pattern)
{
    // Guards the subtraction below, which would wrap round for an empty or reversed range.
    if (From >= To) return To;
    const qsizetype At = QByteArrayView(Data + From, qsizetype(To - From)).indexOf(Pattern);
    return At < 0 ? To : From + quint64(At);
}

const QByteArray kLocalSigBytes("PK\x03\x04", 4);
const QByteArray kDescriptorSigBytes("PK\x07\x08", 4);
constexpr quint32 kDescriptorSig = 0x08074b50;

} // namespace

// Reads the item whose header is at Pos; the caller has seen to it that the 30 fixed bytes lie
// before Limit. Whole means that e is complete and Next is where the item ends. Broken gives a
// usable Next but no entry to keep. Cut means that the bytes ran out, and Undelimited that the end
// of the data can't be told; neither gives a Next.
TZipArchive::TLocalItem TZipArchive::ReadLocalItem(quint64 Pos, quint64 Limit, TZipEntry& e, quint64& Next)
{
    const uchar* h = FData + Pos;
    e = TZipEntry();
    e.LocalHeaderOffset = Pos;
    e.Flags = U16(h + 6);
    e.Method = U16(h + 8);
    e.Crc32 = U32(h + 14);
    e.CompressedSize = U32(h + 18);
    e.UncompressedSize = U32(h + 22);
    e.IsEncrypted = e.Flags & 1;
    e.NameOffset = Pos + kLocalSize;
    const quint64 nameLen = U16(h + 26), extraLen = U16(h + 28);
    bool zip64 = false; // the header has a ZIP64 field: a descriptor then holds 8-byte sizes
    // What lies between the fixed header and Limit. The name is read up to there even when it is
    // cut, so that the damage can be listed with as much of it as exists.
    const quint64 room = Limit - Pos - kLocalSize;
    const QString name = DecodeZipName(QByteArray::fromRawData(reinterpret_cast<const char*>(h + kLocalSize),
                                                               int(std::min(nameLen, room))),
                                       e.Flags & 0x800);
    if (nameLen + extraLen > room) {
        AddDamage(Pos, name, QStringLiteral("the archive ends inside the item's header"));
        return TLocalItem::Cut;
    }
    e.NameLength = quint16(nameLen);
    e.IsDirectory = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    for (const uchar* x = h + kLocalSize + nameLen, *xEnd = x + extraLen; xEnd - x >= 4;) {
        const quint16 id = U16(x), len = U16(x + 2);
        const uchar* v = x + 4;
        if (quint64(xEnd - v) < len) break;
        if (id == 0x0001) {
            zip64 = true;
            // The local header's ZIP64 field holds both sizes, uncompressed first.
            if (len >= 8 && e.UncompressedSize == 0xFFFFFFFF) e.UncompressedSize = U64(v);
            // Each size has its fixed place here, the compressed one at +8. ReadRecord differs:
            // there a value takes room only when its field is saturated.
            if (len >= 16 && e.CompressedSize == 0xFFFFFFFF) e.CompressedSize = U64(v + 8);
        }
        x = v + len;
    }
    const quint64 data = Pos + kLocalSize + nameLen + extraLen;
    Next = 0;
    // Without flag 8 the header itself gives the sizes, so the item's end is a plain sum.
    if (!(e.Flags & 8)) {
        if (e.CompressedSize > Limit - data) {
            AddDamage(Pos, name, QStringLiteral("the archive ends inside the item's data"));
            return TLocalItem::Cut;
        }
        Next = data + e.CompressedSize;
        return TLocalItem::Whole;
    }

    // The sizes and the CRC follow the data: where the data ends is found
    // from the data itself.
    quint64 size = 0;
    // The data is inflated only to learn where the deflate stream ends; the output goes to scratch
    // and is thrown away.
    if (e.Method == 8) {
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw EZipError(QStringLiteral("Cannot start the decompressor"));
        uchar scratch[1 << 15];
        quint64 fed = 0;
        int rc = Z_OK;
        while (rc == Z_OK) {
            if (zs.avail_in == 0) {
                // Fed in pieces of at most 1 GiB, because avail_in is a 32-bit count.
                const quint64 n = std::min<quint64>(Limit - data - fed, 1u << 30);
                // Leaves the loop with rc still Z_OK, which is told below as data that was cut
                // off.
                if (n == 0) break;
                zs.next_in = const_cast<Bytef*>(FData + data + fed);
                zs.avail_in = uInt(n);
                fed += n;
            }
            zs.next_out = scratch;
            zs.avail_out = sizeof scratch;
            rc = inflate(&zs, Z_NO_FLUSH);
            // With input left, this code only says that no progress was possible in that call; the
            // next round offers a fresh output buffer.
            if (rc == Z_BUF_ERROR && zs.avail_in > 0) rc = Z_OK;
        }
        // Input handed over less input not used: 1000 bytes fed with 400 left over make an item of
        // 600.
        size = fed - zs.avail_in;
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) {
            if (rc == Z_OK || rc == Z_BUF_ERROR) {
                AddDamage(Pos, name, QStringLiteral("the archive ends inside the item's data"));
                return TLocalItem::Cut;
            }
            AddDamage(Pos, name, QStringLiteral("the item's compressed data is damaged and its end cannot be found"));
            return TLocalItem::Undelimited;
        }
    } else {
        // Stored data ends at the first descriptor that gives its length.
        bool found = false;
        // The signature may also occur inside the data, so after a hit that does not fit the
        // search goes on one byte further.
        for (quint64 q = FindBytes(FData, data, Limit, kDescriptorSigBytes); q < Limit;
             q = FindBytes(FData, q + 1, Limit, kDescriptorSigBytes)) {
            const quint64 n = q - data;
            // Stored data has equal sizes, and both must be the distance from the data's start: a
            // signature 500 bytes in counts only if both sizes say 500. The two forms take 16 and
            // 24 bytes, signature and CRC included.
            if ((Limit - q >= 16 && U32(FData + q + 8) == n && U32(FData + q + 12) == n)
                || (Limit - q >= 24 && U64(FData + q + 8) == n && U64(FData + q + 16) == n)) {
                size = n;
                found = true;
                break;
            }
        }
        if (!found) {
            AddDamage(Pos, name, QStringLiteral("the end of the item's data cannot be found (its sizes follow the data)"));
            return TLocalItem::Undelimited;
        }
    }

    // The descriptor: a signature (usually), the CRC and both sizes in 4 or 8 bytes each.
    const quint64 d = data + size;
    const quint64 rest = Limit - d;
    // The signature is optional, so the fields are read at an offset of 4 or 0.
    const quint64 sig = rest >= 4 && U32(FData + d) == kDescriptorSig ? 4 : 0;
    const bool wide = rest >= sig + 20 && U64(FData + d + sig + 4) == size;
    // An 8-byte size below 4 GB begins with the same 4 bytes as the short form: 600 reads as 600
    // either way. So the header's ZIP64 field rules the short form out.
    const bool narrow = !zip64 && rest >= sig + 12 && U32(FData + d + sig + 4) == size;
    if (narrow) {
        e.Crc32 = U32(FData + d + sig);
        e.UncompressedSize = U32(FData + d + sig + 8);
        Next = d + sig + 12;
    } else if (wide) {
        e.Crc32 = U32(FData + d + sig);
        e.UncompressedSize = U64(FData + d + sig + 12);
        Next = d + sig + 20;
    } else if (rest < sig + (zip64 ? 20 : 12)) {
        AddDamage(Pos, name, QStringLiteral("the archive ends inside the item's data descriptor"));
        return TLocalItem::Cut;
    } else {
        AddDamage(Pos, name, QStringLiteral("the item's data descriptor does not match its data"));
        // The stream's end is known although the descriptor is not understood, so the walk goes on
        // right after the data.
        Next = d;
        return TLocalItem::Broken;
    }
    // Set from the measured length, not from the header, which need not give it when the sizes
    // follow the data.
    e.CompressedSize = size;
    return TLocalItem::Whole;
}

// Walks from item to item, each beginning where the last one ended. Where no header is found
// there, it searches for the next signature, and searched stays true until an item is read that
// way. Ends at the directory, at limit or where the archive is cut; damage goes to the list and
// does not stop the walk by itself.
void TZipArchive::ReadLocalHeaders()
{
    quint64 endPos = 0, dirOffset = 0, dirSize = 0, total = 0;
    const bool hasEnd = FindEnd(endPos, dirOffset, dirSize, total);
    if (hasEnd) {
        // An archive of many items (or a large one) keeps their count and
        // the directory's place in its ZIP64 end record; the classic record
        // then holds 0xFFFF and 0xFFFFFFFF.
        bool counted = true;
        try {
            ReadEnd64(endPos, dirOffset, dirSize, total);
        } catch (const EZipError&) {
            // ReadEnd64 has changed nothing when it raises, so total is still the classic count,
            // which means something unless it is saturated.
            counted = total != 0xFFFF;
        }
        if (counted) FAnnounced = qint64(total);
    }
    // The end record, when there is one, is not part of the items.
    const quint64 limit = hasEnd ? endPos : FSize;
    quint64 pos = 0;
    quint64 resume = 0;    // where a search for the next header begins when one is not where it should be
    bool searched = false; // the header at pos was found by a search, not where the last item ended
    while (pos < limit) {
        const quint32 sig = limit - pos >= 4 ? U32(FData + pos) : 0;
        // These signs count only where an item ended; at a place found by a search they may be
        // bytes of some item's data.
        if (!searched && (sig == kCentralSig || sig == kEndSig || sig == kEnd64Sig || (hasEnd && pos == dirOffset))) {
            FReachedDirectory = true;
            return;
        }
        if (sig == kLocalSig && limit - pos < kLocalSize) {
            AddDamage(pos, QString(), QStringLiteral("the archive ends inside an item's header"));
            return;
        }
        // A header met by a search may be bytes of another item's data: it
        // must at least name an item and use a method that can be read.
        const bool plausible = !searched || (sig == kLocalSig && U16(FData + pos + 26) > 0
                                             && (U16(FData + pos + 8) == 0 || U16(FData + pos + 8) == 8));
        if (sig == kLocalSig && plausible) {
            TZipEntry e;
            quint64 next = 0;
            switch (ReadLocalItem(pos, limit, e, next)) {
            case TLocalItem::Whole:
                FEntries.push_back(e);
                // Should the next header not be where this item ends, the
                // search for it starts inside this item: its sizes may be
                // what is damaged.
                resume = e.NameOffset;
                pos = next;
                searched = false;
                continue;
            case TLocalItem::Broken:
                // The item is not added to the entries. The walk tries the place after its data
                // first, and should no header be there, searches from just behind this item's
                // signature.
                resume = pos + 4;
                pos = next;
                searched = false;
                continue;
            case TLocalItem::Cut:
                // Where a header was due, a cut item means that the archive ends here. One found
                // by a search may be a false header, so the search goes on.
                if (!searched) return;
                break;
            case TLocalItem::Undelimited: break;
            }
            // Past the signature just tried, or the search would find the same one again.
            resume = pos + 4;
        } else if (!searched) {
            // Told once for each gap: further tries in the same search add nothing here.
            AddDamage(pos, QString(), QStringLiteral("no item begins where the one before it ends"));
        }
        // Gives limit when no further signature exists, which ends the loop.
        pos = FindBytes(FData, resume, limit, kLocalSigBytes);
        resume = pos + 4;
        searched = true;
    }
}

quint64 TZipArchive::ReadRecord(quint64 Pos, quint64 Item, TZipEntry& e) const
{
    // Every record was read once when the archive was opened; reading it
    // again checks it again, as the file is mapped and may have changed.
    if (Pos > FDirEnd || kCentralSize > FDirEnd - Pos)
        throw EZipError(Damaged(FFileName, QStringLiteral("central directory ends inside item %1").arg(Item)));
    // The 46 fixed bytes are known to lie inside the directory here; the variable part is tested
    // below, once its lengths are read.
    const uchar* h = FData + Pos;
    if (U32(h) != kCentralSig)
        throw EZipError(Damaged(FFileName, QStringLiteral("bad central directory signature at item %1").arg(Item)));
    const quint16 madeBy = U16(h + 4);
    const quint64 nameLen = U16(h + 28), extraLen = U16(h + 30), commentLen = U16(h + 32);
    if (nameLen + extraLen + commentLen > FDirEnd - Pos - kCentralSize)
        throw EZipError(Damaged(FFileName, QStringLiteral("central directory ends inside item %1").arg(Item)));

    e = TZipEntry();
    e.Flags = U16(h + 8);
    e.Method = U16(h + 10);
    e.Crc32 = U32(h + 16);
    e.CompressedSize = U32(h + 20);
    e.UncompressedSize = U32(h + 24);
    e.LocalHeaderOffset = U32(h + 42);
    e.IsEncrypted = e.Flags & 1;
    const QByteArray rawName = QByteArray::fromRawData(reinterpret_cast<const char*>(h + kCentralSize), int(nameLen));
    e.NameOffset = Pos + kCentralSize;
    e.NameLength = quint16(nameLen);

    // ZIP64 extra field: only the values that are saturated in the fixed record follow, in this order.
    const uchar* x = h + kCentralSize + nameLen;
    const uchar* xEnd = x + extraLen;
    while (xEnd - x >= 4) {
        const quint16 id = U16(x), len = U16(x + 2);
        const uchar* v = x + 4;
        // A field that claims more bytes than are left ends the reading of extra fields; the entry
        // keeps what it has.
        if (quint64(xEnd - v) < len) break;
        if (id == 0x0001) {
            const uchar* vEnd = v + len;
            // Takes the next 8 bytes and moves on, so the order of the three calls matters. If
            // only the header offset is saturated, the field's first 8 bytes are that offset.
            auto take = [&](quint64& field) {
                if (vEnd - v < 8)
                    throw EZipError(Damaged(FFileName, QStringLiteral("short ZIP64 field of \"%1\"").arg(DecodeZipName(rawName, e.Flags & 0x800))));
                field = U64(v);
                v += 8;
            };
            if (e.UncompressedSize == 0xFFFFFFFF) take(e.UncompressedSize);
            if (e.CompressedSize == 0xFFFFFFFF) take(e.CompressedSize);
            if (e.LocalHeaderOffset == 0xFFFFFFFF) take(e.LocalHeaderOffset);
        }
        x += 4 + len;
    }

    const quint32 attrs = U32(h + 38);
    // The high byte of madeBy names the system: 3 is Unix and 19 is macOS. Only for these do the
    // upper 16 bits of attrs count as a file mode.
    const bool unixMade = (madeBy >> 8) == 3 || (madeBy >> 8) == 19;
    // A trailing slash, the DOS directory bit or a Unix directory mode is enough: mode 0x41ED
    // (drwxr-xr-x) masked with 0xF000 gives 0x4000.
    e.IsDirectory = rawName.endsWith('/') || rawName.endsWith('\\') || (attrs & 0x10)
        || (unixMade && ((attrs >> 16) & 0xF000) == 0x4000);
    // The record's full length, which ReadCentralDirectory adds to reach the next one.
    return kCentralSize + nameLen + extraLen + commentLen;
}

quint64 TZipArchive::DataOffset(int Index) const
{
    const TZipEntry e = Entry(Index);
    const uchar* h = At(e.LocalHeaderOffset, kLocalSize);
    if (!h || U32(h) != kLocalSig)
        throw EZipError(Damaged(FFileName, QCoreApplication::translate("TZipArchive", "no local header for \"%1\"").arg(EntryName(Index))));
    // The lengths come from the local header, whose extra field may differ from the directory's. A
    // header at 1000 with a name of 8 and 20 extra bytes has its data at 1058.
    const quint64 data = e.LocalHeaderOffset + kLocalSize + U16(h + 26) + U16(h + 28);
    if (!At(data, e.CompressedSize))
        throw EZipError(Damaged(FFileName, QCoreApplication::translate("TZipArchive", "data of \"%1\" runs past the end of the file").arg(EntryName(Index))));
    return data;
}

void TZipArchive::ExtractItem(int Index, QIODevice* Dest) const
{
    const TZipEntry e = Entry(Index);
    // A directory has no data: nothing is written and nothing is raised.
    if (e.IsDirectory) return;
    if (e.IsEncrypted)
        throw EZipError(QCoreApplication::translate("TZipArchive", "ZIP item \"%1\" is encrypted").arg(EntryName(Index)));
    if (e.Method != 0 && e.Method != 8)
        throw EZipError(QCoreApplication::translate("TZipArchive", "ZIP item \"%1\" uses the unsupported compression method %2").arg(EntryName(Index)).arg(e.Method));

    const quint64 offset = DataOffset(Index);
    const uchar* src = FData + offset;
    auto write = [&](const uchar* p, qint64 n) {
        // A file device forgets the errno of a write that got part of its
        // bytes out ("Unknown error"): the system's reason is taken here.
        errno = 0;
        if (Dest->write(reinterpret_cast<const char*>(p), n) != n) {
            // Saved at once, as the calls that build the message may change errno.
            const int Error = errno;
            const QString Why = Error ? QString::fromLocal8Bit(std::strerror(Error)) : Dest->errorString();
            throw EZipError(QStringLiteral("Cannot write the extracted item \"%1\": %2").arg(EntryName(Index), Why));
        }
    };
    uLong crc = crc32(0, nullptr, 0);
    quint64 written = 0;

    if (e.Method == 0) {
        if (e.CompressedSize != e.UncompressedSize)
            throw EZipError(Damaged(FFileName, QCoreApplication::translate("TZipArchive", "stored item \"%1\" has two sizes").arg(EntryName(Index))));
        for (quint64 done = 0; done < e.CompressedSize;) {
            // Steps of 1 MiB, so the CRC and the write go over the same small stretch together.
            const quint64 n = std::min<quint64>(e.CompressedSize - done, 1u << 20);
            crc = crc32_z(crc, src + done, n);
            write(src + done, qint64(n));
            done += n;
        }
        written = e.CompressedSize;
    } else {
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            throw EZipError(QStringLiteral("Cannot start the decompressor"));
        // Small items need no large buffer; the buffer is never cleared first.
        const size_t bufSize = size_t(std::clamp<quint64>(e.UncompressedSize, 1024, 1u << 16));
        const std::unique_ptr<uchar[]> buf(new uchar[bufSize]);
        quint64 consumed = 0;
        int rc = Z_OK;
        try {
            while (rc != Z_STREAM_END) {
                if (zs.avail_in == 0) {
                    // Gives 0 once all the input was handed over; inflate then reports Z_BUF_ERROR
                    // without output, which is told as data that ends early.
                    const quint64 n = std::min<quint64>(e.CompressedSize - consumed, 1u << 30);
                    zs.next_in = const_cast<Bytef*>(src + consumed);
                    zs.avail_in = uInt(n);
                    consumed += n;
                }
                zs.next_out = buf.get();
                zs.avail_out = uInt(bufSize);
                rc = inflate(&zs, Z_NO_FLUSH);
                const quint64 got = bufSize - zs.avail_out;
                if (rc == Z_BUF_ERROR && got == 0)
                    throw EZipError(Damaged(FFileName, QCoreApplication::translate("TZipArchive", "compressed data of \"%1\" ends early").arg(EntryName(Index))));
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    throw EZipError(Damaged(FFileName, QCoreApplication::translate("TZipArchive", "bad compressed data in \"%1\"").arg(EntryName(Index))));
                // Tested before the write, so Dest never gets more than the recorded size, however
                // far the data would expand.
                if (written + got > e.UncompressedSize)
                    throw EZipError(Damaged(FFileName, QCoreApplication::translate("TZipArchive", "\"%1\" is larger than its recorded size").arg(EntryName(Index))));
                crc = crc32_z(crc, buf.get(), got);
                write(buf.get(), qint64(got));
                written += got;
            }
        } catch (...) {
            // Also reached when the write to Dest raises, so zlib's state is freed on that path
            // too.
            inflateEnd(&zs);
            throw;
        }
        inflateEnd(&zs);
    }
    // The CRC is known only at the end, when Dest already has the bytes; a caller that gets this
    // exception must discard them.
    if (written != e.UncompressedSize || quint32(crc) != e.Crc32)
        throw EZipError(Damaged(FFileName, QCoreApplication::translate("TZipArchive", "CRC or size mismatch in \"%1\"").arg(EntryName(Index))));
}

bool TZipArchive::InflateWhole(const TZipEntry& Entry, const uchar* In, quint64 InLength, QByteArray& Out)
{
    const TZipEntry& e = Entry;
    // Below 1 GiB both lengths fit zlib's 32-bit counts. False here is no error: it sends the
    // caller to the general way.
    if (e.IsDirectory || e.IsEncrypted || e.Method != 8 || e.UncompressedSize >= (1u << 30) || InLength >= (1u << 30))
        return false;
    // A deflated item is inflated straight into its bytes in one call, and
    // no window of past output is kept.
    thread_local TInflater Z;
    // Brings the thread's decompressor back to its start, whatever state the item before left it
    // in.
    if (!Z.Ready || inflateReset(&Z.Stream) != Z_OK) return false;
    // One byte more than the item should take shows an item that is larger.
    Out.resize(qsizetype(e.UncompressedSize + 1));
    z_stream& zs = Z.Stream;
    zs.next_in = const_cast<Bytef*>(In);
    zs.avail_in = uInt(InLength);
    zs.next_out = reinterpret_cast<Bytef*>(Out.data());
    zs.avail_out = uInt(Out.size());
    // Z_FINISH asks for everything in this one call, so anything but Z_STREAM_END means that the
    // item did not fit or its data is not right.
    const int rc = inflate(&zs, Z_FINISH);
    const quint64 got = quint64(Out.size()) - zs.avail_out;
    if (rc != Z_STREAM_END || got != e.UncompressedSize
        || quint32(crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Out.constData()), got)) != e.Crc32)
        return false;
    // Drops the spare byte. On the false returns above Out may hold partial data and must not be
    // used.
    Out.truncate(qsizetype(got));
    return true;
}

QByteArray TZipArchive::ExtractBytes(int Index) const
{
    const TZipEntry e = Entry(Index);
    // Whatever is not plainly right goes the long way, which says what is
    // wrong as it always has.
    if (!e.IsDirectory && !e.IsEncrypted && e.Method == 8) {
        QByteArray Out;
        // DataOffset has checked that the compressed bytes lie inside the file before In points at
        // them; it raises if they don't.
        if (InflateWhole(e, FData + DataOffset(Index), e.CompressedSize, Out)) return Out;
    }
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    // Takes stored items and those the quick way gave up on, starting from the beginning again; a
    // directory gives an empty array.
    ExtractItem(Index, &B);
    return B.data();
}
