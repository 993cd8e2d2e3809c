/*
 * Cuts PDFs into page ranges or into parts under a size limit, and also signs, rasterizes and
 * relabels whole files. Extracting and splitting share one path: the source is opened with qpdf, a
 * range of its pages is copied into a new document, and that document is written to a file or, to
 * learn its size, to memory. Exceptions on that path become a false result, while rasterizing
 * raises EPdfError to its caller. The other operations hand the work to TPdfDocument or SignPdf.
 */
#include "Platform/Pdf/xPDF7.h"

#include "Common/xFileUtil.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfSign.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <set>

namespace {

// A new document of pages First to Last (from 1) of Source, with its
// information; links to pages left out are dropped.
std::unique_ptr<QPDF> PagesOf(QPDF& Source, int First, int Last)
{
    auto Part = std::make_unique<QPDF>();
    Part->emptyPDF();
    QPDFPageDocumentHelper Out(*Part);
    const auto Pages = QPDFPageDocumentHelper(Source).getAllPages();
    // First must be at least 1, as P - 1 indexes the pages; a Last past the end is cut to the last
    // page.
    for (int P = First; P <= Last && size_t(P) <= Pages.size(); ++P) Out.addPage(Pages[size_t(P - 1)], false);
    // Collected in full before any link is checked, so that a link forward to a later page of the
    // part counts as kept.
    std::set<QPDFObjGen> Kept;
    for (QPDFPageObjectHelper& P : Out.getAllPages()) Kept.insert(P.getObjectHandle().getObjGen());
    for (QPDFPageObjectHelper& P : Out.getAllPages()) {
        QPDFObjectHandle Annots = P.getObjectHandle().getKey("/Annots");
        if (!Annots.isArray()) continue;
        // Backwards, so that erasing an entry doesn't shift those still to be visited.
        for (int i = Annots.getArrayNItems() - 1; i >= 0; --i) {
            QPDFObjectHandle A = Annots.getArrayItem(i);
            QPDFObjectHandle Dest = A.isDictionary() ? A.getKey("/Dest") : QPDFObjectHandle::newNull();
            if (!Dest.isArray() && A.isDictionary() && A.getKey("/A").isDictionary()) Dest = A.getKey("/A").getKey("/D");
            // Only a destination array can name its page by reference; web links and named
            // destinations have none and stay.
            if (!Dest.isArray() || Dest.getArrayNItems() == 0) continue;
            QPDFObjectHandle Target = Dest.getArrayItem(0);
            if (Target.isIndirect() && !Kept.count(Target.getObjGen())) Annots.eraseItem(i);
        }
    }
    QPDFObjectHandle Info = Source.getTrailer().getKey("/Info");
    // copyForeignObject takes only indirect objects, so a direct /Info is first made one in
    // Source.
    if (Info.isDictionary()) Part->getTrailer().replaceKey("/Info", Part->copyForeignObject(Info.isIndirect() ? Info : Source.makeIndirectObject(Info)));
    return Part;
}

// Shared by PartSize and WritePart, so that a part is measured with the settings it is written
// with. Parts of an encrypted source stay encrypted in the same way.
void Configure(QPDFWriter& W, QPDF& Source)
{
    W.setObjectStreamMode(qpdf_o_generate);
    if (Source.isEncrypted()) W.copyEncryptionParameters(Source);
}

// Builds and writes the whole part in memory, so each call costs as much as making the part; the
// search in SplitPDFBySize keeps the calls few.
qint64 PartSize(QPDF& Source, int First, int Last)
{
    std::unique_ptr<QPDF> Part = PagesOf(Source, First, Last);
    QPDFWriter W(*Part);
    W.setOutputMemory();
    Configure(W, Source);
    W.write();
    return qint64(W.getBufferSharedPointer()->getSize());
}

void WritePart(QPDF& Source, int First, int Last, const QString& Dest)
{
    std::unique_ptr<QPDF> Part = PagesOf(Source, First, Last);
    WriteQpdfFile(*Part, Dest, [&](QPDFWriter& W) { Configure(W, Source); });
}

std::unique_ptr<QPDF> Open(const QString& FileName, const QString& Password)
{
    auto Q = std::make_unique<QPDF>();
    Q->setSuppressWarnings(true);
    // The temporary strings behind the password pointer live until the end of this full
    // expression, so the call has to stay in one statement.
    Q->processFile(QFile::encodeName(FileName).constData(), Password.isEmpty() ? nullptr : Password.toUtf8().toStdString().c_str());
    // Copied pages take what they inherit along.
    Q->pushInheritedAttributesToPage();
    return Q;
}

} // namespace

void RasterizePDFFile(const QString& SourceFile, const QString& DestFile)
{
    TPdfDocument D;
    if (!D.LoadFromFile(SourceFile)) throw EPdfError(QStringLiteral("%1: %2").arg(SourceFile, D.LastErrorStr()));
    D.MakeNonSearchable();
    if (!D.SaveToFile(DestFile)) throw EPdfError(QStringLiteral("%1: %2").arg(DestFile, D.LastErrorStr()));
}

bool ExtractPDFPages(const QString& Source, int First, int Last, const QString& Dest, const QString& Password)
{
    try {
        std::unique_ptr<QPDF> Q = Open(Source, Password);
        WritePart(*Q, First, Last, Dest);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SplitPDFBySize(const QString& Source, const QString& Dest, qint64 MaxSize, QString& Parts, const QString& Password)
{
    Parts.clear();
    // A file already below the limit is moved to Dest unopened, so its password plays no part and
    // Source is gone afterwards.
    if (GetFileSizeByName(Source) < MaxSize) {
        bool Ok = true;
        if (Source != Dest) Ok = ::rename(QFile::encodeName(Source).constData(), QFile::encodeName(Dest).constData()) == 0;
        Parts = Dest;
        return Ok;
    }
    const QString Base = ExtractFileBaseName(Dest, true) + QLatin1Char(' ');
    auto PartName = [&](int F, int L) { return Base + QString::number(F) + QLatin1Char('-') + QString::number(L) + QStringLiteral(".pdf"); };
    ForceFolder(ExtractPathEx(Dest));
    try {
        std::unique_ptr<QPDF> Q = Open(Source, Password);
        const int Count = int(QPDFPageDocumentHelper(*Q).getAllPages().size());
        if (Count == 0) return false;
        // Each part takes as many pages as fit: the sizes grow with the
        // pages, so the last page that fits is searched, not walked to.
        for (int F = 1; F <= Count;) {
            // Fits is the last page known to fit and Over the first known not to; Count + 1 stands
            // for the end of the document.
            int Fits = F - 1, Over = Count + 1;
            if (PartSize(*Q, F, F) <= MaxSize) {
                Fits = F;
                // Doubling steps bracket the limit, then halving closes in. With F = 1, 20 pages
                // and 11 that fit, Fits goes 2, 4, 8 and page 16 becomes Over; the middles 12, 10
                // and 11 then leave Fits at 11.
                for (int Step = 1; Fits + Step <= Count; Step *= 2) {
                    if (PartSize(*Q, F, Fits + Step) > MaxSize) {
                        Over = Fits + Step;
                        break;
                    }
                    Fits += Step;
                }
                while (Over - Fits > 1) {
                    const int Mid = (Fits + Over) / 2;
                    if (PartSize(*Q, F, Mid) <= MaxSize) Fits = Mid;
                    else Over = Mid;
                }
            } else {
                Fits = F; // a page larger than the limit is a part of its own
            }
            WritePart(*Q, F, Fits, PartName(F, Fits));
            Parts += QStringLiteral("\r\n") + PartName(F, Fits);
            // Fits is at least F here, so every round moves on by a page or more and the loop
            // ends.
            F = Fits + 1;
        }
        return true;
    } catch (const std::exception&) {
        // Parts written before the failure stay on disk and listed in Parts.
        return false;
    }
}

bool SplitPDFBySize(const QString& Source, const QString& Dest, qint64 MaxSize)
{
    QString Parts;
    return SplitPDFBySize(Source, Dest, MaxSize, Parts);
}

int SignPDFFile(const QString& InputFile, const QString& OpenPassword, const QString& SignName, const QString& OutputFile,
                const QString& PFXFile, const QString& PFXPassword, const QString& Reason, const QString& Location,
                const QString& Contact, QString* Error)
{
    TPdfSignature S;
    // The field name falls back from SignName to the application's name, then to a fixed word, so
    // it is never empty.
    S.FieldName = SignName.isEmpty() ? QCoreApplication::applicationName() : SignName;
    if (S.FieldName.isEmpty()) S.FieldName = QStringLiteral("Signature");
    S.PFXFile = PFXFile;
    S.PFXPassword = PFXPassword;
    S.Reason = Reason;
    S.Location = Location;
    S.Contact = Contact;
    QString Why;
    const bool Ok = SignPdf(InputFile, OpenPassword, OutputFile, S, Why);
    if (Error) *Error = Why;
    return Ok ? 1 : 0;
}

void FixPDFProducer(const QString& FileName, bool Wait)
{
    const qint64 Size = GetFileSizeByName(FileName);
    if (Size < 0) return;
    if (Wait) QThread::msleep(700);
    // Files of 1 MiB (1048576 bytes) or more keep their information unchanged.
    if (Size >= 1048576) return;
    TPdfDocument D;
    const int H = D.DAOpenFile(FileName);
    if (H <= 0) return;
    D.DASetInformation(H, QStringLiteral("Creator"), ExtractFileBaseName(QCoreApplication::applicationFilePath(), false));
    D.DASetInformation(H, QStringLiteral("Producer"), QStringLiteral("Dunmarrow"));
    D.DASaveAsFile(H, FileName);
    D.DACloseFile(H);
}
