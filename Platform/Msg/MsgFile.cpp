/*
 * Reads Outlook message files, which are OLE compound files, through libgsf, and writes messages
 * back as files of their own. Loading has two steps: ReadTree copies the container into a TMsgNode
 * tree, then TMSGCollectionBuilder::Fill turns the tree into nested property collections. The
 * collections keep plain pointers to tree nodes and to the TMSGFile, so they are usable only while
 * that file object lives and is not reloaded. Saving starts from a collection's node and goes
 * through WriteCompoundFile. Limits on nesting and on the total stream size bound the work on
 * damaged input.
 */
#include "Platform/Msg/MsgFile.h"

#include "Common/xFileUtil.h"

#include <QFile>
#include <QMap>
#include <QTimeZone>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with the macro above and Clang through __has_feature; both set the
// one switch that OpenMsole tests.
#define WENDLORE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define WENDLORE_LEAK_CHECKER 1
#endif
#endif
#ifdef WENDLORE_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

// One entry of the compound file in memory: a storage has Children, a stream has Data. Each child
// is allocated on its own, so a raw pointer to a node stays valid while vectors grow and for as
// long as the tree exists.
struct TMsgNode {
    QString Name;
    bool Storage = false;
    QByteArray Data;
    std::vector<std::unique_ptr<TMsgNode>> Children;

    // Searches the direct children only and ignores case, as compound files do for their names.
    // The first match is returned, or null.
    const TMsgNode* Child(const QString& name) const
    {
        for (const auto& c : Children)
            if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    }
};

namespace {

const QString kPropertiesStream = QStringLiteral("__properties_version1.0");
// Followed by the tag in eight hex digits, as in "__substg1.0_0037001F", where Subject finds its
// text.
const QString kSubstgPrefix = QStringLiteral("__substg1.0_");
const QString kRecipPrefix = QStringLiteral("__recip_version1.0_#");
const QString kAttachPrefix = QStringLiteral("__attach_version1.0_#");
const QString kNameIdStorage = QStringLiteral("__nameid_version1.0");
// Limits both the storages in ReadTree and the nested messages in Fill; anything deeper is treated
// as damage.
constexpr int kMaxDepth = 32;
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The class of a message storage.
const unsigned char kMessageClassId[16] = {0x0B, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Needed before libgsf is used. Repeated calls cost little, and a thread that arrives during the
// set-up waits until it is finished.
void InitGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // The compound-file reader notes damaged directory entries on stderr;
        // a damaged file is reported to the caller as an error instead.
        g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// Holds one GObject reference for the length of a scope. Locals are released in reverse order, so
// an input or sink must be declared before the compound file opened on it.
template <class T>
struct TGObject {
    T* Ptr = nullptr;
    explicit TGObject(T* p) : Ptr(p) {}
    ~TGObject()
    {
        if (Ptr)
            g_object_unref(Ptr);
    }
    TGObject(const TGObject&) = delete;
    TGObject& operator=(const TGObject&) = delete;
};

QByteArray ReadStream(GsfInput* input, const QString& name, qint64 limit)
{
    // The size comes from the file's directory and is checked before memory is reserved, so a
    // damaged value cannot ask for more than limit bytes.
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0 || size > limit)
        throw EMsgError(QStringLiteral("The message file is damaged: the stream \"%1\" holds more than the file").arg(name));
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    gsf_off_t done = 0;
    while (done < size) {
        // Reads at most 1 MiB at a time, so 2.5 MiB take three rounds. A null result means that
        // the chunk could not be delivered in full.
        const gsf_off_t chunk = std::min<gsf_off_t>(size - done, 1 << 20);
        if (!gsf_input_read(input, size_t(chunk), reinterpret_cast<guint8*>(data.data() + done)))
            throw EMsgError(QStringLiteral("The message file is damaged: the stream \"%1\" cannot be read").arg(name));
        done += chunk;
    }
    return data;
}

// Budget: the bytes the streams may still hold. Streams of a sound file share
// no sectors, so together they never hold more than the file.
void ReadTree(GsfInfile* dir, TMsgNode& node, qint64& budget, int depth)
{
    if (depth > kMaxDepth)
        throw EMsgError(QStringLiteral("The message file is damaged: its storages are nested too deeply"));
    const int count = gsf_infile_num_children(dir);
    for (int i = 0; i < count; ++i) {
        TGObject<GsfInput> child(gsf_infile_child_by_index(dir, i));
        const char* rawName = gsf_infile_name_by_index(dir, i);
        // The name is fetched before the child is checked, so that the error can mention it.
        const QString name = QString::fromUtf8(rawName ? rawName : "");
        if (!child.Ptr)
            throw EMsgError(QStringLiteral("The message file is damaged: \"%1\" cannot be opened").arg(name));
        auto sub = std::make_unique<TMsgNode>();
        sub->Name = name;
        // libgsf can present a stream as a GsfInfile too; its negative child count then tells it
        // from a storage, which may have zero children.
        if (GSF_IS_INFILE(child.Ptr) && gsf_infile_num_children(GSF_INFILE(child.Ptr)) >= 0) {
            sub->Storage = true;
            ReadTree(GSF_INFILE(child.Ptr), *sub, budget, depth + 1);
        } else {
            sub->Data = ReadStream(child.Ptr, name, budget);
            // The remainder is shared by the whole tree: once a 100 KB file has given 60 KB, all
            // later streams together may hold 40 KB, whatever storage they are in.
            budget -= sub->Data.size();
        }
        node.Children.push_back(std::move(sub));
    }
}

// Writes the children of node, not node itself, in their stored order.
void WriteTree(GsfOutfile* out, const TMsgNode& node, const QByteArray* replacedProperties)
{
    for (const auto& c : node.Children) {
        const QByteArray name = c->Name.toUtf8();
        GsfOutput* child = gsf_outfile_new_child(out, name.constData(), c->Storage);
        if (!child)
            throw EMsgError(QStringLiteral("Can not write the message storage \"%1\"").arg(c->Name));
        if (c->Storage) {
            // The replacement is meant for the top level alone; nested storages keep their own
            // property streams, hence the null.
            WriteTree(GSF_OUTFILE(child), *c, nullptr);
        } else {
            const QByteArray& data = (replacedProperties && c->Name == kPropertiesStream) ? *replacedProperties : c->Data;
            if (!data.isEmpty())
                gsf_output_write(child, size_t(data.size()), reinterpret_cast<const guint8*>(data.constData()));
        }
        // Closing completes the entry in the container, so it comes before the reference is
        // dropped.
        gsf_output_close(child);
        g_object_unref(child);
    }
}

// A compound file holding the node's children (and the extra nodes).
QByteArray WriteCompoundFile(const TMsgNode& node, const QByteArray* replacedProperties,
                             const TMsgNode* extra, bool messageClass)
{
    InitGsf();
    // Lives outside the inner block because its bytes are fetched only after the compound file is
    // closed and released.
    TGObject<GsfOutput> sink(gsf_output_memory_new());
    {
        TGObject<GsfOutfile> out(gsf_outfile_msole_new(sink.Ptr));
        if (!out.Ptr)
            throw EMsgError(QStringLiteral("Can not create a message file"));
        // Fill passes false for other OLE objects, which are written without the message class.
        if (messageClass)
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.Ptr), kMessageClassId);
        WriteTree(out.Ptr, node, replacedProperties);
        if (extra) {
            // WriteTree handles only the children of a node, so extra goes under a temporary
            // parent and lands at the root beside the others. That parent owns its children, which
            // is why a copy is used: extra itself still belongs to the loaded tree.
            TMsgNode holder;
            holder.Storage = true;
            auto copy = std::make_unique<TMsgNode>();
            // The lambda calls itself, which it can do through the named std::function.
            std::function<void(const TMsgNode&, TMsgNode&)> clone = [&](const TMsgNode& from, TMsgNode& to) {
                to.Name = from.Name;
                to.Storage = from.Storage;
                to.Data = from.Data;
                for (const auto& c : from.Children) {
                    auto n = std::make_unique<TMsgNode>();
                    clone(*c, *n);
                    to.Children.push_back(std::move(n));
                }
            };
            clone(*extra, *copy);
            holder.Children.push_back(std::move(copy));
            WriteTree(out.Ptr, holder, nullptr);
        }
        // The container's directory and allocation tables are written on closing; until then the
        // sink holds no complete file.
        gsf_output_close(GSF_OUTPUT(out.Ptr));
    }
    const gsf_off_t size = gsf_output_size(sink.Ptr);
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.Ptr));
    // This constructor copies the bytes, which must happen before the sink and its buffer go away
    // on return.
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
}

// Puts the bytes together one by one, so neither the host's byte order nor alignment matters: 03
// 00 FD 3F gives 0x3FFD0003. The caller makes sure that four bytes exist at that position.
quint32 LE32(const QByteArray& d, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The low half comes first; eight bytes must be present.
quint64 LE64(const QByteArray& d, qsizetype at)
{
    return quint64(LE32(d, at)) | quint64(LE32(d, at + 4)) << 32;
}

// True for types whose value is stored under a name of its own instead of inside the property
// entry. The bit 0x1000 marks multi-valued types.
bool IsVariableType(quint16 type)
{
    return (type & 0x1000) || type == PT_STRING8 || type == PT_UNICODE || type == PT_BINARY || type == PT_OBJECT
        || type == PT_CLSID;
}

// The tag in a "__substg1.0_XXXXXXXX" name; 0 when it is none (or an
// element of a multi-valued property).
quint32 TagOfName(const QString& name)
{
    if (!name.startsWith(kSubstgPrefix, Qt::CaseInsensitive))
        return 0;
    const QString hex = name.mid(kSubstgPrefix.size());
    // Exactly eight digits are accepted: "0037001F" yields a tag, while "0037001F-00000000", one
    // element of a multi-valued property, yields 0.
    if (hex.size() != 8)
        return 0;
    bool ok = false;
    const quint32 tag = hex.toUInt(&ok, 16);
    return ok ? tag : 0;
}

// The number of bytes before the first entry of a property stream, which depends on the kind of
// storage it belongs to. A wrong value would shift every entry that Fill reads.
int HeaderSize(TMSGPropertyCollection::TKind kind)
{
    switch (kind) {
    case TMSGPropertyCollection::ckMessage: return 32;
    case TMSGPropertyCollection::ckEmbeddedMessage: return 24;
    default: return 8;
    }
}

QDateTime FromFileTime(quint64 ft)
{
    if (ft == 0)
        return {};
    // A FILETIME counts steps of 100 ns from 1601, so dividing by 10000 gives milliseconds, and
    // the subtraction moves the origin to 1970: 116444736000000000 becomes 0. A zero time was
    // already returned as an invalid date.
    const qint64 ms = qint64(ft / 10000) - 11644473600000LL;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

// Some writers store UTF-16 text in 8-bit string properties: every second
// byte is zero.
bool LooksLikeUtf16(const QByteArray& b)
{
    if (b.size() < 2)
        return false;
    // Only the odd positions are checked, so a value whose last zero was trimmed still passes: 48
    // 00 69 does, 48 69 does not.
    for (qsizetype i = 1; i < b.size(); i += 2)
        if (b.at(i) != '\0')
            return false;
    return b.at(0) != '\0';
}

QByteArray WithoutTrailingNuls(QByteArray b)
{
    while (b.endsWith('\0'))
        b.chop(1);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------

qint64 TMSGProperty::ValueSize() const
{
    // Fixed types report their own width although an entry's whole 8-byte field is kept in FData.
    // Other types report the length of FData, which is 0 for an embedded message.
    switch (PropertyType()) {
    case PT_SHORT: return 2;
    case PT_LONG: case PT_FLOAT: case PT_ERROR: case PT_BOOLEAN: return 4;
    case PT_DOUBLE: case PT_CURRENCY: case PT_APPTIME: case PT_I8: case PT_SYSTIME: return 8;
    default: return FData.size();
    }
}

QVariant TMSGProperty::Value() const
{
    // Fixed values need the full 8-byte field; with fewer bytes they give an invalid QVariant
    // rather than read past the end.
    const bool fixed = FData.size() >= 8 && !IsVariableType(PropertyType());
    switch (PropertyType()) {
    // Only the low 16 bits count, and the cast to qint16 restores the sign: FF FF gives -1.
    case PT_SHORT: return fixed ? QVariant(int(qint16(LE32(FData, 0)))) : QVariant();
    case PT_LONG: case PT_ERROR: return fixed ? QVariant(int(LE32(FData, 0))) : QVariant();
    case PT_BOOLEAN: return fixed ? QVariant((LE32(FData, 0) & 0xFFFF) != 0) : QVariant();
    case PT_I8: case PT_CURRENCY: return fixed ? QVariant(qint64(LE64(FData, 0))) : QVariant();
    case PT_DOUBLE: case PT_APPTIME: {
        if (!fixed)
            return {};
        const quint64 bits = LE64(FData, 0);
        double d;
        // Copies the bit pattern, since C++ does not allow reading a quint64 through a double
        // pointer.
        std::memcpy(&d, &bits, 8);
        return d;
    }
    case PT_FLOAT: {
        if (!fixed)
            return {};
        const quint32 bits = LE32(FData, 0);
        float f;
        std::memcpy(&f, &bits, 4);
        return double(f);
    }
    case PT_SYSTIME: return fixed ? QVariant(FromFileTime(LE64(FData, 0))) : QVariant();
    case PT_STRING8: case PT_UNICODE: return GetAsString();
    // An embedded message is reached through its sub-properties and has no plain value; any other
    // object gives its bytes.
    case PT_OBJECT: return FSub ? QVariant() : QVariant(FData);
    default: return FData;
    }
}

QString TMSGProperty::GetAsString() const
{
    switch (PropertyType()) {
    case PT_UNICODE: {
        // An odd last byte is ignored by the division, and terminating zeros are cut off below.
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(FData.constData()), FData.size() / 2);
        while (s.endsWith(QChar(0)))
            s.chop(1);
        return s;
    }
    case PT_STRING8: {
        const QByteArray b = WithoutTrailingNuls(FData);
        // Trimming may have taken the high zero byte of the last character, so an odd length gets
        // one zero back: 48 00 69 becomes 48 00 69 00, which reads "Hi".
        if (LooksLikeUtf16(b)) {
            QByteArray even = b;
            if (even.size() % 2)
                even.append('\0');
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(even.constData()), even.size() / 2);
        }
        // LoadFromStream sets the code page only after Fill has built the properties, so 8-bit
        // text is best read once the load has finished. Without a handler the bytes are taken as
        // Latin-1.
        if (FFile && FFile->OnDecodeText)
            return FFile->OnDecodeText(b, FFile->CodePage());
        return QString::fromLatin1(b);
    }
    case PT_BINARY:
        if (Id() == 0x1009 && FFile && FFile->OnDecompressRTF)
            return FFile->OnDecompressRTF(*this);
        return QString::fromLatin1(WithoutTrailingNuls(FData));
    case PT_OBJECT:
        return {};
    case PT_SYSTIME: {
        const QDateTime d = Value().toDateTime();
        return d.isValid() ? d.toString(Qt::ISODate) : QString();
    }
    case PT_CLSID:
        return QString::fromLatin1(FData.toHex());
    default: {
        const QVariant v = Value();
        // QVariant's own text for a bool would be in lower case.
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return v.toString();
    }
    }
}

// ---------------------------------------------------------------------------

const TMSGProperty* TMSGPropertyCollection::GetPropertyByTag(quint32 Tag, bool WithoutType) const
{
    for (const auto& p : FProperties) {
        // Recipients and attachments carry the tag 0 and are no values, so a lookup must pass over
        // them.
        if (p->Category == mpcRecipient || p->Category == mpcAttachment)
            continue;
        // The first match in stored order wins. Without the type only the upper 16 bits count, so
        // a search for 0x0037001F also finds the 8-bit string 0x0037001E.
        if (p->Tag == Tag || (WithoutType && (p->Tag >> 16) == (Tag >> 16)))
            return p.get();
    }
    return nullptr;
}

QString TMSGPropertyCollection::GetPropertyAsString(quint32 Tag, bool WithoutType) const
{
    const TMSGProperty* p = GetPropertyByTag(Tag, WithoutType);
    return p ? p->GetAsString() : QString();
}

// Tries three tags in a fixed order and returns the first text that is not empty. The lookup
// ignores the type, so 8-bit and Unicode names both match.
QString TMSGPropertyCollection::GetAttachmentFileName(int Index) const
{
    const TMSGPropertyCollection* a = GetAttachment(Index)->SubProperties();
    for (quint32 tag : {0x3707001Fu, 0x3704001Fu, 0x3001001Fu}) {
        const QString s = a->GetPropertyAsString(tag, true);
        if (!s.isEmpty())
            return s;
    }
    return {};
}

// Prefers the tag that GetAttachmentFileName tries last, and falls back to that method's full
// search when it is empty.
QString TMSGPropertyCollection::GetAttachmentName(int Index) const
{
    const TMSGPropertyCollection* a = GetAttachment(Index)->SubProperties();
    const QString s = a->GetPropertyAsString(0x3001001F, true);
    return s.isEmpty() ? GetAttachmentFileName(Index) : s;
}

QString TMSGPropertyCollection::Body() const
{
    return GetPropertyAsString(0x1000001F, true);
}

// The body may be stored as bytes or as Unicode text, and Unicode tells the caller which it was.
// In the Unicode case the result is UTF-8, whatever charset the HTML itself declares; otherwise
// the bytes come back undecoded.
QByteArray TMSGPropertyCollection::HTMLBody(bool* Unicode) const
{
    if (Unicode)
        *Unicode = false;
    const TMSGProperty* p = GetPropertyByTag(0x10130102, true);
    if (!p)
        return {};
    if (p->PropertyType() == PT_UNICODE) {
        if (Unicode)
            *Unicode = true;
        return p->GetAsString().toUtf8();
    }
    return WithoutTrailingNuls(p->Data());
}

QString TMSGPropertyCollection::Subject() const
{
    return GetPropertyAsString(0x0037001F, true);
}

QString TMSGPropertyCollection::TransportHeaders() const
{
    return GetPropertyAsString(0x007D001F, true);
}

QDateTime TMSGPropertyCollection::MessageDate() const
{
    // The first tag with a valid date wins. A stored time of zero counts as invalid, so the search
    // moves on to the next tag.
    for (quint32 tag : {0x00390040u, 0x0E060040u, 0x30070040u}) {
        const TMSGProperty* p = GetPropertyByTag(tag, false);
        if (p) {
            const QDateTime d = p->Value().toDateTime();
            if (d.isValid())
                return d;
        }
    }
    return {};
}

QByteArray TMSGPropertyCollection::SaveToBytes() const
{
    // Recipients and attachments cannot stand alone as a file. Clear sets FNode to null, so an
    // emptied message is refused as well.
    if (!FNode || (FKind != ckMessage && FKind != ckEmbeddedMessage))
        throw EMsgError(QStringLiteral("Only a message can be saved as a message file"));
    if (FKind == ckMessage)
        return WriteCompoundFile(*FNode, nullptr, nullptr, true);
    // An attached message's property stream lacks the 8 reserved bytes that
    // end a top-level message's header; the mapping lives in the top level.
    const TMsgNode* props = FNode->Child(kPropertiesStream);
    QByteArray header = props ? props->Data : QByteArray(24, '\0');
    // A stream shorter than its header is padded with zeros, so the cut at byte 24 below falls in
    // the right place.
    if (header.size() < 24)
        header.append(QByteArray(24 - header.size(), '\0'));
    // Widens the header from 24 to the 32 bytes that HeaderSize expects of a top-level message and
    // leaves the entries as they are: a stream with three entries grows from 24 + 48 = 72 to 80
    // bytes.
    QByteArray replaced = header.left(24) + QByteArray(8, '\0') + header.mid(24);
    // The mapping is taken along from the outer file because the saved message has to stand
    // without it. If the message has a mapping of its own, that one is kept, since two storages of
    // the same name would clash.
    const TMsgNode* mapping = FFile && FFile->FTree ? FFile->FTree->Child(kNameIdStorage) : nullptr;
    if (FNode->Child(kNameIdStorage))
        mapping = nullptr;
    return WriteCompoundFile(*FNode, &replaced, mapping, true);
}

void TMSGPropertyCollection::SaveToMsgFile(const QString& FileName) const
{
    // The bytes are produced before WriteWholeFile is entered, so a message that cannot be
    // serialised leaves the target file untouched.
    if (const QString Error = WriteWholeFile(FileName, SaveToBytes()); !Error.isEmpty()) throw EFCreateError(Error);
}

// ---------------------------------------------------------------------------

class TMSGCollectionBuilder {
public:
    // Fills c from one storage in a fixed order: entries of the property stream, values without an
    // entry, recipients, attachments and, for the top message, the named mapping. It calls itself
    // for each nested storage that holds properties, with one depth count for all. It appends, so
    // c must start out empty.
    static void Fill(TMSGPropertyCollection& c, const TMsgNode& node, TMSGPropertyCollection::TKind kind,
                     const TMSGFile* file, int depth)
    {
        if (depth > kMaxDepth)
            throw EMsgError(QStringLiteral("The message file is damaged: its messages are nested too deeply"));
        c.FKind = kind;
        c.FNode = &node;
        c.FFile = file;
        // The nodes already attached through the property stream, so that the pass over unlisted
        // values does not add them a second time.
        QList<const TMsgNode*> used;

        auto makeProperty = [&](quint32 tag, TMSGPropertyCategory category) {
            auto p = std::make_unique<TMSGProperty>();
            p->Tag = tag;
            p->Category = category;
            p->FFile = file;
            return p;
        };
        // Fetches a value from its own stream or storage. When there is none, the property is
        // still listed, but without data.
        auto attachValue = [&](TMSGProperty& p, const TMsgNode* stream) {
            if (!stream)
                return;
            used.append(stream);
            if (!stream->Storage) {
                // QByteArray shares its buffer, so this does not duplicate the bytes.
                p.FData = stream->Data;
                return;
            }
            p.Category = mpcObject;
            // A property stream inside the storage marks an embedded message, which is parsed into
            // FSub while FData stays empty.
            if (stream->Child(kPropertiesStream)) {
                p.FSub = std::make_unique<TMSGPropertyCollection>();
                Fill(*p.FSub, *stream, TMSGPropertyCollection::ckEmbeddedMessage, file, depth + 1);
            } else {
                // Any other storage (an OLE object) as a compound file of its own.
                p.FData = WriteCompoundFile(*stream, nullptr, nullptr, false);
            }
        };

        const TMsgNode* props = node.Child(kPropertiesStream);
        // Only the top-level message must have this stream. Lower levels may lack it and are then
        // read from the names of their streams alone.
        if (!props && kind == TMSGPropertyCollection::ckMessage)
            throw EMsgError(QStringLiteral("The message file is damaged: the stream \"%1\" is missing").arg(kPropertiesStream));
        if (props) {
            const QByteArray& d = props->Data;
            const int header = HeaderSize(kind);
            if (d.size() < header && kind == TMSGPropertyCollection::ckMessage)
                throw EMsgError(QStringLiteral("The message file is damaged: the stream \"%1\" is truncated").arg(kPropertiesStream));
            // An entry takes 16 bytes, with the tag in the first 4 and the value in the last 8. An
            // incomplete one at the end is ignored: with a 32-byte header and 70 bytes in all, the
            // entries at 32 and 48 are read and the last 6 bytes skipped.
            for (qsizetype at = header; at + 16 <= d.size(); at += 16) {
                const quint32 tag = LE32(d, at);
                auto p = makeProperty(tag, mpcValue);
                // The entry of a variable-length value holds no usable data here, so the value is
                // looked up by its tag: 0x0037001F leads to "__substg1.0_0037001F".
                if (IsVariableType(quint16(tag & 0xFFFF)))
                    attachValue(*p, node.Child(kSubstgPrefix + QStringLiteral("%1").arg(tag, 8, 16, QChar(u'0')).toUpper()));
                else
                    p->FData = d.mid(at + 8, 8);
                c.FProperties.push_back(std::move(p));
            }
        }
        // Values stored without an entry in the property stream.
        for (const auto& child : node.Children) {
            const quint32 tag = TagOfName(child->Name);
            if (!tag || used.contains(child.get()))
                continue;
            auto p = makeProperty(tag, mpcValue);
            attachValue(*p, child.get());
            c.FProperties.push_back(std::move(p));
        }
        // Recipients and attachments in the order of their numbers.
        for (const auto& [prefix, category, subKind] :
             {std::tuple{kRecipPrefix, mpcRecipient, TMSGPropertyCollection::ckRecipient},
              std::tuple{kAttachPrefix, mpcAttachment, TMSGPropertyCollection::ckAttachment}}) {
            // The map sorts by number whatever the directory order; the digits after "#" are
            // hexadecimal, so "0000000A" is 10. When two storages have the same number, the later
            // one replaces the earlier.
            QMap<quint32, const TMsgNode*> numbered;
            for (const auto& child : node.Children)
                if (child->Storage && child->Name.startsWith(prefix, Qt::CaseInsensitive))
                    numbered.insert(child->Name.mid(prefix.size()).toUInt(nullptr, 16), child.get());
            for (const TMsgNode* n : numbered) {
                auto p = makeProperty(0, category);
                p->FSub = std::make_unique<TMSGPropertyCollection>();
                Fill(*p->FSub, *n, subKind, file, depth + 1);
                // A borrowed pointer: FProperties owns the object, which stays at its address when
                // the unique_ptr is moved there.
                if (category == mpcAttachment)
                    c.FAttachments.push_back(p.get());
                c.FProperties.push_back(std::move(p));
            }
        }
        // Only the top-level message gets this collection. It is put together by hand instead of
        // with Fill, because just the tagged streams are wanted, as raw bytes and without
        // recursion.
        if (kind == TMSGPropertyCollection::ckMessage) {
            if (const TMsgNode* mapping = node.Child(kNameIdStorage)) {
                auto p = makeProperty(MSG_NAMED_MAPPING_TAG, mpcNamedMapping);
                p->FSub = std::make_unique<TMSGPropertyCollection>();
                p->FSub->FKind = TMSGPropertyCollection::ckNamedMapping;
                p->FSub->FNode = mapping;
                p->FSub->FFile = file;
                for (const auto& child : mapping->Children) {
                    const quint32 tag = TagOfName(child->Name);
                    if (!tag || child->Storage)
                        continue;
                    auto v = makeProperty(tag, mpcValue);
                    v->FData = child->Data;
                    p->FSub->FProperties.push_back(std::move(v));
                }
                c.FProperties.push_back(std::move(p));
            }
        }
    }
};

TMSGFile::TMSGFile() = default;
TMSGFile::~TMSGFile() = default;

// Looks at the first eight bytes only; whether the container can be opened is answered by
// IsCompoundFile.
bool TMSGFile::HasSignature(const QByteArray& Bytes)
{
    return Bytes.size() >= 8 && std::memcmp(Bytes.constData(), kSignature, 8) == 0;
}

namespace {
// Opens the compound file of Input. libgsf's directory reader loses entries
// of a damaged directory (one linked as a sibling of the root is read and
// kept nowhere), and nothing given back to us frees them. Under the leak
// checker that memory is not counted: its allocations end inside glib,
// whose frames the fast unwinder cannot pass, so no suppression could name
// libgsf.
GsfInfile* OpenMsole(GsfInput* Input, GError** Error)
{
#ifdef WENDLORE_LEAK_CHECKER
    __lsan::ScopedDisabler Ignore;
#endif
    return gsf_infile_msole_new(Input, Error);
}

// The compound file over the bytes, null when they are none.
GsfInfile* OpenCompound(const QByteArray& Bytes, GsfInput*& input)
{
    InitGsf();
    // Set before the first return so that callers can test it. When opening fails, input may be
    // set although the result is null, so the caller releases each of the two on its own.
    input = nullptr;
    if (!TMSGFile::HasSignature(Bytes))
        return nullptr;
    // FALSE leaves the memory with Bytes, which therefore has to stay alive and unchanged while
    // input or the compound file is in use.
    input = gsf_input_memory_new(reinterpret_cast<const guint8*>(Bytes.constData()), Bytes.size(), FALSE);
    GError* error = nullptr;
    GsfInfile* ole = OpenMsole(input, &error);
    if (error)
        g_error_free(error);
    return ole;
}
} // namespace

bool TMSGFile::IsCompoundFile(const QByteArray& Bytes)
{
    GsfInput* input = nullptr;
    GsfInfile* ole = OpenCompound(Bytes, input);
    const bool ok = ole != nullptr;
    if (ole)
        g_object_unref(ole);
    if (input)
        g_object_unref(input);
    return ok;
}

// Searches the top level of the container only. Every failure gives an empty array, so Found is
// needed to tell a missing stream from an empty one.
QByteArray TMSGFile::ReadCompoundStream(const QByteArray& Bytes, const QString& Name, bool* Found)
{
    if (Found)
        *Found = false;
    GsfInput* input = nullptr;
    GsfInfile* ole = OpenCompound(Bytes, input);
    QByteArray result;
    if (ole) {
        const QByteArray name = Name.toUtf8();
        GsfInput* child = gsf_infile_child_by_name(ole, name.constData());
        if (child) {
            try {
                // No stream may claim more than the whole file holds. Found is set only after the
                // read, so a damaged stream is reported as not found.
                result = ReadStream(child, Name, Bytes.size());
                if (Found)
                    *Found = true;
            } catch (const EMsgError&) {
            }
            g_object_unref(child);
        }
        g_object_unref(ole);
    }
    if (input)
        g_object_unref(input);
    return result;
}

// The properties go before the tree because they point into it. The text and RTF handlers are left
// alone, so they can be set before a load.
void TMSGFile::Clear()
{
    FRoot.FProperties.clear();
    FRoot.FAttachments.clear();
    FRoot.FNode = nullptr;
    FTree.reset();
    FCodePage = 0;
}

// Replaces whatever was loaded before. When it throws, the object is left empty rather than with
// the old message.
void TMSGFile::LoadFromStream(const QByteArray& Bytes)
{
    Clear();
    InitGsf();
    if (!HasSignature(Bytes))
        throw EMsgError(QStringLiteral("The file is not an Outlook message: it is no compound file"));
    // Declared before ole so that it is released after it. ReadTree copies everything, so neither
    // these objects nor Bytes are needed once loading ends.
    TGObject<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(Bytes.constData()), Bytes.size(), FALSE));
    GError* error = nullptr;
    TGObject<GsfInfile> ole(OpenMsole(input.Ptr, &error));
    if (!ole.Ptr) {
        // The text is copied out first, because the error is freed before the exception is built.
        const QString why = error && error->message ? QString::fromUtf8(error->message) : QString();
        if (error)
            g_error_free(error);
        throw EMsgError(QStringLiteral("The message file is damaged: %1").arg(why.isEmpty() ? QStringLiteral("not a valid compound file") : why));
    }
    auto tree = std::make_unique<TMsgNode>();
    tree->Storage = true;
    qint64 budget = Bytes.size();
    ReadTree(ole.Ptr, *tree, budget, 0);
    FTree = std::move(tree);
    try {
        TMSGCollectionBuilder::Fill(FRoot, *FTree, TMSGPropertyCollection::ckMessage, this, 0);
    } catch (...) {
        // Fill may have added properties before it failed; clearing them keeps half a message from
        // being seen.
        Clear();
        throw;
    }
    // The first tag with a positive code page wins. CodePage stays 0 when neither property is
    // present.
    for (quint32 tag : {0x3FFD0003u, 0x3FDE0003u}) {
        if (const TMSGProperty* p = FRoot.GetPropertyByTag(tag, false)) {
            FCodePage = p->Value().toInt();
            if (FCodePage > 0)
                break;
        }
    }
}

void TMSGFile::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    // A file that cannot be opened raises its error before LoadFromStream clears anything, so an
    // earlier message stays loaded.
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Can not open file %1").arg(FileName));
    LoadFromStream(file.readAll());
}
