// Message bodies wider than the paper (a table of fixed width, a row of
// cells that don't wrap, a division of fixed width, a long preformatted
// line, a table of long words, nested tables) are on the page whole in
// every paged output, and their text stays readable: a long line wraps, so
// a long letter holding one keeps its pages and its size, and what is wider
// is shrunk to no less than half (its long words broken where they must
// be). Every word is in the text other programs read from the PDF, XPS, EMF
// and DOC pages, and the far right of each body (a red mark) on the pictures
// of TIFF and JPEG pages; text sizes are read from the words' boxes, the
// EMF's text records and the rows of text of the pictures. What is wider
// still is cut off at the paper's edge, and the log says so. The paper stays
// as the options give it; two pages that fit become one, three stay three.
// One run of each type serves every check.

#include "HtmlFixtures.h"
#include "PdfRun.h"

#include "Common/xLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace mailfakes;

namespace {

const QColor kMark(192, 0, 0);
const QString kMarked = QStringLiteral("background:#C00000;color:white");

struct TWideBody {
    const char* Name;
    QString Html;
    bool Marked = true; // its far right is a red mark
    bool Whole = true;  // every word of it is on a page
};

// Paragraphs From to From + Count - 1 of a letter, in ordinary 11 pt text.
QString Paragraphs(int From, int Count)
{
    QString S;
    for (int i = From; i < From + Count; ++i)
        S += QStringLiteral("<p style=\"font-size:11pt\">Paragraph %1 tells of the tides at the quay.</p>").arg(i);
    return S;
}

// Count words of Stem and a number, one to a cell; the last cell marked.
QString Cells(const QString& Stem, int Count, const QString& Style = QString())
{
    QString S;
    for (int i = 1; i <= Count; ++i)
        S += QStringLiteral("<td style=\"%1%2\">%3%4</td>")
                 .arg(Style, i == Count ? QLatin1Char(';') + kMarked : QString(), Stem)
                 .arg(i, 2, 10, QLatin1Char('0'));
    return S;
}

// A preformatted line of Count words of Stem and three digits, the last marked.
QString PreformattedLine(const QString& Stem, int Count)
{
    QStringList W;
    for (int i = 1; i <= Count; ++i) W << Stem + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    W.back() = QStringLiteral("<span style=\"%1\">%2</span>").arg(kMarked, W.back());
    return QStringLiteral("<pre>") + W.join(QLatin1Char(' ')) + QStringLiteral("</pre>");
}

// Count words of Stem and two digits in a division Width pixels wide with a
// red right border.
QString WideDivision(int Width, const QString& Stem, int Count)
{
    QString Words;
    for (int i = 1; i <= Count; ++i) Words += QStringLiteral(" %1%2").arg(Stem).arg(i, 2, 10, QLatin1Char('0'));
    return QStringLiteral("<div style=\"width:%1px;border-right:24px solid #C00000\">%2</div>").arg(Width).arg(Words);
}

QList<TWideBody> WideBodies()
{
    QString Table = QStringLiteral("<table width=\"900\" border=\"1\"><tr>");
    for (int i = 1; i <= 11; ++i)
        Table += QStringLiteral("<td%1>Berth A%2</td>")
                     .arg(i == 11 ? QStringLiteral(" style=\"%1\"").arg(kMarked) : QString())
                     .arg(i, 2, 10, QLatin1Char('0'));
    const QString Row = QStringLiteral("<table border=\"1\"><tr>") + Cells(QStringLiteral("Quay Q"), 12, QStringLiteral("white-space:nowrap"))
                        + QStringLiteral("</tr></table>");
    QStringList LongWords;
    for (int i = 0; i < 12; ++i) LongWords << QStringLiteral("Shipwrightery") + QChar(u'A' + i);
    QString LongWordsTable = QStringLiteral("<table border=\"1\"><tr>");
    for (int i = 0; i < 12; ++i)
        LongWordsTable += QStringLiteral("<td%1>%2</td>").arg(i == 11 ? QStringLiteral(" style=\"%1\"").arg(kMarked) : QString(), LongWords[i]);
    LongWordsTable += QStringLiteral("</tr><tr>") + Cells(QStringLiteral("Slip S"), 12) + QStringLiteral("</tr></table>");
    const QString Nested = QStringLiteral("<table border=\"1\"><tr><td><table border=\"1\"><tr>")
                           + Cells(QStringLiteral("Pier P"), 7, QStringLiteral("white-space:nowrap"))
                           + QStringLiteral("</tr></table></td><td><table border=\"1\"><tr>") + Cells(QStringLiteral("Lighthouse"), 7)
                           + QStringLiteral("</tr></table></td></tr></table>");
    const auto Around = [](const QString& Html) { return Paragraphs(1, 2) + Html + Paragraphs(3, 2); };
    return {
        {"Wide table", Around(QStringLiteral("<p>Moorings this week:</p>") + Table + QStringLiteral("</tr></table><p>Signed Odile.</p>"))},
        {"Nowrap cells", Around(Row)},
        {"Wide division", Around(WideDivision(1000, QStringLiteral("Tide W"), 16))},
        // A letter of 200 paragraphs, and the same with a line of 360
        // characters among them.
        {"Plain letter", Paragraphs(1, 200), false},
        {"Lined letter", Paragraphs(1, 100) + PreformattedLine(QStringLiteral("Tideline"), 30) + Paragraphs(101, 100)},
        {"Long line", Around(PreformattedLine(QStringLiteral("Ebbstream"), 31))},
        {"Long words", Around(LongWordsTable)},
        {"Wide box", Around(WideDivision(1400, QStringLiteral("Swell S"), 40))},
        {"Nested tables", Around(Nested)},
        {"Two pages", Paragraphs(1, 40), false},
        {"Three pages", Paragraphs(1, 70), false},
        // Wider than the paper at half its size, and nothing to wrap.
        {"Too wide", Around(WideDivision(4000, QStringLiteral("Gale G"), 80)), true, false},
    };
}

// The words of Html's text (its tags left out).
QSet<QString> WordsOf(const QString& Html)
{
    QString Text = Html;
    Text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    const QStringList L = Words(Text);
    return QSet<QString>(L.begin(), L.end());
}

// Whether Word is among Have, or (a long word) in pieces where a line broke it.
bool Found(const QString& Word, const QSet<QString>& Have, bool Piece = false)
{
    if (Have.contains(Word)) return true;
    if (!Piece && Word.size() < 8) return false;
    for (qsizetype i = 1; i < Word.size(); ++i)
        if (Have.contains(Word.left(i)) && Found(Word.mid(i), Have, true)) return true;
    return false;
}

QString Missing(const QSet<QString>& Want, const QString& Text)
{
    const QStringList L = Words(Text);
    const QSet<QString> Have(L.begin(), L.end());
    QStringList Out;
    for (const QString& W : Want)
        if (!Found(W, Have)) Out << W;
    Out.sort();
    return Out.join(QLatin1Char(' '));
}

double Median(QList<double> L)
{
    if (L.isEmpty()) return 0;
    std::sort(L.begin(), L.end());
    return L[L.size() / 2];
}

// The height of ordinary text of a PDF another program reads: of the word
// "Paragraph", in points.
double ParagraphHeight(const QString& Pdf)
{
    QList<double> H;
    for (const QRectF& B : PdfWordBoxes(Pdf, QStringLiteral("Paragraph"))) H << B.height();
    return Median(H);
}

// The same from the fonts of the text records of EMF pages, in millimetres.
double ParagraphHeight(const QStringList& Emf)
{
    QList<double> H;
    for (const QString& F : Emf)
        for (const TEmfText& T : ReadEmfContent(F).Texts)
            if (T.Text.contains(QLatin1String("Paragraph"))) H << T.Height;
    return Median(H);
}

// The height of a row of text on a page picture: the median of the runs of
// pixel rows that hold ink, rules and frames left out.
double TextRowHeight(const QImage& Page)
{
    const QImage Grey = Page.convertToFormat(QImage::Format_Grayscale8);
    QList<double> Runs;
    int Run = 0;
    for (int y = 0; y <= Grey.height(); ++y) {
        bool Ink = false;
        for (int x = 0; y < Grey.height() && x < Grey.width() && !Ink; ++x) Ink = Grey.constScanLine(y)[x] < 128;
        if (Ink) {
            ++Run;
            continue;
        }
        if (Run > 2 && Run < Grey.height() / 20) Runs << Run;
        Run = 0;
    }
    return Median(Runs);
}

// What other programs read of one message's output.
struct TRead {
    int Pages = 0;
    QString Text;           // PDF, XPS, EMF, DOC
    double Height = 0;      // of ordinary text: points, millimetres (EMF) or pixels (pictures)
    bool Marked = false;    // TIFF, JPEG: the mark is on the first page
    QSizeF FirstPage;       // PDF: in points; TIFF: in pixels
};

// Converts the bodies to Type (with a log), and reads each output back.
QMap<QString, TRead> Convert(TMailConvertType Type, const QList<TWideBody>& Bodies, const QString& LogFile, QTemporaryDir& Back)
{
    QMap<QString, TRead> Read;
    PdfRun R(Type);
    R.P->SetLogFileName(LogFile);
    // In colour, for the mark; pictures of 96 dpi show rows of text well.
    R.P->TIFF()->SetCompression(ioTIFF_LZW);
    R.P->TIFF()->SetDPI(96);
    for (const TWideBody& B : Bodies) R.Add(Mail(QString::fromUtf8(B.Name), B.Html));
    if (!R.Execute()) return Read;
    // Drawn by the office program, all at once, under names of their own
    // (it names its PDF by the file's).
    QMap<QString, QStringList> Office;
    if (Type == mctEMF || Type == mctDOC) {
        QStringList Copies;
        for (qsizetype b = 0; b < Bodies.size(); ++b) {
            const QString Name = QString::fromUtf8(Bodies[b].Name);
            QStringList Files = R.Files({Name + (Type == mctEMF ? QStringLiteral(".Page*.emf") : QStringLiteral(".docx"))});
            // Page 10 after page 9.
            std::sort(Files.begin(), Files.end(), [](const QString& A, const QString& B) {
                return A.size() != B.size() ? A.size() < B.size() : A < B;
            });
            for (const QString& F : Files) {
                Copies << QDir(Back.path()).filePath(QStringLiteral("%1-%2.%3").arg(b).arg(Office[Name].size()).arg(QFileInfo(F).suffix()));
                Office[Name] << Copies.back();
                QFile::copy(R.File(F), Copies.back());
            }
        }
        if (!ConvertWithOffice(Copies, Back.path())) return {};
    }
    for (const TWideBody& B : Bodies) {
        const QString Name = QString::fromUtf8(B.Name);
        TRead& M = Read[Name];
        switch (Type) {
        case mctPDF:
        case mctXPS: {
            QString Pdf = R.File(Name + QStringLiteral(".pdf"));
            if (Type == mctXPS) {
                Pdf = QDir(Back.path()).filePath(Name + QStringLiteral(".pdf"));
                if (!RunTool(QStringLiteral("xpstopdf"), {R.File(Name + QStringLiteral(".xps")), Pdf}).Ok) continue;
            }
            M.Pages = PdfPages(Pdf);
            M.Text = PdfText(Pdf);
            M.Height = ParagraphHeight(Pdf);
            M.FirstPage = PdfPageSize(Pdf);
            break;
        }
        case mctEMF:
        case mctDOC: {
            const QStringList Copies = Office.value(Name);
            QStringList Pdfs;
            for (const QString& C : Copies) {
                Pdfs << QDir(Back.path()).filePath(QFileInfo(C).completeBaseName() + QStringLiteral(".pdf"));
                M.Text += PdfText(Pdfs.back()) + u' ';
            }
            M.Pages = Type == mctEMF ? int(Copies.size()) : PdfPages(Pdfs.value(0));
            M.Height = Type == mctEMF ? ParagraphHeight(Copies) : ParagraphHeight(Pdfs.value(0));
            break;
        }
        case mctTIFF: {
            const QString F = R.File(Name + QStringLiteral(".tiff"));
            const QImage Page(F);
            M.Pages = int(TiffInfo(F).Pages.size());
            M.Height = TextRowHeight(Page);
            M.Marked = ImageHasColor(Page, kMark);
            M.FirstPage = Page.size();
            break;
        }
        default: {
            // JPEG: Name.jpg, Name2.jpg, ...
            const QImage Page(R.File(Name + QStringLiteral(".jpg")));
            M.Pages = int(R.Files({Name + QStringLiteral("*.jpg")}).size());
            M.Height = TextRowHeight(Page);
            M.Marked = ImageHasColor(Page, kMark);
            break;
        }
        }
    }
    return Read;
}

// The messages the log says were cut off at the paper's edge.
QStringList CutOff(const QString& LogFile)
{
    QFile F(LogFile);
    if (!F.open(QIODevice::ReadOnly)) return {};
    QStringList Names;
    for (const TLogLine& L : TxLogFile::SplitEntries(QString::fromUtf8(F.readAll())))
        if (L.Kind == QStringLiteral("warning") && L.Msg.contains(QLatin1String("cut off at the page's right edge")))
            Names << QFileInfo(L.FileName).completeBaseName();
    return Names;
}

} // namespace

TEST(WideBody, EveryWordIsOnAPageAndTextStaysAtLeastHalfItsSize)
{
    const QList<TWideBody> Bodies = WideBodies();
    for (const TMailConvertType Type : {mctPDF, mctXPS, mctEMF, mctDOC, mctTIFF, mctJPEG}) {
        const std::string T = MailConvertTypeExt(Type).toStdString();
        SCOPED_TRACE(T);
        QTemporaryDir Back;
        const QString Log = Back.filePath(QStringLiteral("run.log"));
        const QMap<QString, TRead> Read = Convert(Type, Bodies, Log, Back);
        ASSERT_EQ(Read.size(), Bodies.size());
        const bool Pictures = Type == mctTIFF || Type == mctJPEG;
        const TRead Plain = Read.value(QStringLiteral("Plain letter"));
        ASSERT_GT(Plain.Height, 0);
        ASSERT_GT(Plain.Pages, 2);
        for (const TWideBody& B : Bodies) {
            SCOPED_TRACE(B.Name);
            const TRead& M = Read[QString::fromUtf8(B.Name)];
            if (Type == mctPDF) {
                EXPECT_NEAR(M.FirstPage.width(), 595, 1);
                EXPECT_NEAR(M.FirstPage.height(), 842, 1);
            }
            if (Type == mctTIFF) {
                EXPECT_LT(M.FirstPage.width(), M.FirstPage.height());
            }
            if (Pictures && B.Marked && M.Pages == 1) {
                EXPECT_EQ(M.Marked, B.Whole) << "its far right is cut off";
            }
            if (!Pictures && B.Whole) {
                EXPECT_EQ(Missing(WordsOf(B.Html), M.Text), QString()) << "misses words";
            }
            // Ordinary text at half its size at least (less what the readers'
            // boxes, the records' whole units and the pixels round off).
            EXPECT_GE(M.Height, Pictures ? Plain.Height / 2 - 1 : 0.97 * Plain.Height / 2) << M.Height << " of " << Plain.Height;
        }
        // A long line wraps: the letter keeps its pages and its size.
        const TRead Lined = Read.value(QStringLiteral("Lined letter"));
        EXPECT_GE(Lined.Pages, Plain.Pages);
        EXPECT_LE(Lined.Pages, Plain.Pages + 1);
        EXPECT_GE(Lined.Height, Pictures ? Plain.Height - 1 : 0.95 * Plain.Height);
        // Two pages become one where the options fit the page (PDF, the XPS
        // made from it, TIFF); three stay three. The office program pages
        // DOC itself; JPEG pages are of the picture's size.
        if (Type == mctPDF || Type == mctXPS || Type == mctTIFF || Type == mctEMF) {
            EXPECT_EQ(Read.value(QStringLiteral("Two pages")).Pages, Type == mctEMF ? 2 : 1);
            EXPECT_EQ(Read.value(QStringLiteral("Three pages")).Pages, 3);
        }
        // Only what nothing else fits is cut off, and the log says so.
        if (Type != mctDOC) {
            const QStringList Cut = CutOff(Log);
            ASSERT_EQ(Cut.size(), 1) << Cut.join(u',').toStdString();
            EXPECT_TRUE(Cut[0].startsWith(QLatin1String("Too wide"))) << Cut[0].toStdString();
        }
    }
}
