#include "Platform/Pdf/PdfToXpsPage.h"

#include "Platform/Pdf/PdfColorSpace.h"
#include "Platform/Pdf/PdfContentLexer.h"
#include "Platform/Pdf/PdfFontReader.h"
#include "Platform/Pdf/PdfImageReader.h"
#include "Platform/Pdf/PdfNumbers.h"
#include "Platform/Pdf/PdfPageDrawing.h"
#include "Platform/Pdf/PdfShading.h"
#include "Platform/Pdf/XpsGlyphRun.h"
#include "Platform/Pdf/XpsResources.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// Points to 1/96 inch.
constexpr double kUnits = 96.0 / 72.0;
// Forms and glyph procedures drawn within one another, at most.
constexpr int kMaxNesting = 16;
// Saved graphics states, at most (deeper saves are ignored with their restores).
constexpr size_t kMaxStates = 4096;
// Operations run for one page (forms and glyph procedures drawn many times
// count each time) and bytes of its markup, at most: a page beyond either
// is left empty. The densest pages of mail run some 100,000.
constexpr qint64 kMaxOperations = 4'000'000;
constexpr int kMaxDrawn = 100'000;
constexpr qsizetype kMaxMarkup = 256 << 20;
// Links of a page carried over, at most.
constexpr int kMaxLinks = 10'000;
// How far a glyph may lie above or below the first of its run, and back
// from the glyph before it, and stay in the run, in ems: marks are drawn
// so, lines are further apart.
constexpr double kMaxBaselineShift = 0.75;
constexpr double kMaxBackStep = 1;
// The width of the thinnest line (a line width of 0), in 1/96 inch.
constexpr double kHairline = 0.75;

enum class TOp {
    Save, Restore, Concat, LineWidth, Cap, Join, Miter, Dash, State,
    Move, Line, Curve, CurveV, CurveY, ClosePath, Rect,
    Stroke, CloseStroke, Fill, FillEvenOdd, FillStroke, FillStrokeEvenOdd, CloseFillStroke, CloseFillStrokeEvenOdd,
    EndPath, Clip, ClipEvenOdd,
    StrokeSpace, FillSpace, StrokeColor, FillColor, StrokeGray, FillGray, StrokeRgb, FillRgb, StrokeCmyk, FillCmyk,
    BeginText, EndText, CharSpacing, WordSpacing, HScale, Leading, Font, Render, Rise,
    TextMove, TextMoveLeading, TextMatrix, NextLine, Show, ShowArray, NextLineShow, NextLineShowSpaced,
    Glyph0, Glyph1, XObject, Shading, InlineImage, BeginMarked, BeginMarkedWith, EndMarked,
};

const std::unordered_map<std::string, TOp>& Operators()
{
    static const std::unordered_map<std::string, TOp> Map{
        {"q", TOp::Save}, {"Q", TOp::Restore}, {"cm", TOp::Concat}, {"w", TOp::LineWidth}, {"J", TOp::Cap},
        {"j", TOp::Join}, {"M", TOp::Miter}, {"d", TOp::Dash}, {"gs", TOp::State}, {"m", TOp::Move},
        {"l", TOp::Line}, {"c", TOp::Curve}, {"v", TOp::CurveV}, {"y", TOp::CurveY}, {"h", TOp::ClosePath},
        {"re", TOp::Rect}, {"S", TOp::Stroke}, {"s", TOp::CloseStroke}, {"f", TOp::Fill}, {"F", TOp::Fill},
        {"f*", TOp::FillEvenOdd}, {"B", TOp::FillStroke}, {"B*", TOp::FillStrokeEvenOdd},
        {"b", TOp::CloseFillStroke}, {"b*", TOp::CloseFillStrokeEvenOdd}, {"n", TOp::EndPath}, {"W", TOp::Clip},
        {"W*", TOp::ClipEvenOdd}, {"CS", TOp::StrokeSpace}, {"cs", TOp::FillSpace}, {"SC", TOp::StrokeColor},
        {"SCN", TOp::StrokeColor}, {"sc", TOp::FillColor}, {"scn", TOp::FillColor}, {"G", TOp::StrokeGray},
        {"g", TOp::FillGray}, {"RG", TOp::StrokeRgb}, {"rg", TOp::FillRgb}, {"K", TOp::StrokeCmyk},
        {"k", TOp::FillCmyk}, {"BT", TOp::BeginText}, {"ET", TOp::EndText}, {"Tc", TOp::CharSpacing},
        {"Tw", TOp::WordSpacing}, {"Tz", TOp::HScale}, {"TL", TOp::Leading}, {"Tf", TOp::Font},
        {"Tr", TOp::Render}, {"Ts", TOp::Rise}, {"Td", TOp::TextMove}, {"TD", TOp::TextMoveLeading},
        {"Tm", TOp::TextMatrix}, {"T*", TOp::NextLine}, {"Tj", TOp::Show}, {"TJ", TOp::ShowArray},
        {"'", TOp::NextLineShow}, {"\"", TOp::NextLineShowSpaced}, {"d0", TOp::Glyph0}, {"d1", TOp::Glyph1},
        {"Do", TOp::XObject}, {"sh", TOp::Shading}, {"BI", TOp::InlineImage}, {"BMC", TOp::BeginMarked},
        {"BDC", TOp::BeginMarkedWith}, {"EMC", TOp::EndMarked}};
    return Map;
}

struct TPaint {
    TPdfColorSpace Space;
    double R = 0, G = 0, B = 0;
    bool Pattern = false;
    std::string PatternName;  // of the resources' /Pattern entries
};

struct TState {
    QTransform Ctm;
    TXpsCanvasChainPtr Canvas;
    TPaint Fill, Stroke;
    double FillAlpha = 1, StrokeAlpha = 1;
    QString Blend;  // a blend mode the markup has none for
    bool SoftMask = false;
    double LineWidth = 1, Miter = 10, DashPhase = 0;
    int Cap = 0, Join = 0;
    std::vector<double> Dash;
    QPDFObjectHandle FontDict;
    std::shared_ptr<const TPdfFont> Font;
    double FontSize = 0, CharSpacing = 0, WordSpacing = 0, HScale = 1, Leading = 0, Rise = 0;
    int Render = 0;
    bool ColourLocked = false;  // an uncoloured glyph procedure: colours are the text's
};

struct TMarked {
    bool Actual = false;  // a span with its actual text
    QString Text;
    int Glyphs = 0;       // glyphs drawn in it so far
};

struct TSegment {
    enum TKind { Move, Line, Cubic, Close } Kind;
    QPointF P[3];
};

// The box of the page that is shown: its crop box, else its media box.
QPDFObjectHandle::Rectangle ShownBox(QPDFPageObjectHelper& Page)
{
    for (QPDFObjectHandle Box : {Page.getCropBox(false, false), Page.getMediaBox(false)}) {
        if (!Box.isRectangle()) continue;
        const QPDFObjectHandle::Rectangle R = Box.getArrayAsRectangle();
        const QPDFObjectHandle::Rectangle N(std::min(R.llx, R.urx), std::min(R.lly, R.ury), std::max(R.llx, R.urx),
                                            std::max(R.lly, R.ury));
        if (N.urx - N.llx > 0.5 && N.ury - N.lly > 0.5) return N;
    }
    return QPDFObjectHandle::Rectangle(0, 0, 612, 792);
}

int Rotation(QPDFPageObjectHelper& Page)
{
    QPDFObjectHandle R = Page.getAttribute("/Rotate", false);
    const int Degrees = R.isInteger() ? int(R.getIntValue() % 360) : 0;
    return ((Degrees + 360) % 360) / 90 * 90;
}

QRectF RectOf(const QPDFObjectHandle::Rectangle& R)
{
    return QRectF(QPointF(R.llx, R.lly), QPointF(R.urx, R.ury)).normalized();
}

bool Near(double A, double B, double Tolerance = 1e-6)
{
    return std::abs(A - B) <= Tolerance;
}

bool SameLinear(const QTransform& A, const QTransform& B)
{
    return Near(A.m11(), B.m11(), 1e-5) && Near(A.m12(), B.m12(), 1e-5) && Near(A.m21(), B.m21(), 1e-5)
           && Near(A.m22(), B.m22(), 1e-5);
}

// The default space of Page to its XPS page (1/96 inch from the top left
// of the box shown, turned by /Rotate).
QTransform PageToXps(QPDFPageObjectHelper& Page)
{
    const QPDFObjectHandle::Rectangle Box = ShownBox(Page);
    const double Llx = Box.llx, Lly = Box.lly, Urx = Box.urx, Ury = Box.ury;
    const double S = kUnits;
    switch (Rotation(Page)) {
    case 90: return QTransform(0, S, S, 0, -Lly * S, -Llx * S);
    case 180: return QTransform(-S, 0, 0, S, Urx * S, -Lly * S);
    case 270: return QTransform(0, -S, -S, 0, Ury * S, Urx * S);
    default: return QTransform(S, 0, 0, -S, -Llx * S, Ury * S);
    }
}

// A glyph run being gathered: glyphs of one font, size and brush along one
// baseline (marks drawn above or below it, or back over their letter,
// included), in the coordinates of its render transform.
struct TGlyphRun {
    bool Active = false;
    QByteArray FontPart, Fill;
    double Em = 0;
    QTransform Turn;  // the render transform (no translation); identity for upright text
    bool Turned = false;
    TXpsCanvasChainPtr Canvas;
    bool Mapped = false; // some glyph has characters
    QPointF Origin;      // of the first glyph
    QPointF Last;        // of the last glyph
    QPointF NextNatural; // where the glyph after the last would go
    std::vector<TXpsRunGlyph> Glyphs;
    std::shared_ptr<const TPdfFont> Font;  // for the outlines of its glyphs
};

// How the glyphs of one string are shown.
struct TGlyphStyle {
    QByteArray Part, Fill;
    double Em = 0;
    QTransform Turn, Back;
    bool Turned = false;
};

class TTranslator {
public:
    // PagePicture gives the whole page drawn at some resolution, for what
    // the markup can't show.
    TTranslator(QPDFPageObjectHelper& Page, TXpsResources& Resources, const std::function<QImage()>& PagePicture)
        : FPage(Page), FResources(&Resources), FPagePicture(PagePicture), FSize(XpsPageSize(Page)),
          FMarkup(FSize.width(), FSize.height())
    {
    }
    // What the page draws goes to Drawing rather than into markup.
    TTranslator(QPDFPageObjectHelper& Page, TPdfPageDrawing& Drawing)
        : FPage(Page), FDrawing(&Drawing), FSize(XpsPageSize(Page)), FMarkup(FSize.width(), FSize.height())
    {
    }

    // The page's text alone, given without being shown, over Below (the
    // markup of a picture of the page); text of a font that can't be read
    // is left out.
    TXpsPage RunText(const QByteArray& Below)
    {
        ++FHidden;
        if (!Below.isEmpty()) FMarkup.Add(nullptr, Below);
        return Run();
    }

    TXpsPage Run()
    {
        FState.Ctm = PageTransform();
        Pl_Buffer Out("page content");
        FPage.pipeContents(&Out);
        const std::unique_ptr<Buffer> Bytes(Out.getBuffer());
        const std::string Content(reinterpret_cast<const char*>(Bytes->getBuffer()), Bytes->getSize());
        RunContent(Content, FPage.getAttribute("/Resources", false), 0);
        FlushRun();
        FlushArea();
        for (const QByteArray& Link : XpsPageLinks(FPage)) FMarkup.Add(nullptr, Link);
        return TXpsPage{FMarkup.Finish(), FSize, QStringList(FUnshown.begin(), FUnshown.end())};
    }

private:
    QTransform PageTransform() { return PageToXps(FPage); }

    // ---- Content ---------------------------------------------------------------

    void RunContent(const std::string& Bytes, QPDFObjectHandle Resources, int Depth)
    {
        if (Depth > kMaxNesting) throw EXpsInexpressible(QStringLiteral("forms drawn within one another too deeply"));
        const QPDFObjectHandle OuterResources = FCurrentResources;
        const QTransform OuterBase = FBaseCtm;
        FCurrentResources = Resources;
        FBaseCtm = FState.Ctm;
        const size_t Saved = FStack.size();
        TPdfContentLexer Lexer(Bytes);
        TPdfOperation Op;
        while (Lexer.Next(Op)) {
            if (++FOperations > kMaxOperations || FMarkup.Size() > kMaxMarkup)
                throw EXpsTooMuchDrawing(QStringLiteral("more drawing than a page is made of"));
            Apply(Op, Depth);
        }
        // States a stream left saved go with it.
        DropStates(Saved);
        FCurrentResources = OuterResources;
        FBaseCtm = OuterBase;
    }

    double N(const TPdfOperation& Op, size_t i) const
    {
        return i < Op.Operands.size() && Op.Operands[i].IsNumber() ? Op.Operands[i].Value : 0;
    }
    QPointF P(const TPdfOperation& Op, size_t i) const { return QPointF(N(Op, i), N(Op, i + 1)); }

    void Apply(TPdfOperation& Op, int Depth)
    {
        const auto It = Operators().find(Op.Operator);
        if (It == Operators().end()) return; // compatibility sections, unknown operators
        switch (It->second) {
        case TOp::Save:
            if (FStack.size() < kMaxStates) PushState();
            else ++FIgnoredSaves;
            break;
        case TOp::Restore: Restore(); break;
        case TOp::Concat:
            FState.Ctm = QTransform(N(Op, 0), N(Op, 1), N(Op, 2), N(Op, 3), N(Op, 4), N(Op, 5)) * FState.Ctm;
            break;
        case TOp::LineWidth: FState.LineWidth = std::abs(N(Op, 0)); break;
        case TOp::Cap: FState.Cap = BoundedInt(N(Op, 0), 0, 2); break;
        case TOp::Join: FState.Join = BoundedInt(N(Op, 0), 0, 2); break;
        case TOp::Miter: FState.Miter = std::max(1.0, N(Op, 0)); break;
        case TOp::Dash:
            if (!Op.Operands.empty()) SetDash(Op.Operands[0], N(Op, 1));
            break;
        case TOp::State:
            if (!Op.Operands.empty() && Op.Operands[0].Kind == TPdfOperand::Name) ApplyState(Op.Operands[0].Text);
            break;
        case TOp::Move:
            FSegments.push_back({TSegment::Move, {P(Op, 0)}});
            FCurrent = FStart = P(Op, 0);
            break;
        case TOp::Line:
            LineTo(P(Op, 0));
            break;
        case TOp::Curve: CurveTo(P(Op, 0), P(Op, 2), P(Op, 4)); break;
        case TOp::CurveV: CurveTo(FCurrent, P(Op, 0), P(Op, 2)); break;
        case TOp::CurveY: CurveTo(P(Op, 0), P(Op, 2), P(Op, 2)); break;
        case TOp::ClosePath: ClosePath(); break;
        case TOp::Rect: {
            const double X = N(Op, 0), Y = N(Op, 1), W = N(Op, 2), H = N(Op, 3);
            FSegments.push_back({TSegment::Move, {QPointF(X, Y)}});
            FSegments.push_back({TSegment::Line, {QPointF(X + W, Y)}});
            FSegments.push_back({TSegment::Line, {QPointF(X + W, Y + H)}});
            FSegments.push_back({TSegment::Line, {QPointF(X, Y + H)}});
            FSegments.push_back({TSegment::Close, {}});
            FCurrent = FStart = QPointF(X, Y);
            break;
        }
        case TOp::Stroke: PaintPath(false, false, true); break;
        case TOp::CloseStroke:
            ClosePath();
            PaintPath(false, false, true);
            break;
        case TOp::Fill: PaintPath(true, false, false); break;
        case TOp::FillEvenOdd: PaintPath(true, true, false); break;
        case TOp::FillStroke: PaintPath(true, false, true); break;
        case TOp::FillStrokeEvenOdd: PaintPath(true, true, true); break;
        case TOp::CloseFillStroke:
            ClosePath();
            PaintPath(true, false, true);
            break;
        case TOp::CloseFillStrokeEvenOdd:
            ClosePath();
            PaintPath(true, true, true);
            break;
        case TOp::EndPath: PaintPath(false, false, false); break;
        case TOp::Clip: FClip = 1; break;
        case TOp::ClipEvenOdd: FClip = 2; break;
        case TOp::StrokeSpace:
        case TOp::FillSpace: {
            if (FState.ColourLocked || Op.Operands.empty()) break;
            TPaint& Paint = It->second == TOp::FillSpace ? FState.Fill : FState.Stroke;
            Paint.Space = Op.Operands[0].Kind == TPdfOperand::Name
                              ? TPdfColorSpace::Read(QPDFObjectHandle::newName(Op.Operands[0].Text), FCurrentResources)
                              : TPdfColorSpace::Device("/Unknown");
            Paint.Pattern = Paint.Space.Kind() == TPdfColorSpace::Pattern;
            Paint.Space.Initial(Paint.R, Paint.G, Paint.B);
            break;
        }
        case TOp::StrokeColor:
        case TOp::FillColor: {
            if (FState.ColourLocked) break;
            TPaint& Paint = It->second == TOp::FillColor ? FState.Fill : FState.Stroke;
            if (Paint.Space.Kind() == TPdfColorSpace::Pattern) {
                Paint.PatternName = !Op.Operands.empty() && Op.Operands.back().Kind == TPdfOperand::Name
                                        ? Op.Operands.back().Text
                                        : std::string();
                break;
            }
            double C[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < 4 && i < Op.Operands.size(); ++i) C[i] = N(Op, i);
            Paint.Space.ToRgb(C, Paint.R, Paint.G, Paint.B);
            break;
        }
        case TOp::StrokeGray: SetDeviceColour(FState.Stroke, "/DeviceGray", Op); break;
        case TOp::FillGray: SetDeviceColour(FState.Fill, "/DeviceGray", Op); break;
        case TOp::StrokeRgb: SetDeviceColour(FState.Stroke, "/DeviceRGB", Op); break;
        case TOp::FillRgb: SetDeviceColour(FState.Fill, "/DeviceRGB", Op); break;
        case TOp::StrokeCmyk: SetDeviceColour(FState.Stroke, "/DeviceCMYK", Op); break;
        case TOp::FillCmyk: SetDeviceColour(FState.Fill, "/DeviceCMYK", Op); break;
        case TOp::BeginText:
            FTextMatrix = FLineMatrix = QTransform();
            break;
        case TOp::EndText: break;
        case TOp::CharSpacing: FState.CharSpacing = N(Op, 0); break;
        case TOp::WordSpacing: FState.WordSpacing = N(Op, 0); break;
        case TOp::HScale: FState.HScale = N(Op, 0) / 100; break;
        case TOp::Leading: FState.Leading = N(Op, 0); break;
        case TOp::Font:
            if (!Op.Operands.empty() && Op.Operands[0].Kind == TPdfOperand::Name) {
                FState.FontDict = FCurrentResources.getKeyIfDict("/Font").getKeyIfDict(Op.Operands[0].Text);
                FState.Font.reset();
            }
            FState.FontSize = N(Op, 1);
            break;
        case TOp::Render: FState.Render = BoundedInt(N(Op, 0), -1, 8); break;
        case TOp::Rise: FState.Rise = N(Op, 0); break;
        case TOp::TextMove: MoveText(N(Op, 0), N(Op, 1)); break;
        case TOp::TextMoveLeading:
            FState.Leading = -N(Op, 1);
            MoveText(N(Op, 0), N(Op, 1));
            break;
        case TOp::TextMatrix:
            FTextMatrix = FLineMatrix = QTransform(N(Op, 0), N(Op, 1), N(Op, 2), N(Op, 3), N(Op, 4), N(Op, 5));
            break;
        case TOp::NextLine: MoveText(0, -FState.Leading); break;
        case TOp::Show:
            if (!Op.Operands.empty() && Op.Operands[0].Kind == TPdfOperand::String) Show(Op.Operands[0].Text, Depth);
            break;
        case TOp::ShowArray:
            if (Op.Operands.empty() || Op.Operands[0].Kind != TPdfOperand::Array) break;
            for (const TPdfOperand& Item : Op.Operands[0].Items) {
                if (Item.Kind == TPdfOperand::String) Show(Item.Text, Depth);
                else if (Item.IsNumber())
                    FTextMatrix = QTransform::fromTranslate(-Item.Value / 1000 * FState.FontSize * FState.HScale, 0) * FTextMatrix;
            }
            break;
        case TOp::NextLineShow:
            MoveText(0, -FState.Leading);
            if (!Op.Operands.empty() && Op.Operands[0].Kind == TPdfOperand::String) Show(Op.Operands[0].Text, Depth);
            break;
        case TOp::NextLineShowSpaced:
            FState.WordSpacing = N(Op, 0);
            FState.CharSpacing = N(Op, 1);
            MoveText(0, -FState.Leading);
            if (Op.Operands.size() > 2 && Op.Operands[2].Kind == TPdfOperand::String) Show(Op.Operands[2].Text, Depth);
            break;
        case TOp::Glyph0: FState.ColourLocked = false; break;
        case TOp::Glyph1: FState.ColourLocked = true; break;
        case TOp::XObject:
            if (!Op.Operands.empty() && Op.Operands[0].Kind == TPdfOperand::Name) DrawXObject(Op.Operands[0].Text, Depth);
            break;
        case TOp::Shading:
            if (!Op.Operands.empty() && Op.Operands[0].Kind == TPdfOperand::Name) PaintShading(Op.Operands[0].Text);
            break;
        case TOp::BeginMarked: FMarked.push_back(TMarked()); break;
        case TOp::BeginMarkedWith: BeginMarked(Op); break;
        case TOp::EndMarked:
            if (!FMarked.empty()) FMarked.pop_back();
            break;
        case TOp::InlineImage:
            if (!Op.Operands.empty() && !Op.ImageData.empty()) {
                QPDF* Owner = FPage.getObjectHandle().getOwningQPDF();
                if (Owner) DrawImage(InlineImage(*Owner, Op.Operands[0], Op.ImageData), std::string());
            }
            break;
        }
    }

    // Marked content; a span of text with its actual text says what its glyphs stand for.
    void BeginMarked(const TPdfOperation& Op)
    {
        TMarked M;
        const TPdfOperand* Properties = Op.Operands.size() > 1 ? &Op.Operands[1] : nullptr;
        if (Properties && Properties->Kind == TPdfOperand::Dict) {
            const TPdfOperand& Text = Properties->Entry("/ActualText");
            if (Text.Kind == TPdfOperand::String) {
                M.Actual = true;
                M.Text = QString::fromStdString(QPDFObjectHandle::newString(Text.Text).getUTF8Value());
            }
        } else if (Properties && Properties->Kind == TPdfOperand::Name) {
            QPDFObjectHandle Named = FCurrentResources.getKeyIfDict("/Properties").getKeyIfDict(Properties->Text);
            QPDFObjectHandle Text = Named.getKeyIfDict("/ActualText");
            if (Text.isString()) {
                M.Actual = true;
                M.Text = QString::fromStdString(Text.getUTF8Value());
            }
        }
        FMarked.push_back(M);
    }

    // The characters of the next glyph drawn: the actual text of the span it
    // is in (its first glyph stands for the whole text, the others go with
    // it: Joins), else what the font says.
    QString GlyphText(const TPdfFont& Font, unsigned Code, bool& Joins)
    {
        Joins = false;
        for (auto It = FMarked.rbegin(); It != FMarked.rend(); ++It) {
            if (!It->Actual) continue;
            Joins = It->Glyphs++ > 0;
            return Joins ? QString() : XpsGlyphText(It->Text);
        }
        return XpsGlyphText(Font.Text(Code));
    }

    void Restore()
    {
        if (FIgnoredSaves > 0) {
            --FIgnoredSaves;
            return;
        }
        if (FStack.empty()) return;
        RestoreTo(FStack.size() - 1);
    }

    void PushState()
    {
        FStack.push_back(FState);
        if (FDrawing) FDrawing->Save();
    }

    // The saved states from Count on are dropped, the state kept.
    void DropStates(size_t Count)
    {
        while (FStack.size() > Count) {
            FStack.pop_back();
            if (FDrawing) FDrawing->Restore();
        }
    }

    // The state saved when Count states were saved comes back.
    void RestoreTo(size_t Count)
    {
        DropStates(Count + 1);
        FState = std::move(FStack.back());
        FStack.pop_back();
        if (FDrawing) FDrawing->Restore();
    }

    void SetDash(const TPdfOperand& Array, double Phase)
    {
        FState.Dash.clear();
        FState.DashPhase = Phase;
        if (Array.Kind != TPdfOperand::Array) return;
        double Sum = 0;
        for (const TPdfOperand& V : Array.Items) {
            if (!V.IsNumber() || V.Value < 0) {
                FState.Dash.clear();
                return;
            }
            FState.Dash.push_back(V.Value);
            Sum += V.Value;
        }
        if (Sum <= 0) FState.Dash.clear();
    }

    void SetDeviceColour(TPaint& Paint, const char* Space, const TPdfOperation& Op)
    {
        if (FState.ColourLocked) return;
        Paint.Space = TPdfColorSpace::Device(Space);
        Paint.Pattern = false;
        double C[4] = {N(Op, 0), N(Op, 1), N(Op, 2), N(Op, 3)};
        Paint.Space.ToRgb(C, Paint.R, Paint.G, Paint.B);
    }

    void ApplyState(const std::string& Name)
    {
        QPDFObjectHandle S = FCurrentResources.getKeyIfDict("/ExtGState").getKeyIfDict(Name);
        if (!S.isDictionary()) return;
        auto Num = [&](const char* Key, double& Into) {
            QPDFObjectHandle V = S.getKey(Key);
            if (V.isNumber()) Into = V.getNumericValue();
        };
        Num("/LW", FState.LineWidth);
        double Value = FState.Cap;
        Num("/LC", Value);
        FState.Cap = BoundedInt(Value, 0, 2);
        Value = FState.Join;
        Num("/LJ", Value);
        FState.Join = BoundedInt(Value, 0, 2);
        Num("/ML", FState.Miter);
        Num("/CA", FState.StrokeAlpha);
        Num("/ca", FState.FillAlpha);
        FState.StrokeAlpha = std::clamp(FState.StrokeAlpha, 0.0, 1.0);
        FState.FillAlpha = std::clamp(FState.FillAlpha, 0.0, 1.0);
        QPDFObjectHandle Dash = S.getKey("/D");
        if (Dash.isArray() && Dash.getArrayNItems() == 2 && Dash.getArrayItem(0).isArray()) {
            TPdfOperand A;
            A.Kind = TPdfOperand::Array;
            QPDFObjectHandle Items = Dash.getArrayItem(0);
            for (int i = 0; i < Items.getArrayNItems(); ++i) {
                TPdfOperand V;
                V.Kind = Items.getArrayItem(i).isNumber() ? TPdfOperand::Number : TPdfOperand::Null;
                V.Value = Items.getArrayItem(i).isNumber() ? Items.getArrayItem(i).getNumericValue() : 0;
                A.Items.push_back(V);
            }
            SetDash(A, Dash.getArrayItem(1).isNumber() ? Dash.getArrayItem(1).getNumericValue() : 0);
        }
        QPDFObjectHandle Blend = S.getKey("/BM");
        if (Blend.isArray() && Blend.getArrayNItems() > 0) Blend = Blend.getArrayItem(0);
        if (Blend.isName())
            FState.Blend = Blend.getName() == "/Normal" || Blend.getName() == "/Compatible"
                               ? QString()
                               : QString::fromStdString(Blend.getName().substr(1));
        QPDFObjectHandle Mask = S.getKey("/SMask");
        if (!Mask.isNull()) FState.SoftMask = !Mask.isNameAndEquals("/None");
        QPDFObjectHandle Font = S.getKey("/Font");
        if (Font.isArray() && Font.getArrayNItems() == 2 && Font.getArrayItem(1).isNumber()) {
            FState.FontDict = Font.getArrayItem(0);
            FState.Font.reset();
            FState.FontSize = Font.getArrayItem(1).getNumericValue();
        }
    }

    // ---- Paths -------------------------------------------------------------------

    void LineTo(const QPointF& Point)
    {
        if (FSegments.empty()) FSegments.push_back({TSegment::Move, {Point}});
        FSegments.push_back({TSegment::Line, {Point}});
        FCurrent = Point;
    }

    void CurveTo(const QPointF& C1, const QPointF& C2, const QPointF& Point)
    {
        if (FSegments.empty()) FSegments.push_back({TSegment::Move, {C1}});
        FSegments.push_back({TSegment::Cubic, {C1, C2, Point}});
        FCurrent = Point;
    }

    void ClosePath()
    {
        if (FSegments.empty() || FSegments.back().Kind == TSegment::Close) return;
        FSegments.push_back({TSegment::Close, {}});
        FCurrent = FStart;
    }

    TXpsGeometry Geometry(const QTransform& M) const
    {
        TXpsGeometry G;
        for (const TSegment& S : FSegments) {
            switch (S.Kind) {
            case TSegment::Move: G.MoveTo(M.map(S.P[0])); break;
            case TSegment::Line: G.LineTo(M.map(S.P[0])); break;
            case TSegment::Cubic: G.CubicTo(M.map(S.P[0]), M.map(S.P[1]), M.map(S.P[2])); break;
            case TSegment::Close: G.Close(); break;
            }
        }
        return G;
    }

    // What of painting with Paint in the current state can't be shown;
    // empty when all can. With Pattern, a pattern is left to the caller.
    QString PaintUnshown(const TPaint& Paint, bool Pattern = false) const
    {
        if (const QString Why = StateUnshown(); !Why.isEmpty()) return Why;
        if (Paint.Pattern && !Pattern) return QStringLiteral("a pattern");
        if (Paint.Space.Kind() == TPdfColorSpace::Unsupported) return QStringLiteral("the colour space %1").arg(Paint.Space.Name());
        return QString();
    }

    // What of the state's blend mode and soft mask can't be shown.
    QString StateUnshown() const
    {
        if (!FState.Blend.isEmpty()) return QStringLiteral("the blend mode %1").arg(FState.Blend);
        if (FState.SoftMask) return QStringLiteral("a soft mask");
        return QString();
    }

    static QByteArray Brush(const TPaint& Paint, double Alpha) { return XpsColor(Paint.R, Paint.G, Paint.B, Alpha); }

    // A path or the whole page (Area, page coordinates) filled with Gradient
    // in the coordinates ToPage maps to the page.
    void FillWithGradient(const QByteArray& Area, const TPdfGradient& Gradient, const QTransform& ToPage)
    {
        QByteArray Clip;
        const QByteArray Brush = XpsGradientBrush(Gradient, ToPage, FState.FillAlpha, QRectF(QPointF(0, 0), FSize), Clip);
        Add("<Path Data=\"" + Area + '"' + (Clip.isEmpty() ? QByteArray() : " Clip=\"" + Clip + '"') + "><Path.Fill>" + Brush
            + "</Path.Fill></Path>");
    }

    // "sh": the shading over everything the clip lets through.
    void PaintShading(const std::string& Name)
    {
        if (FHidden > 0) return;
        if (FDrawing) return DrawShading(Name);
        if (FState.FillAlpha <= 0) return;
        QPDFObjectHandle Shading = FCurrentResources.getKeyIfDict("/Shading").getKeyIfDict(Name);
        if (Shading.isNull()) return;
        const QRectF Page(QPointF(0, 0), FSize);
        if (const QString Why = StateUnshown(); !Why.isEmpty()) return Unshown(Page, Why);
        TPdfGradient Gradient;
        try {
            Gradient = ReadPdfGradient(Shading, FCurrentResources);
        } catch (const EXpsInexpressible& E) {
            return Unshown(Page, E.Message());
        }
        const QByteArray W = XpsNumber(FSize.width()), H = XpsNumber(FSize.height());
        FillWithGradient("M 0,0 L " + W + ",0 " + W + ',' + H + " 0," + H + " Z", Gradient, FState.Ctm);
    }

    // The gradient of the fill's pattern (a shading pattern; tiling ones
    // are not shown), in the coordinates its matrix maps to the page.
    TPdfGradient PatternGradient(QTransform& ToPage)
    {
        QPDFObjectHandle Pattern = FCurrentResources.getKeyIfDict("/Pattern").getKeyIfDict(FState.Fill.PatternName);
        QPDFObjectHandle Dict = Pattern.isStream() ? Pattern.getDict() : Pattern;
        if (!Dict.isDictionary()) throw EXpsInexpressible(QStringLiteral("a pattern it can't find"));
        if (!Dict.getKey("/PatternType").isInteger() || Dict.getKey("/PatternType").getIntValue() != 2)
            throw EXpsInexpressible(QStringLiteral("a tiling pattern"));
        if (Dict.getKey("/ExtGState").isDictionary()) throw EXpsInexpressible(QStringLiteral("a pattern with a state of its own"));
        const std::vector<double> M = [&] {
            std::vector<double> V;
            QPDFObjectHandle A = Dict.getKey("/Matrix");
            for (int i = 0; A.isArray() && i < A.getArrayNItems(); ++i)
                V.push_back(A.getArrayItem(i).isNumber() ? A.getArrayItem(i).getNumericValue() : 0);
            return V;
        }();
        // Pattern space is the default space of the stream the pattern is used in.
        ToPage = (M.size() == 6 ? QTransform(M[0], M[1], M[2], M[3], M[4], M[5]) : QTransform()) * FBaseCtm;
        return ReadPdfGradient(Dict.getKey("/Shading"), FCurrentResources);
    }

    void PaintPath(bool Fill, bool EvenOdd, bool Stroke)
    {
        if (FHidden > 0) {
            // Text given alone is not clipped: it is not shown.
            FSegments.clear();
            FClip = 0;
            return;
        }
        if (FDrawing) return DrawPath(Fill, EvenOdd, Stroke);
        const bool Drawn = std::any_of(FSegments.begin(), FSegments.end(), [](const TSegment& S) { return S.Kind != TSegment::Move; });
        if (Drawn && Fill && FState.FillAlpha > 0) {
            const TXpsGeometry G = Geometry(FState.Ctm);
            QString Why = PaintUnshown(FState.Fill, true);
            if (Why.isEmpty() && FState.Fill.Pattern) {
                try {
                    QTransform ToPage;
                    const TPdfGradient Gradient = PatternGradient(ToPage);
                    FillWithGradient(G.Data(!EvenOdd), Gradient, ToPage);
                } catch (const EXpsInexpressible& E) {
                    Why = E.Message();
                }
            } else if (Why.isEmpty()) {
                Add("<Path Data=\"" + G.Data(!EvenOdd) + "\" Fill=\"" + Brush(FState.Fill, FState.FillAlpha) + "\"/>");
            }
            if (!Why.isEmpty()) Unshown(PagePath(FState.Ctm, EvenOdd).controlPointRect(), Why);
        }
        if (Drawn && Stroke && FState.StrokeAlpha > 0) {
            if (const QString Why = PaintUnshown(FState.Stroke); !Why.isEmpty()) Unshown(StrokeBox(), Why);
            else StrokePath();
        }
        if (FClip) {
            // The clip takes effect after the painting.
            const TXpsGeometry G = Geometry(FState.Ctm);
            QRectF Box;
            const bool WholePage = G.IsRectangle(&Box) && Box.contains(QRectF(QPointF(0, 0), FSize));
            if (!WholePage) {
                auto Chain = std::make_shared<TXpsCanvasChain>();
                Chain->Outer = FState.Canvas;
                Chain->Canvas.Clip = G.IsEmpty() ? QByteArrayLiteral("M 0,0 L 0,0 Z") : G.Data(FClip == 1);
                Chain->Depth = FState.Canvas ? FState.Canvas->Depth + 1 : 1;
                FState.Canvas = Chain;
            }
            FClip = 0;
        }
        FSegments.clear();
    }

    void StrokePath()
    {
        const QTransform& M = FState.Ctm;
        const double Scale = std::sqrt(std::abs(M.determinant()));
        if (Scale < 1e-9) return;
        // Without shear or unequal scales the stroke is drawn in page
        // coordinates; otherwise in user space, turned by a render transform.
        const bool Conformal = (Near(M.m11(), M.m22(), 1e-6 * Scale) && Near(M.m12(), -M.m21(), 1e-6 * Scale))
                               || (Near(M.m11(), -M.m22(), 1e-6 * Scale) && Near(M.m12(), M.m21(), 1e-6 * Scale));
        const double Width = FState.LineWidth > 0 ? FState.LineWidth : kHairline / Scale;
        QByteArray E = "<Path Data=\"" + Geometry(Conformal ? M : QTransform()).Data(false) + "\" Stroke=\""
                       + Brush(FState.Stroke, FState.StrokeAlpha) + "\" StrokeThickness=\""
                       + XpsNumber(Conformal ? Width * Scale : Width) + '"';
        static const char* const Caps[] = {"Flat", "Round", "Square"};
        static const char* const Joins[] = {"Miter", "Round", "Bevel"};
        if (FState.Cap != 0)
            E += QByteArray(" StrokeStartLineCap=\"") + Caps[FState.Cap] + "\" StrokeEndLineCap=\"" + Caps[FState.Cap] + '"';
        if (FState.Join != 0) E += QByteArray(" StrokeLineJoin=\"") + Joins[FState.Join] + '"';
        else if (FState.Miter != 10) E += " StrokeMiterLimit=\"" + XpsNumber(FState.Miter) + '"';
        if (!FState.Dash.empty()) {
            // In widths of the line; an odd count repeats.
            std::vector<double> Dash = FState.Dash;
            if (Dash.size() % 2) Dash.insert(Dash.end(), FState.Dash.begin(), FState.Dash.end());
            QByteArray Values;
            for (const double D : Dash) {
                if (!Values.isEmpty()) Values += ' ';
                AppendXpsNumber(Values, D / Width);
            }
            E += " StrokeDashArray=\"" + Values + '"';
            if (FState.DashPhase != 0) E += " StrokeDashOffset=\"" + XpsNumber(FState.DashPhase / Width) + '"';
            if (FState.Cap != 0) E += QByteArray(" StrokeDashCap=\"") + Caps[FState.Cap] + '"';
        }
        if (!Conformal) E += " RenderTransform=\"" + XpsMatrix(M) + '"';
        Add(E + "/>");
    }

    // ---- Elements ----------------------------------------------------------------

    void Add(const QByteArray& Element)
    {
        FlushRun();
        FlushArea();
        FMarkup.Add(FState.Canvas, Element);
    }

    // ---- What the markup can't show ----------------------------------------------

    // Drawing over Area (page coordinates) that the markup can't show: a
    // drawing is told; the markup gets that part of a picture of the page,
    // inside the current clip, where the drawing stood. Areas drawn one
    // after another in one canvas make one picture.
    void Unshown(const QRectF& Area, const QString& Why)
    {
        if (FHidden > 0) return;
        if (FDrawing) return FDrawing->Inexpressible(Area, Why);
        FlushRun();
        const QRectF Shown = Area & QRectF(QPointF(0, 0), FSize);
        if (Shown.isEmpty()) return;
        if (!FArea.isEmpty() && FAreaCanvas != FState.Canvas) FlushArea();
        FArea |= Shown;
        FAreaCanvas = FState.Canvas;
        FUnshown.insert(Why);
    }

    void FlushArea()
    {
        if (FArea.isEmpty()) return;
        const QRectF Area = FArea;
        FArea = QRectF();
        if (FPicture.isNull() && FPagePicture) {
            try {
                FPicture = FPagePicture();
            } catch (const std::exception&) {
            }
        }
        if (FPicture.isNull()) return;
        const double Scale = FPicture.width() / FSize.width();
        const QRect Pixels = QRectF(Area.topLeft() * Scale, Area.bottomRight() * Scale).toAlignedRect() & FPicture.rect();
        if (Pixels.isEmpty()) return;
        QImage Part = FPicture.copy(Pixels);
        // 96 dpi: a unit of the brush's view box is a pixel.
        Part.setDotsPerMeterX(3780);
        Part.setDotsPerMeterY(3780);
        TPdfPicture Png;
        QBuffer Out(&Png.Bytes);
        Out.open(QIODevice::WriteOnly);
        if (!Part.save(&Out, "PNG")) return;
        Png.Extension = "png";
        const QByteArray Name = FResources->PicturePart(Png);
        const QRectF Place(QPointF(Pixels.left(), Pixels.top()) / Scale, QSizeF(Pixels.size()) / Scale);
        TXpsGeometry G;
        G.MoveTo(Place.topLeft());
        G.LineTo(Place.topRight());
        G.LineTo(Place.bottomRight());
        G.LineTo(Place.bottomLeft());
        G.Close();
        const QByteArray Viewport = XpsNumber(Place.x()) + ',' + XpsNumber(Place.y()) + ',' + XpsNumber(Place.width()) + ','
                                    + XpsNumber(Place.height());
        FMarkup.Add(FAreaCanvas, "<Path Data=\"" + G.Data(false) + "\"><Path.Fill><ImageBrush ImageSource=\"" + Name
                                     + "\" Viewbox=\"0,0," + QByteArray::number(Part.width()) + ','
                                     + QByteArray::number(Part.height()) + "\" ViewboxUnits=\"Absolute\" Viewport=\""
                                     + Viewport + "\" ViewportUnits=\"Absolute\" TileMode=\"None\"/></Path.Fill></Path>");
    }

    // ---- Pictures and forms ------------------------------------------------------

    void DrawXObject(const std::string& Name, int Depth)
    {
        QPDFObjectHandle X = FCurrentResources.getKeyIfDict("/XObject").getKeyIfDict(Name);
        if (!X.isStream()) return;
        QPDFObjectHandle Subtype = X.getDict().getKey("/Subtype");
        if (Subtype.isNameAndEquals("/Image")) {
            std::string Key;
            if (X.isIndirect()) Key = std::to_string(X.getObjectID()) + ' ' + std::to_string(X.getGeneration());
            DrawImage(X, Key);
        } else if (Subtype.isNameAndEquals("/Form")) {
            DrawForm(X, Depth);
        }
    }

    void DrawImage(QPDFObjectHandle Image, std::string Key)
    {
        const QTransform& M = FState.Ctm;
        if (FHidden > 0 || std::abs(M.determinant()) < 1e-9 || FState.FillAlpha <= 0) return;
        QPDFObjectHandle Mask = Image.getDict().getKey("/ImageMask");
        const bool Stencil = Mask.isBool() && Mask.getBoolValue();
        if (const QString Why = Stencil ? PaintUnshown(FState.Fill) : StateUnshown(); !Why.isEmpty())
            return Unshown(M.mapRect(QRectF(0, 0, 1, 1)), Why);
        const QRgb Colour = qRgb(int(std::lround(FState.Fill.R * 255)), int(std::lround(FState.Fill.G * 255)),
                                 int(std::lround(FState.Fill.B * 255)));
        // A stencil's picture is made in the colour it paints.
        if (Stencil && !Key.empty()) Key += ' ' + std::to_string(Colour);
        const QPDFObjectHandle Resources = FCurrentResources;
        if (FDrawing)
            return FDrawing->Picture(Key, [=] { return ReadPdfImage(Image, Resources, Colour); }, M, FState.FillAlpha);
        int W = 0, H = 0;
        const QByteArray Part =
            FResources->PicturePart(Key, [&] { return ReadPdfPicture(Image, Resources, Colour); }, W, H);
        if (Part.isEmpty() || W <= 0 || H <= 0) return;
        // Pixels to the page: the picture fills the unit square of user
        // space, its first row at the top.
        const QTransform ToPage = QTransform(1.0 / W, 0, 0, -1.0 / H, 0, 1) * M;
        TXpsGeometry Area;
        Area.MoveTo(ToPage.map(QPointF(0, 0)));
        Area.LineTo(ToPage.map(QPointF(W, 0)));
        Area.LineTo(ToPage.map(QPointF(W, H)));
        Area.LineTo(ToPage.map(QPointF(0, H)));
        Area.Close();
        const QByteArray Box = "0,0," + QByteArray::number(W) + ',' + QByteArray::number(H);
        QByteArray E = "<Path Data=\"" + Area.Data(false) + '"';
        if (FState.FillAlpha < 1) E += " Opacity=\"" + XpsNumber(FState.FillAlpha) + '"';
        E += "><Path.Fill><ImageBrush ImageSource=\"" + Part + "\" Viewbox=\"" + Box
             + "\" ViewboxUnits=\"Absolute\" Viewport=\"" + Box + "\" ViewportUnits=\"Absolute\" TileMode=\"None\" Transform=\""
             + XpsMatrix(ToPage) + "\"/></Path.Fill></Path>";
        Add(E);
    }

    // The content of a form or glyph procedure, decoded once per page;
    // drawing more of them than any page does is refused.
    std::shared_ptr<const std::string> ContentOf(QPDFObjectHandle Stream)
    {
        if (++FDrawn > kMaxDrawn) throw EXpsTooMuchDrawing(QStringLiteral("more drawing than a page is made of"));
        const bool Shared = Stream.isIndirect();
        const QPDFObjGen Id = Stream.getObjGen();
        if (Shared)
            if (const auto It = FContents.find(Id); It != FContents.end()) return It->second;
        const std::shared_ptr<Buffer> Data = Stream.getStreamData(qpdf_dl_generalized);
        auto Content = std::make_shared<const std::string>(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize());
        if (Shared) FContents[Id] = Content;
        return Content;
    }

    void DrawForm(QPDFObjectHandle Form, int Depth)
    {
        const QPDFObjGen Id = Form.getObjGen();
        if (Form.isIndirect() && std::find(FForms.begin(), FForms.end(), Id) != FForms.end()) return; // draws itself
        QPDFObjectHandle Dict = Form.getDict();
        const TState Outer = FState;
        const size_t Saved = FStack.size();
        PushState();
        QPDFObjectHandle Matrix = Dict.getKey("/Matrix");
        if (Matrix.isArray() && Matrix.getArrayNItems() == 6) {
            double V[6];
            for (int i = 0; i < 6; ++i) V[i] = Matrix.getArrayItem(i).isNumber() ? Matrix.getArrayItem(i).getNumericValue() : 0;
            FState.Ctm = QTransform(V[0], V[1], V[2], V[3], V[4], V[5]) * FState.Ctm;
        }
        QPDFObjectHandle Box = Dict.getKey("/BBox");
        if (Box.isRectangle()) {
            const QPDFObjectHandle::Rectangle R = Box.getArrayAsRectangle();
            FSegments.clear();
            FSegments.push_back({TSegment::Move, {QPointF(R.llx, R.lly)}});
            FSegments.push_back({TSegment::Line, {QPointF(R.urx, R.lly)}});
            FSegments.push_back({TSegment::Line, {QPointF(R.urx, R.ury)}});
            FSegments.push_back({TSegment::Line, {QPointF(R.llx, R.ury)}});
            FSegments.push_back({TSegment::Close, {}});
            FClip = 1;
            PaintPath(false, false, false);
        }
        // A transparency group is shown as a whole with the alpha of its
        // painting; inside it alpha, blend mode and soft mask start afresh.
        QPDFObjectHandle Group = Dict.getKey("/Group");
        if (FHidden == 0 && Group.isDictionary() && Group.getKey("/S").isNameAndEquals("/Transparency")) {
            // A group shown with a blend mode or soft mask (or, to a drawing,
            // other than opaque) is a picture of its box; its text is given
            // beneath, not shown, so that it stays text.
            QString Why = StateUnshown();
            if (FDrawing && Why.isEmpty() && FState.FillAlpha < 1) Why = QStringLiteral("a group drawn translucent");
            if (FState.FillAlpha > 0 && !Why.isEmpty()) {
                ++FHidden;
                try {
                    RunForm(Form, Dict, Depth);
                } catch (...) {
                    --FHidden;
                    throw;
                }
                --FHidden;
                // A group without a box covers what the clip lets through.
                Unshown(Box.isRectangle() ? FState.Ctm.mapRect(RectOf(Box.getArrayAsRectangle())) : QRectF(QPointF(0, 0), FSize), Why);
                RestoreTo(Saved);
                return;
            }
            if (FState.FillAlpha <= 0) {
                FState = Outer;
                DropStates(Saved);
                return;
            }
            if (FState.FillAlpha < 1) {
                auto Chain = std::make_shared<TXpsCanvasChain>();
                Chain->Outer = FState.Canvas;
                Chain->Canvas.Opacity = FState.FillAlpha;
                Chain->Canvas.Group = ++FGroups;
                Chain->Depth = FState.Canvas ? FState.Canvas->Depth + 1 : 1;
                FState.Canvas = Chain;
            }
            FState.FillAlpha = FState.StrokeAlpha = 1;
        }
        RunForm(Form, Dict, Depth);
        RestoreTo(Saved);
    }

    // The content of a form (its dictionary Dict), in the current state.
    void RunForm(QPDFObjectHandle Form, QPDFObjectHandle Dict, int Depth)
    {
        QPDFObjectHandle Resources = Dict.getKey("/Resources");
        if (!Resources.isDictionary()) Resources = FCurrentResources;
        const std::shared_ptr<const std::string> Content = ContentOf(Form);
        FForms.push_back(Form.getObjGen());
        // The text state inside belongs to the form.
        const QTransform TextMatrix = FTextMatrix, LineMatrix = FLineMatrix;
        RunContent(*Content, Resources, Depth + 1);
        FTextMatrix = TextMatrix;
        FLineMatrix = LineMatrix;
        FForms.pop_back();
    }

    // ---- Text ------------------------------------------------------------------------

    void MoveText(double X, double Y)
    {
        FLineMatrix = QTransform::fromTranslate(X, Y) * FLineMatrix;
        FTextMatrix = FLineMatrix;
    }

    void Show(const std::string& String, int Depth)
    {
        if (FState.FontDict.isNull()) return;
        if (FHidden == 0) return ShowGlyphs(String, Depth);
        // Text given alone: a font that can't be read leaves its text out.
        try {
            ShowGlyphs(String, Depth);
        } catch (const EXpsTooMuchDrawing&) {
            throw;
        } catch (const EXpsInexpressible&) {
        }
    }

    void ShowGlyphs(const std::string& String, int Depth)
    {
        if (!FState.Font) FState.Font = FDrawing ? FDrawing->Font(FState.FontDict) : FResources->Font(FState.FontDict);
        const std::shared_ptr<const TPdfFont> Drawn = FState.Font;
        const TPdfFont& Font = *Drawn;
        const bool Hidden = FHidden > 0;
        if (!Hidden && FState.Render == 7) throw EXpsInexpressible(QStringLiteral("text that clips"));
        if (!Hidden && FState.Render != 0 && FState.Render != 3) throw EXpsInexpressible(QStringLiteral("outlined text"));
        const bool Invisible = FState.Render == 3 || FState.FillAlpha <= 0;
        // Text given to a drawing that can't be is a picture of its area.
        QString Unshown;
        QRectF UnshownArea;
        const bool Named = Font.IsType3() && FState.FontDict.getKey("/FontDescriptor").getKeyIfDict("/FontName").isName();
        if (!Invisible && !Hidden) {
            Unshown = PaintUnshown(FState.Fill);
            if (FDrawing && Unshown.isEmpty() && FState.FillAlpha < 1) Unshown = QStringLiteral("text drawn translucent");
        }
        // Text under a picture of its area is given all the same, not shown
        // (a drawing that can't hide it gets it beneath the picture): it
        // stays text for every reader.
        const bool Beneath = Hidden || !Unshown.isEmpty();
        Font.Codes(String, FCodes);
        if (FCodes.empty()) return;
        // Text space to the page; each glyph moves it along its own x axis.
        const QTransform M = FTextMatrix * FState.Ctm;
        const double Size = FState.FontSize, Scale = FState.HScale, Rise = FState.Rise;
        TGlyphStyle Style;
        const double A = Size * Scale * M.m11(), B = Size * Scale * M.m12(), C = Size * M.m21(), D = Size * M.m22();
        Style.Em = std::sqrt(std::abs(A * D - B * C));
        const bool Shown = Style.Em >= 1e-3 && std::isfinite(Style.Em);
        if (Shown) {
            // The render transform that turns the glyph's upright box into its place.
            Style.Turn = QTransform(A / Style.Em, B / Style.Em, -C / Style.Em, -D / Style.Em, 0, 0);
            Style.Turned = !SameLinear(Style.Turn, QTransform());
            Style.Back = Style.Turned ? Style.Turn.inverted() : QTransform();
        }
        // Whether the glyphs are given (beneath a picture only when their
        // font can be).
        bool Given = Shown;
        if (Shown && !FDrawing) {
            if (!Beneath) FlushArea();
            Given = GivenBeneath(Beneath && !Hidden, [&] { Style.Part = FontPart(Font); });
            // Text drawn invisibly gets the least opacity there is rather
            // than none: readers leave out what has none, its text with it.
            Style.Fill = Invisible || Beneath ? XpsColor(FState.Fill.R, FState.Fill.G, FState.Fill.B, 1.0 / 255) : FillBrush();
        }
        double X = M.dx() + Rise * M.m21(), Y = M.dy() + Rise * M.m22();
        double Moved = 0;
        for (const unsigned Code : FCodes) {
            bool Procedural = false;
            if (Font.IsType3() && !Invisible) {
                // A drawing gives the glyphs of a font of drawn glyphs as
                // text when the font names the font they were drawn from;
                // else each is drawn as its procedure says.
                QPDFObjectHandle Procedure = Font.Procedure(Code);
                if (FDrawing && Procedure.isNull() && !Named) Procedure = Font.GlyphProcedure(Code);
                Procedural = !Procedure.isNull();
                if (Procedural && !Beneath) {
                    const QTransform Here = QTransform(Size * Scale, 0, 0, Size, 0, Rise) * QTransform::fromTranslate(Moved, 0) * M;
                    DrawProcedure(Font, Procedure, Font.FontMatrix() * Here, Depth);
                }
            }
            const double Advance =
                (Font.Width(Code) * Size + FState.CharSpacing + (Font.IsWordSpace(Code) ? FState.WordSpacing : 0)) * Scale;
            Moved += Advance;
            const double NextX = X + Advance * M.m11(), NextY = Y + Advance * M.m12();
            if (Shown && !Unshown.isEmpty()) UnshownArea |= GlyphBox(Style, QPointF(X, Y), QPointF(NextX, NextY));
            if (Given && !FDrawing) {
                AddGlyph(Drawn, Code, Style, QPointF(X, Y), QPointF(NextX, NextY));
            } else if (Given && (!Invisible || Hidden) && !Procedural) {
                const QPointF At(X, Y), Next(NextX, NextY);
                Given = GivenBeneath(Beneath && !Hidden, [&] { DrawGlyph(Font, Code, Style, At, Next); });
            }
            X = NextX;
            Y = NextY;
        }
        if (!UnshownArea.isEmpty()) this->Unshown(UnshownArea, Unshown);
        FTextMatrix = QTransform::fromTranslate(Moved, 0) * FTextMatrix;
    }

    // Runs Give, the giving of text; when the text is only given beneath a
    // picture of its area (Beneath), a font that can't be given leaves it
    // out (false) rather than making the page a picture.
    static bool GivenBeneath(bool Beneath, const std::function<void()>& Give)
    {
        if (!Beneath) {
            Give();
            return true;
        }
        try {
            Give();
            return true;
        } catch (const EXpsTooMuchDrawing&) {
            throw;
        } catch (const EXpsInexpressible&) {
            return false;
        }
    }

    // The part of Font's program, for the last font asked for at once (told
    // by its key: a font read anew may take the place of one let go).
    QByteArray FontPart(const TPdfFont& Font)
    {
        if (Font.Key() != FLastFontKey) {
            FLastFontKey = Font.Key();
            FLastFontPart = FResources->FontPart(Font);
        }
        return FLastFontPart;
    }

    // The brush of the current fill colour, made again only when it changed.
    QByteArray FillBrush()
    {
        const TPaint& P = FState.Fill;
        if (P.R != FBrushColour[0] || P.G != FBrushColour[1] || P.B != FBrushColour[2] || FState.FillAlpha != FBrushColour[3]) {
            FBrushColour[0] = P.R;
            FBrushColour[1] = P.G;
            FBrushColour[2] = P.B;
            FBrushColour[3] = FState.FillAlpha;
            FBrush = Brush(P, FState.FillAlpha);
        }
        return FBrush;
    }

    // A glyph procedure of a Type 3 font drawn as it says, in glyph space Matrix.
    void DrawProcedure(const TPdfFont& Font, QPDFObjectHandle Procedure, const QTransform& Matrix, int Depth)
    {
        FlushRun();
        const size_t Saved = FStack.size();
        PushState();
        FState.Ctm = Matrix;
        QPDFObjectHandle Resources = Font.Resources();
        if (!Resources.isDictionary()) Resources = FCurrentResources;
        const std::shared_ptr<const std::string> Content = ContentOf(Procedure);
        const QTransform TextMatrix = FTextMatrix, LineMatrix = FLineMatrix;
        RunContent(*Content, Resources, Depth + 1);
        FTextMatrix = TextMatrix;
        FLineMatrix = LineMatrix;
        RestoreTo(Saved);
    }

    void AddGlyph(const std::shared_ptr<const TPdfFont>& Drawn, unsigned Code, const TGlyphStyle& Style, const QPointF& At,
                  const QPointF& NextAt)
    {
        const TPdfFont& Font = *Drawn;
        const QPointF Origin = Style.Turned ? Style.Back.map(At) : At;
        const QPointF Next = Style.Turned ? Style.Back.map(NextAt) : NextAt;
        TXpsRunGlyph Glyph;
        Glyph.Text = GlyphText(Font, Code, Glyph.Joins);
        const bool Mapped = !Glyph.Text.isEmpty();
        TGlyphRun& R = FRun;
        const double Step = Origin.x() - R.Last.x();
        // A glyph with characters starts a run of its own after glyphs
        // without any; one without goes with the characters before it. A
        // mark drawn back over its letter, or above or below the baseline,
        // stays in the run of its letter (its offsets put it in its place).
        const bool Joins = R.Active && R.Fill == Style.Fill && R.FontPart == Style.Part && Near(R.Em, Style.Em, Style.Em * 1e-4)
                           && R.Turned == Style.Turned && (!Style.Turned || SameLinear(R.Turn, Style.Turn))
                           && R.Canvas == FState.Canvas && (R.Mapped || !Mapped)
                           && std::abs(Origin.y() - R.Origin.y()) < kMaxBaselineShift * Style.Em
                           && Step > -kMaxBackStep * Style.Em && Step < 3 * Style.Em;
        if (!Joins) {
            FlushRun();
            R.Active = true;
            R.FontPart = Style.Part;
            R.Fill = Style.Fill;
            R.Em = Style.Em;
            R.Turn = Style.Turn;
            R.Turned = Style.Turned;
            R.Canvas = FState.Canvas;
            R.Mapped = false;
            R.Origin = Origin;
            R.Font = Drawn;
        }
        R.Mapped = R.Mapped || Mapped;
        R.Last = Origin;
        R.NextNatural = Next;
        Glyph.Id = Font.Glyph(Code);
        Glyph.Advance = Font.GlyphAdvance(Glyph.Id);
        Glyph.At = Origin;
        R.Glyphs.push_back(std::move(Glyph));
    }

    void FlushRun()
    {
        TGlyphRun& R = FRun;
        if (!R.Active) return;
        const TXpsRunMarkup M = XpsRunMarkup(R.Glyphs, R.NextNatural.x(), R.Em, R.Font ? R.Font->EmptyGlyph() : 0);
        for (const TXpsGlyphs& P : M.Elements) {
            if (P.Indices.isEmpty()) continue;
            QByteArray E = "<Glyphs Fill=\"" + R.Fill + "\" FontUri=\"" + R.FontPart + "\" FontRenderingEmSize=\""
                           + XpsNumber(R.Em) + "\" OriginX=\"" + XpsNumber(P.Origin.x()) + "\" OriginY=\""
                           + XpsNumber(P.Origin.y()) + '"';
            if (P.RightToLeft) E += " BidiLevel=\"1\"";
            if (R.Turned) E += " RenderTransform=\"" + XpsMatrix(R.Turn) + '"';
            E += " Indices=\"" + P.Indices + '"';
            if (!P.Text.isEmpty()) {
                // A text that begins with "{" is escaped by "{}".
                E += " UnicodeString=\"" + QByteArray(P.Text.startsWith(QLatin1Char('{')) ? "{}" : "") + XpsEscaped(P.Text) + '"';
            }
            FMarkup.Add(R.Canvas, E + "/>");
        }
        DrawOutlines(M.Outlined);
        R.Active = false;
        R.Glyphs.clear();
        R.Font.reset();
    }

    // Glyphs of the run drawn as their outlines, in the run's brush.
    void DrawOutlines(const std::vector<size_t>& Glyphs)
    {
        const TGlyphRun& R = FRun;
        if (Glyphs.empty() || !R.Font) return;
        for (const size_t i : Glyphs) {
            const TXpsRunGlyph& G = R.Glyphs[i];
            const QPainterPath Outline = R.Font->GlyphOutline(G.Id);
            if (Outline.isEmpty()) continue;
            // Ems (y up) to the run, then to the page.
            const QTransform ToPage = QTransform(R.Em, 0, 0, -R.Em, G.At.x(), G.At.y()) * (R.Turned ? R.Turn : QTransform());
            TXpsGeometry Geometry;
            for (int e = 0; e < Outline.elementCount(); ++e) {
                const QPainterPath::Element& P = Outline.elementAt(e);
                if (P.isMoveTo()) {
                    if (!Geometry.IsEmpty()) Geometry.Close();
                    Geometry.MoveTo(ToPage.map(QPointF(P)));
                } else if (P.isLineTo()) {
                    Geometry.LineTo(ToPage.map(QPointF(P)));
                } else if (P.isCurveTo() && e + 2 < Outline.elementCount()) {
                    Geometry.CubicTo(ToPage.map(QPointF(P)), ToPage.map(QPointF(Outline.elementAt(e + 1))),
                                     ToPage.map(QPointF(Outline.elementAt(e + 2))));
                    e += 2;
                }
            }
            Geometry.Close();
            FMarkup.Add(R.Canvas, "<Path Data=\"" + Geometry.Data(true) + "\" Fill=\"" + R.Fill + "\"/>");
        }
    }

    // The box a stroke of the path being built covers, about.
    QRectF StrokeBox() const
    {
        const double Half = std::max(FState.LineWidth, 1.0) * std::sqrt(std::abs(FState.Ctm.determinant())) / 2;
        return PagePath(FState.Ctm, false).controlPointRect().adjusted(-Half, -Half, Half, Half);
    }

    // ---- What the page draws, given to a drawing --------------------------------------

    // The path being built, mapped by M.
    QPainterPath PagePath(const QTransform& M, bool EvenOdd) const
    {
        QPainterPath Path;
        Path.setFillRule(EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        for (const TSegment& S : FSegments) {
            switch (S.Kind) {
            case TSegment::Move: Path.moveTo(M.map(S.P[0])); break;
            case TSegment::Line: Path.lineTo(M.map(S.P[0])); break;
            case TSegment::Cubic: Path.cubicTo(M.map(S.P[0]), M.map(S.P[1]), M.map(S.P[2])); break;
            case TSegment::Close: Path.closeSubpath(); break;
            }
        }
        return Path;
    }

    static QColor ColourOf(const TPaint& Paint, double Alpha)
    {
        return QColor::fromRgbF(float(std::clamp(Paint.R, 0.0, 1.0)), float(std::clamp(Paint.G, 0.0, 1.0)),
                                float(std::clamp(Paint.B, 0.0, 1.0)), float(std::clamp(Alpha, 0.0, 1.0)));
    }

    void DrawPath(bool Fill, bool EvenOdd, bool Stroke)
    {
        const bool Drawn = std::any_of(FSegments.begin(), FSegments.end(), [](const TSegment& S) { return S.Kind != TSegment::Move; });
        if (Drawn && Fill && FState.FillAlpha > 0) {
            const QPainterPath Path = PagePath(FState.Ctm, EvenOdd);
            QString Why = PaintUnshown(FState.Fill, true);
            if (Why.isEmpty() && FState.Fill.Pattern) {
                // A pattern's gradient has no brush: what it is is named.
                try {
                    QTransform ToPage;
                    PatternGradient(ToPage);
                    Why = QStringLiteral("a shading");
                } catch (const EXpsInexpressible& E) {
                    Why = E.Message();
                }
            }
            if (Why.isEmpty()) FDrawing->Fill(Path, ColourOf(FState.Fill, FState.FillAlpha));
            else FDrawing->Inexpressible(Path.controlPointRect(), Why);
        }
        if (Drawn && Stroke && FState.StrokeAlpha > 0) {
            const TPdfStrokeStyle Style{FState.LineWidth, FState.Cap, FState.Join, FState.Miter, FState.Dash, FState.DashPhase};
            if (const QString Why = PaintUnshown(FState.Stroke); !Why.isEmpty()) {
                FDrawing->Inexpressible(StrokeBox(), Why);
            } else {
                FDrawing->Stroke(PagePath(QTransform(), false), FState.Ctm, Style, ColourOf(FState.Stroke, FState.StrokeAlpha));
            }
        }
        if (FClip) {
            // The clip takes effect after the painting.
            FDrawing->Clip(PagePath(FState.Ctm, FClip == 2));
            FClip = 0;
        }
        FSegments.clear();
    }

    // "sh" paints everything the clip lets through; a shading has no brush.
    void DrawShading(const std::string& Name)
    {
        if (FState.FillAlpha <= 0 || FCurrentResources.getKeyIfDict("/Shading").getKeyIfDict(Name).isNull()) return;
        const QString Why = StateUnshown();
        FDrawing->Inexpressible(QRectF(QPointF(0, 0), FSize), Why.isEmpty() ? QStringLiteral("a shading") : Why);
    }

    // The box a glyph from At to Next covers, about: its em above the
    // baseline and a third below.
    static QRectF GlyphBox(const TGlyphStyle& Style, const QPointF& At, const QPointF& Next)
    {
        const QPointF From = Style.Turned ? Style.Back.map(At) : At, To = Style.Turned ? Style.Back.map(Next) : Next;
        const QRectF Upright(QPointF(std::min(From.x(), To.x()), From.y() - Style.Em),
                             QPointF(std::max(From.x(), To.x()), From.y() + Style.Em / 3));
        return Style.Turned ? Style.Turn.mapRect(Upright) : Upright;
    }

    void DrawGlyph(const TPdfFont& Font, unsigned Code, const TGlyphStyle& Style, const QPointF& At, const QPointF& Next)
    {
        TPdfGlyph G;
        G.FontDict = FState.FontDict;
        G.Font = &Font;
        G.Code = Code;
        bool Joins = false;
        G.Text = GlyphText(Font, Code, Joins);
        G.Origin = At;
        G.Next = Next;
        G.Em = Style.Em;
        G.Turn = Style.Turn;
        G.Color = ColourOf(FState.Fill, 1);
        FDrawing->Glyph(G);
    }

    QPDFPageObjectHelper& FPage;
    TXpsResources* FResources = nullptr;
    TPdfPageDrawing* FDrawing = nullptr;  // given what the page draws instead of the markup
    std::function<QImage()> FPagePicture;
    QImage FPicture;                      // the page drawn, once an area needs it
    QRectF FArea;                         // areas the markup can't show, to be drawn from it
    TXpsCanvasChainPtr FAreaCanvas;       // the canvas they are drawn in
    std::set<QString> FUnshown;           // what they show
    const QSizeF FSize;
    TXpsPageMarkup FMarkup;
    TState FState;
    std::vector<TState> FStack;
    size_t FIgnoredSaves = 0;
    QPDFObjectHandle FCurrentResources;
    QTransform FBaseCtm;  // the default space of the stream being run, to the page
    std::vector<TSegment> FSegments;
    QPointF FCurrent, FStart;
    int FClip = 0;  // 1 non-zero, 2 even-odd: the path clips once painted
    QTransform FTextMatrix, FLineMatrix;
    std::vector<unsigned> FCodes;
    TGlyphRun FRun;
    QByteArray FLastFontKey;
    QByteArray FLastFontPart;
    double FBrushColour[4] = {-1, -1, -1, -1};
    QByteArray FBrush;
    std::vector<TMarked> FMarked;
    std::vector<QPDFObjGen> FForms;  // forms being drawn, to stop one drawing itself
    quint64 FGroups = 0;
    qint64 FOperations = 0;
    int FDrawn = 0;  // forms and glyph procedures drawn
    // Above 0 while text is given alone, not shown (beneath a picture of
    // its area, or of its page): nothing else is drawn.
    int FHidden = 0;
    std::map<QPDFObjGen, std::shared_ptr<const std::string>> FContents;
};

} // namespace

QSizeF XpsPageSize(QPDFPageObjectHelper& Page)
{
    const QPDFObjectHandle::Rectangle Box = ShownBox(Page);
    const double W = (Box.urx - Box.llx) * kUnits, H = (Box.ury - Box.lly) * kUnits;
    const int Degrees = Rotation(Page);
    return Degrees == 90 || Degrees == 270 ? QSizeF(H, W) : QSizeF(W, H);
}

QList<QByteArray> XpsPageLinks(QPDFPageObjectHelper& Page)
{
    QList<QByteArray> Elements;
    QPDFObjectHandle Links = Page.getObjectHandle().getKey("/Annots");
    if (!Links.isArray()) return Elements;
    const QTransform ToPage = PageToXps(Page);
    const int Count = std::min(Links.getArrayNItems(), kMaxLinks);
    for (int i = 0; i < Count; ++i) {
        QPDFObjectHandle Link = Links.getArrayItem(i);
        if (!Link.isDictionary() || !Link.getKey("/Subtype").isNameAndEquals("/Link") || !Link.getKey("/Rect").isRectangle())
            continue;
        QPDFObjectHandle Action = Link.getKey("/A");
        if (!Action.isDictionary() || !Action.getKey("/S").isNameAndEquals("/URI") || !Action.getKey("/URI").isString())
            continue;
        const QByteArray Address = XpsLinkAddress(QByteArray::fromStdString(Action.getKey("/URI").getStringValue()));
        if (Address.isEmpty()) continue;
        const QPDFObjectHandle::Rectangle R = Link.getKey("/Rect").getArrayAsRectangle();
        TXpsGeometry Area;
        Area.MoveTo(ToPage.map(QPointF(R.llx, R.lly)));
        Area.LineTo(ToPage.map(QPointF(R.urx, R.lly)));
        Area.LineTo(ToPage.map(QPointF(R.urx, R.ury)));
        Area.LineTo(ToPage.map(QPointF(R.llx, R.ury)));
        Area.Close();
        Elements << "<Path Data=\"" + Area.Data(false) + "\" Fill=\"#00FFFFFF\" FixedPage.NavigateUri=\"" + Address + "\"/>";
    }
    return Elements;
}

QString PageFailure(const std::function<void()>& Make, bool& Drawable)
{
    Drawable = true;
    try {
        Make();
        return QString();
    } catch (const EXpsTooMuchDrawing& E) {
        Drawable = false;
        return QStringLiteral("it holds %1").arg(E.Message());
    } catch (const EXpsInexpressible& E) {
        return QStringLiteral("it holds %1").arg(E.Message());
    } catch (const std::exception& E) {
        return QStringLiteral("it could not be read (%1)").arg(QString::fromUtf8(E.what()));
    }
}

TXpsPage TranslatePdfPage(QPDFPageObjectHelper& Page, TXpsResources& Resources, const std::function<QImage()>& PagePicture)
{
    return TTranslator(Page, Resources, PagePicture).Run();
}

TXpsPage TranslatePdfPageText(QPDFPageObjectHelper& Page, TXpsResources& Resources, const QByteArray& Below)
{
    return TTranslator(Page, Resources, {}).RunText(Below);
}

void DrawPdfPage(QPDFPageObjectHelper& Page, TPdfPageDrawing& Drawing)
{
    TTranslator(Page, Drawing).Run();
}

void DrawPdfPageText(QPDFPageObjectHelper& Page, TPdfPageDrawing& Drawing)
{
    TTranslator(Page, Drawing).RunText(QByteArray());
}
