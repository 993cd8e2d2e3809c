#include "Converter/Mail/OLM/ZipScan.h"

#include "Converter/Mail/OLM/mFilePointer.h"
#include "Converter/Mail/OLM/xSearch.h"

namespace {

constexpr qint64 kHeaderSize = 30;

quint16 U16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 U32(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }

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
{
    ScanLocalHeaders(SearchFile.Ptr(), SearchFile.Size(), &SearchFile);
}

TZipScan::TZipScan(const QString& FileName)
    : FFileName(FileName)
{
    TmFilePointer view(FileName);
    ScanLocalHeaders(view.Ptr(), view.Size(), &view);
}

PZipScanItem TZipScan::GetItem(int Idx) const
{
    return Idx >= 0 && Idx < Count() ? FItems[size_t(Idx)].get() : nullptr;
}

PZipScanItem TZipScan::Find(const QString& FileName) const
{
    if (!FItemAccess) {
        FItemAccess = std::make_unique<TStringObjectHash>();
        for (const auto& Item : FItems) {
            QByteArray Key = Item->FileName;
            FItemAccess->Add(Key.replace('/', '\\'), Item.get());
        }
    }
    return static_cast<PZipScanItem>(FItemAccess->Get(FileName));
}

PZipScanItem TZipScan::FindOffset(qint64 Offset) const
{
    const auto it = FOffsets.constFind(Offset);
    return it == FOffsets.cend() ? nullptr : GetItem(it.value());
}

PZipScanItem TZipScan::Append(const QByteArray& Name, qint64 Offset)
{
    const int k = Count();
    FItems.push_back(std::make_unique<TZipScanItem>(Name, Offset, k));
    if (FItemAccess) {
        QByteArray Key = Name;
        FItemAccess->Add(Key.replace('/', '\\'), FItems.back().get());
    }
    if (!FOffsets.contains(Offset)) FOffsets.insert(Offset, k);
    return FItems.back().get();
}

PZipScanItem TZipScan::AddHeader(const uchar* Data, qint64 Size, qint64 Offset)
{
    if (PZipScanItem found = FindOffset(Offset)) return found;
    if (!Data || Offset < 0 || Offset > Size - kHeaderSize || U32(Data + Offset) != 0x04034b50) return nullptr;
    bool ok = false;
    const QByteArray name = HeaderName(Data, Size, Offset, ok);
    return ok ? Append(name, Offset) : nullptr;
}

void TZipScan::ScanLocalHeaders(const uchar* Data, qint64 Size, const TmFilePointer* View)
{
    if (!Data || Size <= 0) return;
    TxSearch search;
    search.SetSensitive(true);
    search.SetPattern(QByteArray("PK\x03\x04", 4));
    for (qint64 o = search.FindFirst(Data, quint64(Size)); o >= 0; o = search.Next()) {
        bool ok = false;
        const QByteArray name = HeaderName(Data, Size, o, ok);
        if (!ok) break;
        Append(name, o);
        quint32 s = U32(Data + o + 18);
        if (s == 0xFFFFFFFF) s = 0;
        const qint64 skip = qint64(s) + kHeaderSize + U16(Data + o + 26) + U16(Data + o + 28);
        if (skip > Size - o) break;
        // The pages passed over need not stay in memory.
        if (View) View->Consumed(skip);
        search.Shift(skip - 4);
    }
}
