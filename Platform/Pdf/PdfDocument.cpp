/*
 * Keeps one PDF document in memory on top of qpdf: loads it, edits its pages, outlines, links and
 * attachments, and writes it out again. The state lives in Impl, and the current page, origin,
 * font, picture and colours set by one call shape what later calls do. Drawing calls do not touch
 * a page at once: they queue operations in Overlays, and ApplyOverlays renders these as a second
 * PDF and lays it over the pages just before a write. Files opened by handle take a separate path,
 * with a QPDF of their own whose changes are appended to the file on closing. Failures leave a
 * code in Error, and some methods throw as well.
 */
#include "Platform/Pdf/PdfDocument.h"

#include "Common/xFileUtil.h"
#include "Platform/Pdf/EpsWriter.h"
#include "Platform/Pdf/PdfCanvas.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Platform/Pdf/PdfToUnicode.h"
#include "Platform/Pdf/PdfUpdate.h"
#include "Platform/Pdf/RangeSplit.h"
#include "Platform/Pdf/XpsWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// Error codes of the library's table (PdfErrorText).
enum : int {
    // The numbers are repeated as literals in the switch of PdfErrorText, so a new or changed code
    // has to be entered in both places.
    errStrength = 101,
    errInfoKey = 202,
    errOpenInput = 401,
    errOpenOutput = 403,
    errPassword = 404,
    errDamaged = 409,
    errEncryptedInput = 410,
    errNotFound = 411,
    errRange = 412,
    errHandle = 501,
};

// Permission bits of the PDF standard security handler.
enum : int {
    // Single bits, so EncodePermissions can join them with "or" and Configure can test them one by
    // one: print and copy together are 4 + 16 = 20.
    pbPrint = 4,
    pbModify = 8,
    pbCopy = 16,
    pbNotes = 32,
    pbFill = 256,
    pbAccessibility = 512,
    pbAssemble = 1024,
    pbHighResPrint = 2048,
};

// Indexed by the Key of SetInformation and GetInformation. Place 0 is null because key 0 means the
// version, which both handle before they look here; the range check for 1 to 6 has to come before
// the lookup.
const char* const InfoKeys[] = {nullptr, "/Author", "/Title", "/Subject", "/Keywords", "/Creator", "/Producer"};
// Indexed by the mode number, 0 to 5; the setters check this range first.
const char* const PageModes[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC", "/UseAttachments"};
// Indexed by the layout number, 0 to 5. The setters also take 6, which has no name here and
// removes the entry instead.
const char* const PageLayouts[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight", "/TwoPageLeft",
                                   "/TwoPageRight"};

// qpdf takes file names as plain chars, so the name is encoded the way Qt does for the local file
// system. Callers use constData() of the temporary within the same expression, while its bytes
// still exist.
QByteArray Native(const QString& FileName)
{
    return QFile::encodeName(FileName);
}

std::string Utf8(const QString& S)
{
    return S.toUtf8().toStdString();
}

// The length is passed along, so a zero byte inside the text does not cut it short.
QString FromUtf8(const std::string& S)
{
    return QString::fromUtf8(S.data(), qsizetype(S.size()));
}

// Turns an exception into a code of the table. Just a QPDFExc says what kind of failure it was;
// other exceptions, and the remaining kinds of QPDFExc, count as a damaged file.
int ErrorCodeOf(const std::exception& E)
{
    if (auto* Q = dynamic_cast<const QPDFExc*>(&E)) {
        if (Q->getErrorCode() == qpdf_e_password) return errPassword;
        if (Q->getErrorCode() == qpdf_e_system) return errOpenInput;
    }
    return errDamaged;
}

// Where a page is shown: its visible box and its turn.
struct TPageGeometry {
    // In page space, where y grows upwards. The constructor orders the corners, so llx <= urx and
    // lly <= ury hold for the methods below.
    QPDFObjectHandle::Rectangle Box;
    int Rotate = 0;
    double Width = 0;  // as shown
    double Height = 0;

    TPageGeometry() = default;
    explicit TPageGeometry(QPDFPageObjectHelper Page)
    {
        // Both flags are false so that measuring a page does not change it by copying a box into
        // it. qpdf falls back to the media box when the page has no crop box.
        QPDFObjectHandle B = Page.getCropBox(false, false);
        // Without a usable box the page counts as US Letter, 612 by 792 points.
        Box = B.isRectangle() ? B.getArrayAsRectangle() : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
        // A PDF rectangle may name its corners in either order; without the swaps Width and Height
        // could become negative.
        if (Box.llx > Box.urx) std::swap(Box.llx, Box.urx);
        if (Box.lly > Box.ury) std::swap(Box.lly, Box.ury);
        // /Rotate can be inherited from the page tree, so it is asked for as an attribute rather
        // than as a key of the page.
        QPDFObjectHandle R = Page.getAttribute("/Rotate", false);
        // The remainder of a negative number is negative in C++, hence the added 360: -90 gives
        // (-90 + 360) % 360 = 270.
        Rotate = R.isInteger() ? int(((R.getIntValue() % 360) + 360) % 360) : 0;
        // Rounds down to a quarter turn, since ToUser and ToShown know four cases: 100 becomes 90.
        Rotate -= Rotate % 90;
        const double W = Box.urx - Box.llx, H = Box.ury - Box.lly;
        // A quarter turn swaps the sides: a box of 612 by 792 turned by 90 is shown 792 wide and
        // 612 high.
        const bool Turned = Rotate == 90 || Rotate == 270;
        Width = Turned ? H : W;
        Height = Turned ? W : H;
    }
    // A point of the shown page (from its top-left corner) in page space.
    QPointF ToUser(QPointF D) const
    {
        // Shown y grows downwards, page y upwards. With a turn of 90 the lower-left corner of the
        // box is shown at the top left, so the shown point (10, 20) lies at (llx + 20, lly + 10).
        switch (Rotate) {
        case 90: return {Box.llx + D.y(), Box.lly + D.x()};
        case 180: return {Box.urx - D.x(), Box.lly + D.y()};
        case 270: return {Box.urx - D.y(), Box.ury - D.x()};
        default: return {Box.llx + D.x(), Box.ury - D.y()};
        }
    }
    // The inverse of ToUser, case by case: with a turn of 90, (llx + 20, lly + 10) comes back as
    // (10, 20). A change in one has to be matched in the other.
    QPointF ToShown(QPointF U) const
    {
        switch (Rotate) {
        case 90: return {U.y() - Box.lly, U.x() - Box.llx};
        case 180: return {Box.urx - U.x(), U.y() - Box.lly};
        case 270: return {Box.ury - U.y(), Box.urx - U.x()};
        default: return {U.x() - Box.llx, Box.ury - U.y()};
        }
    }
    // The mapping can swap the corners, so the smaller and larger values are picked anew. On an
    // upright page 792 high, a shown rectangle at (10, 20) of 100 by 50 gives the corners (10,
    // 772) and (110, 722), hence 10, 722, 110, 772.
    QPDFObjectHandle::Rectangle UserRect(const QRectF& Shown) const
    {
        const QPointF A = ToUser(Shown.topLeft()), B = ToUser(Shown.bottomRight());
        return {qMin(A.x(), B.x()), qMin(A.y(), B.y()), qMax(A.x(), B.x()), qMax(A.y(), B.y())};
    }
    QRectF ShownRect(const QPDFObjectHandle::Rectangle& R) const
    {
        // normalized() puts the corners back in order, as the page's lower-left corner need not be
        // the shown top-left one.
        return QRectF(ToShown({R.llx, R.lly}), ToShown({R.urx, R.ury})).normalized();
    }
};

// A document in a file of the private temporary folder while it is read.
struct TTempPdf {
    QString FileName = GetTempFileNameEx(QStringLiteral(".pdf"));
    // The constructor does not throw when the file could not be written, so users check this
    // before they rely on the file.
    bool Written = false;
    explicit TTempPdf(const QByteArray& Bytes)
    {
        // An empty answer of WriteWholeFile counts as success.
        Written = WriteWholeFile(FileName, Bytes).isEmpty();
    }
    ~TTempPdf() { QFile::remove(FileName); }
    // A copy would remove the file while the other object still names it.
    TTempPdf(const TTempPdf&) = delete;
    TTempPdf& operator=(const TTempPdf&) = delete;
};

// Size and underline are not part of a face: CurrentFont adds them from the current settings, so
// one face serves text of different sizes.
struct TFontFace {
    QString Family;
    bool Bold = false;
    bool Italic = false;
};

// What Encrypt was asked for, kept until Configure applies it at the next write. The passwords
// stay text until then, because their byte form depends on Strength.
struct TEncryption {
    QString Owner;
    QString User;
    int Strength = 1;
    int Permissions = 0;
};

// The pages of Pdf by their objects, counted from 1.
std::map<QPDFObjGen, int> PageNumbers(QPDF& Pdf)
{
    // Lets GetOutlines find the number of a destination's page with one lookup instead of a walk
    // through the pages.
    std::map<QPDFObjGen, int> Numbers;
    int N = 0;
    for (QPDFPageObjectHelper& P : QPDFPageDocumentHelper(Pdf).getAllPages()) Numbers[P.getObjectHandle().getObjGen()] = ++N;
    return Numbers;
}

// Link annotations of Pdf that jump to a named destination get the
// destination itself, so that they still work once the pages are copied
// into another document (which does not take the names along).
void ResolveNamedLinks(QPDF& Pdf)
{
    // Made at the first named link, so a document without such links is spared the reading of its
    // names.
    std::optional<QPDFOutlineDocumentHelper> Names;
    for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Pdf).getAllPages()) {
        for (QPDFAnnotationObjectHelper& A : Page.getAnnotations("/Link")) {
            QPDFObjectHandle Annot = A.getObjectHandle();
            // Handles share the object they stand for, so replacing a key through Holder changes
            // the annotation or its action itself. Two links sharing one action are fine: the
            // second finds an array there and is passed over.
            QPDFObjectHandle Holder = Annot;
            const char* Key = "/Dest";
            QPDFObjectHandle Action = Annot.getKey("/A");
            // The action counts only when the annotation has no /Dest of its own. There the
            // destination lies under /D.
            if (!Annot.hasKey("/Dest") && Action.isDictionary() && Action.getKey("/S").isNameAndEquals("/GoTo")) {
                Holder = Action;
                Key = "/D";
            }
            QPDFObjectHandle Dest = Holder.getKey(Key);
            // A missing key reads as null, so links without a destination are passed over here
            // along with those that already hold an array.
            if (!Dest.isName() && !Dest.isString()) continue;
            if (!Names) Names.emplace(Pdf);
            QPDFObjectHandle Resolved = Names->resolveNamedDest(Dest);
            // A name may stand for a dictionary that holds the destination array under /D.
            if (Resolved.isDictionary()) Resolved = Resolved.getKey("/D");
            // A name that leads nowhere is taken out rather than copied, since in the joined
            // document it would mean nothing or something else.
            if (Resolved.isArray()) Holder.replaceKey(Key, Resolved);
            else Holder.removeKey(Key);
        }
    }
}

} // namespace

// A code outside the table is shown by its number. This includes 0, the state without an error,
// which gives "Unknown error: 0".
QString PdfErrorText(int Code)
{
    switch (Code) {
    case 101: return QStringLiteral("The Strength parameter was invalid");
    case 102: return QStringLiteral("The Permissions parameter was invalid");
    case 103: return QStringLiteral("The document already encrypted");
    case 104: return QStringLiteral("The Encrypt function failed for an unknown reason");
    case 201: return QStringLiteral("The SetInformation function failed because the document is encrypted");
    case 202: return QStringLiteral("The Key parameter passed to the SetInformation function was out of range");
    case 301: return QStringLiteral("An invalid combination of barcode and option was sent to the DrawBarcode");
    case 302: return QStringLiteral("Non-numeric characters were sent to DrawBarcode using EAN-13");
    case 303: return QStringLiteral("The EAN-13 barcode has an invalid checksum character");
    case 401: return QStringLiteral("Could not open input file");
    case 402: return QStringLiteral("Output file already exists and could not be deleted");
    case 403: return QStringLiteral("Could not open output file");
    case 404: return QStringLiteral("Invalid password");
    case 405: return QStringLiteral("Document is not encrypted");
    case 406: return QStringLiteral("Document is already encrypted");
    case 407: return QStringLiteral("Invalid encryption strength");
    case 408: return QStringLiteral("Invalid permissions");
    case 409: return QStringLiteral("Invalid file structure, file is damaged");
    case 410: return QStringLiteral("One of the input files is encrypted");
    case 411: return QStringLiteral("File not found");
    case 412: return QStringLiteral("Invalid page range list");
    case 501: return QStringLiteral("The specified FileHandle was invalid");
    default: return QStringLiteral("Unknown error: ") + QString::number(Code);
    }
}

// ---- Writing ----------------------------------------------------------------

namespace {

// The writer's bytes into the output file, every write checked: a failed
// one ends the write with the system's reason ("No space left on device").
class TOutputPipeline : public Pipeline {
public:
    // The last pipeline of its chain, hence no next one. It holds a reference, so the file has to
    // outlive it.
    explicit TOutputPipeline(TOutputFile& File) : Pipeline("output file", nullptr), FFile(File) {}
    void write(unsigned char const* Data, size_t Size) override
    {
        // A partial write counts as failed too. The exception is what stops QPDFWriter in the
        // middle; WriteQpdfFile turns it into an EPdfError with the file's name.
        if (FFile.write(reinterpret_cast<const char*>(Data), qint64(Size)) != qint64(Size))
            throw std::runtime_error(Utf8(FFile.errorString()));
    }
    // Nothing to flush here: WriteQpdfFile completes the file with Commit, and does so just after
    // a write without errors.
    void finish() override {}

private:
    TOutputFile& FFile;
};

} // namespace

// Shared by SaveToFile and DASaveAsFile. Failures to open, write or commit come out as EPdfError;
// Configure may be empty.
void WriteQpdfFile(QPDF& Pdf, const QString& FileName, const std::function<void(QPDFWriter&)>& Configure)
{
    TOutputFile Target(FileName);
    if (!Target.Open()) throw EPdfError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, Target.errorString()));
    try {
        // Declared before the writer, which keeps a pointer to it, so that it is destroyed after
        // the writer.
        TOutputPipeline Out(Target);
        QPDFWriter W(Pdf);
        W.setOutputPipeline(&Out);
        // The settings have to be made before write(), which uses them.
        if (Configure) Configure(W);
        W.write();
    } catch (const std::exception& E) {
        throw EPdfError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, QString::fromUtf8(E.what())));
    }
    // Reached only when write() returned normally, so a half-written file is not committed.
    if (!Target.Commit()) throw EPdfError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, Target.errorString()));
}

// Strengths below 3 use Latin-1 as long as the password fits into it, strength 3 uses UTF-8. An
// "é" becomes the one byte E9 with strength 2 and the two bytes C3 A9 with strength 3.
std::string PdfPasswordBytes(const QString& Password, int Strength)
{
    bool Latin1 = Strength < 3;
    // One character from 256 up switches the whole password to UTF-8, as the two encodings cannot
    // be mixed.
    for (QChar C : Password) Latin1 = Latin1 && C.unicode() < 256;
    return Latin1 ? Password.toLatin1().toStdString() : Utf8(Password);
}

// ---- The document -----------------------------------------------------------

struct TPdfDocument::Impl {
    // Null while no document is loaded; Pages and InfoDict rely on their callers to have checked
    // this.
    std::shared_ptr<QPDF> Pdf;
    // qpdf reads from these bytes without copying them, so they must not change or go while Pdf
    // uses them.
    QByteArray Memory; // the bytes of a document read from memory
    // Documents whose pages were joined in: their data is read when writing.
    std::vector<std::shared_ptr<QPDF>> Sources;
    // Keeps the code of an earlier failure until something sets it anew, so it is meant to be read
    // right after a call that reported failure.
    int Error = 0;
    // Why the last save failed, the system's reason included.
    QString WriteError;
    // What XPS and EPS output had to say (TakeWarnings).
    QStringList Warnings;
    // Counted from 1; 0 after a merge that left no pages. The number can lie outside the document,
    // which Selected checks.
    int Page = 0;
    // With 1, y counts down from the top of the page; with other values it counts up from the
    // bottom. FromTop brings both to the first form.
    int Origin = 0;

    // Text and lines.
    std::vector<TFontFace> Fonts;
    // Place in Fonts plus one; with 0 CurrentFont falls back to Arial.
    int Font = 0;
    double TextSize = 12;
    QColor TextColor = Qt::black;
    bool Underline = false;
    // Read by DrawText: 1 centres the text on X, 2 ends it there, other values start it there.
    int Align = 0;
    double LineWidth = 1;
    QColor LineColor = Qt::black;
    std::vector<QImage> Images;
    // Place in Images plus one; 0 while there is no picture.
    int Image = 0;
    // Drawing per page, by the page's object.
    std::map<QPDFObjGen, TPdfOverlayPage> Overlays;
    // Embedded files, by identifier - 1.
    std::vector<QPDFObjectHandle> Files;

    // Applied when writing.
    std::optional<TEncryption> Encryption;
    // Empty, or in the form "1.x" that SetVersion makes. Configure relies on this form when it
    // reads the number from the third character on.
    QString Version;

    // Files opened for direct access.
    struct TDirect {
        std::shared_ptr<QPDF> Pdf;
        QString FileName;
        // The two flags tell DACloseFile which objects to append to the file. With neither set the
        // file is left as it is.
        bool RootChanged = false;
        bool InfoChanged = false;
    };
    std::map<int, TDirect> Direct;
    // Counts up without reusing numbers, so a closed handle does not come to mean another file. It
    // starts at 1 because 0 reports failure.
    int NextHandle = 1;

    void Reset()
    {
        // The document goes before the bytes it may still read from. Fonts, pictures, origin, the
        // error code and files opened by handle outlast the change of document.
        Pdf.reset();
        Memory.clear();
        Sources.clear();
        Page = 0;
        Overlays.clear();
        Files.clear();
        Encryption.reset();
        Version.clear();
    }

    // Builds a new list at each call, so callers that need several pages keep the result. Pdf must
    // not be null.
    std::vector<QPDFPageObjectHelper> Pages() { return QPDFPageDocumentHelper(*Pdf).getAllPages(); }

    // Gives nothing when no document is loaded or the number does not fit. The second case covers
    // a document without pages, as loading sets Page to 1 regardless.
    std::optional<QPDFPageObjectHelper> Selected()
    {
        if (!Pdf) return std::nullopt;
        const auto P = Pages();
        if (Page < 1 || size_t(Page) > P.size()) return std::nullopt;
        return P[size_t(Page - 1)];
    }

    // A number out of range gives a null object rather than an exception; callers test for it with
    // isNull().
    QPDFObjectHandle PageObject(int Number)
    {
        const auto P = Pages();
        if (Number < 1 || size_t(Number) > P.size()) return QPDFObjectHandle::newNull();
        return P[size_t(Number - 1)].getObjectHandle();
    }

    // y of the current origin on the selected page, from its top.
    double FromTop(double Y, const TPageGeometry& G) const { return Origin == 1 ? Y : G.Height - Y; }

    QFont CurrentFont() const
    {
        // An unset or unfitting font number falls back to upright Arial, so text can be measured
        // and drawn without choosing a font first.
        const TFontFace Face = Font > 0 && size_t(Font) <= Fonts.size() ? Fonts[size_t(Font - 1)] : TFontFace{QStringLiteral("Arial")};
        return PdfFont(Face.Family, Face.Bold, Face.Italic, Underline, TextSize);
    }

    // The drawing of the selected page; null when no page is selected.
    TPdfOverlayPage* Overlay(TPageGeometry* Geometry = nullptr)
    {
        auto P = Selected();
        if (!P) return nullptr;
        const TPageGeometry G(*P);
        if (Geometry) *Geometry = G;
        // Makes the entry on first use; it may stay without operations, which ApplyOverlays passes
        // over. Entries of a std::map keep their address when others are added, so the pointer
        // returned holds until Overlays is cleared.
        TPdfOverlayPage& O = Overlays[P->getObjectHandle().getObjGen()];
        // The size as shown, not the box: drawing takes place on the upright page, and
        // ApplyOverlays turns the result to fit.
        O.Size = QSizeF(G.Width, G.Height);
        return &O;
    }

    // Makes the dictionary when there is none, so it is for writing. The getters look into the
    // trailer themselves, so that reading adds nothing to the document.
    QPDFObjectHandle InfoDict(QPDF& Q)
    {
        QPDFObjectHandle Trailer = Q.getTrailer();
        QPDFObjectHandle Info = Trailer.getKey("/Info");
        if (!Info.isDictionary()) {
            Info = Q.makeIndirectObject(QPDFObjectHandle::newDictionary());
            Trailer.replaceKey("/Info", Info);
        }
        return Info;
    }

    // Without Create a missing array comes back as null and the page stays unchanged. The handle
    // returned shares the page's array, so appending or erasing through it changes the page.
    QPDFObjectHandle Annotations(bool Create)
    {
        auto P = Selected();
        if (!P) return QPDFObjectHandle::newNull();
        QPDFObjectHandle Page = P->getObjectHandle();
        QPDFObjectHandle A = Page.getKey("/Annots");
        if (!A.isArray() && Create) {
            A = QPDFObjectHandle::newArray();
            Page.replaceKey("/Annots", A);
        }
        return A;
    }

    // A destination array showing page Number from Position (current origin).
    QPDFObjectHandle Destination(int Number, double Position)
    {
        // A page that does not exist gives the null object, and callers then write no destination.
        QPDFObjectHandle Page = PageObject(Number);
        if (Page.isNull()) return Page;
        const TPageGeometry G{QPDFPageObjectHelper(Page)};
        QPDFObjectHandle D = QPDFObjectHandle::newArray();
        D.appendItem(Page);
        // On a turned page the shown height does not map to a plain top value (with 90 it runs
        // along x), so the link shows the whole page instead.
        if (G.Rotate != 0) {
            D.appendItem(QPDFObjectHandle::newName("/Fit"));
            return D;
        }
        // On a page 792 high with its box at zero, Position 100 from the top gives y = 692. With
        // the origin at the bottom, Position 692 gives 792 - 692 = 100 from the top and so the
        // same place.
        const double Top = G.ToUser({0, Origin == 1 ? Position : G.Height - Position}).y();
        D.appendItem(QPDFObjectHandle::newName("/XYZ"));
        // Null for the left edge here and for the zoom below tells the viewer to keep its present
        // values.
        D.appendItem(QPDFObjectHandle::newNull());
        D.appendItem(QPDFObjectHandle::newReal(Top, 2));
        D.appendItem(QPDFObjectHandle::newNull());
        return D;
    }

    // Lays the drawing of every page over it.
    void ApplyOverlays()
    {
        // Has to run before the document is written, since until then the drawing exists only as
        // queued operations.
        if (!Pdf || Overlays.empty()) return;
        std::vector<TPdfOverlayPage> Drawn;
        std::vector<QPDFPageObjectHelper> Targets;
        for (QPDFPageObjectHelper& P : Pages()) {
            auto It = Overlays.find(P.getObjectHandle().getObjGen());
            // An entry without operations comes from a call that asked for the page but drew
            // nothing, such as DrawWrappedText with no text.
            if (It == Overlays.end() || It->second.Ops.empty()) continue;
            // Drawn and Targets grow together, so the same index means the same page in both, and
            // also in the rendered layer.
            Drawn.push_back(It->second);
            Targets.push_back(P);
        }
        // From here on the drawing belongs to the pages; emptying the queue keeps a second save
        // from laying it over them again.
        Overlays.clear();
        if (Drawn.empty()) return;
        auto Layer = std::make_shared<QPDF>();
        // Shared because the layer reads from these bytes without a copy, and still does so when
        // the document is written.
        auto Bytes = std::make_shared<QByteArray>(RenderOverlayPdf(Drawn));
        if (Bytes->isEmpty()) throw EPdfError(QStringLiteral("The page drawing could not be made"));
        Layer->setSuppressWarnings(true);
        Layer->processMemoryFile("drawing", Bytes->constData(), size_t(Bytes->size()));
        // The text drawn reads back as it was drawn.
        QList<QPair<QFont, QString>> Texts;
        for (const TPdfOverlayPage& Page : Drawn)
            for (const TPdfDrawOp& Op : Page.Ops)
                if (Op.Kind == TPdfDrawOp::Text) Texts.append({Op.Font, Op.String});
        // Done on the layer before its pages are copied; the copies made below would not see later
        // changes.
        FixToUnicodeMaps(*Layer, DrawnCharacterFixes(Texts));
        CompleteToUnicodeMaps(*Layer, Texts);
        const auto LayerPages = QPDFPageDocumentHelper(*Layer).getAllPages();
        // Counts on across the pages, and the loop below passes over names that a page already
        // uses, for instance from an earlier save.
        int Serial = 0;
        for (size_t i = 0; i < Targets.size() && i < LayerPages.size(); ++i) {
            QPDFPageObjectHelper Target = Targets[i];
            // The form's stream data is not read now but when the document is written, which is
            // why the layer is kept at the end.
            QPDFObjectHandle Form = Pdf->copyForeignObject(QPDFPageObjectHelper(LayerPages[i]).getFormXObjectForPage());
            // This "q" and the "Q" after the page's own content enclose its graphics state.
            // Without them a scale or shift left over by the page would move the drawing.
            Target.addPageContents(QPDFObjectHandle::newStream(Pdf.get(), "q\n"), true);
            Target.addPageContents(QPDFObjectHandle::newStream(Pdf.get(), "\nQ\n"), false);
            // The flag copies a shared dictionary into this page first, so that the new name does
            // not turn up in the resources of other pages.
            QPDFObjectHandle Resources = Target.getAttribute("/Resources", true);
            if (!Resources.isDictionary()) {
                Resources = QPDFObjectHandle::newDictionary();
                Target.getObjectHandle().replaceKey("/Resources", Resources);
            }
            QPDFObjectHandle XObjects = Resources.getKey("/XObject");
            if (!XObjects.isDictionary()) {
                XObjects = QPDFObjectHandle::newDictionary();
                Resources.replaceKey("/XObject", XObjects);
            }
            std::string Name;
            // Picks a free name, as taking one in use would replace an object that the page shows.
            do Name = "/WlDraw" + std::to_string(++Serial);
            while (XObjects.hasKey(Name));
            XObjects.replaceKey(Name, Form);
            const TPageGeometry G(Target);
            // The flags undo the page's own turn and let the form shrink or grow to the visible
            // box. The drawing was made in the shown size of that box, so it comes out upright and
            // in place.
            const std::string Place = Target.placeFormXObject(Form, Name, G.Box, true, true, true);
            Target.addPageContents(QPDFObjectHandle::newStream(Pdf.get(), "q\n" + Place + "\nQ\n"), false);
        }
        // Both stay until the document is replaced, because the copied forms fetch their data from
        // them at each write.
        Sources.push_back(Layer);
        LayerData.push_back(Bytes);
    }
    // The bytes behind the drawing layers in Sources, which have to live as long as those layers
    // are read.
    std::vector<std::shared_ptr<QByteArray>> LayerData;

    // Sets up a writer for the document: compressed, the version and the
    // encryption asked for.
    void Configure(QPDFWriter& W, bool WithEncryption)
    {
        W.setCompressStreams(true);
        // Object streams came with PDF 1.5, so an older version asked for turns them off: "1.4"
        // gives 4, which is below 5.
        bool Low = false;
        if (!Version.isEmpty()) Low = Version.mid(2).toInt() < 5;
        W.setObjectStreamMode(Low ? qpdf_o_disable : qpdf_o_generate);
        // The lowest minor version that the chosen encryption works with; it stays 0 where there
        // is no such demand.
        int NeedMinor = 0;
        // When encryption is wanted but none was set, neither branch runs, and qpdf keeps the
        // encryption a loaded file came with.
        if (WithEncryption && Encryption) {
            const TEncryption& E = *Encryption;
            const int P = E.Permissions;
            // Without an owner password the user's opens the file with every right.
            const QString OwnerText = E.Owner.isEmpty() ? E.User : E.Owner;
            const std::string User = PdfPasswordBytes(E.User, E.Strength), Owner = PdfPasswordBytes(OwnerText, E.Strength);
            // Two bits make three levels: 4 alone gives low resolution, 4 + 2048 full resolution,
            // and 2048 without 4 no printing.
            const qpdf_r3_print_e Print = !(P & pbPrint) ? qpdf_r3p_none : (P & pbHighResPrint) ? qpdf_r3p_full : qpdf_r3p_low;
            switch (E.Strength) {
            case 0:
                // Strength 0 is revision 2 with 40-bit keys. It knows these four rights, so the
                // bits for filling, accessibility, assembling and high resolution have no effect
                // here.
                W.setR2EncryptionParametersInsecure(User.c_str(), Owner.c_str(), P & pbPrint, P & pbModify, P & pbCopy,
                                                    P & pbNotes);
                break;
            case 2:
                // Strength 2 is revision 4. The last two flags encrypt the metadata as well and
                // choose AES.
                W.setR4EncryptionParametersInsecure(User.c_str(), Owner.c_str(), P & pbAccessibility, P & pbCopy,
                                                    P & pbAssemble, P & pbNotes, P & pbFill, P & pbModify, Print, true, true);
                NeedMinor = 6;
                break;
            case 3:
                // Strength 3 is revision 6, with 256-bit AES; passwords reach it as UTF-8 from
                // PdfPasswordBytes.
                W.setR6EncryptionParameters(User.c_str(), Owner.c_str(), P & pbAccessibility, P & pbCopy, P & pbAssemble,
                                            P & pbNotes, P & pbFill, P & pbModify, Print, true);
                NeedMinor = 7;
                break;
            default:
                // Strength 1, the default, is the one that lands here: revision 3 with 128-bit
                // keys. Encrypt lets no numbers outside 0 to 3 through.
                W.setR3EncryptionParametersInsecure(User.c_str(), Owner.c_str(), P & pbAccessibility, P & pbCopy,
                                                    P & pbAssemble, P & pbNotes, P & pbFill, P & pbModify, Print);
                break;
            }
        } else if (!WithEncryption) {
            // Otherwise qpdf would carry over the encryption of a loaded file, and the step that
            // reads this copy would need its password.
            W.setPreserveEncryption(false);
        }
        // An older version is kept unless the encryption needs a newer one.
        if (!Version.isEmpty() && Version.mid(2).toInt() >= NeedMinor) W.forcePDFVersion(Utf8(Version));
    }

    // The whole document as a file in memory. Pdf must be set, and errors come out as exceptions,
    // not as a code. Pending drawing becomes part of the document on the way.
    QByteArray WriteBytes(bool WithEncryption)
    {
        ApplyOverlays();
        QPDFWriter W(*Pdf);
        W.setOutputMemory();
        Configure(W, WithEncryption);
        W.write();
        const std::shared_ptr<Buffer> B = W.getBufferSharedPointer();
        // The array takes a copy, so the result does not depend on the writer's buffer, which goes
        // with this call.
        return QByteArray(reinterpret_cast<const char*>(B->getBuffer()), qsizetype(B->getSize()));
    }

    // The document made anew from pictures of its pages at Dpi.
    void Rasterize(int Dpi)
    {
        // Written without encryption, so the renderer can open it with no password. Declared
        // before the renderer, so the file is removed only after the renderer is gone.
        const TTempPdf Temp(WriteBytes(false));
        TPdfRenderer Renderer(Temp.FileName);
        // Checked before the document is replaced below, so after this exception the pages are
        // still the old ones.
        if (!Temp.Written || !Renderer.IsOpen()) throw EPdfError(QStringLiteral("The pages could not be drawn"));
        TImagePdfWriter Writer;
        for (int i = 0; i < Renderer.PageCount(); ++i) Writer.AddPage(Renderer.Render(i, Dpi), Renderer.PageSize(i));
        const QByteArray Pictures = Writer.Finish();
        // The old document goes before Memory is overwritten, as it may have been read from those
        // very bytes. Its sources and layers have no further use then.
        Pdf.reset();
        Sources.clear();
        LayerData.clear();
        // Identifiers of embedded files pointed into the old document and end with it.
        Files.clear();
        Memory = Pictures;
        auto Q = std::make_shared<QPDF>();
        Q->setSuppressWarnings(true);
        Q->processMemoryFile("pictures", Memory.constData(), size_t(Memory.size()));
        Pdf = Q;
        Page = 1;
    }

    // Looks up a handle for the DA methods. An unknown one sets the error code and gives null, so
    // they can simply return. The pointer holds until the file is closed.
    TDirect* DirectFile(int Handle)
    {
        auto It = Direct.find(Handle);
        if (It == Direct.end()) {
            Error = errHandle;
            return nullptr;
        }
        return &It->second;
    }
};

TPdfDocument::TPdfDocument() : d(std::make_unique<Impl>()) {}

// Defined here because destroying Impl needs its full definition, which the header does not have.
TPdfDocument::~TPdfDocument() = default;

// The object stays the owner. The pointer ends when another document is loaded or the pages are
// turned into pictures, and queued drawing is not in the document yet.
QPDF* TPdfDocument::Document() const
{
    return d->Pdf.get();
}

int TPdfDocument::LastErrorCode() const
{
    return d->Error;
}

QString TPdfDocument::LastErrorStr() const
{
    // The stored text names the file and the system's reason, which says more than the fixed text
    // of the code.
    if (d->Error == errOpenOutput && !d->WriteError.isEmpty()) return d->WriteError;
    return PdfErrorText(d->Error);
}

int TPdfDocument::LoadFromFile(const QString& FileName)
{
    return LoadFromFileEx(FileName, QString());
}

int TPdfDocument::LoadFromFileEx(const QString& FileName, const QString& Password)
{
    // The old document goes first, so after a failed load there is no document rather than the
    // former one.
    d->Reset();
    if (!QFileInfo(FileName).isFile()) {
        d->Error = errNotFound;
        return 0;
    }
    try {
        auto Q = std::make_shared<QPDF>();
        Q->setSuppressWarnings(true);
        // Null stands for no password. The temporary bytes of name and password live until the
        // call returns.
        Q->processFile(Native(FileName).constData(), Password.isEmpty() ? nullptr : Utf8(Password).c_str());
        // Reads the page tree now, so that a broken one makes the load fail here rather than some
        // later call.
        Q->getAllPages();
        // Set only once reading has succeeded, so a non-null Pdf means a document whose pages
        // could be listed.
        d->Pdf = Q;
        d->Page = 1;
        d->Error = 0;
        return 1;
    } catch (const std::exception& E) {
        d->Error = ErrorCodeOf(E);
        return 0;
    }
}

int TPdfDocument::LoadFromBytes(const QByteArray& Bytes)
{
    d->Reset();
    try {
        // Stored before reading starts, because qpdf works on these bytes in place for as long as
        // the document is open.
        d->Memory = Bytes;
        auto Q = std::make_shared<QPDF>();
        Q->setSuppressWarnings(true);
        Q->processMemoryFile("document", d->Memory.constData(), size_t(d->Memory.size()));
        Q->getAllPages();
        d->Pdf = Q;
        d->Page = 1;
        return 1;
    } catch (const std::exception& E) {
        d->Error = ErrorCodeOf(E);
        d->Memory.clear();
        return 0;
    }
}

int TPdfDocument::SaveToFile(const QString& FileName)
{
    d->WriteError.clear();
    if (!d->Pdf) {
        d->Error = errOpenOutput;
        return 0;
    }
    try {
        // Inside the try, so a drawing that cannot be rendered is reported as a failed save like
        // an error of the file.
        d->ApplyOverlays();
        WriteQpdfFile(*d->Pdf, FileName, [this](QPDFWriter& W) { d->Configure(W, true); });
        return 1;
    } catch (const std::exception& E) {
        d->Error = errOpenOutput;
        // What went wrong, with the system's reason, rather than the code's text.
        d->WriteError = QString::fromUtf8(E.what());
        return 0;
    }
}

// Gives an empty array without a document. Errors while writing reach the caller as exceptions,
// unlike with SaveToFile.
QByteArray TPdfDocument::SaveToBytes()
{
    if (!d->Pdf) return QByteArray();
    return d->WriteBytes(true);
}

// ---- Information, pages, version ------------------------------------------

int TPdfDocument::SetInformation(int Key, const QString& Text)
{
    if (!d->Pdf) return 0;
    // The version is not an entry of the information dictionary, so it is handled before the range
    // check.
    if (Key == 0) {
        SetVersion(Text);
        return 1;
    }
    if (Key < 1 || Key > 6) {
        d->Error = errInfoKey;
        return 0;
    }
    QPDFObjectHandle Info = d->InfoDict(*d->Pdf);
    // Empty text takes the entry out instead of storing an empty string; GetInformation gives
    // empty text for a missing entry.
    if (Text.isEmpty()) Info.removeKey(InfoKeys[Key]);
    else Info.replaceKey(InfoKeys[Key], QPDFObjectHandle::newUnicodeString(Utf8(Text)));
    return 1;
}

QString TPdfDocument::GetInformation(int Key)
{
    if (!d->Pdf) return QString();
    // A version set but not yet written comes before that of the file, so the getter shows what
    // the next save aims for.
    if (Key == 0) return d->Version.isEmpty() ? FromUtf8(d->Pdf->getPDFVersion()) : d->Version;
    if (Key < 1 || Key > 6) return QString();
    QPDFObjectHandle Info = d->Pdf->getTrailer().getKey("/Info");
    QPDFObjectHandle V = Info.isDictionary() ? Info.getKey(InfoKeys[Key]) : QPDFObjectHandle::newNull();
    return V.isString() ? FromUtf8(V.getUTF8Value()) : QString();
}

int TPdfDocument::PageCount()
{
    return d->Pdf ? int(d->Pages().size()) : 0;
}

int TPdfDocument::SelectPage(int Page)
{
    // A number that does not fit leaves the former page selected.
    if (!d->Pdf || Page < 1 || Page > PageCount()) return 0;
    d->Page = Page;
    return 1;
}

int TPdfDocument::InsertPages(int Position, int Count)
{
    if (!d->Pdf || Count < 1) return 0;
    // Taken once, before pages are added: each new page goes before the page that was at Position
    // at the start, so they keep their order. With Position 2 and Count 2, the old page 2 becomes
    // page 4.
    const auto Pages = d->Pages();
    TPageGeometry First;
    // New pages take the shown size of the first page, not its box: a first page of 612 by 792
    // turned by 90 gives upright pages of 792 by 612. In a document without pages they are A4.
    if (!Pages.empty()) First = TPageGeometry(Pages.front());
    else First.Width = 595, First.Height = 842;
    QPDFPageDocumentHelper Helper(*d->Pdf);
    for (int i = 0; i < Count; ++i) {
        QPDFObjectHandle Page = QPDFObjectHandle::newDictionary();
        Page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        Page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, First.Width, First.Height)));
        Page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        Page.replaceKey("/Contents", QPDFObjectHandle::newStream(d->Pdf.get(), ""));
        QPDFPageObjectHelper New(d->Pdf->makeIndirectObject(Page));
        // A position below 1 or past the last page adds the pages at the end.
        if (Position >= 1 && size_t(Position) <= Pages.size()) Helper.addPageAt(New, true, Pages[size_t(Position - 1)]);
        else Helper.addPage(New, false);
    }
    // The selected number is not moved along, so after an insertion before it, it names a
    // different page.
    return Count;
}

void TPdfDocument::SetVersion(const QString& Value)
{
    const qsizetype Dot = Value.indexOf(QLatin1Char('.'));
    bool Ok = false;
    // Takes the part after the first dot, or the whole text when there is none: "1.7" and "7" both
    // give 7.
    const int Minor = (Dot < 0 ? Value : Value.mid(Dot + 1)).trimmed().toInt(&Ok);
    // Text without a usable number, a missing document or the version already in force changes
    // nothing.
    if (!Ok || Minor <= 0 || !d->Pdf || Value == GetVersion()) return;
    d->Version = QStringLiteral("1.") + QString::number(Minor);
}

void TPdfDocument::MakeNonSearchable()
{
    if (!d->Pdf) return;
    // Password and version are settings for saving, not part of the pages, so they are carried
    // over to the document made of pictures.
    auto Encryption = d->Encryption;
    const QString Version = d->Version;
    d->Rasterize(300);
    d->Encryption = Encryption;
    d->Version = Version;
}

bool TPdfDocument::SaveToXPS(const QString& XPSFileName, const std::function<void()>& WhileWaiting)
{
    d->Error = 0;
    d->WriteError.clear();
    if (!d->Pdf) return false;
    QByteArray Bytes;
    try {
        // Without encryption, so that the converter can read the bytes without a password.
        Bytes = d->WriteBytes(false);
    } catch (const std::exception&) {
        return false;
    }
    QString Error;
    // Remarks of the converter gather in Warnings even on success; the caller fetches them with
    // TakeWarnings.
    if (WriteXpsFromPdf(Bytes, XPSFileName, d->Warnings, QString(), WhileWaiting, &Error)) return true;
    // A package that could not be written says why, as a failed save does.
    if (!Error.isEmpty()) {
        d->Error = errOpenOutput;
        d->WriteError = QStringLiteral("Cannot write file \"%1\". %2").arg(XPSFileName, Error);
    }
    return false;
}

bool TPdfDocument::SaveToEPS(const QString& EPSFileName)
{
    if (!d->Pdf) return false;
    // The EPS writer takes a file name, so the document goes through a temporary file that
    // disappears on return.
    const TTempPdf Temp(d->WriteBytes(false));
    // Stands as the reason when the temporary file could not be written and the EPS writer is
    // therefore not called.
    QString Error = QStringLiteral("The document could not be written");
    if (Temp.Written && WriteEpsFromPdf(Temp.FileName, EPSFileName, PageCount(), Error)) return true;
    d->Error = errOpenOutput;
    d->Warnings << Error;
    return false;
}

QStringList TPdfDocument::TakeWarnings()
{
    // Hands the list over and leaves an empty one, so a warning is reported once.
    return std::exchange(d->Warnings, {});
}

void TPdfDocument::ExtractFilePagesEx2(const QString& SourceFile, const QString& Password, const QString& ExtractPages,
                                       const QString& DestFile)
{
    // Works from the source file alone; a loaded document plays no part and is not changed.
    TPdfRenderer Renderer(SourceFile, Password);
    if (!Renderer.IsOpen()) {
        d->Error = errOpenInput;
        throw EPdfError(QStringLiteral("Cannot open file \"%1\".").arg(SourceFile));
    }
    const int Count = Renderer.PageCount();
    TRangeSplit Range(Count);
    Range.Analize(ExtractPages);
    TImagePdfWriter Writer;
    // Page ranges count from 1, the renderer from 0, hence P - 1. The pages come out as pictures
    // at 150 dpi, so their text can no longer be searched.
    for (int P = 1; P <= Count; ++P)
        if (Range.IsMarked(P)) Writer.AddPage(Renderer.Render(P - 1, 150), Renderer.PageSize(P - 1));
    const QByteArray Bytes = Writer.Finish();
    // No bytes are taken to mean that the ranges marked no page.
    if (Bytes.isEmpty()) {
        d->Error = errRange;
        throw EPdfError(PdfErrorText(errRange));
    }
    TOutputFile Out(DestFile);
    // The order matters: the file is committed only when it was opened and all bytes were written,
    // and the first step to fail ends the chain.
    if (!Out.Open() || Out.write(Bytes) != Bytes.size() || !Out.Commit()) {
        d->Error = errOpenOutput;
        throw EPdfError(QStringLiteral("Cannot write file \"%1\". %2").arg(DestFile, Out.errorString()));
    }
}

int TPdfDocument::MergeFileList(const QStringList& Files, QStringList& Results)
{
    // Gets one line for each file, in the order of Files, while the return value counts the files
    // joined.
    Results.clear();
    if (!d->Pdf) {
        // With no document loaded, an empty one is started; the reset clears drawing and settings
        // left from before.
        d->Reset();
        d->Pdf = std::make_shared<QPDF>();
        d->Pdf->emptyPDF();
    }
    QPDFPageDocumentHelper Out(*d->Pdf);
    int Joined = 0;
    for (const QString& File : Files) {
        // The page count before this file, so that pages of a file that fails halfway can be taken
        // out again.
        const size_t Before = Out.getAllPages().size();
        try {
            // Thrown as a system error so that a missing file goes through the same handler as
            // other failures and ends as "File not found".
            if (!QFileInfo(File).isFile()) throw QPDFExc(qpdf_e_system, Utf8(File), "", 0, "not found");
            auto Src = std::make_shared<QPDF>();
            Src->setSuppressWarnings(true);
            // Closed between reads: a long list must not hold a file handle per document.
            auto Input = std::make_shared<ClosedFileInputSource>(Native(File).constData());
            // Kept open while its pages are copied, which would otherwise open and close the file
            // for many single reads.
            Input->stayOpen(true);
            Src->processInputSource(Input);
            // Size, resources and turn may sit higher up in the page tree. They are written into
            // the pages themselves, because a page is copied without its parents.
            Src->pushInheritedAttributesToPage();
            // Has to come before the pages are copied, while the names can still be looked up.
            ResolveNamedLinks(*Src);
            for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(*Src).getAllPages()) Out.addPage(Page, false);
            Input->stayOpen(false);
            // The copied pages read their streams from the source when the result is written, so
            // it has to stay alive.
            d->Sources.push_back(Src);
            Results << QStringLiteral("Merged successfully");
            ++Joined;
        } catch (const std::exception& E) {
            // Works on a list of its own, so removing pages does not shift the indexes: with 10
            // pages before and 3 added, entries 10 to 12 go.
            const auto Pages = Out.getAllPages();
            for (size_t i = Before; i < Pages.size(); ++i) Out.removePage(Pages[i]);
            // For an input file, a password error means that it is encrypted, and a system error
            // that it could not be found or read.
            const int Code = ErrorCodeOf(E) == errPassword ? errEncryptedInput : ErrorCodeOf(E) == errOpenInput ? errNotFound : errDamaged;
            d->Error = Code;
            Results << PdfErrorText(Code);
        }
    }
    d->Page = PageCount() > 0 ? 1 : 0;
    return Joined;
}

int TPdfDocument::EncryptFile(const QString& InputFile, const QString& OutputFile, const QString& OwnerPassword,
                              const QString& UserPassword, int Strength, int Permissions)
{
    // A separate document does the work, so the one loaded here stays as it is; just the error
    // code is handed back.
    TPdfDocument Doc;
    if (!Doc.LoadFromFile(InputFile)) {
        d->Error = Doc.LastErrorCode();
        return 0;
    }
    Doc.Encrypt(OwnerPassword, UserPassword, Strength, Permissions);
    if (!Doc.SaveToFile(OutputFile)) {
        d->Error = Doc.LastErrorCode();
        return 0;
    }
    return 1;
}

// ---- Direct access ------------------------------------------------------------

int TPdfDocument::DAOpenFile(const QString& FileName)
{
    // Opening by handle leaves the loaded document and its selected page alone.
    if (!QFileInfo(FileName).isFile()) {
        d->Error = errNotFound;
        return 0;
    }
    try {
        auto Q = std::make_shared<QPDF>();
        Q->setSuppressWarnings(true);
        Q->processFile(Native(FileName).constData());
        // Taken after the file was read, so a failed attempt uses up no number.
        const int H = d->NextHandle++;
        d->Direct[H] = Impl::TDirect{Q, FileName};
        return H;
    } catch (const std::exception& E) {
        d->Error = ErrorCodeOf(E);
        return 0;
    }
}

int TPdfDocument::DASetInformation(int Handle, const QString& Name, const QString& Text)
{
    Impl::TDirect* F = d->DirectFile(Handle);
    if (!F) return 0;
    QPDFObjectHandle Info = d->InfoDict(*F->Pdf);
    // The name comes without its slash. Unlike SetInformation, this is not limited to the six keys
    // of the table.
    const std::string Key = "/" + Utf8(Name);
    if (Text.isEmpty()) Info.removeKey(Key);
    else Info.replaceKey(Key, QPDFObjectHandle::newUnicodeString(Utf8(Text)));
    // Changes stay in memory until DACloseFile appends them or DASaveAsFile writes the whole
    // document.
    F->InfoChanged = true;
    return 1;
}

void TPdfDocument::DASetPageMode(int Handle, int Mode)
{
    Impl::TDirect* F = d->DirectFile(Handle);
    // The range is checked before the table is used. An unknown handle sets the error code, a mode
    // out of range is passed over silently.
    if (!F || Mode < 0 || Mode > 5) return;
    F->Pdf->getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName(PageModes[Mode]));
    F->RootChanged = true;
}

void TPdfDocument::DASetPageLayout(int Handle, int Layout)
{
    Impl::TDirect* F = d->DirectFile(Handle);
    if (!F || Layout < 0 || Layout > 6) return;
    QPDFObjectHandle Root = F->Pdf->getRoot();
    // Layout 6 means no preference: without the entry the viewer decides.
    if (Layout == 6) Root.removeKey("/PageLayout");
    else Root.replaceKey("/PageLayout", QPDFObjectHandle::newName(PageLayouts[Layout]));
    F->RootChanged = true;
}

int TPdfDocument::DAGetPageCount(int Handle)
{
    Impl::TDirect* F = d->DirectFile(Handle);
    return F ? int(F->Pdf->getAllPages().size()) : 0;
}

QString TPdfDocument::DAGetInformation(int Handle, const QString& Name)
{
    Impl::TDirect* F = d->DirectFile(Handle);
    if (!F) return QString();
    // Read from the trailer directly, because InfoDict would create a missing dictionary.
    QPDFObjectHandle Info = F->Pdf->getTrailer().getKey("/Info");
    QPDFObjectHandle V = Info.isDictionary() ? Info.getKey("/" + Utf8(Name)) : QPDFObjectHandle::newNull();
    return V.isString() ? FromUtf8(V.getUTF8Value()) : QString();
}

int TPdfDocument::DASaveAsFile(int Handle, const QString& FileName)
{
    Impl::TDirect* F = d->DirectFile(Handle);
    if (!F) return 0;
    try {
        WriteQpdfFile(*F->Pdf, FileName, [](QPDFWriter& W) { W.setObjectStreamMode(qpdf_o_preserve); });
        // The changes are now in the new file. Clearing the flags keeps DACloseFile from appending
        // them to the file that was opened.
        F->RootChanged = F->InfoChanged = false;
        return 1;
    } catch (const std::exception&) {
        d->Error = errOpenOutput;
        return 0;
    }
}

void TPdfDocument::DACloseFile(int Handle)
{
    Impl::TDirect* F = d->DirectFile(Handle);
    if (!F) return;
    try {
        // Appends the changed objects to the file instead of writing it anew, and leaves a file
        // without changes untouched.
        if (F->RootChanged || F->InfoChanged) {
            TPdfUpdate U(*F->Pdf, F->FileName);
            if (F->RootChanged) U.Update(F->Pdf->getRoot());
            if (F->InfoChanged) U.Update(F->Pdf->getTrailer().getKey("/Info"));
            U.Append();
        }
    } catch (const std::exception&) {
        d->Error = errOpenOutput;
    }
    // The handle ends also when the update failed, so the caller has nothing to close twice. F is
    // invalid from here on.
    d->Direct.erase(Handle);
}

// ---- Viewer settings and encryption ----------------------------------------------

void TPdfDocument::SetPageMode(int Mode)
{
    // The table has no place for other numbers, so the check has to come first; such modes are
    // ignored.
    if (!d->Pdf || Mode < 0 || Mode > 5) return;
    d->Pdf->getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName(PageModes[Mode]));
}

void TPdfDocument::SetPageLayout(int Layout)
{
    if (!d->Pdf || Layout < 0 || Layout > 6) return;
    if (Layout == 6) d->Pdf->getRoot().removeKey("/PageLayout");
    else d->Pdf->getRoot().replaceKey("/PageLayout", QPDFObjectHandle::newName(PageLayouts[Layout]));
}

void TPdfDocument::SetOpenActionDestination(int Page, int Zoom)
{
    if (!d->Pdf) return;
    QPDFObjectHandle P = d->PageObject(Page);
    if (P.isNull()) return;
    const TPageGeometry G{QPDFPageObjectHelper(P)};
    QPDFObjectHandle D = QPDFObjectHandle::newArray();
    D.appendItem(P);
    // Zoom -1 fits the whole page and -2 its width, other values are percent: 150 is written as
    // 1.50. A zoom of 0 tells the viewer to keep its present one.
    if (Zoom == -1) {
        D.appendItem(QPDFObjectHandle::newName("/Fit"));
    } else if (Zoom == -2) {
        D.appendItem(QPDFObjectHandle::newName("/FitH"));
        // The upper edge of the visible box in page space, so that the view starts at the top of
        // the page.
        D.appendItem(QPDFObjectHandle::newReal(G.Box.ury, 2));
    } else {
        D.appendItem(QPDFObjectHandle::newName("/XYZ"));
        D.appendItem(QPDFObjectHandle::newNull());
        D.appendItem(QPDFObjectHandle::newReal(G.Box.ury, 2));
        D.appendItem(QPDFObjectHandle::newReal(Zoom / 100.0, 2));
    }
    d->Pdf->getRoot().replaceKey("/OpenAction", D);
}

void TPdfDocument::RemoveOpenAction()
{
    if (d->Pdf) d->Pdf->getRoot().removeKey("/OpenAction");
}

int TPdfDocument::EncodePermissions(bool Print, bool Copy, bool Change, bool Notes, bool FillFields, bool Accessibility,
                                    bool Assemble, bool HighResPrint)
{
    // The result is what Encrypt takes as Permissions: print, copy and high resolution give 4 + 16
    // + 2048 = 2068.
    return (Print ? pbPrint : 0) | (Copy ? pbCopy : 0) | (Change ? pbModify : 0) | (Notes ? pbNotes : 0)
           | (FillFields ? pbFill : 0) | (Accessibility ? pbAccessibility : 0) | (Assemble ? pbAssemble : 0)
           | (HighResPrint ? pbHighResPrint : 0);
}

void TPdfDocument::Encrypt(const QString& OwnerPassword, const QString& UserPassword, int Strength, int Permissions)
{
    // A wrong strength leaves encryption settings made earlier in force.
    if (Strength < 0 || Strength > 3) {
        d->Error = errStrength;
        return;
    }
    // Stores the request only; Configure applies it when the document is saved, so it can still be
    // replaced before that.
    d->Encryption = TEncryption{OwnerPassword, UserPassword, Strength, Permissions};
}

// ---- Outlines -----------------------------------------------------------------------

std::vector<TPdfOutline> TPdfDocument::GetOutlines()
{
    std::vector<TPdfOutline> Result;
    if (!d->Pdf) return Result;
    const std::map<QPDFObjGen, int> Numbers = PageNumbers(*d->Pdf);
    QPDFOutlineDocumentHelper Helper(*d->Pdf);
    // A std::function, so that the lambda can call itself for the entries below. It refers to
    // locals of this method and is not kept beyond it.
    std::function<TPdfOutline(QPDFOutlineObjectHelper&)> Read = [&](QPDFOutlineObjectHelper& O) {
        TPdfOutline R;
        R.Title = FromUtf8(O.getTitle());
        QPDFObjectHandle Page = O.getDestPage();
        // Entries that lead to no page of this document, such as web links, keep the page number
        // that TPdfOutline starts with.
        if (Page.isIndirect()) {
            auto It = Numbers.find(Page.getObjGen());
            if (It != Numbers.end()) R.Page = It->second;
        }
        // The exact position is not read: an entry leads to the top of its page. With the origin
        // at the bottom that is the page height, which Destination turns back into 0 from the top.
        if (R.Page > 0 && d->Origin == 0) R.Top = TPageGeometry(QPDFPageObjectHelper(Page)).Height;
        for (QPDFOutlineObjectHelper& K : O.getKids()) R.Kids.push_back(Read(K));
        return R;
    };
    for (QPDFOutlineObjectHelper& O : Helper.getTopLevelOutlines()) Result.push_back(Read(O));
    return Result;
}

void TPdfDocument::SetOutlines(const std::vector<TPdfOutline>& Outlines)
{
    if (!d->Pdf) return;
    QPDFObjectHandle Root = d->Pdf->getRoot();
    // An empty list removes the whole outline rather than leaving one without entries.
    if (Outlines.empty()) {
        Root.removeKey("/Outlines");
        return;
    }
    // Every entry is shown open; the count is that of all entries below.
    std::function<int(const std::vector<TPdfOutline>&, QPDFObjectHandle)> Build =
        [&](const std::vector<TPdfOutline>& List, QPDFObjectHandle Parent) {
            // Counts this level and the ones below it. With two entries, the first with three
            // kids, the first gets /Count 3 and the method returns (1 + 3) + (1 + 0) = 5.
            int Total = 0;
            // Stays uninitialized until the first entry is done, which is how the loop tells that
            // entry from the later ones.
            QPDFObjectHandle Prev;
            for (const TPdfOutline& O : List) {
                // An indirect object, because entries refer to each other in circles through
                // /Parent, /Prev and /Next, which objects nested in each other could not do.
                QPDFObjectHandle Item = d->Pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
                Item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(Utf8(O.Title)));
                Item.replaceKey("/Parent", Parent);
                if (O.Page > 0) {
                    QPDFObjectHandle Dest = d->Destination(O.Page, O.Top);
                    // An entry whose page does not exist keeps its title and its place, without a
                    // destination.
                    if (!Dest.isNull()) Item.replaceKey("/Dest", Dest);
                }
                if (Prev.isInitialized()) {
                    // Neighbours are linked both ways; the first entry has no /Prev, and the
                    // parent's /First points to it.
                    Item.replaceKey("/Prev", Prev);
                    Prev.replaceKey("/Next", Item);
                } else {
                    Parent.replaceKey("/First", Item);
                }
                // Set again for each entry, so the last one remains.
                Parent.replaceKey("/Last", Item);
                const int Below = Build(O.Kids, Item);
                if (Below > 0) Item.replaceKey("/Count", QPDFObjectHandle::newInteger(Below));
                Total += 1 + Below;
                Prev = Item;
            }
            return Total;
        };
    QPDFObjectHandle Top = d->Pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    Top.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    Top.replaceKey("/Count", QPDFObjectHandle::newInteger(Build(Outlines, Top)));
    // Put in place after the tree is finished, replacing the former outline as a whole.
    Root.replaceKey("/Outlines", Top);
}

void TPdfDocument::InsertOutline(int Index, const TPdfOutline& Outline)
{
    // Reads the outline and builds it anew, so existing entries return with what GetOutlines reads
    // of them: title, page and kids.
    std::vector<TPdfOutline> All = GetOutlines();
    // A negative index inserts at the front, one past the end appends: with 4 entries, 9 becomes
    // 4. The index counts top-level entries.
    const size_t At = Index < 0 ? 0 : qMin(size_t(Index), All.size());
    All.insert(All.begin() + qsizetype(At), Outline);
    SetOutlines(All);
}

// ---- Annotations ----------------------------------------------------------------

int TPdfDocument::AnnotationCount()
{
    QPDFObjectHandle A = d->Annotations(false);
    return A.isArray() ? A.getArrayNItems() : 0;
}

QString TPdfDocument::GetAnnotActionURL(int Index)
{
    QPDFObjectHandle A = d->Annotations(false);
    // Annotations count from 0, unlike pages, fonts and pictures.
    if (!A.isArray() || Index < 0 || Index >= A.getArrayNItems()) return QString();
    QPDFObjectHandle Annot = A.getArrayItem(Index);
    QPDFObjectHandle Action = Annot.isDictionary() ? Annot.getKey("/A") : QPDFObjectHandle::newNull();
    // Links to places within the document, or with other actions, give empty text.
    if (!Action.isDictionary() || !Action.getKey("/S").isNameAndEquals("/URI")) return QString();
    QPDFObjectHandle Uri = Action.getKey("/URI");
    return Uri.isString() ? FromUtf8(Uri.getStringValue()) : QString();
}

TPdfRect TPdfDocument::GetAnnotRect(int Index)
{
    QPDFObjectHandle A = d->Annotations(false);
    auto P = d->Selected();
    if (!P || !A.isArray() || Index < 0 || Index >= A.getArrayNItems()) return {};
    QPDFObjectHandle R = A.getArrayItem(Index).getKey("/Rect");
    if (!R.isRectangle()) return {};
    const TPageGeometry G(*P);
    const QRectF S = G.ShownRect(R.getArrayAsRectangle());
    // Top is the upper edge in the current origin. On an upright page 792 high, /Rect 10 700 110
    // 720 is shown 72 from the top, so the bottom origin gives 792 - 72 = 720.
    return {S.left(), d->Origin == 1 ? S.top() : G.Height - S.top(), S.width(), S.height()};
}

void TPdfDocument::DeleteAnnotation(int Index)
{
    QPDFObjectHandle A = d->Annotations(false);
    // Later annotations move down by one index, so several are best deleted from the last to the
    // first.
    if (A.isArray() && Index >= 0 && Index < A.getArrayNItems()) A.eraseItem(Index);
}

namespace {

// The way back from GetAnnotRect: with the origin at the bottom, Top 720 on a page 792 high
// becomes 72 from the top. Height runs downwards from Top in both origins.
QRectF ShownRect(const TPdfRect& R, const TPageGeometry& G, int Origin)
{
    return QRectF(R.Left, Origin == 1 ? R.Top : G.Height - R.Top, R.Width, R.Height);
}

} // namespace

int TPdfDocument::AddLinkToPage(const TPdfRect& Rect, int Page, double Position)
{
    auto P = d->Selected();
    if (!P) return 0;
    // Made before anything is added, so a target page that does not exist leaves the selected page
    // unchanged.
    QPDFObjectHandle Dest = d->Destination(Page, Position);
    if (Dest.isNull()) return 0;
    const TPageGeometry G(*P);
    QPDFObjectHandle Border = QPDFObjectHandle::newArray();
    // Three zeros, the last of them the line width, so that no frame is drawn around the link.
    for (int i = 0; i < 3; ++i) Border.appendItem(QPDFObjectHandle::newInteger(0));
    QPDFObjectHandle Annot = QPDFObjectHandle::newDictionary();
    Annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    Annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    Annot.replaceKey("/Rect", QPDFObjectHandle::newArray(G.UserRect(ShownRect(Rect, G, d->Origin))));
    Annot.replaceKey("/Border", Border);
    Annot.replaceKey("/Dest", Dest);
    // Creates the page's annotation list if needed. Rect was given in shown coordinates and has
    // been turned into page space above.
    d->Annotations(true).appendItem(d->Pdf->makeIndirectObject(Annot));
    return 1;
}

int TPdfDocument::AddLinkToEmbeddedFile(const TPdfRect& Rect, int EmbeddedFileID, const QString& Title,
                                        const QString& Contents, int IconType, int Transparency)
{
    auto P = d->Selected();
    // Takes the identifier that AddEmbeddedFile returned, counted from 1.
    if (!P || EmbeddedFileID < 1 || size_t(EmbeddedFileID) > d->Files.size()) return 0;
    static const char* const Icons[] = {"/PushPin", "/Paperclip", "/Graph", "/Tag"};
    const TPageGeometry G(*P);
    const QPDFObjectHandle::Rectangle R = G.UserRect(ShownRect(Rect, G, d->Origin));
    // An empty appearance: the note lies unseen over the text that names the file.
    QPDFObjectHandle Look = QPDFObjectHandle::newStream(d->Pdf.get(), "");
    Look.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    Look.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // As large as the annotation, starting at zero, so the empty form fits its rectangle without
    // scaling.
    Look.getDict().replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, R.urx - R.llx, R.ury - R.lly)));
    QPDFObjectHandle AP = QPDFObjectHandle::newDictionary();
    AP.replaceKey("/N", Look);
    QPDFObjectHandle Annot = QPDFObjectHandle::newDictionary();
    Annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    Annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/FileAttachment"));
    Annot.replaceKey("/Rect", QPDFObjectHandle::newArray(R));
    // Refers to the same object as the attachment list does, so the file's data is stored once
    // however often it is linked.
    Annot.replaceKey("/FS", d->Files[size_t(EmbeddedFileID - 1)]);
    Annot.replaceKey("/T", QPDFObjectHandle::newUnicodeString(Utf8(Title)));
    Annot.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(Utf8(Contents)));
    // Numbers outside the four icons go to the nearest one: 7 gives "/Tag".
    Annot.replaceKey("/Name", QPDFObjectHandle::newName(Icons[qBound(0, IconType, 3)]));
    // Turns a transparency in percent into the opacity that PDF expects: 30 becomes 0.70.
    Annot.replaceKey("/CA", QPDFObjectHandle::newReal(1.0 - qBound(0, Transparency, 100) / 100.0, 2));
    Annot.replaceKey("/AP", AP);
    d->Annotations(true).appendItem(d->Pdf->makeIndirectObject(Annot));
    return 1;
}

// ---- Attached files -----------------------------------------------------------------

int TPdfDocument::AddEmbeddedFile(const QString& FileName, const QString& MimeType)
{
    if (!d->Pdf) return 0;
    // The file stays open until the document is written, so its data is
    // read then, also when the file was deleted in the meantime.
    auto File = std::make_shared<QFile>(FileName);
    if (!File->open(QIODevice::ReadOnly)) {
        d->Error = errNotFound;
        return 0;
    }
    const qint64 Size = File->size();
    // The callback holds its own share of File, which keeps the file open as long as the stream
    // may ask for its data.
    QPDFEFStreamObjectHelper Stream = QPDFEFStreamObjectHelper::createEFStream(*d->Pdf, [File](Pipeline* P) {
        // The data can be asked for more than once, for example by a second save, so reading
        // starts from the beginning.
        File->seek(0);
        // Pieces of 1 MiB keep a large file from being held in memory as a whole.
        for (QByteArray Chunk = File->read(1 << 20); !Chunk.isEmpty(); Chunk = File->read(1 << 20))
            P->write(reinterpret_cast<const unsigned char*>(Chunk.constData()), size_t(Chunk.size()));
        P->finish();
    });
    if (!MimeType.isEmpty()) Stream.setSubtype(Utf8(MimeType));
    const std::string Now = QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time());
    // Comes before /Params is looked up, since the date is one of the entries of that dictionary.
    Stream.setModDate(Now);
    QPDFObjectHandle Params = Stream.getObjectHandle().getDict().getKey("/Params");
    if (Params.isDictionary()) Params.replaceKey("/Size", QPDFObjectHandle::newInteger(Size));
    QPDFFileSpecObjectHelper Entry =
        QPDFFileSpecObjectHelper::createFileSpec(*d->Pdf, Utf8(ExtractNameEx(FileName)), Stream);
    // An indirect object, so that links and the attachment list can share it. Until one of them
    // refers to it, the file does not show in the document.
    d->Files.push_back(d->Pdf->makeIndirectObject(Entry.getObjectHandle()));
    return int(d->Files.size());
}

int TPdfDocument::AddFileAttachment(const QString& Title, int EmbeddedFileID)
{
    if (!d->Pdf || EmbeddedFileID < 1 || size_t(EmbeddedFileID) > d->Files.size()) return 0;
    QPDFObjectHandle Entry = d->Files[size_t(EmbeddedFileID - 1)];
    // Changes the shared entry, so the description also holds for links to the same file.
    Entry.replaceKey("/Desc", QPDFObjectHandle::newUnicodeString(Utf8(Title)));
    QPDFEmbeddedFileDocumentHelper Attachments(*d->Pdf);
    // Names of the document's attachment list are unique.
    QString Key = Title;
    // Tries the title first and then numbers it: when "Report" is taken, "Report (1)" and then
    // "Report (2)". Without this the call below would replace the attachment of that name.
    for (int n = 1; Attachments.getEmbeddedFile(Utf8(Key)); ++n) Key = Title + QStringLiteral(" (%1)").arg(n);
    Attachments.replaceEmbeddedFile(Utf8(Key), QPDFFileSpecObjectHelper(Entry));
    return 1;
}

int TPdfDocument::EmbedFile(const QString& Title, const QString& FileName, const QString& MimeType)
{
    const int ID = AddEmbeddedFile(FileName, MimeType);
    // The identifier is used up here; a file that could not be opened gives 0, with the error code
    // set by the first step.
    return ID > 0 ? AddFileAttachment(Title, ID) : 0;
}

// ---- Pictures -------------------------------------------------------------------------

int TPdfDocument::AddImageFromFile(const QString& FileName, int Options)
{
    QImage I(FileName);
    // A file that is there but cannot be read as a picture is reported with the same code as a
    // missing one.
    if (I.isNull()) {
        d->Error = errNotFound;
        return 0;
    }
    d->Images.push_back(I);
    // A new picture becomes the selected one, so DrawImage can follow at once.
    d->Image = int(d->Images.size());
    return d->Image;
}

void TPdfDocument::SetOrigin(int Origin)
{
    // Applies to calls made from now on; operations already queued have been converted to
    // distances from the top.
    d->Origin = Origin;
}

void TPdfDocument::SelectImage(int ImageID)
{
    // An unknown number keeps the present picture selected.
    if (ImageID >= 1 && size_t(ImageID) <= d->Images.size()) d->Image = ImageID;
}

double TPdfDocument::ImageWidth()
{
    // In pixels of the picture, not in units of the page; 0 while no picture is selected.
    return d->Image > 0 ? d->Images[size_t(d->Image - 1)].width() : 0;
}

double TPdfDocument::ImageHeight()
{
    return d->Image > 0 ? d->Images[size_t(d->Image - 1)].height() : 0;
}

double TPdfDocument::PageWidth()
{
    auto P = d->Selected();
    // The width as shown, so for a page turned by 90 or 270 it is the height of its box.
    return P ? TPageGeometry(*P).Width : 0;
}

double TPdfDocument::PageHeight()
{
    auto P = d->Selected();
    return P ? TPageGeometry(*P).Height : 0;
}

void TPdfDocument::DrawImage(double Left, double Top, double Width, double Height)
{
    TPageGeometry G;
    TPdfOverlayPage* O = d->Overlay(&G);
    if (!O || d->Image <= 0) return;
    TPdfDrawOp Op;
    Op.Kind = TPdfDrawOp::Image;
    // Top names the upper edge in either origin: 700 from the bottom of a page 792 high is 92 from
    // the top.
    Op.Rect = QRectF(Left, d->FromTop(Top, G), Width, Height);
    // The operation holds the picture itself, so selecting another one later does not change what
    // was drawn.
    Op.Picture = d->Images[size_t(d->Image - 1)];
    O->Ops.push_back(Op);
}

// ---- Text and lines ----------------------------------------------------------------------

int TPdfDocument::AddTrueTypeFont(const QString& Family, bool Bold, bool Italic, bool Embed)
{
    // Qt's PDF writer embeds the glyphs it uses of every font.
    d->Fonts.push_back(TFontFace{Family, Bold, Italic});
    // The new face becomes the current one. Faces are not compared, so adding the same one twice
    // gives two numbers.
    d->Font = int(d->Fonts.size());
    return d->Font;
}

void TPdfDocument::SelectFont(int FontID)
{
    if (FontID >= 1 && size_t(FontID) <= d->Fonts.size()) d->Font = FontID;
}

void TPdfDocument::SetTextSize(double Size)
{
    d->TextSize = Size;
}

void TPdfDocument::SetTextColor(double Red, double Green, double Blue)
{
    // Parts outside 0 to 1 go to the nearest end, so 1.5 counts as 1.
    d->TextColor = QColor::fromRgbF(float(qBound(0.0, Red, 1.0)), float(qBound(0.0, Green, 1.0)), float(qBound(0.0, Blue, 1.0)));
}

void TPdfDocument::SetTextUnderline(bool Underline)
{
    d->Underline = Underline;
}

void TPdfDocument::SetTextAlign(int Align)
{
    d->Align = Align;
}

double TPdfDocument::GetTextWidth(const QString& Text)
{
    // Measured with the font that DrawText would use now, so face, size and underline have to be
    // set first.
    return PdfTextWidth(d->CurrentFont(), Text);
}

double TPdfDocument::GetTextHeight()
{
    return PdfTextHeight(d->CurrentFont());
}

double TPdfDocument::GetTextBound(int Edge)
{
    // Edge 2 asks for the ascent of the current font; other edges give 0.
    return Edge == 2 ? PdfTextAscent(d->CurrentFont()) : 0;
}

void TPdfDocument::DrawText(double X, double Y, const QString& Text)
{
    TPageGeometry G;
    TPdfOverlayPage* O = d->Overlay(&G);
    if (!O || Text.isEmpty()) return;
    TPdfDrawOp Op;
    Op.Font = d->CurrentFont();
    // Moves X to the left end of the text: with a width of 100 and X at 300, centring starts at
    // 250 and right alignment at 200.
    if (d->Align == 1) X -= PdfTextWidth(Op.Font, Text) / 2;
    else if (d->Align == 2) X -= PdfTextWidth(Op.Font, Text);
    Op.P1 = QPointF(X, d->FromTop(Y, G));
    Op.String = Text;
    Op.Color = d->TextColor;
    O->Ops.push_back(Op);
}

int TPdfDocument::GetWrappedTextLineCount(const QString& Text, double Width)
{
    // Breaks the text with the same function and font as DrawWrappedText, so the count fits what
    // is drawn, provided the font and width stay the same.
    return int(PdfWrapText(d->CurrentFont(), Text, Width).size());
}

void TPdfDocument::DrawWrappedText(double X, double Y, double Width, const QString& Text, double LineHeight)
{
    TPageGeometry G;
    TPdfOverlayPage* O = d->Overlay(&G);
    if (!O) return;
    const QFont F = d->CurrentFont();
    // A line height of 0 or less takes that of the font.
    const double Step = LineHeight > 0 ? LineHeight : PdfTextHeight(F);
    // Already counted from the top, so adding Step moves down the page in both origins. With Y 700
    // from the bottom of a page 792 high and a step of 14, the lines lie at 92, 106 and 120.
    double Baseline = d->FromTop(Y, G);
    for (const QString& Line : PdfWrapText(F, Text, Width)) {
        // An empty line needs no operation, but still moves the next one down.
        if (!Line.isEmpty()) {
            TPdfDrawOp Op;
            Op.Font = F;
            Op.P1 = QPointF(X, Baseline);
            Op.String = Line;
            Op.Color = d->TextColor;
            O->Ops.push_back(Op);
        }
        Baseline += Step;
    }
}

void TPdfDocument::SetLineWidth(double Width)
{
    d->LineWidth = Width;
}

void TPdfDocument::SetLineColor(double Red, double Green, double Blue)
{
    d->LineColor = QColor::fromRgbF(float(qBound(0.0, Red, 1.0)), float(qBound(0.0, Green, 1.0)), float(qBound(0.0, Blue, 1.0)));
}

void TPdfDocument::DrawLine(double X1, double Y1, double X2, double Y2)
{
    TPageGeometry G;
    TPdfOverlayPage* O = d->Overlay(&G);
    if (!O) return;
    TPdfDrawOp Op;
    Op.Kind = TPdfDrawOp::Line;
    Op.P1 = QPointF(X1, d->FromTop(Y1, G));
    Op.P2 = QPointF(X2, d->FromTop(Y2, G));
    // Colour and width are copied into the operation, so later settings affect later lines alone.
    Op.Color = d->LineColor;
    Op.Width = d->LineWidth;
    O->Ops.push_back(Op);
}
