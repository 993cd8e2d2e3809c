#include "Platform/Pdf/XpsWriter.h"

#include "Common/xFileUtil.h"
#include "Platform/Pdf/PdfRaster.h"

#include <QBuffer>
#include <QByteArray>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Pictures of the pages: enough for reading and printing, small enough for
// long documents.
constexpr int kDpi = 150;

// XPS measures in 1/96 inch.
QByteArray Units(double Points)
{
    return QByteArray::number(Points * 96.0 / 72.0, 'f', 2);
}

class TZipPackage {
public:
    explicit TZipPackage(int Fd) : FArchive(archive_write_new())
    {
        archive_write_set_format_zip(FArchive);
        FOk = archive_write_open_fd(FArchive, Fd) == ARCHIVE_OK;
    }
    ~TZipPackage() { archive_write_free(FArchive); }
    bool Add(const QByteArray& Name, const QByteArray& Data)
    {
        if (!FOk) return false;
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> E(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(E.get(), Name.constData());
        archive_entry_set_filetype(E.get(), AE_IFREG);
        archive_entry_set_perm(E.get(), 0644);
        archive_entry_set_size(E.get(), Data.size());
        FOk = archive_write_header(FArchive, E.get()) == ARCHIVE_OK
              && archive_write_data(FArchive, Data.constData(), size_t(Data.size())) == Data.size();
        return FOk;
    }
    bool Close() { return FOk && archive_write_close(FArchive) == ARCHIVE_OK; }

private:
    archive* FArchive;
    bool FOk = false;
};

const QByteArray kXpsNamespace = "http://schemas.microsoft.com/xps/2005/06";
const QByteArray kRelNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";

} // namespace

bool WriteXpsFromPdf(const QString& PdfFile, const QString& XpsFile, const QString& Password)
{
    TPdfRenderer Renderer(PdfFile, Password);
    if (!Renderer.IsOpen() || Renderer.PageCount() == 0) return false;
    TOutputFile Target(XpsFile);
    if (!Target.Open()) return false;
    TZipPackage Zip(Target.handle());
    bool Ok = Zip.Add("[Content_Types].xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
                      "<Default Extension=\"fdoc\" ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
                      "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
                      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                      "</Types>")
              && Zip.Add("_rels/.rels",
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Relationships xmlns=\"" + kRelNamespace
                             + "\"><Relationship Id=\"R0\" Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\""
                               " Target=\"/FixedDocumentSequence.fdseq\"/></Relationships>")
              && Zip.Add("FixedDocumentSequence.fdseq",
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FixedDocumentSequence xmlns=\"" + kXpsNamespace
                             + "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>");
    QByteArray Document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FixedDocument xmlns=\"" + kXpsNamespace + "\">";
    for (int i = 0; Ok && i < Renderer.PageCount(); ++i) {
        const QByteArray N = QByteArray::number(i + 1);
        const QSizeF Size = Renderer.PageSize(i);
        const QImage Picture = Renderer.Render(i, kDpi);
        QByteArray Png;
        QBuffer B(&Png);
        B.open(QIODevice::WriteOnly);
        if (Picture.isNull() || !Picture.save(&B, "PNG")) return false;
        const QByteArray W = Units(Size.width()), H = Units(Size.height());
        // The picture's own size in 1/96 inch, stretched over the page.
        const QByteArray ViewW = QByteArray::number(Picture.width() * 96.0 / kDpi, 'f', 2),
                         ViewH = QByteArray::number(Picture.height() * 96.0 / kDpi, 'f', 2);
        const QByteArray Image = "/Documents/1/Resources/Images/" + N + ".png";
        const QByteArray Page = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FixedPage Width=\"" + W + "\" Height=\"" + H
                                + "\" xmlns=\"" + kXpsNamespace + "\" xml:lang=\"und\"><Path Data=\"M 0,0 L " + W + ",0 " + W
                                + "," + H + " 0," + H + " Z\"><Path.Fill><ImageBrush ImageSource=\"" + Image
                                + "\" Viewbox=\"0,0," + ViewW + "," + ViewH + "\" ViewboxUnits=\"Absolute\" Viewport=\"0,0,"
                                + W + "," + H + "\" ViewportUnits=\"Absolute\" TileMode=\"None\"/></Path.Fill></Path></FixedPage>";
        Ok = Zip.Add(Image.mid(1), Png) && Zip.Add("Documents/1/Pages/" + N + ".fpage", Page)
             && Zip.Add("Documents/1/Pages/_rels/" + N + ".fpage.rels",
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Relationships xmlns=\"" + kRelNamespace
                            + "\"><Relationship Id=\"R1\" Type=\"http://schemas.microsoft.com/xps/2005/06/required-resource\""
                              " Target=\"" + Image + "\"/></Relationships>");
        Document += "<PageContent Source=\"/Documents/1/Pages/" + N + ".fpage\" Width=\"" + W + "\" Height=\"" + H + "\"/>";
    }
    Document += "</FixedDocument>";
    Ok = Ok && Zip.Add("Documents/1/FixedDocument.fdoc", Document) && Zip.Close();
    return Ok && Target.Commit();
}
