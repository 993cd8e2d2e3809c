// Names of the rendered outputs that wait for their pages: "[page]" and
// "[last page]" are filled once the document is complete (joined with its
// attached messages, with its contents page), and the document, its page
// pictures and the attachments saved under its name are moved to that name.

#include "Converter/Mail/MailTaskOther.h"

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "Converter/HTML/MailHCLTask.h"
#include "Converter/Mail/MailContextMgr.h"
#include "Converter/Mail/MailMsgHTML.h"
#include "Platform/Pdf/PdfEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// The address a document's link to a saved attachment has (MailMsgHTML).
QByteArray AttachmentLink(const QString& RelativePath)
{
    return QStringLiteral("file://").toUtf8() + URLEncodePath(RelativePath).toUtf8();
}

// The links of the PDF File whose addresses Links holds, given the new ones.
void RetargetLinks(const QString& File, const QHash<QByteArray, QByteArray>& Links,
                   const THTMLConvertProperties& Options)
{
    QFile F(File);
    if (Links.isEmpty() || !F.open(QIODevice::ReadOnly)) return;
    TPdfEditor Pdf(F.readAll());
    F.close();
    QList<TPdfUriLink> Found = Pdf.TakeUriLinks([&Links](const QByteArray& Uri) { return Links.contains(Uri); });
    if (Found.isEmpty()) return;
    for (TPdfUriLink& L : Found) {
        L.Uri = Links.value(L.Uri);
        Pdf.AddUriLink(L);
    }
    WritePdfFile(File, Pdf.Save(PdfSaveOptions(Options)));
}

} // namespace

bool TMailTaskOther::PagesKnownAfterCommit() const
{
    const TMailConvertType T = Properties()->ConvertType();
    return T == mctPDF || T == mctXPS || T == mctTIFF || T == mctJPEG;
}

QString TMailTaskOther::ResolvePageMacros(const QString& Name, bool Final, int Pages)
{
    // The macros are the file name's (folders may hold brackets of their own).
    const QString File = ExtractNameEx(Name);
    if (!NameWaitsForPages(Name)) return Name;
    if (Final) return UniqueOutputName(ResolveLastPage(Name, Pages), true);
    const TPageNumeration& N = Properties()->Title()->Numeration();
    const int Start = N.ContinuePrevDoc() ? N.TotalPages() + 1 : 1;
    TTemplate T(File, QStringLiteral("[]="));
    for (TMacro& M : T) M.Value = M.IsName(QStringLiteral("page")) ? M.Get(Start) : PendingMacro(M);
    return Name.chopped(File.size()) + T.Value();
}

QString TMailTaskOther::JpegPageName(const QString& FileName, int Page)
{
    if (Page <= 1) return FileName;
    const QString Ext = ExtractFileExt(FileName);
    return FileName.chopped(Ext.size()) + QString::number(Page) + Ext;
}

int TMailTaskOther::JpegPageCount(const QString& FileName)
{
    auto* Route = dynamic_cast<TMailHCLTask*>(FHTMTask.get());
    const ThclHTMTask* Layout = Route ? Route->LayoutTask() : nullptr;
    const int Laid = Layout ? Layout->PageCount() : 1;
    int Pages = 1;
    while (Pages < Laid && QFileInfo::exists(JpegPageName(FileName, Pages + 1))) ++Pages;
    return Pages;
}

void TMailTaskOther::MoveOutputFile(const QString& From, const QString& To)
{
    if (From == To) return;
    if (RefuseRunSource(To)) throw EInOutError(To + QStringLiteral(": ") + Translate(QStringLiteral("Can not convert file to itself")));
    // Replaced in one step (copied beside it from another volume first): a
    // file of that name stays whole until then.
    if (const QString Error = MoveFileTo(From, To); !Error.isEmpty())
        throw EOutputWriteError(QStringLiteral("Cannot move file \"%1\" to \"%2\". %3").arg(From, To, Error));
}

bool TMailTaskOther::NameWaitsForPages(const QString& FileName) const
{
    // Brackets of a subject ("[list]") are no macros: only the page macros
    // a template left waiting are.
    const QString Name = ExtractNameEx(FileName);
    if (!Name.contains(QLatin1Char('[')) || !Properties()->FileNameTemplateWaits()) return false;
    const TTemplate T(Name, QStringLiteral("[]="));
    for (const TMacro& M : T)
        if (M.IsName(QStringLiteral("page")) || M.IsName(QStringLiteral("last page"))) return true;
    return false;
}

TConvertResult TMailTaskOther::SettlePageNames(QString& FileName, int Pages)
{
    if (!NameWaitsForPages(FileName) || !QFileInfo::exists(FileName)) return crOK;
    QString Final = ResolvePageMacros(ResolvePageMacros(FileName, false), true, Pages);
    if (Final == FileName) return crOK;
    const bool Own = FileName == FDestination;
    const bool Jpeg = Properties()->ConvertType() == mctJPEG;
    // Whether a file of that name may be replaced was asked of the waiting
    // name: it is asked of this one.
    if (const TConvertResult R = CheckDestination(Final, false); R != crOK) {
        for (int Page = 1; Page <= (Jpeg ? Pages : 1); ++Page) {
            QFile::remove(JpegPageName(FileName, Page));
            ReplaceDestination(JpegPageName(FileName, Page), {});
        }
        if (Own) MoveAttachmentsNamedAfter(FileName, QString());
        return R;
    }
    for (int Page = 1; Page <= (Jpeg ? Pages : 1); ++Page) {
        const QString Old = JpegPageName(FileName, Page), New = JpegPageName(Final, Page);
        MoveOutputFile(Old, New);
        ReplaceDestination(Old, {New});
    }
    if (Own) {
        FDestination = Final;
        MoveAttachmentsNamedAfter(FileName, Final);
    }
    FileName = Final;
    return crOK;
}

void TMailTaskOther::MoveAttachmentsNamedAfter(const QString& Pending, const QString& Final)
{
    const QString From = ExtractFileNameNoExt(Pending), To = ExtractFileNameNoExt(Final);
    if (From == To || From.isEmpty() || FAttachFolder.isEmpty()) return;
    // What the message saved: its attachments (and attached messages kept
    // as files, and theirs) below the attachment folder, named after the
    // message. The documents of attached messages still to be joined stay.
    TMailContextManager* M = CurrentMailContextManager();
    const TMailCombineList* Parts = M ? M->CombineList(this) : nullptr;
    QHash<QByteArray, QByteArray> Links;
    QStringList Left;
    for (qsizetype i = FDestinations.size() - 1; i >= 0; --i) {
        const QString Path = FDestinations[i];
        if (!Path.startsWith(FAttachFolder)) continue;
        const QString Relative = Path.mid(FAttachFolder.size());
        if (!Relative.contains(From) || !QFileInfo::exists(Path)) continue;
        if (Parts && Parts->Files().contains(Path, Qt::CaseInsensitive)) continue;
        Left << ExtractPathEx(Path);
        if (Final.isEmpty()) {
            QFile::remove(Path);
            FDestinations.removeAt(i);
            continue;
        }
        const QString Target = FAttachFileNames->GetUnique(FAttachFolder + QString(Relative).replace(From, To));
        ForceFolder(ExtractPathEx(Target));
        MoveOutputFile(Path, Target);
        Links.insert(AttachmentLink(Relative), AttachmentLink(Target.mid(FAttachFolder.size())));
        FDestinations[i] = Target;
    }
    // The folders named after the pending name go when nothing else is in them.
    const QString Root = QDir::cleanPath(FAttachFolder);
    for (QString Folder : std::as_const(Left)) {
        Folder = QDir::cleanPath(Folder);
        while (Folder.startsWith(Root + QLatin1Char('/')) && QDir().rmdir(Folder)) Folder = QFileInfo(Folder).path();
    }
    const TMailConvertType T = Properties()->ConvertType();
    if (!Final.isEmpty() && (T == mctPDF || T == mctXPS)) RetargetLinks(Final, Links, *Properties()->HTMLProperties());
}
