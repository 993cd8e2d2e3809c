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
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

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

// Text the layout engine draws invisibly (fill alpha 0: the letters of
// the text it drew as shapes or pictures, kept for searching) is drawn in
// text render mode 3, invisible without transparency. A page where such a
// state fills anything but text is left as it is.
class TInvisibleText : public QPDFObjectHandle::TokenFilter {
public:
    // Invisible: the names ("/G1") of the page's graphics states of fill
    // alpha 0, with the name of each one's opaque copy ("G1Text").
    explicit TInvisibleText(std::map<std::string, std::string> Invisible) : FInvisible(std::move(Invisible)) {}
    bool Changed = false;
    bool Refused = false;

    void handleToken(const QPDFTokenizer::Token& Token) override
    {
        if (Token.getType() != QPDFTokenizer::tt_word) {
            FOperands.push_back(Token);
            return;
        }
        const std::string& Op = Token.getValue();
        const std::string Last = LastOperand();
        if (Op == "gs" && FInvisible.count(Last)) {
            // The opaque copy of the state, the letters invisible.
            if (FState.Mode != 0) Refused = true;
            DropLastOperand();
            Flush();
            write("/" + FInvisible.at(Last) + " gs 3 Tr");
            FState.Hidden = Changed = true;
            return;
        }
        if (Op == "Tr") {
            FState.Mode = std::atoi(Last.c_str());
            if (FState.Hidden) {
                if (FState.Mode != 0) Refused = true;
                FOperands.clear();
                return;
            }
        }
        Flush();
        writeToken(Token);
        if (Op == "gs" && FState.Hidden) {
            write(" " + std::to_string(FState.Mode) + " Tr");
            FState.Hidden = false;
        } else if (Op == "q") {
            FStack.push_back(FState);
        } else if (Op == "Q" && !FStack.empty()) {
            FState = FStack.back();
            FStack.pop_back();
        } else if (FState.Hidden && FillOperators().count(Op)) {
            Refused = true;
        }
    }
    void handleEOF() override { Flush(); }

private:
    struct TState {
        bool Hidden = false;
        int Mode = 0;
    };
    static const std::set<std::string>& FillOperators()
    {
        static const std::set<std::string> Ops{"f", "F", "f*", "B", "B*", "b", "b*", "Do", "sh", "BI", "EI"};
        return Ops;
    }
    std::string LastOperand() const
    {
        for (auto It = FOperands.rbegin(); It != FOperands.rend(); ++It)
            if (It->getType() != QPDFTokenizer::tt_space && It->getType() != QPDFTokenizer::tt_comment)
                return It->getValue();
        return {};
    }
    void DropLastOperand()
    {
        for (auto It = FOperands.rbegin(); It != FOperands.rend(); ++It)
            if (It->getType() != QPDFTokenizer::tt_space && It->getType() != QPDFTokenizer::tt_comment) {
                FOperands.erase(std::next(It).base());
                return;
            }
    }
    void Flush()
    {
        for (const auto& T : FOperands) writeToken(T);
        FOperands.clear();
    }

    std::map<std::string, std::string> FInvisible;
    std::vector<QPDFTokenizer::Token> FOperands;
    TState FState;
    std::vector<TState> FStack;
};

// Rewrites the page's invisible text (TInvisibleText); true when it did.
bool DrawInvisibleTextWithoutTransparency(QPDF& Pdf, QPDFPageObjectHelper& Page)
{
    QPDFObjectHandle States = Page.getAttribute("/Resources", false).getKeyIfDict("/ExtGState");
    if (!States.isDictionary()) return false;
    std::map<std::string, std::string> Invisible;
    for (const std::string& Name : States.getKeys()) {
        QPDFObjectHandle State = States.getKey(Name);
        QPDFObjectHandle Alpha = State.getKeyIfDict("/ca");
        QPDFObjectHandle Mask = State.getKeyIfDict("/SMask");
        if (Alpha.isNumber() && Alpha.getNumericValue() == 0 && (Mask.isNull() || Mask.isNameAndEquals("/None"))
            && !States.hasKey(Name + "Text"))
            Invisible[Name] = Name.substr(1) + "Text";
    }
    if (Invisible.empty()) return false;
    TInvisibleText Filter(Invisible);
    Pl_Buffer Out("invisible text");
    Page.filterContents(&Filter, &Out);
    if (!Filter.Changed || Filter.Refused) return false;
    QPDFObjectHandle Resources = Page.getAttribute("/Resources", true);
    QPDFObjectHandle Own = Resources.getKey("/ExtGState").shallowCopy();
    for (const auto& [Name, Copy] : Invisible) {
        QPDFObjectHandle Opaque = States.getKey(Name).shallowCopy();
        Opaque.replaceKey("/ca", QPDFObjectHandle::newReal(1.0, 1));
        Own.replaceKey("/" + Copy, Opaque);
    }
    Resources.replaceKey("/ExtGState", Own);
    std::unique_ptr<Buffer> Bytes(Out.getBuffer());
    Page.getObjectHandle().replaceKey(
        "/Contents", QPDFObjectHandle::newStream(&Pdf, std::string(reinterpret_cast<const char*>(Bytes->getBuffer()), Bytes->getSize())));
    return true;
}

// Ghostscript's XPS device draws a page that holds any transparency as one
// picture. Pictures whose soft mask is wholly opaque lose it, wholly
// transparent ones (spacers, tracking pixels) become stencils that paint
// nothing, and invisible text is drawn invisibly without transparency: the
// same pages, without the transparency that shows as none, in Target.
// False when nothing was changed, or the file can't be read (it is then
// used as it is).
bool WithoutInvisibleTransparency(const QString& PdfFile, const QString& Target, const QString& Password)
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
        for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Pdf).getAllPages())
            Changed = DrawInvisibleTextWithoutTransparency(Pdf, Page) || Changed;
        if (!Changed) return false;
        // The writer keeps the name's pointer: the bytes must outlive it.
        const QByteArray TargetName = QFile::encodeName(Target);
        QPDFWriter Writer(Pdf, TargetName.constData());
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
    const bool Cleaned = WithoutInvisibleTransparency(PdfFile, Plain, Password);
    // The outlined document is read once, right away: its pages are left
    // uncompressed, which spares deflating and inflating every outline.
    QStringList Options{QStringLiteral("-dNoOutputFonts"), QStringLiteral("-dCompressPages=false")};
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
