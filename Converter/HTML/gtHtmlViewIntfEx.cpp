/*
 * Takes a document laid out as a PDF and writes its pages in the chosen form: EMF files, a PDF, or
 * whatever the attached engine makes. RenderDocument fixes how many pages take part, wraps each in
 * a TPagePicture, runs the handlers and picks EmfOutput, PdfOutput or EngineOutput. Titles and
 * watermarks are kept on a page as marks and drawn over it later, except in a searchable PDF,
 * where the watermark becomes real text. Lengths are page pixels, 96 to the inch, until a PDF
 * needs points. The output loops call Progress before each page and stop when it gives false.
 */
#include "Converter/HTML/gtHtmlViewIntfEx.h"

#include "Common/DateTime.h"
#include "Common/StopSignals.h"
#include "Common/xTemplate.h"
#include "Converter/Core/CommentProp.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "Converter/HTML/gtJPEGEngEx.h"
#include "Common/xFileUtil.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/Pdf/EmfPages.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfRaster.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace {

// Text drawn over Page in one line; Place gives its top-left corner from
// the text's width and height.
void AddTextMark(TPagePicture& Page, const QString& Text, const QFont& Font, const QColor& Color,
                 const std::function<QPointF(int Width, int Height)>& Place)
{
    // Captured by value: the mark is drawn after this call has returned, when the caller's text,
    // font and colour may be gone.
    Page.AddMark([=](QPainter& P) {
        P.setFont(Font);
        P.setPen(Color);
        P.setBrush(Qt::NoBrush);
        const QFontMetrics M(Font);
        const QPointF At = Place(M.horizontalAdvance(Text), M.height());
        // drawText takes the baseline, while Place gives the top of the line, so the ascent is
        // added.
        P.drawText(QPointF(At.x(), At.y() + M.ascent()), Text);
    });
}

// Points of a length in page pixels (96 per inch).
constexpr double kPointsPerPixel = 72.0 / 96.0;

// The information of a PDF made of pictures of its pages.
constexpr const char* kPicturePdfProducer = "Dunmarrow";

// The marks of the first Count pages (titles, printed headers and footers)
// drawn alone on pages of the same sizes, as a PDF; empty when no page has
// any.
QByteArray MarksPdf(const QList<TPagePicture>& Pages, int Count)
{
    // Count must not exceed the number of pages. A Count of 0 also leaves here, so Pages[0] below
    // always exists.
    if (std::none_of(Pages.begin(), Pages.begin() + Count, [](const TPagePicture& P) { return P.HasMarks(); }))
        return QByteArray();
    QByteArray Bytes;
    QBuffer Out(&Bytes);
    Out.open(QIODevice::WriteOnly);
    QPdfWriter Writer(&Out);
    // Drawn in page pixels, 96 per inch.
    Writer.setResolution(96);
    Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto PageSize = [](const TPagePicture& P) {
        // 96 pixels make 25.4 mm, so a page 960 pixels wide becomes 254 mm. ExactMatch keeps Qt
        // from swapping the size for a near standard one.
        return QPageSize(QSizeF(P.Size()) * 25.4 / 96, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    };
    // The painter opens the first page as it starts, so that page's size has to be set before it;
    // each later size is set before its newPage for the same reason.
    Writer.setPageSize(PageSize(Pages[0]));
    QPainter Canvas(&Writer);
    for (int i = 0; i < Count; ++i) {
        if (i > 0) {
            Writer.setPageSize(PageSize(Pages[i]));
            Writer.newPage();
        }
        Pages[i].DrawMarks(Canvas);
    }
    // Ending the painter completes the PDF in the buffer; before this, Bytes is only part of a
    // file.
    Canvas.end();
    return Bytes;
}

} // namespace

// Red is in the lowest byte and blue in the third: 0x0000FF is pure red. Bits above the third byte
// are ignored.
QColor ColorOf(TColor C)
{
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// Size is in points and becomes pixels at 96 per inch: 12 points give 16 pixels. The floor of 1 is
// there because Qt refuses a pixel size of 0 or less.
QFont PageFont(const QString& Name, int Size, TFontStyles Style)
{
    QFont F(Name);
    F.setPixelSize(std::max(1, int(std::lround(Size * 96.0 / 72.0))));
    F.setBold(Style.Contains(fsBold));
    F.setItalic(Style.Contains(fsItalic));
    F.setUnderline(Style.Contains(fsUnderline));
    F.setStrikeOut(Style.Contains(fsStrikeOut));
    return F;
}

// RenderDocument stores the page count of the whole document here, even when fewer pages are
// written. Each thread has its own value.
int& ThreadPageCount()
{
    thread_local int Count = 0;
    return Count;
}

// One value for the whole process, unlike the count above, which is kept per thread.
int& ProcessPageCounter()
{
    static int Counter = 0;
    return Counter;
}

// Only the page number is padded to PageLen: page 7 with a length of 3 reads "007", and a longer
// number is not cut. The total is written without padding.
QString TgtHtmlViewInterfaceEx::ExpandPageMacros(const QString& Text, int PageNumber, int PageLen, int PageCount)
{
    // The text is drawn on the page, not a file's name: a date keeps its "/".
    TTemplate T(Text, QStringLiteral("[]:"));
    for (TMacro& M : T) {
        if (M.IsName(QStringLiteral("page")) || M.IsName(QStringLiteral("page counter")))
            M.Value = QString::number(PageNumber).rightJustified(PageLen, u'0');
        else if (M.IsName(QStringLiteral("pages")) || M.IsName(QStringLiteral("total pages")))
            M.Value = QString::number(PageCount);
        else if (M.IsName(QStringLiteral("current date")) || M.IsName(QStringLiteral("date")))
            M.Value = M.GetDate(DateTimeUtil::Now());
    }
    return T.Value();
}

// Works in any unit, as long as both sizes and the margin share it. On a page 800 wide, text 200
// wide with a margin of 10 starts at 10, 300 or 590 for left, centre and right. Text wider than
// the page gets a negative start when centred.
QPointF TgtHtmlViewInterfaceEx::WatermarkOrigin(const THTMLConvertProperties& Options, const QSizeF& PageSize,
                                                const QSizeF& TextSize, double Margin)
{
    const TWatermarkProperties& W = *Options.Watermark();
    const double X = W.HorizPos() == whpLeft     ? Margin
                     : W.HorizPos() == whpCenter ? (PageSize.width() - TextSize.width()) / 2
                                                 : PageSize.width() - TextSize.width() - Margin;
    const double Y = W.VertPos() == wvpTop       ? Margin
                     : W.VertPos() == wvpCenter  ? (PageSize.height() - TextSize.height()) / 2
                                                 : PageSize.height() - TextSize.height() - Margin;
    return QPointF(X, Y);
}

void TgtHtmlViewInterfaceEx::AddWatermark(TPagePicture& Page, const THTMLConvertProperties& Options)
{
    const TWatermarkProperties& W = *Options.Watermark();
    if (W.Text().isEmpty()) return;
    const QFont Font = PageFont(W.Font().Name, W.Font().Size, W.Font().Style);
    const QColor Color = ColorOf(W.Font().Color);
    const QSizeF Size = Page.Size();
    // The mark keeps this pointer and reads the position settings when it is drawn, so the options
    // must outlive the page's marks. Text, font and colour are copied now.
    const THTMLConvertProperties* O = &Options;
    AddTextMark(Page, W.Text(), Font, Color, [=](int TW, int TH) {
        const QPointF At = WatermarkOrigin(*O, Size, QSizeF(TW, TH), 10);
        return QPointF(std::floor(At.x()), std::floor(At.y()));
    });
}

// The macros are expanded here, but the place is worked out at drawing time, when the text's size
// is known. Margins are in inches: 0.5 gives 48 pixels. A footer 20 high with that margin on a
// page 1000 high starts at 932. Centred text ignores the horizontal margin.
void TgtHtmlViewInterfaceEx::AddTitle(TPagePicture& Page, THTMLConvertProperties& Options, int PageNumber, int PageCount)
{
    TPageTitle& Title = *Options.Title();
    const QSize Size = Page.Size();
    auto Add = [&](TCommentProperties& C, bool Header) {
        if (C.Text().isEmpty() || !C.Visible()) return;
        const QString Text = ExpandPageMacros(C.Text(), PageNumber, Title.Numeration().Len(), PageCount);
        const QFont Font = PageFont(C.Font().Name(), C.Font().Size(), C.Font().Style());
        const QColor Color = ColorOf(C.Font().Color());
        const int MarginX = int(std::lround(96 * C.Margins.X)), MarginY = int(std::lround(96 * C.Margins.Y));
        const TCommentPosition Pos = C.Position();
        AddTextMark(Page, Text, Font, Color, [=](int TW, int TH) {
            const int X = Pos == cpLeft ? MarginX : Pos == cpCenter ? (Size.width() - TW) / 2 : Size.width() - TW - MarginX;
            return QPointF(X, Header ? MarginY : Size.height() - TH - MarginY);
        });
    };
    Add(Title.Header(), true);
    Add(Title.Footer(), false);
}

bool TgtHtmlViewInterfaceEx::Progress(int Index, int Count)
{
    // A stop signal ends the document between two pages: the pages of a
    // long one are minutes of work.
    CheckStopSignal();
    bool Cancel = false;
    // The percentage counts the page about to be written as done: index 2 of 8 reports 37. The
    // lower bound of 1 avoids a division by zero.
    if (OnProgress) OnProgress(this, (Index + 1) * 100 / std::max(1, Count), Cancel);
    // Pending events are handled here, so other event handlers can run in the middle of an output
    // loop.
    QCoreApplication::processEvents();
    return !Cancel;
}

// The page that passes the limit is still counted, so a first page larger than the limit gives 1,
// not 0. With pages of 60, 60 and 60 and a limit of 100 the result is 2.
int TgtHtmlViewInterfaceEx::PagesWithinMemory(const QList<qint64>& PageBytes, qint64 Limit)
{
    qint64 Sum = 0;
    for (qsizetype i = 0; i < PageBytes.size(); ++i) {
        Sum += PageBytes[i];
        if (Sum > Limit) return int(i + 1);
    }
    return int(PageBytes.size());
}

// Gives the number of pages prepared, which stays the same when the output is cancelled part way.
int TgtHtmlViewInterfaceEx::RenderDocument(const QByteArray& Pdf)
{
    FSavedFiles.clear();
    auto Document = std::make_shared<const TPagedDocument>(Pdf);
    int Count = Document->PageCount();
    if (Prop->MaxPages() > 0) Count = std::min(Count, Prop->MaxPages());
    // The pages' data can't pass the limit when the whole document doesn't.
    if (Document->Bytes() > PageMemoryLimit) {
        const int Within = PagesWithinMemory(Document->PageDataSizes(), PageMemoryLimit);
        // Warns only when memory cuts more than MaxPages did: with 10 pages asked for and 200
        // fitting, nothing is logged.
        if (Within < Count) {
            Prop->AddLog(liWarning, Engine->FileName + u'.' + Engine->FileExtension,
                         QStringLiteral("The document is too large: only its first %1 of %2 pages are written")
                             .arg(Within)
                             .arg(Document->PageCount()));
            Count = Within;
        }
    }
    ThreadPageCount() = Document->PageCount();

    QList<TPagePicture> Pages;
    for (int i = 0; i < Count; ++i) {
        Pages.append(TPagePicture(Document, i));
        // The last argument is true only for the final page of the whole document. When 3 of 10
        // pages are taken, no page gets it.
        if (OnPrintPage) OnPrintPage(Pages.last(), i + 1, i + 1 == Document->PageCount());
    }
    if (OnRenderMetafile)
        for (int i = 0; i < Pages.size(); ++i) OnRenderMetafile(this, i, Pages[i]);

    switch (Prop->ConvertType()) {
    case htEMF: EmfOutput(Pdf, Pages); break;
    case htPDF: PdfOutput(Pdf, Pages); break;
    default: EngineOutput(Pages); break;
    }
    return int(Pages.size());
}

void TgtHtmlViewInterfaceEx::EngineOutput(QList<TPagePicture>& Pages)
{
    // The watermark goes on a copy, so the pages in the list stay as they were. A cancel only
    // leaves the loop: EndDoc still runs, and the engine can finish with the pages it was given.
    for (int i = 0; i < Pages.size(); ++i) {
        if (!Progress(i, int(Pages.size()))) break;
        TPagePicture Page = Pages[i];
        AddWatermark(Page, *Prop);
        Engine->EndPage(Page);
    }
    Engine->EndDoc();
}

void TgtHtmlViewInterfaceEx::EmfOutput(const QByteArray& Pdf, QList<TPagePicture>& Pages)
{
    TPageNumeration& N = Prop->Title()->Numeration();
    const int First = N.ContinuePrevDoc() ? 1 : N.Start();
    // The "pages" of the titles is the counter, which holds the pages of
    // this document while they are drawn.
    ProcessPageCounter() = int(Pages.size());
    // Titles must be on the pages before either branch below uses them. With a first number of 5,
    // the third page is titled 7.
    for (int i = 0; i < Pages.size(); ++i) AddTitle(Pages[i], *Prop, First + i, ProcessPageCounter());
    // A handler takes over the saving: it gets the titled pages, no file is written here and
    // FSavedFiles stays empty.
    if (OnSaveFile) {
        for (int i = 0; i < Pages.size(); ++i) {
            if (!Progress(i, int(Pages.size()))) break;
            bool Cancel = false;
            OnSaveFile(this, Pages[i], Cancel);
            if (Cancel) break;
        }
        return;
    }
    // Each page a drawing of the laid-out page with the marks drawn over it;
    // in preview, the first page alone.
    const bool Preview = Prop->Preview();
    const int Count = Preview ? std::min(1, int(Pages.size())) : int(Pages.size());
    MakeEmfPages(
        Pdf, MarksPdf(Pages, Count), Count,
        [&](int i, TEmfPage& Page) {
            if (!Progress(i, int(Pages.size()))) return false;
            // Preview uses the target's own name; otherwise the pages go to "name.Page1.emf",
            // "name.Page2.emf" and so on.
            const QString Name = Preview ? Engine->FileName + u'.' + Engine->FileExtension
                                         : Engine->FileName + QStringLiteral(".Page%1.emf").arg(i + 1);
            TOutputFile F(Name);
            if (!F.Open()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Name, F.errorString()));
            // A page the disk does not take ends the run, as any output that can't be written.
            if (F.write(Page.Bytes) != Page.Bytes.size() || !F.Commit())
                throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Name, F.errorString()));
            // Added only after Commit has succeeded, so the list holds finished files and no page
            // that failed.
            FSavedFiles << Name;
            for (const QString& Warning : std::as_const(Page.Warnings)) Prop->AddLog(liWarning, Name, Warning);
            return true;
        },
        ServeHtmlLayoutEngine);
}

void TgtHtmlViewInterfaceEx::PdfOutput(const QByteArray& Pdf, QList<TPagePicture>& Pages)
{
    const QString Name = Engine->FileName + u'.' + Engine->FileExtension;
    QByteArray Bytes;
    if (!Prop->PDF()->Options().Contains(poNoSearchable)) {
        try {
            Bytes = SearchablePdf(Pdf, int(Pages.size()));
            // Empty means the user cancelled, since failures come as EPdfError. No file is written
            // then, and the picture fallback is not tried.
            if (Bytes.isEmpty()) return;
        } catch (const EPdfError& E) {
            // The pages can still be written as pictures, with the watermark.
            Prop->AddLog(liWarning, Name, E.Message());
            Bytes = PicturePdf(Pages, true);
        }
    } else {
        Bytes = PicturePdf(Pages, false);
    }
    // PicturePdf gives nothing when cancelled or when there are no pages, and then no file is
    // made.
    if (!Bytes.isEmpty()) WritePdfFile(Name, Bytes);
}

// Works in two passes: the watermark, if any, is drawn into the PDF first, then an editor trims
// that result and sets its links and information. Empty on a cancel; raises EPdfError when the
// watermark pass can't load or save.
QByteArray TgtHtmlViewInterfaceEx::SearchablePdf(const QByteArray& Pdf, int Count)
{
    // The watermark is drawn as text over the pages, so it reads back.
    QByteArray Pages = Pdf;
    const TWatermarkProperties& W = *Prop->Watermark();
    TPdfDocument Drawn;
    if (!W.Text().isEmpty()) {
        if (!Drawn.LoadFromBytes(Pdf)) throw EPdfError(Drawn.LastErrorStr());
        const int Font = Drawn.AddTrueTypeFont(W.Font().Name, W.Font().Style.Contains(fsBold),
                                               W.Font().Style.Contains(fsItalic), true);
        // WatermarkOrigin measures down from the top of the page, so the drawing must count from
        // the top-left corner too.
        Drawn.SetOrigin(1);
        for (int i = 0; i < Count; ++i) {
            if (!Progress(i, Count)) return QByteArray();
            // Pages are numbered from 1 here. The page has to be selected before its width and
            // height are read below, as pages may differ in size.
            Drawn.SelectPage(i + 1);
            Drawn.SelectFont(Font);
            Drawn.SetTextSize(W.Font().Size);
            const QColor C = ColorOf(W.Font().Color);
            Drawn.SetTextColor(C.redF(), C.greenF(), C.blueF());
            const QSizeF Text(Drawn.GetTextWidth(W.Text()), Drawn.GetTextHeight());
            // The sizes are in points here, so the margin of 10 pixels used by AddWatermark
            // becomes 7.5 points.
            const QPointF At = WatermarkOrigin(*Prop, QSizeF(Drawn.PageWidth(), Drawn.PageHeight()), Text,
                                               10 * kPointsPerPixel);
            Drawn.DrawText(At.x(), At.y() + Drawn.GetTextBound(2), W.Text());
        }
        Pages = Drawn.SaveToBytes();
        if (Pages.isEmpty()) throw EPdfError(Drawn.LastErrorStr());
    } else {
        // Nothing is drawn without a watermark, but the loop still reports each page and lets the
        // user cancel.
        for (int i = 0; i < Count; ++i)
            if (!Progress(i, Count)) return QByteArray();
    }
    TPdfEditor Out(Pages);
    // Pages still holds the whole document, though only the first Count pages got the watermark;
    // the rest are dropped here.
    Out.KeepPages(Count);
    const QList<THRefData> Links = TakeDocumentLinks(Out, LinkTargets);
    InitPDFDocument(Out, *Prop);
    Out.SetInfo("Producer", Prop->PDF()->Info().Producer);
    // The links taken out above go back as web links on their pages, with the address as UTF-8
    // bytes.
    for (const THRefData& L : Links) Out.AddUriLink(TPdfUriLink{L.Page, L.R, L.URL.toUtf8()});
    return Out.Save(PdfSaveOptions(*Prop));
}

// Each page becomes one image with a pixel for each page pixel, on paper of the same size: 800 by
// 1000 pixels give 600 by 750 points. Text can't be searched in the result, and the document's
// links are not carried over.
QByteArray TgtHtmlViewInterfaceEx::PicturePdf(QList<TPagePicture>& Pages, bool Watermark)
{
    if (Pages.isEmpty()) return QByteArray();
    TImagePdfWriter Writer;
    for (int i = 0; i < Pages.size(); ++i) {
        if (!Progress(i, int(Pages.size()))) return QByteArray();
        TPagePicture Page = Pages[i];
        if (Watermark) AddWatermark(Page, *Prop);
        // The page at its own size, on the page's own paper.
        Writer.AddPage(Page.Render(Page.Size()), QSizeF(Page.Size()) * kPointsPerPixel);
    }
    TPdfEditor Out(Writer.Finish());
    Out.SetInfo("Producer", QString::fromLatin1(kPicturePdfProducer));
    return Out.Save(TPdfSaveOptions{});
}
