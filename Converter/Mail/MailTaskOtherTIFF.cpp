// TIFF output of the rendered-output mail task: the message's pages joined
// with those of its converted attached messages (or one output per attached
// message), the messages of a combined run joined, the header and footer
// painted on every page, and one file per page when multi-page output is
// off. Pages are copied between files as they are stored, without decoding;
// only stamping decodes and writes a page again, in its own stored form.

#include "Converter/Mail/MailTaskOther.h"

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/CommentProp.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/Core/PaperProp.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/HTML/HCL/hclHTMTIFFTask.h"
#include "Converter/Mail/MailContextMgr.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/Imaging/MonoStamp.h"
#include "Platform/Imaging/TiffFile.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

// A page being stamped, as the comment options paint on it. Font sizes are
// points at the screen's pixels per inch (the comment has already scaled
// them to the page's resolution). Without a painter it only measures where
// the painting goes (Painted).
class TPageCanvas : public IPaintCanvas {
public:
    TPageCanvas(QPainter* Painter, int Dpi, bool Smooth) : FPainter(Painter), FDpi(Dpi), FSmooth(Smooth)
    {
        if (!FPainter) return;
        FPainter->setRenderHint(QPainter::Antialiasing, Smooth);
        FPainter->setRenderHint(QPainter::TextAntialiasing, Smooth);
    }
    bool IsMetafile() const override { return false; }
    int PixelsPerInch() const override { return FDpi; }
    TSize TextExtent(const QString& Text, const TFont& Font) override
    {
        const QFontMetrics M(ToQFont(Font));
        return TSize{M.horizontalAdvance(Text), M.height()};
    }
    void TextOut(int X, int Y, const QString& Text, const TFont& Font, int Rotate, int Opacity) override
    {
        const QFont F = ToQFont(Font);
        const QFontMetrics M(F);
        QTransform Place;
        Place.translate(X, Y);
        Place.rotate(-Rotate);
        FPainted |= Place.mapRect(QRectF(M.boundingRect(Text)).translated(0, M.ascent())).toAlignedRect();
        if (!FPainter) return;
        QColor C(int(Font.Color & 0xFF), int((Font.Color >> 8) & 0xFF), int((Font.Color >> 16) & 0xFF));
        C.setAlpha(qBound(0, Opacity, 255));
        FPainter->save();
        FPainter->setFont(F);
        FPainter->setPen(C);
        FPainter->translate(X, Y);
        FPainter->rotate(-Rotate);
        FPainter->drawText(0, M.ascent(), Text);
        FPainter->restore();
    }
    TSize ImageSize(const QString& FileName) override
    {
        const QSize S = QImageReader(FileName).size();
        return S.isValid() ? TSize{S.width(), S.height()} : TSize{0, 0};
    }
    void DrawImage(const QString& FileName, int X, int Y, int Opacity) override
    {
        const QImage I(FileName);
        if (I.isNull()) return;
        FPainted |= QRect(QPoint(X, Y), I.size());
        if (!FPainter) return;
        FPainter->save();
        FPainter->setOpacity(qBound(0, Opacity, 255) / 255.0);
        FPainter->drawImage(X, Y, I);
        FPainter->restore();
    }
    // Where the painting went, as measured.
    QRect Painted() const { return FPainted; }

private:
    QFont ToQFont(const TFont& Font) const
    {
        QFont F(Font.Name);
        F.setPixelSize(std::max(1, int(std::lround(Font.Size * PointsToPixels()))));
        F.setBold(Font.Style.Contains(fsBold));
        F.setItalic(Font.Style.Contains(fsItalic));
        F.setUnderline(Font.Style.Contains(fsUnderline));
        F.setStrikeOut(Font.Style.Contains(fsStrikeOut));
        // Black-and-white pages take crisp text: grey edges would be dithered.
        if (!FSmooth) F.setStyleStrategy(QFont::NoAntialias);
        return F;
    }

    QPainter* FPainter;
    int FDpi;
    bool FSmooth;
    QRect FPainted;
};

// Every page of File after the pages already in Out; empty or missing files
// add nothing.
void AppendTIFFPages(TCustomTask& Task, TTiffWriter& Out, const QString& File)
{
    if (GetFileSizeByName(File) <= 0) return;
    TTiffReader In(File);
    for (int i = 0; i < In.PageCount(); ++i) {
        // A document of many pages takes its time: a stop ends it between two.
        Task.CheckStopped();
        Out.CopyPage(In, i);
    }
}

// The file of page N of a split: "name_PageN.ext".
QString GetPageFileName(const QString& FileName, int N)
{
    return ExtractFileBaseName(FileName, true) + QStringLiteral("_Page") + QString::number(N) + ExtractFileExt(FileName);
}

} // namespace

TConvertResult TMailTaskOther::CombineMessageTIFF(const QString& FileName)
{
    TMailContextManager* M = CurrentMailContextManager();
    TMailCombineList* L = M ? M->CombineList(this) : nullptr;
    if (!L) return crOK;
    QStringList Files = L->Files();
    if (!Files.contains(FileName, Qt::CaseInsensitive)) Files.prepend(FileName);
    const TConvertResult R = CombineTIFF(Files, FileName);
    L->Remove(FileName);
    return R;
}

TConvertResult TMailTaskOther::CombineTIFF(const QStringList& Files, const QString& FileName)
{
    TMailProperties& P = *Properties();
    // A combined run makes one file: one output per attached message is for
    // messages converted one by one.
    if (P.Attach().Contains(aotOneAttachPerMail) && !P.CombineFiles()) return CombineTIFFPerAttachment(Files, FileName);
    if (Files.size() > 1 || (Files.size() == 1 && Files.first() != FileName)) {
        TTiffWriter Out(FileName);
        for (const QString& F : Files) AppendTIFFPages(*this, Out, F);
        if (Out.PageCount() > 0) Out.Commit();
    }
    return crOK;
}

TConvertResult TMailTaskOther::CombineTIFFPerAttachment(const QStringList& Files, const QString& FileName)
{
    TMailProperties& P = *Properties();
    const bool AttachesFirst = P.Attach().Contains(aotAttachesFirst);
    QStringList F = Files;
    // Entry 0 is the message itself (added last when attachments go first).
    if (AttachesFirst && F.size() > 1) F.move(F.size() - 1, 0);
    // The message's attachments are named after it alone.
    const int OwnPages = GetFileSizeByName(F.value(0)) > 0 ? TTiffReader(F[0]).PageCount() : 0;
    QString Template = FileName;
    if (!Template.contains(QLatin1Char('[')) && F.size() > 2) {
        const QString Ext = ExtractFileExt(Template);
        Template.insert(Template.size() - Ext.size(), QStringLiteral(" [attach]"));
    }
    TTemplate Names(Template, QStringLiteral("[]="));

    QStringList Outputs;
    for (int d = 1; d < F.size(); ++d) {
        if (GetFileSizeByName(F[d]) <= 0) continue;
        QString Output = ExpandAttachNameTemplate(Names, F, d);
        // Two attached messages must not write one file: a name made twice,
        // or naming an input, is numbered.
        if (Outputs.contains(Output) || (Output != F[0] && F.contains(Output))) Output = UniqueOutputName(Output, true);
        {
            TTiffWriter Out(Output);
            AppendTIFFPages(*this, Out, AttachesFirst ? F[d] : F[0]);
            AppendTIFFPages(*this, Out, AttachesFirst ? F[0] : F[d]);
            Out.Commit();
        }
        if (StampTIFFPages(Output) != crOK) continue;
        Outputs << Output;
        FDestinations << Output;
        P.AddLog(liSuccess, Output, Translate(QStringLiteral("File created successfully")));
    }
    const bool Split = !P.TIFF()->Multipage();
    if (!Outputs.isEmpty()) {
        if (FDestination.contains(QLatin1Char('[')))
            MoveAttachmentsNamedAfter(FDestination, ResolveLastPage(ResolvePageMacros(FDestination, false), OwnPages));
        if (!Outputs.contains(F[0])) QFile::remove(F[0]);
        if (Split)
            for (const QString& O : std::as_const(Outputs)) SplitTIFFPages(O);
        return crOK;
    }
    // No attached message had pages: the message alone.
    QString Output = ExpandAttachNameTemplate(Names, F, 0);
    if (QFileInfo::exists(F[0])) MoveOutputFile(F[0], Output);
    const TConvertResult R = QFileInfo::exists(Output) ? FinishTIFF(Output, &Output) : crOK;
    if (R != crOK) return R;
    P.LogMacro().Add(QStringLiteral("destination"), Output);
    P.AddLog(liSuccess, Output, Translate(QStringLiteral("File created successfully")));
    return crOK;
}

QString TMailTaskOther::ExpandAttachNameTemplate(TTemplate& Names, const QStringList& Files, int d)
{
    TMailProperties& P = *Properties();
    P.NextDestinationFile();
    for (TMacro& M : Names) {
        if (M.IsName(QStringLiteral("attach_index"))) M.Value = d == 0 ? QString() : M.Get(d);
        else if (M.IsName(QStringLiteral("attach"))) M.Value = ExtractFileBaseName(Files.value(d), false);
        else if (M.IsName(QStringLiteral("dest index")) || M.IsName(QStringLiteral("dest_index")))
            M.Value = M.Get(P.DestinationIndex());
        // The rest as it was written ("[page=2]", "[last page]"): filled
        // once the output's pages are known.
        else M.Value = PendingMacro(M);
    }
    const QString Result = Names.Value();
    P.LogMacro().Add(QStringLiteral("destination"), Result);
    P.LogMacro().Add(QStringLiteral("dest index"), P.DestinationIndex());
    return Result;
}

TConvertResult TMailTaskOther::StampTIFFPages(QString& FileName)
{
    TMailProperties& P = *Properties();
    TPageTitle& Title = *P.Title();
    // Named first, now that its pages are known: the captions show the name.
    const int Pages = TTiffReader(FileName).PageCount();
    if (const TConvertResult R = SettlePageNames(FileName, Pages); R != crOK) return R;
    if (!Title.Header().IsComment() && !Title.Footer().IsComment()) {
        if (!P.LogTemplate().isEmpty()) P.LogMacro().Add(QStringLiteral("page count"), Pages);
        return crOK;
    }
    const QString Output = FileName;
    {
        TTiffReader Source(FileName);
        std::unique_ptr<TTiffWriter> Out;
        try {
            Out = std::make_unique<TTiffWriter>(Output);
        } catch (const Exception& E) {
            // The file stays as it is, unstamped.
            ShowMessage(QStringLiteral("Can not comment file %1").arg(FileName) + QStringLiteral("\r\n") + E.Message(), mtWarning);
            return crOK;
        }
        const int n = Source.PageCount();
        for (int v = 0; v < n; ++v) {
            // The documents that come next are laid out meanwhile.
            ServeHtmlLayoutEngine();
            CheckStopped();
            TTiffPageFormat Format = Source.PageFormat(v);
            Format.JpegQuality = P.TIFF()->JPEGQuality();
            Out->AddPage(StampTIFFPage(Source.ReadPage(v), v + 1, n, Output, Format), Format);
        }
        Out->Commit();
    }
    return crOK;
}

QImage TMailTaskOther::StampTIFFPage(const QImage& Read, int p, int n, const QString& Output, const TTiffPageFormat& Format)
{
    TPageTitle& Title = *Properties()->Title();
    TCommentProperties& Header = Title.Header();
    TCommentProperties& Footer = Title.Footer();
    Title.Numeration().NextPage(p);
    const int Dpi = Format.Dpi > 0 ? Format.Dpi : 96;
    const bool Smooth = Format.Color != TTiffColor::BlackWhite;
    const TRect Bounds{0, 0, Read.width(), Read.height()};
    const QString HeaderText = Header.Caption(p, n, Output), FooterText = Footer.Caption(p, n, Output);
    const auto PaintTo = [&](TPageCanvas& Canvas, bool Heads, bool Feet) {
        if (Heads) Header.PaintTo(Canvas, Dpi, Bounds, HeaderText, true);
        if (Feet) Footer.PaintTo(Canvas, Dpi, Bounds, FooterText, false);
    };
    if (!Smooth && Read.depth() == 1) {
        // Only the rows of the header and the footer are drawn in colour
        // and diffused again; the others keep their bits.
        TPageCanvas HeaderArea(nullptr, Dpi, Smooth), FooterArea(nullptr, Dpi, Smooth);
        PaintTo(HeaderArea, true, false);
        PaintTo(FooterArea, false, true);
        QImage Page = DrawOnMonoPage(Read, {HeaderArea.Painted(), FooterArea.Painted()}, [&](QPainter& Painter) {
            TPageCanvas Canvas(&Painter, Dpi, Smooth);
            PaintTo(Canvas, true, true);
        });
        if (!Page.isNull()) return Page;
    }
    QImage Page = Read.convertToFormat(QImage::Format_RGB32);
    QPainter Painter(&Page);
    TPageCanvas Canvas(&Painter, Dpi, Smooth);
    PaintTo(Canvas, true, true);
    return Page;
}

bool TMailTaskOther::StampsTIFFAsDrawn(const QString& FileName)
{
    TMailProperties& P = *Properties();
    TPageTitle& Title = *P.Title();
    if (P.ConvertType() != mctTIFF || FEmbedded || P.CombineFiles() || P.Attach().Contains(aotOneAttachPerMail)
        || FileName.contains(QLatin1Char('[')) || Title.Numeration().ContinuePrevDoc()
        || (!Title.Header().IsComment() && !Title.Footer().IsComment())
        || ThclHTMTIFFTask::TIFFFormat(*P.TIFF()).Color != TTiffColor::BlackWhite)
        return false;
    // As CombineMessageTIFF will find it: the message's file alone.
    TMailContextManager* M = CurrentMailContextManager();
    const TMailCombineList* L = M ? M->CombineList(this) : nullptr;
    const QStringList Files = L ? L->Files() : QStringList();
    return Files.isEmpty() || (Files.size() == 1 && Files.first() == FileName);
}

void TMailTaskOther::SplitTIFFPages(const QString& FileName)
{
    {
        TTiffReader Source(FileName);
        if (Source.PageCount() <= 1) return;
        for (int i = 0; i < Source.PageCount(); ++i) {
            const QString Name = GetPageFileName(FileName, i + 1);
            TTiffWriter Page(Name);
            Page.CopyPage(Source, i);
            Page.Commit();
            FDestinations << Name;
        }
    }
    QFile::remove(FileName);
}

TConvertResult TMailTaskOther::FinishTIFF(const QString& FileName, QString* Named)
{
    QString Final = FileName;
    if (!std::exchange(FStampedAsDrawn, false))
        if (const TConvertResult R = StampTIFFPages(Final); R != crOK) return R;
    if (Named) *Named = Final;
    if (!Properties()->TIFF()->Multipage()) SplitTIFFPages(Final);
    return crOK;
}
