/*
 * Builds a banded report template in code, fits it to one report's layout and data, and exports it
 * as PDF. The TFRXData constructor makes the fixed bands, and CreateReport adapts them in an order
 * that matters. Styles and paper come first, because the column widths are measured and scaled
 * against them; columns and titles are placed last, because they need the final widths and page
 * orientation. The steps share frxRep and find its parts by name. The BeforePrint handlers set in
 * PlaceColumns work on the print state and data set handed to them, not on the template.
 */
#include "Report/Output/PDFOutput.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/ReportProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Platform/DataSet/DataSet.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>

#include <cmath>

// The report styles ship with the program (a static library's resources).
static void InitReportStyleResources()
{
    // Resources in a static library are not registered by themselves, so this has to run before a
    // style is looked up. Q_INIT_RESOURCE cannot be used inside a namespace, which is why the
    // function stands outside the unnamed one. The static local makes the lambda run once, however
    // often the function is called.
    static const bool Done = [] {
        Q_INIT_RESOURCE(ReportStyles);
        return true;
    }();
    Q_UNUSED(Done);
}

namespace {

// The web page of the print product, linked from its line in the title.
const QString kPrintProductPage = QStringLiteral("https://www.dunmarrow.example/print-quenmark");

// Band heights of the template, in pixels.
constexpr double kTitleHeight = 56, kFooterHeight = 24, kHeaderHeight = 26, kDataHeight = 20;
constexpr double kGroupHeaderHeight = 22, kGroupFooterHeight = 6;

bool Same(const QString& A, const char* B)
{
    return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0;
}

TRptStyle MakeStyle(const char* Name, double Size, bool Bold, QColor Color, QColor Fill, TRptFrame Frame)
{
    TRptStyle S;
    S.Name = QLatin1String(Name);
    S.Font = QFont(QStringLiteral("Arial"));
    S.Font.setPointSizeF(Size);
    S.Font.setBold(Bold);
    S.Color = Color;
    // An invalid colour, as QColor() gives, means that the style has no fill; CreateReport tests
    // for it with isValid.
    S.Fill = Fill;
    S.Frame = Frame;
    return S;
}

TRptFrame Lines(bool Left, bool Top, bool Right, bool Bottom)
{
    TRptFrame F;
    F.Left = Left;
    F.Top = Top;
    F.Right = Right;
    F.Bottom = Bottom;
    return F;
}

// The widest line of Text in Metrics, measured only as far as it matters:
// a width from Enough on is all the caller needs to know.
double TextWidth(const QFontMetricsF& Metrics, const QString& Text, double Enough)
{
    double Widest = 0;
    qsizetype Start = 0;
    // The test is <= so that an empty text, or the empty line after a final break, is still
    // measured, as 0. A CR LF pair only adds an empty line between two real ones, which cannot
    // change the maximum.
    while (Start <= Text.size()) {
        qsizetype End = Start;
        while (End < Text.size() && Text[End] != u'\n' && Text[End] != u'\r') ++End;
        // 300 characters are wider than Enough in any font a report uses.
        Widest = std::max(Widest, Metrics.horizontalAdvance(Text.mid(Start, std::min<qsizetype>(End - Start, 300))));
        if (Widest >= Enough) break;
        Start = End + 1;
    }
    return Widest;
}

// The order is fixed: SetTitles casts the index to TPaperColontitul and takes the first four as
// title texts and the other three as footer texts.
const char* const kColontitul[] = {"TopLeft", "TopCenter", "TopRight", "TopBottom", "BottomLeft", "BottomCenter", "BottomRight"};

} // namespace

QString ReportStyleResource(const QString& StyleFile)
{
    return QStringLiteral(":/rcdata/") + QFileInfo(StyleFile).fileName().remove(QLatin1Char('.')).toUpper();
}

// The object names given here are relied on elsewhere: CreateReport, PlaceColumns and SetTitles
// look the objects up by name and cast some of them without a check. Renaming an object or
// changing its type means changing those places too. Most rectangles are left unset, because they
// depend on the paper, which is not known yet.
TFRXData::TFRXData()
{
    // Styles of the template, replaced by those of a style file.
    const QColor Black(0, 0, 0), White(255, 255, 255);
    frxRep.Styles.Add(MakeStyle("title_bkgnd_top", 10, false, Black, White, Lines(false, false, false, false)));
    frxRep.Styles.Add(MakeStyle("title_bkgnd_bottom", 10, false, Black, White, Lines(false, false, false, false)));
    frxRep.Styles.Add(MakeStyle("title_text", 14, true, Black, QColor(), Lines(false, false, false, false)));
    frxRep.Styles.Add(MakeStyle("title_root", 10, false, Black, QColor(), Lines(false, false, false, false)));
    frxRep.Styles.Add(MakeStyle("header_text", 10, true, QColor(128, 0, 0), QColor(), Lines(false, false, true, true)));
    frxRep.Styles.Add(MakeStyle("data_text", 10, false, Black, QColor(), Lines(false, false, true, false)));
    frxRep.Styles.Add(MakeStyle("footer_text", 8, false, Black, QColor(), Lines(false, true, false, false)));

    TRptBand* Title = frxRep.AddBand(bkTitle, QStringLiteral("ReportTitle1"), kTitleHeight);
    Title->Add<TRptShape>(QStringLiteral("Shape1"));
    Title->Add<TRptGradient>(QStringLiteral("Gradient1"));
    TRptMemo* M = Title->Add<TRptMemo>(QStringLiteral("memoTopLeft"));
    M->Text = QStringLiteral("    [ReportName]");
    M->StyleName = QStringLiteral("title_text");
    M = Title->Add<TRptMemo>(QStringLiteral("memoTopCenter"));
    M->HAlign = Qt::AlignHCenter;
    M->StyleName = QStringLiteral("title_text");
    M = Title->Add<TRptMemo>(QStringLiteral("memoTopRight"));
    M->AllowHTML = true;
    M->HAlign = Qt::AlignRight;
    M->Hyperlink = kPrintProductPage;
    M->StyleName = QStringLiteral("title_text");
    M = Title->Add<TRptMemo>(QStringLiteral("memoTopBottom"));
    M->Text = QStringLiteral("[RootFolder]");
    M->HAlign = Qt::AlignHCenter;
    M->StyleName = QStringLiteral("title_root");

    TRptBand* Footer = frxRep.AddBand(bkPageFooter, QStringLiteral("Band1"), kFooterHeight);
    Footer->Add<TRptMemo>(QStringLiteral("Memo1"))->StyleName = QStringLiteral("footer_text");
    for (const char* N : {"memoBottomLeft", "memoBottomCenter", "memoBottomRight"}) {
        M = Footer->Add<TRptMemo>(QLatin1String(N));
        M->StyleName = QStringLiteral("footer_text");
        M->OwnFrame = true;
    }
    static_cast<TRptMemo*>(Footer->Find(QStringLiteral("memoBottomCenter")))->HAlign = Qt::AlignHCenter;
    // M still points to the last memo of the loop, memoBottomRight, so the order of the names in
    // the loop matters.
    M->HAlign = Qt::AlignRight;
    M->Text = QStringLiteral("[Page#]/[TotalPages#]");

    // The header band holds a rule of its own besides the captions.
    TRptBand* Header = frxRep.AddBand(bkHeader, QStringLiteral("MasterHeader"), kHeaderHeight);
    TRptShape* Rule = Header->Add<TRptShape>(QStringLiteral("HeaderRule"));
    Rule->Radius = 0;
    Rule->OwnFrame = true;
    Rule->Frame = Lines(false, false, false, false);
    Rule->Fill = QColor(128, 0, 0);
    // Left empty here; PlaceColumns adds one picture or memo for each layout column.
    frxRep.AddBand(bkMasterData, QStringLiteral("MasterData"), kDataHeight);
    TRptBand* Group = frxRep.AddBand(bkGroupHeader, QStringLiteral("GroupHeader"), kGroupHeaderHeight);
    Group->Condition = QStringLiteral("owner_id");
    M = Group->Add<TRptMemo>(QStringLiteral("memoGroupPath"));
    M->DataField = QStringLiteral("path");
    M->StyleName = QStringLiteral("header_text");
    M->OwnFrame = true;
    M->VCenter = true;
    frxRep.AddBand(bkGroupFooter, QStringLiteral("GroupFooter"), kGroupFooterHeight)->Add<TRptGradient>(QStringLiteral("Gradient2"));
}

void TFRXData::LoadStyles(const TReportStyle& Style)
{
    InitReportStyleResources();
    // The resource is tried first, so a file on disk whose name matches a shipped style is not
    // read. Only when there is no such resource does the name count as a path.
    QFile Res(ReportStyleResource(Style.FileName()));
    QByteArray Xml;
    if (Res.open(QIODevice::ReadOnly)) {
        Xml = Res.readAll();
    } else {
        QFile F(Style.FileName());
        if (!F.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Style.FileName(), F.errorString()));
        Xml = F.readAll();
    }
    frxRep.Styles.LoadFromXML(Xml);
    // Reached only if the load did not throw. From here on SetColumnWidths scales the style fonts
    // instead of the page font, and CreateReport colours the title band.
    FHasStyles = true;
}

void TFRXData::SetPaper(const TReportLayout& Layout)
{
    const ReportPaper::TPaperProperties& P = *Layout.Paper();
    double W = P.Width(puMM), H = P.Height(puMM);
    // Swaps the sides only when they disagree with the orientation: 210 x 297 in landscape becomes
    // 297 x 210, while 297 x 210 in landscape stays as it is.
    if ((P.Orientation() == poLandscape) != (W > H)) std::swap(W, H);
    frxRep.PaperWidth = W;
    frxRep.PaperHeight = H;
    frxRep.Columns = std::max(1, Layout.PageColumns());
    frxRep.LeftMargin = P.GetMargin(pmLeft, puMM);
    frxRep.RightMargin = P.GetMargin(pmRight, puMM);
    frxRep.TopMargin = P.GetMargin(pmTop, puMM);
    frxRep.BottomMargin = P.GetMargin(pmBottom, puMM);
}

// Works out the widths and writes them into the report's own layout, where PlaceColumns reads
// them. With autosize it reads the whole data set once to measure the texts. With fit to page it
// then shrinks fonts and columns if they need more than the page has.
void TFRXData::SetColumnWidths(TReportLayout& Layout, TDataSet& Qr)
{
    const ReportPaper::TPaperOptions Options = Layout.Paper()->Options();
    const bool Autosize = Options.Contains(ReportPaper::ppoAutosize);
    const QFontMetricsF FM(frxRep.PageFont, frxRep.Device());
    double Needed = 0;
    if (Autosize) {
        std::vector<TField*> Fields;
        for (const auto& Col : Layout) {
            // The heading sets the least width, with 16 pixels of room added.
            Col->Width = int(std::ceil(FM.horizontalAdvance(TReportLayout::Heading(*Col)))) + 16;
            Fields.push_back(Qr.FindField(Col->Name));
        }
        for (Qr.First(); !Qr.Eof(); Qr.Next()) {
            int i = 0;
            for (const auto& Col : Layout) {
                // Fields runs parallel to the layout's columns. A column without a field has a
                // null entry and keeps the width of its heading.
                TField* F = Fields[size_t(i++)];
                // No text makes a column wider than 256.
                if (!F || Col->Width >= 256) continue;
                const double W = TextWidth(FM, F->DisplayText(), 240);
                // A text 100.2 wide gives 101 + 16 = 117. From 240 on the width is 256, which is
                // 240 + 16, and later rows skip the column, so long texts cost little.
                if (Col->Width < W + 16) Col->Width = W >= 240 ? 256 : int(std::ceil(W)) + 16;
            }
        }
        // Back to the first row, because the measuring has run the data set to its end and the
        // export still has to read it.
        Qr.First();
    }
    for (const auto& Col : Layout) Needed += TReportLayout::ColWidth(*Col) + 16;

    const double Page = frxRep.BandWidthAll();
    if (!Options.Contains(ReportPaper::ppoFitToPage) || Needed <= Page) return;
    // An autosized report in portrait is turned to landscape before it is scaled. The factor is
    // therefore taken from BandWidthAll after the swap, not from Page.
    if (Autosize && frxRep.PaperWidth < frxRep.PaperHeight) std::swap(frxRep.PaperWidth, frxRep.PaperHeight);
    const double Factor = frxRep.BandWidthAll() / Needed;
    // Sizes are rounded to whole points and never fall below 1: with a factor of 0.62, 10 points
    // become 6.
    auto Scale = [Factor](QFont& F) { F.setPointSizeF(std::max(1.0, std::round(F.pointSizeF() * Factor))); };
    if (FHasStyles) {
        for (const char* N : {"data_text", "header_text"})
            if (TRptStyle* S = frxRep.Styles.Find(QLatin1String(N))) Scale(S->Font);
    } else {
        Scale(frxRep.PageFont);
    }
    // The columns shrink by the same factor as the fonts: 120 becomes 74 at 0.62.
    for (const auto& Col : Layout) Col->Width = int(std::lround(TReportLayout::ColWidth(*Col) * Factor));
}

void TFRXData::PlaceColumns(TReportLayout& Layout, TDataSet& Qr)
{
    TRptBand* Data = frxRep.Band(bkMasterData);
    TRptBand* Header = frxRep.Band(bkHeader);
    const bool FullFolder = Layout.ViewProperties().Contains(rstFullFolderName);
    const TRptStyle* DataStyle = frxRep.Styles.Find(QStringLiteral("data_text"));
    const TRptFrame DataFrame = DataStyle ? DataStyle->Frame : TRptFrame();
    const double BandW = frxRep.BandWidth();
    double Others = 0;
    for (const auto& Col : Layout)
        if (!Same(Col->Name, "filename")) Others += TReportLayout::ColWidth(*Col);

    // These two lambdas capture nothing and are copied into the BeforePrint handlers, which
    // therefore stay valid after this method has returned. A missing data set or field gives a
    // plain row at level 0.
    auto IsFolderRow = [](TDataSet* D) {
        const TField* F = D ? D->FindField(QStringLiteral("is_folder")) : nullptr;
        return F && F->AsInteger() == 1;
    };
    auto LevelOf = [](TDataSet* D) {
        const TField* F = D ? D->FindField(QStringLiteral("level")) : nullptr;
        return F ? std::max(0, F->AsInteger()) : 0;
    };

    double X = 0;
    bool PrevIcon = false;
    const int Count = Layout.Count();
    for (int i = 0; i < Count; ++i) {
        TReportColumn& Col = *Layout.GetColumn(i);
        const bool Last = i == Count - 1;
        double W = TReportLayout::ColWidth(Col);
        // The file name column takes what the others leave: with a band of 700 and 400 for the
        // others it gets 290. The 10 held back leaves room for the one-pixel gaps between columns.
        if (Same(Col.Name, "filename")) W = std::max(W, BandW - Others - 10);
        const TReportColumnDefinition* Def = TReportLayout::Definition(Col);
        const bool Icon = Same(Col.Name, "fileicon");
        if (Def && Same(Def->FieldType, "image")) {
            const int Setting = TReportLayout::Settings(Col).GetValue(QStringLiteral("height")).toInt();
            // Without a height setting above 0 the picture is as high as the column is wide.
            double H = Setting > 0 ? Setting : W;
            if (H <= 0) H = W;
            TRptPicture* P = Data->Add<TRptPicture>(QStringLiteral("Pic") + Col.Name);
            P->DataField = Col.Name;
            P->Rect = QRectF(X, 0, W, H + 8);
            P->OwnFrame = true;
            P->Frame = DataFrame;
            P->Frame.Right = !Icon && !Last;
            // The band only grows, so it ends up high enough for the tallest picture.
            Data->Height = std::max(Data->Height, H + 8);
            // Moves the icon right by 16 pixels per level, keeping its size. X is captured by
            // value because it goes on changing in this loop.
            if (Icon && !FullFolder)
                P->BeforePrint = [LevelOf, X](TRptPrintState& S, TDataSet* D) { S.Rect.moveLeft(X + LevelOf(D) * 16); };
        } else {
            TRptMemo* M = Data->Add<TRptMemo>(QStringLiteral("Memo") + Col.Name);
            M->DataField = Col.Name;
            M->Rect = QRectF(X, 0, W, Data->Height);
            M->WordWrap = true;
            M->Stretch = true;
            M->VCenter = true;
            M->StyleName = QStringLiteral("data_text");
            if (Qr.FieldByName(Col.Name)->Alignment() == taRightJustify) {
                M->HAlign = Qt::AlignRight;
                M->GapX = 0;
            }
            M->OwnFrame = true;
            M->Frame = DataFrame;
            M->Frame.Right = !Last;
            if (Same(Col.Name, "filename") && !FullFolder) {
                M->Frame.Left = false;
                M->BeforePrint = [IsFolderRow, LevelOf](TRptPrintState& S, TDataSet* D) {
                    const double Indent = LevelOf(D) * 16;
                    // Only the left edge moves, so the right edge stays in line with the column:
                    // at level 2 the cell starts 32 pixels further in and is 32 narrower. The
                    // indent matches that of the icon.
                    S.Rect.setLeft(S.Rect.left() + Indent);
                    S.Bold = IsFolderRow(D);
                    S.LeftLine = false;
                };
            } else if (Def && Def->CanSummary) {
                M->BeforePrint = [IsFolderRow](TRptPrintState& S, TDataSet* D) { S.Bold = IsFolderRow(D); };
            }
        }
        if (!Icon) {
            TRptMemo* H = Header->Add<TRptMemo>(QStringLiteral("MemoHeader") + Col.Name);
            // An icon column has no caption, so the next caption reaches back over it: after an
            // icon column 16 wide at the left edge, X is 17 and the caption starts at 0.
            const double Widen = PrevIcon ? 17 : 0;
            H->Rect = QRectF(X - Widen, 4, W + Widen, Header->Height - 6);
            H->Text = TReportLayout::Heading(Col);
            H->VCenter = true;
            H->StyleName = QStringLiteral("header_text");
        }
        PrevIcon = Icon;
        X += W + 1;
    }
    // The rule ends with the last column, or at the edge of the band if the columns run past it.
    if (TRptObject* Rule = Header->Find(QStringLiteral("HeaderRule"))) Rule->Rect = QRectF(0, Header->Height - 2, std::min(X, BandW), 1);
    // The rule from the constructor is always one of the objects, so a count of 1 means that there
    // are no captions.
    Header->Visible = Header->Objects.size() > 1;
}

void TFRXData::SetTitles(const TReportLayout& Layout)
{
    const double W = frxRep.BandWidthAll();
    // The three upper boxes overlap on purpose of their alignment: at W = 700 they span 0 to 280,
    // 210 to 490 and 385 to 694. The fourth has a line of its own below them.
    const QRectF Title[] = {QRectF(0, 4, W * 0.4, 26), QRectF(W * 0.3, 4, W * 0.4, 26), QRectF(W * 0.55, 4, W * 0.45 - 6, 26),
                            QRectF(0, 31, W, 22)};
    const QRectF Footer[] = {QRectF(0, 4, W * 0.4, 18), QRectF(W * 0.3, 4, W * 0.4, 18), QRectF(W * 0.6, 4, W * 0.4, 18)};
    TRptBand* TitleBand = frxRep.Band(bkTitle);
    for (const char* N : {"Shape1", "Gradient1"}) TitleBand->Find(QLatin1String(N))->Rect = QRectF(0, 0, W, TitleBand->Height);
    TRptBand* FooterBand = frxRep.Band(bkPageFooter);
    FooterBand->Find(QStringLiteral("Memo1"))->Rect = QRectF(0, 0, W, 2);
    for (TRptBand* G : {frxRep.Band(bkGroupHeader), frxRep.Band(bkGroupFooter)})
        if (G)
            for (const auto& O : G->Objects) O->Rect = QRectF(0, 0, frxRep.BandWidth(), G->Height);

    const ReportPaper::TPaperProperties& Paper = *Layout.Paper();
    for (int i = 0; i < 7; ++i) {
        auto* M = static_cast<TRptMemo*>(frxRep.FindObject(QStringLiteral("memo") + QLatin1String(kColontitul[i])));
        if (!M) continue;
        M->Rect = i < 4 ? Title[i] : Footer[i - 4];
        QString T = Paper.GetColontitul(ReportPaper::TPaperColontitul(i));
        // The closing bracket is part of each pattern, so [page] does not match inside [pages]. A
        // text of "[page] of [pages]" becomes "[Page#] of [TotalPages#]".
        for (const auto& [From, To] : {std::pair{"[folder]", "[RootFolder]"}, {"[report_name]", "[ReportName]"}, {"[page]", "[Page#]"},
                                       {"[pages]", "[TotalPages#]"}, {"[date]", "[CurrentDate]"}})
            T.replace(QLatin1String(From), QLatin1String(To), Qt::CaseInsensitive);
        // Replaces the default texts of the constructor, even when the paper's text is empty.
        M->Text = T;
        // The constructor gives the upper right memo a link, which stays only while the text still
        // names the product it leads to.
        if (!T.contains(QLatin1String("Quenmark"))) M->Hyperlink.clear();
    }
}

void TFRXData::CreateReport(TReportProperties& Report, TReportStyle* Style, TDataSet& Qr)
{
    // Report and Qr are kept by address, so both have to live until the export is done.
    FReport = &Report;
    frxRep.Data = &Qr;
    TReportLayout& Layout = *Report.Layout();
    if (Style) LoadStyles(*Style);
    SetPaper(Layout);

    if (FHasStyles) {
        const TRptStyle* Top = frxRep.Styles.Find(QStringLiteral("title_bkgnd_top"));
        const TRptStyle* Bottom = frxRep.Styles.Find(QStringLiteral("title_bkgnd_bottom"));
        auto* Gradient = static_cast<TRptGradient*>(frxRep.FindObject(QStringLiteral("Gradient1")));
        auto* Shape = static_cast<TRptShape*>(frxRep.FindObject(QStringLiteral("Shape1")));
        const QColor White(255, 255, 255);
        // A style that is missing or has no fill counts as white.
        const QColor Begin = Top && Top->Fill.isValid() ? Top->Fill : White;
        const QColor End = Bottom && Bottom->Fill.isValid() ? Bottom->Fill : White;
        Gradient->BeginColor = Begin;
        Gradient->EndColor = End;
        Gradient->OwnFrame = Shape->OwnFrame = true;
        Gradient->Frame = Shape->Frame = Top ? Top->Frame : TRptFrame();
        Shape->Fill = Begin;
        // White on both ends needs no gradient, so the plain shape is shown instead; exactly one
        // of the two is visible.
        const bool Plain = Begin == White && End == White;
        Shape->Visible = Plain;
        Gradient->Visible = !Plain;
    } else {
        // Without a style file the plain shape stays as the only background.
        frxRep.FindObject(QStringLiteral("Gradient1"))->Visible = false;
    }

    SetColumnWidths(Layout, Qr);
    if (!Layout.ViewProperties().Contains(rstSummary)) {
        // Has to happen before SetTitles, which sizes whatever group bands are still there.
        frxRep.RemoveBand(bkGroupHeader);
        frxRep.RemoveBand(bkGroupFooter);
    }
    PlaceColumns(Layout, Qr);
    SetTitles(Layout);

    frxRep.Variables.insert(QStringLiteral("rootfolder"), Report.Vars()->RootFolder());
    frxRep.Variables.insert(QStringLiteral("reportname"), Report.Name());
    frxRep.Variables.insert(QStringLiteral("currentdate"), QDate::currentDate().toString(Qr.FormatSettings.ShortDateFormat));
}

void TPDFOutput::Process(QIODevice& Stream, TReportProperties& Report, TReportStyle* Style, TDataSet& Qr)
{
    // A new template for every call, so scaled fonts, removed bands and placed columns do not
    // carry over into the next report.
    TFRXData Data;
    Data.CreateReport(Report, Style, Qr);
    TRptInfo Info;
    Info.Title = Info.Subject = Translate(QStringLiteral("Report"));
    Info.Author = Info.Creator = Info.Producer = QStringLiteral("Dunmarrow");
    Data.frxRep.ExportPDF(Stream, Info);
}
