#include "Converter/HTML/HCL/hclHTMPDFTask.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/GlobalFilters.h"
#include "Platform/Html/HtmlActiveContent.h"
#include "Platform/Pdf/PdfEditor.h"

#include <QColorSpace>
#include <QMap>

#include <array>

namespace {

// The areas of one anchor on one page, in the order the engine wrote them,
// joined into one rectangle: the walk stops at an empty area, at an area
// equal to what was built so far, and after the fifth.
QRectF JoinAreas(const QList<QRectF>& Areas)
{
    QRectF R;
    for (qsizetype i = 0; i < Areas.size() && i < 5; ++i) {
        const QRectF& A = Areas[i];
        if (A.isEmpty()) break;
        if (R.isNull()) {
            R = A;
            continue;
        }
        if (A == R) break;
        R = R.united(A);
    }
    return R;
}

} // namespace

ThclHTMPDFTask::ThclHTMPDFTask(TCustomProperties* Properties) : ThclHTMTask(Properties) {}

void ThclHTMPDFTask::BeforePaging()
{
    ThclHTMTask::BeforePaging();
    FHRef.clear();
}

TConvertResult ThclHTMPDFTask::RenderPages(const QString& Dest)
{
    ApplyPageLayout();
    TPdfEditor Pdf(PagedDocument());
    const int Count = Pdf.PageCount();
    for (int Page = 0; Page < Count; ++Page)
        if (CheckPageLimit(Page)) {
            Pdf.KeepPages(Page + 1);
            break;
        }
    CollectLink(Pdf);
    InitPDFDocument(Pdf);
    RenderLinks(Pdf);
    WritePdfFile(Dest, Pdf.Save(PdfSaveOptions(*HTMLProperties())));
    return crOK;
}

QList<THRefData> TakeDocumentLinks(TPdfEditor& Pdf, const QStringList& Targets)
{
    // Links lead only to the web and mail (SafeLinkAddress), their text
    // stays otherwise: ours by their targets, any the engine made itself
    // by their addresses; either is written in the one form every output
    // writes.
    const QList<TPdfUriLink> Placed = Pdf.TakeUriLinks([](const QByteArray& Uri) {
        return THtmlLayoutDocument::LinkIndex(Uri) >= 0 || SafeLinkUrl(QString::fromUtf8(Uri)) != QString::fromUtf8(Uri);
    });
    // (page, anchor) -> its areas, in the order of the pages and anchors.
    QMap<std::pair<int, int>, QList<QRectF>> Areas;
    QList<THRefData> EngineLinks;
    for (const TPdfUriLink& L : Placed) {
        if (const int Anchor = THtmlLayoutDocument::LinkIndex(L.Uri); Anchor >= 0) Areas[{L.Page, Anchor}] << L.Rect;
        else if (const QString Url = SafeLinkUrl(QString::fromUtf8(L.Uri)); !Url.isEmpty()) EngineLinks << THRefData{L.Page, L.Rect, Url};
    }
    QList<THRefData> Links;
    for (auto It = Areas.constBegin(); It != Areas.constEnd(); ++It) {
        const int Anchor = It.key().second;
        if (Anchor >= Targets.size()) continue;
        // The document's own links to the attachments saved or embedded
        // beside it are "file:" ones; a message's were taken out before layout.
        QString Url = SafeLinkUrl(Targets[Anchor]);
        if (Url.isEmpty() && IsFileLinkTarget(Targets[Anchor])) Url = Targets[Anchor].trimmed();
        if (Url.isEmpty()) continue;
        const QRectF R = JoinAreas(It.value());
        if (!R.isNull()) Links << THRefData{It.key().first, R, Url};
    }
    return Links + EngineLinks;
}

void InitPDFDocument(TPdfEditor& Pdf, const THTMLConvertProperties& Options)
{
    const TPDFFileProperties* PDF = Options.PDF();
    const TPDFInfoProperties& Info = PDF->Info();
    Pdf.SetInfo("Author", Info.Author);
    Pdf.SetInfo("Creator", Info.Creator.isEmpty() ? QStringLiteral("Dunmarrow") : Info.Creator);
    Pdf.SetInfo("Keywords", Info.Keywords);
    Pdf.SetInfo("Subject", Info.Subject);
    Pdf.SetInfo("Title", Info.Title);
    if (PDF->PDFA()) Pdf.MarkPdfA1(QColorSpace(QColorSpace::SRgb).iccProfile());
}

TPdfSaveOptions PdfSaveOptions(const THTMLConvertProperties& Options)
{
    const bool PdfA = Options.PDF()->PDFA();
    TPdfSaveOptions Save;
    Save.Compress = !PdfA;
    if (PdfA) Save.ForceVersion = "1.4";
    return Save;
}

void WritePdfFile(const QString& Dest, const QByteArray& Bytes)
{
    TOutputFile F(Dest);
    if (!F.Open()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Dest, F.errorString()));
    // A document the disk does not take is an output that can't be written.
    if (F.write(Bytes) != Bytes.size() || !F.Commit())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Dest, F.errorString()));
}

void ThclHTMPDFTask::CollectLink(TPdfEditor& Pdf)
{
    FHRef << TakeDocumentLinks(Pdf, HTDoc->Links());
}

bool ThclHTMPDFTask::CheckPageLimit(int Page)
{
    FCurrentPage = Page;
    const IGlobalFilterPtr& Filter = GlobalFilter();
    return Filter && Filter->Enough(new TFilterFileInfo(GetSourcePath(), true), Page + 1);
}

void ThclHTMPDFTask::InitPDFDocument(TPdfEditor& Pdf) const
{
    ::InitPDFDocument(Pdf, *HTMLProperties());
}

void ThclHTMPDFTask::RenderLinks(TPdfEditor& Pdf) const
{
    ApplyViewSettings(Pdf);
    for (const THRefData& L : FHRef) Pdf.AddUriLink(TPdfUriLink{L.Page, L.R, L.URL.toUtf8()});
}

void ThclHTMPDFTask::ApplyViewSettings(TPdfEditor& Pdf) const
{
    const TPDFViewProperties& View = HTMLProperties()->PDF()->View();
    static const std::array<QByteArray, 4> Layouts{"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight"};
    static const std::array<QByteArray, 4> Modes{"UseNone", "UseOutlines", "UseThumbs", "FullScreen"};
    if (View.PageLayout < plTwoPagesOddLeft) Pdf.SetPageLayout(Layouts[View.PageLayout]);
    if (View.PageMode < ppmShowOptionalContent) Pdf.SetPageMode(Modes[View.PageMode]);
    if (View.PageZoom == pzmDefault) return;
    const double Top = Pdf.PageSize(0).height();
    switch (View.PageZoom) {
    case pzmFitWindow: Pdf.SetOpenAction(TPdfDestinationFit::Fit, Top, 0); return;
    case pzmFitWidth: Pdf.SetOpenAction(TPdfDestinationFit::FitH, Top, 0); return;
    default: break;
    }
    static const QMap<TPDFZoomMode, double> Zoom{{pzm10, 0.1},  {pzm25, 0.25},  {pzm50, 0.5},  {pzm75, 0.75},
                                                 {pzm100, 1.0}, {pzm150, 1.5}, {pzm200, 2.0}, {pzm400, 4.0}};
    Pdf.SetOpenAction(TPdfDestinationFit::XYZ, Top, Zoom.value(View.PageZoom, 1.0));
}
