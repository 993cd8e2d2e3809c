/*
 * Turns property lists and tables into heap pages and back, each heap page being one block of a
 * data tree. The writers gather items in a THeap, index them with WriteBth and pass the finished
 * pages to TPstFile; values over 3580 bytes and large row matrices become trees of their own,
 * listed in the caller's TPstSubnodes. That list therefore has to be written after the context,
 * which may still add to it. The readers go the same way back through THeapReader and raise
 * EPstError for a wrong signature or a reference out of range. In a reference, low five bits of
 * zero mean a heap item, others a subnode.
 */
#include "Platform/Pst/PstLtp.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kMaxAlloc = 3580;       // the largest value kept in a heap
// A heap page has to fit one block, since the page number in a heap id is also the block's place
// in the data tree.
constexpr int kMaxPage = TPstFile::kMaxBlockData;
constexpr quint8 kHeapSig = 0xEC, kSigTC = 0x7C, kSigBTH = 0xB5, kSigPC = 0xBC;

// No range check here: the buffer must already reach At plus the size of T.
template <typename T> void Put(QByteArray& B, int At, T v) { qToLittleEndian<T>(v, B.data() + At); }
// Raises when the value would reach outside B, so the readers can follow offsets taken from a file
// without testing each one first.
template <typename T> T Get(const QByteArray& B, int At)
{
    if (At < 0 || At + int(sizeof(T)) > B.size()) throw EPstError(QStringLiteral("PST structure is damaged"));
    return qFromLittleEndian<T>(B.constData() + At);
}
template <typename T> QByteArray Bytes(T v)
{
    QByteArray B(int(sizeof(T)), '\0');
    Put<T>(B, 0, v);
    return B;
}

// Bytes of a fixed-size type; 0 for types of variable size.
int FixedSize(quint16 Type)
{
    // Strings, binary, objects and GUIDs fall to the default; the 0 sends them through PlaceValue
    // when written and ValueOf when read.
    switch (Type) {
    case ptInt16: return 2;
    case ptInt32: case ptFloat: case ptError: return 4;
    case ptBoolean: return 1;
    case ptDouble: case ptCurrency: case ptAppTime: case ptInt64: case ptTime: return 8;
    default: return 0;
    }
}

// Bytes a column takes in a table row: variable values are a heap reference.
int CellSize(quint16 Type)
{
    const int n = FixedSize(Type);
    return n == 0 ? 4 : n;
}

// ---- Heap on a node -----------------------------------------------------------

class THeap {
public:
    // The first page exists from the start, because Alloc looks at the last page and Finish puts
    // the heap header in the first.
    explicit THeap(quint8 ClientSig) : FClientSig(ClientSig) { NewPage(); }

    // Appends an item to the last page and returns its heap id: the page number in the high word,
    // the item's number, counted from 1, in bits 5 to 15, and zero in the low five bits. The first
    // item of page 0 gets 0x20, the second 0x40. No item gets id 0, which stands for "nothing"; an
    // empty value still gets an id of its own.
    quint32 Alloc(const QByteArray& Data)
    {
        if (Data.size() > kMaxAlloc) throw EPstError(QStringLiteral("PST heap item too large"));
        const size_t p = FPages.size() - 1;
        // The page map as it would be with this item added: 4 bytes of head, a start for each item
        // and one closing end, and a byte in case the data needs padding to an even length.
        const qsizetype MapSize = 4 + 2 * (qsizetype(FStarts[p].size()) + 2) + 1;
        // An item number has 11 bits, so a page also closes at 2047 items, however small they are.
        if (FPages[p].size() + Data.size() + MapSize > kMaxPage || FStarts[p].size() >= 2047) NewPage();
        const size_t q = FPages.size() - 1;
        FStarts[q].push_back(quint16(FPages[q].size()));
        FPages[q].append(Data);
        return quint32(q << 16) | quint32(FStarts[q].size() << 5);
    }

    // Overwrites an item in place. Data must have the size first allocated: the starts of later
    // items are not moved, so another length would shift them away from their offsets.
    void Set(quint32 Hid, const QByteArray& Data)
    {
        const size_t p = Hid >> 16, i = ((Hid >> 5) & 0x7FF) - 1;
        FPages[p].replace(FStarts[p][i], Data.size(), Data);
    }

    // Closes each page with its map and fills in the header fields left blank by NewPage. The
    // pages are moved out, so the heap can't be used afterwards.
    std::vector<QByteArray> Finish(quint32 UserRoot)
    {
        std::vector<quint8> Fill;
        for (size_t p = 0; p < FPages.size(); ++p) {
            QByteArray& P = FPages[p];
            // Taken before the padding, so that the last item does not grow by the pad byte.
            const quint16 End = quint16(P.size());
            if (P.size() % 2) P.append('\0');
            const quint16 Map = quint16(P.size());
            const int n = int(FStarts[p].size());
            QByteArray M(4 + 2 * (n + 1), '\0');
            Put<quint16>(M, 0, quint16(n));
            for (int i = 0; i < n; ++i) Put<quint16>(M, 4 + 2 * i, FStarts[p][size_t(i)]);
            // One offset more than there are items: an item ends where the next one starts, and
            // the last ends here.
            Put<quint16>(M, 4 + 2 * n, End);
            P.append(M);
            Put<quint16>(P, 0, Map);
            // Measured with the map already appended. The levels themselves go into bytes NewPage
            // reserved, so storing them below changes no page size.
            Fill.push_back(FillLevel(kMaxPage - P.size()));
        }
        QByteArray& First = FPages.front();
        First[2] = char(kHeapSig);
        First[3] = char(FClientSig);
        Put<quint32>(First, 4, UserRoot);
        // The first page has room for the levels of pages 0 to 7; page 8 holds those of pages 8 to
        // 135, page 136 those of the next 128, and so on.
        for (size_t p = 0; p < Fill.size() && p < 8; ++p) SetNibble(First, 8, int(p), Fill[p]);
        for (size_t p = 8; p < FPages.size(); p += 128)
            for (size_t k = p; k < Fill.size() && k < p + 128; ++k) SetNibble(FPages[p], 2, int(k - p), Fill[k]);
        return std::move(FPages);
    }

private:
    static bool IsBitmapPage(size_t p) { return p >= 8 && (p - 8) % 128 == 0; }
    // Grades free space from 0 (3584 bytes or more) to 15 (less than 8). With 300 bytes free the
    // first bound reached is 256, at index 9, so the level is 9.
    static quint8 FillLevel(qsizetype Free)
    {
        static const int Bounds[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768, 512, 256, 128, 64, 32, 16, 8};
        for (int i = 0; i < 15; ++i)
            if (Free >= Bounds[i]) return quint8(i);
        return 15;
    }
    static void SetNibble(QByteArray& P, int At, int Index, quint8 v)
    {
        // Two levels share a byte, the even index in the low half. Page 3 in the first page goes
        // to byte 8 + 1, high half.
        char& c = P[At + Index / 2];
        c = char(Index % 2 ? (quint8(c) & 0x0F) | (v << 4) : (quint8(c) & 0xF0) | v);
    }
    void NewPage()
    {
        const size_t p = FPages.size();
        // Space kept for the page head: 12 bytes for the heap header (map offset, two signatures,
        // user root, eight levels), 66 for the map offset and 128 levels, otherwise the map offset
        // alone.
        FPages.push_back(QByteArray(p == 0 ? 12 : IsBitmapPage(p) ? 66 : 2, '\0'));
        FStarts.emplace_back();
    }

    quint8 FClientSig;
    std::vector<QByteArray> FPages;
    std::vector<std::vector<quint16>> FStarts;
};

// A B-tree on the heap over sorted records of key and data; fills the header
// allocated at Header.
void WriteBth(THeap& H, quint32 Header, int KeySize, int DataSize, const std::vector<QByteArray>& Records)
{
    // Built from the leaves up: each pass cuts the level into allocations and makes one record per
    // allocation, its first key and heap id, for the level above. With 8-byte records an
    // allocation holds 3580 / 8 = 447, so 1000 records give three leaves, then one index
    // allocation above them, and Levels is 1. No records leave Root and Levels at 0. Records must
    // come sorted, as nothing here orders them.
    quint32 Root = 0;
    int Levels = 0;
    std::vector<QByteArray> Level = Records;
    int RecSize = KeySize + DataSize;
    while (!Level.empty()) {
        const int PerAlloc = kMaxAlloc / RecSize;
        std::vector<QByteArray> Up;
        for (size_t i = 0; i < Level.size(); i += size_t(PerAlloc)) {
            QByteArray Chunk;
            for (size_t k = i; k < Level.size() && k < i + size_t(PerAlloc); ++k) Chunk += Level[k];
            Up.push_back(Level[i].left(KeySize) + Bytes<quint32>(H.Alloc(Chunk)));
        }
        if (Up.size() == 1) {
            Root = Get<quint32>(Up.front(), KeySize);
            break;
        }
        Level.swap(Up);
        RecSize = KeySize + 4;
        ++Levels;
    }
    QByteArray B(8, '\0');
    B[0] = char(kSigBTH);
    B[1] = char(KeySize);
    B[2] = char(DataSize);
    B[3] = char(Levels);
    Put<quint32>(B, 4, Root);
    H.Set(Header, B);
}

// Where a variable value goes: the heap, or a subnode when it is large.
quint32 PlaceValue(THeap& H, const TPstProp& P, TPstSubnodes& S)
{
    // A value already in a subnode wins, and its Value bytes are not looked at.
    if (P.Subnode) return P.Subnode;
    if (P.Value.size() <= kMaxAlloc) return H.Alloc(P.Value);
    return S.Add(nidtLTP, S.File.WriteData(P.Value));
}

// ---- Reading -----------------------------------------------------------------

class THeapReader {
public:
    // Loads all pages at once and checks both signatures, so that a table is not read as a
    // property list or the other way round.
    THeapReader(const TPstFile& File, TPstBid Data, quint8 ClientSig) : FPages(File.ReadDataBlocks(Data))
    {
        if (FPages.empty() || FPages[0].size() < 12 || quint8(FPages[0].at(2)) != kHeapSig
            || quint8(FPages[0].at(3)) != ClientSig)
            throw EPstError(QStringLiteral("A table or property list of the PST file is damaged"));
        UserRoot = Get<quint32>(FPages[0], 4);
    }
    QByteArray Item(quint32 Hid) const
    {
        // Id 0 is a reference to nothing and reads as an empty value, not as damage.
        if (Hid == 0) return QByteArray();
        const size_t p = Hid >> 16;
        const int i = int((Hid >> 5) & 0x7FF);
        if (p >= FPages.size() || i == 0) throw EPstError(QStringLiteral("PST structure is damaged"));
        const QByteArray& P = FPages[p];
        const int Map = Get<quint16>(P, 0);
        if (i > Get<quint16>(P, Map)) throw EPstError(QStringLiteral("PST structure is damaged"));
        // Item i lies between offsets i - 1 and i of the map; the closing offset serves the last
        // item.
        const int From = Get<quint16>(P, Map + 4 + 2 * (i - 1)), To = Get<quint16>(P, Map + 4 + 2 * i);
        if (From > To || To > P.size()) throw EPstError(QStringLiteral("PST structure is damaged"));
        return P.mid(From, To - From);
    }
    // Returns the leaf records in key order as stored, key and data together, and tells the caller
    // the sizes found in the header, which it has to check before it cuts the records up.
    std::vector<QByteArray> Bth(quint32 Header, int& KeySize, int& DataSize) const
    {
        const QByteArray B = Item(Header);
        if (B.size() < 8 || quint8(B.at(0)) != kSigBTH) throw EPstError(QStringLiteral("PST structure is damaged"));
        KeySize = quint8(B.at(1));
        DataSize = quint8(B.at(2));
        std::vector<QByteArray> Out;
        // A key of at least one byte keeps the record size above zero, without which the loop in
        // Walk would not advance.
        if (KeySize == 0) throw EPstError(QStringLiteral("PST structure is damaged"));
        Walk(Get<quint32>(B, 4), quint8(B.at(3)), KeySize, DataSize, Out);
        return Out;
    }
    quint32 UserRoot = 0;

private:
    void Walk(quint32 Hid, int Level, int KeySize, int DataSize, std::vector<QByteArray>& Out) const
    {
        if (Hid == 0) return;
        const QByteArray B = Item(Hid);
        // Index records carry a 4-byte heap id in place of the data. A remainder shorter than a
        // record is ignored.
        const int Rec = KeySize + (Level > 0 ? 4 : DataSize);
        for (int i = 0; i + Rec <= B.size(); i += Rec) {
            if (Level > 0) {
                Walk(Get<quint32>(B, i + KeySize), Level - 1, KeySize, DataSize, Out);
            } else {
                Out.push_back(B.mid(i, Rec));
            }
        }
    }
    std::vector<QByteArray> FPages;
};

QByteArray ValueOf(const TPstFile& File, const THeapReader& H, const std::vector<TPstSubnode>& Subs, quint32 Hnid)
{
    // Id 0 also has the heap type, so it ends in Item as an empty value.
    if (PstNidType(Hnid) == nidtHID) return H.Item(Hnid);
    for (const TPstSubnode& S : Subs)
        if (S.Nid == Hnid) return File.ReadData(S.Data);
    throw EPstError(QStringLiteral("A value of the PST file is missing"));
}

} // namespace

// ---- Values ----------------------------------------------------------------------

TPstProp PstInt32(quint32 Tag, qint32 Value) { return {Tag, Bytes<qint32>(Value)}; }
TPstProp PstBool(quint32 Tag, bool Value) { return {Tag, QByteArray(1, Value ? 1 : 0)}; }
TPstProp PstBinary(quint32 Tag, const QByteArray& Value) { return {Tag, Value}; }

TPstProp PstTime(quint32 Tag, const QDateTime& Value)
{
    // 100-nanosecond steps since 1601-01-01 UTC.
    const qint64 Ms = Value.toMSecsSinceEpoch() + 11644473600000LL;
    // The epoch of 1970 (0 ms) thus becomes 116444736000000000.
    return {Tag, Bytes<qint64>(Ms * 10000)};
}

TPstProp PstString(quint32 Tag, const QString& Value)
{
    // Two bytes for each UTF-16 unit; a character outside the basic plane takes two units, hence
    // four bytes.
    QByteArray B(int(Value.size() * 2), '\0');
    for (qsizetype i = 0; i < Value.size(); ++i) Put<quint16>(B, int(2 * i), Value.at(i).unicode());
    return {Tag, B};
}

// Compares the whole tag, so the same property id with another type is not found. The pointer is
// into Props and holds only until the list changes.
const TPstProp* PstFind(const TPstProps& Props, quint32 Tag)
{
    for (const TPstProp& P : Props)
        if (P.Tag == Tag) return &P;
    return nullptr;
}

qint32 PstGetInt32(const TPstProps& Props, quint32 Tag, qint32 Default)
{
    const TPstProp* P = PstFind(Props, Tag);
    // A value shorter than four bytes, such as the single byte of a boolean, gives Default as
    // well.
    return P && P->Value.size() >= 4 ? Get<qint32>(P->Value, 0) : Default;
}

QString PstGetString(const TPstProps& Props, quint32 Tag)
{
    const TPstProp* P = PstFind(Props, Tag);
    if (!P) return QString();
    return QString(reinterpret_cast<const QChar*>(P->Value.constData()), P->Value.size() / 2);
}

QByteArray PstGetBinary(const TPstProps& Props, quint32 Tag)
{
    const TPstProp* P = PstFind(Props, Tag);
    return P ? P->Value : QByteArray();
}

void PstSet(TPstProps& Props, TPstProp Prop)
{
    for (TPstProp& P : Props)
        if (P.Tag == Prop.Tag) {
            P = std::move(Prop);
            return;
        }
    Props.push_back(std::move(Prop));
}

TPstNid TPstSubnodes::Add(quint32 Type, TPstBid Data, TPstBid Sub)
{
    // One counter serves all types, so no two subnodes share an index. The first with nidtLTP gets
    // (1 << 5) | 0x1F = 0x3F. Release does not set the counter back.
    const TPstNid Nid = PstNid(Type, FNext++);
    Nodes.push_back({Nid, Data, Sub});
    return Nid;
}

void TPstSubnodes::Release()
{
    for (const TPstSubnode& N : Nodes) {
        File.ReleaseTree(N.Data);
        File.ReleaseTree(N.Sub);
    }
    Nodes.clear();
}

// ---- Property context ----------------------------------------------------------------

TPstBid PstWritePropertyContext(TPstProps Props, TPstSubnodes& Subnodes)
{
    // The id is the high word of the tag, so this gives the key order WriteBth needs. Being
    // stable, it keeps the first given of equal tags in front, and that is the one written.
    std::stable_sort(Props.begin(), Props.end(), [](const TPstProp& a, const TPstProp& b) { return a.Tag < b.Tag; });
    THeap H(kSigPC);
    // Reserved at its final size and filled by WriteBth once the root is known.
    const quint32 Header = H.Alloc(QByteArray(8, '\0'));
    std::vector<QByteArray> Records;
    for (size_t i = 0; i < Props.size(); ++i) {
        const TPstProp& P = Props[i];
        // Of several types for one id, the one with the lowest type number is kept.
        if (i > 0 && Props[i - 1].Tag >> 16 == P.Tag >> 16) continue; // one value per property id
        const quint16 Type = quint16(P.Tag);
        const int Fixed = FixedSize(Type);
        quint32 Hnid = 0;
        if (Fixed > 0 && Fixed <= 4) {
            // Values of up to four bytes sit in the record itself, padded with zeros: a true
            // boolean is stored as 01 00 00 00.
            QByteArray V = P.Value.left(Fixed);
            V.resize(4, '\0');
            Hnid = Get<quint32>(V, 0);
        } else if (Fixed == 8) {
            QByteArray V = P.Value.left(8);
            V.resize(8, '\0');
            Hnid = H.Alloc(V);
        } else {
            Hnid = PlaceValue(H, P, Subnodes);
        }
        QByteArray R(8, '\0');
        Put<quint16>(R, 0, quint16(P.Tag >> 16));
        Put<quint16>(R, 2, Type);
        Put<quint32>(R, 4, Hnid);
        Records.push_back(R);
    }
    WriteBth(H, Header, 2, 6, Records);
    return Subnodes.File.WriteDataBlocks(H.Finish(Header));
}

TPstProps PstReadPropertyContext(const TPstFile& File, TPstBid Data, TPstBid Sub)
{
    const THeapReader H(File, Data, kSigPC);
    const std::vector<TPstSubnode> Subs = File.ReadSubnodes(Sub);
    int KeySize = 0, DataSize = 0;
    TPstProps Out;
    for (const QByteArray& R : H.Bth(H.UserRoot, KeySize, DataSize)) {
        // Checked ahead of the reads below, which rely on records of 8 bytes: id, type, then value
        // or reference.
        if (KeySize != 2 || DataSize != 6) throw EPstError(QStringLiteral("PST structure is damaged"));
        const quint16 Type = Get<quint16>(R, 2);
        const quint32 Tag = (quint32(Get<quint16>(R, 0)) << 16) | Type;
        const int Fixed = FixedSize(Type);
        if (Fixed > 0 && Fixed <= 4) {
            Out.push_back({Tag, R.mid(4, Fixed)});
        } else {
            Out.push_back({Tag, ValueOf(File, H, Subs, Get<quint32>(R, 4))});
        }
    }
    return Out;
}

// ---- Table context ------------------------------------------------------------------

namespace {

struct TColumn {
    quint32 Tag;
    quint16 Offset;
    quint8 Size;
    quint8 Bit;
};

// Row id and version first, then 8- and 4-byte cells, 2-byte, 1-byte, and
// the bits that tell which cells hold a value.
std::vector<TColumn> Layout(std::vector<quint32> Tags, quint16 (&Ends)[4])
{
    // The two row columns are added below with fixed places, so a caller that lists them too must
    // not get them twice.
    Tags.erase(std::remove_if(Tags.begin(), Tags.end(), [](quint32 t) { return t == kPstRowId || t == kPstRowVer; }),
               Tags.end());
    std::sort(Tags.begin(), Tags.end());
    Tags.erase(std::unique(Tags.begin(), Tags.end()), Tags.end());
    std::vector<TColumn> Cols{{kPstRowId, 0, 4, 0}, {kPstRowVer, 4, 4, 1}};
    quint8 Bit = 2;
    // Bits follow tag order while offsets follow cell size, so neither can be derived from the
    // other. A bit number and the column count are one byte each: a table may have at most 255
    // columns, the two row columns included.
    for (quint32 t : Tags) Cols.push_back({t, 0, quint8(CellSize(quint16(t))), Bit++});
    quint16 At = 8;
    // With one time, one string and one boolean column, the time goes to 8, the string reference
    // to 16 and the boolean to 20. Ends becomes 20, 20, 21 and, with one byte for the bits of five
    // columns, 22, the row size.
    for (int Pass : {8, 4, 2, 1}) {
        for (TColumn& C : Cols)
            if (C.Size == Pass && C.Tag != kPstRowId && C.Tag != kPstRowVer) {
                C.Offset = At;
                At += C.Size;
            }
        if (Pass == 4) Ends[0] = At;
        if (Pass == 2) Ends[1] = At;
        if (Pass == 1) Ends[2] = At;
    }
    Ends[3] = quint16(At + (Cols.size() + 7) / 8);
    std::sort(Cols.begin(), Cols.end(), [](const TColumn& a, const TColumn& b) { return a.Tag < b.Tag; });
    return Cols;
}

// Bits count from the top of each byte: bit 0 is 0x80 of the first byte, bit 9 is 0x40 of the
// second.
void SetBit(QByteArray& Row, int Ceb, int Bit) { Row[Ceb + Bit / 8] = char(quint8(Row[Ceb + Bit / 8]) | (0x80 >> (Bit % 8))); }
bool HasBit(const QByteArray& Row, int Ceb, int Bit) { return quint8(Row[Ceb + Bit / 8]) & (0x80 >> (Bit % 8)); }

} // namespace

TPstBid PstWriteTableContext(const TPstTable& Table, TPstSubnodes& Subnodes)
{
    quint16 Ends[4] = {};
    const std::vector<TColumn> Cols = Layout(Table.Columns, Ends);
    const int RowSize = Ends[3];
    THeap H(kSigTC);
    // Both items are reserved before the sizes and ids they hold are known; Set later needs
    // exactly this length.
    const quint32 Info = H.Alloc(QByteArray(22 + 8 * int(Cols.size()), '\0'));
    const quint32 Index = H.Alloc(QByteArray(8, '\0'));
    QByteArray Matrix;
    Matrix.reserve(qsizetype(Table.Rows.size()) * RowSize);
    std::vector<std::pair<quint32, quint32>> Ids;
    for (const TPstRow& R : Table.Rows) {
        QByteArray Row(RowSize, '\0');
        Put<quint32>(Row, 0, R.RowId);
        Put<quint32>(Row, 4, R.RowVer);
        SetBit(Row, Ends[2], 0);
        SetBit(Row, Ends[2], 1);
        for (const TColumn& C : Cols) {
            if (C.Tag == kPstRowId || C.Tag == kPstRowVer) continue;
            const TPstProp* V = PstFind(R.Values, C.Tag);
            // The cell stays zero and its bit unset, which is how a reader tells a missing value
            // from a stored zero.
            if (!V) continue;
            if (FixedSize(quint16(C.Tag)) > 0) {
                QByteArray B = V->Value.left(C.Size);
                B.resize(C.Size, '\0');
                Row.replace(C.Offset, C.Size, B);
            } else {
                // The row keeps the reference, so the values must be placed before the matrix that
                // holds their ids.
                Put<quint32>(Row, C.Offset, PlaceValue(H, *V, Subnodes));
            }
            SetBit(Row, Ends[2], C.Bit);
        }
        // Pairs the row id with its position in the matrix; the rows keep the order of Table.Rows,
        // and only this index is sorted.
        Ids.push_back({R.RowId, quint32(Ids.size())});
        Matrix += Row;
    }
    quint32 Rows = 0;
    // A small matrix stays in the heap; an empty table leaves Rows at 0.
    if (Matrix.size() > 0 && Matrix.size() <= kMaxAlloc) {
        Rows = H.Alloc(Matrix);
    } else if (Matrix.size() > 0) {
        // Rows do not cross blocks: each block holds whole rows.
        const int PerBlock = kMaxPage / RowSize;
        // Rows of 22 bytes go 371 to a block, 8162 bytes of 8176. With at most 255 columns a row
        // stays near 2 KB, so PerBlock can't be 0.
        std::vector<QByteArray> Blocks;
        for (qsizetype i = 0; i < Matrix.size(); i += qsizetype(PerBlock) * RowSize)
            Blocks.push_back(Matrix.mid(i, qsizetype(PerBlock) * RowSize));
        Rows = Subnodes.Add(nidtLTP, Subnodes.File.WriteDataBlocks(Blocks));
    }
    std::sort(Ids.begin(), Ids.end());
    std::vector<QByteArray> Records;
    for (const auto& [Id, Pos] : Ids) Records.push_back(Bytes<quint32>(Id) + Bytes<quint32>(Pos));
    WriteBth(H, Index, 4, 4, Records);

    QByteArray I(22 + 8 * int(Cols.size()), '\0');
    I[0] = char(kSigTC);
    I[1] = char(Cols.size());
    for (int k = 0; k < 4; ++k) Put<quint16>(I, 2 + 2 * k, Ends[k]);
    Put<quint32>(I, 10, Index);
    Put<quint32>(I, 14, Rows);
    for (size_t k = 0; k < Cols.size(); ++k) {
        const int At = 22 + 8 * int(k);
        Put<quint32>(I, At, Cols[k].Tag);
        Put<quint16>(I, At + 4, Cols[k].Offset);
        I[At + 6] = char(Cols[k].Size);
        I[At + 7] = char(Cols[k].Bit);
    }
    H.Set(Info, I);
    return Subnodes.File.WriteDataBlocks(H.Finish(Info));
}

TPstTable PstReadTableContext(const TPstFile& File, TPstBid Data, TPstBid Sub)
{
    const THeapReader H(File, Data, kSigTC);
    const std::vector<TPstSubnode> Subs = File.ReadSubnodes(Sub);
    const QByteArray I = H.Item(H.UserRoot);
    if (I.size() < 22 || quint8(I.at(0)) != kSigTC) throw EPstError(QStringLiteral("A table of the PST file is damaged"));
    const int Count = quint8(I.at(1));
    // The third and fourth of the four ends: where the value bits begin, and the row size.
    const int Ceb = Get<quint16>(I, 6), RowSize = Get<quint16>(I, 8);
    std::vector<TColumn> Cols;
    TPstTable T;
    for (int k = 0; k < Count; ++k) {
        const int At = 22 + 8 * k;
        Cols.push_back({Get<quint32>(I, At), Get<quint16>(I, At + 4), quint8(I.at(At + 6)), quint8(I.at(At + 7))});
        // HasBit does no range check, so each column's bit and cell are held inside the row here,
        // before any row is read.
        if (Cols.back().Offset + Cols.back().Size > RowSize || Cols.back().Bit / 8 + Ceb >= RowSize)
            throw EPstError(QStringLiteral("A table of the PST file is damaged"));
        // Left out because the writer adds them itself; a table read here can be handed back to
        // PstWriteTableContext.
        if (Cols.back().Tag != kPstRowId && Cols.back().Tag != kPstRowVer) T.Columns.push_back(Cols.back().Tag);
    }
    int KeySize = 0, DataSize = 0;
    // The index has one record for each row, so its length is the row count; the ids in it are not
    // used to find rows.
    const size_t RowCount = H.Bth(Get<quint32>(I, 10), KeySize, DataSize).size();
    const quint32 Hnid = Get<quint32>(I, 14);
    std::vector<QByteArray> Blocks;
    if (Hnid != 0 && PstNidType(Hnid) == nidtHID) {
        Blocks.push_back(H.Item(Hnid));
    } else if (Hnid != 0) {
        for (const TPstSubnode& S : Subs)
            if (S.Nid == Hnid) Blocks = File.ReadDataBlocks(S.Data);
    }
    for (const QByteArray& B : Blocks) {
        // Starts anew in each block, as no row crosses a block end, and skips any rest shorter
        // than a row. RowCount keeps spare bytes from being taken for rows, and a row size of 0
        // would never end the loop.
        for (int At = 0; RowSize > 0 && At + RowSize <= B.size() && T.Rows.size() < RowCount; At += RowSize) {
            const QByteArray Row = B.mid(At, RowSize);
            TPstRow R;
            for (const TColumn& C : Cols) {
                if (!HasBit(Row, Ceb, C.Bit)) continue;
                const quint16 Type = quint16(C.Tag);
                if (C.Tag == kPstRowId) {
                    R.RowId = Get<quint32>(Row, C.Offset);
                } else if (C.Tag == kPstRowVer) {
                    R.RowVer = Get<quint32>(Row, C.Offset);
                } else if (FixedSize(Type) > 0) {
                    R.Values.push_back({C.Tag, Row.mid(C.Offset, C.Size)});
                } else {
                    R.Values.push_back({C.Tag, ValueOf(File, H, Subs, Get<quint32>(Row, C.Offset))});
                }
            }
            T.Rows.push_back(std::move(R));
        }
    }
    return T;
}
