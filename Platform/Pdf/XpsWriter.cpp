#include "Platform/Pdf/XpsWriter.h"

#include "Common/xFileUtil.h"
#include "Platform/Pdf/Ghostscript.h"
#include "Platform/Pdf/PdfRaster.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>

namespace {

// Pictures of the pages: enough for reading and printing, small enough for
// long documents.
constexpr int kDpi = 150;
// Pages Ghostscript can only draw as a picture are drawn at this resolution.
constexpr int kVectorDpi = 300;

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

using TArchiveReader = std::unique_ptr<archive, int (*)(archive*)>;

// Copies Ghostscript's package into XpsFile, its parts compressed (it
// stores them as they are), when it holds a fixed page for each of the
// PDF's Pages pages.
bool CopyPackage(const QString& Package, const QString& XpsFile, int Pages, QString& Error)
{
    TArchiveReader In(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(In.get());
    if (archive_read_open_filename(In.get(), QFile::encodeName(Package).constData(), 65536) != ARCHIVE_OK) {
        Error = QString::fromUtf8(archive_error_string(In.get()));
        return false;
    }
    TOutputFile Target(XpsFile);
    if (!Target.Open()) {
        Error = Target.errorString();
        return false;
    }
    TZipPackage Zip(Target.handle());
    static const QRegularExpression PagePart(QStringLiteral("^Documents/1/Pages/\\d+\\.fpage$"));
    // Ghostscript names its pictures as colour-converted bitmaps, markup of
    // the first XPS drafts that readers such as libgxps don't show (they
    // paint a grey box over the picture's clip instead): the picture itself.
    static const QRegularExpression Converted(QStringLiteral("\\{ColorConvertedBitmap\\s+([^\\s}]+)[^}]*\\}"));
    int Found = 0;
    archive_entry* E = nullptr;
    int R;
    while ((R = archive_read_next_header(In.get(), &E)) == ARCHIVE_OK) {
        const QByteArray Name = archive_entry_pathname(E);
        QByteArray Data;
        char Buffer[65536];
        la_ssize_t N;
        while ((N = archive_read_data(In.get(), Buffer, sizeof Buffer)) > 0) Data.append(Buffer, N);
        const bool Page = PagePart.match(QString::fromUtf8(Name)).hasMatch();
        if (Page) Data = QString::fromUtf8(Data).replace(Converted, QStringLiteral("\\1")).toUtf8();
        if (N < 0 || !Zip.Add(Name, Data)) {
            Error = N < 0 ? QString::fromUtf8(archive_error_string(In.get())) : Target.errorString();
            return false;
        }
        if (Page) ++Found;
    }
    if (R != ARCHIVE_EOF) {
        Error = QString::fromUtf8(archive_error_string(In.get()));
        return false;
    }
    if (Found != Pages) {
        Error = QStringLiteral("%1 of %2 pages were written").arg(Found).arg(Pages);
        return false;
    }
    if (!Zip.Close() || !Target.Commit()) {
        Error = Target.errorString();
        return false;
    }
    return true;
}

// Ghostscript's XPS device draws a page that holds any soft mask as one
// picture. Pictures whose mask is wholly opaque lose it, and wholly
// transparent ones (spacers, tracking pixels) become stencils that paint
// nothing: the same pages, without transparency, in Target. False when no
// picture was changed, or the file can't be read (it is then used as it is).
bool WithoutPlainSoftMasks(const QString& PdfFile, const QString& Target, const QString& Password)
{
    try {
        QPDF Pdf;
        Pdf.setSuppressWarnings(true);
        Pdf.processFile(QFile::encodeName(PdfFile).constData(), Password.isEmpty() ? nullptr : Password.toUtf8().constData());
        bool Changed = false;
        for (QPDFObjectHandle& Image : Pdf.getAllObjects()) {
            if (!Image.isStream()) continue;
            QPDFObjectHandle Dict = Image.getDict();
            QPDFObjectHandle Mask = Dict.getKey("/SMask");
            if (!Dict.getKey("/Subtype").isNameAndEquals("/Image") || !Mask.isStream()) continue;
            QPDFObjectHandle Bits = Mask.getDict().getKey("/BitsPerComponent");
            if (!Bits.isInteger() || Bits.getIntValue() != 8 || Mask.getDict().hasKey("/Decode")) continue;
            const std::shared_ptr<Buffer> Samples = Mask.getStreamData(qpdf_dl_all);
            const auto* First = Samples->getBuffer();
            const auto* Last = First + Samples->getSize();
            if (First == Last || std::find_if(First, Last, [&](unsigned char c) { return c != *First; }) != Last) continue;
            if (*First == 0xFF) {
                Dict.removeKey("/SMask");
            } else if (*First == 0x00 && Dict.getKey("/Width").isInteger() && Dict.getKey("/Height").isInteger()) {
                const long long W = Dict.getKey("/Width").getIntValue(), H = Dict.getKey("/Height").getIntValue();
                if (W <= 0 || H <= 0 || W > 65536 || H > 65536) continue;
                // A stencil's sample 1 leaves the page as it is.
                Image.replaceStreamData(std::string(size_t((W + 7) / 8 * H), '\xFF'), QPDFObjectHandle::newNull(),
                                        QPDFObjectHandle::newNull());
                for (const char* Key : {"/SMask", "/ColorSpace", "/Decode", "/Intent", "/Mask", "/Interpolate"})
                    Dict.removeKey(Key);
                Dict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
                Dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
            } else {
                continue;
            }
            Changed = true;
        }
        if (!Changed) return false;
        QPDFWriter Writer(Pdf, QFile::encodeName(Target).constData());
        Writer.setPreserveEncryption(false);
        Writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Vector pages by Ghostscript. Its XPS device draws text as pixel-sized
// squares of the letters; made outlines first (through its PDF device),
// the letters stay sharp at every zoom. XPS pages carry no text then.
bool WriteVectorXps(const QString& PdfFile, const QString& XpsFile, const QString& Password, int Pages,
                    QString& Error)
{
    QTemporaryDir Work(GetTempFolder() + QStringLiteral("xps-XXXXXX"));
    if (!Work.isValid()) {
        Error = Work.errorString();
        return false;
    }
    const QString Plain = Work.filePath(QStringLiteral("plain.pdf")),
                  Outlined = Work.filePath(QStringLiteral("outlined.pdf")),
                  Package = Work.filePath(QStringLiteral("pages.xps"));
    const bool Cleaned = WithoutPlainSoftMasks(PdfFile, Plain, Password);
    QStringList Options{QStringLiteral("-dNoOutputFonts")};
    if (!Password.isEmpty() && !Cleaned) Options << QStringLiteral("-sPDFPassword=") + Password;
    // What the device still has to draw as a picture (a page with real
    // transparency) is drawn at kVectorDpi.
    return RunGhostscript(QStringLiteral("pdfwrite"), Cleaned ? Plain : PdfFile, Outlined, Error, Options)
           && RunGhostscript(QStringLiteral("xpswrite"), Outlined, Package, Error,
                             {QStringLiteral("-r%1").arg(kVectorDpi)})
           && CopyPackage(Package, XpsFile, Pages, Error);
}

// Each page a picture of it at kDpi, stretched over a fixed page of its size.
bool WritePictureXps(const TPdfRenderer& Renderer, const QString& XpsFile)
{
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

} // namespace

bool WriteXpsFromPdf(const QString& PdfFile, const QString& XpsFile, const QString& Password, QString* Warning)
{
    TPdfRenderer Renderer(PdfFile, Password);
    if (!Renderer.IsOpen() || Renderer.PageCount() == 0) return false;
    QString Error;
    if (WriteVectorXps(PdfFile, XpsFile, Password, Renderer.PageCount(), Error)) return true;
    if (Warning)
        *Warning = QStringLiteral("The XPS pages are pictures: Ghostscript could not convert the document. ") + Error;
    return WritePictureXps(Renderer, XpsFile);
}
