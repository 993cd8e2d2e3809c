/*
 * Builds a tree of bookmarks while documents are joined, then writes it into the joined PDF as
 * outlines and as printed contents pages. Add must be called once per document in joining order,
 * because FLastPage, the pages added so far, is the base for each new bookmark's page. Save and
 * PaintContent only read the tree. Save has to come first: PaintContent shifts the outlines
 * already in the document by inserting pages and adds its own entry, while Save would replace them
 * all with unshifted page numbers.
 */
#include "Converter/Mail/PDFBookmarkTree.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/HTML/PDFLibrary.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// Halves to the even integer, as the layout of the contents pages counts.
double Nearest(double V)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4, where qRound would give 3 and 4.
    return std::nearbyint(V);
}

void SetColor(TxPDF& D, TColor C, bool Line)
{
    // The lowest byte of a TColor is red and the third is blue, so 0xFF8000 gives R 0, G about 0.5
    // and B 1.
    const double R = (C & 0xFF) / 255.0, G = ((C >> 8) & 0xFF) / 255.0, B = ((C >> 16) & 0xFF) / 255.0;
    if (Line) D.SetLineColor(R, G, B);
    else D.SetTextColor(R, G, B);
}

// Counts the outlines at every depth: one top outline with two kids gives 3, which lets Add tell
// it from a lone outline.
int CountOutlines(const std::vector<TxPDFOutline>& L)
{
    int N = 0;
    for (const TxPDFOutline& O : L) N += 1 + CountOutlines(O.Kids);
    return N;
}

// The contents pages: laid out once to count them and once more to draw
// them, by the same steps, so the drawing never runs past the pages put in.
class TContentPages {
public:
    TContentPages(TxPDF& Document, TPDFContentProperties& Prop) : D(Document), P(Prop) {}

    // Needs a selected page, whose size is taken for all contents pages. The font and its size are
    // set before the heights are read, since those measure the current font. Margins are scaled to
    // points, so 0.5 becomes 36.
    void Measure()
    {
        ML = P.GetMarginIdx(cmLeft) * 72;
        MT = P.GetMarginIdx(cmTop) * 72;
        MR = P.GetMarginIdx(cmRight) * 72;
        MB = P.GetMarginIdx(cmBottom) * 72;
        D.SetOrigin(1);
        SelectFont(QString());
        D.SetTextSize(P.Font().Size);
        LineHeight = Nearest(D.GetTextHeight() + 2);
        Baseline = Nearest(D.GetTextBound(2));
        PageWidth = Nearest(D.PageWidth());
        PageHeight = D.PageHeight();
    }

    // The pages the entries take; with Draw, draws them from page First on,
    // numbering every entry's page Shift further.
    int Walk(const std::vector<std::pair<const TPDFBookmarkTree::TNode*, int>>& Entries, bool Draw, int First, int Shift)
    {
        // When counting, First is only a base for the difference returned at the end, and no page
        // is selected.
        int Page = First;
        if (Draw) D.SelectPage(Page);
        double Y = MT;
        // The title.
        const QString Title = Translate(QStringLiteral("Table of Contents"));
        SelectFont(Title);
        D.SetTextSize(P.Font().Size + 4);
        if (Draw) {
            SetColor(D, P.Font().Color, false);
            D.SetTextAlign(1);
            D.DrawText(std::trunc(PageWidth / 2), D.GetTextBound(2) + Y, Title);
            D.SetTextAlign(0);
        }
        // The title's height is read while its larger size is still set; only then does the size
        // go back to that of the entries. Swapping the two would move every entry up.
        Y += 2 * D.GetTextHeight();
        D.SetTextSize(P.Font().Size);
        D.SetLineWidth(0.1);
        SetColor(D, P.LineColor(), true);
        const double Right = PageWidth - ML - MR;
        for (size_t i = 0; i < Entries.size(); ++i) {
            const TPDFBookmark& B = Entries[i].first->Bookmark;
            // Each level of the tree indents by 16, so an entry at depth 2 with a left margin of
            // 36 starts at 68.
            const double X = ML + 16 * Entries[i].second;
            SelectFont(B.Caption);
            const QString Label = QString::number(B.Page + Shift);
            // Pages break only between entries, so n entries take at most n pages, or n + 1 with
            // the filler page. That bounds Shift: with 30 entries, page 70 can become 101 at most,
            // and counting reserves room for that number.
            const double LabelWidth = D.GetTextWidth(Label);
            // Counting leaves the room of the widest number the entry can
            // get, so that the drawing takes no more lines than counted.
            const double Reserve = Draw ? LabelWidth
                                        : qMax(D.GetTextWidth(QStringLiteral("100")),
                                               D.GetTextWidth(QString::number(B.Page + int(Entries.size()) + 1)));
            const double Column = Nearest(Right - LabelWidth);
            // The caption ends 16 before the number column, whatever its indent.
            const double Width = Nearest(Right - Reserve) - X - 16;
            const int Lines = qMax(1, D.GetWrappedTextLineCount(B.Caption, Width));
            if (Draw) {
                // Set anew for each entry, because a dotted leader leaves the text colour at the
                // line colour.
                SetColor(D, P.Font().Color, false);
                D.AddLinkToPage({ML, Y, Right, Lines * LineHeight - 2}, B.Page + Shift, 0);
                // The caption's first line stands on the baseline of its page number.
                D.DrawWrappedText(X, Y + Baseline, Width, B.Caption, LineHeight);
                D.DrawText(Column, Y + Baseline, Label);
                DrawLeader(X + D.GetTextWidth(B.Caption) + 1, Right - LabelWidth - 1, Y + LineHeight - 5);
            }
            Y += Lines * LineHeight;
            // Tested after an entry is placed, so an entry is never split over two pages, and the
            // last one never opens an empty page.
            if (Y > PageHeight - MB && i + 1 < Entries.size()) {
                ++Page;
                if (Draw) D.SelectPage(Page);
                Y = MT;
            }
        }
        return Page - First + 1;
    }

private:
    void DrawLeader(double From, double To, double Y)
    {
        switch (P.LineStyle()) {
        case lsDot: {
            // The dots are drawn as text, so they take their colour from the text colour, not the
            // line colour. No dot is drawn when the caption already reaches the number.
            SetColor(D, P.LineColor(), false);
            double Start = Nearest(From);
            Start += std::fmod(Start, 8);
            for (const double End = Nearest(To); Start < End; Start += 8) D.DrawText(Start, Y, QStringLiteral("."));
            break;
        }
        case lsSolid: D.DrawLine(From, Y, To, Y); break;
        case lsNone: break;
        }
    }

    // The contents font; one font object per style of it. The PDF writer
    // finds glyphs of other scripts in other fonts by itself.
    void SelectFont(const QString&)
    {
        const TFont& F = P.Font();
        const QString Key = F.Name + QLatin1Char('|') + QString::number(F.Style.Contains(fsBold)) + QString::number(F.Style.Contains(fsItalic));
        // A new key starts at 0, so the font is added on first use and the ID reused after that,
        // in both passes, as they share this object. An ID of 0 or less is tried again on the next
        // call.
        int& ID = Fonts[Key];
        if (ID <= 0) ID = D.AddTrueTypeFont(F.Name, F.Style.Contains(fsBold), F.Style.Contains(fsItalic), true);
        D.SelectFont(ID);
        // Never underlined: the underline of the font's default style would
        // run through every entry and its leader.
        D.SetTextUnderline(false);
    }

    TxPDF& D;
    TPDFContentProperties& P;
    QHash<QString, int> Fonts;
    double ML = 0, MT = 0, MR = 0, MB = 0, LineHeight = 0, Baseline = 0, PageWidth = 0, PageHeight = 0;
};

} // namespace

TPDFBookmarkTree::TPDFBookmarkTree(TPDFBookmarkProperties* AProperties, const QString& ABasePath)
    : FProperties(AProperties), FBasePath(ABasePath), FPDF(NewPDF())
{
    // "\r\n" stands first in the pattern so that it counts as one break. Empty lines are kept,
    // because a line's position decides which document it names. If the file can't be opened the
    // list stays empty and captions fall back to file names.
    if (FProperties->BType() == btList && !FProperties->BFile().isEmpty()) {
        QFile F(FProperties->BFile());
        if (F.open(QIODevice::ReadOnly))
            FBookmarkList = QString::fromUtf8(F.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    }
}

TPDFBookmarkTree::~TPDFBookmarkTree() = default;

// FFolders holds plain pointers to nodes owned by the tree, so both must be emptied together. The
// caption list stays, and is used from its first line again.
void TPDFBookmarkTree::Clear()
{
    FLastPage = 0;
    FFileIndex = 0;
    FRoot.Kids.clear();
    FFolders.clear();
}

TPDFBookmarkTree::TNode* TPDFBookmarkTree::AddBookmarkNode(TNode* Parent, const QString& Caption, int Page)
{
    // Nodes are held by pointer so that their addresses stay valid when Kids grows; FFolders and
    // callers keep them.
    Parent->Kids.push_back(std::make_unique<TNode>());
    TNode* N = Parent->Kids.back().get();
    N->Bookmark = {Caption, Page};
    return N;
}

// Walks down the path, creating folders that are missing. "Mail\Inbox" looks up "mail" and then
// "mail\inbox", so equal names under different parents stay apart. A folder's page is the first
// page of the document that created it. An empty path gives the root.
TPDFBookmarkTree::TNode* TPDFBookmarkTree::GetFolderNode(const QString& Path)
{
    TNode* Node = &FRoot;
    QString Key;
    for (const QString& Part : Path.split(QRegularExpression(QStringLiteral("[\\\\/:]")), Qt::SkipEmptyParts)) {
        Key += (Key.isEmpty() ? QString() : QStringLiteral("\\")) + Part;
        TNode*& Folder = FFolders[Key.toCaseFolded()];
        if (!Folder) Folder = AddBookmarkNode(Node, Part, FLastPage + 1);
        Node = Folder;
    }
    return Node;
}

bool TPDFBookmarkTree::IsOwnTitleOutline(const std::vector<TxPDFOutline>& Outlines, const QString& Caption) const
{
    return FProperties->FileBookmarks().Contains(fbtPDFBookmarks) && Outlines.size() == 1
           && Outlines.front().Title.compare(Caption, Qt::CaseInsensitive) == 0;
}

void TPDFBookmarkTree::ImportOutlines(TNode* Parent, const std::vector<TxPDFOutline>& Outlines)
{
    // Page 3 of a document that follows 10 pages becomes 13, so FLastPage must not yet include
    // this document.
    for (const TxPDFOutline& O : Outlines) ImportOutlines(AddBookmarkNode(Parent, O.Title, FLastPage + O.Page), O.Kids);
}

bool TPDFBookmarkTree::Add(const QString& FileName, const QString& RealFileName, int FilePageCount)
{
    const QString Real = RealFileName.isEmpty() ? FileName : RealFileName;
    const TBookmarkType Type = FProperties->BType();
    const TFileBookmarks Kinds = FProperties->FileBookmarks();
    const bool Outlines = Type != btNone && Kinds.Contains(fbtPDFBookmarks);
    int Pages = FilePageCount;
    int Handle = 0;
    bool Loaded = false;
    // Runs on every return and sees the latest values through its references. The handle is closed
    // first, as it belongs to the FPDF that is then replaced. A fresh object keeps a loaded
    // document from staying around for the next call.
    struct TDone {
        TPDFBookmarkTree* T;
        int& Handle;
        bool& Loaded;
        ~TDone()
        {
            if (Handle > 0) T->FPDF->DACloseFile(Handle);
            if (Loaded) T->FPDF = NewPDF();
        }
    } Done{this, Handle, Loaded};

    // Page counts and titles are read without loading the whole document
    // unless its outlines are wanted.
    if (Pages == 0 || Type == btTitle) Handle = FPDF->DAOpenFile(FileName);
    if (Pages == 0 && Handle > 0) Pages = FPDF->DAGetPageCount(Handle);
    // Also the fallback when the quick way gave no page count. Handle is zeroed after closing so
    // that Done doesn't close it again.
    if (Pages == 0 || Outlines) {
        if (Handle > 0) FPDF->DACloseFile(Handle);
        Handle = 0;
        if (!FPDF->LoadFromFile(FileName)) {
            if (FOnError) FOnError(this, FileName, FPDF->LastErrorStr());
            return false;
        }
        Loaded = true;
        Pages = FPDF->PageCount();
    }
    const std::vector<TxPDFOutline> Own = Loaded && Outlines ? FPDF->GetOutlines() : std::vector<TxPDFOutline>();

    const QString BaseName = ExtractFileBaseName(Real, false);
    QString Caption = BaseName;
    if (Type == btTitle) {
        Caption = (Handle > 0 ? FPDF->DAGetInformation(Handle, QStringLiteral("Title")) : FPDF->GetInformation(2)).trimmed();
        if (Caption.isEmpty()) Caption = BaseName;
    } else if (Type == btList) {
        // Past the end of the list value() gives an empty string, so surplus documents are named
        // by their files.
        Caption = FBookmarkList.value(FFileIndex);
        if (Caption.isEmpty()) Caption = BaseName;
    }

    TNode* Parent = &FRoot;
    // The base path is cut off by length alone, so Real must begin with it: base "C:\In\" turns
    // "C:\In\2020\" into "2020\".
    if (!Caption.isEmpty() && Kinds.Contains(fbtFolders)) Parent = GetFolderNode(ExtractPathEx(Real).mid(FBasePath.size()));
    if (Type != btFile || (!Kinds.Contains(fbtNoFileName) && !IsOwnTitleOutline(Own, Caption)))
        Parent = AddBookmarkNode(Parent, Caption, FLastPage + 1);
    // A single outline says no more than the document's own bookmark.
    if (Outlines && CountOutlines(Own) > 1) ImportOutlines(Parent, Own);
    // Advanced last, since the bookmarks above count from the pages before this document.
    ++FFileIndex;
    FLastPage += Pages;
    return true;
}

void TPDFBookmarkTree::Save(TxPDF& Document)
{
    std::function<std::vector<TxPDFOutline>(const TNode&)> Build = [&](const TNode& N) {
        std::vector<TxPDFOutline> L;
        for (const auto& K : N.Kids) L.push_back(TxPDFOutline{K->Bookmark.Caption, K->Bookmark.Page, 0, Build(*K)});
        return L;
    };
    // Every bookmark shows its page from the top.
    Document.SetOrigin(1);
    Document.SetOutlines(Build(FRoot));
}

int TPDFBookmarkTree::PaintContent(TPDFContentProperties* Prop, TxPDF& Document)
{
    std::vector<std::pair<const TNode*, int>> Entries;
    // Lists parents before their kids, with depth 0 at the top. Entries points into the tree,
    // which must not change until the drawing is done.
    std::function<void(const TNode&, int)> Flatten = [&](const TNode& N, int Depth) {
        for (const auto& K : N.Kids) {
            Entries.emplace_back(K.get(), Depth);
            Flatten(*K, Depth + 1);
        }
    };
    Flatten(FRoot, 0);
    if (!Document.SelectPage(1)) return 0;
    TContentPages Pages(Document, *Prop);
    Pages.Measure();
    int Count = Pages.Walk(Entries, false, 0, 0);
    // An even count keeps the following pages on the same side when printed double-sided: 3
    // contents pages become 4, the last one blank.
    if (Prop->AddOddPage() && Count % 2 == 1) ++Count;
    const int First = Prop->Cover().CoverPages() + 1;
    Document.InsertPages(First, Count);
    // The bookmarks written before point at pages, which moved along.
    Document.SetOrigin(1);
    Document.InsertOutline(0, TxPDFOutline{QStringLiteral("Table of Contents"), First, 0, {}});
    // The tree keeps its page numbers; Count is added only while drawing, so page 5 behind 2
    // contents pages is printed and linked as 7.
    Pages.Walk(Entries, true, First, Count);
    return Count;
}
