/*
 * Writes an XPS package as a zip into an output file. Open writes the fixed parts, then come
 * AddFont, AddImage and AddPage, and Commit writes the list of pages last and finishes the file.
 * Every part goes through Add; after a failed write D->Ok is false, so Add refuses further parts
 * and the first reason stays in D->Error. FontName and ImageName return names with a leading "/",
 * as references need them, and the slash is cut off for the zip entry.
 */
#include "Platform/Pdf/XpsPackage.h"

#include "Common/xFileUtil.h"
#include "Platform/Pdf/XpsMarkup.h"
#include "Platform/Zip/ArchiveSink.h"

#include <QCryptographicHash>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>

namespace {

const QByteArray kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const QByteArray kRelations = "http://schemas.openxmlformats.org/package/2006/relationships";
const QByteArray kXps = "http://schemas.microsoft.com/xps/2005/06";
const QByteArray kDocument = "/Documents/1/FixedDocument.fdoc";

QByteArray Hex(int Byte)
{
    // The mask keeps the low byte alone, so FontName can pass a shifted seed whose higher bits are
    // still set.
    return QByteArray::number(Byte & 0xFF, 16).rightJustified(2, '0').toUpper();
}

} // namespace

struct TXpsPackage::TImpl {
    explicit TImpl(const QString& FileName) : Target(FileName) {}
    ~TImpl()
    {
        // Freeing an archive not yet closed can still write through Sink; this body runs before
        // the members are destroyed, so Sink and Target still exist.
        if (Zip) archive_write_free(Zip);
    }
    // Sink is given the address of Target, so Target is declared before it and outlives it.
    TOutputFile Target;
    // A write that fails ends the package with the file's reason, the
    // system's own ("No space left on device").
    TArchiveSink Sink{&Target};
    archive* Zip = nullptr;
    bool Ok = false;
    QString Error;
    // Why the last step failed.
    QString Failure() const { return Sink.Failed ? Sink.Error : QString::fromUtf8(archive_error_string(Zip)); }
    int Pages = 0;
    QByteArray Document;    // the page references of the fixed document
    QSet<quint32> FontKeys;  // the keys given to fonts so far
};

TXpsPackage::TXpsPackage(const QString& FileName) : D(std::make_unique<TImpl>(FileName)) {}

TXpsPackage::~TXpsPackage() = default;

bool TXpsPackage::Open()
{
    if (!D->Target.Open()) {
        D->Error = D->Target.errorString();
        return false;
    }
    D->Zip = archive_write_new();
    archive_write_set_format_zip(D->Zip);
    // No padding after the end of the archive.
    archive_write_set_bytes_in_last_block(D->Zip, 1);
    D->Ok = OpenArchiveOn(D->Zip, D->Sink) == ARCHIVE_OK;
    if (!D->Ok) {
        D->Error = QString::fromUtf8(archive_error_string(D->Zip));
        return false;
    }
    // Content types go by file extension, so a picture has to be named .png or .jpg to have one.
    return Add("[Content_Types].xml",
               kXmlHead + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                          "<Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
                          "<Default Extension=\"fdoc\" ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
                          "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
                          "<Default Extension=\"odttf\" ContentType=\"application/vnd.ms-package.obfuscated-opentype\"/>"
                          "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                          "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                          "</Types>")
           && Add("_rels/.rels", kXmlHead + "<Relationships xmlns=\"" + kRelations
                                     + "\"><Relationship Id=\"R0\" Type=\"" + kXps
                                     + "/fixedrepresentation\" Target=\"/FixedDocumentSequence.fdseq\"/></Relationships>")
           && Add("FixedDocumentSequence.fdseq", kXmlHead + "<FixedDocumentSequence xmlns=\"" + kXps
                                                     + "\"><DocumentReference Source=\"" + kDocument
                                                     + "\"/></FixedDocumentSequence>");
}

bool TXpsPackage::Add(const QByteArray& Name, const QByteArray& Data, bool Compress)
{
    if (!D->Ok) return false;
    // The setting stays with the archive for later entries, so it is made anew for each one,
    // before its header.
    if (Compress) archive_write_zip_set_compression_deflate(D->Zip);
    else archive_write_zip_set_compression_store(D->Zip);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> E(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(E.get(), Name.constData());
    archive_entry_set_filetype(E.get(), AE_IFREG);
    archive_entry_set_perm(E.get(), 0644);
    archive_entry_set_size(E.get(), Data.size());
    D->Ok = archive_write_header(D->Zip, E.get()) == ARCHIVE_OK
            && archive_write_data(D->Zip, Data.constData(), size_t(Data.size())) == Data.size() && !D->Sink.Failed;
    if (!D->Ok) D->Error = D->Failure();
    return D->Ok;
}

QByteArray TXpsPackage::FontKey(const QByteArray& Name)
{
    // The GUID of the name, its 32 hex digits in the order written.
    QByteArray Base = Name.mid(Name.lastIndexOf('/') + 1);
    const qsizetype Dot = Base.lastIndexOf('.');
    if (Dot >= 0) Base.truncate(Dot);
    QByteArray Digits;
    for (const char C : Base)
        if (C != '-' && C != '{' && C != '}') Digits += C;
    // fromHex skips characters that aren't hex digits, so 32 characters must also make 16 bytes;
    // otherwise the key is empty.
    const QByteArray Key = QByteArray::fromHex(Digits);
    return Digits.size() == 32 && Key.size() == 16 ? Key : QByteArray();
}

// XORs the first 32 bytes with the key taken backwards, twice over: bytes 0 and 16 with Key[15],
// bytes 15 and 31 with Key[0]. Doing it again gives the font back. Without a key of 16 bytes the
// font is returned unchanged.
QByteArray TXpsPackage::Obfuscated(const QByteArray& Font, const QByteArray& Key)
{
    QByteArray Out = Font;
    if (Key.size() != 16) return Out;
    for (int i = 0; i < 32 && i < Out.size(); ++i) Out[i] = char(Out[i] ^ Key[15 - i % 16]);
    return Out;
}

QByteArray TXpsPackage::FontName(const QByteArray& Font)
{
    // The GUID is read as bytes in more than one order by readers (the
    // order written, or that of its first three fields as numbers); one whose
    // bytes read the same forwards, backwards and in either order is the
    // same key to them all. Four bytes of the font's digest choose it.
    const QByteArray Digest = QCryptographicHash::hash(Font, QCryptographicHash::Md5);
    // The casts keep a digest byte of 0x80 or more from spreading its sign over the bytes above
    // it.
    quint32 Seed = quint32(uchar(Digest[0])) << 24 | quint32(uchar(Digest[1])) << 16 | quint32(uchar(Digest[2])) << 8
                   | uchar(Digest[3]);
    while (D->FontKeys.contains(Seed)) ++Seed;
    // Each call takes a seed of its own, even for a font named before, so the caller must keep the
    // name for AddFont and the pages.
    D->FontKeys.insert(Seed);
    const QByteArray A = Hex(int(Seed >> 24)), B = Hex(int(Seed >> 16)), C = Hex(int(Seed >> 8)), E = Hex(int(Seed));
    // Seed 0x12345678 gives 12343412-5656-7878-7878-565612343412, whose bytes read the same from
    // either end and within each of the first three fields.
    const QByteArray Guid = A + B + B + A + '-' + C + C + '-' + E + E + '-' + E + E + '-' + C + C + A + B + B + A;
    return "/Documents/1/Resources/Fonts/" + Guid + ".odttf";
}

bool TXpsPackage::AddFont(const QByteArray& Name, const QByteArray& Font)
{
    // The key is read back from the name, so a name that holds no GUID leaves the font's bytes as
    // they are.
    return Add(Name.mid(1), Obfuscated(Font, FontKey(Name)));
}

// The name follows from the content, so equal pictures get equal names. Add doesn't look for a
// name used before, so each picture is to be added once.
QByteArray TXpsPackage::ImageName(const QByteArray& Bytes, const QByteArray& Extension)
{
    return "/Documents/1/Resources/Images/" + QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex() + '.'
           + Extension;
}

bool TXpsPackage::AddImage(const QByteArray& Name, const QByteArray& Bytes)
{
    // Pictures are compressed already.
    return Add(Name.mid(1), Bytes, false);
}

bool TXpsPackage::AddPage(const QByteArray& Markup, double Width, double Height, const QList<QByteArray>& Resources)
{
    const QByteArray N = QByteArray::number(++D->Pages);
    const QByteArray Page = "/Documents/1/Pages/" + N + ".fpage";
    QByteArray Relations = kXmlHead + "<Relationships xmlns=\"" + kRelations + "\">";
    int Id = 0;
    for (const QByteArray& R : Resources)
        Relations += "<Relationship Id=\"R" + QByteArray::number(++Id) + "\" Type=\"" + kXps
                     + "/required-resource\" Target=\"" + R + "\"/>";
    Relations += "</Relationships>";
    // The reference is noted before the page is written; if that write fails, Commit can't write
    // the document either, so no reference to a lost page gets out.
    D->Document += "<PageContent Source=\"" + Page + "\" Width=\"" + XpsNumber(Width) + "\" Height=\"" + XpsNumber(Height)
                   + "\"/>";
    // Markup comes without an XML declaration, which is put before it here. The relationships go
    // in a part named after the page: 3.fpage has _rels/3.fpage.rels.
    return Add(Page.mid(1), kXmlHead + Markup)
           && (Resources.isEmpty() || Add("Documents/1/Pages/_rels/" + N + ".fpage.rels", Relations));
}

bool TXpsPackage::Commit()
{
    if (!Add(kDocument.mid(1), kXmlHead + "<FixedDocument xmlns=\"" + kXps + "\">" + D->Document + "</FixedDocument>"))
        return false;
    // Closing writes the zip's central directory, so it must come before the file is committed.
    D->Ok = archive_write_close(D->Zip) == ARCHIVE_OK && !D->Sink.Failed;
    if (!D->Ok) {
        D->Error = D->Failure();
        return false;
    }
    if (!D->Target.Commit()) {
        D->Error = D->Target.errorString();
        return false;
    }
    return true;
}

QString TXpsPackage::ErrorString() const
{
    return D->Error;
}
