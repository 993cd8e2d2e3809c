#pragma once
// The lists and tables of a personal folders file: property contexts (the
// properties of one item) and table contexts (the rows of a folder's
// subfolders or messages, of a message's recipients or attachments). Both
// live in a heap on a node; values too large for the heap go to subnodes.

#include "Platform/Pst/PstFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// Property types.
enum : quint16 {
    ptInt16 = 0x0002, ptInt32 = 0x0003, ptFloat = 0x0004, ptDouble = 0x0005, ptCurrency = 0x0006,
    ptAppTime = 0x0007, ptError = 0x000A, ptBoolean = 0x000B, ptObject = 0x000D, ptInt64 = 0x0014,
    ptString8 = 0x001E, ptUnicode = 0x001F, ptTime = 0x0040, ptGuid = 0x0048, ptBinary = 0x0102,
};

// One property: its tag (id in the high word, type in the low word) and its
// value as stored: little-endian bytes of a fixed-size type, the bytes of a
// string (UTF-16LE, no terminator) or binary. A value already written to a
// subnode of the item names that subnode instead.
struct TPstProp {
    quint32 Tag = 0;
    QByteArray Value;
    TPstNid Subnode = 0;
};
using TPstProps = std::vector<TPstProp>;

TPstProp PstInt32(quint32 Tag, qint32 Value);
TPstProp PstBool(quint32 Tag, bool Value);
TPstProp PstTime(quint32 Tag, const QDateTime& Value);
TPstProp PstString(quint32 Tag, const QString& Value);
TPstProp PstBinary(quint32 Tag, const QByteArray& Value);
const TPstProp* PstFind(const TPstProps& Props, quint32 Tag);
qint32 PstGetInt32(const TPstProps& Props, quint32 Tag, qint32 Default = 0);
QString PstGetString(const TPstProps& Props, quint32 Tag);
QByteArray PstGetBinary(const TPstProps& Props, quint32 Tag);
// Replaces the property of the same tag, or adds it.
void PstSet(TPstProps& Props, TPstProp Prop);

// The subnodes of the item being written: values too large for its heap,
// row matrices, attachments.
class TPstSubnodes {
public:
    explicit TPstSubnodes(TPstFile& File) : File(File) {}
    TPstNid Add(quint32 Type, TPstBid Data, TPstBid Sub = 0);
    TPstBid Write() { return File.WriteSubnodes(Nodes); }
    // Frees what was written for an item that is given up.
    void Release();

    TPstFile& File;
    std::vector<TPstSubnode> Nodes;

private:
    quint32 FNext = 1;
};

struct TPstRow {
    quint32 RowId = 0;
    quint32 RowVer = 0;
    TPstProps Values;
};

struct TPstTable {
    std::vector<quint32> Columns; // tags; the row id and version columns are added
    std::vector<TPstRow> Rows;
};

constexpr quint32 kPstRowId = 0x67F20003;
constexpr quint32 kPstRowVer = 0x67F30003;

// Writes the heap of a property context or table context; the id of its data tree.
TPstBid PstWritePropertyContext(TPstProps Props, TPstSubnodes& Subnodes);
TPstBid PstWriteTableContext(const TPstTable& Table, TPstSubnodes& Subnodes);

TPstProps PstReadPropertyContext(const TPstFile& File, TPstBid Data, TPstBid Sub);
TPstTable PstReadTableContext(const TPstFile& File, TPstBid Data, TPstBid Sub);
