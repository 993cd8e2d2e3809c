/*
 * Lays out a report made of bands over the rows of a data set and writes it as a PDF. ExportPDF
 * runs the renderer twice, first without a painter to count the pages and then with one to draw
 * them, so a decision about breaks must come out the same in both runs. The renderer moves a
 * position through columns and pages: fixed bands advance it by their height, while data rows may
 * grow with their text and be split over several pages. Links are noted in pixels during drawing.
 * Afterwards a PDF editor adds them, along with the document information, to the finished bytes.
 */
#include "Platform/ReportEngine/ReportEngine.h"

#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Platform/DataSet/DataSet.h"
#include "Platform/Pdf/PdfEditor.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Used for the output and for the device that measures text. The factor 0.75 in ExportPDF is 72 /
// 96, so it must change along with this value.
constexpr double kDpi = 96.0;

// "Left, top" sets those two sides. Unknown words are skipped, and an empty text gives the default
// frame.
TRptFrame ParseFrame(const QString& Text)
{
    TRptFrame F;
    for (const QString& W : Text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString S = W.trimmed().toLower();
        if (S == QLatin1String("left")) F.Left = true;
        else if (S == QLatin1String("top")) F.Top = true;
        else if (S == QLatin1String("right")) F.Right = true;
        else if (S == QLatin1String("bottom")) F.Bottom = true;
    }
    return F;
}

// Line breaks as the layout takes them.
QString LayoutText(const QString& S)
{
    QString R = S;
    // The pair must go first; otherwise "\r\n" would turn into two separators and leave an empty
    // line.
    R.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    R.replace(QLatin1Char('\r'), QChar::LineSeparator);
    R.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return R;
}

// Text with <u>, <b> and <i> kept as formats; other tags dropped and the
// common entities decoded.
QString HtmlText(const QString& Html, QList<QTextLayout::FormatRange>& Formats)
{
    QString Plain;
    // Depth counters, not flags, so nested tags work: in "<b><b>x</b>y</b>" the y is still bold.
    int U = 0, B = 0, I = 0;
    // Adds a format for the text gathered since From, using the tags open at the moment. For
    // "a<b>b</b>c" the plain text is "abc" with a single bold range, start 1 and length 1. Text
    // outside these tags gets no range, which lets Lay take its short way for unformatted text.
    auto Mark = [&](qsizetype From) {
        if (U == 0 && B == 0 && I == 0) return;
        QTextLayout::FormatRange R;
        R.start = int(From);
        R.length = int(Plain.size() - From);
        R.format.setFontUnderline(U > 0);
        if (B > 0) R.format.setFontWeight(QFont::Bold);
        R.format.setFontItalic(I > 0);
        if (R.length > 0) Formats << R;
    };
    qsizetype Start = 0;
    for (qsizetype i = 0; i < Html.size();) {
        if (Html[i] == u'<') {
            const qsizetype End = Html.indexOf(QLatin1Char('>'), i);
            // A "<" with no ">" after it is ordinary text, as in "a < b"; the rest is taken as it
            // stands and formatted by the last Mark.
            if (End < 0) {
                Plain += Html.mid(i);
                break;
            }
            // Must run before the counters change, since the text up to here belongs to the old
            // state.
            Mark(Start);
            const QString Tag = Html.mid(i + 1, End - i - 1).trimmed().toLower();
            const bool Close = Tag.startsWith(QLatin1Char('/'));
            // Cuts off attributes, so "<b class=x>" counts as "b". The whole name is compared:
            // "<br>" is not taken for bold, and is dropped without a line break.
            const QString Name = (Close ? Tag.mid(1) : Tag).section(QLatin1Char(' '), 0, 0);
            int* Counter = Name == QLatin1String("u") ? &U : Name == QLatin1String("b") ? &B : Name == QLatin1String("i") ? &I : nullptr;
            // A closing tag with no opening one leaves the counter at 0 instead of switching off
            // the next opening tag.
            if (Counter) *Counter = std::max(0, *Counter + (Close ? -1 : 1));
            i = End + 1;
            Start = Plain.size();
            continue;
        }
        // An unknown entity falls through and is copied character by character. Decoded text is
        // not looked at again: "&amp;lt;" becomes "&lt;" and not "<".
        if (Html[i] == u'&') {
            static const std::pair<const char*, char16_t> Entities[] = {
                {"&amp;", u'&'}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&quot;", u'"'}, {"&nbsp;", u'\u00A0'}};
            bool Done = false;
            for (const auto& [E, C] : Entities)
                if (Html.mid(i, qsizetype(strlen(E))).compare(QLatin1String(E), Qt::CaseInsensitive) == 0) {
                    Plain += QChar(C);
                    i += qsizetype(strlen(E));
                    Done = true;
                    break;
                }
            if (Done) continue;
        }
        Plain += Html[i++];
    }
    Mark(Start);
    return Plain;
}

} // namespace

// ---------------------------------------------------------------------------

TRptStyle* TRptStyles::Find(const QString& Name)
{
    // With double names the first one wins. The pointer leads into FStyles, so it must not be kept
    // over a call of LoadFromXML, which clears the list.
    for (auto& S : FStyles)
        if (S.Name.compare(Name, Qt::CaseInsensitive) == 0) return &S;
    return nullptr;
}

const TRptStyle* TRptStyles::Find(const QString& Name) const
{
    return const_cast<TRptStyles*>(this)->Find(Name);
}

void TRptStyles::LoadFromXML(const QByteArray& Xml)
{
    TxmlNode Root;
    TxmlParser(&Root).LoadFromBytes(Xml);
    // The element may be the root itself or lie below it. The old styles are cleared only once it
    // is found, so a wrong document leaves them in place.
    const TxmlNode* Styles = Root.IsName(QStringLiteral("styles")) ? &Root : Root.FindNode(QStringLiteral("styles"));
    if (!Styles) throw EInvalidParam(QStringLiteral("Not a style sheet: no \"styles\" element"));
    FStyles.clear();
    for (const TxmlNode* N : *Styles) {
        if (!N->IsName(QStringLiteral("style"))) continue;
        TRptStyle S;
        S.Name = N->GetValues(QStringLiteral("name"));
        S.Font = QFont(N->ValueExists(QStringLiteral("font")) ? N->GetValues(QStringLiteral("font")) : QStringLiteral("Arial"));
        const double Size = N->GetValues(QStringLiteral("size")).toDouble();
        // A size that is missing, not a number or not positive becomes 10 points.
        S.Font.setPointSizeF(Size > 0 ? Size : 10);
        S.Font.setBold(N->GetValueBool(QStringLiteral("bold")));
        S.Font.setItalic(N->GetValueBool(QStringLiteral("italic")));
        if (N->ValueExists(QStringLiteral("color"))) S.Color = QColor(N->GetValues(QStringLiteral("color")));
        if (N->ValueExists(QStringLiteral("fill"))) S.Fill = QColor(N->GetValues(QStringLiteral("fill")));
        S.Frame = ParseFrame(N->GetValues(QStringLiteral("frame")));
        // Has to follow ParseFrame, whose result replaces the whole frame and would reset the
        // colour.
        if (N->ValueExists(QStringLiteral("framecolor"))) S.Frame.Color = QColor(N->GetValues(QStringLiteral("framecolor")));
        FStyles.push_back(S);
    }
}

// ---------------------------------------------------------------------------

TRptObject* TRptBand::Find(const QString& Name) const
{
    for (const auto& O : Objects)
        if (O->Name.compare(Name, Qt::CaseInsensitive) == 0) return O.get();
    return nullptr;
}

// Removes every object of that name, while Find returns just the first. The band owns its objects,
// so pointers to the removed ones become invalid.
void TRptBand::Remove(const QString& Name)
{
    Objects.erase(std::remove_if(Objects.begin(), Objects.end(),
                                 [&](const auto& O) { return O->Name.compare(Name, Qt::CaseInsensitive) == 0; }),
                  Objects.end());
}

// ---------------------------------------------------------------------------

// Lays the report out and, with a painter, draws it. The same walk runs
// twice: first without painter to count the pages, then to draw them.
class TRptReport::TRenderer {
public:
    // The page counts from 0 and the rectangle is in pixels from the top of the page; ExportPDF
    // converts it for the PDF.
    struct TLink {
        int Page;
        QRectF Rect;
        QString Url;
    };

    // A null painter makes this a counting run. The writer is used only for new pages while
    // drawing, so it may be null only when the painter is.
    TRenderer(TRptReport& R, QPainter* P, QPdfWriter* Writer, int TotalPages)
        : FR(R), FP(P), FWriter(Writer), FTotal(TotalPages)
    {
    }

    // Returns the number of pages. With the group values A, A, B it prints header, row, row,
    // footer, header, row, footer. The data set is read from its first row on each run, so it must
    // be able to go back to the start.
    int Run()
    {
        FPageH = MMToPixels(FR.PaperHeight);
        FColW = FR.BandWidth();
        TRptBand* Footer = Visible(bkPageFooter);
        // The height of the page footer is kept free on each page, whatever the rows above it
        // need.
        FBottom = FPageH - MMToPixels(FR.BottomMargin) - (Footer ? Footer->Height : 0);
        StartPage();
        TRptBand* Data = Visible(bkMasterData);
        TRptBand* GroupHeader = Visible(bkGroupHeader);
        TRptBand* GroupFooter = Visible(bkGroupFooter);
        if (FR.Data && Data) {
            QVariant Group;
            bool First = true;
            for (FR.Data->First(); !FR.Data->Eof(); FR.Data->Next()) {
                if (GroupHeader && !GroupHeader->Condition.isEmpty()) {
                    const QVariant V = FR.Data->FieldByName(GroupHeader->Condition)->Value();
                    // Only neighbouring rows are compared, so the data must be sorted by the group
                    // field; a value that comes back later starts a new group.
                    if (First || V != Group) {
                        if (!First && GroupFooter) FixedBand(*GroupFooter);
                        FixedBand(*GroupHeader);
                        Group = V;
                    }
                }
                First = false;
                DataRow(*Data);
            }
            // Closes the last group, which no further change of value would end. With no rows at
            // all there is no group to close.
            if (!First && GroupFooter && GroupHeader) FixedBand(*GroupFooter);
        }
        EndPage();
        return FPage;
    }

    std::vector<TLink> Links;

private:
    // A memo laid out for one row.
    struct TText {
        // Text that needs no line breaking goes into Single and leaves Layout null; other text has
        // a Layout. The two marks Next and Drawn let a row be drawn in parts: DrawPart draws the
        // lines from Drawn up to Next.
        const TRptMemo* Memo = nullptr;
        TRptPrintState State;
        QFont Font;
        QColor Color;
        QString Single;                        // a one-line text, drawn as it is
        std::unique_ptr<QTextLayout> Layout;   // else its lines
        double LineH = 0;
        double TextH = 0;
        int Next = 0;                          // the end of the lines placed so far
        int Drawn = 0;                         // the end of the lines drawn so far
        double Gap = 0;
    };

    // Gives null for a missing band and for a hidden one, so the callers treat both alike.
    TRptBand* Visible(TRptBandKind Kind) const
    {
        TRptBand* B = FR.Band(Kind);
        return B && B->Visible ? B : nullptr;
    }

    void StartPage()
    {
        ++FPage;
        // The painter already starts on a first page, so one is added only from the second on.
        if (FP && FPage > 1) FWriter->newPage();
        FX = MMToPixels(FR.LeftMargin);
        FY = MMToPixels(FR.TopMargin);
        FColumn = 0;
        // The title stands on the first page only and spans all columns; the header comes below
        // it, one column wide.
        if (FPage == 1)
            if (TRptBand* Title = Visible(bkTitle)) {
                DrawFixed(*Title, FX, FY, FR.BandWidthAll());
                FY += Title->Height;
            }
        if (TRptBand* Header = Visible(bkHeader)) {
            DrawFixed(*Header, FX, FY, FColW);
            FY += Header->Height;
        }
        // Later columns of this page start here. It also serves as the test for an empty column:
        // while FY equals it, nothing has been placed yet.
        FBodyTop = FY;
    }

    void EndPage()
    {
        if (TRptBand* Footer = Visible(bkPageFooter)) DrawFixed(*Footer, MMToPixels(FR.LeftMargin), FBottom, FR.BandWidthAll());
    }

    // The next column of the page, or a new page.
    void NextColumn()
    {
        // With two columns the first call moves to the second column and the next one to a new
        // page. A column count of 0 is taken as 1.
        if (FColumn + 1 < std::max(1, FR.Columns)) {
            ++FColumn;
            FX += FColW;
            FY = FBodyTop;
            return;
        }
        EndPage();
        StartPage();
    }

    void FixedBand(TRptBand& B)
    {
        // Moves on only if the column already holds something. A band taller than a whole column
        // is drawn at its top, since a further column would offer no more room.
        if (FY + B.Height > FBottom && FY > FBodyTop) NextColumn();
        DrawFixed(B, FX, FY, FColW);
        FY += B.Height;
    }

    // Replaces names in brackets: on page 2 of 5, "[Page#] of [TotalPages#]" gives "2 of 5". An
    // unknown name stays as written with its brackets, and so does a "[" that is never closed.
    // Names are looked up in lower case, so the keys of Variables must be lower case.
    QString Expand(const QString& Text) const
    {
        QString R;
        for (qsizetype i = 0; i < Text.size();) {
            const qsizetype Close = Text[i] == u'[' ? Text.indexOf(QLatin1Char(']'), i + 1) : -1;
            if (Close < 0) {
                R += Text[i++];
                continue;
            }
            const QString Name = Text.mid(i + 1, Close - i - 1);
            if (Name.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0) R += QString::number(FPage);
            else if (Name.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0) R += QString::number(FTotal);
            else if (FR.Variables.contains(Name.toLower())) R += FR.Variables.value(Name.toLower());
            else R += Text.mid(i, Close - i + 1);
            i = Close + 1;
        }
        return R;
    }

    const TRptStyle* StyleOf(const TRptObject& O) const
    {
        return O.StyleName.isEmpty() ? nullptr : FR.Styles.Find(O.StyleName);
    }

    // The object's own frame comes first, then that of its style. The frame of the object is also
    // what remains when there is no style or its name is unknown.
    TRptFrame FrameOf(const TRptObject& O) const
    {
        if (O.OwnFrame) return O.Frame;
        const TRptStyle* S = StyleOf(O);
        return S ? S->Frame : O.Frame;
    }

    // Here a valid colour on the object beats the style. An invalid colour as the result means
    // that nothing is filled.
    QColor FillOf(const TRptObject& O) const
    {
        if (O.Fill.isValid()) return O.Fill;
        const TRptStyle* S = StyleOf(O);
        return S ? S->Fill : QColor();
    }

    void Lay(TText& T, const QString& Raw, bool AllowHTML)
    {
        const TRptMemo& M = *T.Memo;
        // At least one pixel, so that a memo narrower than its two gaps still gives the layout a
        // positive width.
        const double Width = std::max(1.0, T.State.Rect.width() - 2 * T.Gap);
        // Measured on the report's own device and not on the painter, which the counting run does
        // not have; both runs thus get the same line breaks.
        const QFontMetricsF FM(T.Font, FR.Device());
        T.LineH = FM.height();
        QList<QTextLayout::FormatRange> Formats;
        const QString Text = AllowHTML ? HtmlText(Raw, Formats) : Raw;
        const bool Breaks = Text.contains(QLatin1Char('\n')) || Text.contains(QLatin1Char('\r'));
        // The short way for the common case: plain text that fits on one line, or must not wrap,
        // needs no layout until it is drawn.
        if (Formats.isEmpty() && !Breaks && (!M.WordWrap || FM.horizontalAdvance(Text) <= Width)) {
            T.Single = Text;
            // An empty text takes no height, so it does not stretch its row.
            T.TextH = Text.isEmpty() ? 0 : T.LineH;
            return;
        }
        T.Layout = std::make_unique<QTextLayout>(LayoutText(Text), T.Font, FR.Device());
        QTextOption O;
        // A word too long for the width is broken inside the word.
        O.setWrapMode(M.WordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        O.setAlignment(M.HAlign);
        T.Layout->setTextOption(O);
        T.Layout->setFormats(Formats);
        T.Layout->beginLayout();
        double Y = 0;
        // Lines are stacked from 0 in the coordinates of the layout: three lines of 15 lie at 0,
        // 15 and 30, and TextH becomes 45. The width has to be set before the height is read.
        // DataRow relies on these positions when it splits a text.
        for (QTextLine L = T.Layout->createLine(); L.isValid(); L = T.Layout->createLine()) {
            L.setLineWidth(Width);
            L.setPosition(QPointF(0, Y));
            Y += L.height();
        }
        T.Layout->endLayout();
        T.TextH = Y;
    }

    // The memos and pictures of a band for the current row.
    void Prepare(const TRptBand& B, std::vector<TText>& Texts)
    {
        Texts.clear();
        for (const auto& O : B.Objects) {
            if (!O->Visible || O->Kind() != TRptObject::okMemo) continue;
            const auto& M = static_cast<const TRptMemo&>(*O);
            TText T;
            T.Memo = &M;
            T.State.Rect = M.Rect;
            T.State.LeftLine = FrameOf(M).Left;
            // Runs before the text is laid out because it may change the rectangle and the bold
            // flag. The rectangle is still relative to the band here. For data rows it is called
            // in the counting run too, so it should give the same result each time.
            if (M.BeforePrint) M.BeforePrint(T.State, FR.Data);
            const TRptStyle* S = StyleOf(M);
            // A style decides the font, then the memo's own font, then that of the report. The
            // callback can only add bold, not take it away.
            T.Font = S ? S->Font : M.OwnFont ? M.Font : FR.PageFont;
            if (T.State.Bold) T.Font.setBold(true);
            T.Color = S ? S->Color : M.Color;
            T.Gap = M.GapX;
            // Brackets are expanded in fixed text only; the content of a field is shown as it is.
            // A memo with a DataField needs a data set.
            const QString Raw = M.DataField.isEmpty() ? Expand(M.Text) : FR.Data->FieldByName(M.DataField)->DisplayText();
            Lay(T, Raw, M.AllowHTML);
            Texts.push_back(std::move(T));
        }
    }

    // The left side comes as a parameter and F.Left is not read, because the BeforePrint callback
    // may switch that line on or off for a single row.
    void DrawFrame(const TRptFrame& F, const QRectF& R, bool LeftLine)
    {
        if (!FP || !(LeftLine || F.Top || F.Right || F.Bottom)) return;
        FP->save();
        FP->setPen(QPen(F.Color, F.Width));
        if (LeftLine) FP->drawLine(R.topLeft(), R.bottomLeft());
        if (F.Top) FP->drawLine(R.topLeft(), R.topRight());
        if (F.Right) FP->drawLine(R.topRight(), R.bottomRight());
        if (F.Bottom) FP->drawLine(R.bottomLeft(), R.bottomRight());
        FP->restore();
    }

    // Draws lines From..To-1 of a memo laid out in T into Box, from its top
    // or, with Center, centred.
    void DrawText(const TText& T, const QRectF& Box, int From, int To, bool Center)
    {
        if (!FP) return;
        const TRptMemo& M = *T.Memo;
        const double Left = Box.left() + T.Gap;
        const double Width = Box.width() - 2 * T.Gap;
        std::unique_ptr<QTextLayout> Own;
        const QTextLayout* L = T.Layout.get();
        // A one-line text gets its layout only now, since the counting run has no use for it. From
        // and To of the caller do not apply to it and are set to its single line.
        if (!L) {
            if (T.Single.isEmpty()) return;
            Own = std::make_unique<QTextLayout>(T.Single, T.Font, FR.Device());
            QTextOption O(M.HAlign);
            O.setWrapMode(QTextOption::NoWrap);
            Own->setTextOption(O);
            Own->beginLayout();
            Own->createLine().setLineWidth(Width);
            Own->endLayout();
            L = Own.get();
            From = 0;
            To = 1;
        }
        if (From >= To) return;
        FP->save();
        // Text that does not wrap may be wider than its box, so it is cut off at the edge.
        if (!M.WordWrap) FP->setClipRect(Box);
        FP->setPen(T.Color);
        const double Top0 = L->lineAt(From).y();
        const double Bottom = L->lineAt(To - 1).y() + L->lineAt(To - 1).height();
        // Top0 is taken off so that a later part starts at the top of its box: a line at 45 in the
        // layout is drawn at GapY below the top and not 45 lower.
        double Y = Box.top() + M.GapY - Top0;
        if (Center) Y = Box.top() + (Box.height() - (Bottom - Top0)) / 2 - Top0;
        for (int i = From; i < To; ++i) DrawLine(L->lineAt(i), QPointF(Left, Y));
        if (!M.Hyperlink.isEmpty()) {
            // The link takes its left edge and width from the first line drawn and its height from
            // all of them. A text split over pages gets a link on each part.
            const QRectF Text = L->lineAt(From).naturalTextRect().translated(Left, Y);
            Links.push_back({FPage - 1, QRectF(Text.left(), Text.top(), Text.width(), Bottom - Top0), M.Hyperlink});
        }
        FP->restore();
    }

    // A line by its glyphs. The PDF writer draws outlines only, so the
    // glyphs of a bitmap font (colour emoji) are drawn as pictures.
    void DrawLine(const QTextLine& Line, const QPointF& At)
    {
        for (QGlyphRun Run : Line.glyphRuns()) {
            // The painter places the underline of a run by the line's start,
            // not by the run's glyphs: a right-aligned run was underlined
            // to the left of its text. The line is drawn under the glyphs.
            const bool Underline = Run.underline();
            Run.setUnderline(false);
            FP->drawGlyphRun(At, Run);
            const QRawFont F = Run.rawFont();
            if (Underline && !Run.positions().isEmpty()) {
                const QRectF Box = Run.boundingRect().translated(At);
                // A glyph's position lies on the baseline, and the font gives the distance of the
                // underline from there. The thickness is at least half a pixel, so that a font
                // which reports none still shows a line.
                const double Y = At.y() + Run.positions().first().y() + F.underlinePosition();
                FP->fillRect(QRectF(Box.left(), Y, Box.width(), std::max(F.lineThickness(), 0.5)), FP->pen().color());
            }
            if (!IsBitmapFont(F)) continue;
            const QList<quint32> Glyphs = Run.glyphIndexes();
            const QList<QPointF> Pos = Run.positions();
            const QList<QPointF> Adv = F.advancesForGlyphIndexes(Glyphs);
            for (qsizetype i = 0; i < Glyphs.size(); ++i) {
                const QImage Img = GlyphImage(F, Glyphs[i]);
                if (Img.isNull()) continue;
                // The picture covers the glyph's full ascent and descent, so its top lies one
                // ascent above the baseline.
                FP->drawImage(QRectF(At + Pos[i] - QPointF(0, F.ascent()), QSizeF(Adv[i].x(), F.ascent() + F.descent())), Img);
            }
        }
    }

    // Looks for the font tables CBDT and sbix, which hold glyphs as bitmaps. The answer is kept
    // per family and style because the question comes up for every run of glyphs.
    bool IsBitmapFont(const QRawFont& F)
    {
        const QString Key = F.familyName() + QLatin1Char('|') + F.styleName();
        auto It = FBitmapFonts.constFind(Key);
        if (It == FBitmapFonts.constEnd())
            It = FBitmapFonts.insert(Key, !F.fontTable("CBDT").isEmpty() || !F.fontTable("sbix").isEmpty());
        return It.value();
    }

    // A glyph drawn four times as large as it is shown, on a clear ground.
    QImage GlyphImage(const QRawFont& F, quint32 Glyph)
    {
        // The key holds family and glyph but no size: the first use decides the resolution, and
        // drawImage scales the picture for other sizes.
        const QString Key = F.familyName() + QLatin1Char('|') + QString::number(Glyph);
        if (const auto It = FGlyphImages.constFind(Key); It != FGlyphImages.constEnd()) return It.value();
        QRawFont Big(F);
        Big.setPixelSize(F.pixelSize() * 4);
        const QSize Size(int(std::ceil(Big.advancesForGlyphIndexes({Glyph}).value(0).x())), int(std::ceil(Big.ascent() + Big.descent())));
        QImage Img;
        // A glyph with no advance has nothing to show. The null image is cached as well, and
        // DrawLine skips it.
        if (!Size.isEmpty()) {
            Img = QImage(Size, QImage::Format_ARGB32_Premultiplied);
            Img.fill(Qt::transparent);
            QPainter P(&Img);
            QGlyphRun Run;
            Run.setRawFont(Big);
            Run.setGlyphIndexes({Glyph});
            // Puts the baseline one ascent below the top, so that the glyph lies inside the image.
            Run.setPositions({QPointF(0, Big.ascent())});
            P.drawGlyphRun(QPointF(0, 0), Run);
        }
        FGlyphImages.insert(Key, Img);
        return Img;
    }

    void DrawOther(const TRptObject& O, const QRectF& R)
    {
        if (!FP || !O.Visible) return;
        switch (O.Kind()) {
        case TRptObject::okShape: {
            FP->save();
            const TRptFrame F = FrameOf(O);
            const QColor Fill = FillOf(O);
            FP->setBrush(Fill.isValid() ? QBrush(Fill) : QBrush(Qt::NoBrush));
            // Any one side in the frame gives the shape its whole outline; single sides are not
            // drawn apart here.
            FP->setPen(F.Left || F.Top || F.Right || F.Bottom ? QPen(F.Color, F.Width) : QPen(Qt::NoPen));
            FP->drawRoundedRect(R, static_cast<const TRptShape&>(O).Radius, static_cast<const TRptShape&>(O).Radius);
            FP->restore();
            break;
        }
        case TRptObject::okGradient: {
            const auto& G = static_cast<const TRptGradient&>(O);
            QLinearGradient L(R.topLeft(), R.bottomLeft());
            L.setColorAt(0, G.BeginColor);
            L.setColorAt(1, G.EndColor);
            FP->fillRect(R, L);
            DrawFrame(FrameOf(O), R, FrameOf(O).Left);
            break;
        }
        case TRptObject::okPicture: {
            const auto& Pic = static_cast<const TRptPicture&>(O);
            // The callback gets a rectangle in page coordinates, whereas that of a memo is
            // relative to its band. It runs only while drawing.
            TRptPrintState S{R, false, FrameOf(O).Left};
            if (O.BeforePrint) O.BeforePrint(S, FR.Data);
            const QRectF Box = S.Rect;
            TField* F = FR.Data && !Pic.DataField.isEmpty() ? FR.Data->FindField(Pic.DataField) : nullptr;
            // No data set, no such field, a null value or bytes that are not an image all lead to
            // an empty image; the frame is still drawn.
            QImage Img = F && !F->IsNull() ? QImage::fromData(F->AsBytes()) : QImage();
            if (!Img.isNull()) {
                QSizeF Size = Img.size();
                // Pictures are only made smaller, never larger. One of 400 by 200 in a box of 100
                // by 100 becomes 100 by 50.
                if (Size.width() > Box.width() || Size.height() > Box.height()) Size.scale(Box.size(), Qt::KeepAspectRatio);
                const QPointF At = Pic.Center ? Box.center() - QPointF(Size.width() / 2, Size.height() / 2) : Box.topLeft();
                FP->drawImage(QRectF(At, Size), Img);
            }
            DrawFrame(FrameOf(O), Box, S.LeftLine);
            break;
        }
        default: break;
        }
    }

    // A band of fixed height at (X, Y), Width wide.
    void DrawFixed(const TRptBand& B, double X, double Y, double Width)
    {
        // The height of such a band does not depend on its content, so the counting run can leave
        // it out.
        if (!FP) return;
        std::vector<TText> Texts;
        // Shapes and pictures go first so that the texts lie on top of them.
        for (const auto& O : B.Objects)
            if (O->Kind() != TRptObject::okMemo) DrawOther(*O, O->Rect.translated(X, Y));
        Prepare(B, Texts);
        for (const TText& T : Texts) {
            const QRectF R = T.State.Rect.translated(X, Y);
            const QColor Fill = FillOf(*T.Memo);
            if (Fill.isValid()) FP->fillRect(R, Fill);
            DrawText(T, R, 0, T.Layout ? T.Layout->lineCount() : 0, T.Memo->VCenter);
            DrawFrame(FrameOf(*T.Memo), R, T.State.LeftLine);
        }
        Q_UNUSED(Width);
    }

    // Places one row of data. It goes at the current position if it fits, else at the top of the
    // next column, and only a row higher than a whole column is split.
    void DataRow(const TRptBand& B)
    {
        std::vector<TText> Texts;
        Prepare(B, Texts);
        double H = B.Height;
        // Only memos marked Stretch make the row grow. With a band of 20, a text of 45 and a GapY
        // of 2 the row is 49 high.
        for (const TText& T : Texts)
            if (T.Memo->Stretch) H = std::max(H, T.TextH + 2 * T.Memo->GapY);
        const double Room = FBottom - FBodyTop;
        if (FY + H <= FBottom) {
            DrawRow(B, Texts, H, true);
            FY += H;
            return;
        }
        // A row too high for any column moves on only if this one is already in use; at the top of
        // an empty column it starts right here.
        if (H <= Room || FY > FBodyTop) NextColumn();
        if (H <= Room) {
            DrawRow(B, Texts, H, true);
            FY += H;
            return;
        }
        // Taller than a page: as many whole lines of each text as fit, then
        // the rest on the next pages.
        bool FirstPart = true;
        for (;;) {
            const double Avail = FBottom - FY;
            double Used = 0;
            bool More = false;
            for (TText& T : Texts) {
                // Each pass places as many lines of every text as the column holds. With 10 lines
                // of 15, a GapY of 2 and 100 pixels free, six lines fit (94) and a seventh would
                // need 109. The next column then takes the other four in 64 pixels.
                const int Count = T.Layout ? T.Layout->lineCount() : (T.Single.isEmpty() ? 0 : 1);
                int To = T.Next;
                const double Start = T.Layout && T.Next < Count ? T.Layout->lineAt(T.Next).y() : 0;
                while (To < Count) {
                    const double Bottom = T.Layout ? T.Layout->lineAt(To).y() + T.Layout->lineAt(To).height() : T.LineH;
                    // The first line of a pass is taken even if it is too high. Without that a
                    // line higher than the column would never be placed and the loop would not
                    // end.
                    if (To > T.Next && Bottom - Start + 2 * T.Memo->GapY > Avail) break;
                    ++To;
                }
                if (To > T.Next) {
                    const double End = T.Layout ? T.Layout->lineAt(To - 1).y() + T.Layout->lineAt(To - 1).height() : T.LineH;
                    Used = std::max(Used, End - Start + 2 * T.Memo->GapY);
                }
                T.Next = To;
                More = More || To < Count;
            }
            // A part with more to follow fills the column to its end. The last one is only as high
            // as its text, but a row that ends in its first part keeps at least the height of the
            // band.
            const double Part = More ? Avail : std::max(Used, FirstPart ? B.Height : 0.0);
            DrawPart(B, Texts, Part, FirstPart);
            FY += Part;
            FirstPart = false;
            if (!More) break;
            NextColumn();
        }
    }

    void DrawRow(const TRptBand& B, std::vector<TText>& Texts, double H, bool First)
    {
        // Marks all lines as placed. A text without a layout gets 1 even when it is empty, which
        // is the mark DrawPart tests for.
        for (TText& T : Texts) T.Next = T.Layout ? T.Layout->lineCount() : 1;
        DrawPart(B, Texts, H, First, true);
    }

    // Draws the lines noted as drawn last (from the previous Next) in a part
    // of the band's row H high.
    void DrawPart(const TRptBand& B, std::vector<TText>& Texts, double H, bool First, bool Whole = false)
    {
        if (!FP) {
            // The marks move on in the counting run too, as they do when drawing.
            for (TText& T : Texts) T.Drawn = T.Next;
            return;
        }
        // Shapes and pictures belong to the first part of a split row and are not repeated on the
        // later ones.
        if (First)
            for (const auto& O : B.Objects)
                if (O->Kind() != TRptObject::okMemo) {
                    QRectF R = O->Rect.translated(FX, FY);
                    if (O->Kind() == TRptObject::okPicture) R.setHeight(std::max(R.height(), std::min(H, O->Rect.height())));
                    DrawOther(*O, R);
                }
        for (TText& T : Texts) {
            QRectF R = T.State.Rect.translated(FX, FY);
            // A stretched memo fills the whole part, so its background and frame match the height
            // of the row; others keep their own height.
            if (T.Memo->Stretch) R.setHeight(H);
            const QColor Fill = FillOf(*T.Memo);
            if (Fill.isValid()) FP->fillRect(R, Fill);
            // Centring applies to whole rows only; the parts of a split row start at the top so
            // that the text reads on from page to page.
            if (T.Layout) DrawText(T, R, T.Drawn, T.Next, Whole && T.Memo->VCenter);
            else if (T.Drawn == 0 && T.Next > 0) DrawText(T, R, 0, 0, Whole && T.Memo->VCenter);
            T.Drawn = T.Next;
            DrawFrame(FrameOf(*T.Memo), R, T.State.LeftLine);
        }
    }

    TRptReport& FR;
    QPainter* FP;
    QPdfWriter* FWriter;
    int FTotal;
    int FPage = 0;
    int FColumn = 0;
    double FPageH = 0, FColW = 0, FBottom = 0, FBodyTop = 0;
    double FX = 0, FY = 0;
    QHash<QString, bool> FBitmapFonts;
    QHash<QString, QImage> FGlyphImages;
};

// ---------------------------------------------------------------------------

TRptReport::TRptReport()
{
    PageFont = QFont(QStringLiteral("Arial"));
    PageFont.setPointSizeF(10);
}

TRptReport::~TRptReport() = default;

// The report owns the band. The pointer stays valid while more bands are added, because the list
// holds pointers to them, and ends with RemoveBand.
TRptBand* TRptReport::AddBand(TRptBandKind Kind, const QString& Name, double Height)
{
    FBands.push_back(std::make_unique<TRptBand>(Kind, Name, Height));
    return FBands.back().get();
}

// Returns the first band of the kind. The renderer gets its bands through this, so a second one of
// the same kind is not printed.
TRptBand* TRptReport::Band(TRptBandKind Kind) const
{
    for (const auto& B : FBands)
        if (B->Kind == Kind) return B.get();
    return nullptr;
}

TRptBand* TRptReport::FindBand(const QString& Name) const
{
    for (const auto& B : FBands)
        if (B->Name.compare(Name, Qt::CaseInsensitive) == 0) return B.get();
    return nullptr;
}

void TRptReport::RemoveBand(TRptBandKind Kind)
{
    FBands.erase(std::remove_if(FBands.begin(), FBands.end(), [&](const auto& B) { return B->Kind == Kind; }), FBands.end());
}

// Searches the bands in the order they were added, so with double names the object in the earliest
// band is found.
TRptObject* TRptReport::FindObject(const QString& Name) const
{
    for (const auto& B : FBands)
        if (TRptObject* O = B->Find(Name)) return O;
    return nullptr;
}

// Paper 210 mm wide with margins of 10 mm and two columns leaves 95 mm for each.
double TRptReport::BandWidth() const
{
    return BandWidthAll() / std::max(1, Columns);
}

double TRptReport::BandWidthAll() const
{
    return MMToPixels(PaperWidth - LeftMargin - RightMargin);
}

// Made on first use, and used in this code only to measure text. It has the resolution of the real
// output, so measured widths match drawn ones. The buffer is kept in a member because the writer
// holds a pointer to it.
QPagedPaintDevice* TRptReport::Device() const
{
    if (!FDevice) {
        auto* Self = const_cast<TRptReport*>(this);
        Self->FMetricsBuffer = std::make_unique<QBuffer>();
        auto W = std::make_unique<QPdfWriter>(Self->FMetricsBuffer.get());
        W->setResolution(int(kDpi));
        Self->FDevice = std::move(W);
    }
    return FDevice.get();
}

int TRptReport::ExportPDF(QIODevice& Output, const TRptInfo& Info)
{
    // Counting the pages first lets every page show the total.
    const int Total = TRenderer(*this, nullptr, nullptr, 0).Run();

    QByteArray Pdf;
    std::vector<TRenderer::TLink> Links;
    {
        QBuffer Buffer(&Pdf);
        Buffer.open(QIODevice::WriteOnly);
        QPdfWriter Writer(&Buffer);
        Writer.setResolution(int(kDpi));
        Writer.setCreator(Info.Creator);
        Writer.setTitle(Info.Title);
        // The page has no margins of its own because the renderer adds those of the report to its
        // positions.
        Writer.setPageLayout(QPageLayout(QPageSize(QSizeF(PaperWidth, PaperHeight), QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter Painter;
        if (!Painter.begin(&Writer)) throw EInOutError(QStringLiteral("Cannot start the PDF of the report"));
        TRenderer R(*this, &Painter, &Writer, Total);
        R.Run();
        // Finishes the document. Only after that, and once the writer and buffer are gone at the
        // end of this block, is Pdf complete for the editor.
        Painter.end();
        Links = std::move(R.Links);
    }

    // Information and links through the PDF editor.
    TPdfEditor Editor(Pdf);
    Editor.SetInfo("Title", Info.Title);
    Editor.SetInfo("Subject", Info.Subject);
    Editor.SetInfo("Author", Info.Author);
    Editor.SetInfo("Creator", Info.Creator);
    Editor.SetInfo("Producer", Info.Producer);
    // The writer names a glyph by the first character that shows it, and
    // CJK ideographs share theirs with the radicals before them ("山" would
    // read as "⼭"): radicals read as the ideographs they stand for.
    Editor.MapToUnicode([](const QString& Text) {
        for (const QChar C : Text)
            if (C.unicode() < 0x2E80 || C.unicode() > 0x2FDF) return Text;
        return Text.normalized(QString::NormalizationForm_KC);
    });
    // The page height in points: 297 mm give about 841.89.
    const double PageH = PaperHeight * 72 / 25.4;
    for (const auto& L : Links) {
        // PDF coordinates start at the bottom of the page. On that page a link 96 pixels from the
        // left and from the top and 16 high has its lower edge at 112 pixels, or 84 points, so it
        // lies at x 72 and y 757.89 and is 12 high.
        const QRectF R(L.Rect.left() * 0.75, PageH - L.Rect.bottom() * 0.75, L.Rect.width() * 0.75, L.Rect.height() * 0.75);
        Editor.AddUriLink({L.Page, R, L.Url.toUtf8()});
    }
    Pdf = Editor.Save(TPdfSaveOptions());
    // A write that takes only some of the bytes counts as a failure too.
    if (Output.write(Pdf) != Pdf.size())
        throw EInOutError(QStringLiteral("Cannot write the report: %1").arg(Output.errorString()));
    return Total;
}
