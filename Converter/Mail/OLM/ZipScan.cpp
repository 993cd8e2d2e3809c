/*
 * Lists the local headers of a ZIP file by walking its mapped bytes: find a signature, record its
 * offset, jump over the item's name, extra field and data, and search again. The scan runs once,
 * in the constructor, and lookups by offset or by name work on the list it leaves. Names are not
 * kept but read from the mapping when asked for, so a view passed in from outside must outlive the
 * scan.
 */
#include "Converter/Mail/OLM/ZipScan.h"

#include "Converter/Mail/OLM/mFilePointer.h"
#include "Converter/Mail/OLM/xSearch.h"

#include <algorithm>

namespace {

constexpr qint64 kHeaderSize = 30;

quint16 U16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 U32(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }

// Ok tells an empty name from a header that does not fit. The limits are taken as differences from
// Size, so a huge offset cannot overflow a sum, and a file shorter than 30 bytes rejects even
// offset 0.
QByteArray HeaderName(const uchar* Data, qint64 Size, qint64 Offset, bool& Ok)
{
    Ok = false;
    if (Offset < 0 || Offset > Size - kHeaderSize) return {};
    const qint64 n = U16(Data + Offset + 26);
    if (n > Size - Offset - kHeaderSize) return {};
    Ok = true;
    QByteArray name(reinterpret_cast<const char*>(Data + Offset + kHeaderSize), int(n));
    const int zero = name.indexOf('\0');
    if (zero >= 0) name.truncate(zero);
    return name;
}

} // namespace

TZipScan::TZipScan(const TmFilePointer& SearchFile)
    : FView(&SearchFile)
{
    ScanLocalHeaders(SearchFile);
}

TZipScan::TZipScan(const QString& FileName)
    : FOwnView(std::make_unique<TmFilePointer>(FileName)), FView(FOwnView.get()), FFileName(FileName)
{
    ScanLocalHeaders(*FView);
}

PZipScanItem TZipScan::GetItem(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? const_cast<PZipScanItem>(&FItems[size_t(Idx)]) : nullptr;
}

QByteArray TZipScan::ItemName(int Idx) const
{
    const PZipScanItem Item = GetItem(Idx);
    if (!Item || !FView) return {};
    bool Ok = false;
    return HeaderName(FView->Ptr(), FView->Size(), Item->Offset, Ok);
}

// Needs FItemAccess to exist. A name already present keeps its earlier index, which is what makes
// Find return the first header of that name.
void TZipScan::Index(int Idx) const
{
    QString Key = QString::fromUtf8(ItemName(Idx)).toCaseFolded();
    Key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!FItemAccess->contains(Key)) FItemAccess->insert(Key, Idx);
}

PZipScanItem TZipScan::Find(const QString& FileName) const
{
    if (!FItemAccess) {
        FItemAccess = std::make_unique<QHash<QString, int>>();
        for (int i = 0; i < Count(); ++i) Index(i);
    }
    return GetItem(FItemAccess->value(FileName.toCaseFolded(), -1));
}

PZipScanItem TZipScan::FindOffset(qint64 Offset) const
{
    // Items appended after the scan may lie at lower offsets, so the binary search must stop at
    // FScanned; FAdded answers for the rest.
    const auto End = FItems.begin() + FScanned;
    const auto It = std::lower_bound(FItems.begin(), End, Offset,
                                     [](const TZipScanItem& Item, qint64 O) { return Item.Offset < O; });
    if (It != End && It->Offset == Offset) return GetItem(It->Idx);
    const auto Added = FAdded.find(Offset);
    return Added == FAdded.end() ? nullptr : GetItem(Added->second);
}

PZipScanItem TZipScan::Append(qint64 Offset)
{
    const int k = Count();
    FItems.push_back({Offset, k});
    if (FItemAccess) Index(k);
    return &FItems.back();
}

PZipScanItem TZipScan::AddHeader(const uchar* Data, qint64 Size, qint64 Offset)
{
    if (PZipScanItem found = FindOffset(Offset)) return found;
    if (!Data || Offset < 0 || Offset > Size - kHeaderSize || U32(Data + Offset) != 0x04034b50) return nullptr;
    bool ok = false;
    HeaderName(Data, Size, Offset, ok);
    if (!ok) return nullptr;
    PZipScanItem Item = Append(Offset);
    FAdded.emplace(Offset, Item->Idx);
    return Item;
}

void TZipScan::ScanLocalHeaders(const TmFilePointer& View)
{
    const uchar* Data = View.Ptr();
    const qint64 Size = View.Size();
    if (!Data || Size <= 0) return;
    const QByteArray Signature("PK\x03\x04", 4);
    const qint64 m = Signature.size();
    TxSearch search;
    // Otherwise the pattern would be matched without regard to case, and the bytes "pk" would
    // count too.
    search.SetSensitive(true);
    search.SetPattern(Signature);
    // The file is searched a block at a time and the pages passed over are
    // let go as the scan goes: after the last item the search runs through
    // the whole central directory, which is large in a large archive.
    constexpr qint64 kBlock = qint64(1) << 20;
    qint64 pos = 0;    // where the search goes on
    qint64 passed = 0; // bytes passed since the view was last told
    while (Size - pos >= m) {
        const qint64 len = std::min(Size - pos, kBlock);
        const qint64 found = search.FindFirst(Data + pos, quint64(len));
        qint64 next = 0;
        if (found < 0) {
            // A signature cut by the end of the block is found in the next one.
            next = pos + len < Size ? pos + len - (m - 1) : Size;
        } else {
            const qint64 o = pos + found;
            bool ok = false;
            HeaderName(Data, Size, o, ok);
            if (!ok) break;
            Append(o);
            // All ones in this 32-bit field means that the size is kept in the ZIP64 extra field;
            // the search then goes on right after the extra field instead of after the data.
            quint32 s = U32(Data + o + 18);
            if (s == 0xFFFFFFFF) s = 0;
            // A compressed size of 100 with a 9-byte name and no extra field skips 139 bytes.
            const qint64 skip = qint64(s) + kHeaderSize + U16(Data + o + 26) + U16(Data + o + 28);
            // The item is already recorded, so one whose data is cut short by the end of the file
            // is still listed.
            if (skip > Size - o) break;
            next = o + skip;
        }
        passed += next - pos;
        pos = next;
        if (passed >= kBlock) {
            View.Consumed(passed);
            passed = 0;
        }
    }
    FScanned = Count();
}
