/*
 * Turns a PDF into EPS files, one per page, by running Ghostscript into a temporary folder and
 * copying each result to its target. Nothing reaches a target until the whole run has succeeded
 * and that page's bytes begin with the EPS header. Failures come back as false with the reason in
 * Error.
 */
#include "Platform/Pdf/EpsWriter.h"

#include "Common/xFileUtil.h"
#include "Platform/Pdf/Ghostscript.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Resolution of what the EPS device has to draw as pictures (shadings,
// transparency); everything else stays vector.
constexpr int kDpi = 300;

const QByteArray kEpsHeader = "%!PS-Adobe-3.0 EPSF-3.0";

// Copies a page Ghostscript wrote onto Target, when it is an EPS file.
bool Deliver(const QString& Written, const QString& Target, QString& Error)
{
    QFile In(Written);
    if (!In.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("Ghostscript wrote no page \"%1\"").arg(QFileInfo(Target).fileName());
        return false;
    }
    const QByteArray Bytes = In.readAll();
    // Checked before Target is opened, so output that isn't EPS leaves an existing target
    // untouched.
    if (!Bytes.startsWith(kEpsHeader)) {
        Error = QStringLiteral("Ghostscript wrote no EPS file for \"%1\"").arg(QFileInfo(Target).fileName());
        return false;
    }
    TOutputFile Out(Target);
    if (!Out.Open() || Out.write(Bytes) != Bytes.size() || !Out.Commit()) {
        Error = QStringLiteral("Cannot write file \"%1\". %2").arg(Target, Out.errorString());
        return false;
    }
    return true;
}

} // namespace

QString EpsPageFileName(const QString& EpsFileName, int Page)
{
    const QString Number = QString::number(Page);
    // Every %p in the path is replaced, in folder names too: "p%p/a%p.eps" for page 2 gives
    // "p2/a2.eps".
    if (EpsFileName.contains(QStringLiteral("%p"))) return QString(EpsFileName).replace(QStringLiteral("%p"), Number);
    const QFileInfo Info(EpsFileName);
    const QString Name = Info.fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString Folder = EpsFileName.left(EpsFileName.size() - Name.size());
    // Only the file name is searched for the dot: "v1.0/plan.eps" becomes "v1.0/plan3.eps" for
    // page 3. A name with no dot, or only a leading one, gets the number at its end.
    return Dot <= 0 ? EpsFileName + Number : Folder + Name.left(Dot) + Number + Name.mid(Dot);
}

bool WriteEpsFromPdf(const QString& PdfFile, const QString& EpsFileName, int Pages, QString& Error)
{
    Error.clear();
    if (Pages <= 0) {
        Error = QStringLiteral("The document has no pages");
        return false;
    }
    QTemporaryDir Work(GetTempFolder() + QStringLiteral("eps-XXXXXX"));
    if (!Work.isValid()) {
        Error = Work.errorString();
        return false;
    }
    const QString Made = Work.filePath(QStringLiteral("page.eps"));
    if (!RunGhostscript(QStringLiteral("eps2write"), PdfFile, Made, Error, {QStringLiteral("-r%1").arg(kDpi)}, Pages > 1))
        return false;
    if (Pages == 1) return Deliver(Made, EpsFileName, Error);
    // Stops at the first page that fails; pages delivered before it stay in place.
    for (int Page = 1; Page <= Pages; ++Page)
        if (!Deliver(Work.filePath(QStringLiteral("page%1.eps").arg(Page)), EpsPageFileName(EpsFileName, Page), Error))
            return false;
    return true;
}
