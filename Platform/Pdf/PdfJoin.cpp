/*
 * Appends the pages of many PDF files to an empty document and writes that out through a
 * TOutputFile. Each source stays open until its batch is written, so long lists are split into
 * batches whose results are joined in turn. Errors leave as EPdfError, and the intermediate files
 * are removed on every way out.
 */
#include "Platform/Pdf/PdfJoin.h"

#include "Common/xFileUtil.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <unistd.h>

#include <cstdio>
#include <list>
#include <memory>

namespace {

// At most this many documents are open at once; longer lists are joined in
// rounds through temporary files.
constexpr int kBatch = 200;

void JoinBatch(const QStringList& Files, const QString& Dest)
{
    try {
        QPDF Out;
        Out.emptyPDF();
        QPDFPageDocumentHelper OutPages(Out);
        // The sources must stay open until the joined file is written.
        std::list<QPDF> Sources;
        for (const QString& F : Files) {
            // QFileInfo gives size 0 for a missing file too, so both cases are skipped here.
            if (QFileInfo(F).size() <= 0) continue;
            QPDF& Src = Sources.emplace_back();
            Src.processFile(QFile::encodeName(F).constData());
            for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Src).getAllPages()) OutPages.addPage(Page, false);
        }
        TOutputFile Target(Dest);
        if (!Target.Open()) throw EPdfError(QStringLiteral("Cannot create file \"%1\". %2").arg(Dest, Target.errorString()));
        // Written straight into the file: a joined run can be large.
        const int fd = ::dup(Target.handle());
        FILE* Stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!Stream) {
            if (fd >= 0) ::close(fd);
            throw EPdfError(QStringLiteral("Cannot write file \"%1\".").arg(Dest));
        }
        QPDFWriter W(Out);
        W.setOutputFile(QFile::encodeName(Dest).constData(), Stream, true);
        W.setObjectStreamMode(qpdf_o_generate);
        W.write();
        if (!Target.Commit())
            throw EPdfError(QStringLiteral("Cannot write file \"%1\". %2").arg(Dest, Target.errorString()));
    } catch (const std::exception& E) {
        // Errors that already carry their message pass unchanged; others, such as qpdf's, are
        // wrapped with the name of Dest.
        if (dynamic_cast<const EPdfError*>(&E)) throw;
        throw EPdfError(QStringLiteral("Cannot join PDF files into \"%1\": %2").arg(Dest, QString::fromUtf8(E.what())));
    }
}

} // namespace

void JoinPdfFiles(const QStringList& Files, const QString& Dest)
{
    if (Files.size() <= kBatch) {
        JoinBatch(Files, Dest);
        return;
    }
    QStringList Parts;
    // Refers to Parts itself, so it also removes names added later, and it runs when an exception
    // leaves the function.
    struct Cleanup {
        QStringList& L;
        ~Cleanup()
        {
            for (const QString& F : L) QFile::remove(F);
        }
    } C{Parts};
    for (qsizetype i = 0; i < Files.size(); i += kBatch) {
        // Listed before the join, so that a batch that fails is cleaned up too. 450 files make
        // parts of 200, 200 and 50.
        Parts << GetTempFileNameEx(QStringLiteral(".pdf"));
        JoinBatch(Files.mid(i, kBatch), Parts.back());
    }
    // Recurses in case there are still more than kBatch parts; the parts are deleted only after
    // this returns.
    JoinPdfFiles(Parts, Dest);
}
