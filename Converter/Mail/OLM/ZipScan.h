#pragma once
// Index of the ZIP local file headers of a mapped file, found by their
// signature rather than through the central directory.

#include "Common/TObject.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <map>
#include <memory>

class TmFilePointer;

// One header; its name is read from the file when asked for (an archive
// holds hundreds of thousands of them).
struct TZipScanItem {
    qint64 Offset = 0;   // of the header from the start of the file
    int Idx = 0;         // position in the scan
};
using PZipScanItem = TZipScanItem*;

class TZipScan : public TObject {
public:
    // Scans a file that is already mapped.
    explicit TZipScan(const TmFilePointer& SearchFile);
    // Maps FileName for the scan only.
    explicit TZipScan(const QString& FileName);

    int Count() const { return int(FItems.size()); }
    // Null when Idx is out of range.
    PZipScanItem GetItem(int Idx) const;
    // The name bytes of header Idx as stored ("/" separated, cut at a zero
    // byte); empty when Idx is out of range.
    QByteArray ItemName(int Idx) const;
    const QString& FileName() const { return FFileName; }

    // The first header of that name ("\" separators, letter case ignored); null when absent.
    PZipScanItem Find(const QString& FileName) const;
    // The header that starts at Offset; null when the scan holds none there.
    PZipScanItem FindOffset(qint64 Offset) const;
    // Records the header at Offset of the Size bytes at Data when one is
    // there and the scan has not met it; null when there is no valid header.
    PZipScanItem AddHeader(const uchar* Data, qint64 Size, qint64 Offset);

private:
    void ScanLocalHeaders(const TmFilePointer& View);
    PZipScanItem Append(qint64 Offset);

    // "\" name, letter case ignored -> first header of that name; made on
    // the first lookup by name (the archive reader joins by offset).
    mutable std::unique_ptr<QHash<QString, int>> FItemAccess;
    void Index(int Idx) const;
    std::deque<TZipScanItem> FItems; // a deque: items keep their addresses
    // The scan meets headers in file order, so the first FScanned items are
    // sorted by offset; the few that AddHeader finds later go in FAdded
    // (header offset -> Idx).
    int FScanned = 0;
    std::map<qint64, int> FAdded;
    std::unique_ptr<TmFilePointer> FOwnView; // the file mapped by the scan itself
    const TmFilePointer* FView = nullptr;
    QString FFileName;
};

