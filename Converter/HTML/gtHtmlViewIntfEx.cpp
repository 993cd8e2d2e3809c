#include "Converter/HTML/gtHtmlViewIntfEx.h"

#include "Common/DateTime.h"
#include "Common/xTemplate.h"
#include "Converter/Core/CommentProp.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/gtJPEGEngEx.h"
#include "Platform/Imaging/EmfFile.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

// EMF pages hold the page as a picture at this many times its pixel size
// (144 per inch): sharp enough to print, small enough to keep.
constexpr double kEmfPictureScale = 1.5;

// Text drawn over Page in one line; Place gives its top-left corner from
// the text's width and height.
void AddTextMark(TPagePicture& Page, const QString& Text, const QFont& Font, const QColor& Color,
                 const std::function<QPoint(int Width, int Height)>& Place)
{
    Page.AddMark([=](QPainter& P) {
        P.setFont(Font);
        P.setPen(Color);
        P.setBrush(Qt::NoBrush);
        const QFontMetrics M(Font);
        const QPoint At = Place(M.horizontalAdvance(Text), M.height());
        P.drawText(At.x(), At.y() + M.ascent(), Text);
    });
}

} // namespace

QColor ColorOf(TColor C)
{
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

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

int& ThreadPageCount()
{
    thread_local int Count = 0;
    return Count;
}

int& ProcessPageCounter()
{
    static int Counter = 0;
    return Counter;
}

QString TgtHtmlViewInterfaceEx::ExpandPageMacros(const QString& Text, int PageNumber, int PageLen, int PageCount)
{
    TTemplate T(Text, QStringLiteral("[]:"), toFileName);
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

void TgtHtmlViewInterfaceEx::AddWatermark(TPagePicture& Page, const THTMLConvertProperties& Options)
{
    const TWatermarkProperties& W = *Options.Watermark();
    if (W.Text().isEmpty()) return;
    const QFont Font = PageFont(W.Font().Name, W.Font().Size, W.Font().Style);
    const QColor Color = ColorOf(W.Font().Color);
    const TWatermarkHorizontalPosition HPos = W.HorizPos();
    const TWatermarkVerticalPosition VPos = W.VertPos();
    const QSize Size = Page.Size();
    AddTextMark(Page, W.Text(), Font, Color, [=](int TW, int TH) {
        const int X = HPos == whpLeft ? 10 : HPos == whpCenter ? (Size.width() - TW) / 2 : Size.width() - TW - 10;
        const int Y = VPos == wvpTop ? 10 : VPos == wvpCenter ? (Size.height() - TH) / 2 : Size.height() - TH - 10;
        return QPoint(X, Y);
    });
}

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
            return QPoint(X, Header ? MarginY : Size.height() - TH - MarginY);
        });
    };
    Add(Title.Header(), true);
    Add(Title.Footer(), false);
}

bool TgtHtmlViewInterfaceEx::Progress(int Index, int Count)
{
    bool Cancel = false;
    if (OnProgress) OnProgress(this, (Index + 1) * 100 / std::max(1, Count), Cancel);
    QCoreApplication::processEvents();
    return !Cancel;
}

int TgtHtmlViewInterfaceEx::RenderDocument(const QByteArray& Pdf)
{
    FSavedFiles.clear();
    auto Document = std::make_shared<const TPagedDocument>(Pdf);
    int Count = Document->PageCount();
    if (Prop->MaxPages() > 0) Count = std::min(Count, Prop->MaxPages());
    ThreadPageCount() = Document->PageCount();

    QList<TPagePicture> Pages;
    for (int i = 0; i < Count; ++i) {
        Pages.append(TPagePicture(Document, i));
        if (OnPrintPage) OnPrintPage(Pages.last(), i + 1, i + 1 == Document->PageCount());
    }
    if (OnRenderMetafile)
        for (int i = 0; i < Pages.size(); ++i) OnRenderMetafile(this, i, Pages[i]);

    if (Prop->ConvertType() == htEMF) EmfOutput(Pages);
    else EngineOutput(Pages);
    return int(Pages.size());
}

void TgtHtmlViewInterfaceEx::EngineOutput(QList<TPagePicture>& Pages)
{
    for (int i = 0; i < Pages.size(); ++i) {
        if (!Progress(i, int(Pages.size()))) break;
        TPagePicture Page = Pages[i];
        AddWatermark(Page, *Prop);
        Engine->EndPage(Page);
    }
    Engine->EndDoc();
}

void TgtHtmlViewInterfaceEx::EmfOutput(QList<TPagePicture>& Pages)
{
    TPageNumeration& N = Prop->Title()->Numeration();
    const int First = N.ContinuePrevDoc() ? 1 : N.Start();
    // The "pages" of the titles is the counter, which holds the pages of
    // this document while they are drawn.
    ProcessPageCounter() = int(Pages.size());
    for (int i = 0; i < Pages.size(); ++i) {
        if (!Progress(i, int(Pages.size()))) break;
        TPagePicture Page = Pages[i];
        AddTitle(Page, *Prop, First + i, ProcessPageCounter());
        if (OnSaveFile) {
            bool Cancel = false;
            OnSaveFile(this, Page, Cancel);
            if (Cancel) break;
            continue;
        }
        const bool Preview = Prop->Preview();
        const QString Name = Preview ? Engine->FileName + u'.' + Engine->FileExtension
                                     : Engine->FileName + QStringLiteral(".Page%1.emf").arg(i + 1);
        const QSize Target = ScaledPageSize(Page.Size(), kEmfPictureScale, kEmfPictureScale);
        QImage Picture = Page.Render(Target);
        const int PerMeter = int(std::lround(96 * kEmfPictureScale / 0.0254));
        Picture.setDotsPerMeterX(PerMeter);
        Picture.setDotsPerMeterY(PerMeter);
        const QSizeF FrameMM(Page.Width() * 25.4 / 96, Page.Height() * 25.4 / 96);
        SaveEmfPicture(Picture, FrameMM, Name);
        FSavedFiles << Name;
        if (Preview) break;
    }
}
